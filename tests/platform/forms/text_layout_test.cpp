// Laying text out in lines and placing a line in a box: lines break at
// spaces and a word longer than a line is cut where the line is full, each
// line holding all that fits as its text measured whole; a placed line
// puts every position where the whole line's width puts it, and draws of a
// long line only what its box shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms_text.h"

using namespace platform;

namespace {

// Every character 8 pixels wide: where each line ends can be told by
// counting.
const FontInfo kFixed{"Fixedsys", 9};
const FontInfo kKerned{"Arial", 8.25};
const FontInfo kPlain{"DejaVu Sans", 9};

std::vector<std::string> LinesOf(const FontInfo& font, const std::string& text, int32_t width) {
  std::vector<std::string> out;
  for (const TextLine& line : LayoutLines(font, text, width))
    out.push_back(text.substr(line.Start, line.End - line.Start));
  return out;
}

int32_t WidthOf(const FontInfo& font, std::string_view text, int32_t from, int32_t to) {
  return TextWidthOf(font, text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

// A French text of ordinary words, a few long ones and kerned pairs.
std::string Words(int count) {
  const char* words[] = {"Le",
                         "forgeron",
                         "du",
                         "village",
                         "a",
                         "besoin",
                         "d'aide",
                         ":",
                         "AVANT",
                         "Tout,",
                         "Voyageur,",
                         "LT",
                         "vous",
                         "avez",
                         "Wagon",
                         "anticonstitutionnellement",
                         "pr\xE9s",
                         "de",
                         "la",
                         "for\xEAt",
                         "0123456789012345678901234567890123456789"};
  std::string text;
  uint32_t seed = 7;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (i > 0) text += (seed >> 20) % 9 == 0 ? "  " : " ";
    text += words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))];
    if ((seed >> 24) % 23 == 0) text += "\r\n";
  }
  return text;
}

}  // namespace

TEST(TextLayoutTest, WrapsAtSpacesAndCutsALongWordWhereTheLineIsFull) {
  const std::string digits = "0123456789012345678901234";
  struct Case {
    const char* what;
    std::string text;
    int32_t width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"words", "un deux trois quatre", 80, {"un deux", "trois", "quatre"}},
      {"a word longer than the line", digits, 80, {digits.substr(0, 10), digits.substr(10, 10), digits.substr(20)}},
      {"a long word after a short one",
       "le " + digits,
       80,
       {"le", digits.substr(0, 10), digits.substr(10, 10), digits.substr(20)}},
      {"a line full up to a space", "abcdefghij klm", 80, {"abcdefghij", "klm"}},
      {"the next line starts at a word", "un deux    trois", 80, {"un deux   ", "trois"}},
      {"paragraphs", "un deux\r\ntrois\n\nquatre", 80, {"un deux", "trois", "", "quatre"}},
      {"nothing", "", 80, {""}},
      {"no wrapping", "un deux trois quatre", 0, {"un deux trois quatre"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(kFixed, c.text, c.width), c.lines) << c.what;
  }
}

// Each line holds all that fits: the next word would not fit beside it, or,
// where a word longer than the line was cut, the next character would not.
TEST(TextLayoutTest, ALineOfProportionalTextHoldsAllThatFits) {
  const std::string text = Words(600);
  for (const FontInfo& font : {kKerned, kPlain}) {
    for (const int32_t width : {60, 150, 346}) {
      SCOPED_TRACE(font.Name + " " + std::to_string(width));
      const std::vector<TextLine> lines = LayoutLines(font, text, width);
      ASSERT_GT(lines.size(), 10u);
      for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        const int32_t length = line.End - line.Start;
        if (length > 1) {
          EXPECT_LE(WidthOf(font, text, line.Start, line.End), width) << "line " << i;
        }
        if (i + 1 == lines.size()) break;
        const TextLine& next = lines[i + 1];
        // Between two lines: only spaces, or a line break.
        const std::string between = text.substr(line.End, next.Start - line.End);
        const bool paragraph = between.find('\n') != std::string::npos;
        EXPECT_TRUE(paragraph || between.find_first_not_of(' ') == std::string::npos) << "line " << i;
        if (paragraph || length == 0) continue;
        // The next word (up to a space or the paragraph's end) on this line.
        int32_t wordEnd = next.Start;
        while (wordEnd < static_cast<int32_t>(text.size()) && text[wordEnd] != ' ' && text[wordEnd] != '\r') ++wordEnd;
        const bool cutInWord = between.empty() && text[line.End - 1] != ' ';
        const int32_t grown = cutInWord ? line.End + 1 : wordEnd;
        EXPECT_GT(WidthOf(font, text, line.Start, grown), width) << "line " << i << " could hold more";
      }
    }
  }
}

