// One full frame of a busy map, world and text pass, as the in-game loop
// draws it: every tile layer filled, sprite tiles, 50 map items, 15 NPCs with
// bars and names, 50 players with names, guild names and speech bubbles, the
// local player's bar, both damage numbers, screen texts, every display option
// on (Config\Account.ini).
//
// BM_Frame/31x25 and BM_Frame/200x200 show the same visible scene; their
// ratio says whether the frame grows with the map. The scene stands still
// between frames, so a frame drawn only where it changed costs little there;
// BM_FrameMoving is the same scene with everybody but the local player
// walking, or three NPCs. The _sdl build adds the SDL backend's painting of
// frmTobrel after each frame (needs a display).
//
// Beside the frame, in the same run, its parts and the levers that make it
// what it is, each against the way it was done before:
// - BM_TileLayers: the visible tiles' lower and upper layers, one copy per
//   layer (/0) against each tile's layers as one stack (/1);
// - BM_DisplayOptions: the nine option reads of a frame from the file (/0)
//   against the options kept in memory with the frame's two file checks (/1);
// - BM_TextPass: the frame's 300-odd overlay strings drawn by the game (/1)
//   against an ordinary SDL_ttf render and blit of each (/0), the anchor
//   the game's text must stay faster than;
// - BM_CopyToWindow: the copy of the back buffer to the game screen;
// - BM_MemcpyFrame: one memcpy of the pixels the frame holds, the anchor the
//   whole frame is measured against.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include <vector>

#include "engine/ModINI.h"
#include "engine/modCharacters.h"
#include "engine/modDirectX.h"
#include "engine/modMapDraw.h"
#include "engine/modGameLogic.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "support/game_limits.h"
#include "platform/pump.h"
#include "windows/frmTobrel.h"

