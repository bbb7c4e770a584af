// Message and input boxes: forms of our own, run modally with a nested
// DoEvents loop so packets, timers and clicks keep running under them.
#include <algorithm>

#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"
#include "platform/pump.h"

namespace platform {
namespace {

constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
constexpr int32_t kGap = 8;

std::vector<int> ButtonsOf(DialogForm::Kind kind, int flags) {
  if (kind == DialogForm::Kind::Input) return {vbOK, vbCancel};
  switch (flags & 0xF) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
  }
}

const char* CaptionOf(int result) {
  switch (result) {
    case vbOK: return "OK";
    case vbCancel: return "Annuler";
    case vbAbort: return "Abandonner";
    case vbRetry: return "R\xE9" "essayer";
    case vbIgnore: return "Ignorer";
    case vbYes: return "Oui";
    case vbNo: return "Non";
    default: return "";
  }
}

// What Escape or the close box answers: the Cancel button, else the only
// button, else No (a yes/no box), else nothing.
int EscapeResultOf(const std::vector<int>& buttons) {
  if (std::find(buttons.begin(), buttons.end(), vbCancel) != buttons.end()) return vbCancel;
  if (buttons.size() == 1) return buttons[0];
  if (std::find(buttons.begin(), buttons.end(), vbNo) != buttons.end()) return vbNo;
  return 0;
}

}  // namespace

DialogForm::DialogForm(Kind kind, std::string prompt, std::string title, int flags, std::string defaultText)
    : Form("MsgBox"),
      kind_(kind),
      prompt_(std::move(prompt)),
      title_(std::move(title)),
      flags_(flags),
      defaultText_(std::move(defaultText)),
      buttonResults_(ButtonsOf(kind, flags)) {
  SetCaption(title_);
  BorderStyle = vbFixedDialog;
  ShowInTaskbar = false;
  // Layout: the prompt at the top, the text box under it (input box), the
  // buttons in a row at the bottom right.
  const int32_t buttonsWidth =
      static_cast<int32_t>(buttonResults_.size()) * (kButtonWidth + kGap) - kGap;
  const int32_t maxTextWidth = std::max<int32_t>(200, ScreenWidth() * 2 / 3);
  int32_t textWidth = 0, textHeight = 0;
  MeasureTextBlock(font_, prompt_, textWidth, textHeight);
  textWidth = std::min(textWidth + 4, maxTextWidth);
  const int32_t wrappedLines =
      static_cast<int32_t>(LayoutLines(font_, prompt_, textWidth).size());
  textHeight = std::max(1, wrappedLines) * LineHeightOf(font_);
  const int32_t contentWidth = std::max({textWidth, buttonsWidth, kind == Kind::Input ? 300 : 0});
  const int32_t inputHeight = kind == Kind::Input ? 21 + kGap : 0;
  Move(0, 0, contentWidth + 3 * kGap, textHeight + inputHeight + kButtonHeight + 4 * kGap);

  promptLabel_ = std::make_unique<Label>(*this, "lblPrompt");
  promptLabel_->SetBackStyle(vbTransparent);
  promptLabel_->Move(2 * kGap, 2 * kGap, contentWidth - kGap, textHeight);
  promptLabel_->SetCaption(prompt_);
  if (kind == Kind::Input) {
    input_ = std::make_unique<TextBox>(*this, "txtInput");
    input_->Move(2 * kGap, 2 * kGap + textHeight + kGap / 2, contentWidth - kGap, 21);
    input_->SetText(defaultText_);
    input_->SetSelLength(static_cast<int32_t>(input_->Text().size()));
  }
  const int defaultIndex = (flags & 0xF00) == vbDefaultButton3 ? 2 : (flags & 0xF00) == vbDefaultButton2 ? 1 : 0;
  const int escapeResult = EscapeResultOf(buttonResults_);
  int32_t x = width_ - kGap - buttonsWidth;
  const int32_t y = height_ - kGap - kButtonHeight;
  for (size_t i = 0; i < buttonResults_.size(); ++i) {
    const int result = buttonResults_[i];
    auto button = std::make_unique<CommandButton>(*this, "cmdButton", static_cast<int>(i));
    button->Move(x, y, kButtonWidth, kButtonHeight);
    button->SetCaption(CaptionOf(result));
    button->Default = static_cast<int>(i) == (defaultIndex < static_cast<int>(buttonResults_.size()) ? defaultIndex : 0);
    button->Cancel = result == escapeResult;
    button->OnClick = [this, result] { Answer(result); };
    buttons_.push_back(std::move(button));
    x += kButtonWidth + kGap;
  }
  OnQueryUnload = [this, escapeResult](int& cancel, int mode) {
    if (mode != vbFormControlMenu) return;
    // The close box answers like Escape, and only where Escape would.
    cancel = 1;
    if (escapeResult != 0) Answer(escapeResult);
  };
  if (input_) {
    input_->SetFocus();
  } else {
    const size_t focus = static_cast<size_t>(defaultIndex) < buttons_.size() ? static_cast<size_t>(defaultIndex) : 0;
    buttons_[focus]->SetFocus();
  }
}

