// Fonts by face name, as the client asks for them ("Arial", "Fixedsys", a
// name from a settings file), drawn into software surfaces.
//
// The face name is looked up among the installed fonts; a name that matches
// no installed family nor one of its stand-ins (the metric-compatible ones
// the font configuration lists, e.g. Liberation Sans for Arial, and DejaVu
// Sans Condensed, closest in shape and width, for Tahoma) falls back to
// DejaVu Sans. "Fixedsys", the fixed-pitch system font the game's overlay
// text is laid out for, becomes a monospace face sized so every character
// is exactly 8 pixels wide, in an 18-pixel cell, whatever height is asked.
//
// Text is game text: Windows-1252 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/surface.h"

namespace platform {

// No font at all could be opened (not even the fallback face).
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FontImpl;

class Font {
 public:
  // The font for a face name (Windows-1252) and a height in pixels: a
  // positive height is the cell height (ascent + descent), a negative one the
  // character (em) height, 0 a default of 16. Fonts are opened once and
  // cached by (face, height, style). Throws FontError when nothing can be
  // opened.
  static std::shared_ptr<const Font> Get(std::string_view faceName, int32_t height, bool bold = false,
                                         bool italic = false, bool underline = false);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& FaceName() const;  // as asked (Windows-1252)
  const std::string& FilePath() const;  // the font file in use (UTF-8)
  bool Bold() const;
  bool Italic() const;
  bool Underline() const;
  // True for the fixed-pitch 8-pixel stand-in of "Fixedsys".
  bool IsFixedsys() const;

  // Height in pixels of a line of text (the cell height).
  int32_t Height() const;
  // Width in pixels of one line of text as drawn by Draw.
  int32_t TextWidth(std::string_view text) const;
  // What TextWidth adds up: the advance of one character, and the kerning
  // of a character after another (0 after a NUL). A text's width is the sum
  // of its characters' advances and of its neighbours' kernings, so a long
  // text can be measured a piece at a time.
  int32_t Advance(char c) const;
  int32_t Kerning(char left, char right) const;
  // Height in pixels of one line of text (Height(), also for empty text).
  int32_t TextHeight(std::string_view text) const;
  // The rows, counted from the cell's top, that game text may ink: [Top,
  // Bottom) over every printable Windows-1252 character drawn in one line.
  // The ink may pass the cell: the tails below the line often do. Measured
  // once per font; the whole cell when nothing draws.
  struct InkRows {
    int32_t Top = 0;
    int32_t Bottom = 0;
  };
  InkRows GameTextInk() const;

  // Draws one line of text with its cell's top-left corner at (x, y) in
  // `color`; the background stays as it is. Clipped to the surface.
  DrawResult Draw(Surface& target, int32_t x, int32_t y, std::string_view text, Color color) const;
  // The same, changing only pixels inside `clip` (a control's area).
  DrawResult Draw(Surface& target, int32_t x, int32_t y, std::string_view text, Color color, const Rect& clip) const;

  // Outlined text in one pass: exactly the pixels of drawing `text` in
  // `outline` one pixel right, down, left and up of (x, y), in that order,
  // then in `color` at (x, y). Each text is looked up and blended once
  // instead of five times.
  DrawResult DrawOutlined(Surface& target, int32_t x, int32_t y, std::string_view text, Color outline,
                          Color color) const;
  DrawResult DrawOutlined(Surface& target, int32_t x, int32_t y, std::string_view text, Color outline, Color color,
                          const Rect& clip) const;
  // Every pixel DrawOutlined(target, 0, 0, text, ...) may change lies in
  // this box (empty when the text draws nothing).
  Rect OutlinedBounds(std::string_view text) const;

 private:
  explicit Font(std::unique_ptr<FontImpl> impl);
  std::unique_ptr<FontImpl> impl_;
};

namespace detail {
// Whether a face whose character map holds the code points `has` answers
// true for can draw the game's text: the printable ASCII characters and the
// accented letters of Windows-1252. A symbol or dingbat face cannot, and is
// never taken as a stand-in.
bool CoversGameText(const std::function<bool(uint32_t codePoint)>& has);
}  // namespace detail

}  // namespace platform
