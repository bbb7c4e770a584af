// Message and input boxes: forms of our own, run modally with a nested
// DoEvents loop so packets, timers and clicks keep running under them.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/font.h"
#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"
#include "platform/pump.h"

namespace platform {
namespace {

constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
constexpr int32_t kGap = 8;
constexpr int32_t kInputHeight = 21;
// The prompt wraps at half the screen, at most this wide: a long sentence
// reads as a few lines rather than one across the screen.
constexpr int32_t kMaxTextWidth = 360;
constexpr int32_t kIconSize = 32;
constexpr int32_t kIconGap = 12;  // between the icon and the prompt

enum class DialogIcon { None, Critical, Question, Exclamation, Information };

DialogIcon IconOf(int flags) {
  switch (flags & 0x70) {
    case vbCritical: return DialogIcon::Critical;
    case vbQuestion: return DialogIcon::Question;
    case vbExclamation: return DialogIcon::Exclamation;
    case vbInformation: return DialogIcon::Information;
    default: return DialogIcon::None;
  }
}

// The size of a text wrapped at `wrapWidth`: its widest line (with the ink
// of its last letter) and all its lines (one at least).
void WrappedTextSize(const FontInfo& font, std::string_view text, int32_t wrapWidth, int32_t& width, int32_t& height) {
  const std::vector<TextLine> lines = LayoutLines(font, text, wrapWidth);
  width = 1;
  for (const TextLine& line : lines) {
    const std::string_view part =
        text.substr(static_cast<size_t>(line.Start), static_cast<size_t>(line.End - line.Start));
    width = std::max(width, TextWidthOf(font, part) + InkOverhangOf(font, part));
  }
  height = std::max<int32_t>(1, static_cast<int32_t>(lines.size())) * LineHeightOf(font);
}

// Paints `colour` over the pixels of `target` that `inside` covers, each
// pixel by the share of its 4 x 4 sample points inside (smooth edges).
void PaintCovered(Surface& target, int32_t colour, const std::function<bool(double x, double y)>& inside) {
  const Color c = Color::FromRgb(colour);
  for (int32_t y = 0; y < target.Height(); ++y) {
    for (int32_t x = 0; x < target.Width(); ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
      if (hits == 0) continue;
      const Color under = Color::FromPixel(target.GetPixel(x, y));
      auto mix = [hits](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * hits + b * (16 - hits)) / 16); };
      target.SetPixel(x, y, Color(mix(c.R, under.R), mix(c.G, under.G), mix(c.B, under.B)).ToPixel());
    }
  }
}

bool InCircle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InBox(double x, double y, double left, double top, double right, double bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

// Within `half` of the segment (x1, y1)-(x2, y2).
bool NearSegment(double x, double y, double x1, double y1, double x2, double y2, double half) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double px = x1 + t * dx - x, py = y1 + t * dy - y;
  return px * px + py * py <= half * half;
}

