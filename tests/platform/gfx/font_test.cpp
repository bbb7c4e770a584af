/*
 * Checks how a face name, height and style pick a font, how wide text measures, and exactly which
 * pixels a drawing changes. Simple checks scan a filled surface for the pixels that differ from
 * its background. Stricter ones paint two surfaces alike, draw on one by the method under test and
 * on the other by a reference, then compare them pixel by pixel. The reference is five plain
 * drawings for outlined text, and SDL_ttf called directly for plain text and widths. Fonts come
 * from a cache that hands out the same object for the same request, so widths and lines a font has
 * kept can serve later calls.
 */
#include "platform/font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/surface.h"
#include "platform/text.h"

namespace {

using namespace platform;

constexpr Pixel kWhite = MakePixel(255, 255, 255);

// Half-open: right and bottom are one past the last changed pixel, so a single change at (5, 7)
// gives 5, 7, 6, 8. The starting values are inside out so that the first change sets all four
// edges. With no change they stay so, and an empty box passes checks such as left >= 20 and right
// <= 100; test `changed` before trusting the edges.
struct Box {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int changed = 0;
};

// The rectangle of pixels that differ from `background`.
Box ChangedArea(const Surface& s, Pixel background) {
  Box b;
  for (int32_t y = 0; y < s.Height(); ++y) {
    for (int32_t x = 0; x < s.Width(); ++x) {
      // Whole pixels are compared, so a change in the top byte alone counts as a change.
      if (s.GetPixel(x, y) == background) continue;
      ++b.changed;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
    }
  }
  return b;
}

// The expected width is the byte count times eight: "Hello, world" has 12 characters and must
// measure 96, and the spaces in "  .  " count in full.
TEST(FontTest, FixedsysIsEightPixelsWideInAnEighteenPixelCell) {
  auto font = Font::Get("Fixedsys", 18);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsFixedsys());
  EXPECT_EQ(font->Height(), 18);
  EXPECT_EQ(font->TextHeight("Abc"), 18);
  for (const char* text : {"A", "i", "W", "Hello, world", "  .  ", "0123456789"}) {
    EXPECT_EQ(font->TextWidth(text), 8 * static_cast<int32_t>(std::string(text).size())) << text;
  }
  // Windows-1252 letters count one character each (not two UTF-8 bytes).
  EXPECT_EQ(font->TextWidth("\xE9t\xE9"), 24);
  EXPECT_EQ(font->TextWidth(""), 0);
  // The name is matched without regard to case, from the cache.
  EXPECT_EQ(Font::Get("FIXEDSYS", 18), font);
}

// Font::Get returns pointers, so the equality checks here ask for the very same cached object, not
// just a similar font.
TEST(FontTest, FacesAreMatchedCachedAndFallBack) {
  auto mono = Font::Get("DejaVu Sans Mono", 16);
  EXPECT_NE(mono->FilePath().find("DejaVuSansMono"), std::string::npos) << mono->FilePath();
  EXPECT_EQ(Font::Get("dejavu sans mono", 16), mono);
  // Weight and height are part of what the cache matches on: changing either one gives another
  // object.
  EXPECT_NE(Font::Get("DejaVu Sans Mono", 16, true), mono);
  EXPECT_NE(Font::Get("DejaVu Sans Mono", 17), mono);

  // Installed families, and the Windows faces through their metric-compatible stand-ins.
  const std::pair<const char*, const char*> faces[] = {
      {"Liberation Serif", "LiberationSerif-Regular"},
      {"Arial", "LiberationSans-Regular"},
      {"Times New Roman", "LiberationSerif-Regular"},
      {"Courier New", "LiberationMono-Regular"},
      {"MS Sans Serif", "DejaVuSans.ttf"},
      {"Verdana", "DejaVuSans.ttf"},
      {"Tahoma", "DejaVuSansCondensed.ttf"},
      {"TAHOMA", "DejaVuSansCondensed.ttf"},
  };
  for (const auto& [face, file] : faces) {
    auto font = Font::Get(face, 16);
    EXPECT_NE(font->FilePath().find(file), std::string::npos) << face << " -> " << font->FilePath();
  }

  auto bold = Font::Get("DejaVu Sans", 16, true);
  EXPECT_NE(bold->FilePath().find("Bold"), std::string::npos) << bold->FilePath();
  EXPECT_TRUE(bold->Bold());
  auto boldStandIn = Font::Get("Tahoma", 16, true);
  EXPECT_NE(boldStandIn->FilePath().find("DejaVuSansCondensed-Bold"), std::string::npos) << boldStandIn->FilePath();
  // A stand-in is narrower than the fallback face it replaces.
  EXPECT_LT(Font::Get("Tahoma", -9)->TextWidth("Dommages au dessus des personnages."),
            Font::Get("No Such Face Anywhere", -9)->TextWidth("Dommages au dessus des personnages."));

  // A face that is not found still gives a usable font: the file is the fallback's, while FaceName
  // keeps the name that was asked for.
  auto unknown = Font::Get("No Such Face Anywhere", 16);
  EXPECT_NE(unknown->FilePath().find("DejaVuSans"), std::string::npos) << unknown->FilePath();
  EXPECT_EQ(unknown->FaceName(), "No Such Face Anywhere");
  EXPECT_GT(unknown->TextWidth("Hello"), 0);
}

