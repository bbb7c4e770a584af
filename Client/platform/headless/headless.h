// The headless backend as tests drive it: input aimed at forms and controls,
// the answers to message and input boxes, the screen size and the pointer.
//
// Input comes in two forms. The plain functions run at once, through the
// same hit test, capture, focus and key-preview rules as real input. The
// Post... functions queue the same input for a later DoEvents, in order with
// every other posted event, as real input arrives; their target is found
// again when they run (a control or form destroyed meanwhile gets nothing).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"

namespace platform::headless {

// --- Input, now ----------------------------------------------------------------
// A press and release at the centre of the control (whatever lies on top
// there receives it, as on a screen).
void Click(Control& control, int button = vbLeftButton, int shift = 0);
void DoubleClick(Control& control);
void MouseDown(Form& form, int32_t x, int32_t y, int button = vbLeftButton, int shift = 0);
void MouseMove(Form& form, int32_t x, int32_t y, int buttons = 0, int shift = 0);
void MouseUp(Form& form, int32_t x, int32_t y, int button = vbLeftButton, int shift = 0);
// Key down, then the typed character when the key types one (letters,
// digits, space, Enter, Escape, Backspace, Tab; Ctrl with a letter types its
// control code, Ctrl+C 3), then key up. The clipboard (SetClipboardText in
// forms.h) is a text in memory that tests may set and read.
void PressKey(Form& form, int keyCode, int shift = 0);
void KeyDown(Form& form, int keyCode, int shift = 0);
void KeyUp(Form& form, int keyCode, int shift = 0);
// One key press per character (UTF-8 in, Windows-1252 codes out; a
// character with no code types "?").
void TypeText(Form& form, std::string_view utf8);
void CloseBox(Form& form);

// --- Input, posted ------------------------------------------------------------------
void PostClick(Control& control, int button = vbLeftButton, int shift = 0);
void PostMouseDown(Form& form, int32_t x, int32_t y, int button = vbLeftButton, int shift = 0);
void PostMouseMove(Form& form, int32_t x, int32_t y, int buttons = 0, int shift = 0);
void PostMouseUp(Form& form, int32_t x, int32_t y, int button = vbLeftButton, int shift = 0);
void PostKey(Form& form, int keyCode, int shift = 0);
void PostText(Form& form, std::string_view utf8);
void PostCloseBox(Form& form);

// --- Message and input boxes -------------------------------------------------------

// Every box shown, in order.
struct DialogRecord {
  bool input = false;  // an input box
  std::string prompt;
  std::string title;
  int flags = 0;
  std::string defaultText;
  int depth = 0;     // DoEventsDepth() when it opened
  int32_t left = 0;  // where it opened on the screen
  int32_t top = 0;
  int result = 0;                  // the answer (vbOK, vbYes, ...), 0 while open
  std::string text;                // an input box's text when answered
  bool answeredByDefault = false;  // no scripted answer was waiting
};

// One scripted answer. result 0 means the box's default button.
struct DialogAnswer {
  int result = 0;
  bool setText = false;  // input boxes: replace the text before answering
  std::string text;
  int pumpsFirst = 0;  // DoEvents runs inside the box before it is answered
};

// While a responder lives, boxes take its answers in order; a box that finds
// none waiting is answered with its default button (and so marked). Without
// a responder every box is answered with its default button at once. Boxes
// are recorded in both cases (DialogLog()).
class DialogResponder {
 public:
  DialogResponder();
  ~DialogResponder();
  DialogResponder(const DialogResponder&) = delete;
  DialogResponder& operator=(const DialogResponder&) = delete;

  // Answer the next box with this button, after letting the pump run.
  void Answer(int result, int pumpsFirst = 0);
  // Answer the next input box with OK and this text.
  void AnswerText(std::string text, int pumpsFirst = 0);
  void Add(DialogAnswer answer);
  // Answers not used yet.
  size_t Pending() const { return answers_.size(); }
  // Boxes shown while this responder was installed.
  const std::vector<DialogRecord>& Shown() const { return shown_; }

 private:
  friend class HeadlessDisplay;
  std::deque<DialogAnswer> answers_;
  std::vector<DialogRecord> shown_;
};

// Every box shown since the last ClearDialogLog(), responder or not.
const std::vector<DialogRecord>& DialogLog();
void ClearDialogLog();

// --- Screen and pointer -----------------------------------------------------------
void SetScreenSize(int32_t width, int32_t height);  // 1024 x 768 at start
// The pointer last shown (MousePointer value) and over which form.
int LastPointer();
// The form the display was last asked to give the keyboard (0: none yet).
uint64_t LastFocusedForm();

// --- Repainting ---------------------------------------------------------------------
// How many times the form asked the display to draw it again (a screen
// would render it at its next turn); counted from the form's creation.
uint64_t RepaintRequests(const Form& form);
// How many times the form's picture went to the screen: once when shown,
// then at most once per turn of the pump, and only after it asked to be
// drawn again; counted from the form's creation.
uint64_t Presents(const Form& form);

}  // namespace platform::headless
