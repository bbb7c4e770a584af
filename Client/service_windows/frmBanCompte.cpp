/*
 * Builds the account suspension window, turns its buttons into packets and holds the texts that go
 * with it. A suspension takes two steps joined by SuspendTargetAccount: "Suspendre" records the
 * asked name and sends the check, and "Valider" later reads that global, which the code here only
 * empties, so a name in it comes from the handling of the server's answer. The suspension form
 * starts hidden, and "Annuler" hides it again; showing it is also left to that answer. Loading the
 * window resets the global before it requests the list.
 */
#include "service_windows/frmBanCompte.h"

#include <algorithm>
#include <string>

#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/window_frame.h"

std::string SuspendTargetAccount;

namespace ban_text {
const std::string& ChooseDuration() { return "Merci d'indiquer une durée SVP"_cp; }
const std::string& Suspended() { return "Compte suspendu avec succès !"_cp; }
const std::string& NoAccountFound() {
  return "Aucun compte à suspendre : le serveur n'a trouvé aucun compte de ce nom. Vérifiez le nom puis cliquez sur « Suspendre »."_cp;
}
std::string SuspendLine(std::string_view account) { return "Suspendre " + std::string(account) + ".ini"; }
std::string NotFoundLine(std::string_view typed) { return "Impossible de tourver " + std::string(typed) + "."; }
}  // namespace ban_text

namespace {

// Takes twips and converts each value itself, so callers must not pass lengths already converted.
void Place(platform::Control& c, int32_t left, int32_t top, int32_t width, int32_t height) {
  c.Move(Twips(left), Twips(top), Twips(width), Twips(height));
}

// The row order is part of the protocol: "Valider" sends the row's index, so "24 heures" goes out
// as 0 and "A vie" as 7. Reordering or inserting rows changes what the server receives.
const char* const kDurations[] = {"24 heures", "48 heures",  "3 jours", "5 jours",
                                  "1 semaine", "2 semaines", "1 mois",  "A vie"};

}  // namespace