// A positive height is the height of the whole cell and comes back unchanged, and zero means 16. A
// negative one gives a cell that depends on the face, so it is only checked to be positive.
TEST(FontTest, HeightsAreCellHeights) {
  for (int32_t h : {10, 13, 18, 24, 40}) {
    auto font = Font::Get("DejaVu Sans", h);
    EXPECT_EQ(font->Height(), h);
  }
  EXPECT_EQ(Font::Get("DejaVu Sans", 0)->Height(), 16);
  // Larger fonts write wider text.
  EXPECT_LT(Font::Get("DejaVu Sans", 12)->TextWidth("Bonjour"), Font::Get("DejaVu Sans", 30)->TextWidth("Bonjour"));
  EXPECT_GT(Font::Get("DejaVu Sans", -20)->Height(), 0);
}

TEST(FontTest, TextChangesPixelsOnlyInsideItsBox) {
  for (const char* face : {"Fixedsys", "DejaVu Sans", "Liberation Sans"}) {
    SCOPED_TRACE(face);
    auto font = Font::Get(face, 18);
    Surface s(200, 60);
    s.Fill(Color(255, 255, 255));
    // Ten characters in ten bytes, so in Fixedsys the text measures 80 and its changes must end by
    // column 20 + 80 + 1 = 101.
    const std::string text = "Kavren \xE9t\xE9";
    ASSERT_EQ(s.DrawText(20, 15, text, *font, Color(255, 0, 0)), DrawResult::Ok);
    const Box b = ChangedArea(s, kWhite);
    // Fatal, because an untouched surface gives an empty box that would pass the four edge checks
    // below.
    ASSERT_GT(b.changed, 20);
    EXPECT_GE(b.left, 20);
    EXPECT_GE(b.top, 15);
    // One column more than the measured width is allowed, for a last letter whose edge reaches
    // past its advance.
    EXPECT_LE(b.right, 20 + font->TextWidth(text) + 1);
    EXPECT_LE(b.bottom, 15 + font->Height());
    // Solid strokes are in the text colour; the rest blends red into white.
    bool sawRed = false;
    for (int32_t y = b.top; y < b.bottom; ++y) {
      for (int32_t x = b.left; x < b.right; ++x) {
        const Pixel p = s.GetPixel(x, y);
        sawRed = sawRed || p == MakePixel(255, 0, 0);
        // Red over white: the red channel is 255 in both, so no blend can move it, while green and
        // blue fall together from 255 to 0. Coverage of 128 gives (255, 127, 127).
        EXPECT_EQ(PixelRed(p), 255);
        EXPECT_EQ(PixelGreen(p), PixelBlue(p));
      }
    }
    EXPECT_TRUE(sawRed);
  }
}