// The box's icon, drawn by hand on the 32 x 32 picture (its back colour
// already there): a red disc with a white cross (critical), a blue disc with
// a white question mark or "i", a yellow warning triangle with a black "!".
void DrawDialogIcon(Surface& s, DialogIcon icon) {
  constexpr int32_t kRed = RGB(200, 36, 36);
  constexpr int32_t kBlue = RGB(32, 96, 200);
  constexpr int32_t kYellow = RGB(250, 196, 0);
  constexpr int32_t kEdge = RGB(120, 90, 0);
  auto disc = [&](int32_t colour) {
    PaintCovered(s, colour, [](double x, double y) { return InCircle(x, y, 16, 16, 15); });
  };
  switch (icon) {
    case DialogIcon::Critical:
      disc(kRed);
      PaintCovered(s, vbWhite, [](double x, double y) {
        return NearSegment(x, y, 10, 10, 22, 22, 2.2) || NearSegment(x, y, 22, 10, 10, 22, 2.2);
      });
      break;
    case DialogIcon::Information:
      disc(kBlue);
      PaintCovered(s, vbWhite, [](double x, double y) {
        return InCircle(x, y, 16, 8.5, 2.5) || InBox(x, y, 13.5, 13, 18.5, 25.5);
      });
      break;
    case DialogIcon::Question: {
      disc(kBlue);
      // The hook of the mark: the upper part of a ring, then its stem and dot.
      PaintCovered(s, vbWhite, [](double x, double y) {
        const double d = std::hypot(x - 16, y - 12);
        const bool hook = d >= 3.2 && d <= 7.2 && !(x < 16 && y > 12);
        return hook || InBox(x, y, 14, 16, 18, 21) || InCircle(x, y, 16, 25, 2.3);
      });
      break;
    }
    case DialogIcon::Exclamation: {
      auto triangle = [](double x, double y, double inset) {
        // Apex (16, 2 + inset), base from (1 + inset, 30 - inset / 2) to (31 - inset, ...).
        const double top = 2 + inset * 2, bottom = 30 - inset;
        if (y < top || y > bottom) return false;
        const double half = (y - top) * (15 - inset) / (bottom - top);
        return x >= 16 - half && x <= 16 + half;
      };
      PaintCovered(s, kEdge, [&](double x, double y) { return triangle(x, y, 0); });
      PaintCovered(s, kYellow, [&](double x, double y) { return triangle(x, y, 1.5); });
      PaintCovered(s, vbBlack,
                   [](double x, double y) { return InBox(x, y, 14.5, 10, 17.5, 21) || InCircle(x, y, 16, 25, 1.8); });
      break;
    }
    case DialogIcon::None: break;
  }
}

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
    case vbRetry:
      return "R\xE9"
             "essayer";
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
  // Layout: the icon at the top left with the prompt beside it, wrapped at a
  // width that reads well and as many lines high as it takes; the text box
  // under them (input box); the buttons in a row, centred, below all.
  const DialogIcon icon = kind == Kind::Message ? IconOf(flags) : DialogIcon::None;
  const int32_t buttonsWidth = static_cast<int32_t>(buttonResults_.size()) * (kButtonWidth + kGap) - kGap;
  const int32_t wrapWidth = std::clamp<int32_t>(ScreenWidth() / 2 - 4 * kGap, 200, kMaxTextWidth);
  int32_t textWidth = 0, textHeight = 0;
  WrappedTextSize(font_, prompt_, wrapWidth, textWidth, textHeight);
  const int32_t iconSpace = icon != DialogIcon::None ? kIconSize + kIconGap : 0;
  const int32_t bodyHeight = std::max(textHeight, icon != DialogIcon::None ? kIconSize : 0);
  const int32_t inputWidth = kind == Kind::Input ? std::max<int32_t>(300, textWidth) : 0;
  const int32_t contentWidth = std::max({iconSpace + textWidth, buttonsWidth, inputWidth});
  const int32_t inputHeight = kind == Kind::Input ? kInputHeight + kGap : 0;
  Move(0, 0, contentWidth + 4 * kGap, bodyHeight + inputHeight + kButtonHeight + 5 * kGap);

  if (icon != DialogIcon::None) {
    iconBox_ = std::make_unique<PictureBox>(*this, "picIcon");
    iconBox_->TabStop = false;
    iconBox_->SetBackColor(backColor_);
    iconBox_->Move(2 * kGap, 2 * kGap, kIconSize, kIconSize);
    DrawDialogIcon(iconBox_->Image(), icon);
  }
  promptLabel_ = std::make_unique<Label>(*this, "lblPrompt");
  promptLabel_->SetBackStyle(vbTransparent);
  // A short prompt beside the icon stands at the icon's middle.
  const int32_t textTop = 2 * kGap + (bodyHeight - textHeight) / 2;
  promptLabel_->Move(2 * kGap + iconSpace, textTop, textWidth, textHeight);
  promptLabel_->SetCaption(prompt_);
  if (kind == Kind::Input) {
    input_ = std::make_unique<TextBox>(*this, "txtInput");
    input_->Move(2 * kGap, 2 * kGap + bodyHeight + kGap, contentWidth, kInputHeight);
    input_->SetText(defaultText_);
    input_->SetSelLength(static_cast<int32_t>(input_->Text().size()));
  }
  const int defaultIndex = (flags & 0xF00) == vbDefaultButton3 ? 2 : (flags & 0xF00) == vbDefaultButton2 ? 1 : 0;
  const int escapeResult = EscapeResultOf(buttonResults_);
  int32_t x = (width_ - buttonsWidth) / 2;
  const int32_t y = height_ - 2 * kGap - kButtonHeight;
  for (size_t i = 0; i < buttonResults_.size(); ++i) {
    const int result = buttonResults_[i];
    auto button = std::make_unique<CommandButton>(*this, "cmdButton", static_cast<int>(i));
    button->Move(x, y, kButtonWidth, kButtonHeight);
    button->SetCaption(CaptionOf(result));
    button->Default =
        static_cast<int>(i) == (defaultIndex < static_cast<int>(buttonResults_.size()) ? defaultIndex : 0);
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
  iconBox_.reset();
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
  // The window the box speaks for gets the keyboard back when it closes
  // (without a window manager nobody else would give it back).
  const Form* opener = ActiveForm();
  const uint64_t openerId = opener != nullptr && opener != &box ? opener->Id() : 0;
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
  if (box.IsLoaded()) box.Hide();
  Form* back = FindWidgetForm(openerId);
  if (back != nullptr && back->IsLoaded() && back->Visible() && back->Enabled()) back->SetFocus();
  return result;
}

}  // namespace

int MsgBox(std::string_view prompt, int flags, std::string_view title) {
  DialogForm box(DialogForm::Kind::Message, std::string(prompt), title.empty() ? AppTitle() : std::string(title), flags,
                 "");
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
