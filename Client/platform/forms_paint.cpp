// Painting: each form renders itself into its surface in one pass, back to
// front: back colour, picture, then the visible controls of each container
// (graphical ones first), then an open drop-down list, then the outline of a
// drag under way over everything.
// Painting never changes a control's state.
#include <algorithm>
#include <cmath>

#include "platform/font.h"
#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/forms_edit.h"
#include "platform/forms_text.h"

namespace platform {
namespace {

constexpr int32_t kFaceColour = RGB(240, 240, 240);
constexpr int32_t kShadowColour = RGB(160, 160, 160);
constexpr int32_t kDarkColour = RGB(105, 105, 105);
constexpr int32_t kLightColour = RGB(255, 255, 255);
constexpr int32_t kDisabledText = RGB(160, 160, 160);

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return Rect{0, 0, 0, 0};
  return r;
}

void Fill(Surface& target, const Rect& area, int32_t colour, const Rect& clip) {
  Rect r = Intersect(area, clip);
  if (!r.IsEmpty()) target.FillRect(r, Color::FromRgb(colour));
}

// A one-pixel frame inside `area`.
void Frame1(Surface& target, const Rect& area, int32_t topLeft, int32_t bottomRight, const Rect& clip) {
  Fill(target, Rect{area.Left, area.Top, area.Right, area.Top + 1}, topLeft, clip);
  Fill(target, Rect{area.Left, area.Top, area.Left + 1, area.Bottom}, topLeft, clip);
  Fill(target, Rect{area.Left, area.Bottom - 1, area.Right, area.Bottom}, bottomRight, clip);
  Fill(target, Rect{area.Right - 1, area.Top, area.Right, area.Bottom}, bottomRight, clip);
}

void SunkenBorder(Surface& target, const Rect& area, const Rect& clip) {
  Frame1(target, area, kShadowColour, kLightColour, clip);
}

void RaisedBorder(Surface& target, const Rect& area, const Rect& clip) {
  Frame1(target, area, kLightColour, kDarkColour, clip);
}

void PutPixel(Surface& target, int32_t x, int32_t y, Pixel p, const Rect& clip) {
  if (x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom) target.SetPixel(x, y, p);
}

// A line with square pens of `width`, only inside the clip.
void ClippedLine(Surface& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int width,
                 const Rect& clip) {
  const Pixel p = PixelFromRgb(colour);
  int64_t dx = std::abs(static_cast<int64_t>(x2) - x1), dy = -std::abs(static_cast<int64_t>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x1, y = y1;
  const int half = (width - 1) / 2;
  // Bounded by the line's length, which the clip keeps within a surface.
  for (int64_t guard = 0; guard <= dx - dy + 1; ++guard) {
    for (int oy = -half; oy < width - half; ++oy)
      for (int ox = -half; ox < width - half; ++ox)
        PutPixel(target, static_cast<int32_t>(x + ox), static_cast<int32_t>(y + oy), p, clip);
    if (x == x2 && y == y2) break;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Ellipse inscribed in `box`: filled and/or outlined.
void Ellipse(Surface& target, const Rect& box, bool filled, int32_t fill, bool outlined, int32_t border,
             int borderWidth, const Rect& clip) {
  const double a = box.Width() / 2.0, b = box.Height() / 2.0;
  if (a <= 0 || b <= 0) return;
  const double cx = box.Left + a, cy = box.Top + b;
  const double ia = std::max(0.0, a - borderWidth), ib = std::max(0.0, b - borderWidth);
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const double dy = y + 0.5 - cy;
    const double outer = 1.0 - (dy * dy) / (b * b);
    if (outer < 0) continue;
    const double half = a * std::sqrt(outer);
    const int32_t left = static_cast<int32_t>(std::lround(cx - half));
    const int32_t right = static_cast<int32_t>(std::lround(cx + half));
    if (filled) Fill(target, Rect{left, y, right, y + 1}, fill, clip);
    if (!outlined) continue;
    double innerHalf = 0;
    const double inner = ib > 0 ? 1.0 - (dy * dy) / (ib * ib) : -1;
    if (inner > 0 && ia > 0) innerHalf = ia * std::sqrt(inner);
    const int32_t il = static_cast<int32_t>(std::lround(cx - innerHalf));
    const int32_t ir = static_cast<int32_t>(std::lround(cx + innerHalf));
    if (innerHalf <= 0) {
      Fill(target, Rect{left, y, right, y + 1}, border, clip);
    } else {
      Fill(target, Rect{left, y, il, y + 1}, border, clip);
      Fill(target, Rect{ir, y, right, y + 1}, border, clip);
    }
  }
}

enum ArrowDirection { ArrowUp, ArrowDown, ArrowLeft, ArrowRight };

// A scroll arrow's button: raised, with a small solid triangle pointing its
// way in the middle (grey when the bar cannot move).
void ArrowButton(Surface& target, const Rect& r, ArrowDirection direction, bool enabled, const Rect& clip) {
  Fill(target, r, kFaceColour, clip);
  RaisedBorder(target, r, clip);
  const int32_t size = std::max<int32_t>(1, std::min(r.Width(), r.Height()) / 4);  // half the base
  const int32_t cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  const int32_t colour = enabled ? vbBlack : kShadowColour;
  for (int32_t i = 0; i < size; ++i) {
    // Row i of the triangle, from its tip: 2 i + 1 pixels wide.
    const int32_t along = i - size / 2;
    switch (direction) {
      case ArrowUp: Fill(target, Rect{cx - i, cy + along, cx + i + 1, cy + along + 1}, colour, clip); break;
      case ArrowDown: Fill(target, Rect{cx - i, cy - along, cx + i + 1, cy - along + 1}, colour, clip); break;
      case ArrowLeft: Fill(target, Rect{cx + along, cy - i, cx + along + 1, cy + i + 1}, colour, clip); break;
      case ArrowRight: Fill(target, Rect{cx - along, cy - i, cx - along + 1, cy + i + 1}, colour, clip); break;
    }
  }
}

// A control's own vertical scroll bar: the track, the two arrows (grey when
// there is nothing to scroll) and the thumb.
void PaintInnerBar(Surface& target, const InnerScrollBar& bar, bool enabled, const Rect& clip) {
  Fill(target, bar.Bar, RGB(225, 225, 225), clip);
  const int32_t arrow = bar.ArrowSize();
  const bool active = enabled && bar.CanScroll();
  ArrowButton(target, Rect::FromSize(bar.Bar.Left, bar.Bar.Top, bar.Bar.Width(), arrow), ArrowUp, active, clip);
  ArrowButton(target, Rect::FromSize(bar.Bar.Left, bar.Bar.Bottom - arrow, bar.Bar.Width(), arrow), ArrowDown, active,
              clip);
  const Rect thumb = bar.Thumb();
  if (thumb.IsEmpty()) return;
  Fill(target, thumb, kFaceColour, clip);
  RaisedBorder(target, thumb, clip);
}

int32_t TextColour(const Control& c, int32_t colour) { return c.IsEffectivelyEnabled() ? colour : kDisabledText; }

// A place measured along a line, as a surface coordinate: one far outside
// every surface stays far outside.
int32_t Coordinate(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)); }

// Lines of a caption laid out in `area`, aligned.
void DrawCaption(Surface& target, const Rect& area, std::string_view text, const FontInfo& font, int32_t colour,
                 int alignment, bool wrap, bool centreVertically, const Rect& clip) {
  const int32_t lineHeight = LineHeightOf(font);
  std::vector<TextLine> lines = LayoutLines(font, text, wrap ? area.Width() : 0);
  int32_t y = area.Top;
  if (centreVertically) y = area.Top + (area.Height() - lineHeight * static_cast<int32_t>(lines.size())) / 2;
  for (const TextLine& line : lines) {
    std::string_view part = text.substr(static_cast<size_t>(line.Start), static_cast<size_t>(line.End - line.Start));
    int32_t x = area.Left;
    if (alignment != vbLeftJustify) {
      const int32_t w = TextWidthOf(font, part);
      x = alignment == vbCenter ? area.Left + (area.Width() - w) / 2 : area.Right - w;
    }
    DrawTextClipped(target, x, y, part, font, colour, clip);
    y += lineHeight;
    if (y >= clip.Bottom) break;
  }
}

}  // namespace

