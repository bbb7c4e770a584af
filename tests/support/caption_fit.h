// Whether a control's caption can be read whole where the control draws it,
// in the font it is drawn with. Header only: the window tests and the render
// check over every window share it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_text.h"

namespace testsupport {

// Where a captioned control draws its caption: the text area's width and
// height (check and option boxes keep 17 pixels for their box, buttons 3 on
// each side, a frame draws its caption from 8 pixels in on one line).
struct CaptionArea {
  int32_t width = 0;
  int32_t height = 0;
  bool wraps = true;
};

inline CaptionArea AreaOf(const platform::CaptionedControl& c) {
  if (dynamic_cast<const platform::CheckBox*>(&c) != nullptr ||
      dynamic_cast<const platform::OptionButton*>(&c) != nullptr)
    return {c.Width() - 17, c.Height(), true};
  if (dynamic_cast<const platform::CommandButton*>(&c) != nullptr) return {c.Width() - 6, c.Height(), true};
  if (dynamic_cast<const platform::Frame*>(&c) != nullptr) return {c.Width() - 8, c.Height(), false};
  return {c.Width(), c.Height(), true};
}

// Why a caption cannot be read whole in its control ("" when it can): it
// wraps to more lines than the control's height shows, or a line that does
// not wrap is wider than the control. The last line needs the font's em
// height, not its whole cell: the gap the cell keeps below the letters may
// be cut off without hiding any of them.
inline std::string UnreadableBecause(const platform::CaptionedControl& c) {
  const CaptionArea area = AreaOf(c);
  const std::string& text = c.Caption();
  const auto lines = platform::LayoutLines(c.Font(), text, area.wraps ? area.width : 0);
  const int32_t lineHeight = platform::LineHeightOf(c.Font());
  const auto em = static_cast<int32_t>(std::lround(c.Font().Size * 96.0 / 72.0));
  const int32_t needed = lineHeight * (static_cast<int32_t>(lines.size()) - 1) + std::min(lineHeight, em);
  std::string why;
  if (needed > area.height) {
    why += std::to_string(lines.size()) + " lines of " + std::to_string(lineHeight) + " px in " +
           std::to_string(area.height) + " px; ";
  }
  for (const platform::TextLine& line : lines) {
    const std::string_view part(text.data() + line.Start, static_cast<size_t>(line.End - line.Start));
    const int32_t w = platform::TextWidthOf(c.Font(), part);
    if (w > area.width) {
      why += "\"" + std::string(part) + "\" is " + std::to_string(w) + " px in " + std::to_string(area.width) + " px; ";
    }
  }
  return why;
}

// Every captioned control under a container, nested ones included.
inline void CollectCaptioned(platform::Widget& container, std::vector<platform::CaptionedControl*>& out) {
  for (platform::Control* child : container.Children()) {
    if (auto* captioned = dynamic_cast<platform::CaptionedControl*>(child)) out.push_back(captioned);
    CollectCaptioned(*child, out);
  }
}

}  // namespace testsupport
