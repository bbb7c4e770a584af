// Control properties and the events their setters fire: from code as from
// the user, only on a change; bad values raise numbered run-time errors.
#include <functional>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/vbruntime.h"

using namespace platform;

namespace {

// Drives the form's controls both through their setters and through simulated mouse and key input,
// then compares the values, handler calls and error numbers that result. One form carries a
// control of each kind under test, placed so that none overlaps another and input aimed at
// coordinates hits the intended one. A typical test takes the form from frmControls(), attaches a
// handler that counts or records, acts, and checks both the property and the record. Handlers
// capture the test's locals by reference, so they must not fire after the test body ends. Expected
// counts assume the lists start empty.
class FrmControls : public Form {
 public:
  // The controls are members with default initialisers, so they already exist when this body moves
  // them. Several tests compute mouse positions from these rectangles, so a change here must keep
  // the controls apart and inside the 500 by 400 form.
  FrmControls() : Form("frmControls") {
    Move(0, 0, 500, 400);
    chk.Move(10, 10, 100, 17);
    lst.Move(10, 40, 120, 80);
    cbo.Move(150, 40, 120, 21);
    cboList.Move(150, 70, 120, 21);
    txt.Move(300, 40, 150, 21);
    rtb.Move(10, 200, 300, 100);
    hsb.Move(300, 100, 150, 17);
    opt1.Move(300, 130, 100, 17);
    opt2.Move(300, 150, 100, 17);
    optElsewhere.Move(5, 5, 100, 17);
    fra.Move(320, 200, 150, 100);
    tab.Move(10, 310, 300, 80);
  }
  CheckBox chk{*this, "chk"};
  ListBox lst{*this, "lst"};
  ComboBox cbo{*this, "cbo", -1, vbComboDropdown};
  ComboBox cboList{*this, "cboList", -1, vbComboDropdownList};
  TextBox txt{*this, "txt"};
  RichTextBox rtb{*this, "rtb"};
  HScrollBar hsb{*this, "hsb"};
  OptionButton opt1{*this, "opt1"};
  OptionButton opt2{*this, "opt2"};
  Frame fra{*this, "fra"};
  // Members are initialised in declaration order, so fra must stay above this line. Having the
  // frame as its container, rather than the form, puts this button in a different option group
  // from opt1 and opt2.
  OptionButton optElsewhere{fra, "optElsewhere"};
  // Three pages make 0 to 2 the valid tabs, which is why the tab test uses 3 as its first bad
  // value.
  TabControl tab{*this, "tab", 3};
};

FrmControls& frmControls() { return FormInstance<FrmControls>(); }

// Returns the number of the RuntimeError the action raises, or 0 when it returns normally, so an
// expected error that never comes shows up as a mismatch. Exceptions of other types pass through
// to the test framework.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace

class ControlsTest : public FormsTest {};

TEST_F(ControlsTest, CheckBoxValueFromCodeFiresClickOnlyOnAChange) {
  auto& f = frmControls();
  std::vector<int> seen;
  // Recording Value() inside the handler, not just a count, shows that the property already holds
  // its new value when Click fires.
  f.chk.OnClick = [&] { seen.push_back(f.chk.Value()); };
  f.chk.SetValue(vbChecked);
  f.chk.SetValue(vbChecked);  // same value: nothing
  EXPECT_EQ(seen, std::vector<int>{1});
  f.chk.SetValue(vbGrayed);
  f.chk.SetValue(vbUnchecked);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
  // -1 and 3 sit just outside the accepted 0 to 2. The two checks after the loop confirm that a
  // refused value neither replaces the old one nor fires Click.
  for (int bad : {-1, 3}) EXPECT_EQ(ErrorOf([&] { f.chk.SetValue(bad); }), ErrInvalidPropertyValue) << bad;
  EXPECT_EQ(f.chk.Value(), vbUnchecked);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ControlsTest, CheckBoxClickTogglesAndFiresOnce) {
  auto& f = frmControls();
  f.Show();
  int clicks = 0;
  f.chk.OnClick = [&] { ++clicks; };
  headless::Click(f.chk);
  EXPECT_EQ(f.chk.Value(), vbChecked);
  EXPECT_EQ(clicks, 1);
  headless::Click(f.chk);
  EXPECT_EQ(f.chk.Value(), vbUnchecked);
  EXPECT_EQ(clicks, 2);
  // The space key is sent to the form, not to the check box, so the box needs the focus first. The
  // key then counts as a third click and checks the box again.
  f.chk.SetFocus();
  headless::PressKey(f, vbKeySpace);
  EXPECT_EQ(f.chk.Value(), vbChecked);
  EXPECT_EQ(clicks, 3);
}

TEST_F(ControlsTest, ListIndexFromCodeFiresClickOnlyOnAChange) {
  auto& f = frmControls();
  for (const char* name : {"Arwen", "Boromir", "Celeborn"}) f.lst.AddItem(name);
  std::vector<int> seen;
  f.lst.OnClick = [&] { seen.push_back(f.lst.ListIndex()); };
  // Three calls give two events: selecting row 1 fires, repeating it does not, and going to -1 (no
  // selection) is a change like any other.
  f.lst.SetListIndex(1);
  f.lst.SetListIndex(1);
  f.lst.SetListIndex(-1);
  EXPECT_EQ(seen, (std::vector<int>{1, -1}));
  EXPECT_EQ(f.lst.List(2), "Celeborn");
  EXPECT_EQ(f.lst.ListCount(), 3);
}

TEST_F(ControlsTest, ListBadIndexesRaiseAndChangeNothing) {
  auto& f = frmControls();
  f.lst.AddItem("a");
  f.lst.AddItem("b");
  f.lst.SetListIndex(0);
  int clicks = 0;
  // Attached after the setup has selected row 0, so the count starts at zero and the last check
  // sees only what the bad calls might fire.
  f.lst.OnClick = [&] { ++clicks; };
  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  };
  // With two items the rows are 0 and 1, so 2 is the first index past the end. A bad value for
  // ListIndex raises ErrInvalidPropertyValue, while a bad row given to the other members raises
  // ErrInvalidPropertyIndex.
  const std::vector<Case> cases = {
      {"ListIndex past the end", [&] { f.lst.SetListIndex(2); }, ErrInvalidPropertyValue},
      {"ListIndex below -1", [&] { f.lst.SetListIndex(-2); }, ErrInvalidPropertyValue},
      {"List(count)", [&] { (void)f.lst.List(2); }, ErrInvalidPropertyIndex},
      {"List(-1)", [&] { (void)f.lst.List(-1); }, ErrInvalidPropertyIndex},
      {"RemoveItem past the end", [&] { f.lst.RemoveItem(5); }, ErrInvalidPropertyIndex},
      {"AddItem at count+1", [&] { f.lst.AddItem("c", 3); }, ErrInvalidPropertyIndex},
      {"ItemData(-1)", [&] { (void)f.lst.ItemData(-1); }, ErrInvalidPropertyIndex},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.action), c.error) << c.what;
  // The error boxes show the description, so controls' errors carry theirs.
  try {
    (void)f.lst.List(2);
    // Reached only when List(2) returns. Without it the test would pass without ever having looked
    // at a description.
    ADD_FAILURE() << "List(count) did not raise";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.Description(), "Invalid property array index");
  }
  EXPECT_EQ(f.lst.ListCount(), 2);
  EXPECT_EQ(f.lst.ListIndex(), 0);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ControlsTest, ListSelectionFollowsItsItemAndClearingSelectsNothing) {
  auto& f = frmControls();
  for (const char* name : {"a", "b", "c"}) f.lst.AddItem(name);
  f.lst.SetListIndex(1);
  // "b" was selected at row 1. Inserting above it moves the selection to 2, removing row 0 brings
  // it back to 1, and removing "b" itself leaves -1 rather than selecting a neighbour.
  f.lst.AddItem("first", 0);
  EXPECT_EQ(f.lst.ListIndex(), 2);
  EXPECT_EQ(f.lst.List(f.lst.ListIndex()), "b");
  EXPECT_EQ(f.lst.NewIndex(), 0);
  f.lst.RemoveItem(0);
  EXPECT_EQ(f.lst.ListIndex(), 1);
  f.lst.RemoveItem(1);  // the selected one
  EXPECT_EQ(f.lst.ListIndex(), -1);
  f.lst.Clear();
  EXPECT_EQ(f.lst.ListCount(), 0);
  EXPECT_EQ(f.lst.ListIndex(), -1);
}

