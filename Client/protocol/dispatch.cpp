#include "protocol/dispatch.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/frame_marks.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/dispatch_ui.h"
#include "protocol/packet_table.h"

namespace {

// Every listed name is ASCII, and no Windows-1252 letter outside ASCII folds
// to an ASCII one, so a received name matches a listed one exactly when the
// two are equal once ASCII letters are lower-cased; any other byte matches
// only itself, and the listed names have none.
constexpr size_t kSlotBits = 9;
constexpr size_t kSlotCount = size_t{1} << kSlotBits;  // well above 2 x 111

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal hashes for names equal without regard to ASCII case: every byte is
// taken with its 0x20 bit set, which is what lower-casing a letter does.
// The first and last eight bytes and the length are enough to spread the
// listed names; the comparison below decides.
uint64_t HashName(std::string_view name) {
  constexpr uint64_t kCaseBits = 0x2020202020202020ull;
  uint64_t head = 0, tail = 0;
  const size_t n = name.size();
  if (n >= 8) {
    std::memcpy(&head, name.data(), 8);
    std::memcpy(&tail, name.data() + n - 8, 8);
  } else if (n > 0) {
    std::memcpy(&head, name.data(), n);
  }
  uint64_t h = ((head | kCaseBits) * 0x9E3779B97F4A7C15ull) ^ ((tail | kCaseBits) * 0xC2B2AE3D27D4EB4Full) ^ n;
  return h ^ (h >> 29);
}

bool EqualsFolded(std::string_view name, const std::string& folded) {
  if (name.size() != folded.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (FoldAscii(name[i]) != folded[i]) return false;
  }
  return true;
}

size_t SlotOf(uint64_t hash) { return static_cast<size_t>(hash >> (64 - kSlotBits)); }

struct DispatchTable {
  std::vector<std::string> names;  // as listed
  std::vector<std::string> foldedNames;
  std::vector<PacketHandler> handlers;  // empty: accepted and ignored
  std::array<int16_t, kSlotCount> slots;

  DispatchTable() {
    slots.fill(-1);
    for (const PacketRoute& route : PacketRoutes()) {
      std::string name = route.name;
      std::string lower;
      for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) throw std::logic_error("packet name not ASCII: " + name);
        lower += FoldAscii(c);
      }
      int16_t index = static_cast<int16_t>(names.size());
      names.push_back(name);
      foldedNames.push_back(lower);
      handlers.push_back(route.handler ? PacketHandler(route.handler) : PacketHandler());
      // The first of equal names wins, as in the listed order.
      if (FindName(lower) >= 0) continue;
      size_t slot = SlotOf(HashName(lower));
      while (slots[slot] >= 0) slot = (slot + 1) & (kSlotCount - 1);
      slots[slot] = index;
    }
  }

  // Index of the listed name equal to `name` without regard to case, -1
  // when none is.
  int FindName(std::string_view name) const {
    size_t slot = SlotOf(HashName(name));
    while (slots[slot] >= 0) {
      if (EqualsFolded(name, foldedNames[static_cast<size_t>(slots[slot])])) return slots[slot];
      slot = (slot + 1) & (kSlotCount - 1);
    }
    return -1;
  }
};

DispatchTable& Table() {
  static DispatchTable table;
  return table;
}

// One split packet per dispatch level: a handler that lets messages run may
// see further packets dispatched inside it, each on the next level, while its
// own fields stay untouched. The storage is reused, so steady traffic
// allocates nothing; a level gives back a large packet's storage when its
// handler returns, so nothing a server sent is held after it was handled.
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
  ~LevelGuard() {
    fields->Release();
    --d.depth;
  }
};

}  // namespace

namespace {

std::string_view NameOf(std::string_view packet) { return packet.substr(0, packet.find(FieldSeparatorChar)); }

// Runs the handler of the packet that `name` heads; `fill` gives the level's
// fields their packet.
template <class Fill>
void DispatchNamed(std::string_view name, Fill&& fill) {
  DispatchTable& table = Table();
  const int index = table.FindName(name);
  if (index < 0 || !table.handlers[static_cast<size_t>(index)]) return;

  // Whatever the handler changes may show in the next frame.
  MarkScene(SceneChange::Data);
  DispatchLevels& levels = Levels();
  LevelGuard level(levels);
  PacketFields& fields = *level.fields;
  bool split = false;
  const std::optional<platform::RuntimeError> error = platform::TrapRuntimeError([&] {
    fill(fields);
    split = true;
    // A copy: the handler may replace its own entry while it runs.
    PacketHandler running = table.handlers[static_cast<size_t>(index)];
    running(fields);
  });
  if (!error) return;
  // Once split, the name is read from the level's own copy: the caller's
  // bytes may have moved while the handler let messages run.
  ReportDispatchError(error->Number(), error->Description(), error->Source(),
                      std::string(split ? fields.Name() : name));
}

}  // namespace

void DispatchPacket(std::string_view packet) {
  // The name decides whether anything runs; a packet whose name has no
  // handler is dropped before it is copied or split.
  DispatchNamed(NameOf(packet), [packet](PacketFields& fields) { fields.Assign(packet); });
}

void DispatchPacket(platform::ByteBuffer&& packet) {
  // `name` points into the storage until the fields take it, which is the
  // last thing that can fail before `split`.
  DispatchNamed(NameOf(packet.View()), [&packet](PacketFields& fields) { fields.Take(std::move(packet)); });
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
  platform::LogRuntimeError(number, description, source);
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