// The three flags after the height are bold, italic and underline, in that order.
TEST(FontTest, BoldUnderlineAndItalicChangeTheDrawing) {
  auto plain = Font::Get("DejaVu Sans", 20);
  auto under = Font::Get("DejaVu Sans", 20, false, false, true);
  Surface a(200, 30), b(200, 30);
  a.Fill(Color(0, 0, 0));
  b.Fill(Color(0, 0, 0));
  a.DrawText(0, 0, "abc", *plain, Color(255, 255, 255));
  b.DrawText(0, 0, "abc", *under, Color(255, 255, 255));
  // The letters are the same in both, so the larger count comes from the line under them. The
  // surfaces were filled with black, which is pixel value 0.
  EXPECT_GT(ChangedArea(b, 0).changed, ChangedArea(a, 0).changed);
  EXPECT_GT(Font::Get("DejaVu Sans", 20, true)->TextWidth("abcdef"), plain->TextWidth("abcdef"));
  EXPECT_TRUE(Font::Get("DejaVu Sans", 20, false, true)->Italic());
}

TEST(FontTest, DrawingIsClippedAndRefusedOnLostSurfaces) {
  auto font = Font::Get("Fixedsys", 18);
  // Smaller than the text on purpose: ten characters of 8 by 18 pixels drawn at (-12, -6) span
  // columns -12 to 68 and rows -6 to 12, past all four edges.
  Surface s(30, 10);
  s.Fill(Color(0, 0, 0));
  // Hanging over every edge: only the surface's own pixels change.
  EXPECT_EQ(s.DrawText(-12, -6, "WWWWWWWWWW", *font, Color(255, 255, 255)), DrawResult::Ok);
  EXPECT_EQ(s.DrawText(25, 5, "WWWWWWWWWW", *font, Color(255, 255, 255)), DrawResult::Ok);
  // Text that lands wholly outside is not an error, and neither is the empty text below.
  EXPECT_EQ(s.DrawText(-5000, 5000, "W", *font, Color(255, 255, 255)), DrawResult::Ok);
  EXPECT_GT(ChangedArea(s, 0).changed, 0);
  EXPECT_EQ(s.DrawText(0, 0, "", *font, Color(255, 255, 255)), DrawResult::Ok);

  // A clip rectangle keeps the text inside a control's area.
  Surface clipped(100, 30);
  clipped.Fill(Color(0, 0, 0));
  // The four numbers are edges, not a size: left, top, right, bottom, with right and bottom left
  // out. The area is therefore 20 pixels wide and 10 high.
  const Rect area{10, 5, 30, 15};
  EXPECT_EQ(clipped.DrawText(0, 0, "WWWWWWWWWW", *font, Color(255, 255, 255), area), DrawResult::Ok);
  const Box inked = ChangedArea(clipped, 0);
  // Makes the edge checks mean something, since an empty box would pass them all.
  EXPECT_GT(inked.changed, 10);
  EXPECT_GE(inked.left, area.Left);
  EXPECT_GE(inked.top, area.Top);
  EXPECT_LE(inked.right, area.Right);
  EXPECT_LE(inked.bottom, area.Bottom);

  Surface lost(30, 10);
  lost.MarkLost();
  EXPECT_EQ(lost.DrawText(0, 0, "W", *font, Color(255, 255, 255)), DrawResult::SurfaceLost);
  lost.Restore();
  // The refused drawing must leave nothing behind: once restored, the surface reads 0 everywhere.
  EXPECT_EQ(ChangedArea(lost, 0).changed, 0);
}

TEST(FontTest, OutlinedTextKeepsItsColourInsideABlackRim) {
  // The overlay text: black at the four one-pixel offsets, then the colour.
  auto font = Font::Get("Fixedsys", 18);
  Surface s(120, 30);
  s.Fill(Color(200, 200, 200));
  const int32_t x = 10, y = 6;
  // The black copies go first; drawn after the colour, they would cover parts of the letters.
  for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
    s.DrawText(x + dx, y + dy, "Name", *font, Color(0, 0, 0));
  }
  s.DrawText(x, y, "Name", *font, Color(255, 255, 0));
  const Box b = ChangedArea(s, MakePixel(200, 200, 200));
  EXPECT_GE(b.left, x - 1);
  // Four letters of 8 pixels make 32; the rim adds one column, and one more is allowed.
  EXPECT_LE(b.right, x + 32 + 2);
  int yellow = 0, dark = 0;
  for (int32_t yy = 0; yy < 30; ++yy)
    for (int32_t xx = 0; xx < 120; ++xx) {
      const Pixel p = s.GetPixel(xx, yy);
      yellow += p == MakePixel(255, 255, 0);
      // Dark means nearly full black in all three channels. The grey background at 200 and the
      // yellow, whose red is 255, cannot be counted by mistake.
      dark += PixelRed(p) < 64 && PixelGreen(p) < 64 && PixelBlue(p) < 64;
    }
  EXPECT_GT(yellow, 10);
  EXPECT_GT(dark, 10);
}