FrmBanCompte::FrmBanCompte() : Form("frmBanCompte") {
  BorderStyle = platform::vbFixedSingle;
  SetCaption("Gestion des comptes ");
  // Outer 9825 x 5310 twips: the client area inside the border and title.
  Move(Twips(1200), Twips(1200), Twips(9825) - 6, Twips(5310) - 31);

  // AutoSize fits each heading to its caption, which is why the moves below give only a left and a
  // top.
  for (platform::Label* heading : {&lblHeadActions, &lblHeadList}) {
    heading->SetBackStyle(platform::vbTransparent);
    heading->SetFont(platform::FontInfo{"MS Sans Serif", 12, true});
    heading->AutoSize = true;
  }
  lblHeadActions.SetCaption("ACTIONS SUR LE COMPTE");
  lblHeadActions.Move(Twips(720), Twips(240));
  lblHeadList.SetCaption("COMPTES SUSPENDUS");
  lblHeadList.Move(Twips(5880), Twips(240));
  linTop.SetPoints(0, Twips(720), Width(), Twips(720));
  linMiddle.SetPoints(Twips(4800), 0, Twips(4800), Height());
  linLeft.SetPoints(0, Twips(2760), Twips(4800), Twips(2760));

  Place(txtCompte, 360, 960, 3975, 375);
  txtCompte.SetText("Nom de compte/joueur");
  Place(cmdVerif, 1440, 1560, 1935, 375);
  cmdVerif.SetCaption("Vérifier le compte"_cp);
  Place(cmdSuspendre, 600, 2160, 1455, 375);
  cmdSuspendre.SetCaption("Suspendre");
  Place(Command1, 2520, 2160, 1455, 375);
  Command1.SetCaption("Activer");
  Place(lblInfo, 120, 2880, 4335, 255);
  lblInfo.SetBackStyle(platform::vbTransparent);
  lblInfo.SetFont(platform::FontInfo{"MS Sans Serif", 8.25, true});
  Place(ListBoxDuree, 240, 3360, 2055, 315);
  for (const char* d : kDurations) ListBoxDuree.AddItem(d);
  // A prompt, not a row: while it stands no row is selected, and "Valider" refuses to send.
  ListBoxDuree.SetText("Choisir une durée..."_cp);
  Place(lblText01, 240, 3840, 1815, 255);
  lblText01.SetBackStyle(platform::vbTransparent);
  lblText01.SetCaption("Indiquer une raison :");
  Place(txtRaison, 240, 4200, 4335, 375);
  Place(cmdSubmit, 2400, 4800, 1095, 375);
  cmdSubmit.SetCaption("Valider");
  Place(cmdCancel, 3600, 4800, 975, 375);
  cmdCancel.SetCaption("Annuler");
  Place(Command2, 8280, 4800, 1215, 375);
  Command2.SetCaption("Fermer");
  Place(listBan, 5160, 960, 4335, 3540);
  // At 15 twips to the pixel this gives 320 + 25 + 16 = 361, more than 323, so the window grows.
  listBan.SetFont(platform::FontInfo{"Trebuchet MS", 9.75});
  // The outer 5310 twips leave the buttons of the bottom row (top 4800
  // twips) 3 pixels of a client area of 323: the window grows to hold them
  // with the margin the controls keep from the left edge.
  SetHeight(std::max(Height(), cmdSubmit.Top() + cmdSubmit.Height() + Twips(240)));
  // Set again because the height has just changed; the first line would stop short of the new
  // bottom edge.
  linMiddle.SetPoints(Twips(4800), 0, Twips(4800), Height());
  ShowSuspensionForm(false);

  // "Vérifier le compte" has no action.
  cmdSuspendre.OnClick = [this] {
    // Stored before the send, so that whatever handles the answer finds the name that was asked,
    // even if the text box is edited meanwhile.
    askedAccount_ = platform::Trim(txtCompte.Text());
    asked_ = true;
    RequestAccountCheck(askedAccount_);
  };
  cmdSubmit.OnClick = [this] {
    // After a negative answer there is no account to suspend; the typed
    // text is never suspended in its place.
    if (SuspendTargetAccount.empty()) {
      platform::MsgBox(ban_text::NoAccountFound());
      return;
    }
    // Negative when no row is chosen, which includes free text typed into this editable combo box.
    const int32_t duration = ListBoxDuree.ListIndex();
    if (duration < 0) {
      platform::MsgBox(ban_text::ChooseDuration());
      return;
    }
    SendPacket(MakePacket("009", SuspendTargetAccount, duration, platform::Trim(txtRaison.Text())));
  };
  cmdCancel.OnClick = [this] {
    lblInfo.SetCaption("");
    ShowSuspensionForm(false);
  };
  // Works on the text as it stands now, whatever account was last checked.
  Command1.OnClick = [this] { SendPacket(PacketBuilder("011").TrimmedText(txtCompte.Text()).Finish()); };
  Command2.OnClick = [this] { Unload(); };

  OnLoad = [] {
    // The global outlives the window, so a name left from an earlier one must go before "Valider"
    // can read it.
    SuspendTargetAccount.clear();
    SendPacket(MakePacket("010"));
  };
}

// Hiding keeps the chosen duration and the typed reason. SuspensionFormShown looks at cmdSubmit
// alone, so these five must change together.
void FrmBanCompte::ShowSuspensionForm(bool on) {
  ListBoxDuree.SetVisible(on);
  lblText01.SetVisible(on);
  txtRaison.SetVisible(on);
  cmdSubmit.SetVisible(on);
  cmdCancel.SetVisible(on);
}

// The flag, not an empty name, tells whether a check was sent: after checking a blank text this
// returns the empty name, not the box's current text.
std::string FrmBanCompte::AskedAccount() const { return asked_ ? askedAccount_ : txtCompte.Text(); }

FrmBanCompte& frmBanCompte() { return platform::FormInstance<FrmBanCompte>(); }

void ShowSuspensionWindow() { frmBanCompte().Show(platform::vbModeless); }

void RequestAccountCheck(std::string_view accountName) { SendPacket(MakePacket("008", accountName)); }
