// The events panel: the staff's remote control for the server-run events.
// Each button sends one short request; the nine event buttons close the
// panel, the three event-point buttons leave it open. "Voir scores" also
// hands the score page to the browser.
#pragma once

#include <string>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

class FrmMiniJeux : public SkinnedWindow {
 public:
  FrmMiniJeux();

  platform::CommandButton Command1{*this, "Command1"};  // "CW Cimes Ensablés"
  platform::CommandButton Command2{*this, "Command2"};  // "CW Palais des glaces"
  platform::CommandButton Command4{*this, "Command4"};  // "Terminer Zududud Oduz"
  platform::CommandButton Command3{*this, "Command3"};  // "Gamezibo !"
  platform::CommandButton Command5{*this, "Command5"};  // "Pause / Reprendre"
  platform::CommandButton Command6{*this, "Command6"};  // "Voir scores"
  platform::CommandButton Command7{*this, "Command7"};  // "Survival ON"
  platform::CommandButton Command8{*this, "Command8"};  // "Survival OFF"
  platform::CommandButton Command9{*this, "Command9"};  // "Commencer Survival"
  platform::Label Label3{*this, "Label3"};              // "Fermer"
  platform::Label Label1{*this, "Label1"};              // "Nbr PE"
  platform::TextBox NbrPtsEvent{*this, "NbrPtsEvent"};
  platform::Label Label2{*this, "Label2"};  // "à"
  platform::TextBox NamePtsEvent{*this, "NamePtsEvent"};
  platform::CommandButton AddPtsEvent{*this, "AddPtsEvent"};  // "Donner"
  platform::CommandButton Command10{*this, "Command10"};      // "Prendre"
  platform::CommandButton Command11{*this, "Command11"};      // "Voir"
};

FrmMiniJeux& frmMiniJeux();

// Shows the panel modeless, centred when it is created.
void ShowEventsPanel();

// The score page's address: Config\Client.ini [CONFIG] "ScoresZibo", or the
// game site's "ScoresZibo.txt" when the key is empty.
std::string ScorePageAddress();
