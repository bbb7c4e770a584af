// A press that already acted (its form was hidden, or a modal box opened
// before the release) gives no click; a form given the focus from code
// becomes the active form.
#include <functional>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/vbruntime.h"
#include "sample_forms.h"

using namespace platform;

class FocusClickTest : public FormsTest {};

TEST_F(FocusClickTest, PressThatMovedTheFormOnIsNoClick) {
  struct Case {
    const char* what;
    std::function<void(FrmSample&)> onPress;
    bool clicks;
  };
  const std::vector<Case> cases = {
      {"press does nothing", [](FrmSample&) {}, true},
      {"press hides the form and shows it again",
       [](FrmSample& f) {
         f.Hide();
         f.Show();
       },
       false},
      {"press opens a message box", [](FrmSample&) { MsgBox("Attention"); }, false},
      {"press opens a box on another form",
       [](FrmSample&) {
         frmOther().Show();
         MsgBox("Ailleurs");
       },
       false},
      {"press shows another form without a box", [](FrmSample&) { frmOther().Show(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrmSample& f = frmSample();
    f.Show();
    int clicks = 0;
    f.lblInFrame.OnMouseDown = [&](int, int, int, int) { c.onPress(frmSample()); };
    f.lblInFrame.OnClick = [&] { ++clicks; };
    headless::Click(f.lblInFrame);
    EXPECT_EQ(clicks, c.clicks ? 1 : 0);
    // The next press and release, with nothing in between, is a click again.
    frmSample().lblInFrame.OnMouseDown = nullptr;
    clicks = 0;
    headless::Click(frmSample().lblInFrame);
    EXPECT_EQ(clicks, 1);
    frmSample().lblInFrame.OnClick = nullptr;
    if (FormIsLoaded<FrmOther>()) frmOther().Unload();
  }
}

TEST_F(FocusClickTest, SetFocusActivatesAShownFormAndRefusesAHiddenOne) {
  FrmSample& sample = frmSample();
  FrmOther& other = frmOther();
  std::vector<std::string> events;
  sample.OnActivate = [&] { events.push_back("sample activate"); };
  sample.OnDeactivate = [&] { events.push_back("sample deactivate"); };
  other.OnActivate = [&] { events.push_back("other activate"); };

  try {
    sample.SetFocus();
    ADD_FAILURE() << "a hidden form took the focus";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 5);
  }
  EXPECT_EQ(ActiveForm(), nullptr);

  sample.Show();
  other.Show();
  ASSERT_EQ(ActiveForm(), &other);
  events.clear();
  sample.SetFocus();
  EXPECT_EQ(ActiveForm(), &sample);
  EXPECT_EQ(events, (std::vector<std::string>{"sample activate"}));
  // Already active: nothing runs again.
  sample.SetFocus();
  EXPECT_EQ(events.size(), 1u);

  sample.SetEnabled(false);
  other.SetFocus();
  EXPECT_THROW(sample.SetFocus(), RuntimeError);
  EXPECT_EQ(ActiveForm(), &other);
}

// The focus shows (a button's inner frame, a text box's caret), so moving it
// from code asks the display to paint the form again, as a click would.
TEST_F(FocusClickTest, FocusMovedFromCodeRepaintsTheForm) {
  FrmSample& f = frmSample();
  f.Show();
  for (Control* target :
       {static_cast<Control*>(&f.cmdOk), static_cast<Control*>(&f.txtName), static_cast<Control*>(&f.cmdOk)}) {
    SCOPED_TRACE(target->Name());
    const uint64_t before = headless::RepaintRequests(f);
    target->SetFocus();
    ASSERT_TRUE(target->HasFocus());
    EXPECT_GT(headless::RepaintRequests(f), before);
  }
  // Giving the focus to the control that has it changes nothing.
  const uint64_t before = headless::RepaintRequests(f);
  f.cmdOk.SetFocus();
  EXPECT_EQ(headless::RepaintRequests(f), before);
}