// --- Text helpers -----------------------------------------------------------------

std::shared_ptr<const Font> FontFor(const FontInfo& info) {
  // Painting asks for a control's font for every line it measures or draws,
  // nearly always the font asked for last.
  static FontInfo lastInfo;
  static std::shared_ptr<const Font> last;
  if (last != nullptr && info == lastInfo) return last;
  const int32_t em = std::max<int32_t>(1, static_cast<int32_t>(std::lround(info.Size * 96.0 / 72.0)));
  try {
    last = Font::Get(info.Name, -em, info.Bold, info.Italic, info.Underline);
    lastInfo = info;
    return last;
  } catch (const std::exception&) {
    return nullptr;
  }
}

int32_t TextWidthOf(const FontInfo& info, std::string_view text) {
  if (text.empty()) return 0;
  auto font = FontFor(info);
  if (!font) return static_cast<int32_t>(text.size()) * std::max<int32_t>(1, static_cast<int32_t>(info.Size * 0.75));
  return font->TextWidth(text);
}

int32_t LineHeightOf(const FontInfo& info) {
  auto font = FontFor(info);
  if (!font) return std::max<int32_t>(1, static_cast<int32_t>(std::lround(info.Size * 96.0 / 72.0 * 1.25)));
  return font->Height();
}

LinePlace PlaceOneLine(const FontInfo& info, int32_t height, bool bordered) {
  // The rows inside the box's border (all of them when it has none).
  constexpr int32_t kBorder = 2;
  const int32_t roomTop = bordered ? kBorder : 0;
  const int32_t roomBottom = bordered ? height - kBorder : height;
  const int32_t cell = LineHeightOf(info);
  const auto font = FontFor(info);
  const Font::InkRows ink = font ? font->GameTextInk() : Font::InkRows{0, cell};
  // The cell centred, as long as the ink of every character keeps off the
  // edges there.
  const int32_t centred = (height - cell) / 2;
  if (centred + ink.Top > roomTop && centred + ink.Bottom < roomBottom) return LinePlace{centred, roomTop, roomBottom};
  // A box too short for that: the ink centred, an odd spare row above. Rows
  // still missing are lost evenly, the odd one below, so the accents stay.
  const int32_t spare = (roomBottom - roomTop) - (ink.Bottom - ink.Top);
  const int32_t above = spare >= 0 ? (spare + 1) / 2 : spare / 2;
  return LinePlace{roomTop + above - ink.Top, roomTop, roomBottom};
}

