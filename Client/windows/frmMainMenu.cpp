#include "windows/frmMainMenu.h"

#include <optional>
#include <string>

#include "engine/ModINI.h"
#include "engine/front_end.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "platform/paths.h"
#include "platform/protect.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "service_windows/window_frame.h"
#include "windows/frmNewChar.h"

namespace {

namespace layout = main_menu_layout;

constexpr const char* kSource = "frmMainMenu";
constexpr int32_t kTextLength = 20;

std::string ConfigFile(const char* name) { return platform::AppPath() + "\\Config\\" + name; }

void Place(platform::Widget& w, const layout::Box& b) { w.Move(b.left, b.top, b.width, b.height); }

// A clickable zone: transparent, no caption, the hand over it.
void Zone(platform::Label& label, const layout::Box& b) {
  Place(label, b);
  label.SetBackStyle(platform::vbTransparent);
  label.SetCaption("");
  label.SetMousePointer(platform::vbHandPointer);
}

void Entry(platform::TextBox& box, const layout::Box& b, bool masked) {
  Place(box, b);
  box.SetMaxLength(kTextLength);
  if (masked) box.PasswordChar = '*';
  SelectAllOnFocus(box);
}

void ClickSound() { PlaySoundEffect("bip.wav"); }
void OptionSound() { PlaySoundEffect("bip2.wav"); }

// Every character a plain printable ASCII one (codes 32 to 126).
bool PlainAscii(std::string_view text) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 126) return false;
  }
  return true;
}

// The remembered password as the settings hold it: sealed for this user,
// or in clear from an older client. A sealed value that does not open here
// reads as empty.
std::string RememberedPassword() {
  const std::string stored = platform::Trim(ReadIniValue("INFO", "Password", ConfigFile("Account.ini")));
  return platform::Trim(platform::UnprotectText(stored).value_or(std::string()));
}

// Only a sealed form is ever written; when sealing fails nothing is kept.
void RememberPassword(std::string_view password, bool remember) {
  std::string stored;
  if (remember) {
    if (std::optional<std::string> sealed = platform::ProtectText(password)) stored = std::move(*sealed);
  }
  WriteIniValue("INFO", "Password", stored, ConfigFile("Account.ini"));
}

}  // namespace

const std::string& FreeSlotRow() { return "Emplacement libre"_cp; }

FrmMainMenu::FrmMainMenu() : Form("frmMainMenu") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  SetCaption("Kavren - Menu Principal");
  Move(layout::Window.left, layout::Window.top, layout::Window.width, layout::Window.height);
  CenterOnScreen();

  for (platform::PictureBox* panel : {&Pic_connect, &Pic_newcompte, &Pic_perso}) {
    Place(*panel, layout::Panel);
    panel->TabStop = false;
  }

  Entry(txtName, layout::TxtName, false);
  Entry(txtPassword, layout::TxtPassword, true);
  Place(Check2, layout::Check2);
  Check2.SetCaption("Save Password");
  Place(Label8, layout::Label8);
  Label8.SetBackStyle(platform::vbTransparent);
  Label8.SetCaption("Se souvenir de moi");
  Zone(picConnect, layout::PicConnect);
  Zone(lbl_creer, layout::LblCreer);

  Entry(txtname2, layout::TxtName2, false);
  Entry(txtPassword2, layout::TxtPassword2, true);
  Entry(txtpassword22, layout::TxtPassword22, true);
  Zone(Label1, layout::Label1);
  Zone(Label3, layout::Label3);

  Place(lstChars, layout::LstChars);
  Zone(picUseChar, layout::PicUseChar);
  Zone(picNewChar, layout::PicNewChar);
  Zone(picDelChar, layout::PicDelChar);
  Zone(Label2, layout::Label2);

  Place(Label6, layout::Label6);
  Label6.SetBackStyle(platform::vbTransparent);
  Label6.SetCaption("");
  Zone(Label7, layout::Label7);
  Zone(Label9, layout::Label9);
  Zone(Music_on, layout::MusicOn);
  Zone(Music_off, layout::MusicOff);
  Music_on.SetMousePointer(platform::vbDefault);
  Music_off.SetMousePointer(platform::vbDefault);
  Label9.SetMousePointer(platform::vbDefault);
  Check1.Move(0, 0, 60, 16);
  Check1.SetCaption("Musique");
  Check1.SetVisible(false);

  OnLoad = [this] { LoadWindow(); };

  // --- Login ---
  picConnect.OnClick = [this] { Login(); };
  for (platform::TextBox* box : {&txtName, &txtPassword}) {
    box->OnKeyPress = [this](int& keyAscii) {
      if (keyAscii != platform::vbKeyReturn) return;
      keyAscii = 0;
      Login();
    };
  }
  Check2.OnClick = [] { OptionSound(); };
  lbl_creer.OnClick = [this] {
    ClickSound();
    Pic_newcompte.SetVisible(true);
    Pic_connect.SetVisible(false);
  };

  // --- Account creation ---
  Label1.OnClick = [this] { CreateAccount(); };
  Label3.OnClick = [this] {
    ClickSound();
    Pic_newcompte.SetVisible(false);
    Pic_connect.SetVisible(true);
  };

  // --- Characters ---
  picUseChar.OnClick = [this] { UseCharacter(); };
  lstChars.OnDblClick = [this] { UseCharacter(); };
  lstChars.OnKeyPress = [this](int& keyAscii) {
    if (keyAscii != platform::vbKeyReturn) return;
    keyAscii = 0;
    UseCharacter();
  };
  picNewChar.OnClick = [this] { NewCharacter(); };
  picDelChar.OnClick = [this] { DeleteCharacter(); };
  Label2.OnClick = [this] { BackToLogin(); };

  // --- Window ---
  Check1.OnClick = [this] {
    if (Check1.Value() != 0) {
      PlayMusic("intro.mp3");
    } else {
      StopMusic();
    }
    WriteIniValue("CONFIG", "Music", platform::CStr(Check1.Value()), ConfigFile("Client.ini"));
  };
  Music_on.OnClick = [] {
    OptionSound();
    PlayMusic(FileExistsInAppFolder("Music\\mainmenu.mid") ? "mainmenu.mid" : "mainmenu.mp3");
  };
  Music_off.OnClick = [] {
    OptionSound();
    StopMusic();
  };
  Label9.OnClick = [this] { SetWindowState(platform::vbMinimized); };
  Label7.OnClick = [this] { Quit(); };
  OnQueryUnload = [this](int&, int) { Quit(); };
  OnActivate = [] {
    // While a character is being created, that window keeps the keyboard.
    if (platform::FormIsLoaded<FrmNewChar>() && frmNewChar().Visible() && frmNewChar().Enabled()) {
      frmNewChar().SetFocus();
    }
  };
}

