#include "protocol/handlers_map.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/ModINI.h"
#include "engine/modDatabase.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/download.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"

long MapDownloadStallMs = 30000;
long long MapDownloadStallBytes = 1024;

namespace {

// How far the transfer of CurrentTransferMap has come: the map whose
// header has arrived whole, and the map whose every tile has arrived after
// it (0 for none). Only a map with both is saved by "mapnpcs".
int32_t headerCompleteFor = 0;
int32_t tilesCompleteFor = 0;

// Marks the map being transferred as not current when the packet that
// holds it ends in an error; nothing is saved over the cache file.
class TransferFailureGuard {
 public:
  TransferFailureGuard() : exceptions_(std::uncaught_exceptions()) {}
  TransferFailureGuard(const TransferFailureGuard&) = delete;
  TransferFailureGuard& operator=(const TransferFailureGuard&) = delete;
  ~TransferFailureGuard() {
    if (std::uncaught_exceptions() > exceptions_) MarkTransferNotCurrent();
  }

  static void MarkTransferNotCurrent() {
    headerCompleteFor = 0;
    tilesCompleteFor = 0;
    if (Maps.InRange(CurrentTransferMap)) SetMapNotCurrent(CurrentTransferMap, true);
  }

 private:
  int exceptions_;
};

// Almost every number of the map packets is plain decimal text; those are
// read directly. Anything else (spaces, a decimal point, a sign "+", a value
// out of range) takes the general rule, which rounds, or raises the
// overflow error.
inline int32_t LongField(std::string_view t) {
  int32_t value = 0;
  const char* const end = t.data() + t.size();
  if (!t.empty()) {
    const auto [ptr, ec] = std::from_chars(t.data(), end, value);
    if (ec == std::errc() && ptr == end) return value;
  }
  return platform::LngOf(t);
}

inline uint8_t ByteField(std::string_view t) {
  const char* const end = t.data() + t.size();
  if (!t.empty() && t.size() <= 3 && t.front() != '-') {
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), end, value);
    if (ec == std::errc() && ptr == end && value <= 255) return static_cast<uint8_t>(value);
  }
  return platform::ByteOf(t);
}

constexpr int64_t kTileFields = 34;
constexpr int64_t kSpawnFields = 11;
// Where the ten spawn bytes of a slot go, in wire order.
constexpr int kSpawnBytePositions[10] = {0, 1, 2, 3, 4, 5, 15, 16, 14, 17};

// Whether the map file at `diskPath` decodes as a map of the current grid.
bool IsUsableMapFile(const std::string& diskPath) { return IsValidMapCacheFile(diskPath, MaxMapX, MaxMapY); }

// The server's address as the log shows it: cut short, and with the bytes
// that would reach a terminal as control characters replaced.
std::string LoggableAddress(std::string_view address) {
  constexpr size_t kShown = 200;
  std::string shown(address.substr(0, kShown));
  for (char& c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) c = '?';
  }
  if (address.size() > kShown) shown += "...";
  return shown;
}

}  // namespace

std::string MapDownloadAddress(std::string base, std::string folder, int32_t n) {
  if (base.empty() || folder.empty()) platform::Raise(platform::ErrInvalidCall);
  if (base.back() != '/' && folder.front() != '/') base += '/';
  if (folder != "/" && folder.back() != '/') folder += '/';
  if (folder.front() == '/' && base.back() == '/') folder.erase(0, 1);
  const std::string file = "map" + platform::CStr(n) + ".zqm";
  if (folder == "/" && base.back() == '/') return base + file;
  return base + folder + file;
}

void HandleCheckForMap(const PacketFields& f) {
  for (int32_t i = 1; i <= MaxPlayers; ++i) {
    if (i != LocalPlayerIndex) SetPlayerMap(i, 0);
  }
  ClearTileOpenFlags();
  const int32_t n = f.Long(1);
  const int32_t version = f.Long(2);
  // Both tests run: a map number outside the table is an error even when
  // no file exists.
  const bool cached = FileExistsInAppFolder(MapCacheFile(n));
  const bool current = GetLocalMapRevision(n) == version && !MapNotCurrent(n);
  // Noted for both answers: the music choice of "mapdone" compares the new
  // map's title with the one of the map the player comes from.
  WarpOriginMap = GetPlayerMap(LocalPlayerIndex);
  SendPacket(MakePacket("needmap", cached && current ? "no" : "yes"));
}

