// The demonstration window of the end-to-end test, shared by the program
// that shows it on a real display and the checker that renders the same
// window off screen to compare with the screen.
#pragma once

#include <memory>
#include <string>

#include "platform/forms.h"
#include "platform/text.h"

namespace e2e {

// Where the windows stand on the screen.
inline constexpr int32_t kDemoLeft = 100, kDemoTop = 80, kDemoWidth = 320, kDemoHeight = 200;
inline constexpr int32_t kShapeLeft = 520, kShapeTop = 80, kShapeWidth = 120, kShapeHeight = 60;
// The generated picture: a 64 x 64 block of one colour.
inline constexpr int32_t kBlockLeft = 16, kBlockTop = 16, kBlockSize = 64;
inline constexpr platform::Pixel kBlockPixel = platform::MakePixel(32, 160, 96);
// The shaped window: its left half is the see-through key colour, its right
// half solid blue.
inline constexpr int32_t kShapeKey = platform::RGB(255, 150, 150);
inline constexpr platform::Pixel kShapeSolidPixel = platform::MakePixel(0, 0, 255);

// What the test types (UTF-8, as the keyboard gives it) and what the text
// box must hold afterwards (Windows-1252): é and ö have codes, € is 0x80, the
// check mark has none and becomes "?"; the final "x" is taken back with
// Backspace.
inline constexpr const char* kTypedUtf8 = "H\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC\xE2\x9C\x93x";
inline const std::string kExpectedText = "H\xE9llo w\xF6rld \x80?";
inline const std::string& ClickedCaption() { return "Clic reçu"_cp; }
// Then the button is clicked, the text box clicked at its right end and
// " okx" typed with a Backspace after it, as real X input when the X server
// can make it: the text box ends with " ok".
inline constexpr const char* kKeyboardTyped = " okx";
inline const std::string kFinalText = kExpectedText + " ok";
// The message box of the third stage, and what is typed after it closes.
inline constexpr const char* kTwoLinePrompt = "Premi\xE8re ligne du message\r\nDeuxi\xE8me ligne du message";
inline constexpr const char* kTypedAfterBox = "zz";
inline constexpr int32_t kTextClickX = 96 + 190, kTextClickY = 48 + 12;  // in the window
// A list of more rows than it shows: 30 rows of 13 pixels in 72, five shown.
// Through the X server its thumb is dragged from the top to below the list
// (the last rows), then the wheel turns two notches up (three rows each).
inline constexpr int32_t kListLeft = 16, kListTop = 120, kListWidth = 120, kListHeight = 72;
inline constexpr int32_t kListRows = 30;
inline constexpr int32_t kListTopAfterInput = kListRows - 5 - 2 * 3;
inline std::string ListRow(int32_t n) { return "Ligne " + std::to_string(n); }
// A chat history of more lines than it shows, in a rich text box beside the
// list, scrolled to its end as the chat leaves it; through the X server the
// wheel turns two notches up over it (three lines each).
inline constexpr int32_t kChatLeft = 148, kChatTop = 120, kChatWidth = 156, kChatHeight = 72;
inline constexpr int32_t kChatLines = 20;
inline constexpr int32_t kChatWheelLines = -2 * 3;

class DemoForm : public platform::Form {
 public:
  DemoForm() : Form("frmDemo") {
    SetCaption("Démonstration"_cp);
    BorderStyle = platform::vbFixedSingle;
    KeyPreview = true;
    Move(kDemoLeft, kDemoTop, kDemoWidth, kDemoHeight);
    SetBackColor(platform::RGB(240, 240, 240));
    auto block = std::make_shared<platform::Surface>(kBlockSize, kBlockSize);
    block->Fill(platform::Color::FromPixel(kBlockPixel));
    picBlock.Move(kBlockLeft, kBlockTop, kBlockSize, kBlockSize);
    picBlock.SetPicture(block);
    lblStatus.Move(96, 16, 200, 20);
    lblStatus.SetCaption("En attente");
    txtInput.Move(96, 48, 200, 24);
    cmdGo.Move(96, 84, 100, 28);
    cmdGo.SetCaption("Go");
    cmdGo.OnClick = [this] { lblStatus.SetCaption(ClickedCaption()); };
    lstRows.Move(kListLeft, kListTop, kListWidth, kListHeight);
    for (int32_t n = 1; n <= kListRows; ++n) lstRows.AddItem(ListRow(n));
    rtbChat.Move(kChatLeft, kChatTop, kChatWidth, kChatHeight);
    rtbChat.Locked = true;
    for (int32_t n = 1; n <= kChatLines; ++n) {
      rtbChat.SetSelStart(static_cast<int32_t>(rtbChat.Text().size()));
      rtbChat.SetSelColor(n % 2 == 0 ? platform::RGB(0, 0, 160) : platform::RGB(160, 0, 0));
      rtbChat.SetSelText("Message " + std::to_string(n) + "\r\n");
    }
    rtbChat.SetSelStart(static_cast<int32_t>(rtbChat.Text().size()) - 1);
  }

  platform::PictureBox picBlock{*this, "picBlock"};
  platform::Label lblStatus{*this, "lblStatus"};
  platform::TextBox txtInput{*this, "txtInput"};
  platform::CommandButton cmdGo{*this, "cmdGo"};
  platform::ListBox lstRows{*this, "lstRows"};
  platform::RichTextBox rtbChat{*this, "rtbChat"};
};

class ShapeForm : public platform::Form {
 public:
  ShapeForm() : Form("frmShape") {
    BorderStyle = platform::vbBSNone;
    ShowInTaskbar = false;
    Move(kShapeLeft, kShapeTop, kShapeWidth, kShapeHeight);
    SetBackColor(kShapeKey);
    picSolid.Move(kShapeWidth / 2, 0, kShapeWidth / 2, kShapeHeight);
    picSolid.SetBackColor(platform::RgbFromPixel(kShapeSolidPixel));
    SetTranslucency(220, true, kShapeKey);
  }

  platform::PictureBox picSolid{*this, "picSolid"};
};

}  // namespace e2e