void MeasureTextBlock(const FontInfo& info, std::string_view text, int32_t& width, int32_t& height) {
  std::vector<TextLine> lines = LayoutLines(info, text, 0);
  width = 0;
  for (const TextLine& line : lines) {
    width = std::max(width, TextWidthOf(info, text.substr(static_cast<size_t>(line.Start),
                                                          static_cast<size_t>(line.End - line.Start))));
  }
  height = LineHeightOf(info) * static_cast<int32_t>(lines.size());
}

int32_t InkOverhangOf(const FontInfo& info, std::string_view line) {
  if (line.empty()) return 0;
  auto font = FontFor(info);
  if (!font) return 0;
  const int32_t advance = font->TextWidth(line);
  // The line as drawn: its glyphs may be placed a little differently from
  // the measured width, and the last one's ink lies within a cell's height
  // of its advance.
  Surface cell;
  cell.Create(advance + font->Height() + 1, font->Height());
  cell.Fill(Color(0, 0, 0));
  font->Draw(cell, 0, 0, line, Color(255, 255, 255));
  const int32_t from = std::max(0, advance - font->Height());
  int32_t right = 0;
  for (int32_t y = 0; y < cell.Height(); ++y)
    for (int32_t x = cell.Width() - 1; x >= std::max(right, from); --x)
      if (cell.GetPixel(x, y) != 0) {
        right = x + 1;
        break;
      }
  return std::max(0, right - advance);
}

int32_t CaretFromPoint(const FontInfo& info, std::string_view text, int32_t x) {
  return PlacedLine(info, text, TextLine{0, static_cast<int32_t>(text.size())}, 0, 0).PositionAt(x);
}

void WrapParagraph(const FontInfo& info, std::string_view text, int32_t start, int32_t end, int32_t width,
                   std::vector<TextLine>& out) {
  if (end > start && text[static_cast<size_t>(end - 1)] == '\r') --end;
  if (width <= 0) {
    out.push_back(TextLine{start, end});
    return;
  }
  const TextMetrics metrics(info);
  auto at = [&](int32_t i) { return text[static_cast<size_t>(i)]; };
  int32_t lineStart = start;
  while (true) {
    // The longest part of the rest that fits, measured a character at a
    // time: each character is measured once for the line it may end.
    int64_t used = 0;
    int32_t fits = lineStart;
    for (; fits < end; ++fits) {
      used += metrics.Advance(at(fits)) + (fits > lineStart ? metrics.Kerning(at(fits - 1), at(fits)) : 0);
      if (used > width) break;
    }
    if (fits >= end) {
      out.push_back(TextLine{lineStart, end});
      return;
    }
    // Break at the last space of it; a word longer than the line is cut
    // where the line is full.
    int32_t cut = fits;
    if (at(cut) != ' ') {
      const size_t space = text.substr(static_cast<size_t>(lineStart), static_cast<size_t>(cut - lineStart)).rfind(' ');
      if (space != std::string_view::npos && space > 0) cut = lineStart + static_cast<int32_t>(space);
    }
    if (cut <= lineStart) cut = lineStart + 1;
    out.push_back(TextLine{lineStart, cut});
    lineStart = cut;
    while (lineStart < end && at(lineStart) == ' ') ++lineStart;
  }
}

std::vector<TextLine> LayoutLines(const FontInfo& info, std::string_view text, int32_t width) {
  std::vector<TextLine> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    WrapParagraph(info, text, static_cast<int32_t>(start), static_cast<int32_t>(end), width, lines);
    if (last) break;
    start = end + 1;
  }
  return lines;
}

TextMetrics::TextMetrics(const FontInfo& info)
    : font_(FontFor(info)), fallback_(std::max<int32_t>(1, static_cast<int32_t>(info.Size * 0.75))) {}

int32_t TextMetrics::Advance(char c) const { return font_ ? font_->Advance(c) : fallback_; }

int32_t TextMetrics::Kerning(char left, char right) const { return font_ ? font_->Kerning(left, right) : 0; }

PlacedLine::PlacedLine(const FontInfo& info, std::string_view text, TextLine line, int32_t anchor, int64_t anchorX)
    : metrics_(info),
      text_(text),
      line_(line),
      anchor_(std::clamp(anchor, line.Start, line.End)),
      anchorX_(anchorX),
      reach_(LineHeightOf(info)) {}

int64_t PlacedLine::Step(int32_t i) const {
  const char c = text_[static_cast<size_t>(i)];
  return metrics_.Advance(c) + (i > line_.Start ? metrics_.Kerning(text_[static_cast<size_t>(i - 1)], c) : 0);
}

int64_t PlacedLine::XOf(int32_t position) const {
  position = std::clamp(position, line_.Start, line_.End);
  int64_t x = anchorX_;
  for (int32_t p = anchor_; p < position; ++p) x += Step(p);
  for (int32_t p = anchor_; p > position; --p) x -= Step(p - 1);
  return x;
}

int32_t PlacedLine::FirstAtOrAfter(int64_t x, int64_t& at) const {
  int32_t p = anchor_;
  at = anchorX_;
  while (p > line_.Start && at >= x) at -= Step(--p);
  while (p < line_.End && at < x) at += Step(p++);
  return p;
}

int32_t PlacedLine::PositionAt(int64_t x) const {
  int64_t at = 0;
  const int32_t p = FirstAtOrAfter(x, at);
  // Left of the line's start, or past its end.
  if (p == line_.Start || at < x) return p;
  const int64_t before = at - Step(p - 1);
  return x - before < at - x ? p - 1 : p;
}

