// Tooltips: drawn by the form once the pointer rests on a control with a
// tooltip text; gone on a move, a press, a key, the control or the form
// going. Judged on the rendered picture, timed by the fake clock.
#include "forms_fixture.h"
#include "platform/forms_backend.h"

using namespace platform;

namespace {

constexpr int32_t kTipBack = RGB(255, 255, 225);

class FrmBar : public Form {
 public:
  FrmBar() : Form("frmBar") {
    Move(0, 0, 300, 120);
    picInventory.Move(10, 90, 30, 25);  // a zone of the bottom bar
    picInventory.ToolTipText = "Inventaire";
    picQuit.Move(260, 90, 30, 25);
    picQuit.ToolTipText = "Quitter";
    picPlain.Move(100, 10, 40, 40);
    cmdGo.Move(150, 10, 60, 23);
  }
  PictureBox picInventory{*this, "picInventory"};
  PictureBox picQuit{*this, "picQuit"};
  PictureBox picPlain{*this, "picPlain"};
  CommandButton cmdGo{*this, "cmdGo"};
};

FrmBar& frmBar() { return FormInstance<FrmBar>(); }

int TipPixels(Form& f) {
  const Surface& s = f.Render();
  int n = 0;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) == PixelFromRgb(kTipBack) ? 1 : 0;
  return n;
}

// Lets `ms` milliseconds pass with the pump running.
void Wait(FakeClock& clock, int ms) {
  for (int i = 0; i < ms / 50; ++i) {
    clock.Advance(50);
    DoEvents();
  }
}

}  // namespace

class ToolTipTest : public FormsTest {};

TEST_F(ToolTipTest, RestingOnAControlShowsItsTipAfterHalfASecond) {
  auto& f = frmBar();
  f.Show();
  headless::MouseMove(f, 20, 100);
  Wait(clock_, 400);
  EXPECT_EQ(TipPixels(f), 0);
  Wait(clock_, 200);
  std::string text;
  int32_t x = 0, y = 0;
  ASSERT_TRUE(input::ToolTip(f, text, x, y));
  EXPECT_EQ(text, "Inventaire");
  const int shown = TipPixels(f);
  EXPECT_GT(shown, 200);
  // Near the window's bottom the box stands above the pointer, inside the
  // window, with its text drawn in it.
  const Surface& s = f.Render();
  int32_t top = s.Height(), bottom = 0, dark = 0;
  for (int32_t py = 0; py < s.Height(); ++py)
    for (int32_t px = 0; px < s.Width(); ++px) {
      if (s.GetPixel(px, py) != PixelFromRgb(kTipBack)) continue;
      top = std::min(top, py);
      bottom = std::max(bottom, py);
    }
  EXPECT_LT(bottom, 100);
  EXPECT_GE(top, 0);
  for (int32_t py = top; py <= bottom; ++py)
    for (int32_t px = 0; px < 120; ++px) dark += PixelRed(s.GetPixel(px, py)) < 80 ? 1 : 0;
  EXPECT_GT(dark, 20);
  // At the right edge the box is pulled in to stay whole.
  headless::MouseMove(f, 285, 100);
  Wait(clock_, 600);
  ASSERT_TRUE(input::ToolTip(f, text, x, y));
  EXPECT_EQ(text, "Quitter");
  EXPECT_GT(TipPixels(f), 150);
  EXPECT_EQ(f.Render().GetPixel(299, 0), PixelFromRgb(f.BackColor()));
}

TEST_F(ToolTipTest, AMovePressKeyOrHidingEndsTheTip) {
  auto& f = frmBar();
  f.Show();
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"move", [&] { headless::MouseMove(f, 22, 101); }},
      {"press",
       [&] {
         headless::MouseDown(f, 20, 100);
         headless::MouseUp(f, 20, 100);
       }},
      {"key", [&] { headless::PressKey(f, vbKeyA); }},
      {"hidden", [&] { f.picInventory.SetVisible(false); }},
      {"no text", [&] { f.picInventory.ToolTipText.clear(); }},
      {"form hidden", [&] { f.Hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Show();
    f.picInventory.SetVisible(true);
    f.picInventory.ToolTipText = "Inventaire";
    headless::MouseMove(f, 120, 30);  // off any tip
    headless::MouseMove(f, 20, 100);
    Wait(clock_, 600);
    ASSERT_GT(TipPixels(f), 0);
    c.act();
    EXPECT_EQ(TipPixels(f), 0);
  }
  // A move that stays on the control waits the whole delay again.
  f.Show();
  f.picInventory.SetVisible(true);
  f.picInventory.ToolTipText = "Inventaire";
  headless::MouseMove(f, 20, 100);
  Wait(clock_, 300);
  headless::MouseMove(f, 21, 100);
  Wait(clock_, 300);
  EXPECT_EQ(TipPixels(f), 0);
  Wait(clock_, 300);
  EXPECT_GT(TipPixels(f), 0);
}

TEST_F(ToolTipTest, ControlsWithoutATipShowNone) {
  auto& f = frmBar();
  f.Show();
  headless::MouseMove(f, 120, 30);
  Wait(clock_, 1000);
  EXPECT_EQ(TipPixels(f), 0);
  headless::MouseMove(f, 5, 5);  // the window itself
  Wait(clock_, 1000);
  EXPECT_EQ(TipPixels(f), 0);
}
