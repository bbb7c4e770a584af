// The tile layers kept between frames: after every kind of change a frame
// shows, pixel for pixel, what the same frame drawn with every tile
// composed afresh shows, from the same back buffer.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "engine/modMapDraw.h"
#include "game_fixture.h"
#include "platform/surface.h"
#include "windows/frmTobrel.h"

namespace {

// Cell pixels where (x + y) mod 3 = 0 in a cell's lower right quarter.
bool InHole(int32_t x, int32_t y) { return x >= 16 && y >= 16 && (x + y) % 3 == 0; }

// A tile sheet as the fixture's, but with holes in every cell of the key
// colour (cell 0's), so layers show what lies under them.
void WriteSheetWithHoles(testsupport::FixtureFolder& folder, int32_t sheet, int32_t firstIndex) {
  platform::Surface picture(14 * 32, 8 * 32);
  const platform::Pixel key = testsupport::CellColour(firstIndex);
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const int32_t cell = (y / 32) * 14 + x / 32;
      picture.SetPixel(x, y, InHole(x % 32, y % 32) ? key : testsupport::CellColour(firstIndex + cell));
    }
  }
  folder.WriteSurface("GFX/Tiles" + std::to_string(sheet) + ".png", picture);
}

class TileLayersTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    clock.emplace(5'000'000);
    KeepTileLayers(true);
    for (int32_t n = 0; n < 4; ++n) WriteSheetWithHoles(folder, n, kTileBase(n));
    LoadGraphicSurfaces();
    // Every layer in use, animated layers, a door and a sprite that moves,
    // so a stale tile or a stale sprite would show.
    MapRecord& map = Maps[1];
    for (int32_t y = 0; y <= MaxMapY; ++y) {
      for (int32_t x = 0; x <= MaxMapX; ++x) {
        TileRecord& t = map.Tiles(x, y);
        // Some tiles are bare ground.
        if ((x + 2 * y) % 7 != 0) {
          t.Under1 = static_cast<int32_t>(1 + (x + y) % 9);
          t.Under1Sheet = 1;
        }
        if ((x + y) % 3 == 0) {
          t.Under2 = static_cast<int32_t>(10 + x % 5);
          t.Under2Sheet = 2;
          t.Under2Alt = static_cast<int32_t>(20 + y % 5);
          t.Under2AltSheet = 3;
        }
        // Upper layers: one alone, two, three with an alternate.
        if (x % 2 == 0) {
          t.Over1 = static_cast<int32_t>(30 + y % 4);
          t.Over1Sheet = 2;
        }
        if (y % 2 == 0) {
          t.Over2 = static_cast<int32_t>(40 + x % 4);
          t.Over2Sheet = 1;
        }
        if ((x + 2 * y) % 5 == 0) {
          t.Over3 = 50;
          t.Over3Sheet = 3;
          t.Over3Alt = 51;
          t.Over3AltSheet = 0;
        }
      }
    }
    // Map 2: other grounds, so a map change shows.
    for (int32_t y = 0; y <= MaxMapY; ++y) {
      for (int32_t x = 0; x <= MaxMapX; ++x) {
        Maps[2].Tiles(x, y).Ground = static_cast<int32_t>(50 + (x * 3 + y) % 40);
        Maps[2].Tiles(x, y).GroundSheet = 1;
      }
    }
    SetPlayerSprite(kLocal, 1);
  }
  void TearDown() override {
    KeepTileLayers(true);
    GameTest::TearDown();
  }

  void DrawFrame() {
    ComposeWorldFrame();
    ComposeOverlayAndCopy();
  }

  static std::vector<platform::Pixel> PixelsOf(const platform::Surface& s) {
    std::vector<platform::Pixel> out(static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()));
    for (int32_t y = 0; y < s.Height(); ++y) {
      for (int32_t x = 0; x < s.Width(); ++x) out[static_cast<size_t>(y) * s.Width() + x] = s.GetPixel(x, y);
    }
    return out;
  }

  // One frame with the kept layers; then, from the back buffer as it was
  // before, the same frame with every tile composed afresh. Both must match
  // (and their copies to the game screen too).
  void ExpectFrameAsFromScratch(const std::string& when) {
    SCOPED_TRACE(when);
    platform::Surface& pixels = BackBuffer.Pixels();
    const platform::Surface before = pixels.Clone();
    KeepTileLayers(true);
    DrawFrame();
    const std::vector<platform::Pixel> kept = PixelsOf(pixels);
    const std::vector<platform::Pixel> keptScreen = PixelsOf(frmTobrel().picScreen.Image());

    ASSERT_EQ(pixels.BitBlt(0, 0, before.Width(), before.Height(), before, 0, 0), platform::DrawResult::Ok);
    KeepTileLayers(false);
    DrawFrame();
    KeepTileLayers(true);
    const std::vector<platform::Pixel> fresh = PixelsOf(pixels);
    ASSERT_EQ(kept.size(), fresh.size());
    size_t differing = 0;
    size_t first = kept.size();
    for (size_t i = 0; i < kept.size(); ++i) {
      if (kept[i] == fresh[i]) continue;
      if (differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at x " << first % pixels.Width() << ", y " << first / pixels.Width();
    EXPECT_TRUE(keptScreen == PixelsOf(frmTobrel().picScreen.Image())) << "the game screens differ";
  }

  void Step(int32_t dx, int32_t dy, uint8_t direction) {
    SetPlayerTileX(kLocal, GetPlayerTileX(kLocal) + dx);
    SetPlayerTileY(kLocal, GetPlayerTileY(kLocal) + dy);
    Players[kLocal].Direction = direction;
  }
};

TEST_F(TileLayersTest, EveryFrameAfterAChangeEqualsAFrameComposedFromScratch) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [] {}},
      {"half a step right",
       [] {
         Players[kLocal].XOffset = -16;
         Players[kLocal].Direction = DirRight;
       }},
      {"a step right",
       [this] {
         Players[kLocal].XOffset = 0;
         Step(1, 0, DirRight);
       }},
      {"a step left", [this] { Step(-1, 0, DirLeft); }},
      {"half a step down",
       [] {
         Players[kLocal].YOffset = -20;
         Players[kLocal].Direction = DirDown;
       }},
      {"a step down",
       [this] {
         Players[kLocal].YOffset = 0;
         Step(0, 1, DirDown);
       }},
      {"a step up", [this] { Step(0, -1, DirUp); }},
      {"two steps at once", [this] { Step(1, 1, DirDown); }},
      {"into the left edge",
       [this] {
         SetPlayerTileX(kLocal, 0);
         Players[kLocal].XOffset = 12;
       }},
      {"into the top edge",
       [this] {
         SetPlayerTileY(kLocal, 0);
         Players[kLocal].YOffset = 8;
       }},
      {"to the far corner",
       [this] {
         Players[kLocal].XOffset = Players[kLocal].YOffset = 0;
         SetPlayerTileX(kLocal, MaxMapX);
         SetPlayerTileY(kLocal, MaxMapY);
       }},
      {"back to the middle",
       [this] {
         SetPlayerTileX(kLocal, 6);
         SetPlayerTileY(kLocal, 5);
       }},
      {"animation phase", [] { TileAnimPhase = 1; }},
      {"animation phase back", [] { TileAnimPhase = 0; }},
      {"a door opens", [] { TileOpenFlags(6, 4) = 1; }},
      {"the door shuts", [] { TileOpenFlags(6, 4) = 0; }},
      {"a tile edited",
       [] {
         Maps[1].Tiles(5, 4).Ground = 7;
         Maps[1].Tiles(5, 4).Under3 = 12;
         Maps[1].Tiles(5, 4).Under3Sheet = 3;
       }},
      {"an upper layer edited",
       [] {
         Maps[1].Tiles(6, 6).Over1 = 60;
         Maps[1].Tiles(6, 6).Over2 = 0;
       }},
      {"a sheet with a pixel of the top byte set",
       [] { TileSheetSurfaces[2].SetPixel(2 * 32 + 20, 2 * 32 + 22, 0xFF000000u); }},
      {"a tile's layer on a sheet beyond the last", [] { Maps[1].Tiles(7, 5).Under1Sheet = 9; }},
      {"a ground on a sheet not loaded",
       [] {
         Maps[1].Tiles(4, 5).GroundSheet = 2;
         TileSheetLoaded[2] = 0;
       }},
      {"the sheet loaded again", [] { TileSheetLoaded[2] = 1; }},
      {"a ground cell outside its sheet", [] { Maps[1].Tiles(8, 6).Ground = 5000; }},
      {"a sheet's pixel changed", [] { TileSheetSurfaces[1].SetPixel(33, 1, platform::MakePixel(1, 2, 3)); }},
      {"the sheets reloaded from other files",
       [this] {
         WriteSheetWithHoles(folder, 1, 700);
         LoadGraphicSurfaces();
       }},
      {"the display lost and restored",
       [] {
         platform::MarkAllSurfacesLost();
         DirectDrawObject.RestoreAllSurfaces();
         LoadGraphicSurfaces();
       }},
      {"an option changed", [this] { Option("NpcBar", "1"); }},
      {"another map", [] { SetPlayerMap(kLocal, 2); }},
      {"back to the first map", [] { SetPlayerMap(kLocal, 1); }},
      {"a larger game screen", [] { frmTobrel().picScreen.Move(0, 0, 320, 256); }},
      {"a screen larger than the map", [] { frmTobrel().picScreen.Move(0, 0, 480, 384); }},
  };
  ExpectFrameAsFromScratch("first frame");
  for (const Case& c : cases) {
    c.change();
    ExpectFrameAsFromScratch(c.name);
    // The frame after, with nothing changed, too.
    ExpectFrameAsFromScratch(std::string(c.name) + ", next frame");
  }
}

}  // namespace