LinePart PlacedLine::ShownPart(int64_t left, int64_t right) const {
  // A character's ink lies within a cell's height of its advance: from the
  // one before the first position `reach_` left of `left` to the last
  // before the first position `reach_` right of `right`.
  int64_t at = 0;
  const int32_t first = std::max(line_.Start, FirstAtOrAfter(left - reach_, at) - 1);
  const int32_t last = FirstAtOrAfter(right + reach_, at);
  const int32_t piece = kDrawnPiece;
  LinePart part;
  part.From = line_.Start + (first - line_.Start) / piece * piece;
  const int64_t to = line_.Start + (static_cast<int64_t>(last - line_.Start) + piece - 1) / piece * piece;
  // Characters that take no room could crowd any number into the box:
  // no more than a few pieces are drawn.
  part.To = static_cast<int32_t>(std::min<int64_t>({to, line_.End, int64_t{part.From} + 4 * int64_t{piece}}));
  part.PenX = XOf(part.From);
  if (part.From > line_.Start && part.From < line_.End) {
    part.PenX += metrics_.Kerning(text_[static_cast<size_t>(part.From - 1)], text_[static_cast<size_t>(part.From)]);
  }
  return part;
}

void DrawTextClipped(Surface& target, int32_t x, int32_t y, std::string_view text, const FontInfo& info, int32_t colour,
                     const Rect& clip) {
  DrawTextClipped(target, x, y, text, info, colour, clip, TextWidthOf(info, text));
}

void DrawTextClipped(Surface& target, int32_t x, int32_t y, std::string_view text, const FontInfo& info, int32_t colour,
                     const Rect& clip, int32_t width) {
  if (text.empty()) return;
  auto font = FontFor(info);
  if (!font) return;
  const Rect wanted = Rect::FromSize(x, y, width, font->Height());
  const Rect r = Intersect(Intersect(wanted, clip), target.Bounds());
  if (r.IsEmpty()) return;
  // Text wholly inside the clip may overhang its cell (an italic's last
  // letter); clipped text changes nothing outside the clipped cell.
  if (r == wanted) {
    font->Draw(target, x, y, text, Color::FromRgb(colour));
  } else {
    font->Draw(target, x, y, text, Color::FromRgb(colour), r);
  }
}

void DrawLineInside(Surface& target, int32_t x, int32_t y, std::string_view text, const FontInfo& info, int32_t colour,
                    const Rect& clip) {
  if (text.empty()) return;
  auto font = FontFor(info);
  if (font) font->Draw(target, x, y, text, Color::FromRgb(colour), clip);
}

// --- Widgets ------------------------------------------------------------------------

namespace {

// Inverts a border `thickness` pixels wide along the inside of `box`, within
// `clip`, each pixel once however small the box: it shows on any background,
// like the system's drag outline. On a keyed form a pixel that would turn
// into the see-through key colour takes its neighbour colour instead, so the
// outline never opens a hole in the window.
void InvertFrame(Surface& target, const Rect& box, int32_t thickness, const Rect& clip, const Pixel* key) {
  const Rect area = Intersect(Intersect(box, clip), target.Bounds());
  if (area.IsEmpty()) return;
  LockedPixels pixels;
  if (target.Lock(pixels) != DrawResult::Ok) return;
  const Rect inner{box.Left + thickness, box.Top + thickness, box.Right - thickness, box.Bottom - thickness};
  const bool hollow = !inner.IsEmpty();
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    Pixel* row = pixels.Row(y);
    auto invert = [&](int32_t from, int32_t to) {
      for (int32_t x = from; x < to; ++x) {
        Pixel p = ~row[x] & 0x00FFFFFFu;
        if (key != nullptr && p == *key) p ^= 1;
        row[x] = p;
      }
    };
    if (!hollow || y < inner.Top || y >= inner.Bottom) {
      invert(area.Left, area.Right);
    } else {
      invert(area.Left, std::min(area.Right, inner.Left));
      invert(std::max(area.Left, inner.Right), area.Right);
    }
  }
}

// A tooltip: the text in a pale box with a thin border, under the pointer
// (above it near the form's bottom), kept inside the form.
void PaintToolTip(Surface& target, const Rect& form, std::string_view text, int32_t pointerX, int32_t pointerY,
                  const Rect& clip) {
  FontInfo font;
  font.Name = "Tahoma";
  font.Size = 8.25;
  constexpr int32_t kPad = 3;
  constexpr int32_t kBelowPointer = 20;  // the pointer's own picture stays clear
  constexpr int32_t kMaxWidth = 320;
  const std::vector<TextLine> lines = LayoutLines(font, text, kMaxWidth);
  int32_t textWidth = 0;
  for (const TextLine& line : lines) {
    textWidth = std::max(textWidth, TextWidthOf(font, text.substr(static_cast<size_t>(line.Start),
                                                                  static_cast<size_t>(line.End - line.Start))));
  }
  const int32_t lineHeight = LineHeightOf(font);
  const int32_t w = textWidth + 2 * kPad + 2;
  const int32_t h = lineHeight * static_cast<int32_t>(lines.size()) + 2 * kPad;
  int32_t left = form.Left + pointerX;
  int32_t top = form.Top + pointerY + kBelowPointer;
  if (top + h > form.Bottom) top = form.Top + pointerY - h - 2;
  left = std::max(form.Left, std::min(left, form.Right - w));
  top = std::max(form.Top, top);
  const Rect box = Rect::FromSize(left, top, w, h);
  Fill(target, box, RGB(255, 255, 225), clip);
  Frame1(target, box, RGB(118, 118, 118), RGB(118, 118, 118), clip);
  DrawCaption(target, Rect{box.Left + kPad + 1, box.Top + kPad, box.Right - kPad, box.Bottom - kPad}, text, font,
              vbBlack, vbLeftJustify, true, false, Intersect(clip, box));
}

}  // namespace