void HandleMapDatas(const PacketFields& f) {
  headerCompleteFor = 0;
  tilesCompleteFor = 0;
  // No map until the number is read: tiles that follow a header whose
  // number could not be read must not land in the previous map.
  CurrentTransferMap = 0;
  CurrentTransferMap = f.Long(1);
  // The map loading of "maxinfo" may still be running around this packet;
  // it must not put the old cache file over the map being received.
  NoteMapTransfer(CurrentTransferMap);
  const TransferFailureGuard guard;
  MapRecord& map = Maps[CurrentTransferMap];
  map.Name = f.View(2);
  map.VersionNumber = f.Long(3);
  map.Kind = f.Byte(4);
  map.UpMap = f.Long(5);
  map.DownMap = f.Long(6);
  map.LeftMap = f.Long(7);
  map.RightMap = f.Long(8);
  map.MusicFile = f.Text(9);
  map.HomeMap = f.Long(10);
  map.HomeX = f.Byte(11);
  map.HomeY = f.Byte(12);
  map.Sheltered = f.Byte(13);
  headerCompleteFor = CurrentTransferMap;
  MapLoading = true;
}

void HandleMapTiles(const PacketFields& f) {
  const TransferFailureGuard guard;
  tilesCompleteFor = 0;
  MapRecord& map = Maps[CurrentTransferMap];
  platform::VbArray2<TileRecord>& tiles = map.Tiles;
  // The fields are walked in order, not indexed: a map of 512 x 512 tiles
  // is nine million fields, whose boundaries would cost more memory than
  // the packet itself.
  const int64_t count = f.Count();
  PacketFields::Cursor field = f.FieldsFrom(0);
  field.Next();  // the name
  int64_t at = 1;
  for (int32_t y = 0; y <= MaxMapY; ++y) {
    for (int32_t x = 0; x <= MaxMapX; ++x, at += kTileFields) {
      // A tile is stored whole or not at all.
      if (count - at < kTileFields) platform::Raise(platform::ErrSubscript);
      TileRecord& t = tiles(x, y);
      t.Ground = LongField(field.Next());
      t.Under1 = LongField(field.Next());
      t.Under1Alt = LongField(field.Next());
      t.Under2 = LongField(field.Next());
      t.Under2Alt = LongField(field.Next());
      t.Over1 = LongField(field.Next());
      t.Over1Alt = LongField(field.Next());
      t.Over2 = LongField(field.Next());
      t.Over2Alt = LongField(field.Next());
      t.Attribute = ByteField(field.Next());
      t.Value1 = LongField(field.Next());
      t.Value2 = LongField(field.Next());
      t.Value3 = LongField(field.Next());
      t.Texts.Set(0, field.Next());
      t.Texts.Set(1, field.Next());
      t.Texts.Set(2, field.Next());
      t.Light = LongField(field.Next());
      t.GroundSheet = ByteField(field.Next());
      t.Under1Sheet = ByteField(field.Next());
      t.Under1AltSheet = ByteField(field.Next());
      t.Under2Sheet = ByteField(field.Next());
      t.Under2AltSheet = ByteField(field.Next());
      t.Over1Sheet = ByteField(field.Next());
      t.Over1AltSheet = ByteField(field.Next());
      t.Over2Sheet = ByteField(field.Next());
      t.Over2AltSheet = ByteField(field.Next());
      t.Over3 = LongField(field.Next());
      t.Over3Alt = LongField(field.Next());
      t.Over3Sheet = ByteField(field.Next());
      t.Over3AltSheet = ByteField(field.Next());
      t.Under3Alt = LongField(field.Next());
      t.Under3AltSheet = ByteField(field.Next());
      t.Under3 = LongField(field.Next());
      t.Under3Sheet = ByteField(field.Next());
    }
  }
  if (headerCompleteFor == CurrentTransferMap && MapTransferNoted(CurrentTransferMap)) {
    tilesCompleteFor = CurrentTransferMap;
  }
}