void FrmMainMenu::LoadWindow() {
  // 1. The music setting; a non-zero value is a change and starts the intro.
  // The box holds 0, 1 or 2 only: any other value is an error of the load.
  Check1.SetValue(platform::LngOf(ReadIniValue("CONFIG", "Music", ConfigFile("Client.ini")), kSource));

  // 2. Theme pictures.
  Pic_connect.SetPicture(FindThemedPicture("\\Login\\login", kEveryPictureExtension));
  Pic_newcompte.SetPicture(FindThemedPicture("\\Login\\new_account", kEveryPictureExtension));
  Pic_perso.SetPicture(FindThemedPicture("\\Login\\select_user", kEveryPictureExtension));
  SetPicture(FindThemedPicture("\\Login\\background", kEveryPictureExtension));

  // 3.
  Pic_newcompte.SetVisible(false);
  Pic_perso.SetVisible(false);

  // 4, 5. The last account, and the password when it was remembered.
  txtName.SetText(platform::Trim(ReadIniValue("INFO", "Account", ConfigFile("Account.ini"))));
  txtPassword.SetText(RememberedPassword());
  Check2.SetValue(platform::Trim(txtPassword.Text()).empty() ? platform::vbUnchecked : platform::vbChecked);

  // 6.
  Pic_connect.SetVisible(true);
  txtName.SetSelStart(0);
  txtName.SetSelLength(static_cast<int32_t>(txtName.Text().size()));

  // 8.
  Label6.SetCaption(ReadIniValue("VERSION", "Version", ConfigFile("info.ini")));
}

void FrmMainMenu::HidePanelForRequest(MainMenuPanel panel) {
  hiddenPanel_ = panel;
  switch (panel) {
    case MainMenuPanel::Login: Pic_connect.SetVisible(false); break;
    case MainMenuPanel::NewAccount: Pic_newcompte.SetVisible(false); break;
    case MainMenuPanel::Characters: Pic_perso.SetVisible(false); break;
    case MainMenuPanel::NewCharacterWindow:
      if (platform::FormIsLoaded<FrmNewChar>()) frmNewChar().Hide();
      break;
  }
  shownAtHide_ = ShownPanels();
}

void FrmMainMenu::RestoreHiddenPanel() {
  // An answer that came while the request was sent (a refusal, before the
  // server hung up) has shown the panel the player goes on with: it stays,
  // alone.
  if ((ShownPanels() & ~shownAtHide_) != 0) return;
  switch (hiddenPanel_) {
    case MainMenuPanel::Login: Pic_connect.SetVisible(true); break;
    case MainMenuPanel::NewAccount: Pic_newcompte.SetVisible(true); break;
    case MainMenuPanel::Characters: Pic_perso.SetVisible(true); break;
    case MainMenuPanel::NewCharacterWindow: frmNewChar().Show(); break;
  }
}