void Widget::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) { PaintChildren(target, x, y, clip); }

Rect Control::PaintClip(const Rect& containerClip, const Rect& box) const { return Intersect(containerClip, box); }

void Widget::PaintChildren(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  for (int pass = 0; pass < 2; ++pass) {
    const bool graphical = pass == 0;
    for (Control* child : children_) {
      if (!child->Visible() || child->IsGraphical() != graphical) continue;
      const int32_t cx = x + child->Left(), cy = y + child->Top();
      const Rect childClip = child->PaintClip(clip, Rect::FromSize(cx, cy, child->Width(), child->Height()));
      if (childClip.IsEmpty()) continue;
      child->Paint(target, cx, cy, childClip);
    }
  }
}

namespace {

// Whether a shown picture box among `children` paints every pixel of `clip`
// with its drawing (copied without a colour key, so nothing beneath shows).
bool DrawingCovers(const std::vector<Control*>& children, int32_t x, int32_t y, const Rect& clip) {
  for (Control* child : children) {
    if (!child->Visible()) continue;
    auto* box = dynamic_cast<PictureBox*>(child);
    if (box == nullptr) continue;
    const Surface& image = box->Image();
    if (image.IsEmpty() || image.IsLost()) continue;
    const int32_t cx = x + box->Left(), cy = y + box->Top();
    const Rect drawn = Intersect(Rect::FromSize(cx, cy, box->Width(), box->Height()),
                                 Rect::FromSize(cx, cy, image.Width(), image.Height()));
    if (clip.Left >= drawn.Left && clip.Top >= drawn.Top && clip.Right <= drawn.Right && clip.Bottom <= drawn.Bottom)
      return true;
  }
  return false;
}

}  // namespace

void Form::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  // A part of the window under the game screen alone (a new frame of it)
  // skips the back colour and the window's picture: the box's drawing
  // would cover them at once.
  if (!DrawingCovers(children_, x, y, clip)) {
    Fill(target, Rect::FromSize(x, y, width_, height_), backColor_, clip);
    if (picture_ && !picture_->IsEmpty()) {
      target.BltClipped(Rect::FromSize(x, y, picture_->Width(), picture_->Height()), *picture_, picture_->Bounds(),
                        clip);
    }
  }
  PaintChildren(target, x, y, clip);
  if (dropDown_ != nullptr && dropDown_->IsEffectivelyVisible()) dropDown_->PaintDropDown(target, clip);
  Rect outline;
  if (input::DragOutline(*this, outline)) {
    const Pixel key = PixelFromRgb(colourKey_);
    InvertFrame(target, Rect{outline.Left + x, outline.Top + y, outline.Right + x, outline.Bottom + y},
                input::kDragOutlineThickness, Intersect(clip, Rect::FromSize(x, y, width_, height_)),
                hasColourKey_ ? &key : nullptr);
  }
  std::string tip;
  int32_t tipX = 0, tipY = 0;
  if (input::ToolTip(*this, tip, tipX, tipY)) {
    PaintToolTip(target, Rect::FromSize(x, y, width_, height_), tip, tipX, tipY, clip);
  }
}

const Surface& Form::Render() {
  if (surface_.Width() != width_ || surface_.Height() != height_ || surface_.IsLost()) {
    surface_.Create(width_, height_);
  }
  Paint(surface_, 0, 0, surface_.Bounds());
  return surface_;
}

const Surface& Form::RenderArea(const Rect& area) {
  if (surface_.Width() != width_ || surface_.Height() != height_ || surface_.IsLost()) return Render();
  const Rect clip = Intersect(area, surface_.Bounds());
  if (!clip.IsEmpty()) Paint(surface_, 0, 0, clip);
  return surface_;
}

void Label::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  if (backStyle_ == vbOpaque) Fill(target, area, backColor_, clip);
  if (BorderStyle == 1) Frame1(target, area, vbBlack, vbBlack, clip);
  DrawCaption(target, area, caption_, font_, TextColour(*this, foreColor_), alignment_, true, false, clip);
}

void PictureBox::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  if (!image_->IsEmpty() && !image_->IsLost()) {
    target.BltClipped(Rect::FromSize(x, y, image_->Width(), image_->Height()), *image_, image_->Bounds(), clip);
  } else {
    Fill(target, Rect::FromSize(x, y, width_, height_), backColor_, clip);
  }
  PaintChildren(target, x, y, clip);
  if (BorderStyle == 1) SunkenBorder(target, Rect::FromSize(x, y, width_, height_), clip);
}

void Frame::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  Fill(target, area, backColor_, clip);
  const int32_t lineHeight = LineHeightOf(font_);
  if (BorderStyle != 0) {
    Rect box = area;
    box.Top += lineHeight / 2;
    Frame1(target, box, kShadowColour, kShadowColour, clip);
  }
  if (!caption_.empty()) {
    const int32_t w = TextWidthOf(font_, caption_);
    Fill(target, Rect::FromSize(x + 6, y, w + 4, lineHeight), backColor_, clip);
    DrawTextClipped(target, x + 8, y, caption_, font_, TextColour(*this, foreColor_), clip);
  }
  PaintChildren(target, x, y, clip);
}

void Image::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  if (!picture_ || picture_->IsEmpty()) return;
  if (Stretch) {
    target.BltClipped(Rect::FromSize(x, y, width_, height_), *picture_, picture_->Bounds(), clip);
  } else {
    target.BltClipped(Rect::FromSize(x, y, picture_->Width(), picture_->Height()), *picture_, picture_->Bounds(), clip);
  }
}