// Lines are kept from frame to frame, the longest unused forgotten first: a
// line drawn again after more than the cache holds, and one drawn now and
// then among them, still come out pixel for pixel as the first time.
TEST(FontTest, LinesDrawTheSameAfterManyOthers) {
  const auto font = Font::Get("Fixedsys", 18);
  // Each call draws on a fresh surface with the same fill, so two results can differ only through
  // the text drawn.
  auto draw = [&](std::string_view text) {
    Surface s(200, 24);
    s.Fill(Color(40, 80, 120));
    EXPECT_EQ(font->DrawOutlined(s, 3, 2, text, Color(0, 0, 0), Color(255, 255, 0)), DrawResult::Ok);
    return s;
  };
  // Reads both surfaces at the first one's coordinates, so they must be of one size, as those from
  // `draw` are.
  auto same = [](const Surface& a, const Surface& b) {
    for (int32_t y = 0; y < a.Height(); ++y) {
      for (int32_t x = 0; x < a.Width(); ++x) {
        if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
      }
    }
    return true;
  };
  // "Aldric" is drawn here and not again until the loop is over, so it grows old in the cache; the
  // other line is drawn again every 50 turns and stays recent.
  const Surface first = draw("Aldric");
  const Surface kept = draw("Kept in use");
  Surface other(200, 24);
  for (int n = 0; n < 2500; ++n) {
    // The number makes each text a new line for the cache. The surface it lands on is never looked
    // at.
    font->Draw(other, 0, 0, "Ligne " + std::to_string(n), Color(255, 255, 255));
    if (n % 50 == 0) {
      EXPECT_TRUE(same(draw("Kept in use"), kept)) << n;
    }
  }
  EXPECT_TRUE(same(draw("Aldric"), first));
  EXPECT_FALSE(same(draw("Aldrik"), first));  // the comparison does see a change
}

// A background running through every channel value, some pixels with a
// non-zero top byte (kept where nothing covers them, dropped by a blend).
void PaintEveryChannelValue(Surface& s) {
  // The pixels depend on the coordinates alone, so surfaces of one size painted by this start
  // identical, and painting another one gives the untouched background back for comparison.
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) {
      // One pixel in three, along diagonals, gets the top byte; pixel (0, 0) becomes 0x5A0000FF.
      const Pixel top = (x + y) % 3 == 0 ? 0x5A000000u : 0;
      // The casts wrap modulo 256, which is what carries the channels through their range: at x =
      // 40, y = 0 red is 280 and becomes 24.
      s.SetPixel(x, y,
                 top | MakePixel(static_cast<uint8_t>(x * 7 + y * 13), static_cast<uint8_t>(x * 3 + y * 29),
                                 static_cast<uint8_t>(255 - x * 11 - y)));
    }
}

