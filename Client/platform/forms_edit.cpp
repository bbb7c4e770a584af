/*
 * Works out where a caret key, a double click or a paste leads, as plain arithmetic on byte
 * positions, and leaves it to the caller to move the caret or change the text. Nothing is kept
 * between calls. For a caret key the lines already laid out are searched for the caret's line, and
 * the layout's two callbacks turn a position into an x and back. Pasted text is first normalised,
 * then cut to length by the same function that fits text into a given room.
 */
#include "platform/forms_edit.h"

#include <algorithm>

namespace platform::edit {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The range test comes first, so StepLeft may pass -1 when the caret is at 1.
bool BreakPairAt(std::string_view text, int32_t position) {
  return position >= 0 && static_cast<size_t>(position) + 1 < text.size() &&
         text[static_cast<size_t>(position)] == '\r' && text[static_cast<size_t>(position) + 1] == '\n';
}

}  // namespace

int32_t StepLeft(std::string_view text, int32_t position) {
  if (position <= 0) return 0;
  // In "a\r\nb" a step from 3 finds the pair at 1 and lands on 1.
  return BreakPairAt(text, position - 2) ? position - 2 : position - 1;
}

int32_t StepRight(std::string_view text, int32_t position) {
  const int32_t size = static_cast<int32_t>(text.size());
  if (position >= size) return size;
  return BreakPairAt(text, position) ? position + 2 : position + 1;
}

size_t LineOf(const std::vector<TextLine>& lines, int32_t position) {
  auto after = std::upper_bound(lines.begin(), lines.end(), position,
                                [](int32_t p, const TextLine& line) { return p < line.Start; });
  return after == lines.begin() ? 0 : static_cast<size_t>(after - lines.begin()) - 1;
}

bool IsCaretKey(int keyCode) {
  return keyCode == vbKeyLeft || keyCode == vbKeyRight || keyCode == vbKeyUp || keyCode == vbKeyDown ||
         keyCode == vbKeyHome || keyCode == vbKeyEnd;
}

bool CaretTarget(const CaretLayout& layout, int keyCode, int shift, int32_t selStart, int32_t selLength, int32_t caret,
                 int32_t& to) {
  const bool extend = (shift & vbShiftMask) != 0;
  const bool ctrl = (shift & vbCtrlMask) != 0;
  const int32_t size = static_cast<int32_t>(layout.text.size());
  const std::vector<TextLine>& lines = *layout.lines;
  const bool haveLines = !lines.empty();
  const TextLine& line = haveLines ? lines[LineOf(lines, caret)] : TextLine{};
  switch (keyCode) {
    case vbKeyLeft: to = !extend && selLength > 0 ? selStart : StepLeft(layout.text, caret); return true;
    case vbKeyRight: to = !extend && selLength > 0 ? selStart + selLength : StepRight(layout.text, caret); return true;
    case vbKeyHome: to = layout.multiLine && !ctrl && haveLines ? line.Start : 0; return true;
    case vbKeyEnd: to = layout.multiLine && !ctrl && haveLines ? line.End : size; return true;
    case vbKeyUp:
    case vbKeyDown: {
      if (!layout.multiLine) return false;
      // On the first or last line the key still counts as handled, with the caret left where it
      // is.
      to = caret;
      if (!haveLines) return true;
      const size_t at = LineOf(lines, caret);
      if (keyCode == vbKeyUp ? at == 0 : at + 1 >= lines.size()) return true;
      const TextLine& target = lines[keyCode == vbKeyUp ? at - 1 : at + 1];
      to = std::clamp(layout.positionAt(target, layout.xOf(line, caret)), target.Start, target.End);
      return true;
    }
    default: return false;
  }
}

void WordAround(std::string_view text, int32_t lineStart, int32_t lineEnd, int32_t at, int32_t& from, int32_t& to) {
  if (lineEnd <= lineStart) {
    from = to = lineStart;
    return;
  }
  // An empty line has returned above, since the upper bound here would otherwise fall below the
  // lower one. In "ab  cd" a click at 1 selects 0 to 4, a click at 2 selects 2 to 4.
  at = std::clamp(at, lineStart, lineEnd - 1);
  auto space = [&](int32_t p) { return IsSpace(text[static_cast<size_t>(p)]); };
  const bool onSpace = space(at);
  from = at;
  while (from > lineStart && space(from - 1) == onSpace) --from;
  to = at + 1;
  while (to < lineEnd && space(to) == onSpace) ++to;
  if (!onSpace) {
    while (to < lineEnd && space(to)) ++to;
  }
}

Command CommandOfCharacter(int keyAscii) {
  switch (keyAscii) {
    case 1: return Command::SelectAll;  // Ctrl+A
    case 3: return Command::Copy;       // Ctrl+C
    case 22: return Command::Paste;     // Ctrl+V
    case 24: return Command::Cut;       // Ctrl+X
    default: return Command::None;
  }
}

Command CommandOfKey(int keyCode, int shift) {
  // The comparisons are exact, so Ctrl+Shift+Insert is no command.
  const int held = shift & (vbShiftMask | vbCtrlMask | vbAltMask);
  if (keyCode == vbKeyInsert && held == vbCtrlMask) return Command::Copy;
  if (keyCode == vbKeyInsert && held == vbShiftMask) return Command::Paste;
  if (keyCode == vbKeyDelete && held == vbShiftMask) return Command::Cut;
  return Command::None;
}

std::string PastedText(std::string_view clipboard, bool multiLine) {
  std::string out;
  for (size_t i = 0; i < clipboard.size() && out.size() < static_cast<size_t>(kMaxPasteLength); ++i) {
    const char c = clipboard[i];
    if (c == '\r' || c == '\n') {
      if (!multiLine) break;
      if (c == '\r' && i + 1 < clipboard.size() && clipboard[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\t') {
      out += ' ';
    } else if (static_cast<unsigned char>(c) >= 32) {
      // The unsigned cast keeps codes from 128 up, which are negative where char is signed.
      out += c;
    }
  }
  // A line break adds two characters, so the loop can overshoot the limit by one; the cut then
  // drops that whole break.
  return std::string(CutToRoom(out, kMaxPasteLength));
}

std::string_view CutToRoom(std::string_view with, int64_t room) {
  if (room <= 0) return {};
  if (static_cast<int64_t>(with.size()) <= room) return with;
  size_t keep = static_cast<size_t>(room);
  // The text is longer than room here, so with[keep] exists. "ab\r\n" with room 3 keeps 2.
  if (with[keep - 1] == '\r' && with[keep] == '\n') --keep;
  return with.substr(0, keep);
}

}  // namespace platform::edit
