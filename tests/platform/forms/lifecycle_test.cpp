// Form life cycle: created hidden on first use with its load run once,
// unload with its events, fresh instance on the next use, modal show, the
// end of the program.
#include <memory>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/vbruntime.h"
#include "sample_forms.h"

using namespace platform;

// Checks when a form is created, loaded, shown, unloaded and destroyed, mostly by reading the
// counters that FrmSample keeps across its instances. Those counters are static and outlive the
// forms, so SetUp clears them before each test. The tests call frmSample() afresh instead of
// keeping a reference, because the call returns the loaded instance or creates a new one. For the
// same reason they ask FormIsLoaded whether a form is gone, since frmSample() would bring it back.
// Timers and modal waits run on the fixture's fake clock.
class LifecycleTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    FrmSample::counters = {};
  }
};

TEST_F(LifecycleTest, TouchingAControlCreatesTheFormHiddenAndLoadsItOnce) {
  // Must come before the first frmSample(), which would itself create the form.
  EXPECT_FALSE(FormIsLoaded<FrmSample>());
  frmSample().chkOption.SetValue(vbChecked);
  EXPECT_TRUE(FormIsLoaded<FrmSample>());
  EXPECT_FALSE(frmSample().Visible());
  frmSample().lstNames.AddItem("Arwen");
  frmSample().txtName.SetText("x");
  EXPECT_EQ(FrmSample::counters.constructed, 1);
  EXPECT_EQ(FrmSample::counters.loads, 1);
  EXPECT_EQ(frmSample().chkOption.Value(), vbChecked);
  EXPECT_EQ(LoadedForms().size(), 1u);
}

TEST_F(LifecycleTest, LoadRunsBeforeTheFirstWriteLands) {
  // A load that fills the list: the write that created the form comes after.
  struct FrmFilled : Form {
    FrmFilled() : Form("frmFilled") {
      // Attached in the constructor because the load runs inside FormInstance, before a caller
      // could attach a handler.
      OnLoad = [this] {
        lst.AddItem("from load");
        txt.SetText("load");
      };
    }
    ListBox lst{*this, "lst"};
    TextBox txt{*this, "txt"};
  };
  // The text goes from "load" to "written". Were the load to run after the write, it would end as
  // "load"; the single list entry shows that the later FormInstance calls do not load again.
  FormInstance<FrmFilled>().txt.SetText("written");
  EXPECT_EQ(FormInstance<FrmFilled>().txt.Text(), "written");
  EXPECT_EQ(FormInstance<FrmFilled>().lst.ListCount(), 1);
}

TEST_F(LifecycleTest, UnloadThenTouchGivesAFreshInstance) {
  frmSample().txtName.SetText("kept?");
  frmSample().Show();
  // Copied as a number, since the form it belongs to is destroyed below.
  const uint64_t firstId = frmSample().Id();
  EXPECT_TRUE(frmSample().Unload());
  EXPECT_FALSE(FormIsLoaded<FrmSample>());
  EXPECT_EQ(FrmSample::counters.unloads, 1);
  EXPECT_EQ(FrmSample::counters.destroyed, 1);
  EXPECT_TRUE(LoadedForms().empty());

  EXPECT_EQ(frmSample().txtName.Text(), "");  // design state again
  EXPECT_NE(frmSample().Id(), firstId);
  EXPECT_FALSE(frmSample().Visible());
  EXPECT_EQ(FrmSample::counters.constructed, 2);
  EXPECT_EQ(FrmSample::counters.loads, 2);
}

TEST_F(LifecycleTest, QueryUnloadAndUnloadMayCancel) {
  int queries = 0;
  int lastMode = -1;
  frmSample().OnQueryUnload = [&](int& cancel, int mode) {
    ++queries;
    lastMode = mode;
    // Refuses the first query only. The second Unload gets past it and is stopped by OnUnload
    // instead, and the third attempt, from the close box, goes through.
    cancel = queries == 1 ? 1 : 0;
  };
  EXPECT_FALSE(frmSample().Unload());
  EXPECT_TRUE(FormIsLoaded<FrmSample>());
  EXPECT_EQ(lastMode, vbFormCode);
  // A refused query ends the attempt before the unload step, so nothing was counted.
  EXPECT_EQ(FrmSample::counters.unloads, 0);

  frmSample().OnUnload = [](int& cancel) { cancel = 1; };
  EXPECT_FALSE(frmSample().Unload());
  EXPECT_TRUE(FormIsLoaded<FrmSample>());

  frmSample().OnUnload = nullptr;
  headless::CloseBox(frmSample());  // the close box asks with its own mode
  EXPECT_EQ(lastMode, vbFormControlMenu);
  EXPECT_FALSE(FormIsLoaded<FrmSample>());
}