// The one-pass outlined drawing must leave exactly the pixels of the five
// plain drawings it replaces (outline one pixel right, down, left, up, then
// the colour), wherever the text lands and whatever lies under it.
TEST(FontTest, OutlinedDrawingEqualsFivePlainDrawings) {
  constexpr int32_t kW = 90, kH = 40;
  const auto fixedsys = Font::Get("Fixedsys", 18);
  const auto arial = Font::Get("Arial", 16, true, true);
  const Rect whole{0, 0, kW, kH};
  const Rect control{12, 5, 60, 30};
  struct Case {
    const char* label;
    // Not owned: the fonts are held by `fixedsys` and `arial` above, which must outlive the table.
    const Font* font;
    std::string text;
    int32_t x, y;
    Color outline, color;
    Rect clip;
  };
  const Color black(0, 0, 0), yellow(255, 255, 0);
  // In Fixedsys a text's box is 8 pixels a character by 18. "Mg" at (-17, -19) ends one pixel
  // short of the surface's corner, so even the copy shifted right or down reaches nothing. The
  // accented literal is split after \xE7 because the "a" that follows would be read as another hex
  // digit of the escape. The NUL case passes its length, or the string would end at "ab".
  const Case cases[] = {
      {"inside", fixedsys.get(), "Joueur12", 10, 8, black, yellow, whole},
      {"accented text", fixedsys.get(),
       "\xC9t\xE9 \xE0 No\xEBl \xAB\xE7"
       "a\xBB",
       2, 12, black, Color(255, 255, 255), whole},
      {"over the left edge", fixedsys.get(), "Wagon", -9, 10, black, yellow, whole},
      {"over the right edge", fixedsys.get(), "Wagon", kW - 19, 10, black, yellow, whole},
      {"over the top edge", fixedsys.get(), "Wagon", 20, -9, black, yellow, whole},
      {"over the bottom edge", fixedsys.get(), "Wagon", 20, kH - 9, black, yellow, whole},
      {"one pixel outside each corner", fixedsys.get(), "Mg", -17, -19, black, yellow, whole},
      {"far away", fixedsys.get(), "Mg", -5000, 5000, black, yellow, whole},
      {"clipped to a control", fixedsys.get(), "WWWWWWWWWWWW", 0, 2, black, yellow, control},
      {"clip reaching past the surface", fixedsys.get(), "WWWWWWWWWWWW", 40, 20, black, yellow,
       Rect{-50, -50, 500, 500}},
      {"coloured outline, dark text", fixedsys.get(), "Loup gris", 4, 14, Color(200, 30, 60), Color(1, 2, 3), whole},
      {"outline and text alike", fixedsys.get(), "Loup", 4, 14, black, black, whole},
      {"a proportional italic bold face", arial.get(), "Qui veut venir ?", 1, 6, black, Color(0, 255, 0), whole},
      {"cut at a NUL", fixedsys.get(), std::string("ab\0cd", 5), 30, 10, black, yellow, whole},
      {"empty", fixedsys.get(), "", 30, 10, black, yellow, whole},
  };
  int partial = 0;  // pixels blended from partial coverage, over all cases
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both surfaces must start from the same painting, or the comparison would show differences
    // the drawing did not make.
    Surface expected(kW, kH), actual(kW, kH);
    PaintEveryChannelValue(expected);
    PaintEveryChannelValue(actual);
    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
      ASSERT_EQ(c.font->Draw(expected, c.x + dx, c.y + dy, c.text, c.outline, c.clip), DrawResult::Ok);
    }
    ASSERT_EQ(c.font->Draw(expected, c.x, c.y, c.text, c.color, c.clip), DrawResult::Ok);
    ASSERT_EQ(c.font->DrawOutlined(actual, c.x, c.y, c.text, c.outline, c.color, c.clip), DrawResult::Ok);
    // `expected` has been drawn on by now, so the untouched background is painted once more to
    // tell which pixels the text changed.
    Surface background(kW, kH);
    PaintEveryChannelValue(background);
    int wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const Pixel want = expected.GetPixel(x, y);
        // Counts all the wrong pixels but prints only the first five, so a badly broken drawing
        // does not flood the log.
        if (actual.GetPixel(x, y) != want && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << actual.GetPixel(x, y) << " instead of "
                        << want;
        }
        // A changed pixel that is neither the pure outline nor the pure text colour must be a
        // blend. If there were none, the table would prove nothing about rounding or the order of
        // blending.
        partial += want != background.GetPixel(x, y) && want != c.color.ToPixel() && want != c.outline.ToPixel();
      }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_GT(partial, 100);  // the table does reach partly covered pixels

  // The form without a clip is clipped to the surface; lost surfaces refuse.
  Surface expected(kW, kH), actual(kW, kH);
  PaintEveryChannelValue(expected);
  PaintEveryChannelValue(actual);
  for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
    fixedsys->Draw(expected, 70 + dx, 30 + dy, "Kavren", black);
  }
  fixedsys->Draw(expected, 70, 30, "Kavren", yellow);
  // Six letters of 8 pixels from column 70 would end at 118 and the rows at 48, past the 90 by 40
  // surface, so the clipping is put to use without a clip being given.
  EXPECT_EQ(fixedsys->DrawOutlined(actual, 70, 30, "Kavren", black, yellow), DrawResult::Ok);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(actual.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
  actual.MarkLost();
  EXPECT_EQ(fixedsys->DrawOutlined(actual, 0, 0, "W", black, yellow), DrawResult::SurfaceLost);
}

