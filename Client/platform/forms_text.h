// Text measuring and drawing for the controls (through the font module).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"

namespace platform {

// The font of a control's FontInfo (points at 96 dots per inch), or nullptr
// when no font can be opened (the text is then not drawn).
std::shared_ptr<const Font> FontFor(const FontInfo& info);
int32_t TextWidthOf(const FontInfo& info, std::string_view text);
int32_t LineHeightOf(const FontInfo& info);
// Width of the widest line and total height of a caption ("\r\n" or "\n"
// separate lines).
void MeasureTextBlock(const FontInfo& info, std::string_view text, int32_t& width, int32_t& height);
// How many pixels the ink of a line as drawn reaches past its measured
// width (a last letter's tail or slant, the glyphs' placement; mostly 0).
int32_t InkOverhangOf(const FontInfo& info, std::string_view line);
// The caret position (0..size) nearest to x pixels from the text's start.
int32_t CaretFromPoint(const FontInfo& info, std::string_view text, int32_t x);
// Splits text into lines at line breaks and, when width > 0, wraps at spaces
// (a word wider than the line is cut where the line is full). Each line is
// [start, end) of text (TextLine, in forms.h). The time it takes grows with
// the text's length, not its square.
std::vector<TextLine> LayoutLines(const FontInfo& info, std::string_view text, int32_t width);
// The lines of one paragraph [start, end) of text (a trailing '\r' is not
// shown), appended to `out`.
void WrapParagraph(const FontInfo& info, std::string_view text, int32_t start, int32_t end, int32_t width,
                   std::vector<TextLine>& out);
// Where a one-line box `height` pixels tall (with a 2-pixel border when
// `bordered`) places its line, and the rows inside its border that its text
// may ink: the line's cell centred, unless the ink of some character of the
// font (an accent above a capital, a tail below the line) would then touch
// or pass those rows' edges; such a box centres the ink itself, so every
// character is drawn whole where the rows are enough.
LinePlace PlaceOneLine(const FontInfo& info, int32_t height, bool bordered);

// The widths TextWidthOf gives, a character at a time: a text is as wide as
// the sum of its characters' advances and of the kerning of each character
// after the one before it.
class TextMetrics {
 public:
  explicit TextMetrics(const FontInfo& info);
  int32_t Advance(char c) const;
  int32_t Kerning(char left, char right) const;

 private:
  std::shared_ptr<const Font> font_;
  int32_t fallback_ = 0;  // each character's advance when no font opens
};

// What of a placed line to draw: text[From, To), its first character's pen
// at PenX.
struct LinePart {
  int32_t From = 0;
  int32_t To = 0;
  int64_t PenX = 0;
};

// One laid-out line of a box, placed by one of its positions: `anchor`
// (Line.Start..Line.End) stands at x = `anchorX`, and every other position
// where its distance from the anchor, as TextWidthOf measures it, puts it.
// Each answer measures only the characters between the anchor and the
// place asked about, so a line far longer than its box costs what the box
// shows of it, not its whole length.
class PlacedLine {
 public:
  PlacedLine(const FontInfo& info, std::string_view text, TextLine line, int32_t anchor, int64_t anchorX);
  // Where the caret before character `position` stands.
  int64_t XOf(int32_t position) const;
  // The position nearest to x (CaretFromPoint's choice).
  int32_t PositionAt(int64_t x) const;
  // The first position at or right of x (Line.End when none), and `at`,
  // where it stands.
  int32_t FirstAtOrAfter(int64_t x, int64_t& at) const;
  // The characters whose ink may show between x = left and x = right. A
  // line whose shown part lies within its first kDrawnPiece characters is
  // drawn from its start, exactly as drawing it whole would; further on, the
  // part starts and ends at whole pieces of kDrawnPiece characters, so the
  // same text is drawn while the view moves within a piece.
  LinePart ShownPart(int64_t left, int64_t right) const;
  static constexpr int32_t kDrawnPiece = 256;

 private:
  // How far character i moves the pen: its advance, and its kerning after
  // the character before it on the line.
  int64_t Step(int32_t i) const;
  TextMetrics metrics_;
  std::string_view text_;
  TextLine line_;
  int32_t anchor_;
  int64_t anchorX_;
  int32_t reach_;  // how far a character's ink may lie from its cell
};
// One line of text at (x, y), drawn only inside `clip`.
void DrawTextClipped(Surface& target, int32_t x, int32_t y, std::string_view text, const FontInfo& info, int32_t colour,
                     const Rect& clip);
// The same for a caller that has measured the text: `width` is
// TextWidthOf(info, text).
void DrawTextClipped(Surface& target, int32_t x, int32_t y, std::string_view text, const FontInfo& info, int32_t colour,
                     const Rect& clip, int32_t width);
// One line of text at (x, y) with all its ink, past its cell too (the tails
// below the line), changing only pixels inside `clip`.
void DrawLineInside(Surface& target, int32_t x, int32_t y, std::string_view text, const FontInfo& info, int32_t colour,
                    const Rect& clip);

}  // namespace platform
