// The account suspension window. "Suspendre" asks the server to look up the
// typed account or player ("008"); only its positive answer opens the
// suspension form (duration, reason, "Valider"), and "Valider" suspends the
// account the server named ("009"), not the typed text. "Activer"
// reactivates the typed account ("011"). The list of suspended accounts is
// asked for ("010") when the window is created and after each suspension or
// reactivation; the answers' handlers write the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forms.h"

// The account the server named in its last answer to "008" (empty when it
// found none). Emptied when the window is created.
extern std::string SuspendTargetAccount;

class FrmBanCompte : public platform::Form {
 public:
  FrmBanCompte();

  platform::Label lblHeadActions{*this, "lblHeadActions"};
  platform::Label lblHeadList{*this, "lblHeadList"};
  platform::Line linTop{*this, "linTop"};
  platform::Line linMiddle{*this, "linMiddle"};
  platform::Line linLeft{*this, "linLeft"};
  platform::TextBox txtCompte{*this, "txtCompte"};
  platform::CommandButton cmdVerif{*this, "cmdVerif"};
  platform::CommandButton cmdSuspendre{*this, "cmdSuspendre"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::Label lblInfo{*this, "lblInfo"};
  platform::ComboBox ListBoxDuree{*this, "ListBoxDuree", -1, platform::vbComboDropdown};
  platform::Label lblText01{*this, "lblText01"};
  platform::TextBox txtRaison{*this, "txtRaison"};
  platform::CommandButton cmdSubmit{*this, "cmdSubmit"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::ListBox listBan{*this, "listBan"};

  // Shows or hides the five controls of the suspension form together.
  void ShowSuspensionForm(bool on);
  bool SuspensionFormShown() const { return cmdSubmit.Visible(); }
  // The name sent with the last account check (the not-found line names
  // it); the typed text when no check has been sent from this window.
  std::string AskedAccount() const;

 private:
  std::string askedAccount_;
  bool asked_ = false;
};

FrmBanCompte& frmBanCompte();

// Shows the window modeless and without owner (its creation asks for the
// list of suspended accounts).
void ShowSuspensionWindow();

// Sends "008" with the account name as given (the caller trims it).
void RequestAccountCheck(std::string_view accountName);

namespace ban_text {
const std::string& ChooseDuration();                // "Merci d'indiquer une durée SVP"
const std::string& Suspended();                     // "Compte suspendu avec succès !"
const std::string& NoAccountFound();                // "Valider" with no account found to suspend
std::string SuspendLine(std::string_view account);  // "Suspendre <account>.ini"
std::string NotFoundLine(std::string_view typed);   // "Impossible de tourver <typed>."
}  // namespace ban_text