// The font engine's own answers, straight: the face opened afresh at the
// same size, each character measured and each pair kerned, each line
// rendered and blended pixel by pixel with a true division.
class FontEngineReference {
 public:
  // No style is set on the opened face, so this can stand in only for plain fonts. SDL_ttf must
  // already be initialised, which nothing here does; the tests get their Font first. The point
  // size has to match the Font's: a height of -13 goes with 13.
  FontEngineReference(const Font& font, int ptSize) : font_(TTF_OpenFont(font.FilePath().c_str(), ptSize)) {}
  ~FontEngineReference() {
    if (font_ != nullptr) TTF_CloseFont(font_);
  }
  // A copy would close the same TTF_Font twice.
  FontEngineReference(const FontEngineReference&) = delete;
  FontEngineReference& operator=(const FontEngineReference&) = delete;
  // Check this before any other call: the rest hand font_ to SDL_ttf without testing it.
  bool Ok() const { return font_ != nullptr; }

  // Adds each character's advance and the kerning between it and the one before. Zero in
  // `previous` means there is none, so the first character, or one right after a NUL, gets no
  // kerning in front.
  int32_t Width(std::string_view text) const {
    int64_t width = 0;
    Uint32 previous = 0;
    for (const Uint32 cp : Decode(Win1252ToUtf8(text))) {
      if (previous != 0) width += TTF_GetFontKerningSizeGlyphs32(font_, previous, cp);
      int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
      // A character the face cannot measure adds no advance, yet still becomes the left half of
      // the next pair.
      if (TTF_GlyphMetrics32(font_, cp, &minx, &maxx, &miny, &maxy, &advance) == 0) width += advance;
      previous = cp;
    }
    return static_cast<int32_t>(width);
  }
  int32_t Kerning(char a, char b) const {
    // The casts keep bytes above 0x7F from turning negative where char is signed. The byte is used
    // directly as the code point, which holds for the ASCII letters passed here.
    return TTF_GetFontKerningSizeGlyphs32(font_, static_cast<unsigned char>(a), static_cast<unsigned char>(b));
  }

