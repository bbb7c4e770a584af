// Input as the user gives it: clicks, capture, disabled controls, key
// preview, default and cancel buttons, held keys, posted input in pump order.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"

using namespace platform;

namespace {

// Drives forms through the headless input calls and checks which control hears a press, key or
// focus move, and in what order. A test gets its form from FormInstance, attaches lambdas that
// record into local variables, sends input and compares the record. Direct calls such as Click act
// before they return, while posted input waits in the pump until DoEvents runs. Tests about
// layering, Enter and Tab declare small forms of their own, because this one lacks the controls
// they need. The fixture unloads the forms after each test, so handlers and control states do not
// carry over.
class FrmInput : public Form {
 public:
  FrmInput() : Form("frmInput") {
    Move(0, 0, 400, 300);
    picArea.Move(0, 0, 200, 200);
    // Relative to picArea, not to the form. As picArea sits at the form's origin, form point (20,
    // 20) is (10, 10) inside the label, and the raw mouse calls below rely on that.
    lblZone.Move(10, 10, 50, 20);
    lblZone.SetBackStyle(vbTransparent);
    cmdGo.Move(250, 10, 75, 23);
    cmdCancel.Move(250, 40, 75, 23);
    // cmdGo is deliberately not made Default here: the Enter test first checks that the key clicks
    // nothing.
    cmdCancel.Cancel = true;
    txtLine.Move(250, 80, 120, 21);
  }
  PictureBox picArea{*this, "picArea"};
  // A child of picArea, so picArea must be declared first: members are constructed in declaration
  // order.
  Label lblZone{picArea, "lblZone"};
  CommandButton cmdGo{*this, "cmdGo"};
  CommandButton cmdCancel{*this, "cmdCancel"};
  TextBox txtLine{*this, "txtLine"};
};

// Creates and loads the form on first use, still hidden. A reference taken from here is dead once
// the form has been unloaded and destroyed.
FrmInput& frmInput() { return FormInstance<FrmInput>(); }

}  // namespace

class InputTest : public FormsTest {};

// Click presses the middle of the control. The label is 50 x 20, so its handlers get 25,10,
// although that point is (35, 20) on the form.
TEST_F(InputTest, ClickGivesDownUpClickInControlCoordinates) {
  auto& f = frmInput();
  f.Show();
  std::vector<std::string> events;
  f.lblZone.OnMouseDown = [&](int button, int, int x, int y) {
    events.push_back("down " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y));
  };
  f.lblZone.OnMouseUp = [&](int, int, int, int) { events.push_back("up"); };
  f.lblZone.OnClick = [&] { events.push_back("click"); };
  headless::Click(f.lblZone);
  EXPECT_EQ(events, (std::vector<std::string>{"down 1 25,10", "up", "click"}));
  // The right button gives no click.
  events.clear();
  headless::Click(f.lblZone, vbRightButton);
  EXPECT_EQ(events, (std::vector<std::string>{"down 2 25,10", "up"}));
}

// The counters on the picture and the form show that a refused click is not handed on to whatever
// lies behind or around the disabled control.
TEST_F(InputTest, DisabledControlOrContainerIgnoresClicks) {
  auto& f = frmInput();
  f.Show();
  int goClicks = 0, zoneClicks = 0, pictureClicks = 0, formClicks = 0;
  f.cmdGo.OnClick = [&] { ++goClicks; };
  f.lblZone.OnClick = [&] { ++zoneClicks; };
  f.picArea.OnClick = [&] { ++pictureClicks; };
  f.OnClick = [&] { ++formClicks; };
  f.cmdGo.SetEnabled(false);
  headless::Click(f.cmdGo);
  // The label itself stays enabled; its disabled container is enough to silence it.
  f.picArea.SetEnabled(false);
  headless::Click(f.lblZone);
  EXPECT_EQ(goClicks + zoneClicks + pictureClicks + formClicks, 0);
  // The refused press did not move the focus either.
  EXPECT_NE(f.ActiveControl(), &f.cmdGo);
  // The counter-check: the same click counts once the button is enabled, so the zeros above came
  // from the disabled state.
  f.cmdGo.SetEnabled(true);
  headless::Click(f.cmdGo);
  EXPECT_EQ(goClicks, 1);
}

