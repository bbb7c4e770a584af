// Characters drawn on a prepared back buffer and camera, from picture sheets
// whose cells are filled with colours that encode their numbers, so every
// drawn pixel tells which sheet and which cell it came from.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/surface.h"
#include "folder/fixture_folder.h"
#include "support/game_limits.h"

namespace platform {
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}
}  // namespace platform

namespace chartest {

// First cell number of each sheet, so cells of different sheets never share
// a colour.
inline constexpr int32_t kSpriteCells = 0;      // 12 columns of 32 x 32
inline constexpr int32_t kLargeCells = 1000;    // 12 columns of 180 x 180
inline constexpr int32_t kBigCells = 2000;      // 12 columns of 64 x 32 (one half each)
inline constexpr int32_t kOverlayCells = 3000;  // 14 columns of 32 x 32

inline constexpr int32_t kBufferSize = 512;  // MaxMapX = MaxMapY = 15

// A sheet of columns x rows cells; its colour key is black, which no cell
// has, so every pixel of a copied cell shows.
inline platform::Surface MakeSheet(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight,
                                   int32_t firstCell) {
  platform::Surface sheet(columns * cellWidth, rows * cellHeight);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      sheet.FillRect(platform::Rect::FromSize(c * cellWidth, r * cellHeight, cellWidth, cellHeight),
                     platform::Color::FromPixel(testsupport::CellColour(firstCell + r * columns + c)));
  sheet.SetColorKey(0);
  return sheet;
}

// Where the pixels of one cell lie on the back buffer.
struct Extent {
  platform::Rect box;  // bounding box (empty when no pixel has the cell)
  int64_t count = 0;   // pixels of that cell
};

class CharactersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SizeGameTables(testsupport::Limits(
        {.players = 4, .items = 3, .npcs = 4, .mapItems = 2, .lastX = 15, .lastY = 15, .level = 0}));
    for (MapNpcRecord& m : MapNpcs) m = MapNpcRecord{};
    for (uint8_t& f : MapNpcStepFrames) f = 0;

    BackBuffer.Create(kBufferSize, kBufferSize);
    BackBuffer.SetForeColor(platform::Color(0, 0, 255));
    SpritesSurface = MakeSheet(12, 8, 32, 32, kSpriteCells);
    LargeSpritesSurface = MakeSheet(12, 3, 180, 180, kLargeCells);
    BigSpritesSurface = MakeSheet(12, 6, 64, 32, kBigCells);
    LastTileSheet = 0;
    TileSheetSurfaces.ReDim(0, 0);
    TileSheetLoaded.ReDim(0, 0);
    TileSheetSurfaces[0] = MakeSheet(14, 2, 32, 32, kOverlayCells);
    TileSheetLoaded[0] = 1;
    TextPassDC = &BackBuffer.Pixels();

    ViewOriginX = ViewOriginY = 0;
    ViewScrollX = ViewScrollY = 0;
    ViewMarginX = ViewMarginY = 32;
    LocalScreenX = LocalScreenY = 0;
    TallSpriteSetting = 64;
    SpriteHeightFactor = 2;
    NpcSpriteExtraHeight = 0;
    NameColourLevel1 = NameColourLevel2 = NameColourLevel3 = NameColourLevel4 = 0;

    LocalPlayerIndex = 1;
    SetPlayerName(1, "Ana");
    SetPlayerName(2, "Bob");
  }
  void TearDown() override { TextPassDC = nullptr; }

  // The cell a back-buffer pixel comes from: kSpriteCells + n and so on, or
  // -1 for the background and for text.
  static int32_t CellAt(int32_t x, int32_t y) { return testsupport::CellIndexOf(BackBuffer.GetPixel(x, y)); }

  static Extent ExtentOf(int32_t cell) {
    Extent e;
    int32_t left = kBufferSize, top = kBufferSize, right = -1, bottom = -1;
    for (int32_t y = 0; y < kBufferSize; ++y) {
      for (int32_t x = 0; x < kBufferSize; ++x) {
        if (CellAt(x, y) != cell) continue;
        ++e.count;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
    }
    if (e.count > 0) e.box = platform::Rect{left, top, right, bottom};
    return e;
  }

  // Cell `cell` covers exactly the rectangle (x, y, width, height), whole.
  static void ExpectCell(int32_t cell, int32_t x, int32_t y, int32_t width, int32_t height) {
    const Extent e = ExtentOf(cell);
    EXPECT_EQ(e.box, platform::Rect::FromSize(x, y, width, height)) << "cell " << cell;
    EXPECT_EQ(e.count, int64_t{width} * height) << "cell " << cell;
  }

  // Every pixel of the back buffer still has the colour it was filled with.
  static bool Untouched(platform::Pixel background = 0) {
    for (int32_t y = 0; y < kBufferSize; ++y)
      for (int32_t x = 0; x < kBufferSize; ++x)
        if (BackBuffer.GetPixel(x, y) != background) return false;
    return true;
  }

  // The back buffer equals `expected` pixel for pixel (the first difference
  // is reported).
  static void ExpectSameAs(const platform::Surface& expected, const std::string& label) {
    for (int32_t y = 0; y < kBufferSize; ++y) {
      for (int32_t x = 0; x < kBufferSize; ++x) {
        if (BackBuffer.GetPixel(x, y) != expected.GetPixel(x, y)) {
          ADD_FAILURE() << label << ": first difference at (" << x << "," << y << "): " << std::hex
                        << BackBuffer.GetPixel(x, y) << " instead of " << expected.GetPixel(x, y);
          return;
        }
      }
    }
  }

  // A fresh surface of the back buffer's size in the same state (fill and
  // fore colours), for the expected picture.
  static platform::Surface Blank(platform::Color background = platform::Color()) {
    platform::Surface s(kBufferSize, kBufferSize);
    s.Fill(background);
    s.SetForeColor(BackBuffer.ForeColor());
    return s;
  }

  static void Clear(platform::Color background = platform::Color()) { BackBuffer.Fill(background); }

  platform::FakeClock clock;
};

}  // namespace chartest
