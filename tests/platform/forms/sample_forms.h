// Small forms built the way the client's windows are: controls as members,
// geometry in the constructor, one accessor per form.
#pragma once

#include <string>
#include <vector>

#include "platform/forms.h"

// Counts across instances, so a test can tell a fresh instance from the old.
struct SampleCounters {
  int constructed = 0;
  int loads = 0;
  int unloads = 0;
  int destroyed = 0;
};

class FrmSample : public platform::Form {
 public:
  static inline SampleCounters counters;

  FrmSample() : Form("frmSample") {
    ++counters.constructed;
    Move(100, 100, 400, 300);
    SetCaption("Sample");
    chkOption.Move(10, 10, 120, 17);
    chkOption.SetCaption("Option");
    lstNames.Move(10, 40, 150, 100);
    txtName.Move(170, 40, 150, 21);
    cmdOk.Move(170, 70, 75, 23);
    cmdOk.SetCaption("OK");
    fraBox.Move(200, 150, 180, 120);
    lblInFrame.Move(10, 20, 60, 20);
    OnLoad = [] { ++counters.loads; };
    OnUnload = [](int&) { ++counters.unloads; };
  }
  ~FrmSample() override { ++counters.destroyed; }

  platform::CheckBox chkOption{*this, "chkOption"};
  platform::ListBox lstNames{*this, "lstNames"};
  platform::TextBox txtName{*this, "txtName"};
  platform::CommandButton cmdOk{*this, "cmdOk"};
  platform::Frame fraBox{*this, "fraBox"};
  platform::Label lblInFrame{fraBox, "lblInFrame"};
  platform::TimerControl tmrTick{*this, "tmrTick"};
};

inline FrmSample& frmSample() { return platform::FormInstance<FrmSample>(); }

// A second form, for owner/z-order and "all forms" cases.
class FrmOther : public platform::Form {
 public:
  FrmOther() : Form("frmOther") {
    Move(0, 0, 200, 100);
    cmdClose.Move(10, 10, 75, 23);
  }
  platform::CommandButton cmdClose{*this, "cmdClose"};
};

inline FrmOther& frmOther() { return platform::FormInstance<FrmOther>(); }
