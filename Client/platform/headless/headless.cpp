// The headless display: forms live, render into their surfaces and fire
// their events, but nothing is shown. Input comes from the test; message and
// input boxes are answered by the installed responder.
#include "platform/headless/headless.h"

#include <map>
#include <set>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/forms_backend.h"
#include "platform/pump.h"
#include "platform/text.h"

namespace platform {
namespace headless {

// Holds the display state in memory: open boxes, the dialog log, the clipboard, repaint and
// present counts. One instance, from Display(), serves both as the backend the forms call and as
// the store the test functions read and set. Input functions pass through the input:: calls, whose
// handlers may unload or destroy the target, so they keep ids and look the form up again before
// each further step. A box passes through DialogOpened, DialogIdle and DialogClosed, joined by an
// entry in `open` under its id; a repaint request waits in `dirty` until PresentDirty or FormShown
// settles it.
class HeadlessDisplay : public DisplayBackend {
 public:
  const char* Name() const override { return "headless"; }
  bool Start() override { return true; }
  // A sleep rather than a blocking wait, since no device exists that could end one.
  void WaitForInput() override { platform::Sleep(1); }
  int32_t ScreenWidth() const override { return screenWidth; }
  int32_t ScreenHeight() const override { return screenHeight; }
  // The clipboard is a text in memory, empty at start.
  void SetClipboardText(std::string_view text) override { clipboard.assign(text); }
  std::string ClipboardText() override { return clipboard; }
  void SetPointer(Form&, int pointer, const Picture&) override { lastPointer = pointer; }
  // Presents as a screen would: a form shown is presented at once, a form
  // that asked to be drawn again at the next turn of the pump while it is
  // visible, however often it asked in between.
  void FormShown(Form& form) override {
    ++presents[form.Id()];
    // Showing settles a waiting repaint: a form invalidated and then shown counts one present, not
    // two.
    dirty.erase(form.Id());
  }
  // Each request counts in `repaints`, but the set holds an id once: three requests before the
  // next PresentDirty give three repaints and one present.
  void FormInvalidated(Form& form) override {
    ++repaints[form.Id()];
    dirty.insert(form.Id());
    // Registered at the first request and kept from then on; 0 means not yet registered. Capturing
    // this is sound because Display() never deletes the object.
    if (presentSource == 0) presentSource = AddEventSource([this] { PresentDirty(); });
  }
  void FormFocused(Form& form) override { lastFocused = form.Id(); }
  void FormDestroyed(Form& form) override {
    repaints.erase(form.Id());
    presents.erase(form.Id());
    dirty.erase(form.Id());
  }

