#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/modText.h"
#include "gfx_fixture.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "test_backend.h"
#include "windows/frmTobrel.h"

namespace {

using platform::Color;
using platform::Pixel;
using platform::Surface;

class EngineChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chat().SetText("");
    frmTobrel().chkAutoScroll.SetValue(platform::vbChecked);
  }
  static platform::RichTextBox& chat() { return frmTobrel().txtchat; }

  gfxtest::ProgramFolder folder;
  gfxtest::BackendScope scope;
};

TEST_F(EngineChatTest, LinesAreAppendedInTheirPaletteColour) {
  struct Case {
    std::string text;
    int32_t index;
    int32_t rgb;  // the palette colour, as a colour value
  };
  const Case cases[] = {
      {"Bienvenue !", 15, platform::RGB(255, 255, 255)},
      {"Vous n'êtes pas autorisé à faire cela."_cp, 12, platform::RGB(255, 0, 0)},
      {"Objet acheté."_cp, 14, platform::RGB(255, 255, 0)},
      {"Notice", 6, platform::RGB(128, 128, 0)},
      {"Noir", 0, platform::RGB(0, 0, 0)},
      {"Bleu", 1, platform::RGB(0, 0, 128)},
      {"Gris", 7, platform::RGB(192, 192, 192)},
      {"", 10, platform::RGB(0, 255, 0)},
  };
  std::string expected;
  for (const Case& c : cases) {
    const int32_t start = static_cast<int32_t>(expected.size());
    AddChatText(c.text, c.index);
    expected += c.text + "\r\n";
    ASSERT_EQ(chat().Text(), expected);
    for (int32_t i = 0; i < static_cast<int32_t>(c.text.size()) + 2; ++i) {
      EXPECT_EQ(chat().ColorAt(start + i), c.rgb) << c.text << " at " << i;
    }
    // Ticked: the caret sits on the last line, so the box shows it.
    EXPECT_EQ(chat().SelStart(), static_cast<int32_t>(expected.size()) - 1);
  }
  // Earlier lines keep their colours.
  EXPECT_EQ(chat().ColorAt(0), platform::RGB(255, 255, 255));
}

TEST_F(EngineChatTest, UntickedAutoScrollPutsTheCaretBack) {
  AddChatText("premier", 15);
  AddChatText("second", 15);
  frmTobrel().chkAutoScroll.SetValue(platform::vbUnchecked);
  chat().SetSelStart(3);
  AddChatText("troisième"_cp, 12);
  EXPECT_EQ(chat().Text(), "premier\r\nsecond\r\n"_cp + "troisième\r\n"_cp);
  EXPECT_EQ(chat().SelStart(), 3);
  EXPECT_EQ(chat().ColorAt(static_cast<int32_t>(chat().Text().size()) - 3), platform::RGB(255, 0, 0));
}

// A player who scrolled back with the wheel: ticked, a new line brings the
// view to the end; unticked, the view stays on the lines read.
TEST_F(EngineChatTest, AutoScrollDecidesWhetherTheViewFollowsANewLine) {
  for (const bool ticked : {true, false}) {
    SCOPED_TRACE(ticked ? "ticked" : "unticked");
    chat().SetText("");
    frmTobrel().chkAutoScroll.SetValue(ticked ? platform::vbChecked : platform::vbUnchecked);
    for (int i = 0; i < 40; ++i) AddChatText("ligne " + std::to_string(i), 15);
    const int32_t rows = chat().VisibleLines();
    ASSERT_LT(rows, 40);
    ASSERT_TRUE(chat().HasScrollBar());
    chat().ScrollLines(-1000);
    chat().ScrollLines(5);
    const int32_t caret = chat().SelStart();
    AddChatText("nouvelle", 12);
    if (ticked) {
      // The caret's line, the last one written, is the lowest shown.
      EXPECT_EQ(chat().TopLine(), 40 - rows + 1);
    } else {
      EXPECT_EQ(chat().TopLine(), 5);
      EXPECT_EQ(chat().SelStart(), caret);
    }
  }
}