DialogForm::~DialogForm() {
  // The controls go before the form's own parts.
  buttons_.clear();
  input_.reset();
  promptLabel_.reset();
}

int DialogForm::DefaultResult() const {
  for (const auto& button : buttons_) {
    if (button->Default) return buttonResults_[static_cast<size_t>(button->Index())];
  }
  return buttonResults_.front();
}

bool DialogForm::Answer(int result) {
  if (answered_) return true;
  if (std::find(buttonResults_.begin(), buttonResults_.end(), result) == buttonResults_.end()) return false;
  answered_ = true;
  result_ = result;
  Hide();
  return true;
}

namespace {

// Shows the box and runs the pump until it is answered (or dropped by the
// end of the program, which answers like Escape, or the default button).
// A box without a position is centred on the screen.
int RunDialog(DialogForm& box, const int32_t* left = nullptr, const int32_t* top = nullptr) {
  if (left != nullptr && top != nullptr) {
    box.Move(*left, *top);
  } else {
    box.CenterOnScreen();
  }
  box.Show(vbModeless);
  Backend().DialogOpened(box);
  while (!box.Answered() && box.IsLoaded()) {
    Backend().DialogIdle(box);
    if (box.Answered() || !box.IsLoaded()) break;
    DoEvents();
    if (box.Answered() || !box.IsLoaded()) break;
    Backend().WaitForInput();
  }
  int result = box.Result();
  if (!box.Answered()) {
    const int escape = EscapeResultOf(box.Buttons());
    result = escape != 0 ? escape : box.DefaultResult();
  }
  Backend().DialogClosed(box, result);
  return result;
}

}  // namespace

int MsgBox(std::string_view prompt, int flags, std::string_view title) {
  DialogForm box(DialogForm::Kind::Message, std::string(prompt), title.empty() ? AppTitle() : std::string(title),
                 flags, "");
  const int result = RunDialog(box);
  if (box.IsLoaded()) box.Unload();
  return result;
}

std::string InputBox(std::string_view prompt, std::string_view title, std::string_view defaultText) {
  DialogForm box(DialogForm::Kind::Input, std::string(prompt), title.empty() ? AppTitle() : std::string(title),
                 vbOKCancel, std::string(defaultText));
  const int result = RunDialog(box);
  std::string text = result == vbOK && box.Input() != nullptr ? box.Input()->Text() : std::string();
  if (box.IsLoaded()) box.Unload();
  return text;
}

std::string InputBoxAt(std::string_view prompt, std::string_view title, std::string_view defaultText, int32_t left,
                       int32_t top) {
  DialogForm box(DialogForm::Kind::Input, std::string(prompt), title.empty() ? AppTitle() : std::string(title),
                 vbOKCancel, std::string(defaultText));
  const int result = RunDialog(box, &left, &top);
  std::string text = result == vbOK && box.Input() != nullptr ? box.Input()->Text() : std::string();
  if (box.IsLoaded()) box.Unload();
  return text;
}

}  // namespace platform
