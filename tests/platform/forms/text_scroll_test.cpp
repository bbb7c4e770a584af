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

TEST_F(TextScrollTest, TheThumbFollowsThePointerWhileHeld) {
  FrmNotes& f = FormInstance<FrmNotes>();
  f.Show();
  TextBox& box = f.txtNotes;
  box.SetText(Lines(20));
  const int32_t last = 20 - box.VisibleLines();
  const Rect thumb = box.ThumbRect();
  ASSERT_FALSE(thumb.IsEmpty());
  const int32_t x = 10 + thumb.Left + thumb.Width() / 2;
  const int32_t grab = 10 + thumb.Top + 2;
  headless::MouseDown(f, x, grab);
  EXPECT_EQ(box.TopLine(), 0);                          // pressing the thumb does not page
  headless::MouseMove(f, x, grab + 200, vbLeftButton);  // far below: the last lines
  EXPECT_EQ(box.TopLine(), last);
  headless::MouseMove(f, x, grab - 200, vbLeftButton);
  EXPECT_EQ(box.TopLine(), 0);
  // Half the travel down: about half the lines.
  const int32_t travel = 64 - 4 - 2 * kTextBoxBarWidth - thumb.Height();
  headless::MouseMove(f, x, grab + travel / 2, vbLeftButton);
  EXPECT_NEAR(box.TopLine(), last / 2, 1);
  // The thumb drawn where the lines shown put it.
  const Rect moved = box.ThumbRect();
  EXPECT_NEAR(moved.Top - thumb.Top, travel / 2, 2);
  headless::MouseUp(f, x, grab + travel / 2);
  const int32_t kept = box.TopLine();
  headless::MouseMove(f, x, grab + 200);  // released: moves scroll nothing
  EXPECT_EQ(box.TopLine(), kept);
  // All lines shown: no thumb.
  box.SetText(Lines(2));
  EXPECT_TRUE(box.ThumbRect().IsEmpty());
}

TEST_F(TextScrollTest, TheBarsArrowsAreDrawn) {
  FrmNotes& f = FormInstance<FrmNotes>();
  f.Show();
  f.txtNotes.SetText(Lines(20));
  VScrollBar bar(f, "scrlV");
  bar.Move(200, 10, 17, 100);
  HScrollBar hbar(f, "scrlH");
  hbar.Move(140, 150, 100, 17);
  const Surface& s = f.Render();
  // Black pixels in each arrow button, and a triangle: wider at its base.
  auto blackIn = [&](const Rect& r) {
    int n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) n += s.GetPixel(x, y) == PixelFromRgb(vbBlack) ? 1 : 0;
    return n;
  };
  const int32_t boxBar = 10 + 120 - 2 - kTextBoxBarWidth;
  EXPECT_GE(blackIn(Rect::FromSize(boxBar, 12, kTextBoxBarWidth, kTextBoxBarWidth)), 6);
  EXPECT_GE(blackIn(Rect::FromSize(boxBar, 10 + 64 - 2 - kTextBoxBarWidth, kTextBoxBarWidth, kTextBoxBarWidth)), 6);
  EXPECT_GE(blackIn(Rect::FromSize(200, 10, 17, 17)), 6);
  EXPECT_GE(blackIn(Rect::FromSize(200, 93, 17, 17)), 6);
  EXPECT_GE(blackIn(Rect::FromSize(140, 150, 17, 17)), 6);
  EXPECT_GE(blackIn(Rect::FromSize(223, 150, 17, 17)), 6);
  auto rowWidth = [&](int32_t y) { return blackIn(Rect{200, y, 217, y + 1}); };
  int32_t top = -1, bottom = -1;
  for (int32_t y = 10; y < 27; ++y) {
    if (rowWidth(y) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  ASSERT_GE(top, 0);
  EXPECT_LT(rowWidth(top), rowWidth(bottom));  // the up arrow points up
  // Disabled: grey arrows.
  bar.SetEnabled(false);
  const Surface& again = f.Render();
  int n = 0;
  for (int32_t y = 10; y < 27; ++y)
    for (int32_t x = 200; x < 217; ++x) n += again.GetPixel(x, y) == PixelFromRgb(vbBlack) ? 1 : 0;
  EXPECT_EQ(n, 0);
}