  // `text` drawn at (x, y) in `colour`, changing only pixels inside `clip`.
  void Draw(Surface& s, int32_t x, int32_t y, std::string_view text, Pixel colour, const Rect& clip) const {
    // The engine takes a C string, so the text is cut at the first NUL explicitly; without one,
    // find gives npos and substr keeps the whole text.
    const std::string utf8 = Win1252ToUtf8(text.substr(0, text.find('\0')));
    // SDL_ttf returns null for text without width, which the assertion below would report as a
    // failure.
    if (utf8.empty()) return;
    // Rendered in white so that the alpha of each pixel is its coverage; the real colour is mixed
    // in below.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font_, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    // Leaves only this method on failure, not the calling test, and needs the method to return
    // void.
    ASSERT_NE(rendered, nullptr);
    // Fixes the layout so that alpha is the top byte. The first surface is freed before the result
    // is checked, so it is released on failure as well.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    ASSERT_NE(argb, nullptr);
    for (int32_t row = 0; row < argb->h; ++row) {
      // The pitch is in bytes and may exceed four times the width, so the row is found in bytes
      // before the cast.
      const auto* line = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + row * argb->pitch);
      for (int32_t col = 0; col < argb->w; ++col) {
        const int32_t px = x + col, py = y + row;
        const uint32_t a = line[col] >> 24;
        // Uncovered pixels are skipped rather than blended at zero, because a blend would clear
        // their top byte. The surface's bounds are tested apart from the clip, which may reach
        // past them.
        if (a == 0 || px < clip.Left || px >= clip.Right || py < clip.Top || py >= clip.Bottom || px < 0 || py < 0 ||
            px >= s.Width() || py >= s.Height()) {
          continue;
        }
        const Pixel old = s.GetPixel(px, py);
        Pixel out = 0;  // a blended pixel has no top byte
        for (int shift : {16, 8, 0}) {
          const uint32_t o = (old >> shift) & 0xFF, c = (colour >> shift) & 0xFF;
          // Adding 127 rounds to the nearest value. For colour 200 over 40 at coverage 100: 20000
          // + 6200 + 127 = 26327, and dividing by 255 gives 103, where plain truncation would give
          // 102.
          out |= ((c * a + o * (255 - a) + 127) / 255) << shift;
        }
        s.SetPixel(px, py, out);
      }
    }
    SDL_FreeSurface(argb);
  }

 private:
  // Turns UTF-8 into code points, taking the input as well formed apart from a cut at the end. The
  // lead byte tells how many bytes follow, and the shifted mask strips its length bits: C3 A9
  // gives 3, then 3 << 6 | 0x29 = 0xE9.
  static std::vector<Uint32> Decode(const std::string& utf8) {
    std::vector<Uint32> out;
    for (size_t i = 0; i < utf8.size();) {
      const auto c = static_cast<unsigned char>(utf8[i++]);
      const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      Uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int k = 0; k < extra && i < utf8.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i++]) & 0x3F);
      out.push_back(cp);
    }
    return out;
  }
  // Owned; null when the file could not be opened.
  TTF_Font* font_;
};

// Widths come from characters and pairs measured once and kept: every
// text, measured first or again, is what the font engine gives, kerning
// included, for the 256 characters and around a NUL.
TEST(FontTest, TextWidthIsTheFontEnginesForEveryCharacterAndPair) {
  const auto font = Font::Get("DejaVu Sans", -13);
  const FontEngineReference engine(*font, 13);
  ASSERT_TRUE(engine.Ok());
  // The face's kerned pairs, side by side.
  std::string kerned;
  for (char a = ' '; a < '~'; ++a)
    for (char b = ' '; b < '~'; ++b) {
      // The space keeps each pair apart from the next, so the text is a run of known kerned pairs.
      if (engine.Kerning(a, b) != 0) kerned += std::string{a, b, ' '};
    }
  ASSERT_FALSE(kerned.empty());  // the face does kern, so pairs are tested
  // The row of bytes from \x80 on includes some that Windows-1252 leaves undefined, such as \x81
  // and \x9D. The two texts with a NUL need their explicit lengths to reach past it.
  std::vector<std::string> texts = {kerned,
                                    "AVATAR",
                                    "Tokyo, Wagon",
                                    "LT Yo",
                                    "\xC9t\xE9 \xE0 No\xEBl \xAB\xE7"
                                    "a\xBB",
                                    "\x80\x81\x8D\x8F\x90\x9D\x89",
                                    std::string("AV\0AV", 5),
                                    std::string("\0V", 2),
                                    "une ligne de discussion numero 7"};
  std::string all, pairs;
  // Starts at 1, since NUL has its own texts above. `all` takes the bytes in rising order, while
  // `pairs` sets each beside its mirror, 1 with 255 and 2 with 254, so unusual neighbours are
  // measured too. Each byte is also tried alone.
  for (int b = 1; b < 256; ++b) {
    all += static_cast<char>(b);
    pairs += static_cast<char>(b);
    pairs += static_cast<char>(256 - b);
    texts.emplace_back(1, static_cast<char>(b));
  }
  texts.push_back(all);
  texts.push_back(pairs);
  // By the second round the characters and pairs have all been met, so it checks the kept
  // measurements against the engine, which measures afresh.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) EXPECT_EQ(font->TextWidth(text), engine.Width(text)) << text;
  }
}

