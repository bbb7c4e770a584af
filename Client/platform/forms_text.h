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
// (a word wider than the line is cut). Each line is [start, end) of text
// (TextLine, in forms.h).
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
