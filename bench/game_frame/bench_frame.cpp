// One full frame of a busy map, world and text pass, as the in-game loop
// draws it: every tile layer filled, sprite tiles, 50 map items, 15 NPCs with
// bars and names, 50 players with names, guild names and speech bubbles, the
// local player's bar, both damage numbers, screen texts, every display option
// on (read from Config\Account.ini each frame, as the game does).
//
// BM_Frame/31x25 and BM_Frame/200x200 show the same visible scene; their
// ratio says whether the frame grows with the map. The _sdl build adds the
// SDL backend's painting of frmTobrel after each frame (needs a display).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/modDirectX.h"
#include "engine/modGameLogic.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "windows/frmTobrel.h"

namespace {

namespace fs = std::filesystem;

platform::Surface Sheet(int32_t columns, int32_t rows, int32_t cell = 32) {
  platform::Surface s(columns * cell, rows * cell);
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      s.SetPixel(x, y, (x * 7 + y * 3) % 5 == 0 ? 0 : platform::MakePixel(40, static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
  s.SetColorKey(0);
  return s;
}

// The program folder of the run, removed at the end.
std::string root;

// Every display option on, or (to see the world's own share) every one off.
void WriteOptions(bool on) {
  if (root.empty()) {
    root = (fs::temp_directory_path() / ("kavren_bench_frame_" + std::to_string(::getpid()))).string();
    fs::create_directories(root + "/Config");
  }
  std::ofstream ini(root + "/Config/Account.ini", std::ios::binary | std::ios::trunc);
  ini << "[CONFIG]\r\n";
  for (const char* key : {"SpeechBubbles", "NpcBar", "NPCName", "NPCDamage", "PlayerBar", "PlayerName",
                          "PlayerDamage"}) {
    ini << key << "=" << (on ? "1" : "0") << "\r\n";
  }
  platform::SetAppPath(root);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The scene around the local player at (px, py) of a map of (maxX + 1) x
// (maxY + 1) tiles.
void SetUpScene(int32_t maxX, int32_t maxY, int32_t px, int32_t py, bool options) {
  WriteOptions(options);
  GameLimits limits;
  limits.GameName = "Kavren";
  limits.MaxPlayers = 50;
  limits.MaxItems = 20;
  limits.MaxNpcs = 10;
  limits.MaxShops = limits.MaxSpells = limits.MaxQuests = limits.MaxCrafts = limits.MaxEmoticons = 2;
  limits.MaxMaps = 1;
  limits.MaxMapItems = 50;
  limits.MaxMapX = maxX;
  limits.MaxMapY = maxY;
  SizeGameTables(limits);

  FrmTobrel& game = frmTobrel();
  game.picScreen.Move(0, 0, 960, 768);
  game.picScreen.SetVisible(true);
  game.Show(platform::vbModeless);
  DirectDrawObject.Created = true;
  PrimarySurface.Created = true;
  BackBuffer.Create((maxX + 1) * 32, (maxY + 1) * 32);
  BackBuffer.ClearColorKey();
  SpritesSurface = Sheet(12, 16);
  LargeSpritesSurface = Sheet(12, 2, 180);
  BigSpritesSurface = Sheet(12, 8, 64);
  ItemsSurface = Sheet(6, 4);
  EmoticonsSurface = Sheet(1, 4);
  ArrowsSurface = Sheet(4, 2);
  LastTileSheet = 3;
  TileSheetSurfaces.ReDim(0, 3);
  TileSheetDescs.ReDim(0, 3);
  TileSheetLoaded.ReDim(0, 3);
  for (int32_t n = 0; n <= 3; ++n) {
    TileSheetSurfaces[n] = Sheet(14, 8);
    TileSheetLoaded[n] = 1;
  }
  CreateGameFont("Fixedsys", 18);
  SpriteHeightFactor = 2;
  TallSpriteSetting = 64;
  NpcSpriteExtraHeight = 5;

  MapRecord& map = Maps[1];
  map.Name = "Foret des Loups";
  map.Kind = 0;
  for (int32_t y = 0; y <= maxY; ++y) {
    for (int32_t x = 0; x <= maxX; ++x) {
      TileRecord& t = map.Tiles(x, y);
      t.Ground = (x + y) % 50;
      t.Under1 = 1 + x % 9;
      t.Under1Sheet = 1;
      t.Under2 = 10 + y % 9;
      t.Under2Sheet = 2;
      t.Under3 = 20;
      t.Under3Sheet = 3;
      t.Over1 = 30;
      t.Over1Sheet = 1;
      t.Over2 = 31 + x % 5;
      t.Over2Sheet = 2;
      t.Over3 = 40;
      t.Over3Sheet = 3;
      if ((x + 3 * y) % 7 == 0) {
        t.Attribute = TileSpriteDecor;
        t.Value1 = 1;
      }
    }
  }

  const int64_t now = platform::GetTickCount();
  LocalPlayerIndex = 1;
  for (int32_t n = 1; n <= 50; ++n) {
    SetPlayerName(n, "Joueur" + std::to_string(n));
    SetPlayerGuild(n, "Les Loups");
    SetPlayerMap(n, 1);
    SetPlayerSprite(n, n % 7);
    const int32_t x = n == 1 ? px : Clamp(px + (n * 5) % 27 - 13, 0, maxX);
    const int32_t y = n == 1 ? py : Clamp(py + (n * 3) % 21 - 10, 0, maxY);
    SetPlayerTileX(n, x);
    SetPlayerTileY(n, y);
    Players[n].MaxHp = 100;
    Players[n].Hp = 60;
    Players[n].AccessLevel = static_cast<uint8_t>(n % 5);
    SpeechBubbles[n].Text = "Qui veut venir chasser les loups pres de la riviere ce soir avec moi ?";
    SpeechBubbles[n].SetTick = now + 1'000'000'000;
  }
  for (int32_t n = 1; n <= 10; ++n) {
    Npcs[n].Name = "Loup gris";
    Npcs[n].Sprite = n % 7;
    Npcs[n].LargeSprite = n % 4 == 0 ? 1 : 0;
    Npcs[n].MaxHp = 50;
  }
  for (int32_t k = 1; k <= 15; ++k) {
    MapNpcRecord& npc = MapNpcs[k];
    npc = MapNpcRecord{};
    npc.NpcNum = 1 + k % 10;
    npc.TileX = static_cast<uint8_t>(Clamp(px + (k * 7) % 25 - 12, 0, maxX));
    npc.TileY = static_cast<uint8_t>(Clamp(py + (k * 5) % 19 - 9, 0, maxY));
    npc.Hp = 30;
    npc.MaxHp = 50;
  }
  for (int32_t k = 1; k <= 50; ++k) {
    MapItems[k].ItemNum = 1 + k % 20;
    MapItems[k].TileX = static_cast<uint8_t>(Clamp(px + (k * 11) % 29 - 14, 0, maxX));
    MapItems[k].TileY = static_cast<uint8_t>(Clamp(py + (k * 13) % 23 - 11, 0, maxY));
  }
  for (int32_t i = 1; i <= 20; ++i) Items[i].Picture = i % 24;
  TakenDamage = 12;
  TakenDamageTick = now + 1'000'000'000;
  DealtDamage = 34;
  DealtDamageTick = now + 1'000'000'000;
  DamageTargetNpc = 1;
  for (int32_t k = 1; k <= ScreenTextLineCount; ++k) {
    ScreenTextsLeft[k].Text = "Bienvenue dans la foret";
    ScreenTextsLeft[k].Active = 1;
    ScreenTextsLeft[k].Colour = 14;
    ScreenTextsLeft[k].StartTick = now;
    ScreenTextsLeft[k].Rise = -20 * k;
  }
}

void Frame() {
  ComposeWorldFrame();
  ComposeOverlayAndCopy();
}

void BM_Frame(benchmark::State& state) {
  const int32_t maxX = static_cast<int32_t>(state.range(0));
  const int32_t maxY = static_cast<int32_t>(state.range(1));
  // The local player 15 columns and 12 rows from the map's far edges, so
  // both maps show him at the same place with a full view around him.
  SetUpScene(maxX, maxY, maxX - 15, maxY - 12, state.range(2) != 0);
  for (auto _ : state) {
    Frame();
#ifdef KAVREN_BENCH_SDL_PAINT
    // The backend presents the game window it was told is dirty.
    platform::DoEvents();
#endif
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
}
// Arguments: last column, last row, display options on (1) or off (0).
BENCHMARK(BM_Frame)
    ->Args({30, 24, 1})
    ->Args({199, 199, 1})
    ->Args({30, 24, 0})
    ->Args({199, 199, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

#ifdef KAVREN_BENCH_SDL_PAINT
// The painting alone: the game screen marked for repainting, then the pump
// that presents the window.
void BM_PaintOnly(benchmark::State& state) {
  SetUpScene(30, 24, 15, 12, true);
  Frame();
  for (auto _ : state) {
    frmTobrel().picScreen.Refresh();
    platform::DoEvents();
  }
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef KAVREN_BENCH_SDL_PAINT
  if (!platform::SelectBackend(platform::BackendKind::Sdl)) {
    std::fprintf(stderr, "no display for the SDL backend: %s\n", platform::SelectBackendError().c_str());
    return 1;
  }
#else
  platform::SelectBackend(platform::BackendKind::Headless);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!root.empty()) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  return 0;
}