void HandleMapNpcs(const PacketFields& f) {
  const TransferFailureGuard guard;
  MapRecord& map = Maps[CurrentTransferMap];
  int64_t at = 1;
  for (int32_t j = 1; j <= MapNpcSlots; ++j, at += kSpawnFields) {
    map.SpawnNpcs[j] = f.Long(at);
    MapNpcSpawnRecord& spawn = map.SpawnSettings[j];
    for (int k = 0; k < 10; ++k) spawn.Bytes[kSpawnBytePositions[k]] = f.Byte(at + 1 + k);
  }
  // A sizing since the header re-created the map: what arrived before it
  // is gone.
  if (tilesCompleteFor == 0 || tilesCompleteFor != CurrentTransferMap || !MapTransferNoted(CurrentTransferMap)) {
    // The header or the tiles are missing: the map in memory is not the
    // server's, and the cache file keeps the last complete one.
    TransferFailureGuard::MarkTransferNotCurrent();
    return;
  }
  SaveMapToCache(CurrentTransferMap);
  SetMapNotCurrent(CurrentTransferMap, false);
}

void HandleMapDown(const PacketFields& f) {
  const int32_t n = f.Long(1);
  if (n < 1 || n > MaxMaps) return;
  const std::string base = f.Trimmed(2);
  const std::string folder = f.Trimmed(3);
  const std::string address = MapDownloadAddress(base, folder, n);

  // The file name is built from the checked number only; the body replaces
  // the cache file only when it is a whole map of the current grid. On any
  // failure the old file stays and the player is told nothing; the log says
  // why, as a map that never gets updated is otherwise a mystery. The map
  // is then loaded from whatever file is there.
  platform::DownloadOptions options;
  options.stallMs = MapDownloadStallMs;
  options.stallBytes = MapDownloadStallBytes;
  options.maxBytes = kMapDownloadMaxBytes;
  bool notAMap = false;
  options.accept = [&notAMap](const std::string& diskPath) {
    notAMap = !IsUsableMapFile(diskPath);
    return !notAMap;
  };
  const platform::DownloadResult download =
      platform::DownloadUrlToFile(address, platform::ResolvePath(MapCacheFile(n)), options);
  if (!download.ok) {
    const std::string why =
        notAMap ? "the file is not a whole map of this server's size" : platform::Utf8ToWin1252(download.error);
    platform::LogProblem("map " + std::to_string(n) + " was not downloaded from " + LoggableAddress(address) + ": " +
                         why);
  }
  LoadMapFromCache(n);
}

void HandleMapItemData(const PacketFields& f) {
  int64_t at = 1;
  for (int32_t i = 1; i <= MaxMapItems; ++i, at += 5) {
    MapItemRecord& item = PendingMapItems[i];
    item.ItemNum = f.Long(at);
    item.Amount = f.Long(at + 1);
    item.Durability = f.Long(at + 2);
    item.TileX = f.Byte(at + 3);
    item.TileY = f.Byte(at + 4);
  }
}

void HandleMapNpcData(const PacketFields& f) {
  int64_t at = 1;
  for (int32_t i = 1; i <= MapNpcSlots; ++i, at += 4) {
    MapNpcRecord& npc = PendingMapNpcs[i];
    npc.NpcNum = f.Long(at);
    npc.TileX = f.Byte(at + 1);
    npc.TileY = f.Byte(at + 2);
    npc.Direction = f.Byte(at + 3);
  }
}

void HandleMapDone(const PacketFields&) {
  for (int32_t i = 1; i <= MaxMapItems; ++i) MapItems[i] = PendingMapItems[i];
  for (int32_t i = 1; i <= MapNpcSlots; ++i) MapNpcs[i] = PendingMapNpcs[i];
  MapLoading = false;

  const int32_t current = GetPlayerMap(LocalPlayerIndex);
  const std::string music = platform::Trim(Maps[current].MusicFile);
  auto play = [&music] {
    if (music != "Aucune") {
      PlayMusic(music);
    } else {
      StopMusic();
    }
  };
  if (WarpOriginMap < 1) {
    play();
    if (WarpOriginMap == 0) WarpOriginMap = current;
  } else if (music != platform::Trim(Maps[WarpOriginMap].MusicFile)) {
    play();
  }
}

void HandleMapKey(const PacketFields& f) {
  const int32_t x = f.Long(1);
  const int32_t y = f.Long(2);
  const uint8_t open = f.Byte(3);
  TileOpenFlags(x, y) = open;
}