void Shape::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  Rect box = Rect::FromSize(x, y, width_, height_);
  if (shape_ == vbShapeSquare || shape_ == vbShapeCircle || shape_ == vbShapeRoundedSquare) {
    const int32_t side = std::min(width_, height_);
    box = Rect::FromSize(x + (width_ - side) / 2, y + (height_ - side) / 2, side, side);
  }
  const bool filled = fillStyle_ != 1;
  const bool outlined = borderStyle_ != 0;
  const bool oval = shape_ == vbShapeOval || shape_ == vbShapeCircle;
  if (oval) {
    if (backStyle_ == vbOpaque) Ellipse(target, box, true, backColor_, false, 0, 0, clip);
    Ellipse(target, box, filled, fillColor_, outlined, borderColor_, borderWidth_, clip);
    return;
  }
  if (backStyle_ == vbOpaque) Fill(target, box, backColor_, clip);
  if (filled) Fill(target, box, fillColor_, clip);
  if (outlined) {
    for (int i = 0; i < borderWidth_ && i * 2 < std::min(box.Width(), box.Height()); ++i) {
      Frame1(target, Rect{box.Left + i, box.Top + i, box.Right - i, box.Bottom - i}, borderColor_, borderColor_, clip);
    }
  }
}

void Line::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  // (x, y) is the bounding box's corner; the points are in the container's
  // coordinates.
  const int32_t ox = x - left_, oy = y - top_;
  ClippedLine(target, ox + x1_, oy + y1_, ox + x2_, oy + y2_, borderColor_, borderWidth_, clip);
}

void CommandButton::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  Fill(target, area, backColor_, clip);
  RaisedBorder(target, area, clip);
  if (HasFocus())
    Frame1(target, Rect{area.Left + 2, area.Top + 2, area.Right - 2, area.Bottom - 2}, kDarkColour, kDarkColour, clip);
  DrawCaption(target, Rect{area.Left + 3, area.Top, area.Right - 3, area.Bottom}, caption_, font_,
              TextColour(*this, foreColor_), vbCenter, true, true, clip);
}

void CheckBox::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  Fill(target, area, backColor_, clip);
  const Rect box = Rect::FromSize(x, y + (height_ - 13) / 2, 13, 13);
  Fill(target, box, value_ == vbGrayed ? kFaceColour : vbWhite, clip);
  Frame1(target, box, kDarkColour, kDarkColour, clip);
  if (value_ != vbUnchecked) {
    const int32_t mark = value_ == vbGrayed ? kShadowColour : vbBlack;
    ClippedLine(target, box.Left + 3, box.Top + 6, box.Left + 5, box.Top + 9, mark, 2, clip);
    ClippedLine(target, box.Left + 5, box.Top + 9, box.Left + 10, box.Top + 3, mark, 2, clip);
  }
  DrawCaption(target, Rect{area.Left + 17, area.Top, area.Right, area.Bottom}, caption_, font_,
              TextColour(*this, foreColor_), alignment_, true, true, clip);
}

void OptionButton::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  Fill(target, area, backColor_, clip);
  const Rect box = Rect::FromSize(x, y + (height_ - 13) / 2, 13, 13);
  Ellipse(target, box, true, vbWhite, true, kDarkColour, 1, clip);
  if (value_)
    Ellipse(target, Rect{box.Left + 4, box.Top + 4, box.Right - 4, box.Bottom - 4}, true, vbBlack, false, 0, 0, clip);
  DrawCaption(target, Rect{area.Left + 17, area.Top, area.Right, area.Bottom}, caption_, font_,
              TextColour(*this, foreColor_), alignment_, true, true, clip);
}

void TextBox::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  if (!Transparent) Fill(target, area, backColor_, clip);
  if (BorderStyle != 0) SunkenBorder(target, area, clip);
  const LinePlace place = Place();
  const Rect inner =
      Intersect(Rect{area.Left + 2, area.Top + place.ClipTop, area.Right - 2, area.Top + place.ClipBottom}, clip);
  const std::string shown = Shown();
  const int32_t colour = TextColour(*this, foreColor_);
  const int32_t lineHeight = LineHeightOf(font_);
  const bool bar = HasScrollBar();
  const std::vector<TextLine> lines = Lines(shown);
  // The lines shown keep the caret's line and column in view (a box with a
  // bar shows the lines its bar chose).
  const int32_t caret = Caret();
  const size_t caretLine = edit::LineOf(lines, caret);
  const size_t first = FirstShownLine(lines);
  if (bar) PaintInnerBar(target, Bar().Moved(x, y), IsEffectivelyEnabled(), clip);
  const Rect textClip =
      bar ? Intersect(Rect{inner.Left, inner.Top, area.Right - 2 - kInnerBarWidth, inner.Bottom}, clip) : inner;
  // As the desktop's boxes do, the selection and the caret show only while
  // the box has the focus; a selection hides the caret.
  const bool focused = HasFocus();
  const int32_t selectedFrom = selStart_;
  const int32_t selectedTo = focused ? selStart_ + selLength_ : selStart_;
  int32_t ty = area.Top + place.Top;
  for (size_t i = first; i < lines.size() && ty < area.Bottom; ++i) {
    // Only the part of the line the box shows is measured and drawn; the
    // caret and the selection's ends are placed within it (one outside it
    // stands outside the box).
    const PlacedLine placed = PlaceLine(lines, shown, i, area.Left);
    const LinePart part = placed.ShownPart(textClip.Left, textClip.Right);
    auto xOf = [&](int32_t position) { return Coordinate(placed.XOf(std::clamp(position, part.From, part.To))); };
    const std::string_view drawn(shown.data() + part.From, static_cast<size_t>(part.To - part.From));
    const int32_t penX = Coordinate(part.PenX);
    if (i == caretLine && focused && selLength_ == 0)
      Fill(target, Rect::FromSize(xOf(caret), ty, 1, lineHeight), colour, textClip);
    // A multi-line box draws a line whole while its cell fits (the tails
    // of its last line may reach into the margin); a one-line box's rows
    // hold all the ink its font has.
    if (MultiLine) {
      DrawTextClipped(target, penX, ty, drawn, font_, colour, textClip);
    } else {
      DrawLineInside(target, penX, ty, drawn, font_, colour, textClip);
    }
    // The selected characters of this line: the highlight behind them and
    // the same glyphs again in the highlighted text's colour, so they stand
    // exactly where the unselected text would.
    const int32_t from = std::max(selectedFrom, lines[i].Start);
    const int32_t to = std::min(selectedTo, lines[i].End);
    if (from < to) {
      const Rect band = Intersect(Rect{xOf(from), ty, xOf(to), ty + lineHeight}, textClip);
      Fill(target, band, kHighlightColour, textClip);
      DrawTextClipped(target, penX, ty, drawn, font_, kHighlightTextColour, band);
    }
    ty += lineHeight;
  }
}