TEST_F(EngineChatTest, AColourOutsideThePaletteIsAnErrorAndAppendsNothing) {
  AddChatText("ok", 15);
  chat().SetSelStart(1);
  for (int32_t bad : {16, -1, 255}) {
    try {
      AddChatText("jamais", bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.Number(), platform::ErrInvalidCall);
    }
    EXPECT_EQ(chat().Text(), "ok\r\n");
    EXPECT_EQ(chat().SelStart(), 1);
  }
}

// The history keeps its newest whole lines within its capacity; a line
// longer than the box shows is cut; the caret of a player reading back stays
// on the character it was on while that character is kept.
TEST_F(EngineChatTest, TheHistoryKeepsItsNewestLinesWithinItsCapacity) {
  const std::string line(48, 'x');  // 50 characters with its line break
  const size_t lines = kChatHistoryCapacity / 50 + 1;
  frmTobrel().chkAutoScroll.SetValue(platform::vbUnchecked);
  AddChatText("premier", 15);
  chat().SetSelStart(2);
  for (size_t i = 0; i < lines; ++i) AddChatText(line, static_cast<int32_t>(i % 16));
  // The first line went, and the caret with it to the start.
  EXPECT_LE(chat().Text().size(), kChatHistoryCapacity);
  EXPECT_GE(chat().Text().size(), kChatHistoryCapacity / 2);
  EXPECT_EQ(chat().Text().find("premier"), std::string::npos);
  EXPECT_EQ(chat().Text().size() % 50, 0u);  // whole lines only
  EXPECT_EQ(chat().SelStart(), 0);
  // The newest line is last, in its colour; every kept line has its own.
  const int32_t kept = static_cast<int32_t>(chat().Text().size() / 50);
  for (int32_t k = 0; k < kept; ++k) {
    const size_t index = lines - static_cast<size_t>(kept) + static_cast<size_t>(k);
    ASSERT_EQ(chat().ColorAt(k * 50), platform::QBColor(static_cast<int32_t>(index % 16))) << k;
  }
  // A caret on a line that is kept stays on its character.
  AddChatText("lu", 3);
  const int32_t reading = static_cast<int32_t>(chat().Text().size()) - 4;  // on the "l" of "lu"
  chat().SetSelStart(reading);
  const std::string around = chat().Text().substr(static_cast<size_t>(reading) - 4, 8);
  const size_t before = chat().Text().size();
  size_t added = 0;
  while (chat().Text().size() >= before) {
    AddChatText("y", 15);
    added += 3;
    ASSERT_LT(added, kChatHistoryCapacity);
  }
  const int32_t dropped = static_cast<int32_t>(before + added - chat().Text().size());
  EXPECT_EQ(chat().SelStart(), reading - dropped);
  EXPECT_EQ(chat().Text().substr(static_cast<size_t>(chat().SelStart()) - 4, 8), around);
  EXPECT_EQ(around, "xx\r\nlu\r\n");

  // A line longer than the box could show is cut.
  chat().SetText("");
  frmTobrel().chkAutoScroll.SetValue(platform::vbChecked);
  AddChatText(std::string(3 * kChatLineCapacity, 'z'), 12);
  EXPECT_EQ(chat().Text(), std::string(kChatLineCapacity, 'z') + "\r\n");
  EXPECT_EQ(chat().SelStart(), static_cast<int32_t>(kChatLineCapacity) + 1);
}

// --- Outlined text ------------------------------------------------------------

class EngineOutlinedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateGameFont("Fixedsys", 18); }
  static constexpr Color kBackground{200, 200, 200};
};

bool Near(const Surface& s, int32_t x, int32_t y, Pixel background) {
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if ((dx == 0 || dy == 0) && x + dx >= 0 && y + dy >= 0 && x + dx < s.Width() && y + dy < s.Height() &&
          s.GetPixel(x + dx, y + dy) != background) {
        return true;
      }
  return false;
}

int32_t Brightness(Pixel p) { return platform::PixelRed(p) + platform::PixelGreen(p) + platform::PixelBlue(p); }

