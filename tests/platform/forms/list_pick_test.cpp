// Rows chosen with the mouse in list and combo boxes: a click on the row
// already selected still counts as a click, a double click gives one click,
// and an open drop-down list scrolls with the wheel and its bar, telling
// the combo box's scroll event.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"

using namespace platform;

namespace {

class FrmPick : public Form {
 public:
  FrmPick() : Form("frmPick") {
    Move(0, 0, 400, 400);
    lst.Move(10, 10, 120, 100);  // rows of 13 pixels from y = 12
    cbo.Move(200, 10, 150, 21);  // list-only combo, 8 rows shown
    cboSimple.Move(200, 250, 150, 100);
  }
  ListBox lst{*this, "lst"};
  ComboBox cbo{*this, "cbo", -1, vbComboDropdownList};
  ComboBox cboSimple{*this, "cboSimple", -1, vbComboSimple};
};

FrmPick& frmPick() { return FormInstance<FrmPick>(); }

// The form position of row `row` of the open drop-down list.
void RowPoint(ComboBox& c, int row, int32_t& x, int32_t& y) {
  const Rect r = c.DropRect();
  x = r.Left + 10;
  y = r.Top + 1 + (row - c.TopIndex()) * c.ItemHeight + c.ItemHeight / 2;
}

}  // namespace

class ListPickTest : public FormsTest {};

TEST_F(ListPickTest, ChoosingTheSelectedRowAgainIsAClickButCodeSettingItIsNot) {
  auto& f = frmPick();
  f.Show();
  for (const char* item : {"zero", "one", "two"}) {
    f.lst.AddItem(item);
    f.cbo.AddItem(item);
    f.cboSimple.AddItem(item);
  }
  struct Case {
    const char* what;
    ListControl& list;
    std::function<void(int row)> choose;
  };
  std::vector<Case> cases = {
      {"list box", f.lst,
       [&](int row) {
         headless::MouseDown(f, 20, 12 + row * 13 + 6);
         headless::MouseUp(f, 20, 12 + row * 13 + 6);
       }},
      {"drop-down list", f.cbo,
       [&](int row) {
         headless::Click(f.cbo);  // opens the list
         ASSERT_TRUE(f.cbo.DroppedDown());
         int32_t x = 0, y = 0;
         RowPoint(f.cbo, row, x, y);
         headless::MouseDown(f, x, y);
         headless::MouseUp(f, x, y);
       }},
      {"simple combo", f.cboSimple,
       [&](int row) {
         const int32_t y = 250 + f.cboSimple.EditHeight + 1 + row * 13 + 6;
         headless::MouseDown(f, 210, y);
         headless::MouseUp(f, 210, y);
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> clicks;
    c.list.OnClick = [&] { clicks.push_back(c.list.ListIndex()); };
    c.choose(1);
    c.choose(1);
    c.choose(2);
    EXPECT_EQ(clicks, (std::vector<int>{1, 1, 2}));
    c.list.SetListIndex(2);  // from code, unchanged: no click
    EXPECT_EQ(clicks.size(), 3u);
  }
}

TEST_F(ListPickTest, DoubleClickOnARowGivesOneClickThenTheDoubleClick) {
  auto& f = frmPick();
  f.Show();
  for (const char* item : {"zero", "one"}) f.lst.AddItem(item);
  f.lst.SetListIndex(0);
  std::vector<std::string> events;
  f.lst.OnClick = [&] { events.push_back("click " + std::to_string(f.lst.ListIndex())); };
  f.lst.OnDblClick = [&] { events.push_back("dbl"); };
  input::MouseDown(f, 20, 18, vbLeftButton, 0, 1);
  input::MouseUp(f, 20, 18, vbLeftButton, 0);
  input::MouseDown(f, 20, 18, vbLeftButton, 0, 2);
  input::MouseUp(f, 20, 18, vbLeftButton, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"click 0", "dbl"}));
}

