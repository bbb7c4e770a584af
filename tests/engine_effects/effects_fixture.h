// What the world-effect tests share: small tables with a local player on
// map 1, a back buffer of the whole map, picture sheets whose cells are
// filled with colours that encode their own numbers, a fixed camera, and
// the program end caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "engine/modEffects.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "protocol/client_tcp.h"
#include "folder/fixture_folder.h"
#include "support/game_limits.h"
#include "windows/frmTobrel.h"

namespace effectstest {

// A sheet of columns x rows cells of width x height pixels; cell (c, r) is
// filled with CellColour(first + r * columns + c); black is the colour key.
inline platform::Surface Sheet(int32_t columns, int32_t rows, int32_t width, int32_t height, int32_t first) {
  platform::Surface s(columns * width, rows * height);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      s.FillRect(platform::Rect::FromSize(c * width, r * height, width, height),
                 platform::Color::FromPixel(testsupport::CellColour(first + r * columns + c)));
    }
  }
  s.SetColorKey(0);
  return s;
}

// First cell numbers of the fixture sheets.
inline constexpr int32_t kSpellCells = 1000;     // 12 frames x 3 rows
inline constexpr int32_t kBloodCells = 2000;     // 12 frames x 4 rows
inline constexpr int32_t kEmoticonCells = 3000;  // 12 frames x 3 rows
inline constexpr int32_t kArrowCells = 4000;     // 4 headings x 3 rows
inline constexpr int32_t kOverlayCells = 0;      // 14 x 3 cells

// The back buffer's colour before a frame.
inline constexpr platform::Pixel kGround = platform::MakePixel(0xC0, 0xF0, 0xA0);

class EffectsTest : public ::testing::Test {
 protected:
  static constexpr int32_t kLocal = 2;

  void SetUp() override {
    responder = std::make_unique<platform::headless::DialogResponder>();
    platform::SetAppPath(folder.Root());
    platform::SetEndProgramHandler([this](int code) { endCodes.push_back(code); });
    MapLoading = false;
    CloseSocket();
    SizeTables(39, 29);
    LastTileSheet = 2;
    TileSheetSurfaces.ReDim(0, LastTileSheet);
    TileSheetDescs.ReDim(0, LastTileSheet);
    TileSheetLoaded.ReDim(0, LastTileSheet);
    TileSheetSurfaces[LastTileSheet] = Sheet(14, 3, 32, 32, kOverlayCells);
    TileSheetLoaded[LastTileSheet] = 1;
    SpellsSurface = Sheet(12, 3, 93, 97, kSpellCells);
    BloodSurface = Sheet(12, 4, 32, 32, kBloodCells);
    BloodSurfaceDesc = {12 * 32, 4 * 32};
    EmoticonsSurface = Sheet(12, 3, 32, 32, kEmoticonCells);
    ArrowsSurface = Sheet(4, 3, 32, 32, kArrowCells);
    ViewOriginX = ViewOriginY = 0;
    ViewScrollX = ViewScrollY = 0;
    ViewMarginX = ViewMarginY = 32;
    CurrentWeather = WeatherNone;
    WeatherIntensity = 0;
    WeatherDropCapacity = 0;
    RainDrops.ReDim(1, 0);
    SnowDrops.ReDim(1, 0);
    NextRainDrop = NextSnowDrop = 0;
    FrmTobrel& f = frmTobrel();
    f.tmrRainDrop.SetEnabled(false);
    f.tmrSnowDrop.SetEnabled(false);
    f.tmrRainDrop.Tag.clear();
    f.tmrSnowDrop.Tag.clear();
  }

  void TearDown() override {
    CloseSocket();
    frmTobrel().tmrRainDrop.SetEnabled(false);
    frmTobrel().tmrSnowDrop.SetEnabled(false);
    platform::SetEndProgramHandler({});
    responder.reset();
  }

  // Tables for a map of (lastX + 1) x (lastY + 1) tiles, the local player
  // on map 1 at (5, 5), and a back buffer of the whole map in kGround.
  void SizeTables(int32_t lastX, int32_t lastY) {
    SizeGameTables(testsupport::Limits({.players = 5,
                                        .items = 3,
                                        .npcs = 6,
                                        .spells = 3,
                                        .maps = 2,
                                        .mapItems = 2,
                                        .lastX = lastX,
                                        .lastY = lastY,
                                        .emoticons = 2,
                                        .level = 99}));
    MapNpcs.ReDim(1, MapNpcSlots);
    ArrowKinds.ReDim(1, ArrowKindCount);
    LocalPlayerIndex = kLocal;
    AddPlayer(kLocal, "Lina", 5, 5);
    BackBuffer.Create((lastX + 1) * 32, (lastY + 1) * 32);
    BackBuffer.Fill(platform::Color::FromPixel(kGround));
  }

  // Puts player n on map 1 at tile (x, y), standing still.
  static void AddPlayer(int32_t n, const char* name, int32_t x, int32_t y) {
    SetPlayerName(n, name);
    SetPlayerMap(n, 1);
    SetPlayerTileX(n, x);
    SetPlayerTileY(n, y);
    Players[n].XOffset = 0;
    Players[n].YOffset = 0;
    if (n == LocalPlayerIndex) {
      LocalScreenX = x * 32;
      LocalScreenY = y * 32;
    }
  }

  // The cell number drawn at back-buffer pixel (x, y), -1 for none.
  static int32_t CellAt(int32_t x, int32_t y) { return testsupport::CellIndexOf(BackBuffer.GetPixel(x, y)); }
  static void ClearBackBuffer() { BackBuffer.Fill(platform::Color::FromPixel(kGround)); }

  testsupport::FixtureFolder folder;
  std::unique_ptr<platform::headless::DialogResponder> responder;
  std::vector<int> endCodes;
};

}  // namespace effectstest