// Plain text is the font engine's rendering blended over what lies under
// it, wherever it lands and whatever clips it; nothing else changes.
TEST(FontTest, PlainTextIsTheFontEnginesRenderingBlendedOver) {
  constexpr int32_t kW = 120, kH = 40;
  // Plain style at -13, to match the reference face opened at 13 with no style.
  const auto font = Font::Get("DejaVu Sans", -13);
  const FontEngineReference engine(*font, 13);
  ASSERT_TRUE(engine.Ok());
  const Rect whole{0, 0, kW, kH};
  struct Case {
    const char* label;
    std::string text;
    int32_t x, y;
    Color colour;
    Rect clip;
  };
  const Case cases[] = {
      {"inside", "Lea> salut, on se retrouve ?", 2, 4, Color(255, 255, 0), whole},
      {"accented, dark",
       "\xC9t\xE9 \xE0 No\xEBl \xAB\xE7"
       "a\xBB",
       5, 12, Color(1, 2, 3), whole},
      {"over the left and top edges", "Wagon AV", -7, -6, Color(255, 255, 255), whole},
      {"over the right and bottom edges", "Wagon AV", kW - 30, kH - 8, Color(0, 128, 255), whole},
      {"clipped to a control", "Qui veut venir a la banque ?", -3, 10, Color(200, 30, 60), Rect{10, 14, 70, 22}},
      {"clip reaching past the surface", "Qui veut venir ?", 20, 20, Color(0, 0, 0), Rect{-50, -50, 500, 500}},
      {"cut at a NUL", std::string("ab\0cd", 5), 30, 10, Color(255, 255, 255), whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Surface expected(kW, kH), actual(kW, kH);
    PaintEveryChannelValue(expected);
    PaintEveryChannelValue(actual);
    // The reference does its own clipping and cutting at a NUL, so those rules are checked along
    // with the blending.
    engine.Draw(expected, c.x, c.y, c.text, c.colour.ToPixel(), c.clip);
    ASSERT_EQ(font->Draw(actual, c.x, c.y, c.text, c.colour, c.clip), DrawResult::Ok);
    int wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        if (actual.GetPixel(x, y) != expected.GetPixel(x, y) && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << actual.GetPixel(x, y) << " instead of "
                        << expected.GetPixel(x, y);
        }
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace

TEST(FontTest, AStandInIsAlwaysAFaceThatDrawsTheGamesLetters) {
  // The rule: the printable ASCII characters and the accented letters.
  struct Case {
    const char* what;
    // Stands in for a face: says whether it has a glyph for a code point, so the rule is tested
    // without any font file.
    std::function<bool(uint32_t)> has;
    bool covers;
  };
  // The last two rows mark the edge of the rule. A missing 0xE0, a letter, rules a face out; a
  // missing 0xD7, which sits among the accented letters but is a sign, does not.
  const Case cases[] = {
      {"latin-1 text face", [](uint32_t c) { return c < 0x250; }, true},
      {"dingbats", [](uint32_t c) { return c >= 0x2700 && c < 0x27C0; }, false},
      {"symbols in the private area", [](uint32_t c) { return c >= 0xF020 && c < 0xF100; }, false},
      {"ascii only", [](uint32_t c) { return c < 0x80; }, false},
      {"no 'a grave'", [](uint32_t c) { return c < 0x250 && c != 0xE0; }, false},
      {"no multiply sign", [](uint32_t c) { return c < 0x250 && c != 0xD7; }, true},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::CoversGameText(c.has), c.covers) << c.what;
  // Faces this machine lacks, some of them symbol faces elsewhere: each gets
  // a text face.
  for (const char* face : {"Impact", "Wingdings", "Webdings", "Symbol", "Marlett"}) {
    auto font = Font::Get(face, -12);
    const std::string& path = font->FilePath();
    // Either family will do, since only a text face is required, not a particular one.
    EXPECT_TRUE(path.find("DejaVuSans") != std::string::npos || path.find("Liberation") != std::string::npos)
        << face << " -> " << path;
    EXPECT_GT(font->TextWidth("Nbr PE \xE0"), font->TextWidth("Nbr PE"));
  }
}
