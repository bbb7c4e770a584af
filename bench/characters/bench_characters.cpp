// Character drawing of a crowded screen: 50 players with sprites, names,
// guild names and five-line speech bubbles, then the names and the bubbles
// on their own; and the sides of one tall bubble drawn once per pixel
// against one 32 x 32 keyed copy per row.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/modCharacters.h"
#include "engine/modDirectX.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "support/game_limits.h"

namespace {

platform::Surface Sheet(int32_t columns, int32_t rows) {
  platform::Surface s(columns * 32, rows * 32);
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      s.SetPixel(
          x, y,
          (x * 7 + y * 3) % 5 == 0 ? 0 : platform::MakePixel(40, static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
  s.SetColorKey(0);
  return s;
}

// A 31 x 25 map seen whole: 50 players spread over it, each with a text
// long enough for five bubble lines (the rest of it dropped).
void SetUpScene() {
  SizeGameTables(testsupport::Limits({.players = 50,
                                      .items = 5,
                                      .npcs = 5,
                                      .shops = 5,
                                      .spells = 5,
                                      .maps = 2,
                                      .mapItems = 2,
                                      .lastX = 30,
                                      .lastY = 24,
                                      .emoticons = 2,
                                      .level = 0,
                                      .quests = 2,
                                      .crafts = 2}));
  BackBuffer.Create(31 * 32, 25 * 32);
  SpritesSurface = Sheet(12, 16);
  LastTileSheet = 0;
  TileSheetSurfaces.ReDim(0, 0);
  TileSheetLoaded.ReDim(0, 0);
  TileSheetSurfaces[0] = Sheet(14, 4);
  TileSheetLoaded[0] = 1;
  TextPassDC = &BackBuffer.Pixels();
  ViewMarginX = ViewMarginY = 32;
  SpriteHeightFactor = 2;
  LocalPlayerIndex = 1;
  CreateGameFont("Fixedsys", 18);
  for (int32_t n = 1; n <= 50; ++n) {
    SetPlayerName(n, "Joueur" + std::to_string(n));
    SetPlayerGuild(n, "Les Loups");
    SetPlayerSprite(n, n % 7);
    SetPlayerTileX(n, 2 + (n * 5) % 26);
    SetPlayerTileY(n, 3 + (n * 3) % 18);
    SpeechBubbles[n].Text =
        "Bonjour a tous, qui veut venir chasser les loups pres de la riviere ce soir avec moi ? Je prends mon arc "
        "et des fleches.";
  }
}

void BM_FiftyPlayersWithBubbles(benchmark::State& state) {
  SetUpScene();
  for (auto _ : state) {
    for (int32_t n = 1; n <= 50; ++n) DrawPlayerSprite(n);
    for (int32_t n = 1; n <= 50; ++n) {
      DrawPlayerGuildName(n);
      DrawPlayerName(n);
    }
    for (int32_t n = 1; n <= 50; ++n) DrawSpeechBubble(n);
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
}
BENCHMARK(BM_FiftyPlayersWithBubbles)->Unit(benchmark::kMicrosecond);

void BM_FiftyNames(benchmark::State& state) {
  SetUpScene();
  for (auto _ : state) {
    for (int32_t n = 1; n <= 50; ++n) {
      DrawPlayerGuildName(n);
      DrawPlayerName(n);
    }
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
}
BENCHMARK(BM_FiftyNames)->Unit(benchmark::kMicrosecond);

// One 85-character word a bubble: two lines, the frame and one long text.
void BM_FiftyBubbleFrames(benchmark::State& state) {
  SetUpScene();
  for (int32_t n = 1; n <= 50; ++n) SpeechBubbles[n].Text = std::string(85, 'x');
  for (auto _ : state) {
    for (int32_t n = 1; n <= 50; ++n) DrawSpeechBubble(n);
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
}
BENCHMARK(BM_FiftyBubbleFrames)->Unit(benchmark::kMicrosecond);

// The sides of a five-line bubble, six cells wide: 65 rows.
void BM_BubbleSidesPerPixel(benchmark::State& state) {
  SetUpScene();
  for (auto _ : state) {
    for (int32_t i = 0; i < 6; ++i) DrawOverlayCellAtEveryRow(200 + i * 32, 200, 264, 5);
    benchmark::DoNotOptimize(BackBuffer.GetPixel(300, 300));
  }
}
BENCHMARK(BM_BubbleSidesPerPixel)->Unit(benchmark::kMicrosecond);

void BM_BubbleSidesOneCopyPerRow(benchmark::State& state) {
  SetUpScene();
  const platform::Rect cell = platform::Rect::FromSize(5 * 32, 0, 32, 32);
  for (auto _ : state) {
    for (int32_t i = 0; i < 6; ++i)
      for (int32_t r = 200; r <= 264; ++r)
        BackBuffer.BltFast(232 + i * 32, r + 32, TileSheetSurfaces[0], cell, platform::BlitKey::SourceKey);
    benchmark::DoNotOptimize(BackBuffer.GetPixel(300, 300));
  }
}
BENCHMARK(BM_BubbleSidesOneCopyPerRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
