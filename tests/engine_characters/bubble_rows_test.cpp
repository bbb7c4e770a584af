// The sides of a tall speech bubble: one keyed copy of a cell at every pixel
// row, drawn in one pass per pixel, must leave exactly the picture of those
// copies made one after the other.
#include <random>
#include <string>

#include "characters_fixture.h"
#include "engine/modCharacters.h"

namespace chartest {
namespace {

TEST_F(CharactersTest, OverlayCellAtEveryRowEqualsOneCopyPerRow) {
  // Cell 5 of the overlay sheet: a random picture with about a third of its
  // pixels in the key colour (black), some whole rows and columns included.
  platform::Surface& sheet = TileSheetSurfaces[0];
  std::mt19937 random(1234);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const bool key = y == 0 || y == 7 || x == 3 || random() % 3 == 0;
      sheet.SetPixel(5 * 32 + x, y, key ? 0 : testsupport::CellColour(kOverlayCells + 100 + (x * 7 + y) % 60));
    }
  }
  const platform::Rect cell = platform::Rect::FromSize(5 * 32, 0, 32, 32);
  struct Case {
    const char* label;
    int32_t px, first, last;
    int32_t scrollY;
    int32_t columns = 1;
  };
  const Case cases[] = {
      {"inside", 100, 50, 150, 0},
      {"one row", 100, 50, 50, 0},
      {"no row", 100, 50, 49, 0},
      {"starting above the buffer", 40, -70, 20, 0},
      {"ending below the buffer", 40, 400, 470, 0},
      {"wholly below the buffer", 40, 470, 520, 0},
      {"scrolled view", 60, 10, 90, 13},
      {"left of the buffer", -33, 50, 90, 0},
      {"past the right side", 460, 50, 90, 0},
      {"right side exactly", 448, 50, 90, 0},
      {"four columns", 100, 50, 150, 0, 4},
      {"columns from left of the buffer", -100, 50, 90, 0, 5},
      {"columns past the right side", 350, 50, 90, 0, 5},
      {"columns wider than the buffer", -64, 20, 60, 0, 20},
      {"columns all outside", 480, 50, 90, 0, 3},
  };
  const platform::Color background(90, 90, 90);
  // A sheet without a colour key shows every pixel of each copy.
  for (const bool keyed : {true, false}) {
    if (!keyed) sheet.ClearColorKey();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (keyed ? "" : ", no colour key"));
      ViewScrollY = c.scrollY;
      Clear(background);
      DrawOverlayCellAtEveryRow(c.px, c.first, c.last, 5, c.columns);
      platform::Surface expected = Blank(background);
      for (int32_t column = 0; column < c.columns; ++column) {
        for (int32_t py = c.first; py <= c.last; ++py) {
          expected.BltFast(c.px + 32 * column + 32, py + 32 - c.scrollY, sheet, cell, platform::BlitKey::SourceKey);
        }
      }
      ExpectSameAs(expected, c.label);
    }
  }
  // Without an overlay sheet nothing is drawn.
  TileSheetLoaded[0] = 0;
  Clear(background);
  DrawOverlayCellAtEveryRow(100, 50, 150, 5);
  EXPECT_TRUE(Untouched(background.ToPixel()));
}

}  // namespace
}  // namespace chartest
