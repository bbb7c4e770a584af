// A long run of random input on a form whose handlers change it under the
// input's feet (hide, disable, clear, unload, nest the pump): nothing may
// crash or leak; errors come only as numbered run-time errors.
#include <random>
#include <string>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/vbruntime.h"

using namespace platform;

namespace {

// Puts controls of many kinds on one form, so that random presses and keys reach different
// handlers. Members are built in the order they are declared, so pic must stay above lbl, which
// takes it as parent.
class FrmBusy : public Form {
 public:
  FrmBusy() : Form("frmBusy") {
    Move(0, 0, 320, 240);
    KeyPreview = true;
    pic.Move(0, 0, 160, 120);
    lbl.Move(5, 5, 60, 20);
    lst.Move(170, 0, 140, 80);
    cbo.Move(170, 90, 140, 21);
    txt.Move(170, 120, 140, 21);
    rtb.Move(0, 130, 160, 60);
    vsb.Move(300, 150, 17, 80);
    chk.Move(170, 150, 100, 17);
    cmd.Move(170, 180, 75, 23);
    tab.Move(0, 195, 160, 45);
    for (int i = 0; i < 4; ++i) cells.Add(pic, "cells", i).Move(70 + i * 20, 40, 18, 18);
  }
  PictureBox pic{*this, "pic"};
  Label lbl{pic, "lbl"};
  ListBox lst{*this, "lst"};
  ComboBox cbo{*this, "cbo", -1, vbComboDropdownList};
  TextBox txt{*this, "txt"};
  RichTextBox rtb{*this, "rtb"};
  VScrollBar vsb{*this, "vsb"};
  CheckBox chk{*this, "chk"};
  CommandButton cmd{*this, "cmd"};
  TabControl tab{*this, "tab", 2};
  ControlArray<Image> cells;
  TimerControl tmr{*this, "tmr"};
};

FrmBusy& frmBusy() { return FormInstance<FrmBusy>(); }

}  // namespace

class RobustnessTest : public FormsTest {};

TEST_F(RobustnessTest, RandomInputWithHandlersThatChangeTheForm) {
  // The fixed seed gives the same numbers on each run, so a failing step can be reached again.
  std::mt19937 random(20261216);
  // Takes the remainder before the cast, which keeps the result in 0 to n - 1; n must be above
  // zero.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Only cmd's click adds to unloads; an unload by F5 is not counted.
  int unloads = 0, errors = 0;

  // Fills a newly loaded form and sets its handlers. They run after this call has returned, when
  // the form may have been unloaded, so they ask frmBusy() each time and do not keep f.
  auto wire = [&] {
    FrmBusy& f = frmBusy();
    f.Show();
    for (int i = 0; i < 5; ++i) {
      f.lst.AddItem("row " + std::to_string(i));
      f.cbo.AddItem("choice " + std::to_string(i));
    }
    f.vsb.SetMax(10);
    f.tmr.SetInterval(3);
    f.tmr.OnTimer = [&] {
      if (pick(4) == 0) frmBusy().rtb.SetSelText("tick\r\n");
    };
    f.lbl.OnClick = [&] { frmBusy().lbl.SetVisible(false); };
    f.pic.OnMouseMove = [&](int, int, int, int) {
      if (pick(10) == 0) DoEvents();
    };
    f.lst.OnClick = [&] {
      if (pick(3) == 0) frmBusy().lst.Clear();
    };
    f.cbo.OnClick = [&] {
      if (pick(3) == 0) frmBusy().cbo.SetVisible(false);
    };
    f.chk.OnClick = [&] { frmBusy().cmd.SetEnabled(frmBusy().chk.Value() == vbUnchecked); };
    f.cmd.OnClick = [&] {
      ++unloads;
      frmBusy().Unload();
    };
    f.txt.OnChange = [&] {
      if (frmBusy().txt.Text().size() > 8) frmBusy().txt.SetText("");
    };
    f.vsb.OnChange = [&] {
      if (frmBusy().vsb.Value() == 10) frmBusy().tab.SetTab(1);
    };
    f.OnKeyDown = [&](int& key, int) {
      if (key == vbKeyF5) frmBusy().Unload();
    };
    f.cells.ForEach([&](Image& cell) {
      // The index is copied, since the handler runs long after ForEach has passed this cell.
      cell.OnClick = [&, index = cell.Index()] {
        if (index == 2) DoEvents();
      };
    });
  };

  wire();
  for (int step = 0; step < 3000; ++step) {
    if (!FormIsLoaded<FrmBusy>()) wire();
    FrmBusy& f = frmBusy();
    // From -10 to 329 across and -10 to 249 down, so some input falls outside each edge of the 320
    // by 240 form.
    const int x = pick(340) - 10, y = pick(260) - 10;
    try {
      switch (pick(9)) {
        case 0: input::MouseDown(f, x, y, 1 << pick(3), pick(8), 1 + pick(2)); break;
        case 1: input::MouseMove(f, x, y, pick(8), pick(8)); break;
        case 2: input::MouseUp(f, x, y, 1 << pick(3), pick(8)); break;
        case 3: headless::PressKey(f, pick(130), pick(8)); break;
        case 4: input::KeyPress(f, pick(300) - 20); break;
        case 5: input::MouseWheel(f, x, y, pick(7) - 3); break;
        case 6: headless::PostClick(f.cmd); break;
        case 7:
          clock_.Advance(pick(10));
          DoEvents();
          break;
        case 8: (void)f.Render(); break;
      }
    } catch (const RuntimeError&) {
      // The run goes on to its last step and the count is checked there; exceptions of other types
      // are not caught.
      ++errors;
    }
  }
  EXPECT_GT(unloads, 0);  // the run did unload the form under its own input
  EXPECT_EQ(errors, 0);
}