TEST_F(ControlsTest, SortedListInsertsWithoutRegardToCase) {
  auto& f = frmControls();
  // Set before the first AddItem, so each item goes to its sorted place as it is added. Reading
  // the rows back by index then gives the order.
  f.lst.Sorted = true;
  for (const char* name : {"delta", "Alpha", "charlie", "Bravo"}) f.lst.AddItem(name);
  std::vector<std::string> items;
  for (int i = 0; i < f.lst.ListCount(); ++i) items.push_back(f.lst.List(i));
  EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
}

TEST_F(ControlsTest, ClickingAListRowSelectsItAndFiresOneClick) {
  auto& f = frmControls();
  f.Show();
  for (const char* name : {"a", "b", "c"}) f.lst.AddItem(name);
  int clicks = 0;
  f.lst.OnClick = [&] { ++clicks; };
  // Rows are ItemHeight high under a 2-pixel border: row 2 is at y 2+26..2+39.
  headless::MouseDown(f, f.lst.Left() + 10, f.lst.Top() + 2 + 2 * f.lst.ItemHeight + 3);
  headless::MouseUp(f, f.lst.Left() + 10, f.lst.Top() + 2 + 2 * f.lst.ItemHeight + 3);
  EXPECT_EQ(f.lst.ListIndex(), 2);
  EXPECT_EQ(clicks, 1);
  // There is no SetFocus here: the key reaches the list because the mouse press came first. Moving
  // the selection by key from row 2 to row 1 fires Click just as the mouse did.
  headless::PressKey(f, vbKeyUp);
  EXPECT_EQ(f.lst.ListIndex(), 1);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, ComboBoxStyles) {
  auto& f = frmControls();
  for (const char* name : {"Nord", "Sud"}) {
    f.cbo.AddItem(name);
    f.cboList.AddItem(name);
  }
  int clicks = 0, changes = 0;
  f.cboList.OnClick = [&] { ++clicks; };
  f.cboList.OnChange = [&] { ++changes; };
  // The two clicks counted below come from this call, which selects "Sud", and from
  // SetText("nord"), which finds "Nord" whatever the case and selects row 0. Neither fires Change
  // on a list-only box.
  f.cboList.SetListIndex(1);
  EXPECT_EQ(f.cboList.Text(), "Sud");
  f.cboList.SetText("nord");  // a list-only box: the text chooses an item
  EXPECT_EQ(f.cboList.ListIndex(), 0);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(changes, 0);
  // Text that matches no item cannot be shown in a list-only box, so it raises an error and row 0
  // stays selected.
  EXPECT_EQ(ErrorOf([&] { f.cboList.SetText("Est"); }), ErrTextReadOnly);
  EXPECT_EQ(f.cboList.ListIndex(), 0);

  int editChanges = 0;
  f.cbo.OnChange = [&] { ++editChanges; };
  // The editable box accepts any text. "Ouest" is not an item, so ListIndex becomes -1, and
  // setting the same text again fires no second Change.
  f.cbo.SetText("Ouest");
  f.cbo.SetText("Ouest");
  EXPECT_EQ(editChanges, 1);
  EXPECT_EQ(f.cbo.ListIndex(), -1);
  f.cbo.SetListIndex(0);
  EXPECT_EQ(f.cbo.Text(), "Nord");
}