// Wherever a line is anchored, each position stands where the width of the
// line up to it puts it, and a point falls on the nearest position.
TEST(TextLayoutTest, APlacedLineMeasuresAsTheWholeLine) {
  const std::string text = "Voyageur, AVANT Tout : LT Wagon \xE0 la for\xEAt, pr\xE9s du village.";
  const TextLine whole{0, static_cast<int32_t>(text.size())};
  for (const FontInfo& font : {kKerned, kPlain}) {
    for (const int32_t anchor : {0, 17, whole.End}) {
      SCOPED_TRACE(font.Name + " anchored at " + std::to_string(anchor));
      const int64_t anchorX = 1000;
      const PlacedLine placed(font, text, whole, anchor, anchorX);
      const int64_t start = anchorX - WidthOf(font, text, 0, anchor);
      std::vector<int64_t> xs;
      for (int32_t p = 0; p <= whole.End; ++p) {
        xs.push_back(start + WidthOf(font, text, 0, p));
        EXPECT_EQ(placed.XOf(p), xs.back()) << "position " << p;
      }
      for (int64_t x = start - 5; x <= xs.back() + 5; ++x) {
        // The nearest position; between two equally near, the later one.
        int32_t nearest = 0;
        for (int32_t p = 1; p <= whole.End; ++p) {
          if (std::abs(xs[p] - x) <= std::abs(xs[nearest] - x)) nearest = p;
        }
        ASSERT_EQ(placed.PositionAt(x), nearest) << "x " << x;
      }
    }
  }
}

// A line no longer than a piece is drawn whole from its start, as before;
// of a longer one, the part drawn holds every character the view shows and
// no more than a few pieces, however long the line.
TEST(TextLayoutTest, OfALongLineOnlyWhatShowsIsDrawn) {
  const std::string shortLine = Words(20);
  const TextLine shortWhole{0, static_cast<int32_t>(shortLine.size())};
  ASSERT_LE(shortWhole.End, PlacedLine::kDrawnPiece);
  for (const int32_t anchor : {0, shortWhole.End / 2, shortWhole.End}) {
    const PlacedLine placed(kKerned, shortLine, shortWhole, anchor, 50);
    const LinePart part = placed.ShownPart(0, 160);
    EXPECT_EQ(part.From, 0);
    EXPECT_EQ(part.To, shortWhole.End);
    EXPECT_EQ(part.PenX, placed.XOf(0));
  }

  std::string longLine;
  while (longLine.size() < 256000) longLine += "Voyageur, AVANT Tout : Wagon ";
  const TextLine whole{0, static_cast<int32_t>(longLine.size())};
  for (const int32_t caret : {10, 300, 128000, whole.End}) {
    SCOPED_TRACE("anchored at " + std::to_string(caret));
    const PlacedLine placed(kKerned, longLine, whole, caret, 150);
    const LinePart part = placed.ShownPart(2, 157);
    EXPECT_LE(part.From, std::max(0, placed.PositionAt(2) - 1));
    EXPECT_GE(part.To, std::min(whole.End, placed.PositionAt(157) + 1));
    EXPECT_LE(part.To - part.From, 4 * PlacedLine::kDrawnPiece);
    if (part.From > 0) {
      EXPECT_LE(placed.XOf(part.From), 2);
      EXPECT_EQ(part.PenX,
                placed.XOf(part.From) + TextMetrics(kKerned).Kerning(longLine[part.From - 1], longLine[part.From]));
    }
  }
}