TEST_F(LifecycleTest, UnloadFromTheFormsOwnHandlerKeepsItAliveUntilTheHandlerReturns) {
  std::string seen;
  // The handler belongs to a button of the form it unloads, so destroying the form at once would
  // pull the running handler from under itself. It is unloaded straight away but destroyed only
  // after the click has returned.
  frmSample().cmdOk.OnClick = [&] {
    FrmSample& me = frmSample();
    me.Unload();
    // Still usable here: the form goes when this handler returns.
    seen = me.cmdOk.Name();
    EXPECT_FALSE(me.IsLoaded());
    EXPECT_EQ(FrmSample::counters.destroyed, 0);
  };
  frmSample().Show();
  headless::Click(frmSample().cmdOk);
  EXPECT_EQ(seen, "cmdOk");
  EXPECT_EQ(FrmSample::counters.destroyed, 1);
  EXPECT_FALSE(FormIsLoaded<FrmSample>());
}

TEST_F(LifecycleTest, TimerOfAnUnloadedFormStopsAndMayUnloadItsOwnForm) {
  int ticks = 0;
  frmSample().tmrTick.SetInterval(50);
  // The form is never shown: a timer runs on a form that is merely loaded.
  frmSample().tmrTick.OnTimer = [&] {
    ++ticks;
    frmSample().Unload();
  };
  clock_.Advance(50);
  DoEvents();
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(FormIsLoaded<FrmSample>());
  // Long enough for ten more ticks of 50 ms. A surviving timer would raise the count, and its
  // handler would create the form again.
  clock_.Advance(500);
  DoEvents();
  EXPECT_EQ(ticks, 1);
}

// FormInstance has no live form to return a reference to in this case, so it throws, and nothing
// stays loaded.
TEST_F(LifecycleTest, FormThatUnloadsItselfDuringLoadRaises364) {
  struct FrmQuitter : Form {
    FrmQuitter() : Form("frmQuitter") {
      OnLoad = [this] { Unload(); };
    }
  };
  try {
    FormInstance<FrmQuitter>();
    FAIL() << "expected error 364";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), ErrObjectUnloaded);
  }
  EXPECT_FALSE(FormIsLoaded<FrmQuitter>());
}

TEST_F(LifecycleTest, ModalShowReturnsAfterTheFormIsHidden) {
  int clicks = 0;
  frmSample().cmdOk.OnClick = [&] {
    ++clicks;
    frmSample().Hide();
  };
  // Posted before the show, because Show(vbModal) does not return until the form is hidden. Its
  // own loop runs the queued click, whose handler hides the form.
  headless::PostClick(frmSample().cmdOk);
  bool returned = false;
  frmSample().Show(vbModal);
  returned = true;
  EXPECT_TRUE(returned);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(frmSample().Visible());
  EXPECT_TRUE(FormIsLoaded<FrmSample>());  // hiding keeps the form
}

TEST_F(LifecycleTest, ModalShowReturnsWhenATimerUnloadsTheForm) {
  frmSample().tmrTick.SetInterval(30);
  // Unloading, not just hiding, must also end the modal loop, although the form it waits on is
  // going away.
  frmSample().tmrTick.OnTimer = [] { frmSample().Unload(); };
  const int64_t before = clock_.Now();
  frmSample().Show(vbModal);  // the modal loop waits (1 ms a turn on the fake clock)
  EXPECT_FALSE(FormIsLoaded<FrmSample>());
  EXPECT_GE(clock_.Now() - before, 30);
  EXPECT_EQ(FrmSample::counters.destroyed, 1);
}

TEST_F(LifecycleTest, ShowingAVisibleFormModallyRaises400) {
  frmSample().Show();
  try {
    frmSample().Show(vbModal);
    FAIL() << "expected error 400";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), ErrFormAlreadyShown);
  }
}