TEST_F(ListPickTest, OpenDropDownScrollsWithWheelAndBarAndFiresScroll) {
  auto& f = frmPick();
  f.Show();
  for (int i = 0; i < 24; ++i) f.cbo.AddItem("row " + std::to_string(i));
  int scrolls = 0, clicks = 0;
  f.cbo.OnScroll = [&] { ++scrolls; };
  f.cbo.OnClick = [&] { ++clicks; };
  headless::Click(f.cbo);
  ASSERT_TRUE(f.cbo.DroppedDown());
  ASSERT_TRUE(f.cbo.DropHasScrollBar());
  const Rect r = f.cbo.DropRect();

  // The wheel over the list, then over the box itself.
  input::MouseWheel(f, r.Left + 5, r.Top + 5, 3);
  EXPECT_EQ(f.cbo.TopIndex(), 3);
  input::MouseWheel(f, 210, 15, -1);
  EXPECT_EQ(f.cbo.TopIndex(), 2);
  EXPECT_EQ(scrolls, 2);
  // The wheel stops at the ends without a scroll event.
  input::MouseWheel(f, r.Left + 5, r.Top + 5, -10);
  EXPECT_EQ(f.cbo.TopIndex(), 0);
  input::MouseWheel(f, r.Left + 5, r.Top + 5, -1);
  EXPECT_EQ(scrolls, 3);

  // The bar: the lower arrow, the track below the thumb (a page), the upper
  // arrow. The list stays open and nothing is chosen.
  const int32_t barX = r.Right - 5;
  headless::MouseDown(f, barX, r.Bottom - 3);
  headless::MouseUp(f, barX, r.Bottom - 3);
  EXPECT_EQ(f.cbo.TopIndex(), 1);
  const Rect thumb = f.cbo.DropThumbRect();
  headless::MouseDown(f, barX, thumb.Bottom + 2);
  headless::MouseUp(f, barX, thumb.Bottom + 2);
  EXPECT_EQ(f.cbo.TopIndex(), 1 + f.cbo.DropRows - 1);
  headless::MouseDown(f, barX, r.Top + 3);
  headless::MouseUp(f, barX, r.Top + 3);
  EXPECT_EQ(f.cbo.TopIndex(), f.cbo.DropRows - 1);
  EXPECT_EQ(scrolls, 6);
  EXPECT_TRUE(f.cbo.DroppedDown());
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(f.cbo.ListIndex(), -1);

  // The thumb dragged to the bottom shows the last rows, and back up the
  // first; the list stays open.
  const Rect grabbed = f.cbo.DropThumbRect();
  headless::MouseDown(f, barX, grabbed.Top + 2);
  headless::MouseMove(f, barX, r.Bottom + 40, vbLeftButton);
  EXPECT_EQ(f.cbo.TopIndex(), 24 - f.cbo.DropRows);
  headless::MouseMove(f, barX, r.Top - 40, vbLeftButton);
  EXPECT_EQ(f.cbo.TopIndex(), 0);
  headless::MouseMove(f, barX, grabbed.Top + 2, vbLeftButton);
  headless::MouseUp(f, barX, grabbed.Top + 2);
  EXPECT_EQ(f.cbo.TopIndex(), f.cbo.DropRows - 1);
  EXPECT_EQ(scrolls, 9);
  EXPECT_TRUE(f.cbo.DroppedDown());
  headless::MouseMove(f, barX, r.Bottom - 20, vbLeftButton);  // released: no longer follows
  EXPECT_EQ(f.cbo.TopIndex(), f.cbo.DropRows - 1);

  // A row chosen after scrolling is the row under the pointer.
  int32_t x = 0, y = 0;
  RowPoint(f.cbo, 10, x, y);
  headless::MouseDown(f, x, y);
  headless::MouseUp(f, x, y);
  EXPECT_EQ(f.cbo.ListIndex(), 10);
  EXPECT_FALSE(f.cbo.DroppedDown());
  // Closed, the wheel over the box does not scroll its list.
  input::MouseWheel(f, 210, 15, 2);
  EXPECT_EQ(scrolls, 9);
}

TEST_F(ListPickTest, ShortDropDownHasNoBarAndItsWholeWidthChoosesRows) {
  auto& f = frmPick();
  f.Show();
  for (const char* item : {"zero", "one", "two"}) f.cbo.AddItem(item);
  headless::Click(f.cbo);
  EXPECT_FALSE(f.cbo.DropHasScrollBar());
  const Rect r = f.cbo.DropRect();
  headless::MouseDown(f, r.Right - 3, r.Top + 1 + 13 + 6);
  headless::MouseUp(f, r.Right - 3, r.Top + 1 + 13 + 6);
  EXPECT_EQ(f.cbo.ListIndex(), 1);
}