TEST_F(InputTest, ReleaseOutsideTheControlCancelsTheClickButTheControlKeepsThePointer) {
  auto& f = frmInput();
  f.Show();
  int clicks = 0;
  std::vector<std::string> moves;
  f.lblZone.OnClick = [&] { ++clicks; };
  f.lblZone.OnMouseMove = [&](int buttons, int, int x, int y) {
    moves.push_back(std::to_string(buttons) + ":" + std::to_string(x) + "," + std::to_string(y));
  };
  headless::MouseDown(f, 20, 20);
  headless::MouseMove(f, 300, 250, vbLeftButton);  // far outside, still captured
  headless::MouseUp(f, 300, 250);
  EXPECT_EQ(clicks, 0);
  // Form point (300, 250) less the label's corner (10, 10) gives 290,240. The single entry also
  // shows that the press and the release send no move of their own.
  EXPECT_EQ(moves, std::vector<std::string>{"1:290,240"});
  // Moving back in before the release makes it a click again.
  headless::MouseDown(f, 20, 20);
  // Leaving and coming back does not spoil the click. What counts is that the release at (25, 22)
  // lies inside the label, which spans 10 to 60 across and 10 to 30 down.
  headless::MouseMove(f, 300, 250, vbLeftButton);
  headless::MouseMove(f, 25, 22, vbLeftButton);
  headless::MouseUp(f, 25, 22);
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, HiddenControlLetsTheClickThroughToWhatIsBelow) {
  auto& f = frmInput();
  f.Show();
  int zone = 0, picture = 0;
  f.lblZone.OnClick = [&] { ++zone; };
  f.picArea.OnClick = [&] { ++picture; };
  f.lblZone.SetVisible(false);
  // Aims at the place the hidden label occupies, so the press reaches picArea there.
  headless::Click(f.lblZone);
  EXPECT_EQ(zone, 0);
  EXPECT_EQ(picture, 1);
}

// Asks HitTest directly, so the form need not be shown. Both controls cover the same 50 x 50 area,
// which leaves the layer rule alone to decide at (10, 10); (60, 60) misses both and gives the
// form.
TEST_F(InputTest, GraphicalControlsLieBelowWindowedOnes) {
  struct FrmLayers : Form {
    FrmLayers() : Form("frmLayers") {
      Move(0, 0, 100, 100);
      // Declared later (so later in z-order), yet a label stays below a box.
      pic.Move(0, 0, 50, 50);
      lbl.Move(0, 0, 50, 50);
    }
    PictureBox pic{*this, "pic"};
    Label lbl{*this, "lbl"};
  };
  auto& f = FormInstance<FrmLayers>();
  EXPECT_EQ(&input::HitTest(f, 10, 10), &f.pic);
  EXPECT_EQ(&input::HitTest(f, 60, 60), static_cast<Widget*>(&f));
  // With the box hidden the same point finds the label, so it was covered before and not missing.
  f.pic.SetVisible(false);
  EXPECT_EQ(&input::HitTest(f, 10, 10), &f.lbl);
}

TEST_F(InputTest, KeyPreviewLetsTheFormSeeKeysFirstAndSwallowThem) {
  auto& f = frmInput();
  f.Show();
  f.txtLine.SetFocus();
  std::vector<std::string> order;
  f.OnKeyDown = [&](int& key, int) { order.push_back("form down " + std::to_string(key)); };
  f.OnKeyPress = [&](int& ascii) {
    order.push_back("form press " + std::to_string(ascii));
    // The key code is passed by reference. Zeroing it keeps the character both from the text box's
    // OnKeyPress and from its text.
    if (ascii == 'x') ascii = 0;  // swallowed
  };
  f.txtLine.OnKeyDown = [&](int& key, int) { order.push_back("text down " + std::to_string(key)); };
  f.txtLine.OnKeyPress = [&](int& ascii) { order.push_back("text press " + std::to_string(ascii)); };

  // The form's handlers are attached in both rounds, so the setting of KeyPreview alone decides
  // whether they run.
  f.KeyPreview = false;
  headless::PressKey(f, vbKeyA);
  EXPECT_EQ(order, (std::vector<std::string>{"text down 65", "text press 97"}));

  order.clear();
  f.KeyPreview = true;
  headless::PressKey(f, vbKeyA);
  EXPECT_EQ(order, (std::vector<std::string>{"form down 65", "text down 65", "form press 97", "text press 97"}));
  // One "a" from each of the two presses: previewing a key without changing it leaves the typing
  // intact.
  EXPECT_EQ(f.txtLine.Text(), "aa");

  order.clear();
  // TypeText sends the character without a key-down, hence the single entry for 'x' (120).
  headless::TypeText(f, "x");
  EXPECT_EQ(order, std::vector<std::string>{"form press 120"});
  EXPECT_EQ(f.txtLine.Text(), "aa");
}

