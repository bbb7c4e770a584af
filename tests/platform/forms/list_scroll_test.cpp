// A list box with more rows than it shows: a vertical scroll bar on its
// right (arrows, a thumb as long as the share shown that can be dragged, a
// track that pages), the wheel, and rows that narrow to leave the bar room.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"

using namespace platform;
using formstest::CountPixels;
using formstest::Press;

namespace {

// The list: 120 x 100 at (10, 10); rows of 13 pixels from y = 12, 7 whole
// rows shown.
constexpr int32_t kLeft = 10, kTop = 10, kWidth = 120, kHeight = 100;
constexpr int32_t kBarLeft = kLeft + kWidth - 2 - kInnerBarWidth;
constexpr int32_t kBarX = kBarLeft + kInnerBarWidth / 2;

class FrmRows : public Form {
 public:
  FrmRows() : Form("frmRows") {
    Move(0, 0, 300, 200);
    lst.Move(kLeft, kTop, kWidth, kHeight);
  }
  ListBox lst{*this, "lst"};
};

FrmRows& Filled(int rows) {
  FrmRows& f = FormInstance<FrmRows>();
  f.Show();
  std::vector<std::string> items;
  for (int i = 0; i < rows; ++i) items.push_back("row " + std::to_string(i));
  f.lst.SetItems(items);
  return f;
}

}  // namespace

class ListScrollTest : public FormsTest {};

TEST_F(ListScrollTest, TheBarShowsOnlyWhenRowsOverflowAndTheRowsMakeRoomForIt) {
  const Pixel black = PixelFromRgb(vbBlack);
  const Pixel selection = PixelFromRgb(RGB(0, 120, 215));
  const Rect upArrow = Rect::FromSize(kBarLeft, kTop + 2, kInnerBarWidth, kInnerBarWidth);
  const Rect downArrow = Rect::FromSize(kBarLeft, kTop + kHeight - 2 - kInnerBarWidth, kInnerBarWidth, kInnerBarWidth);
  struct Case {
    int rows;
    bool bar;
  };
  for (const Case c : {Case{0, false}, Case{7, false}, Case{8, true}, Case{40, true}}) {
    SCOPED_TRACE(c.rows);
    FrmRows& f = Filled(c.rows);
    ASSERT_EQ(f.lst.VisibleRows(), 7);
    EXPECT_EQ(f.lst.HasScrollBar(), c.bar);
    EXPECT_EQ(f.lst.ThumbRect().IsEmpty(), !c.bar);
    if (c.rows > 0) f.lst.SetListIndex(0);
    const Surface& s = f.Render();
    // Both arrows drawn, and the selected row stops short of the bar.
    EXPECT_EQ(CountPixels(s, upArrow, black) >= 6, c.bar);
    EXPECT_EQ(CountPixels(s, downArrow, black) >= 6, c.bar);
    if (c.rows > 0) {
      EXPECT_EQ(s.GetPixel(kBarX, kTop + 2 + 6) == selection, !c.bar);
      EXPECT_EQ(s.GetPixel(kBarLeft - 2, kTop + 2 + 6), selection);
    }
    if (c.bar) {
      // The thumb is as long as the share of rows shown (at least 8 pixels).
      const int32_t track = kHeight - 4 - 2 * kInnerBarWidth;
      EXPECT_NEAR(f.lst.ThumbRect().Height(), std::max(8, track * 7 / c.rows), 1);
      // A press on the bar is no choice of a row.
      int clicks = 0;
      f.lst.OnClick = [&] { ++clicks; };
      Press(f, kBarX, kTop + kHeight / 2);
      EXPECT_EQ(clicks, 0);
      EXPECT_EQ(f.lst.ListIndex(), 0);
    }
    f.Unload();
  }
}

TEST_F(ListScrollTest, ArrowsTrackWheelAndThumbMoveTheRowsShown) {
  FrmRows& f = Filled(40);
  ListBox& lst = f.lst;
  const int32_t rows = lst.VisibleRows();
  const int32_t last = 40 - rows;
  int clicks = 0;
  lst.OnClick = [&] { ++clicks; };

  Press(f, kBarX, kTop + kHeight - 4);  // lower arrow
  EXPECT_EQ(lst.TopIndex(), 1);
  Press(f, kBarX, kTop + 4);  // upper arrow
  EXPECT_EQ(lst.TopIndex(), 0);
  Press(f, kBarX, lst.ThumbRect().Bottom + kTop + 2);  // the track below the thumb: a page
  EXPECT_EQ(lst.TopIndex(), rows);
  Press(f, kBarX, kTop + lst.ThumbRect().Top - 2);  // above it: back a page
  EXPECT_EQ(lst.TopIndex(), 0);
  input::MouseWheel(f, kLeft + 20, kTop + 20, 3);
  EXPECT_EQ(lst.TopIndex(), 3);
  input::MouseWheel(f, kLeft + 20, kTop + 20, 100);  // stops at the last page
  EXPECT_EQ(lst.TopIndex(), last);
  input::MouseWheel(f, kLeft + 20, kTop + 20, -100);
  EXPECT_EQ(lst.TopIndex(), 0);

  // The thumb follows the pointer while held, to either end and half way.
  const Rect thumb = lst.ThumbRect();
  const int32_t grab = kTop + thumb.Top + 2;
  headless::MouseDown(f, kBarX, grab);
  EXPECT_EQ(lst.TopIndex(), 0);  // pressing the thumb does not page
  headless::MouseMove(f, kBarX, grab + 300, vbLeftButton);
  EXPECT_EQ(lst.TopIndex(), last);
  headless::MouseMove(f, kBarX, grab - 300, vbLeftButton);
  EXPECT_EQ(lst.TopIndex(), 0);
  const int32_t travel = kHeight - 4 - 2 * kInnerBarWidth - thumb.Height();
  headless::MouseMove(f, kBarX, grab + travel / 2, vbLeftButton);
  EXPECT_NEAR(lst.TopIndex(), last / 2, 1);
  EXPECT_NEAR(lst.ThumbRect().Top - thumb.Top, travel / 2, 2);
  headless::MouseUp(f, kBarX, grab + travel / 2);
  const int32_t kept = lst.TopIndex();
  headless::MouseMove(f, kBarX, grab + 300);  // released: no longer follows
  EXPECT_EQ(lst.TopIndex(), kept);

  // The thumb is drawn where the rows shown put it.
  const Surface& s = f.Render();
  const Rect drawn = lst.ThumbRect();
  EXPECT_EQ(s.GetPixel(kLeft + drawn.Left + 4, kTop + drawn.Top + drawn.Height() / 2),
            PixelFromRgb(RGB(240, 240, 240)));
  EXPECT_EQ(s.GetPixel(kLeft + drawn.Left + 4, kTop + drawn.Top - 3), PixelFromRgb(RGB(225, 225, 225)));

  // None of it chose a row; a row chosen now is the one under the pointer.
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(lst.ListIndex(), -1);
  Press(f, kLeft + 20, kTop + 2 + 13 * 2 + 6);
  EXPECT_EQ(lst.ListIndex(), kept + 2);
  EXPECT_EQ(clicks, 1);
}
