#include "protocol/dispatch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/dispatch_ui.h"
#include "protocol/packet_table.h"

namespace {

// Every listed name is ASCII, and no Windows-1252 letter outside ASCII folds
// to an ASCII one, so a name with any other byte matches nothing and the
// search only needs to fold ASCII letters.
constexpr size_t kMaxNameLength = 32;
constexpr size_t kSlotCount = 512;  // power of two, well above 2 x 111

uint32_t HashName(std::string_view lower) {
  uint32_t h = 2166136261u;
  for (char c : lower) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// Lower-cases an ASCII name into `out`; false when it cannot be a listed name.
bool FoldName(std::string_view name, std::array<char, kMaxNameLength>& out) {
  if (name.size() > kMaxNameLength) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) return false;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    out[i] = static_cast<char>(c);
  }
  return true;
}

struct DispatchTable {
  std::vector<std::string> names;       // as listed
  std::vector<std::string> foldedNames;
  std::vector<PacketHandler> handlers;  // empty: accepted and ignored
  std::array<int16_t, kSlotCount> slots;

  DispatchTable() {
    slots.fill(-1);
    const std::vector<PacketRoute>& routes = PacketRoutes();
    for (const PacketRoute& route : routes) {
      std::string name = route.name;
      std::array<char, kMaxNameLength> folded{};
      if (!FoldName(name, folded)) throw std::logic_error("packet name not foldable: " + name);
      std::string lower(folded.data(), name.size());
      int16_t index = static_cast<int16_t>(names.size());
      names.push_back(name);
      foldedNames.push_back(lower);
      handlers.push_back(route.handler ? PacketHandler(route.handler) : PacketHandler());
      // The first of equal names wins, as in the listed order.
      if (Find(lower) >= 0) continue;
      size_t slot = HashName(lower) & (kSlotCount - 1);
      while (slots[slot] >= 0) slot = (slot + 1) & (kSlotCount - 1);
      slots[slot] = index;
    }
  }

  // Index of a folded name, -1 when not listed.
  int Find(std::string_view lower) const {
    size_t slot = HashName(lower) & (kSlotCount - 1);
    while (slots[slot] >= 0) {
      if (foldedNames[static_cast<size_t>(slots[slot])] == lower) return slots[slot];
      slot = (slot + 1) & (kSlotCount - 1);
    }
    return -1;
  }

  int FindName(std::string_view name) const {
    std::array<char, kMaxNameLength> folded;
    if (!FoldName(name, folded)) return -1;
    return Find(std::string_view(folded.data(), name.size()));
  }
};

DispatchTable& Table() {
  static DispatchTable table;
  return table;
}

// One split packet per dispatch level: a handler that lets messages run may
// see further packets dispatched inside it, each on the next level, while its
// own fields stay untouched. The storage is reused, so steady traffic
// allocates nothing.
struct DispatchLevels {
  std::vector<std::unique_ptr<PacketFields>> levels;
  size_t depth = 0;
};

DispatchLevels& Levels() {
  static DispatchLevels levels;
  return levels;
}

struct LevelGuard {
  DispatchLevels& d;
  PacketFields* fields;
  explicit LevelGuard(DispatchLevels& levels) : d(levels) {
    if (d.levels.size() <= d.depth) d.levels.push_back(std::make_unique<PacketFields>());
    fields = d.levels[d.depth].get();
    ++d.depth;
  }
  ~LevelGuard() { --d.depth; }
};

}  // namespace

void DispatchPacket(std::string_view packet) {
  DispatchLevels& levels = Levels();
  LevelGuard level(levels);
  PacketFields& fields = *level.fields;
  bool split = false;
  int number = 0;
  std::string description;
  std::string source;
  try {
    fields.Assign(packet);
    split = true;
    DispatchTable& table = Table();
    int index = table.FindName(fields.Name());
    if (index < 0) return;
    // A copy: the handler may replace its own entry while it runs.
    const PacketHandler& handler = table.handlers[static_cast<size_t>(index)];
    if (!handler) return;
    PacketHandler running = handler;
    running(fields);
    return;
  } catch (const platform::RuntimeError& e) {
    number = e.Number();
    description = e.Description();
    source = e.Source();
  } catch (const std::bad_alloc&) {
    number = platform::ErrOutOfMemory;
    description = platform::ErrorDescription(number);
    source = "KavrenGame";
  } catch (const std::length_error&) {
    number = platform::ErrOutOfMemory;
    description = platform::ErrorDescription(number);
    source = "KavrenGame";
  }
  // Once split, the name is read from the level's own copy: the caller's
  // bytes may have moved while the handler let messages run.
  std::string name(split ? fields.Name() : packet.substr(0, packet.find(FieldSeparatorChar)));
  ReportDispatchError(number, description, source, name);
}

void ReportDispatchError(int number, const std::string& description, const std::string& source,
                         std::string_view packetName) {
  std::string first = "Une erreur de réception du serveur c'est produite(Numéros de l'erreur : "_cp;
  first += platform::CStr(number);
  first += " Description : ";
  first += description;
  first += " Source : ";
  first += source;
  first += "). Si le probléme pérsiste veulliez contacter un administrateur."_cp;
  std::string second = "Last data send :";
  second += packetName;
  second += ".";
  ShowDispatchErrorBoxes(first, second);
}

const std::vector<std::string>& HandledPacketNames() { return Table().names; }

bool IsPacketHandled(std::string_view name) {
  DispatchTable& table = Table();
  int index = table.FindName(name);
  return index >= 0 && static_cast<bool>(table.handlers[static_cast<size_t>(index)]);
}

PacketHandler ReplacePacketHandler(std::string_view name, PacketHandler handler) {
  DispatchTable& table = Table();
  int index = table.FindName(name);
  if (index < 0) platform::Raise(platform::ErrInvalidCall);
  PacketHandler previous = std::move(table.handlers[static_cast<size_t>(index)]);
  table.handlers[static_cast<size_t>(index)] = std::move(handler);
  return previous;
}