  // Works from ids, so a form that is gone is simply not found and its id dropped. A loaded but
  // hidden form keeps its place in the set and is presented once it is visible. The iterator moves
  // on through erase's return value, as the erased one is no longer valid.
  void PresentDirty() {
    for (auto it = dirty.begin(); it != dirty.end();) {
      Form* form = FindWidgetForm(*it);
      if (form == nullptr || !form->IsLoaded()) {
        it = dirty.erase(it);
      } else if (form->Visible()) {
        ++presents[*it];
        it = dirty.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The answer is taken when the box opens, not when it is answered. So if a second box opens
  // while the first still pumps, the first has already taken the front answer and the second gets
  // the next.
  void DialogOpened(DialogForm& box) override {
    DialogRecord record;
    record.input = box.DialogKind() == DialogForm::Kind::Input;
    record.prompt = box.Prompt();
    record.title = box.Title();
    record.flags = box.Flags();
    record.defaultText = box.DefaultText();
    record.depth = DoEventsDepth();
    record.left = box.Left();
    record.top = box.Top();
    Open entry;
    // The index the record gets from the push below: with two records in the log it is 2, and
    // DialogClosed completes log[2].
    entry.logIndex = log.size();
    if (responder != nullptr && !responder->answers_.empty()) {
      entry.answer = responder->answers_.front();
      responder->answers_.pop_front();
    } else {
      record.answeredByDefault = true;
    }
    if (responder != nullptr) {
      entry.responder = responder;
      entry.shownIndex = responder->shown_.size();
      // A separate copy from the one in the log, so DialogClosed has to write the result into
      // both.
      responder->shown_.push_back(record);
    }
    log.push_back(record);
    entry.pumpsLeft = entry.answer.pumpsFirst;
    open[box.Id()] = entry;
  }

  // Called repeatedly while the box is open. With pumpsFirst 2, the first two calls only count
  // down and the third answers.
  void DialogIdle(DialogForm& box) override {
    auto it = open.find(box.Id());
    if (it == open.end()) return;
    if (it->second.pumpsLeft > 0) {
      --it->second.pumpsLeft;
      return;
    }
    // A copy, because DialogClosed erases the map entry and a reference into it would then dangle.
    const DialogAnswer answer = it->second.answer;
    if (answer.setText && box.Input() != nullptr) box.Input()->SetText(answer.text);
    const int result = answer.result == 0 ? box.DefaultResult() : answer.result;
    // A refused result means the script named a button this box lacks; throwing ends the wait that
    // would otherwise go on with no valid answer.
    if (!box.Answer(result)) {
      throw std::logic_error("scripted answer " + std::to_string(result) + " is not a button of the box \"" +
                             box.Prompt() + "\"");
    }
  }

  void DialogClosed(DialogForm& box, int result) override {
    auto it = open.find(box.Id());
    if (it == open.end()) return;
    // Text is recorded only for an input box closed with OK; any other close records an empty
    // string.
    const std::string text = box.Input() != nullptr && result == vbOK ? box.Input()->Text() : std::string();
    // ClearDialogLog may have emptied the log while the box was open, leaving this index past its
    // end.
    if (it->second.logIndex < log.size()) {
      log[it->second.logIndex].result = result;
      log[it->second.logIndex].text = text;
    }
    if (it->second.responder != nullptr && it->second.responder == responder &&
        it->second.shownIndex < responder->shown_.size()) {
      responder->shown_[it->second.shownIndex].result = result;
      responder->shown_[it->second.shownIndex].text = text;
    }
    open.erase(it);
  }

  // What is remembered of a box between its opening and its closing.
  struct Open {
    DialogAnswer answer;
    int pumpsLeft = 0;
    size_t logIndex = 0;
    // Not owned; the responder's destructor sets it to null in every open entry.
    DialogResponder* responder = nullptr;
    size_t shownIndex = 0;
  };
  std::map<uint64_t, Open> open;
  std::vector<DialogRecord> log;
  DialogResponder* responder = nullptr;
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
  std::string clipboard;
  int lastPointer = vbDefault;
  uint64_t lastFocused = 0;
  std::map<uint64_t, uint64_t> repaints;
  std::map<uint64_t, uint64_t> presents;
  std::set<uint64_t> dirty;
  EventSourceId presentSource = 0;
};

namespace {

HeadlessDisplay& Display() {
  // Never deleted, so forms and responders destroyed during program exit can still reach it.
  static HeadlessDisplay* display = new HeadlessDisplay;
  return *display;
}

// The centre in form coordinates, halves rounded down: a control 75 wide at x = 10 gives 10 + 37 =
// 47.
void Centre(Control& control, Form*& form, int32_t& x, int32_t& y) {
  form = &control.ParentForm();
  control.FormPosition(x, y);
  x += control.Width() / 2;
  y += control.Height() / 2;
}

// The character a key types, or 0. Ctrl with a letter types its control
// code (Ctrl+C is 3), as the SDL backend and the desktop give it.
int TypedBy(int keyCode, int shift) {
  if (keyCode >= vbKeyA && keyCode <= vbKeyA + 25) {
    // Alt must be up: Ctrl+Alt with a letter falls through and types the letter itself.
    if ((shift & (vbCtrlMask | vbAltMask)) == vbCtrlMask) return keyCode - vbKeyA + 1;
    // Letter key codes equal the capitals' character codes, and small letters lie 32 higher: 67 is
    // C, 99 is c.
    return (shift & vbShiftMask) != 0 ? keyCode : keyCode + 32;
  }
  // Shift is ignored here, so Shift+1 still types 1.
  if (keyCode >= vbKey0 && keyCode <= vbKey0 + 9) return keyCode;
  switch (keyCode) {
    case vbKeySpace:
    case vbKeyReturn:
    case vbKeyEscape:
    case vbKeyBack:
    case vbKeyTab: return keyCode;
    default: return 0;
  }
}

Form* LiveForm(uint64_t id) {
  Form* form = FindWidgetForm(id);
  return form != nullptr && form->IsLoaded() ? form : nullptr;
}

}  // namespace

// --- Responder ---------------------------------------------------------------------

DialogResponder::DialogResponder() {
  // Throwing before the assignment leaves the installed responder in place.
  if (Display().responder != nullptr) throw std::logic_error("a dialog responder is already installed");
  Display().responder = this;
}

DialogResponder::~DialogResponder() {
  if (Display().responder == this) Display().responder = nullptr;
  // Boxes still open keep the answer they took, which was copied into their entry, but their
  // result then goes to the log alone.
  for (auto& [id, open] : Display().open) {
    if (open.responder == this) open.responder = nullptr;
  }
}

void DialogResponder::Answer(int result, int pumpsFirst) {
  DialogAnswer a;
  a.result = result;
  a.pumpsFirst = pumpsFirst;
  answers_.push_back(a);
}

void DialogResponder::AnswerText(std::string text, int pumpsFirst) {
  DialogAnswer a;
  // OK is needed for the text to count, as DialogClosed records none for another result.
  a.result = vbOK;
  a.setText = true;
  a.text = std::move(text);
  a.pumpsFirst = pumpsFirst;
  answers_.push_back(std::move(a));
}

void DialogResponder::Add(DialogAnswer answer) { answers_.push_back(std::move(answer)); }

const std::vector<DialogRecord>& DialogLog() { return Display().log; }
void ClearDialogLog() { Display().log.clear(); }

void SetScreenSize(int32_t width, int32_t height) {
  // Checked before either side is stored, so a refused call leaves the old size whole.
  if (width <= 0 || height <= 0) throw std::invalid_argument("screen size must be positive");
  Display().screenWidth = width;
  Display().screenHeight = height;
}

int LastPointer() { return Display().lastPointer; }
uint64_t LastFocusedForm() { return Display().lastFocused; }

uint64_t RepaintRequests(const Form& form) {
  const auto it = Display().repaints.find(form.Id());
  return it == Display().repaints.end() ? 0 : it->second;
}

uint64_t Presents(const Form& form) {
  const auto it = Display().presents.find(form.Id());
  return it == Display().presents.end() ? 0 : it->second;
}

// --- Input now -------------------------------------------------------------------------

void Click(Control& control, int button, int shift) {
  Form* form = nullptr;
  int32_t x = 0, y = 0;
  Centre(control, form, x, y);
  // Taken before the press, whose handlers may destroy the form. The point is fixed too: a control
  // moved by its press handler does not take the release along.
  const uint64_t formId = form->Id();
  input::MouseDown(*form, x, y, button, shift);
  if (Form* still = LiveForm(formId)) input::MouseUp(*still, x, y, button, shift);
}

void DoubleClick(Control& control) {
  Form* form = nullptr;
  int32_t x = 0, y = 0;
  Centre(control, form, x, y);
  const uint64_t formId = form->Id();
  input::MouseDown(*form, x, y, vbLeftButton, 0, 1);
  if (Form* f = LiveForm(formId)) input::MouseUp(*f, x, y, vbLeftButton, 0);
  if (Form* f = LiveForm(formId)) input::MouseDown(*f, x, y, vbLeftButton, 0, 2);
  if (Form* f = LiveForm(formId)) input::MouseUp(*f, x, y, vbLeftButton, 0);
}

void MouseDown(Form& form, int32_t x, int32_t y, int button, int shift) { input::MouseDown(form, x, y, button, shift); }
void MouseMove(Form& form, int32_t x, int32_t y, int buttons, int shift) {
  input::MouseMove(form, x, y, buttons, shift);
}
void MouseUp(Form& form, int32_t x, int32_t y, int button, int shift) { input::MouseUp(form, x, y, button, shift); }

void KeyDown(Form& form, int keyCode, int shift) { input::KeyDown(form, keyCode, shift); }
void KeyUp(Form& form, int keyCode, int shift) { input::KeyUp(form, keyCode, shift); }

void PressKey(Form& form, int keyCode, int shift) {
  const uint64_t formId = form.Id();
  input::KeyDown(form, keyCode, shift);
  // Ctrl+C, for example, sends key down 67, character 3, key up 67. A key that types nothing skips
  // the middle step.
  const int typed = TypedBy(keyCode, shift);
  if (typed != 0) {
    if (Form* f = LiveForm(formId)) input::KeyPress(*f, typed);
  }
  if (Form* f = LiveForm(formId)) {
    input::KeyUp(*f, keyCode, shift);
  } else {
    // The key still comes up, whatever happened to the form.
    input::ReleaseKey(keyCode);
  }
}

void TypeText(Form& form, std::string_view utf8) {
  const uint64_t formId = form.Id();
  for (char c : Utf8ToWin1252(utf8)) {
    Form* f = LiveForm(formId);
    if (f == nullptr) return;
    // The cast keeps codes above 127 positive: é is 233, where a signed char would give -23.
    input::KeyPress(*f, static_cast<unsigned char>(c));
  }
}

void CloseBox(Form& form) { input::CloseBox(form); }

// --- Input posted ------------------------------------------------------------------------

void PostClick(Control& control, int button, int shift) {
  const uint64_t id = control.Id();
  PostEvent([id, button, shift] {
    // The control is found and its centre worked out when the event runs, so a click follows a
    // control moved since posting.
    if (auto* c = FindControl(id); c != nullptr && c->ParentForm().IsLoaded()) {
      Click(*c, button, shift);
    }
  });
}

namespace {
// The action is stored in the queued event and outlives this call, so it must own its data rather
// than refer to the caller's.
template <class F>
void PostToForm(Form& form, F action) {
  const uint64_t id = form.Id();
  PostEvent([id, action] {
    if (Form* f = LiveForm(id)) action(*f);
  });
}
}  // namespace

void PostMouseDown(Form& form, int32_t x, int32_t y, int button, int shift) {
  PostToForm(form, [=](Form& f) { input::MouseDown(f, x, y, button, shift); });
}
void PostMouseMove(Form& form, int32_t x, int32_t y, int buttons, int shift) {
  PostToForm(form, [=](Form& f) { input::MouseMove(f, x, y, buttons, shift); });
}
void PostMouseUp(Form& form, int32_t x, int32_t y, int button, int shift) {
  PostToForm(form, [=](Form& f) { input::MouseUp(f, x, y, button, shift); });
}
void PostKey(Form& form, int keyCode, int shift) {
  PostToForm(form, [=](Form& f) { PressKey(f, keyCode, shift); });
}
void PostText(Form& form, std::string_view utf8) {
  // Copies the text, since the caller's buffer may be gone when the event runs.
  PostToForm(form, [text = std::string(utf8)](Form& f) { TypeText(f, text); });
}
void PostCloseBox(Form& form) {
  PostToForm(form, [](Form& f) { input::CloseBox(f); });
}

}  // namespace headless

DisplayBackend& HeadlessDisplayBackend() { return headless::Display(); }

}  // namespace platform
