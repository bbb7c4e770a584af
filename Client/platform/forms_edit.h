// What the text and rich text boxes share of editing as the desktop's boxes
// do: where the caret keys lead, the word a double click selects, the keys
// of the clipboard, and what of the clipboard's text a box takes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"

namespace platform::edit {

// The position one character left or right of `position`; a "\r\n" line
// break counts as one character.
int32_t StepLeft(std::string_view text, int32_t position);
int32_t StepRight(std::string_view text, int32_t position);

// The laid-out line that holds `position` (the last one starting at or
// before it).
size_t LineOf(const std::vector<TextLine>& lines, int32_t position);

// A box's text as laid out, for the caret keys: `xOf` gives where a
// position of a line is drawn (pixels from the line's left), `positionAt`
// the position of a line nearest to such an x.
struct CaretLayout {
  std::string_view text;
  const std::vector<TextLine>* lines = nullptr;
  bool multiLine = false;
  std::function<int32_t(const TextLine&, int32_t position)> xOf;
  std::function<int32_t(const TextLine&, int32_t x)> positionAt;
};

// The arrows, Home and End.
bool IsCaretKey(int keyCode);

// Where a caret key (the arrows, Home, End) takes the caret of the selection
// [selStart, selStart + selLength) whose moving end is `caret`; false for
// any other key. With Shift the selection then runs from its other end to
// there; without, a Left or Right ends a selection at its own left or right
// end, and the others go from the caret. In a multi-line box Home and End
// keep to the caret's line unless Ctrl is held, and Up and Down go to the
// nearest place of the line above or below; a single-line box has no Up or
// Down.
bool CaretTarget(const CaretLayout& layout, int keyCode, int shift, int32_t selStart, int32_t selLength, int32_t caret,
                 int32_t& to);

// The word a double click at `at` selects, within the line [lineStart,
// lineEnd): the word (letters and signs up to a space) with the spaces that
// follow it, or the run of spaces the click is on. A click past the line's
// end takes its last character.
void WordAround(std::string_view text, int32_t lineStart, int32_t lineEnd, int32_t at, int32_t& from, int32_t& to);

// The keys the desktop's boxes give to the clipboard. Ctrl+C, Ctrl+X, Ctrl+V
// and Ctrl+A come as typed characters (their control codes), Ctrl+Insert,
// Shift+Insert and Shift+Delete as keys.
enum class Command { None, Copy, Cut, Paste, SelectAll };
Command CommandOfCharacter(int keyAscii);
Command CommandOfKey(int keyCode, int shift);

// What a box takes of the clipboard's text: at most kMaxPasteLength
// characters; in a single-line box only the text before the first line
// break; in a multi-line one every line break ("\r\n", "\n" or "\r") as
// "\r\n"; a tab as a space, and no other control character.
std::string PastedText(std::string_view clipboard, bool multiLine);

// `with` cut to at most `room` characters, never between the two
// characters of a "\r\n".
std::string_view CutToRoom(std::string_view with, int64_t room);

}  // namespace platform::edit
