// The moderator panel: one picture with the actions drawn on it and
// invisible click zones over the drawn lines. Each zone sends one request
// with the typed name; the five actions other than the two warnings are
// refused, with their red line, while the local player's access level is 0.
#pragma once

#include <string>

#include "platform/forms.h"

class FrmVASK : public platform::Form {
 public:
  FrmVASK();

  platform::TextBox txtPlayer{*this, "txtPlayer"};
  platform::Label Label8{*this, "Label8"};  // close cross
  platform::Label Label3{*this, "Label3"};  // teleport me to the player
  platform::Label Label4{*this, "Label4"};  // teleport the player to me
  platform::Label Label5{*this, "Label5"};  // disconnect
  platform::Label Label6{*this, "Label6"};  // ban
  platform::Label Label7{*this, "Label7"};  // account information
  platform::Label Label9{*this, "Label9"};  // heading of the two warnings
  platform::Label Label1{*this, "Label1"};  // warning type 1
  platform::Label Label2{*this, "Label2"};  // warning type 2
};

FrmVASK& frmVASK();

// Shows the panel modeless (its first showing loads it).
void ShowModeratorPanel();

// The panel's own picture, 302 x 305 pixels, drawn with the font module:
// used when the theme has no "\Jeu\VASK" picture.
platform::Picture BuiltInModeratorPicture();

namespace vask_text {
const std::string& BanReminder();  // "Vous venez de bannir un joueur, ..."
const std::string& WarningHint();  // "Choisisez en dessous entre un ou deux avertissement."
const std::string& NotReached();   // the ban could not be sent
}  // namespace vask_text
