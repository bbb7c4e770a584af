// Character creation: a name, a sex, a class from the server's list with its
// starting values, and an animated preview of the class's sprite. The
// server's class list fills and shows the window.
#pragma once

#include <cstdint>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

// Where the zones lie, in pixels; the theme picture draws their buttons.
namespace new_char_layout {
struct Box {
  int32_t left, top, width, height;
};
inline constexpr Box Window{0, 0, 400, 320};
inline constexpr Box PicAddChar{110, 262, 100, 28};  // create
inline constexpr Box Label1{220, 262, 100, 28};      // back to the list
inline constexpr Box Label2{372, 6, 22, 22};         // close
inline constexpr Box Picture4{280, 60, 36, 68};      // preview frame
}  // namespace new_char_layout

class FrmNewChar : public SkinnedWindow {
 public:
  FrmNewChar();

  platform::TextBox txtName{*this, "txtName"};
  platform::OptionButton optMale{*this, "optMale"};      // "Homme"
  platform::OptionButton optFemale{*this, "optFemale"};  // "Femme"
  platform::ComboBox cmbClass{*this, "cmbClass", -1, platform::vbComboDropdownList};
  platform::Label Label4{*this, "Label4"};  // "PV :"
  platform::Label lblHP{*this, "lblHP"};
  platform::Label Label5{*this, "Label5"};  // "PM :"
  platform::Label lblMP{*this, "lblMP"};
  platform::Label Label6{*this, "Label6"};  // "SP :", hidden
  platform::Label lblSP{*this, "lblSP"};    // hidden
  platform::Label Label7{*this, "Label7"};  // "Force :"
  platform::Label lblSTR{*this, "lblSTR"};
  platform::Label Label8{*this, "Label8"};  // "Défense :"
  platform::Label lblDEF{*this, "lblDEF"};
  platform::Label Label9{*this, "Label9"};  // "Esquive :"
  platform::Label lblSPEED{*this, "lblSPEED"};
  platform::Label Label10{*this, "Label10"};  // "Chakra :"
  platform::Label lblMAGI{*this, "lblMAGI"};
  platform::PictureBox Picture4{*this, "Picture4"};  // frame of the preview
  platform::PictureBox Picpic{Picture4, "Picpic"};   // the preview
  platform::TimerControl Timer2{*this, "Timer2"};    // preview animation
  platform::Label Label3{*this, "Label3"};           // version
  platform::Label picAddChar{*this, "picAddChar"};   // create
  platform::Label Label1{*this, "Label1"};           // back to the list
  platform::Label Label2{*this, "Label2"};           // close
  platform::Label picCancel{*this, "picCancel"};

  // The preview frame (1, 2, 3, 4, 3, 4, ...).
  int32_t animi = 0;
  // Index into Classes of the class shown (0 until a class is chosen).
  int32_t SelectedClass() const { return selectedClass_; }

  // Lists the classes that are not locked, in index order, and chooses the
  // first (which shows its values); with every class locked nothing is
  // chosen and class 0's values are shown.
  void FillClassList();
  // Writes the values of the class shown into the seven value labels.
  void ShowClassValues();

 private:
  void LoadWindow();
  void ClassChosen();
  void PreviewStep();
  void CreateCharacter(bool fromClick);
  int32_t selectedClass_ = 0;
};

FrmNewChar& frmNewChar();
