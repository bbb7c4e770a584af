/*
 * Loads the picture sheets from a temporary GFX folder into the global surfaces and checks the
 * copies made from them to the back buffer, the primary display and a picture box. The usual order
 * is CountTileSheets, which sizes the tile arrays, then LoadGraphicSurfaces, or StartGraphics
 * where the game window is needed as well. Sheet pixels depend on their coordinates, so a check
 * can tell which source pixel arrived. Missing, unreadable and lost sheets are followed through
 * the message boxes, the log and the recorded program end. The surfaces and map sizes are globals,
 * so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "gfx_fixture.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "support/png_file.h"
#include "test_backend.h"
#include "windows/frmTobrel.h"

namespace {

using gfxtest::PatternPixel;
using gfxtest::ProgramFolder;
using platform::BlitKey;
using platform::DrawResult;
using platform::Pixel;
using platform::Rect;
using platform::Surface;

// The colour the written sheets hold at pixel (0, 0), and therefore the colour key expected after
// loading.
constexpr Pixel kMagenta = platform::MakePixel(255, 0, 255);

// If one of these is missing, loading shows a box and shuts the client down; if one is unreadable,
// it raises an error.
const char* const kRequiredSheets[] = {"items.png", "sprites.png", "bigsprites.png", "emoticons.png", "arrows.png"};
// If one of these is missing, its surface stays empty and loading goes on without a box.
const char* const kOptionalSheets[] = {"sprites120.png", "spells.png", "blood.png"};

// A checksum of every pixel, to tell whether anything was drawn.
uint64_t Checksum(const Surface& s) {
  // Each pixel is mixed in before the multiplication, so the sum depends on the order of the
  // pixels as well as on their values.
  uint64_t sum = 1469598103934665603ull;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) sum = (sum ^ s.GetPixel(x, y)) * 1099511628211ull;
  return sum;
}

class EngineGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The surfaces outlive a test, so they are emptied first; otherwise a check that nothing was
    // loaded could see the sheets of the test before.
    ReleaseGraphics();
    BackBuffer = Surface();
    BloodSurface = Surface();
    MapLoading = false;
    // These are the last tile numbers, not counts: 30 x 24 tiles of 32 pixels make a back buffer
    // of 960 x 768.
    MaxMapX = 29;
    MaxMapY = 23;
    GameName = "Kavren";
    for (const char* sheet : kRequiredSheets) WriteSheet(sheet, 64, 64);
    for (const char* sheet : kOptionalSheets) WriteSheet(sheet, 96, 64);
    // Sheets 0 to 3 are there without a gap, so CountTileSheets gives 3 unless a test changes the
    // files.
    for (int n = 0; n <= 3; ++n) WriteSheet("tiles" + std::to_string(n) + ".png", 448, 64);
  }
  void TearDown() override { ReleaseGraphics(); }

  // Writes a sheet under GFX, replacing one of the same name; a test that changes a sheet must do
  // so before it loads.
  void WriteSheet(const std::string& file, int32_t w, int32_t h, Pixel key = kMagenta) {
    folder.WritePng("GFX/" + file, w, h, [key](int32_t x, int32_t y) { return PatternPixel(x, y, key); });
  }

  // The loading error box's text for a GFX file.
  std::string LoadErrorText(const std::string& file) const {
    return "Erreur de chargement de " + platform::AppPath() + "\\GFX\\" + file + "\r\n" +
           " ! Verifiez qu'il soit présent."_cp;
  }

  // Members are built before SetUp runs, so the folder is there when the first sheet is written.
  ProgramFolder folder;
  gfxtest::BackendScope scope;
};

TEST_F(EngineGraphicsTest, TileSheetsAreCountedFromZeroUpToTheFirstGap) {
  struct Case {
    std::set<int> present;
    // The number of the last sheet, not how many there are: sheets 0 to 3 give 3, and 0 stands
    // both for sheet 0 alone and for no sheet.
    int32_t expected;
  };
  std::set<int> all;
  for (int n = 0; n <= 22; ++n) all.insert(n);
  const Case cases[] = {
      {{0, 1, 2, 3, 5}, 3},  // sheet 5 is never looked at
      {{0}, 0},
      {{}, 0},  // no sheet 0 at all
      {{1, 2}, 0},
      {all, 20},  // 21 and 22 are past the limit
  };
  for (const Case& c : cases) {
    // SetUp writes "tiles" and the cases write "Tiles"; where file names are case-sensitive these
    // are different files, so both spellings have to go.
    for (int n = 0; n <= 22; ++n) {
      folder.Remove("GFX/tiles" + std::to_string(n) + ".png");
      folder.Remove("GFX/Tiles" + std::to_string(n) + ".png");
    }
    for (int n : c.present) WriteSheet("Tiles" + std::to_string(n) + ".png", 32, 32);
    EXPECT_EQ(CountTileSheets(), c.expected);
    EXPECT_EQ(LastTileSheet, c.expected);
    // The arrays run from 0 to the last sheet, so even a folder without tile sheets leaves one
    // slot, number 0.
    EXPECT_EQ(TileSheetSurfaces.LBound(), 0);
    EXPECT_EQ(TileSheetSurfaces.UBound(), c.expected);
    EXPECT_EQ(TileSheetLoaded.UBound(), c.expected);
    EXPECT_EQ(TileSheetDescs.UBound(), c.expected);
  }
}

TEST_F(EngineGraphicsTest, EverySheetIsLoadedWithItsSizeAndTheKeyOfPixelZero) {
  ASSERT_EQ(CountTileSheets(), 3);
  LoadGraphicSurfaces();
  EXPECT_TRUE(scope.Boxes().empty());
  EXPECT_FALSE(scope.ended);

  // (29 + 1) * 32 = 960 and (23 + 1) * 32 = 768. The back buffer is sized from the map and, unlike
  // the sheets, gets no key.
  EXPECT_EQ(BackBuffer.Width(), 960);
  EXPECT_EQ(BackBuffer.Height(), 768);
  EXPECT_FALSE(BackBuffer.HasColorKey());

  struct Sheet {
    const Surface* surface;
    const SurfaceDesc* desc;
    int32_t w, h;
  };
  const Sheet sheets[] = {
      {&SpritesSurface, &SpritesSurfaceDesc, 64, 64},       {&LargeSpritesSurface, &LargeSpritesSurfaceDesc, 96, 64},
      {&ItemsSurface, &ItemsSurfaceDesc, 64, 64},           {&BigSpritesSurface, &BigSpritesSurfaceDesc, 64, 64},
      {&EmoticonsSurface, &EmoticonsSurfaceDesc, 64, 64},   {&SpellsSurface, &SpellsSurfaceDesc, 96, 64},
      {&ArrowsSurface, &ArrowsSurfaceDesc, 64, 64},         {&BloodSurface, &BloodSurfaceDesc, 96, 64},
      {&TileSheetSurfaces[0], &TileSheetDescs[0], 448, 64}, {&TileSheetSurfaces[3], &TileSheetDescs[3], 448, 64},
  };
  for (const Sheet& s : sheets) {
    EXPECT_EQ(s.surface->Width(), s.w);
    EXPECT_EQ(s.surface->Height(), s.h);
    EXPECT_EQ(s.desc->Width, s.w);
    EXPECT_EQ(s.desc->Height, s.h);
    ASSERT_TRUE(s.surface->HasColorKey());
    EXPECT_EQ(s.surface->ColorKey(), kMagenta);
    // The two coordinates differ, so a sheet read with rows and columns swapped does not pass by
    // symmetry.
    EXPECT_EQ(s.surface->GetPixel(5, 7), PatternPixel(5, 7, kMagenta));
  }
  for (int n = 0; n <= 3; ++n) EXPECT_EQ(TileSheetLoaded[n], 1);
}

TEST_F(EngineGraphicsTest, ATileSheetRemovedAfterCountingStaysUnloaded) {
  ASSERT_EQ(CountTileSheets(), 3);
  // Removed after the count, so slot 2 exists but its file does not. Loading has to pass over it
  // without a box and still reach sheet 3.
  folder.Remove("GFX/tiles2.png");
  LoadGraphicSurfaces();
  EXPECT_EQ(TileSheetLoaded[0], 1);
  EXPECT_EQ(TileSheetLoaded[1], 1);
  EXPECT_EQ(TileSheetLoaded[2], 0);
  EXPECT_EQ(TileSheetLoaded[3], 1);
  EXPECT_TRUE(TileSheetSurfaces[2].IsEmpty());
  EXPECT_TRUE(scope.Boxes().empty());
}

// The key is whatever pixel (0, 0) holds: exactly that colour is skipped by
// keyed copies, and no other.
TEST_F(EngineGraphicsTest, KeyedCopiesSkipExactlyTheColourOfPixelZero) {
  // One step of red away from the key, so a comparison with any tolerance would wrongly skip it.
  const Pixel nearMagenta = platform::MakePixel(254, 0, 255);
  folder.WritePng("GFX/items.png", 32, 32, [&](int32_t x, int32_t y) -> Pixel {
    // This test comes first, so pixel (0, 0) gets the key, and so do pixels of column 5 such as
    // (5, 1), where 5 + 1 = 6.
    if ((x + y) % 3 == 0) return kMagenta;
    if (x == 5) return nearMagenta;
    return platform::MakePixel(10, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  });
  CountTileSheets();
  LoadGraphicSurfaces();
  ASSERT_EQ(ItemsSurface.ColorKey(), kMagenta);

  const Pixel white = platform::MakePixel(255, 255, 255);
  BackBuffer.Fill(platform::Color(255, 255, 255));
  ASSERT_EQ(BackBuffer.BltFast(100, 200, ItemsSurface, Rect{0, 0, 32, 32}, BlitKey::SourceKey), DrawResult::Ok);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const Pixel src = ItemsSurface.GetPixel(x, y);
      const Pixel expected = src == kMagenta ? white : src;
      ASSERT_EQ(BackBuffer.GetPixel(100 + x, 200 + y), expected) << x << "," << y;
    }
  }
  // This is sheet pixel (5, 0); 5 is no multiple of 3, so it holds the near colour and must have
  // been drawn.
  EXPECT_EQ(BackBuffer.GetPixel(105, 200), nearMagenta);
}

// A palette sheet whose pixel (0, 0) is its transparent entry, black, as in
// pictures converted from a GIF with a transparent colour: the key is black,
// so the opaque black pixels are skipped as well, and only the red is drawn.
TEST_F(EngineGraphicsTest, APaletteSheetKeyedOnItsClearBlackDrawsOnlyItsRed) {
  testsupport::PngPicture sheet;
  sheet.width = sheet.height = 32;
  sheet.depth = 8;
  sheet.colour = 3;
  // The length is given because the text contains zero bytes, at which it would otherwise end.
  sheet.palette = std::string("\x00\x00\x00\x00\x00\x00\xFF\x00\x00", 9);  // black, black, red
  sheet.transparency = std::string(1, '\0');                               // entry 0 clear
  for (int32_t y = 0; y < 32; ++y) {
    // Pixel (0, 0) is tested first because 0 is a multiple of 3 too and would turn red. After it,
    // (1, 1) gives 3 and is red, while (1, 0) gives 1 and is opaque black.
    for (int32_t x = 0; x < 32; ++x) sheet.samples.push_back(x == 0 && y == 0 ? 0 : (x + 2 * y) % 3 == 0 ? 2 : 1);
  }
  folder.WriteFile("GFX/items.png", testsupport::PngFile(sheet));
  CountTileSheets();
  LoadGraphicSurfaces();
  const Pixel white = platform::MakePixel(255, 255, 255), red = platform::MakePixel(255, 0, 0);
  BackBuffer.Fill(platform::Color(255, 255, 255));
  ASSERT_EQ(BackBuffer.BltFast(100, 200, ItemsSurface, Rect{0, 0, 32, 32}, BlitKey::SourceKey), DrawResult::Ok);
  int reds = 0;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      // The samples lie row after row, 32 to a row, so pixel (x, y) is sample y * 32 + x.
      const bool isRed = sheet.samples[static_cast<size_t>(y) * 32 + x] == 2;
      reds += isRed ? 1 : 0;
      ASSERT_EQ(BackBuffer.GetPixel(100 + x, 200 + y), isRed ? red : white) << x << "," << y;
    }
  }
  // x + 2y is a multiple of 3 for 342 of the 1024 pixels, and (0, 0) is taken out, which leaves
  // 341. The bound makes sure the loop compared a real share of red pixels.
  EXPECT_GT(reds, 300);
}

// A cell that would land partly outside the back buffer is not drawn at all.
TEST_F(EngineGraphicsTest, CopiesThatLeaveTheBackBufferDrawNothing) {
  CountTileSheets();
  LoadGraphicSurfaces();
  struct Case {
    int32_t x, y;
    bool drawn;
  };
  // 928 + 32 = 960 and 736 + 32 = 768 just fit the back buffer; one pixel further, at 929 or 737,
  // the whole copy is refused, not clipped.
  const Case cases[] = {
      {0, 0, true},   {928, 736, true},  // the last whole cell
      {-1, 0, false}, {0, -1, false},   {929, 0, false}, {0, 737, false}, {959, 767, false}, {-31, -31, false},
  };
  // The second cell of the top row: its pixel (3, 4) is sheet pixel (35, 4), so a copy that
  // ignored the source offset would fail below.
  const Rect cell{32, 0, 64, 32};
  for (const Case& c : cases) {
    for (BlitKey key : {BlitKey::None, BlitKey::SourceKey}) {
      // Refilled for each key, so that cells drawn by an earlier pass cannot hide whether this one
      // drew.
      BackBuffer.Fill(platform::Color(1, 2, 3));
      const uint64_t before = Checksum(BackBuffer.Pixels());
      // Both ways of copying are called before the pixels are looked at, so a refused position
      // must leave the buffer untouched by either.
      const DrawResult fast = BackBuffer.BltFast(c.x, c.y, TileSheetSurfaces[0], cell, key);
      const DrawResult rect = BackBuffer.Blt(Rect::FromSize(c.x, c.y, 32, 32), TileSheetSurfaces[0], cell, key);
      if (c.drawn) {
        EXPECT_EQ(fast, DrawResult::Ok);
        EXPECT_EQ(rect, DrawResult::Ok);
        EXPECT_NE(Checksum(BackBuffer.Pixels()), before);
        EXPECT_EQ(BackBuffer.GetPixel(c.x + 3, c.y + 4), TileSheetSurfaces[0].GetPixel(35, 4));
      } else {
        EXPECT_EQ(fast, DrawResult::InvalidRect) << c.x << "," << c.y;
        EXPECT_EQ(rect, DrawResult::InvalidRect) << c.x << "," << c.y;
        EXPECT_EQ(Checksum(BackBuffer.Pixels()), before) << c.x << "," << c.y;
      }
    }
  }
  // A source rectangle past the sheet's edge is refused the same way.
  const uint64_t before = Checksum(BackBuffer.Pixels());
  // The item sheet is 64 wide, and columns 48 to 79 run 16 past its edge.
  EXPECT_EQ(BackBuffer.BltFast(0, 0, ItemsSurface, Rect{48, 0, 80, 32}, BlitKey::SourceKey), DrawResult::InvalidRect);
  EXPECT_EQ(Checksum(BackBuffer.Pixels()), before);
}

// On a map larger than the game screen the back buffer keeps pixels only for
// the screen and a margin of 32 on each side (960 x 768: 1024 x 832), yet
// accepts and refuses copies against the whole map. What it holds is what a
// surface of the whole map would hold there, copy for copy.
TEST_F(EngineGraphicsTest, ALargeMapKeepsPixelsForTheViewOnlyAndDrawsTheSame) {
  MaxMapX = 49;  // 1600 x 1280 pixels
  MaxMapY = 39;
  CountTileSheets();
  LoadGraphicSurfaces();
  ASSERT_EQ(BackBuffer.Width(), 1600);
  ASSERT_EQ(BackBuffer.Height(), 1280);
  ASSERT_EQ(BackBuffer.Pixels().Width(), 1024);
  ASSERT_EQ(BackBuffer.Pixels().Height(), 832);

  // The reference keeps every pixel of the map. Neither surface is filled here, so the comparison
  // also needs both to start out with the same pixels.
  Surface whole(1600, 1280);
  const Surface& sheet = SpellsSurface;  // 96 x 64: larger than a tile
  const Rect cell{0, 0, 96, 64};
  struct Case {
    int32_t x, y;
    bool stretch;
  };
  // The cell is 96 x 64 and the stretched target 48 x 96. 990 + 96 = 1086 passes the kept 1024
  // columns but not the map's 1600, so it is accepted and cut; 1550 + 96 = 1646 leaves the map.
  // Stretched, 980 + 48 = 1028 is cut, and 1590 + 48 = 1638 is refused.
  const Case cases[] = {
      {40, 40, false},    {990, 100, false},   // across the right edge of what is kept
      {100, 800, false},  {1000, 820, false},  // across the bottom edge, and the corner
      {1200, 900, false},                      // on the map, past what is kept
      {1550, 100, false}, {-10, 100, false},   // leaving the map: refused
      {980, 790, true},   {1590, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.stretch ? " stretched" : ""));
    for (BlitKey key : {BlitKey::None, BlitKey::SourceKey}) {
      DrawResult kept, reference;
      if (c.stretch) {
        // Half the width and one and a half times the height: a stretched copy cut at the kept
        // edge must still pick the same source pixels as the uncut one.
        const Rect dst = Rect::FromSize(c.x, c.y, 48, 96);
        kept = BackBuffer.Blt(dst, sheet, cell, key);
        reference = whole.Blt(dst, sheet, cell, key);
      } else {
        kept = BackBuffer.BltFast(c.x, c.y, sheet, cell, key);
        reference = whole.BltFast(c.x, c.y, sheet, cell, key);
      }
      // The result is compared with the reference's, so a copy that falls on the map but past the
      // kept pixels must report the same as one that was really drawn.
      EXPECT_EQ(kept, reference);
    }
  }
  const Surface& pixels = BackBuffer.Pixels();
  int32_t differing = 0;
  uint64_t drawn = 0;
  for (int32_t y = 0; y < pixels.Height(); ++y) {
    for (int32_t x = 0; x < pixels.Width(); ++x) {
      differing += pixels.GetPixel(x, y) != whole.GetPixel(x, y) ? 1 : 0;
      // Two blank surfaces would agree as well, so drawn pixels are counted. The bound is the area
      // of one cell, 96 * 64 = 6144, which no single copy can pass.
      drawn += whole.GetPixel(x, y) != 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 96u * 64);  // the copies did land

  // A map no larger than the screen is kept whole.
  MaxMapX = 19;
  MaxMapY = 14;
  LoadGraphicSurfaces();
  // 20 x 15 tiles are 640 x 480. The second load has to make the back buffer anew from the changed
  // map size.
  EXPECT_EQ(BackBuffer.Pixels().Width(), 640);
  EXPECT_EQ(BackBuffer.Pixels().Height(), 480);
}

TEST_F(EngineGraphicsTest, MissingOptionalSheetsLeaveEmptySurfacesAndTheGameStarts) {
  for (const char* sheet : kOptionalSheets) folder.Remove(std::string("GFX/") + sheet);
  CountTileSheets();
  EXPECT_NO_THROW(LoadGraphicSurfaces());
  EXPECT_TRUE(scope.Boxes().empty());
  EXPECT_FALSE(scope.ended);

  for (const Surface* s : {&LargeSpritesSurface, &SpellsSurface, &BloodSurface}) EXPECT_TRUE(s->IsEmpty());
  // The sizes must be zero along with the surfaces; a size left from an earlier load would
  // describe cells that are not there.
  EXPECT_EQ(BloodSurfaceDesc.Height, 0);
  EXPECT_EQ(SpellsSurfaceDesc.Width, 0);
  // The required sheets are there all the same.
  EXPECT_FALSE(SpritesSurface.IsEmpty());
  EXPECT_FALSE(ArrowsSurface.IsEmpty());

  // Drawing from a missing sheet is skipped.
  BackBuffer.Fill(platform::Color(9, 9, 9));
  const uint64_t before = Checksum(BackBuffer.Pixels());
  // The answer is NoSurface and not InvalidRect, although any such rectangle also lies outside an
  // empty sheet.
  EXPECT_EQ(BackBuffer.BltFast(0, 0, SpellsSurface, Rect{0, 0, 93, 97}, BlitKey::SourceKey), DrawResult::NoSurface);
  EXPECT_EQ(BackBuffer.BltFast(0, 0, BloodSurface, Rect{0, 0, 32, 32}, BlitKey::SourceKey), DrawResult::NoSurface);
  EXPECT_EQ(BackBuffer.BltFast(0, 0, LargeSpritesSurface, Rect{0, 0, 180, 180}, BlitKey::SourceKey),
            DrawResult::NoSurface);
  EXPECT_EQ(Checksum(BackBuffer.Pixels()), before);
}

TEST_F(EngineGraphicsTest, UnreadableOptionalSheetsAreReportedAndSkipped) {
  folder.WriteFile("GFX/spells.png", "not a picture");
  ASSERT_EQ(CountTileSheets(), 3);
  // Spoiled only after the count, so the expected 3 does not depend on whether counting looks
  // inside the files.
  folder.WriteFile("GFX/tiles1.png", "not a picture either");
  EXPECT_NO_THROW(LoadGraphicSurfaces());
  ASSERT_EQ(scope.Boxes().size(), 2u);
  // The boxes come in loading order, tile sheets before spells, although spells.png was spoiled
  // first.
  EXPECT_EQ(scope.Boxes()[0].prompt, LoadErrorText("tiles1.png"));
  EXPECT_EQ(scope.Boxes()[1].prompt, LoadErrorText("spells.png"));
  EXPECT_FALSE(scope.ended);
  EXPECT_TRUE(SpellsSurface.IsEmpty());
  EXPECT_FALSE(BloodSurface.IsEmpty());
  EXPECT_EQ(TileSheetLoaded[0], 1);
  EXPECT_EQ(TileSheetLoaded[1], 0);
  EXPECT_TRUE(TileSheetSurfaces[1].IsEmpty());
  // A bad sheet does not stop the ones after it.
  EXPECT_EQ(TileSheetLoaded[2], 1);
}

TEST_F(EngineGraphicsTest, AMissingRequiredSheetShowsTheBoxAndShutsDown) {
  for (const char* sheet : kRequiredSheets) {
    SCOPED_TRACE(sheet);
    ReleaseGraphics();
    BackBuffer = Surface();
    const size_t boxesBefore = scope.Boxes().size();
    // The scope lasts through all the passes, so the end flag is cleared and the boxes are counted
    // from the number before.
    scope.ended = false;
    folder.Remove(std::string("GFX/") + sheet);
    CountTileSheets();
    LoadGraphicSurfaces();
    ASSERT_EQ(scope.Boxes().size(), boxesBefore + 1);
    EXPECT_EQ(scope.Boxes().back().prompt,
              "Plusieur fichier manquent ! Veuillez vérifier le contenu du répertoire GFX."_cp);
    EXPECT_EQ(scope.Boxes().back().title, "Kavren");
    EXPECT_TRUE(scope.ended);
    // Nothing was loaded.
    EXPECT_TRUE(BackBuffer.IsEmpty());
    EXPECT_TRUE(SpritesSurface.IsEmpty());
    EXPECT_TRUE(TileSheetSurfaces[0].IsEmpty());
    // Put back so that the next pass misses one sheet only.
    WriteSheet(sheet, 64, 64);
  }
}

// While a map loads the shutdown does nothing, and the sheets stay unloaded.
TEST_F(EngineGraphicsTest, AMissingRequiredSheetDuringAMapLoadLoadsNothing) {
  folder.Remove("GFX/items.png");
  MapLoading = true;
  CountTileSheets();
  LoadGraphicSurfaces();
  // Cleared again as soon as loading is done, because the flag is global and holds back the
  // shutdown while it is set.
  MapLoading = false;
  // The box is still shown; only the end of the program is held back.
  EXPECT_EQ(scope.Boxes().size(), 1u);
  EXPECT_FALSE(scope.ended);
  EXPECT_TRUE(BackBuffer.IsEmpty());
  EXPECT_TRUE(SpritesSurface.IsEmpty());
}

// The error names the file and the reason, and the log keeps them: the box
// that ends the client says what was wrong with the sheet.
TEST_F(EngineGraphicsTest, AnUnreadableRequiredSheetIsAnError) {
  struct Case {
    const char* content;
    const char* reason;
  };
  // A header claiming a picture whose decoding would pass the bound.
  std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x40\0\0\0\x80\0\x08\x02\0\0\0\0\0\0\0", 33);
  // The literals hold zero bytes, so their lengths are spelled out here as well.
  huge += std::string("\0\0\0\0IEND\0\0\0\0", 12);
  const Case cases[] = {{"garbage", "not a GIF, JPEG, PNG"}, {huge.c_str(), "too large"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The log is emptied for each case, so its first entry below belongs to this one.
    platform::ClearLoggedProblems();
    // A string built from the content pointer would stop at the first zero byte, so the case is
    // recognised by its pointer and the whole string is written instead. The string must not
    // change once the cases hold that pointer.
    folder.WriteFile("GFX/arrows.png", c.content == huge.c_str() ? huge : std::string(c.content));
    CountTileSheets();
    const size_t boxes = scope.Boxes().size();
    try {
      LoadGraphicSurfaces();
      FAIL() << "no error raised";
    } catch (const platform::RuntimeError& e) {
      // The error is raised in addition to the box, and it carries the reason that the box leaves
      // out.
      EXPECT_EQ(e.Number(), platform::ErrPathFileAccess);
      EXPECT_NE(e.Description().find("arrows.png"), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(c.reason), std::string::npos) << e.Description();
    }
    ASSERT_EQ(scope.Boxes().size(), boxes + 1);
    EXPECT_EQ(scope.Boxes().back().prompt, LoadErrorText("arrows.png"));
    const std::vector<std::string> logged = platform::LoggedProblems();
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.front().find("arrows.png"), std::string::npos) << logged.front();
    EXPECT_NE(logged.front().find(c.reason), std::string::npos) << logged.front();
  }
}

TEST_F(EngineGraphicsTest, ALostDisplayIsNoticedAndEverySheetIsLoadedAgain) {
  CountTileSheets();
  // Unlike LoadGraphicSurfaces alone, this also shows the game window.
  StartGraphics();
  ASSERT_TRUE(frmTobrel().Visible());
  EXPECT_FALSE(IsDisplayLost());

  platform::MarkAllSurfacesLost();
  EXPECT_TRUE(IsDisplayLost());
  // While the surfaces are lost a copy is refused with a result of its own, so a caller can tell
  // this from a bad rectangle.
  EXPECT_EQ(BackBuffer.BltFast(0, 0, ItemsSurface, Rect{0, 0, 32, 32}), DrawResult::SurfaceLost);

  // Restoring comes first and loading second; the pixels and keys checked below must equal those
  // of a first load.
  DirectDrawObject.RestoreAllSurfaces();
  LoadGraphicSurfaces();
  EXPECT_FALSE(IsDisplayLost());
  EXPECT_EQ(ItemsSurface.GetPixel(9, 3), PatternPixel(9, 3, kMagenta));
  EXPECT_EQ(TileSheetSurfaces[1].GetPixel(40, 10), PatternPixel(40, 10, kMagenta));
  EXPECT_EQ(ItemsSurface.ColorKey(), kMagenta);
  EXPECT_EQ(BackBuffer.BltFast(0, 0, ItemsSurface, Rect{0, 0, 32, 32}), DrawResult::Ok);
}

TEST_F(EngineGraphicsTest, ThePrimaryDisplayCopiesIntoTheGameScreenClipped) {
  BackBuffer.Create(64, 64);
  // Before the graphics are started the primary display has no screen to copy to.
  EXPECT_EQ(PrimarySurface.Blt(Rect{0, 0, 64, 64}, BackBuffer.Pixels(), Rect{0, 0, 64, 64}), DrawResult::NoSurface);

  CountTileSheets();
  StartGraphics();
  // The map is exactly as large as the game screen, so the back buffer is kept whole and the
  // source rectangle below lies inside its pixels.
  for (int32_t y = 0; y < BackBuffer.Height(); ++y)
    for (int32_t x = 0; x < BackBuffer.Width(); ++x) BackBuffer.SetPixel(x, y, PatternPixel(x, y, 0));
  // Moved left and up by a 32-pixel margin: back-buffer pixel (32, 32) lands
  // on the screen's top-left corner, and what falls outside is cut off.
  const Rect src{0, 0, BackBuffer.Width(), BackBuffer.Height()};
  EXPECT_EQ(PrimarySurface.Blt(Rect::FromSize(-32, -32, src.Width(), src.Height()), BackBuffer.Pixels(), src),
            DrawResult::Ok);
  const Surface& screen = frmTobrel().picScreen.Image();
  EXPECT_EQ(screen.GetPixel(0, 0), BackBuffer.GetPixel(32, 32));
  // 927 + 32 = 959 and 735 + 32 = 767, the back buffer's last pixel. Screen pixel (959, 767) would
  // need (991, 799), which does not exist, and so stays black.
  EXPECT_EQ(screen.GetPixel(927, 735), BackBuffer.GetPixel(959, 767));
  EXPECT_EQ(screen.GetPixel(959, 767), platform::MakePixel(0, 0, 0));  // past the back buffer's end
}

TEST_F(EngineGraphicsTest, CopySurfaceToPictureFillsTheBoxOrDoesNothing) {
  CountTileSheets();
  LoadGraphicSurfaces();
  platform::Form form("frmTest");
  platform::PictureBox box(form, "picItem");
  box.Move(0, 0, 32, 32);
  // A known colour, so that a copy from an empty surface that cleared the box would be noticed.
  box.Image().Fill(platform::Color(7, 7, 7));
  const uint64_t before = Checksum(box.Image());

  CopySurfaceToPicture(Surface(), box, 0, 0);
  EXPECT_EQ(Checksum(box.Image()), before);

  // The last two numbers are the source corner; the size comes from the box, here 32 x 32.
  CopySurfaceToPicture(ItemsSurface, box, 32, 0);  // icon 1 of the item sheet
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(box.Image().GetPixel(x, y), ItemsSurface.GetPixel(32 + x, y));
}

TEST_F(EngineGraphicsTest, LoadImageFileReturnsThePictureOrNothing) {
  platform::Picture picture = LoadImageFile(platform::AppPath() + "\\GFX\\items.png", false);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 64);
  EXPECT_EQ(picture->GetPixel(3, 3), PatternPixel(3, 3, kMagenta));

  EXPECT_EQ(LoadImageFile(platform::AppPath() + "\\GFX\\none.png", false), nullptr);
  EXPECT_TRUE(scope.Boxes().empty());

  // The last argument only decides whether a failure is shown; the result is null either way.
  EXPECT_EQ(LoadImageFile(platform::AppPath() + "\\GFX\\none.png", true), nullptr);
  ASSERT_EQ(scope.Boxes().size(), 1u);
  EXPECT_EQ(scope.Boxes()[0].prompt, LoadErrorText("none.png"));
}

TEST_F(EngineGraphicsTest, ThePreviewLoadsTheSpriteSheetOnly) {
  // This needs no CountTileSheets before it. The game window is loaded but stays hidden, and no
  // back buffer is made.
  StartPreviewGraphics();
  EXPECT_TRUE(DirectDrawObject.Created);
  EXPECT_TRUE(platform::FormIsLoaded<FrmTobrel>());
  EXPECT_FALSE(frmTobrel().Visible());
  EXPECT_FALSE(SpritesSurface.IsEmpty());
  EXPECT_EQ(SpritesSurface.ColorKey(), kMagenta);
  EXPECT_TRUE(ItemsSurface.IsEmpty());
  EXPECT_TRUE(BackBuffer.IsEmpty());
}

TEST_F(EngineGraphicsTest, ShutdownReleasesTheGraphics) {
  CountTileSheets();
  StartGraphics();
  ASSERT_FALSE(ItemsSurface.IsEmpty());
  // The fixture only records the program end, so the call returns and the released surfaces can be
  // looked at.
  ShutdownClient();
  EXPECT_TRUE(scope.ended);
  EXPECT_FALSE(DirectDrawObject.Created);
  EXPECT_TRUE(ItemsSurface.IsEmpty());
  EXPECT_TRUE(SpritesSurface.IsEmpty());
  // The sheet's surface is emptied, but its slot in the array must still be there to be read.
  EXPECT_TRUE(TileSheetSurfaces[0].IsEmpty());
}

}  // namespace
