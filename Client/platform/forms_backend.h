// What a display backend implements for the forms, and the input delivery
// functions it calls. The headless backend (tests) and the SDL backend (the
// player's windows) are two implementations of DisplayBackend; the forms never
// know which one runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/forms.h"

namespace platform {

// A modal message or input box (our own form: the icon its flags ask for, a
// prompt label wrapped to its whole height, buttons and, for an input box, a
// text box). The backend shows it like any form; the
// headless backend answers it from the test's responder.
class DialogForm : public Form {
 public:
  enum class Kind { Message, Input };
  DialogForm(Kind kind, std::string prompt, std::string title, int flags, std::string defaultText);
  ~DialogForm() override;

  Kind DialogKind() const { return kind_; }
  bool IsBox() const override { return true; }
  const std::string& Prompt() const { return prompt_; }
  const std::string& Title() const { return title_; }
  int Flags() const { return flags_; }
  const std::string& DefaultText() const { return defaultText_; }
  // The answers its buttons give, left to right (vbOK, vbCancel, ...).
  const std::vector<int>& Buttons() const { return buttonResults_; }
  int DefaultResult() const;
  // The text box of an input box (nullptr for a message box).
  TextBox* Input() { return input_.get(); }
  // Answers as if the button of that result was clicked (with the input
  // box's text as it is); false when the box has no such button.
  bool Answer(int result);
  bool Answered() const { return answered_; }
  int Result() const { return result_; }

 private:
  Kind kind_;
  std::string prompt_;
  std::string title_;
  int flags_;
  std::string defaultText_;
  std::vector<int> buttonResults_;
  std::unique_ptr<PictureBox> iconBox_;
  std::unique_ptr<Label> promptLabel_;
  std::unique_ptr<TextBox> input_;
  std::vector<std::unique_ptr<CommandButton>> buttons_;
  bool answered_ = false;
  int result_ = 0;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;
  // Opens the display; false when it cannot (no display), and then
  // StartError() says why in a sentence.
  virtual bool Start() = 0;
  virtual std::string StartError() const { return std::string("the ") + Name() + " display cannot start"; }
  virtual void Stop() {}

  // A form became visible / was hidden / is being destroyed / changed its
  // caption, geometry, translucency or z-order.
  virtual void FormShown(Form&) {}
  virtual void FormHidden(Form&) {}
  virtual void FormDestroyed(Form&) {}
  virtual void FormChanged(Form&) {}
  // Code gave the form the focus: its window comes to the front and takes
  // the keyboard.
  virtual void FormFocused(Form&) {}
  // Something on the form needs repainting.
  virtual void FormInvalidated(Form&) {}
  // Only `area` of the form (form coordinates) needs repainting; a backend
  // that cannot paint part of a window repaints the whole.
  virtual void FormAreaInvalidated(Form& form, const Rect& /*area*/) { FormInvalidated(form); }
  // The pointer shape to show over the form now.
  virtual void SetPointer(Form&, int /*mousePointer*/, const Picture& /*icon*/) {}

  // A modal loop (modal form, message box) found nothing to do: wait a
  // little for input (the headless backend advances the clock by 1 ms).
  virtual void WaitForInput() = 0;
  // A message or input box is open: called once when it opens (it may be
  // answered there), then before each turn of its DoEvents loop until it is
  // answered, and once when it closes with its result.
  virtual void DialogOpened(DialogForm&) {}
  virtual void DialogIdle(DialogForm&) {}
  virtual void DialogClosed(DialogForm&, int /*result*/) {}

  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;

  // The desktop's clipboard, as game text (SetClipboardText in forms.h).
  virtual void SetClipboardText(std::string_view text) = 0;
  virtual std::string ClipboardText() = 0;
};

// The running backend (the headless one until another is selected).
DisplayBackend& Backend();
// Makes a backend available to SelectBackend (the SDL backend registers its
// factory; the headless one is built in). The factory's backend lives for
// the rest of the run.
void RegisterDisplayBackend(BackendKind kind, DisplayBackend* (*factory)());
// The built-in headless backend.
DisplayBackend& HeadlessDisplayBackend();

namespace input {
// Input as the backend receives it, in form client coordinates. Each runs
// at once: the hit test, the pointer capture (the control pressed keeps the
// pointer until the release), focus, the control's own behaviour and its
// events. A disabled form or control receives nothing. `clicks` is 2 for the
// second press of a double click.
void MouseDown(Form& form, int32_t x, int32_t y, int button, int shift, int clicks = 1);
void MouseMove(Form& form, int32_t x, int32_t y, int buttons, int shift);
void MouseUp(Form& form, int32_t x, int32_t y, int button, int shift);
// A key goes down/up: KeyDown, with KeyPreview to the form first, then to the
// focused control (or the form when none). Enter and Escape click the
// Default and Cancel buttons.
void KeyDown(Form& form, int keyCode, int shift);
void KeyUp(Form& form, int keyCode, int shift);
// A typed character (Windows-1252 code 1..255).
void KeyPress(Form& form, int keyAscii);
// The wheel over a list box scrolls it by `rows` (negative: up); over an
// open drop-down list (or its combo box) it scrolls that list.
void MouseWheel(Form& form, int32_t x, int32_t y, int rows);
// True while the press being delivered is the second of a double click.
bool PressIsSecondOfDoubleClick();
// A key came up with no form to receive it (the held-key state forgets it).
void ReleaseKey(int keyCode);
// The close box: Unload with vbFormControlMenu (QueryUnload may refuse).
void CloseBox(Form& form);
// The widget at (x, y) of the form (the form itself when no control is
// there); disabled controls are found too (they swallow the input).
Widget& HitTest(Form& form, int32_t x, int32_t y);

// While an automatic drag is under way, its form shows an outline of the
// source's size that follows the pointer, at the offset where the source was
// grabbed: a border of this many pixels, inverted, above every control.
inline constexpr int32_t kDragOutlineThickness = 2;
// The outline the form shows now, in form coordinates (it may lie partly
// outside the form); false when it shows none.
bool DragOutline(const Form& form, Rect& outline);
// The form was hidden, or the drag's source is being destroyed: the outline
// goes for the rest of that drag (the drag itself and its events go on), and
// so does a tooltip shown on that form or for that control.
void HideDragOutline(const Form& form);
void ControlGone(const Control& control);

// Tooltips: when the pointer rests this long on a control whose
// ToolTipText is not empty (pump timers, so the fake clock drives it), the
// form shows the text in a box by the pointer, above every control; a move,
// a press, a key or the wheel hides it.
inline constexpr int32_t kToolTipDelay = 500;
// The tooltip the form shows now: its text and the pointer it rests at
// (form coordinates); false when it shows none.
bool ToolTip(const Form& form, std::string& text, int32_t& x, int32_t& y);
// The pointer left the form's window: its tooltip goes.
void PointerLeft(const Form& form);
}  // namespace input

// Finds a live widget by its id (nullptr when destroyed).
Widget* FindWidget(uint64_t id);
// The same for a control (nullptr when destroyed or when the id is a form's).
Control* FindControl(uint64_t id);

}  // namespace platform