void RichTextBox::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  if (!Transparent) Fill(target, area, backColor_, clip);
  if (BorderStyle != 0) SunkenBorder(target, area, clip);
  Settle();
  const int32_t right = area.Right - 2 - (barShown_ ? kInnerBarWidth : 0);
  const Rect inner = Intersect(Rect{area.Left + 2, area.Top + 2, right, area.Bottom - 2}, clip);
  if (barShown_) PaintInnerBar(target, Bar().Moved(x, y), IsEffectivelyEnabled(), clip);
  const int32_t lineHeight = std::max(1, LineHeightOf(font_));
  const size_t first = static_cast<size_t>(LineOf(viewStart_));
  const size_t last = std::min(lines_.size(), first + static_cast<size_t>(VisibleLines()));
  // As in a text box, the selection and the caret show only with the focus.
  const bool focused = HasFocus();
  const int32_t caret = Caret();
  const size_t caretLine = static_cast<size_t>(LineOf(caret));
  const int32_t selectedTo = focused ? selStart_ + selLength_ : selStart_;
  int32_t ty = area.Top + 2;
  for (size_t i = first; i < last; ++i) {
    const TextLine& line = lines_[i];
    // The line's runs of one colour; over its selected part, the highlight
    // and the same runs again in the highlighted text's colour, so the
    // selected characters stand exactly where they would unselected.
    const int32_t from = std::max(selStart_, line.Start);
    const int32_t to = std::min(selectedTo, line.End);
    const Rect band = from < to ? Intersect(Rect{area.Left + 3 + XInLine(line, from), ty,
                                                 area.Left + 3 + XInLine(line, to), ty + lineHeight},
                                            inner)
                                : Rect{0, 0, 0, 0};
    for (int pass = 0; pass < (band.IsEmpty() ? 1 : 2); ++pass) {
      if (pass == 1) Fill(target, band, kHighlightColour, inner);
      int32_t tx = area.Left + 3;
      int32_t runStart = line.Start;
      while (runStart < line.End) {
        int32_t runEnd = runStart + 1;
        const int32_t colour = colours_[static_cast<size_t>(runStart)];
        while (runEnd < line.End && colours_[static_cast<size_t>(runEnd)] == colour) ++runEnd;
        const std::string_view run(text_.data() + runStart, static_cast<size_t>(runEnd - runStart));
        const int32_t width = TextWidthOf(font_, run);
        if (pass == 0) {
          DrawTextClipped(target, tx, ty, run, font_, colour, inner, width);
        } else if (tx < band.Right && tx + width > band.Left) {
          DrawTextClipped(target, tx, ty, run, font_, kHighlightTextColour, band, width);
        }
        tx += width;
        runStart = runEnd;
      }
    }
    if (focused && selLength_ == 0 && i == caretLine) {
      Fill(target, Rect::FromSize(area.Left + 3 + XInLine(line, std::min(caret, line.End)), ty, 1, lineHeight),
           TextColour(*this, foreColor_), inner);
    }
    ty += lineHeight;
  }
}

void ListBox::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  Fill(target, area, backColor_, clip);
  SunkenBorder(target, area, clip);
  const bool bar = HasScrollBar();
  const int32_t rowsRight = area.Right - 2 - (bar ? kInnerBarWidth : 0);
  const Rect inner = Intersect(Rect{area.Left + 2, area.Top + 2, rowsRight, area.Bottom - 2}, clip);
  int32_t ty = area.Top + 2;
  for (int32_t i = topIndex_; i < ListCount() && ty < area.Bottom; ++i) {
    int32_t colour = TextColour(*this, foreColor_);
    if (i == listIndex_) {
      Fill(target, Rect{area.Left + 2, ty, rowsRight, ty + ItemHeight}, kHighlightColour, inner);
      colour = kHighlightTextColour;
    }
    DrawTextClipped(target, area.Left + 4, ty, items_[static_cast<size_t>(i)], font_, colour, inner);
    ty += ItemHeight;
  }
  if (bar) PaintInnerBar(target, Bar().Moved(x, y), IsEffectivelyEnabled(), clip);
}

