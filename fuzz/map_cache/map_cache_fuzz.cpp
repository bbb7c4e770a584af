// Feeds arbitrary bytes to the map cache reader as the file of map 1. The
// first two bytes give the grid the tables are sized for (MaxMapX and MaxMapY,
// 1 to 63 each); the rest is the file, read the way "maxinfo" reads every map
// after sizing. A map that loads is written back and read again.
//
// What must hold whatever the bytes: no crash, no sanitizer report, no hang;
// a file that loads keeps the grid the tables were sized for, and its own
// copy written back loads too, with the same revision.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "support/game_limits.h"

namespace {

std::string gMapFile;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kavren-map-cache-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const std::string folder = pattern;
  std::filesystem::create_directories(folder + "/maps");
  platform::SetAppPath(folder);
  gMapFile = folder + "/maps/map1.zqm";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  SizeGameTables(testsupport::Limits({.name = "", .lastX = 1 + data[0] % 63, .lastY = 1 + data[1] % 63}));
  {
    std::ofstream out(gMapFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 2, static_cast<std::streamsize>(size - 2));
    if (!out) std::abort();
  }

  LoadAllMapsFromCache();
  const MapRecord& map = Maps[1];
  if (map.Tiles.LBound1() != 0 || map.Tiles.UBound1() != MaxMapX || map.Tiles.LBound2() != 0 ||
      map.Tiles.UBound2() != MaxMapY) {
    Fail("a map was loaded with another grid than the tables'");
  }
  const int32_t revision = GetLocalMapRevision(1);
  if (LoadMapFromCache(1)) {
    SaveMapToCache(1);
    Maps[1] = MapRecord{};
    if (!LoadMapFromCache(1)) Fail("a map written back does not load");
    if (GetLocalMapRevision(1) != revision) Fail("a map written back changed its revision");
  }
  return 0;
}
