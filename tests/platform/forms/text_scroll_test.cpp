// A multi-line text box with a vertical scroll bar: the lines shown move with
// the bar's arrows and track, the wheel and the Up and Down keys, and typing
// brings the caret back into view.
#include <string>

#include "forms_fixture.h"
#include "platform/forms_backend.h"

using namespace platform;

namespace {

class FrmNotes : public Form {
 public:
  FrmNotes() : Form("frmNotes") {
    Move(0, 0, 300, 200);
    txtNotes.Move(10, 10, 120, 64);
    txtNotes.MultiLine = true;
    txtNotes.VerticalScrollBar = true;
  }
  TextBox txtNotes{*this, "txtNotes"};
};

std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += (i > 1 ? "\r\n" : "") + std::string("L") + std::to_string(i);
  return text;
}

class TextScrollTest : public FormsTest {};

TEST_F(TextScrollTest, BarArrowsTrackAndWheelMoveTheLinesShownWithinTheText) {
  FrmNotes& f = FormInstance<FrmNotes>();
  f.Show();
  TextBox& box = f.txtNotes;
  box.SetText(Lines(20));
  ASSERT_EQ(box.LineCount(), 20);
  const int32_t rows = box.VisibleLines();
  ASSERT_GT(rows, 1);
  ASSERT_LT(rows, 20);
  const int32_t barX = 10 + 120 - 2 - kTextBoxBarWidth / 2;
  headless::MouseDown(f, barX, 10 + 64 - 4);  // lower arrow
  headless::MouseUp(f, barX, 10 + 64 - 4);
  EXPECT_EQ(box.TopLine(), 1);
  headless::MouseDown(f, barX, 10 + 4);  // upper arrow
  headless::MouseUp(f, barX, 10 + 4);
  EXPECT_EQ(box.TopLine(), 0);
  headless::MouseDown(f, barX, 10 + 64 - 2 - kTextBoxBarWidth - 2);  // the track below the thumb
  headless::MouseUp(f, barX, 10 + 64 - 2 - kTextBoxBarWidth - 2);
  EXPECT_EQ(box.TopLine(), rows);
  EXPECT_EQ(box.SelStart(), 0);  // the bar never moves the caret
  input::MouseWheel(f, 40, 30, 3);
  EXPECT_EQ(box.TopLine(), rows + 3);
  box.ScrollLines(1000);
  EXPECT_EQ(box.TopLine(), 20 - rows);
  box.ScrollLines(-1000);
  EXPECT_EQ(box.TopLine(), 0);
  // A new text starts at its top.
  box.ScrollLines(5);
  box.SetText(Lines(3));
  EXPECT_EQ(box.TopLine(), 0);
  box.ScrollLines(1);
  EXPECT_EQ(box.TopLine(), 0);  // three lines fit: nothing to scroll
}

TEST_F(TextScrollTest, TypingAndArrowKeysKeepTheCaretInView) {
  FrmNotes& f = FormInstance<FrmNotes>();
  f.Show();
  TextBox& box = f.txtNotes;
  box.SetText(Lines(20));
  box.SetFocus();
  const int32_t rows = box.VisibleLines();
  box.SetSelStart(static_cast<int32_t>(box.Text().size()));
  headless::TypeText(f, "x");
  EXPECT_EQ(box.Text().substr(box.Text().size() - 4), "L20x");
  EXPECT_EQ(box.TopLine(), 20 - rows);
  // Up to the first line: the view follows; the column is kept where it can be.
  for (int i = 0; i < 19; ++i) headless::PressKey(f, vbKeyUp);
  EXPECT_EQ(box.TopLine(), 0);
  EXPECT_EQ(box.SelStart(), 2);  // "L1" is shorter than "L20x"
  headless::PressKey(f, vbKeyDown);
  EXPECT_EQ(box.SelStart(), 6);  // after "L1\r\nL2"
  headless::PressKey(f, vbKeyUp);
  headless::PressKey(f, vbKeyUp);  // nothing above the first line
  EXPECT_EQ(box.SelStart(), 2);
}

}  // namespace