void ComboBox::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const int32_t editHeight = style_ == vbComboSimple ? std::min(EditHeight, height_) : height_;
  const Rect edit = Rect::FromSize(x, y, width_, editHeight);
  Fill(target, edit, backColor_, clip);
  SunkenBorder(target, edit, clip);
  const LinePlace place = PlaceOneLine(font_, editHeight, true);
  const Rect inner =
      Intersect(Rect{edit.Left + 2, edit.Top + place.ClipTop, edit.Right - 2, edit.Top + place.ClipBottom}, clip);
  DrawLineInside(target, edit.Left + 4, edit.Top + place.Top, text_, font_, TextColour(*this, foreColor_), inner);
  if (style_ != vbComboSimple) {
    const int32_t side = std::min(editHeight, width_);
    const Rect arrow = Rect{edit.Right - side, edit.Top, edit.Right, edit.Bottom};
    Fill(target, arrow, kFaceColour, clip);
    RaisedBorder(target, arrow, clip);
    const int32_t cx = arrow.Left + arrow.Width() / 2, cy = arrow.Top + arrow.Height() / 2;
    for (int i = 0; i < 4; ++i) Fill(target, Rect{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}, vbBlack, clip);
    return;
  }
  const Rect list = Rect{x, y + editHeight, x + width_, y + height_};
  Fill(target, list, vbWhite, clip);
  SunkenBorder(target, list, clip);
  const Rect listInner = Intersect(Rect{list.Left + 1, list.Top + 1, list.Right - 1, list.Bottom - 1}, clip);
  int32_t ty = list.Top + 1;
  for (int32_t i = topIndex_; i < ListCount() && ty < list.Bottom; ++i) {
    int32_t colour = foreColor_;
    if (i == listIndex_) {
      Fill(target, Rect{list.Left + 1, ty, list.Right - 1, ty + ItemHeight}, kHighlightColour, listInner);
      colour = kHighlightTextColour;
    }
    DrawTextClipped(target, list.Left + 3, ty, items_[static_cast<size_t>(i)], font_, colour, listInner);
    ty += ItemHeight;
  }
}

void ComboBox::PaintDropDown(Surface& target, const Rect& clip) {
  const Rect r = DropRect();
  Fill(target, r, vbWhite, clip);
  Frame1(target, r, vbBlack, vbBlack, clip);
  const bool bar = DropHasScrollBar();
  const int32_t rowsRight = bar ? r.Right - kInnerBarWidth : r.Right - 1;
  if (bar) PaintInnerBar(target, DropBar(), true, clip);
  const Rect inner = Intersect(Rect{r.Left + 1, r.Top + 1, rowsRight, r.Bottom - 1}, clip);
  int32_t ty = r.Top + 1;
  for (int32_t i = topIndex_; i < ListCount() && ty < r.Bottom - 1; ++i) {
    int32_t colour = foreColor_;
    if (i == listIndex_) {
      Fill(target, Rect{r.Left + 1, ty, rowsRight, ty + ItemHeight}, kHighlightColour, inner);
      colour = kHighlightTextColour;
    }
    DrawTextClipped(target, r.Left + 3, ty, items_[static_cast<size_t>(i)], font_, colour, inner);
    ty += ItemHeight;
  }
}

void ScrollBar::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect area = Rect::FromSize(x, y, width_, height_);
  Fill(target, area, RGB(225, 225, 225), clip);
  const int32_t arrow = ArrowSize();
  const Rect first = vertical_ ? Rect::FromSize(x, y, width_, arrow) : Rect::FromSize(x, y, arrow, height_);
  const Rect second = vertical_ ? Rect::FromSize(x, y + height_ - arrow, width_, arrow)
                                : Rect::FromSize(x + width_ - arrow, y, arrow, height_);
  const bool enabled = IsEffectivelyEnabled();
  ArrowButton(target, first, vertical_ ? ArrowUp : ArrowLeft, enabled, clip);
  ArrowButton(target, second, vertical_ ? ArrowDown : ArrowRight, enabled, clip);
  Rect thumb = ThumbRect();
  thumb = Rect{thumb.Left + x, thumb.Top + y, thumb.Right + x, thumb.Bottom + y};
  if (IsEffectivelyEnabled() && !thumb.IsEmpty()) {
    Fill(target, thumb, kFaceColour, clip);
    RaisedBorder(target, thumb, clip);
  }
}

void TabControl::Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) {
  const Rect body = Rect{x, y + TabHeight, x + width_, y + height_};
  Fill(target, Rect::FromSize(x, y, width_, height_), backColor_, clip);
  RaisedBorder(target, body, clip);
  for (int i = 0; i < tabs_ && width_ > 0; ++i) {
    const int32_t left = x + static_cast<int32_t>(static_cast<int64_t>(width_) * i / tabs_);
    const int32_t right = x + static_cast<int32_t>(static_cast<int64_t>(width_) * (i + 1) / tabs_);
    const Rect header = Rect{left, y + (i == tab_ ? 0 : 2), right, y + TabHeight + (i == tab_ ? 1 : 0)};
    Fill(target, header, backColor_, clip);
    RaisedBorder(target, header, clip);
    DrawCaption(target, header, captions_[static_cast<size_t>(i)], font_, TextColour(*this, foreColor_), vbCenter,
                false, true, Intersect(header, clip));
  }
  PaintChildren(target, x, y, clip);
}

}  // namespace platform
