// A one-line box holding far more than it shows, as eight pastes leave it
// (256,000 characters): it shows the characters at its caret, the selection
// over them and the caret itself where a box holding only those characters
// shows them, and keys and clicks land where they would in that box.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"

using namespace platform;

namespace {

// Liberation Sans: its kerned pairs place the glyphs a little apart from
// where the measured widths put them, more and more along a line.
const FontInfo kFont{"Arial", 8.25};
constexpr int32_t kBack = RGB(255, 255, 240);
constexpr size_t kPasteLength = 32000;
constexpr int kPastes = 8;

class FrmLong : public Form {
 public:
  FrmLong() : Form("frmLong") {
    Move(0, 0, 200, 70);
    pasted.Move(10, 10, 161, 19);
    shorter.Move(10, 40, 161, 19);
    for (TextBox* box : {&pasted, &shorter}) {
      box->SetFont(kFont);
      box->SetBackColor(kBack);
    }
  }
  TextBox pasted{*this, "pasted"};
  TextBox shorter{*this, "shorter"};
};

FrmLong& frmLong() { return FormInstance<FrmLong>(); }

// 32,000 characters of words full of kerned pairs.
std::string Clipboard() {
  std::string text;
  while (text.size() < kPasteLength) text += "AVANT Tout, Voyageur, LT Yo: vous avez Wagon ";
  text.resize(kPasteLength);
  return text;
}

// What the box shows near its caret: numbers, no two stretches alike, in
// characters without kerning, longer than what the box draws of a long
// line around its caret (what shows, and up to a piece before it).
std::string Tail() {
  std::string tail;
  for (int n = 100; tail.size() < 2 * static_cast<size_t>(PlacedLine::kDrawnPiece) + 40; ++n) {
    tail += std::to_string(n) + " ";
  }
  return tail + "0 fin";
}

// The box's pixels inside its border, as the window draws it with the
// focus.
std::vector<Pixel> Drawn(FrmLong& f, TextBox& box) {
  box.SetFocus();
  const Surface& s = f.Render();
  std::vector<Pixel> pixels;
  for (int32_t y = box.Top() + 2; y < box.Top() + box.Height() - 2; ++y)
    for (int32_t x = box.Left() + 2; x < box.Left() + box.Width() - 2; ++x) pixels.push_back(s.GetPixel(x, y));
  return pixels;
}

class LongTextTest : public FormsTest {};

}  // namespace

TEST_F(LongTextTest, EightPastesLeaveTheTextWhole) {
  FrmLong& f = frmLong();
  f.Show();
  f.pasted.SetFocus();
  const std::string clipboard = Clipboard();
  SetClipboardText(clipboard);
  // Ctrl+V and Shift+Insert in turns.
  for (int i = 0; i < kPastes; ++i) {
    if (i % 2 == 0) {
      headless::PressKey(f, 'V', vbCtrlMask);
    } else {
      headless::PressKey(f, vbKeyInsert, vbShiftMask);
    }
  }
  std::string expected;
  for (int i = 0; i < kPastes; ++i) expected += clipboard;
  EXPECT_EQ(f.pasted.Text(), expected);
  EXPECT_EQ(f.pasted.Caret(), static_cast<int32_t>(expected.size()));
}

// The pasted box and a box holding only its last characters, each with the
// caret and the selection at the same place of those characters, draw the
// same pixels.
TEST_F(LongTextTest, TheBoxShowsTheCharactersAtItsCaret) {
  FrmLong& f = frmLong();
  f.Show();
  std::string head;
  for (int i = 0; i < kPastes; ++i) head += Clipboard();
  const std::string tail = Tail();
  f.pasted.SetText(head + tail);
  f.shorter.SetText(tail);
  const auto before = static_cast<int32_t>(head.size());
  const auto end = static_cast<int32_t>(tail.size());
  struct Case {
    const char* what;
    int32_t selStart, selLength;  // in the tail
  };
  const std::vector<Case> cases = {
      {"the caret at the end", end, 0},
      {"the caret inside the text", end - 90, 0},
      {"the last characters selected", end - 20, 20},
      {"a selection running out of sight", end - 400, 380},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.pasted.SetSelStart(before + c.selStart);
    f.pasted.SetSelLength(c.selLength);
    f.shorter.SetSelStart(c.selStart);
    f.shorter.SetSelLength(c.selLength);
    const std::vector<Pixel> pasted = Drawn(f, f.pasted);
    const std::vector<Pixel> shorter = Drawn(f, f.shorter);
    EXPECT_GT(std::count_if(shorter.begin(), shorter.end(), [](Pixel p) { return p != PixelFromRgb(kBack); }), 100);
    EXPECT_TRUE(pasted == shorter) << "the box shows other characters than a box holding only the last ones";
  }
}

// Keys and clicks in the pasted box take the caret where they take it in a
// box holding only its last characters.
TEST_F(LongTextTest, KeysAndClicksLandAsInAShortBox) {
  FrmLong& f = frmLong();
  f.Show();
  std::string head;
  for (int i = 0; i < kPastes; ++i) head += Clipboard();
  const std::string tail = Tail();
  const auto before = static_cast<int32_t>(head.size());
  const auto end = static_cast<int32_t>(tail.size());
  struct Case {
    const char* what;
    std::function<void(TextBox&)> act;
  };
  auto press = [&f](TextBox& box, int32_t x) {
    const int32_t y = box.Top() + box.Height() / 2;
    headless::MouseDown(f, box.Left() + x, y);
    headless::MouseUp(f, box.Left() + x, y);
  };
  const std::vector<Case> cases = {
      {"Left three times",
       [&](TextBox&) {
         for (int i = 0; i < 3; ++i) headless::PressKey(f, vbKeyLeft);
       }},
      {"a click near the box's left", [&](TextBox& box) { press(box, 9); }},
      {"a click in the middle", [&](TextBox& box) { press(box, 80); }},
      {"two clicks, the view moving between them",
       [&](TextBox& box) {
         press(box, 60);
         f.Render();
         press(box, 30);
       }},
      {"Shift+Left selects back",
       [&](TextBox&) {
         for (int i = 0; i < 5; ++i) headless::PressKey(f, vbKeyLeft, vbShiftMask);
       }},
      {"a typed letter and Backspace",
       [&](TextBox& box) {
         press(box, 70);
         headless::TypeText(f, "zz");
         headless::PressKey(f, vbKeyBack);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.pasted.SetText(head + tail);
    f.shorter.SetText(tail);
    for (TextBox* box : {&f.pasted, &f.shorter}) {
      box->SetFocus();
      box->SetSelStart(box == &f.pasted ? before + end : end);
      f.Render();
      c.act(*box);
    }
    EXPECT_EQ(f.pasted.Text().substr(head.size()), f.shorter.Text());
    EXPECT_EQ(f.pasted.Caret(), before + f.shorter.Caret());
    EXPECT_EQ(f.pasted.SelStart(), before + f.shorter.SelStart());
    EXPECT_EQ(f.pasted.SelLength(), f.shorter.SelLength());
  }
}
