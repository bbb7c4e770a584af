#include "engine/front_end.h"

#include <cstdint>
#include <string>

#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

constexpr int32_t kProgressStartTwips = 255;

// The title window's character slot: the selected row + 1 (0 when no row
// is selected), as the 16-bit number the request carries.
int32_t SelectedSlot() { return frmMainMenu().lstChars.ListIndex() + 1; }

// What the action hides while its request runs.
MainMenuPanel PanelOf(MenuAction action) {
  switch (action) {
    case MenuNewAccount: return MainMenuPanel::NewAccount;
    case MenuLogin: return MainMenuPanel::Login;
    case MenuNewCharacter: return MainMenuPanel::NewCharacterWindow;
    case MenuAskClasses:
    case MenuDeleteCharacter:
    case MenuUseCharacter: return MainMenuPanel::Characters;
  }
  return MainMenuPanel::Login;
}

// Writes the status line and sends the request. The values are read now,
// after the connection wait, which let messages run.
void SendRequest(MenuAction action) {
  switch (action) {
    case MenuNewAccount: {
      SetSplashStatus("Connecté, Envoie des informations du compte en cours..."_cp);
      FrmMainMenu& menu = frmMainMenu();
      const std::string name = menu.txtname2.Text();
      const std::string password = menu.txtpassword22.Text();
      RequestAccountCreation(name, password);
      break;
    }
    case MenuLogin: {
      SetSplashStatus("Connecté, Envoie de la connexion au compte..."_cp);
      FrmMainMenu& menu = frmMainMenu();
      const std::string name = menu.txtName.Text();
      const std::string password = menu.txtPassword.Text();
      RequestLogin(name, password);
      break;
    }
    case MenuAskClasses:
      SetSplashStatus("Connecté, Recherche des classes disponibles..."_cp);
      RequestClassList();
      break;
    case MenuNewCharacter: {
      SetSplashStatus("Connecté, envoie des information additionnel du personnages.."_cp);
      FrmNewChar& window = frmNewChar();
      const std::string name = window.txtName.Text();
      const int32_t sex = window.optMale.Value() ? 0 : 1;
      const int32_t classPosition = window.cmbClass.ListIndex();
      RequestCharacterCreation(name, sex, classPosition, SelectedSlot());
      break;
    }
    case MenuDeleteCharacter:
      SetSplashStatus("Connecté, envoie des information sur la requête d'effacement du personnage..."_cp);
      RequestCharacterDeletion(SelectedSlot());
      break;
    case MenuUseCharacter:
      StopMusic();
      SetSplashStatus("Patience...");
      RequestEnterWithCharacter(SelectedSlot());
      break;
  }
}

}  // namespace

void ShowLoadingWindow() {
  FrmSplash& splash = frmsplash();
  splash.Show();
  if (splash.IsLoaded() && splash.Visible() && splash.Enabled()) splash.SetFocus();
}

namespace {

// Requests being sent (a send lets messages run, so a drop can come inside).
int gMenuActionsUnderway = 0;

// A login or "play" request went out and its answer has not come yet: the
// player sits before the loading window with nothing else to do. The server
// chooser's probe also shows that window, but owns its hang-ups itself.
bool gAwaitingLoginAnswer = false;

struct MenuActionUnderway {
  MenuActionUnderway() { ++gMenuActionsUnderway; }
  ~MenuActionUnderway() { --gMenuActionsUnderway; }
  MenuActionUnderway(const MenuActionUnderway&) = delete;
  MenuActionUnderway& operator=(const MenuActionUnderway&) = delete;
};

}  // namespace

void SubmitMenuAction(MenuAction action) {
  const MenuActionUnderway underway;
  gAwaitingLoginAnswer = false;
  ConnectAttemptActive = true;
  ShowLoadingWindow();
  frmsplash().SetProgressTwips(kProgressStartTwips);
  SetSplashStatus("Connexion au Serveur...");

  frmMainMenu().HidePanelForRequest(PanelOf(action));
  const bool connected = OpenConnection();
  if (connected) {
    SendRequest(action);
    // The answer may already have been handled while the request was sent.
    if ((action == MenuLogin || action == MenuUseCharacter) && IsSocketConnected() &&
        platform::FormIsLoaded<FrmSplash>() && frmsplash().Visible()) {
      gAwaitingLoginAnswer = true;
    }
    if (action == MenuNewAccount) return;
  }
  if (IsSocketConnected() || !ConnectAttemptActive) return;

  // The server could not be reached: back to where the player was.
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  if (platform::FormIsLoaded<FrmSplash>()) frmsplash().Hide();
  frmMainMenu().RestoreHiddenPanel();
  platform::MsgBox("Désolé mais le serveur semble être indisponible ! Veuillez réessayer dans quelque minute."_cp,
                   platform::vbOKOnly, GameName);
}

void ReturnToTitleOnLostConnection() {
  // The game session ends by itself on a hang-up, and a request being sent
  // reports the drop as the server being unavailable.
  if (SessionActive || gMenuActionsUnderway > 0 || !gAwaitingLoginAnswer) return;
  gAwaitingLoginAnswer = false;
  if (!platform::FormIsLoaded<FrmSplash>() || !frmsplash().Visible()) return;
  // A transfer cut off can never finish; the cached maps are only ever
  // replaced whole, so none is left half written.
  MapLoading = false;
  frmsplash().Hide();
  if (platform::FormIsLoaded<FrmNewChar>()) frmNewChar().Hide();
  // The account is no longer logged in: back to the login panel.
  FrmMainMenu& menu = frmMainMenu();
  menu.Pic_perso.SetVisible(false);
  menu.Pic_newcompte.SetVisible(false);
  menu.Pic_connect.SetVisible(true);
  menu.Show();
  platform::MsgBox("La connexion avec le serveur a été perdue. Veuillez vous reconnecter."_cp,
                   platform::vbOKOnly | platform::vbExclamation, GameName);
}

void FrontEndAnswerArrived() { gAwaitingLoginAnswer = false; }

void EnterGame() {
  gAwaitingLoginAnswer = false;
  StopMusic();
  frmTobrel().Show();
  if (platform::FormIsLoaded<FrmMainMenu>()) frmMainMenu().Hide();
  if (platform::FormIsLoaded<FrmSplash>()) frmsplash().Hide();
  frmTobrel().picScreen.SetVisible(true);
  StartGraphics();
}