namespace {

namespace fs = std::filesystem;

platform::Surface Sheet(int32_t columns, int32_t rows, int32_t cell = 32) {
  platform::Surface s(columns * cell, rows * cell);
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      s.SetPixel(
          x, y,
          (x * 7 + y * 3) % 5 == 0 ? 0 : platform::MakePixel(40, static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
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
  for (const char* key :
       {"SpeechBubbles", "NpcBar", "NPCName", "NPCDamage", "PlayerBar", "PlayerName", "PlayerDamage"}) {
    ini << key << "=" << (on ? "1" : "0") << "\r\n";
  }
  platform::SetAppPath(root);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The scene around the local player at (px, py) of a map of (maxX + 1) x
// (maxY + 1) tiles.
void SetUpScene(int32_t maxX, int32_t maxY, int32_t px, int32_t py, bool options) {
  WriteOptions(options);
  SizeGameTables(testsupport::Limits({.players = 50,
                                      .items = 20,
                                      .npcs = 10,
                                      .shops = 2,
                                      .spells = 2,
                                      .mapItems = 50,
                                      .lastX = maxX,
                                      .lastY = maxY,
                                      .emoticons = 2,
                                      .level = 0,
                                      .quests = 2,
                                      .crafts = 2}));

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

// The same busy scene while some walk: every other player and every NPC
// (/x/1), or only three NPCs (/x/0), is two pixels further along its step
// each frame (the camera stays), so their sprites, names, bars and bubbles
// move in every frame. Drawn only where it changed (/1/x, the game's way)
// or whole (/0/x).
void BM_FrameMoving(benchmark::State& state) {
  SetUpScene(30, 24, 15, 12, true);
  SetFrameTracking(state.range(0) != 0 ? FrameTracking::Adaptive : FrameTracking::Off);
  const bool everybody = state.range(1) != 0;
  int32_t step = 0;
  for (auto _ : state) {
    step = (step + 2) % 32;
    if (everybody) {
      for (int32_t n = 2; n <= 50; ++n) Players[n].XOffset = static_cast<int16_t>(step - 16);
    }
    for (int32_t k = 1; k <= (everybody ? 15 : 3); ++k) MapNpcs[k].YOffset = static_cast<int16_t>(16 - step);
    Frame();
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
  SetFrameTracking(FrameTracking::Adaptive);
}
BENCHMARK(BM_FrameMoving)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The tiles the frame's layer passes visit, after one frame set the camera.
struct VisibleTiles {
  int32_t x0, y0, x1, y1;
};
VisibleTiles AroundCamera() { return {ViewOriginX - 1, ViewOriginY - 1, ViewOriginX + 30, ViewOriginY + 24}; }

// The layers as the frame drew them before they were stacked: one colour-
// keyed copy per layer (the ground opaque), each reading and writing the
// tile's pixels of the back buffer again.
void LayersOneCopyEach(const VisibleTiles& v) {
  auto cell = [](int32_t c) { return platform::Rect::FromSize((c % 14) * 32, (c / 14) * 32, 32, 32); };
  const MapRecord& map = Maps[1];
  for (int32_t y = v.y0; y <= v.y1; ++y) {
    for (int32_t x = v.x0; x <= v.x1; ++x) {
      if (!map.Tiles.InRange(x, y)) continue;
      const TileRecord& t = map.Tiles(x, y);
      const platform::Rect dst = platform::Rect::FromSize(static_cast<int32_t>(PlacedX(int64_t{x} * 32)),
                                                          static_cast<int32_t>(PlacedY(int64_t{y} * 32)), 32, 32);
      BackBuffer.Blt(dst, TileSheetSurfaces[t.GroundSheet], cell(t.Ground));
      for (auto [pic, sheet] : {std::pair{t.Under1, t.Under1Sheet}, std::pair{t.Under2, t.Under2Sheet},
                                std::pair{t.Under3, t.Under3Sheet}}) {
        if (pic > 0) BackBuffer.Blt(dst, TileSheetSurfaces[sheet], cell(pic), platform::BlitKey::SourceKey);
      }
    }
  }
  for (int32_t y = v.y0; y <= v.y1; ++y) {
    for (int32_t x = v.x0; x <= v.x1; ++x) {
      if (!map.Tiles.InRange(x, y)) continue;
      const TileRecord& t = map.Tiles(x, y);
      const int32_t left = static_cast<int32_t>(PlacedX(int64_t{x} * 32));
      const int32_t top = static_cast<int32_t>(PlacedY(int64_t{y} * 32));
      for (auto [pic, sheet] :
           {std::pair{t.Over1, t.Over1Sheet}, std::pair{t.Over2, t.Over2Sheet}, std::pair{t.Over3, t.Over3Sheet}}) {
        if (pic > 0) BackBuffer.BltFast(left, top, TileSheetSurfaces[sheet], cell(pic), platform::BlitKey::SourceKey);
      }
    }
  }
}

void LayersStacked(const VisibleTiles& v) {
  for (int32_t y = v.y0; y <= v.y1; ++y)
    for (int32_t x = v.x0; x <= v.x1; ++x) DrawTileLowerLayers(x, y);
  for (int32_t y = v.y0; y <= v.y1; ++y)
    for (int32_t x = v.x0; x <= v.x1; ++x) DrawTileUpperLayers(x, y);
}

void BM_TileLayers(benchmark::State& state) {
  SetUpScene(30, 24, 15, 12, true);
  Frame();
  const VisibleTiles v = AroundCamera();
  for (auto _ : state) {
    if (state.range(0) == 0) {
      LayersOneCopyEach(v);
    } else {
      LayersStacked(v);
    }
    benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
  }
}
BENCHMARK(BM_TileLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

constexpr std::string_view kFrameOptionReads[] = {"NpcBar",    "PlayerBar",     "PlayerName",
                                                  "NPCDamage", "PlayerName",    "PlayerDamage",
                                                  "NPCName",   "SpeechBubbles", "NPCName"};

void BM_DisplayOptions(benchmark::State& state) {
  SetUpScene(30, 24, 15, 12, true);
  const std::string file = platform::AppPath() + "\\Config\\Account.ini";
  // Settled on disk, as the file is while a player plays.
  std::filesystem::last_write_time(root + "/Config/Account.ini",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  for (auto _ : state) {
    size_t on = 0;
    if (state.range(0) == 0) {
      for (std::string_view key : kFrameOptionReads) on += ReadIniValue("CONFIG", key, file).size();
    } else {
      CheckDisplayOptionsFile();
      for (size_t i = 0; i < std::size(kFrameOptionReads); ++i) {
        if (i == 5) CheckDisplayOptionsFile();
        on += DisplayOptionText(kFrameOptionReads[i]).size();
      }
    }
    benchmark::DoNotOptimize(on);
  }
}
BENCHMARK(BM_DisplayOptions)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The overlay strings of the scene's frame with their colours, as the text
// pass and the name pass draw them.
struct OverlayText {
  std::string text;
  platform::Color colour;
};
std::vector<OverlayText> SceneTexts() {
  std::vector<OverlayText> texts;
  const platform::Color white(255, 255, 255);
  for (int32_t n = 1; n <= 50; ++n) {
    texts.push_back({GetPlayerGuild(n), platform::Color(0, 255, 255)});
    texts.push_back({GetPlayerName(n), platform::Color::FromRgb(platform::QBColor(n % 16))});
    for (const std::string& line : SpeechBubbleLines(SpeechBubbles[n].Text)) texts.push_back({line, white});
  }
  for (int32_t k = 1; k <= 15; ++k) texts.push_back({platform::Trim(Npcs[MapNpcs[k].NpcNum].Name), white});
  texts.push_back({std::to_string(TakenDamage), platform::Color(255, 0, 0)});
  texts.push_back({std::to_string(DealtDamage), white});
  texts.push_back({platform::Trim(Maps[1].Name.View()), white});
  for (int32_t k = 1; k <= ScreenTextLineCount; ++k)
    texts.push_back({ScreenTextsLeft[k].Text, platform::Color(255, 255, 0)});
  return texts;
}

// Where the k-th string goes: spread over the view as the scene's are.
int32_t TextX(size_t k) { return static_cast<int32_t>(40 + (k * 97) % 820); }
int32_t TextY(size_t k) { return static_cast<int32_t>(40 + (k * 53) % 700); }

void BM_TextPass(benchmark::State& state) {
  SetUpScene(30, 24, 15, 12, true);
  Frame();
  const std::vector<OverlayText> texts = SceneTexts();
  if (state.range(0) == 1) {
    for (auto _ : state) {
      for (size_t k = 0; k < texts.size(); ++k) {
        DrawOutlinedText(BackBuffer.Pixels(), TextX(k), TextY(k), texts[k].text, texts[k].colour.Rgb());
      }
      benchmark::DoNotOptimize(BackBuffer.GetPixel(100, 100));
    }
  } else {
    // SDL_ttf with the same font file and cell height, onto a surface of the
    // back buffer's size: each string rendered in black and in its colour,
    // the black one blitted one pixel right, down, left and up.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
      state.SkipWithError("no SDL_ttf");
      return;
    }
    TTF_Font* font = TTF_OpenFont(GameFontHandle->FilePath().c_str(), 16);
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, BackBuffer.Width(), BackBuffer.Height(), 32, SDL_PIXELFORMAT_XRGB8888);
    if (font == nullptr || target == nullptr) {
      state.SkipWithError("cannot open the font");
      return;
    }
    for (auto _ : state) {
      for (size_t k = 0; k < texts.size(); ++k) {
        const OverlayText& t = texts[k];
        SDL_Surface* outline = TTF_RenderText_Blended(font, t.text.c_str(), SDL_Color{0, 0, 0, 255});
        SDL_Surface* face =
            TTF_RenderText_Blended(font, t.text.c_str(), SDL_Color{t.colour.R, t.colour.G, t.colour.B, 255});
        const int x = TextX(k), y = TextY(k);
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
          SDL_Rect at{x + dx, y + dy, 0, 0};
          if (outline != nullptr) SDL_BlitSurface(outline, nullptr, target, &at);
        }
        SDL_Rect at{x, y, 0, 0};
        if (face != nullptr) SDL_BlitSurface(face, nullptr, target, &at);
        SDL_FreeSurface(outline);
        SDL_FreeSurface(face);
      }
      benchmark::DoNotOptimize(target->pixels);
    }
    SDL_FreeSurface(target);
    TTF_CloseFont(font);
  }
  state.counters["strings"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_TextPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CopyToWindow(benchmark::State& state) {
  SetUpScene(30, 24, 15, 12, true);
  Frame();
  const platform::Surface& pixels = BackBuffer.Pixels();
  for (auto _ : state) {
    PrimarySurface.Blt(platform::Rect::FromSize(-ViewMarginX, -ViewMarginY, pixels.Width(), pixels.Height()), pixels,
                       pixels.Bounds());
  }
}
BENCHMARK(BM_CopyToWindow)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  SetUpScene(30, 24, 15, 12, true);
  Frame();
  const platform::Surface& pixels = BackBuffer.Pixels();
  const size_t bytes =
      static_cast<size_t>(pixels.Width()) * static_cast<size_t>(pixels.Height()) * sizeof(platform::Pixel);
  std::vector<platform::Pixel> from(bytes / sizeof(platform::Pixel), 1);
  std::vector<platform::Pixel> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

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
