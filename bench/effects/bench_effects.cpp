// World effects of one frame:
// - SpellPass/<side>: the spell and blood animations of 50 players with one
//   running spell cell each, on a <side> x <side> map (a player's pool of
//   cells is as large as the map), 100 against 10 in the same run.
// - LightOverlay: the night overlay of a full 960 x 768 view (33 x 27 light
//   cells combined by AND: the view and one more tile on each side), against
//   AndCopy: one AND copy of the same area.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/modDirectX.h"
#include "engine/modEffects.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "support/game_limits.h"
#include "windows/frmTobrel.h"

namespace {

constexpr int32_t kPlayers = 50;

platform::Surface Sheet(int32_t width, int32_t height) {
  platform::Surface s(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      s.SetPixel(
          x, y,
          (x * 7 + y * 3) % 5 == 0 ? 0 : platform::MakePixel(200, static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
  s.SetColorKey(0);
  return s;
}

// Tables for a map of lastX + 1 by lastY + 1 tiles, 50 players on it.
void SizeScene(int32_t lastX, int32_t lastY) {
  SizeGameTables(testsupport::Limits({.players = kPlayers,
                                      .items = 5,
                                      .npcs = 5,
                                      .shops = 5,
                                      .spells = 5,
                                      .maps = 2,
                                      .mapItems = 2,
                                      .lastX = lastX,
                                      .lastY = lastY,
                                      .emoticons = 2,
                                      .level = 99,
                                      .quests = 2,
                                      .crafts = 2}));
  MapNpcs.ReDim(1, MapNpcSlots);
  LocalPlayerIndex = 1;
  ViewOriginX = ViewOriginY = 0;
  ViewScrollX = ViewScrollY = 0;
  ViewMarginX = ViewMarginY = 32;
}

void SpellPass(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  SizeScene(side, side);
  BackBuffer.Create(31 * 32, 25 * 32);
  SpellsSurface = Sheet(12 * 93, 3 * 97);
  BloodSurface = Sheet(12 * 32, 4 * 32);
  Spells[1].AnimRow = 1;
  Spells[1].AnimInterval = 100;
  Spells[1].AnimFrames = 2'000'000'000;
  const int64_t now = platform::GetTickCount();
  for (int32_t n = 1; n <= kPlayers; ++n) {
    SetPlayerName(n, "Joueur" + std::to_string(n));
    SetPlayerMap(n, 1);
    SetPlayerTileX(n, 1 + n % 9);
    SetPlayerTileY(n, 1 + n / 9);
    PlayerRecord& p = Players[n];
    p.ActiveSpell = 1;
    // The one running cell of each player, started the way "spellanim"
    // starts it: the first free cell.
    p.SpellAnimCells[1] = {1, now, 0, 0, n, 0};
    p.SpellAnimRunning = 1;
  }
  for (auto _ : state) {
    for (int32_t n = 1; n <= kPlayers; ++n) {
      DrawSpellAnimations(n);
      DrawBloodAnimation(n, 32, 32, 40);
    }
    benchmark::DoNotOptimize(BackBuffer.GetPixel(40, 40));
  }
  state.counters["cells_per_player"] = MapTileCount;
}
BENCHMARK(SpellPass)->Arg(100)->Arg(10)->Unit(benchmark::kMicrosecond);

// A 40 x 30 map, the local player in the middle: the overlay covers columns
// 4 to 36 and rows 2 to 28, all inside the back buffer.
void SetUpNight() {
  SizeScene(39, 29);
  BackBuffer.Create(40 * 32, 30 * 32);
  LastTileSheet = 0;
  TileSheetSurfaces.ReDim(0, 0);
  TileSheetLoaded.ReDim(0, 0);
  TileSheetSurfaces[0] = Sheet(14 * 32, 3 * 32);
  TileSheetLoaded[0] = 1;
  SetPlayerName(1, "Lina");
  SetPlayerMap(1, 1);
  SetPlayerTileX(1, 20);
  SetPlayerTileY(1, 15);
  for (int32_t y = 0; y <= 29; ++y)
    for (int32_t x = 0; x <= 39; ++x) Maps[1].Tiles(x, y).Light = (x + y) % 7 == 0 ? 5 : 0;
  ViewOriginX = 5;
  ViewOriginY = 3;
  frmTobrel();
}

void LightOverlay(benchmark::State& state) {
  SetUpNight();
  for (auto _ : state) {
    DrawLightOverlay();
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
}
BENCHMARK(LightOverlay)->Unit(benchmark::kMicrosecond);

void AndCopy(benchmark::State& state) {
  SetUpNight();
  const platform::Surface area = Sheet(33 * 32, 27 * 32);
  for (auto _ : state) {
    BackBuffer.BitBlt(0, 0, area.Width(), area.Height(), area, 0, 0, platform::RasterOp::SrcAnd);
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
}
BENCHMARK(AndCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
