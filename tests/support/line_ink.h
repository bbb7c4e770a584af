// Whether the text of a one-line box is drawn whole inside it, judged by
// its pixels. Header only: the controls' tests and the render check over
// every window share it.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_text.h"

namespace testsupport {

// The most common pixel of a part of a picture.
inline platform::Pixel CommonPixel(const platform::Surface& s, const platform::Rect& r) {
  std::map<platform::Pixel, int64_t> counts;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) ++counts[s.GetPixel(x, y)];
  if (counts.empty()) return 0;
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// How many rows the ink of every printable character of the game's
// character set covers in one line of `font`.
inline int32_t CharacterSetInkHeight(const platform::FontInfo& font) {
  std::string line;
  for (int b = 0x20; b <= 0xFF; ++b) {
    // Not DEL, nor the five codes Windows-1252 leaves undefined.
    if (b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    line.push_back(static_cast<char>(b));
  }
  const int32_t cell = platform::LineHeightOf(font);
  platform::Surface sheet;
  sheet.Create(platform::TextWidthOf(font, line) + 2 * cell, 4 * cell);
  sheet.Fill(platform::Color(0, 0, 0));
  platform::DrawTextClipped(sheet, cell, cell, line, font, 0xFFFFFF, sheet.Bounds());
  int32_t top = sheet.Height(), bottom = 0;
  for (int32_t y = 0; y < sheet.Height(); ++y)
    for (int32_t x = 0; x < sheet.Width(); ++x)
      if (sheet.GetPixel(x, y) != 0) {
        top = std::min(top, y);
        bottom = y + 1;
        break;
      }
  return std::max(0, bottom - top);
}

// The text of a one-line box drawn whole: the box is painted alone and its
// text compared with the same text drawn on a sheet that clips nothing.
// Every pixel of that text in the columns the box shows text in must be
// there, inside the box's rows (inside its border when it has one); where
// the ink of the font's whole character set leaves the box a row to spare
// above and below, the text keeps off the box's top and bottom rows too.
// A box with the focus is left out (its caret and selection change the
// pixels), and so is a disabled one (its text is greyed).
inline std::string OneLineTextCut(const platform::TextBox& box) {
  const std::string& text = box.Text();
  if (box.MultiLine || text.empty() || text.find('\n') != std::string::npos || box.HasFocus() ||
      !box.IsEffectivelyEnabled())
    return "";
  const std::string shown = box.PasswordChar != 0 ? std::string(text.size(), box.PasswordChar) : text;
  const platform::FontInfo& font = box.Font();
  const int32_t cell = platform::LineHeightOf(font);
  const int32_t m = 2 * cell;
  platform::Surface sheet;
  sheet.Create(box.Width() + 2 * m, box.Height() + 2 * m);
  sheet.Fill(platform::Color(255, 0, 255));
  const_cast<platform::TextBox&>(box).Paint(sheet, m, m, sheet.Bounds());
  const int32_t border = box.BorderStyle != 0 ? 2 : 0;
  // Where the box shows text: its rows inside the border, its columns
  // inside its margin (a long line is cut at the sides on purpose).
  const platform::Rect area{m + 2, m + border, m + box.Width() - 2, m + box.Height() - border};
  if (area.IsEmpty()) return "";
  const platform::Pixel ground = CommonPixel(sheet, area);
  platform::Surface ref;
  ref.Create(platform::TextWidthOf(font, shown) + 2 * m, 3 * cell + 2 * m);
  ref.Fill(platform::Color::FromPixel(ground));
  platform::DrawTextClipped(ref, m, m + cell, shown, font, box.ForeColor(), ref.Bounds());
  auto refAt = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= ref.Width() || y >= ref.Height()) return ground;
    return ref.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
  };
  std::vector<std::pair<int32_t, int32_t>> boxInk, refInk;
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x)
      if (sheet.GetPixel(x, y) != ground) boxInk.emplace_back(x, y);
  for (int32_t y = 0; y < ref.Height(); ++y)
    for (int32_t x = 0; x < ref.Width(); ++x)
      if (ref.GetPixel(x, y) != ground) refInk.emplace_back(x, y);
  if (refInk.empty()) return "";
  if (boxInk.empty()) return "text not drawn";
  // The text's place in the box: an offset that lays the unclipped text
  // over every pixel the box drew.
  const auto [x0, y0] = boxInk.front();
  int64_t fewestMissing = -1;
  platform::Rect missingAt{0, 0, 0, 0};
  for (const auto& [rx, ry] : refInk) {
    if (ref.GetPixel(rx, ry) != sheet.GetPixel(x0, y0)) continue;
    const int32_t dx = x0 - rx, dy = y0 - ry;
    const bool laidOver = std::all_of(boxInk.begin(), boxInk.end(), [&](const auto& p) {
      return refAt(int64_t{p.first} - dx, int64_t{p.second} - dy) == sheet.GetPixel(p.first, p.second);
    });
    if (!laidOver) continue;
    // Every pixel of the text in the columns shown, drawn.
    int64_t missing = 0;
    platform::Rect at{0, 0, 0, 0};
    int32_t inkTop = INT32_MAX, inkBottom = INT32_MIN;
    for (const auto& [qx, qy] : refInk) {
      const int32_t x = qx + dx, y = qy + dy;
      if (x < area.Left || x >= area.Right) continue;
      inkTop = std::min(inkTop, y);
      inkBottom = std::max(inkBottom, y + 1);
      const bool drawn = y >= area.Top && y < area.Bottom && sheet.GetPixel(x, y) == ref.GetPixel(qx, qy);
      if (drawn) continue;
      ++missing;
      at = at.IsEmpty() ? platform::Rect::FromSize(x, y, 1, 1)
                        : platform::Rect{std::min(at.Left, x), std::min(at.Top, y), std::max(at.Right, x + 1),
                                         std::max(at.Bottom, y + 1)};
    }
    if (missing == 0) {
      if (CharacterSetInkHeight(font) > area.Height() - 2) return "";
      if (inkTop > area.Top && inkBottom < area.Bottom) return "";
      return "text touches the box's " + std::string(inkTop <= area.Top ? "top" : "bottom") + " row (ink in rows " +
             std::to_string(inkTop - m) + " to " + std::to_string(inkBottom - m) + " of " +
             std::to_string(box.Height()) + ")";
    }
    if (fewestMissing < 0 || missing < fewestMissing) {
      fewestMissing = missing;
      missingAt = at;
    }
  }
  if (fewestMissing < 0) return "text drawn unlike the same text unclipped";
  return std::to_string(fewestMissing) + " px of its glyphs cut (box rows " + std::to_string(missingAt.Top - m) +
         " to " + std::to_string(missingAt.Bottom - m) + ")";
}

}  // namespace testsupport