TEST_F(ControlsTest, ComboDropDownChoosesWithTheMouse) {
  auto& f = frmControls();
  f.Show();
  for (const char* name : {"un", "deux", "trois"}) f.cboList.AddItem(name);
  headless::Click(f.cboList);
  // Stops the test here if the list is not open, because the clicks below aim inside the rectangle
  // of the open list.
  ASSERT_TRUE(f.cboList.DroppedDown());
  const Rect r = f.cboList.DropRect();
  // The rows start 1 pixel below the top of the list, so skipping two row heights and 2 more
  // pixels lands in row 2, "trois". Choosing it also closes the list.
  headless::MouseDown(f, r.Left + 5, r.Top + 1 + f.cboList.ItemHeight * 2 + 2);
  headless::MouseUp(f, r.Left + 5, r.Top + 1 + f.cboList.ItemHeight * 2 + 2);
  EXPECT_FALSE(f.cboList.DroppedDown());
  EXPECT_EQ(f.cboList.Text(), "trois");
}

TEST_F(ControlsTest, TextBoxTextFromCodeFiresChangeOnceAndTypingHonoursTheLimits) {
  auto& f = frmControls();
  f.Show();
  std::vector<std::string> changes;
  f.txt.OnChange = [&] { changes.push_back(f.txt.Text()); };
  f.txt.SetText("abc");
  f.txt.SetText("abc");
  EXPECT_EQ(changes, std::vector<std::string>{"abc"});
  EXPECT_EQ(f.txt.SelStart(), 0);

  f.txt.SetMaxLength(5);
  f.txt.SetFocus();
  // Setting the text from code left the caret at 0, so it is moved behind "abc" for the typing to
  // append. With a limit of 5 and three characters present, "d" and "é" go in and "f" is dropped.
  // The accented letter is stored as the single byte E9 and counts as one character.
  f.txt.SetSelStart(3);
  headless::TypeText(f, "déf");  // only two more fit
  EXPECT_EQ(f.txt.Text(), "abcd\xE9");
  headless::PressKey(f, vbKeyBack);
  EXPECT_EQ(f.txt.Text(), "abcd");
  f.txt.SetText(std::string(9, 'x'));  // code is not limited
  EXPECT_EQ(f.txt.Text().size(), 9u);

  f.txt.Locked = true;
  headless::TypeText(f, "z");
  EXPECT_EQ(f.txt.Text(), std::string(9, 'x'));

  EXPECT_EQ(ErrorOf([&] { f.txt.SetSelStart(-1); }), ErrInvalidPropertyValue);
  // The two ends are treated differently: a negative start raises an error, while 100 is cut to
  // the text's length, 9.
  f.txt.SetSelStart(100);  // past the end: clamped
  EXPECT_EQ(f.txt.SelStart(), 9);
}