TEST_F(InputTest, EscapeClicksTheCancelButtonAndEnterTheDefaultOne) {
  auto& f = frmInput();
  f.Show();
  // With the focus in a text box, a button can be clicked here only through its Cancel or Default
  // flag, not because it has the focus.
  f.txtLine.SetFocus();
  int cancels = 0, goes = 0;
  f.cmdCancel.OnClick = [&] { ++cancels; };
  f.cmdGo.OnClick = [&] { ++goes; };
  headless::PressKey(f, vbKeyEscape);
  EXPECT_EQ(cancels, 1);
  headless::PressKey(f, vbKeyReturn);  // no default button yet
  EXPECT_EQ(goes, 0);
  f.cmdGo.Default = true;
  headless::PressKey(f, vbKeyReturn);
  EXPECT_EQ(goes, 1);
}

TEST_F(InputTest, EnterAndTabStayWithTheFocusedControlsThatUseThem) {
  // cmdOk is the default button, so an Enter that the focused control does not keep shows up as a
  // click on it.
  struct FrmKeys : Form {
    FrmKeys() : Form("frmKeys") {
      Move(0, 0, 300, 300);
      cmdOk.Default = true;
      cmdOk.Move(200, 10, 75, 23);
      cmdOther.Move(200, 40, 75, 23);
      txtLine.Move(10, 10, 150, 21);
      txtNotes.MultiLine = true;
      txtNotes.Move(10, 40, 150, 60);
      rtfChat.Move(10, 110, 150, 60);
      lstItems.Move(10, 180, 150, 60);
    }
    CommandButton cmdOk{*this, "cmdOk"};
    CommandButton cmdOther{*this, "cmdOther"};
    TextBox txtLine{*this, "txtLine"};
    TextBox txtNotes{*this, "txtNotes"};
    RichTextBox rtfChat{*this, "rtfChat"};
    ListBox lstItems{*this, "lstItems"};
  };
  auto& f = FormInstance<FrmKeys>();
  f.Show();
  int defaultClicks = 0, otherClicks = 0;
  f.cmdOk.OnClick = [&] { ++defaultClicks; };
  f.cmdOther.OnClick = [&] { ++otherClicks; };
  struct Case {
    const char* name;
    // A reference into the form, so the table must not be used after the form is unloaded.
    Control& focused;
    bool keepsEnter;
    bool keepsTab;
  };
  const Case cases[] = {
      {"single-line text box", f.txtLine, false, false},
      {"multi-line text box", f.txtNotes, true, true},
      {"rich text box", f.rtfChat, true, false},
      {"focused button", f.cmdOther, true, false},
      {"list box", f.lstItems, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaultClicks = 0;
    otherClicks = 0;
    c.focused.SetFocus();
    headless::PressKey(f, vbKeyReturn);
    EXPECT_EQ(defaultClicks, c.keepsEnter ? 0 : 1);
    // Enter left the focus in place, so the Tab below starts from the control under test.
    EXPECT_EQ(f.ActiveControl(), &c.focused);
    // A focused button takes Enter as its own click.
    EXPECT_EQ(otherClicks, &c.focused == &f.cmdOther ? 1 : 0);
    headless::PressKey(f, vbKeyTab);
    // Checks whether the focus stayed, not where it went. For example, Tab leaves the rich text
    // box although that box keeps Enter.
    EXPECT_EQ(f.ActiveControl() == &c.focused, c.keepsTab);
  }
}

// The form is loaded but never shown, and KeyIsDown takes no form: the held state does not depend
// on a focused control.
TEST_F(InputTest, HeldKeysAreKnownWhateverHasTheFocus) {
  auto& f = frmInput();
  EXPECT_FALSE(KeyIsDown(vbKeyUp));
  headless::KeyDown(f, vbKeyUp);
  headless::KeyDown(f, vbKeyShift, vbShiftMask);
  EXPECT_TRUE(KeyIsDown(vbKeyUp));
  EXPECT_TRUE(KeyIsDown(vbKeyShift));
  headless::KeyUp(f, vbKeyUp);
  EXPECT_FALSE(KeyIsDown(vbKeyUp));
  // Released as well, because the fixture has no step of its own that lets go of held keys.
  headless::KeyUp(f, vbKeyShift);
}

TEST_F(InputTest, DoubleClickFiresDblClickOnTheSecondPress) {
  auto& f = frmInput();
  f.Show();
  std::vector<std::string> events;
  f.lblZone.OnClick = [&] { events.push_back("click"); };
  f.lblZone.OnDblClick = [&] { events.push_back("dbl"); };
  // The expected list holds one click: the second press gives the double click, and its release
  // adds no second click.
  headless::DoubleClick(f.lblZone);
  EXPECT_EQ(events, (std::vector<std::string>{"click", "dbl"}));
}

TEST_F(InputTest, PostedInputRunsInPumpOrderAndSkipsAGoneTarget) {
  auto& f = frmInput();
  f.Show();
  std::vector<std::string> order;
  f.cmdGo.OnClick = [&] { order.push_back("click"); };
  f.txtLine.SetFocus();
  headless::PostText(f, "ok");  // typed before the click moves the focus
  headless::PostClick(f.cmdGo);
  PostEvent([&] { order.push_back("event"); });
  // Posting only queues. Neither handler has run and the text box is still empty until DoEvents.
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(f.txtLine.Text(), "");
  DoEvents();
  EXPECT_EQ(order, (std::vector<std::string>{"click", "event"}));
  // Proves the order: had the click run first, the focus would have been on cmdGo and the text
  // would have missed the box.
  EXPECT_EQ(f.txtLine.Text(), "ok");
  EXPECT_EQ(f.ActiveControl(), &f.cmdGo);

  headless::PostClick(f.cmdGo);
  // From here f refers to a form that is gone, so the last check reads only the log.
  f.Unload();
  DoEvents();  // the form is gone: the click lands nowhere
  EXPECT_EQ(order.size(), 2u);
}

TEST_F(InputTest, PointerShapeComesFromTheControlUnderTheMouse) {
  auto& f = frmInput();
  f.Show();
  f.lblZone.SetMousePointer(vbHandPointer);
  headless::MouseMove(f, 20, 20);
  EXPECT_EQ(headless::LastPointer(), vbHandPointer);
  // Still over picArea but outside the label. No pointer was set there, so the label's hand must
  // not linger.
  headless::MouseMove(f, 150, 150);
  EXPECT_EQ(headless::LastPointer(), vbDefault);
}

// The focus follows the order in which the controls are declared, passing over the label and
// wrapping at both ends.
TEST_F(InputTest, TabMovesTheFocusThroughTheControlsThatTakeIt) {
  struct FrmLogin : Form {
    FrmLogin() : Form("frmLogin") {
      Move(0, 0, 200, 120);
      txtName.Move(10, 10, 100, 21);
      txtPassword.Move(10, 40, 100, 21);
      lblHint.Move(10, 70, 100, 15);
      cmdLogin.Move(120, 10, 60, 23);
    }
    TextBox txtName{*this, "txtName"};
    TextBox txtPassword{*this, "txtPassword"};
    Label lblHint{*this, "lblHint"};  // never focused
    CommandButton cmdLogin{*this, "cmdLogin"};
  };
  auto& f = FormInstance<FrmLogin>();
  f.Show();
  f.txtName.SetFocus();
  std::vector<std::string> got;
  f.txtPassword.OnGotFocus = [&] { got.push_back("password"); };
  headless::PressKey(f, vbKeyTab);
  EXPECT_EQ(f.ActiveControl(), &f.txtPassword);
  headless::PressKey(f, vbKeyTab);
  EXPECT_EQ(f.ActiveControl(), &f.cmdLogin);
  headless::PressKey(f, vbKeyTab);  // round to the first
  EXPECT_EQ(f.ActiveControl(), &f.txtName);
  headless::PressKey(f, vbKeyTab, vbShiftMask);
  EXPECT_EQ(f.ActiveControl(), &f.cmdLogin);
  f.txtPassword.SetEnabled(false);
  // From cmdLogin the first Tab wraps to txtName; the second would reach txtPassword but goes on
  // to cmdLogin.
  headless::PressKey(f, vbKeyTab);
  headless::PressKey(f, vbKeyTab);
  EXPECT_EQ(f.ActiveControl(), &f.cmdLogin);  // the disabled box is skipped
  EXPECT_EQ(got, std::vector<std::string>{"password"});
  EXPECT_EQ(f.txtName.Text(), "");  // the Tab typed nothing
}
