// The password prompt the server opens ("frmopen2"): a small translucent
// borderless window with a masked entry; its confirm zone sends the word and
// hides the window, which stays loaded for the next prompt.
#pragma once

#include "platform/forms.h"

class FrmMotDePasse : public platform::Form {
 public:
  FrmMotDePasse();

  platform::TextBox txtpass{*this, "txtpass"};
  platform::Label labconfirmer{*this, "labconfirmer"};

  // Sends "pass" with the typed word, empties the entry and hides the window.
  void Confirm();
};

FrmMotDePasse& frmMotDePasse();
