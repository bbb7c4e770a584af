// Opening and closing a large roofed area, against one plain read of the
// same map's cache file: closing is a cache read, so the pair should cost
// little more than the read alone when the scans stay linear in the area.
//
// The map is 200 x 200 tiles; a room of 100 x 100 roofed tiles lies inside
// walls, with a door in its bottom wall where the player stands and steps up.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "area_reveal/modAreaReveal.h"
#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "support/game_limits.h"

namespace {

constexpr int32_t kLast = 199;   // MaxMapX = MaxMapY
constexpr int32_t kRoomLo = 50;  // roofed tiles 50..149 on both axes
constexpr int32_t kRoomHi = 149;
constexpr int32_t kDoorX = 100;
constexpr int32_t kDoorY = kRoomHi + 1;

GameLimits BenchLimits() {
  return testsupport::Limits({.players = 50,
                              .items = 100,
                              .npcs = 100,
                              .shops = 10,
                              .spells = 10,
                              .maps = 2,
                              .mapItems = 50,
                              .lastX = kLast,
                              .lastY = kLast,
                              .emoticons = 5,
                              .level = 100,
                              .quests = 10,
                              .crafts = 10});
}

class RoomFolder {
 public:
  RoomFolder() {
    folder_ = std::filesystem::temp_directory_path() / "kavren-bench-reveal";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Maps");
    platform::SetAppPath(folder_.string());
    SizeGameTables(BenchLimits());
    std::mt19937 rng(11);
    MapRecord& m = Maps[1];
    m.Name = "Ch\xE2teau";
    for (int32_t y = 0; y <= kLast; ++y) {
      for (int32_t x = 0; x <= kLast; ++x) {
        TileRecord& t = m.Tiles(x, y);
        t.Ground = static_cast<int32_t>(rng() % 300);
        if (rng() % 3 == 0) t.Under1 = static_cast<int32_t>(rng() % 300);
        const bool inRoom = x >= kRoomLo && x <= kRoomHi && y >= kRoomLo && y <= kRoomHi;
        const bool onWall = !inRoom && x >= kRoomLo - 1 && x <= kRoomHi + 1 && y >= kRoomLo - 1 && y <= kRoomHi + 1;
        if (inRoom) {
          t.Attribute = TileCoverArea;
          t.Over1 = 1 + static_cast<int32_t>(rng() % 300);
          t.Over2 = 1 + static_cast<int32_t>(rng() % 300);
        } else if (onWall) {
          t.Attribute = TileBlocked;
          t.Over1 = 1 + static_cast<int32_t>(rng() % 300);
        } else if (rng() % 5 == 0) {
          t.Over1 = static_cast<int32_t>(rng() % 300);
        }
      }
    }
    m.Tiles(kDoorX, kDoorY).Attribute = TileDoor;
    SaveMapToCache(1);
    LocalPlayerIndex = 1;
    SetPlayerName(1, "Arwen");
    SetPlayerMap(1, 1);
    SetPlayerTileX(1, kDoorX);
    SetPlayerTileY(1, kDoorY);
  }
  ~RoomFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::filesystem::path folder_;
};

void Room() { static RoomFolder room; }

// One step up into the room (the scans) and one step down out of it (the
// reload from the cache file).
void BM_OpenAndCloseTheRoom(benchmark::State& state) {
  Room();
  for (auto _ : state) {
    UncoverArea(-1, 0);
    if (!AreaUncovered) state.SkipWithError("the room did not open");
    UncoverArea(1, 0);
    if (AreaUncovered) state.SkipWithError("the room did not close");
    benchmark::DoNotOptimize(Maps[1].Tiles(kDoorX, kRoomHi).Over1);
  }
  if (Maps[1].Tiles(kDoorX, kRoomLo).Over1 <= 0) state.SkipWithError("the roof did not come back");
}
BENCHMARK(BM_OpenAndCloseTheRoom)->Unit(benchmark::kMicrosecond);

// The scans alone cannot be timed without the reload that undoes them, so
// this one repaints the roof from a copy instead, outside the timing.
void BM_OpenTheRoomOnly(benchmark::State& state) {
  Room();
  const MapRecord saved = Maps[1];
  for (auto _ : state) {
    UncoverArea(-1, 0);
    state.PauseTiming();
    if (!AreaUncovered) state.SkipWithError("the room did not open");
    Maps[1] = saved;
    AreaUncovered = false;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTheRoomOnly)->Unit(benchmark::kMicrosecond);

// One full read of the map's cache file.
void BM_ReadTheCacheFile(benchmark::State& state) {
  Room();
  for (auto _ : state) {
    if (!LoadMapFromCache(1)) state.SkipWithError("no cache file");
    benchmark::DoNotOptimize(Maps[1].Tiles(kLast, kLast).Ground);
  }
}
BENCHMARK(BM_ReadTheCacheFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