TEST_F(EngineOutlinedTextTest, TextGetsAOnePixelBlackRim) {
  const Color colour(255, 255, 0);
  const Pixel bg = kBackground.ToPixel();
  // Where the plain text lands, drawn once in its colour.
  Surface plain(120, 50);
  plain.Fill(kBackground);
  GameFontHandle->Draw(plain, 30, 15, "Kavren", colour);

  Surface outlined(120, 50);
  outlined.Fill(kBackground);
  DrawOutlinedText(outlined, 30, 15, "Kavren", colour.Rgb());

  int fullGlyphPixels = 0;
  int rimPixels = 0;
  int32_t left = 1000, right = -1, top = 1000, bottom = -1;
  for (int32_t y = 0; y < plain.Height(); ++y) {
    for (int32_t x = 0; x < plain.Width(); ++x) {
      const Pixel p = plain.GetPixel(x, y);
      const Pixel o = outlined.GetPixel(x, y);
      if (p == colour.ToPixel()) {
        // Fully covered pixels are the text's colour.
        ++fullGlyphPixels;
        EXPECT_EQ(o, colour.ToPixel()) << x << "," << y;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      } else if (p == bg) {
        if (Near(plain, x, y, bg)) {
          // Beside the text: darkened by the black copies.
          ++rimPixels;
          EXPECT_LT(Brightness(o), Brightness(bg)) << x << "," << y;
        } else {
          EXPECT_EQ(o, bg) << x << "," << y;
        }
      }
    }
  }
  ASSERT_GT(fullGlyphPixels, 20);
  EXPECT_GT(rimPixels, fullGlyphPixels / 2);
  // The rim reaches one pixel past the text on all four sides.
  auto darkInRow = [&](int32_t y) {
    for (int32_t x = 0; x < outlined.Width(); ++x)
      if (Brightness(outlined.GetPixel(x, y)) < Brightness(bg) && plain.GetPixel(x, y) == bg) return true;
    return false;
  };
  auto darkInColumn = [&](int32_t x) {
    for (int32_t y = 0; y < outlined.Height(); ++y)
      if (Brightness(outlined.GetPixel(x, y)) < Brightness(bg) && plain.GetPixel(x, y) == bg) return true;
    return false;
  };
  EXPECT_TRUE(darkInColumn(left - 1));
  EXPECT_TRUE(darkInColumn(right + 1));
  EXPECT_TRUE(darkInRow(top - 1));
  EXPECT_TRUE(darkInRow(bottom + 1));
}

TEST_F(EngineOutlinedTextTest, PositionsAreRoundedHalfToEven) {
  struct Case {
    double x, y;
    int32_t wholeX, wholeY;
  };
  const Case cases[] = {{20.5, 10.5, 20, 10}, {21.5, 11.5, 22, 12}, {20.4, 10.6, 20, 11}, {-0.5, 3.5, 0, 4}};
  for (const Case& c : cases) {
    Surface a(100, 40), b(100, 40);
    a.Fill(kBackground);
    b.Fill(kBackground);
    DrawOutlinedText(a, c.x, c.y, "Hé"_cp, platform::RGB(0, 255, 0));
    DrawOutlinedText2(b, c.wholeX, c.wholeY, "Hé"_cp, platform::RGB(0, 255, 0));
    bool same = true;
    for (int32_t y = 0; y < 40 && same; ++y)
      for (int32_t x = 0; x < 100 && same; ++x) same = a.GetPixel(x, y) == b.GetPixel(x, y);
    EXPECT_TRUE(same) << c.x << "," << c.y;
  }
}

TEST_F(EngineOutlinedTextTest, TheOverlayFontIsEightPixelsACharacter) {
  ASSERT_TRUE(GameFontHandle);
  EXPECT_TRUE(GameFontHandle->IsFixedsys());
  EXPECT_EQ(GameFontHandle->TextWidth("Kavren"), 48);
  EXPECT_THROW(CreateGameFont("Fixedsys", 256), platform::RuntimeError);
}

}  // namespace