TEST_F(LifecycleTest, ShowActivatesAndRecordsTheOwner) {
  std::vector<std::string> events;
  // Attaching handlers loads both forms but activates neither, so the log starts with the first
  // Show.
  frmOther().OnActivate = [&] { events.push_back("other+"); };
  frmOther().OnDeactivate = [&] { events.push_back("other-"); };
  frmSample().OnActivate = [&] { events.push_back("sample+"); };
  frmOther().Show();
  frmSample().Show(vbModeless, &frmOther());
  // The form that loses its place hears of it before the new one is activated.
  EXPECT_EQ(events, (std::vector<std::string>{"other+", "other-", "sample+"}));
  EXPECT_EQ(frmSample().Owner(), &frmOther());
  EXPECT_EQ(ActiveForm(), &frmSample());
}

TEST_F(LifecycleTest, UnloadAllFormsRunsEventsAndKeepsFormsThatRefuse) {
  // The bare call is enough to load the form.
  frmSample();
  // Refuses for vbAppWindows alone, so the form staying loaded also proves which mode
  // UnloadAllForms passes.
  frmOther().OnQueryUnload = [](int& cancel, int mode) { cancel = mode == vbAppWindows ? 1 : 0; };
  EXPECT_EQ(UnloadAllForms(), 1);
  EXPECT_EQ(FrmSample::counters.unloads, 1);
  EXPECT_FALSE(FormIsLoaded<FrmSample>());
  EXPECT_TRUE(FormIsLoaded<FrmOther>());
}

TEST_F(LifecycleTest, EndProgramDropsEveryFormWithoutEventsAndReturnsToATestHandler) {
  std::vector<int> codes;
  // With a handler set, EndProgram calls it and returns to its caller. The fixture's TearDown
  // removes the handler again.
  SetEndProgramHandler([&](int code) { codes.push_back(code); });
  bool refused = false;
  // Would refuse if it were asked; the flag staying false shows that EndProgram does not ask.
  frmSample().OnQueryUnload = [&](int& cancel, int) {
    refused = true;
    cancel = 1;
  };
  frmOther().Show();
  bool after = false;
  // From inside a handler of a form that goes, as the client's quit button does.
  frmOther().cmdClose.OnClick = [&] {
    EndProgram(3);
    // Writes to a local of the test, not to the form that has just been dropped.
    after = true;
  };
  headless::Click(frmOther().cmdClose);
  EXPECT_TRUE(after);
  EXPECT_EQ(codes, std::vector<int>{3});
  EXPECT_FALSE(refused);
  EXPECT_EQ(FrmSample::counters.unloads, 0);
  EXPECT_EQ(FrmSample::counters.destroyed, 1);
  EXPECT_TRUE(LoadedForms().empty());
}

TEST_F(LifecycleTest, ControlArraysAreIndexedAsNumbered) {
  struct FrmArrays : Form {
    FrmArrays() : Form("frmArrays") {
      for (int i = 1; i <= 3; ++i) {
        // Add returns the new control, so it can be placed at once. Index 2 lands at 2 * 40 = 80,
        // which is checked below.
        lblSlot.Add(*this, "lblSlot", i).Move(i * 40, 0, 32, 32);
      }
      lblSlot.Add(*this, "lblSlot", 7);  // gaps are allowed
    }
    ControlArray<Label> lblSlot;
  };
  auto& f = FormInstance<FrmArrays>();
  EXPECT_EQ(f.lblSlot.LBound(), 1);
  // The highest index in use, not the number of controls: 1, 2, 3 and 7 make a count of 4.
  EXPECT_EQ(f.lblSlot.UBound(), 7);
  EXPECT_EQ(f.lblSlot.Count(), 4u);
  EXPECT_EQ(f.lblSlot[2].Index(), 2);
  EXPECT_EQ(f.lblSlot[2].Left(), 80);
  EXPECT_EQ(f.lblSlot[3].Name(), "lblSlot");
  std::vector<int> order;
  f.lblSlot.ForEach([&](Label& l) { order.push_back(l.Index()); });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 7}));
  // Below the first index, inside the gap between 3 and 7, and negative. ADD_FAILURE lets the loop
  // go on to the remaining indexes, where FAIL would leave the test.
  for (int missing : {0, 4, -1}) {
    try {
      f.lblSlot[missing];
      ADD_FAILURE() << "index " << missing;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), ErrControlArrayElement);
    }
  }
  f.lblSlot.Remove(7);
  EXPECT_FALSE(f.lblSlot.Exists(7));
  // Removing the element also takes the control off the form, from four children to three.
  EXPECT_EQ(f.Children().size(), 3u);
}