TEST_F(ControlsTest, TextBoxSelectionIsReplacedBySelText) {
  auto& f = frmControls();
  f.txt.SetText("bonjour");
  f.txt.SetSelStart(0);
  f.txt.SetSelLength(3);
  EXPECT_EQ(f.txt.SelText(), "bon");
  // Replaces the three selected characters and leaves the caret behind the new text, at 3. From
  // there only 7 - 3 = 4 characters remain, so the selection length of 50 asked for next becomes
  // 4.
  f.txt.SetSelText("Bon");
  EXPECT_EQ(f.txt.Text(), "Bonjour");
  EXPECT_EQ(f.txt.SelStart(), 3);
  f.txt.SetSelLength(50);
  EXPECT_EQ(f.txt.SelLength(), 4);
}

// A caret key repaints the form only when it moves the caret: an arrow key
// held against the end of the text (walking with the chat line focused)
// asks for no painting at all.
TEST_F(ControlsTest, TextBoxCaretKeysRepaintOnlyWhenTheCaretMoves) {
  auto& f = frmControls();
  f.Show();
  f.txt.SetText("abc");
  f.txt.SetFocus();
  struct Case {
    const char* what;
    int32_t selStart, selLength;
    int key;
    int32_t caretAfter;
    bool repaints;
  };
  // In the last row the caret stays at 0 but a repaint is still expected, because the key removes
  // a two-character selection and its highlight has to go.
  const std::vector<Case> cases = {
      {"right at the end", 3, 0, vbKeyRight, 3, false},
      {"end at the end", 3, 0, vbKeyEnd, 3, false},
      {"left at the start", 0, 0, vbKeyLeft, 0, false},
      {"home at the start", 0, 0, vbKeyHome, 0, false},
      {"up in a single line", 1, 0, vbKeyUp, 1, false},
      {"right in the text", 1, 0, vbKeyRight, 2, true},
      {"left in the text", 2, 0, vbKeyLeft, 1, true},
      {"home in the text", 2, 0, vbKeyHome, 0, true},
      {"left at the start of a selection", 0, 2, vbKeyLeft, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.txt.SetSelStart(c.selStart);
    f.txt.SetSelLength(c.selLength);
    // Read after the two setters, so any repaint they ask for is left out and only the key press
    // is measured.
    const uint64_t before = headless::RepaintRequests(f);
    headless::KeyDown(f, c.key);
    headless::KeyUp(f, c.key);
    EXPECT_EQ(f.txt.SelStart(), c.caretAfter);
    EXPECT_EQ(f.txt.SelLength(), 0);
    EXPECT_EQ(headless::RepaintRequests(f) > before, c.repaints);
  }
}

TEST_F(ControlsTest, RichTextBoxAppendsColouredLinesAtTheCaret) {
  auto& f = frmControls();
  // The order matters: the caret goes to the end and the selection is emptied before the colour is
  // set. With nothing selected the colour applies to the text inserted next, whereas with a
  // selection it would recolour existing text, as the end of this test does.
  auto append = [&](const std::string& line, int32_t colour) {
    f.rtb.SetSelStart(static_cast<int32_t>(f.rtb.Text().size()));
    f.rtb.SetSelLength(0);
    f.rtb.SetSelColor(colour);
    f.rtb.SetSelText(line + "\r\n");
  };
  append("Bienvenue", QBColor(14));
  append("Refus", QBColor(12));
  EXPECT_EQ(f.rtb.Text(), "Bienvenue\r\nRefus\r\n");
  EXPECT_EQ(f.rtb.ColorAt(0), QBColor(14));
  // "Bienvenue" and its line break take 9 + 2 = 11 characters, so position 11 is the "R" of
  // "Refus".
  EXPECT_EQ(f.rtb.ColorAt(11), QBColor(12));
  EXPECT_EQ(f.rtb.SelStart(), static_cast<int32_t>(f.rtb.Text().size()));
  // Recolouring a selection.
  f.rtb.SetSelStart(0);
  f.rtb.SetSelLength(3);
  // Colours positions 0 to 2 only, so position 3 must still have the colour it was inserted with.
  f.rtb.SetSelColor(vbBlue);
  EXPECT_EQ(f.rtb.ColorAt(2), vbBlue);
  EXPECT_EQ(f.rtb.ColorAt(3), QBColor(14));
  EXPECT_EQ(ErrorOf([&] { (void)f.rtb.ColorAt(100); }), ErrInvalidPropertyIndex);
}

TEST_F(ControlsTest, ScrollBarValueRangeAndEvents) {
  auto& f = frmControls();
  f.hsb.SetMin(4);
  f.hsb.SetMax(20);
  f.hsb.SetValue(6);
  std::vector<int> changes;
  f.hsb.OnChange = [&] { changes.push_back(f.hsb.Value()); };
  f.hsb.SetValue(10);
  f.hsb.SetValue(10);
  EXPECT_EQ(changes, std::vector<int>{10});
  for (int bad : {3, 21}) EXPECT_EQ(ErrorOf([&] { f.hsb.SetValue(bad); }), ErrInvalidPropertyValue) << bad;
  EXPECT_EQ(ErrorOf([&] { f.hsb.SetMax(40000); }), ErrInvalidPropertyValue);
  // Lowering the maximum below the current value of 10 pulls the value down to 8, and that counts
  // as a change.
  f.hsb.SetMax(8);  // the value follows the range
  EXPECT_EQ(f.hsb.Value(), 8);
  EXPECT_EQ(changes, (std::vector<int>{10, 8}));

  // The arrows step by SmallChange, the track by LargeChange.
  f.Show();
  f.hsb.SetSmallChange(1);
  f.hsb.SetLargeChange(3);
  f.hsb.SetValue(4);
  // Going from 8 back to 4 has just fired Change, so the record is emptied before the mouse steps
  // are checked.
  changes.clear();
  headless::MouseDown(f, f.hsb.Left() + f.hsb.Width() - 3, f.hsb.Top() + 5);
  headless::MouseUp(f, f.hsb.Left() + f.hsb.Width() - 3, f.hsb.Top() + 5);
  EXPECT_EQ(f.hsb.Value(), 5);
  // 3 pixels from the right edge was the arrow, which took 4 to 5. 25 pixels from it is the track,
  // which adds 3 and gives 8. The value is checked with the button still down, so the step happens
  // on the press.
  headless::MouseDown(f, f.hsb.Left() + f.hsb.Width() - 25, f.hsb.Top() + 5);
  EXPECT_EQ(f.hsb.Value(), 8);
  EXPECT_EQ(changes, (std::vector<int>{5, 8}));
}

TEST_F(ControlsTest, OptionButtonsClearTheirSiblingsOnly) {
  auto& f = frmControls();
  int clicks1 = 0, clicks2 = 0;
  f.opt1.OnClick = [&] { ++clicks1; };
  f.opt2.OnClick = [&] { ++clicks2; };
  f.optElsewhere.SetValue(true);
  f.opt1.SetValue(true);
  // Turning opt2 on turns opt1 off without firing opt1's Click, so clicks1 stays at 1 from its own
  // selection. Repeating the call changes nothing and fires nothing.
  f.opt2.SetValue(true);
  f.opt2.SetValue(true);
  EXPECT_FALSE(f.opt1.Value());
  EXPECT_TRUE(f.opt2.Value());
  EXPECT_TRUE(f.optElsewhere.Value());  // another container
  EXPECT_EQ(clicks1, 1);
  EXPECT_EQ(clicks2, 1);
}

TEST_F(ControlsTest, TabbedPagesShowOnePage) {
  auto& f = frmControls();
  Label lblOnPage1{f.tab.Page(1), "lblOnPage1"};
  lblOnPage1.Move(5, 5, 50, 15);
  std::vector<int> previous;
  // The handler is given the page being left, not the new one. Going from page 0 to 1 therefore
  // records 0, and the repeated SetTab(1) records nothing.
  f.tab.OnTabClick = [&](int prev) { previous.push_back(prev); };
  f.tab.SetTabCaption(1, "Objets");
  EXPECT_EQ(f.tab.TabCaption(1), "Objets");
  EXPECT_FALSE(lblOnPage1.IsEffectivelyVisible());
  f.tab.SetTab(1);
  f.tab.SetTab(1);
  EXPECT_TRUE(lblOnPage1.IsEffectivelyVisible());
  EXPECT_EQ(previous, std::vector<int>{0});
  EXPECT_EQ(ErrorOf([&] { f.tab.SetTab(3); }), ErrInvalidPropertyValue);
  EXPECT_EQ(ErrorOf([&] { (void)f.tab.TabCaption(5); }), ErrInvalidPropertyIndex);
}

TEST_F(ControlsTest, GeometryFontAndFocusChecks) {
  auto& f = frmControls();
  EXPECT_EQ(ErrorOf([&] { f.txt.SetWidth(-1); }), ErrInvalidPropertyValue);
  EXPECT_EQ(ErrorOf([&] { f.txt.SetFontSize(0); }), ErrInvalidPropertyValue);
  f.txt.SetVisible(false);
  EXPECT_EQ(ErrorOf([&] { f.txt.SetFocus(); }), ErrCannotFocus);
  f.txt.SetVisible(true);
  f.txt.SetFocus();
  EXPECT_EQ(f.ActiveControl(), &f.txt);
  // The focus does not pass to another control: the form is left with no active control at all.
  f.txt.SetEnabled(false);  // a disabled control loses the focus
  EXPECT_EQ(f.ActiveControl(), nullptr);
  // QBColor takes 0 to 15, so 16 is the first value refused.
  EXPECT_EQ(ErrorOf([&] { (void)QBColor(16); }), ErrInvalidCall);
  EXPECT_EQ(QBColor(12), RGB(255, 0, 0));
}

TEST_F(ControlsTest, AutoSizedLabelsFollowTheirCaptionAndFont) {
  auto& f = frmControls();
  Label lbl{f, "lblAuto"};
  // Starts smaller than any text, so that the size checked below can only come from AutoSize.
  lbl.Move(10, 10, 5, 5);
  lbl.AutoSize = true;
  lbl.SetCaption("Niveau 12");
  const int32_t oneLineWidth = lbl.Width(), oneLineHeight = lbl.Height();
  EXPECT_GT(oneLineWidth, 20);
  EXPECT_GT(oneLineHeight, 5);
  lbl.SetCaption("Niveau 12\r\nGuerrier");
  // The height is exactly one line height per line, with no padding added, and later checks use
  // oneLineHeight as their unit.
  EXPECT_EQ(lbl.Height(), 2 * oneLineHeight);
  lbl.SetCaption("Niveau 12");
  lbl.SetFontSize(16);
  EXPECT_GT(lbl.Width(), oneLineWidth);
  EXPECT_EQ(lbl.Left(), 10);

  Label wrapped{f, "lblWrapped"};
  wrapped.Move(0, 0, 60, 5);
  wrapped.AutoSize = true;
  // With wrapping on, AutoSize keeps the width of 60 and grows only the height. Both are set
  // before the caption, which is what the size is checked after.
  wrapped.WordWrap = true;
  wrapped.SetCaption("un deux trois quatre cinq six sept");
  EXPECT_EQ(wrapped.Width(), 60);
  EXPECT_GE(wrapped.Height(), 3 * oneLineHeight);
}