unsigned FrmMainMenu::ShownPanels() const {
  unsigned shown = 0;
  if (Pic_connect.Visible()) shown |= 1u << static_cast<int>(MainMenuPanel::Login);
  if (Pic_newcompte.Visible()) shown |= 1u << static_cast<int>(MainMenuPanel::NewAccount);
  if (Pic_perso.Visible()) shown |= 1u << static_cast<int>(MainMenuPanel::Characters);
  if (platform::FormIsLoaded<FrmNewChar>() && frmNewChar().Visible()) {
    shown |= 1u << static_cast<int>(MainMenuPanel::NewCharacterWindow);
  }
  return shown;
}

void FrmMainMenu::Login() {
  ClickSound();
  const std::string name = platform::Trim(txtName.Text());
  const std::string password = platform::Trim(txtPassword.Text());
  if (password.empty() || name.empty()) return;
  if (password.size() < 3 || name.size() < 3) {
    platform::MsgBox("Votre nom et votre mot de passe doivent contenir plus de 3 caractéres"_cp);
    return;
  }
  SubmitMenuAction(MenuLogin);
  // Written once the request is on its way, whatever its outcome. The
  // window is reached again: the request let messages run.
  FrmMainMenu& menu = frmMainMenu();
  WriteIniValue("INFO", "Account", menu.txtName.Text(), ConfigFile("Account.ini"));
  RememberPassword(menu.txtPassword.Text(), menu.Check2.Value() == platform::vbChecked);
}

void FrmMainMenu::CreateAccount() {
  ClickSound();
  const std::string password = platform::Trim(txtPassword2.Text());
  const std::string again = platform::Trim(txtpassword22.Text());
  const std::string name = platform::Trim(txtname2.Text());
  if (password.empty() || again.empty() || name.empty()) return;
  if (password != again) {
    platform::MsgBox("Le mot de passe ne correspond pas!");
    return;
  }
  if (password.size() < 3 || name.size() < 3) {
    platform::MsgBox("Votre nom et mot de passe doit contenir plus de 3 caractères."_cp);
    return;
  }
  if (!PlainAscii(name)) {
    platform::MsgBox("Vous ne pouvez pas utiliser des accents dans votre noms.", platform::vbOKOnly, GameName);
    frmMainMenu().txtname2.SetText("");
    return;
  }
  // The request hides the panel while it waits. Whatever shows when it
  // returns stays: the answer came inside the send and showed the panel the
  // player goes on with (this one again when the name is taken), or the
  // request failed or was abandoned and gave this one back.
  SubmitMenuAction(MenuNewAccount);
}

std::string FrmMainMenu::SelectedRow() const {
  const int32_t row = lstChars.ListIndex();
  return row < 0 ? std::string() : lstChars.List(row);
}

void FrmMainMenu::UseCharacter() {
  ClickSound();
  if (SelectedRow() != FreeSlotRow()) {
    SubmitMenuAction(MenuUseCharacter);
  } else {
    platform::MsgBox("Il n'y a pas de personnage à cette emplacement!"_cp);
  }
}

void FrmMainMenu::NewCharacter() {
  ClickSound();
  if (SelectedRow() == FreeSlotRow()) {
    SubmitMenuAction(MenuAskClasses);
  } else {
    platform::MsgBox("Il y a déjà un personnage à cette emplacement!"_cp);
  }
}

void FrmMainMenu::DeleteCharacter() {
  ClickSound();
  if (SelectedRow() == FreeSlotRow()) {
    platform::MsgBox("Il n'y a pas de personnage à cette emplacement!"_cp);
    return;
  }
  const int answer =
      platform::MsgBox("Es-tu certains de vouloir éffacer ce personnage?"_cp, platform::vbYesNo, GameName);
  if (answer != platform::vbYes) return;
  // The list may have been refilled while the box was open: the row chosen
  // must still hold a character.
  if (!platform::FormIsLoaded<FrmMainMenu>() || frmMainMenu().SelectedRow() == FreeSlotRow()) return;
  SubmitMenuAction(MenuDeleteCharacter);
}

void FrmMainMenu::BackToLogin() {
  ClickSound();
  CloseSocket();
  Pic_connect.SetVisible(true);
  Pic_perso.SetVisible(false);
}

void FrmMainMenu::Quit() {
  // The player can always leave from here: a map transfer cut off by the
  // server's alert can never finish, so its flag must not keep the client
  // open.
  MapLoading = false;
  ShutdownClient();
}

FrmMainMenu& frmMainMenu() { return platform::FormInstance<FrmMainMenu>(); }
