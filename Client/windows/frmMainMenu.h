// The title window: login, account creation and the character list, three
// panels in one place of which one at a time is shown. Every request goes
// through SubmitMenuAction; the server's answers bring the next panel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"

// What a request hides while it runs (and what comes back when it fails or
// is abandoned).
enum class MainMenuPanel { Login, NewAccount, Characters, NewCharacterWindow };

// Where everything lies, in pixels; the theme pictures draw the buttons
// under the clickable zones.
namespace main_menu_layout {
struct Box {
  int32_t left, top, width, height;
};
inline constexpr Box Window{0, 0, 480, 360};
inline constexpr Box Panel{90, 70, 300, 230};  // the three panels share it
// Login panel.
inline constexpr Box TxtName{110, 52, 160, 20};
inline constexpr Box TxtPassword{110, 86, 160, 20};
inline constexpr Box Check2{110, 116, 16, 16};
inline constexpr Box Label8{130, 116, 150, 16};
inline constexpr Box PicConnect{100, 146, 100, 28};
inline constexpr Box LblCreer{40, 194, 220, 18};
// Account creation panel.
inline constexpr Box TxtName2{130, 40, 150, 20};
inline constexpr Box TxtPassword2{130, 74, 150, 20};
inline constexpr Box TxtPassword22{130, 108, 150, 20};
inline constexpr Box Label1{100, 146, 100, 28};
inline constexpr Box Label3{40, 194, 220, 18};
// Character list panel.
inline constexpr Box LstChars{20, 30, 260, 45};
inline constexpr Box PicUseChar{20, 120, 80, 28};
inline constexpr Box PicNewChar{110, 120, 80, 28};
inline constexpr Box PicDelChar{200, 120, 80, 28};
inline constexpr Box Label2{40, 194, 220, 18};
// Window-level zones.
inline constexpr Box Label6{8, 336, 200, 16};
inline constexpr Box Label7{452, 6, 22, 22};
inline constexpr Box Label9{426, 6, 22, 22};
inline constexpr Box MusicOn{8, 6, 60, 18};
inline constexpr Box MusicOff{72, 6, 60, 18};
}  // namespace main_menu_layout

class FrmMainMenu : public platform::Form {
 public:
  FrmMainMenu();

  // Login.
  platform::PictureBox Pic_connect{*this, "Pic_connect"};
  platform::TextBox txtName{Pic_connect, "txtName"};
  platform::TextBox txtPassword{Pic_connect, "txtPassword"};
  platform::CheckBox Check2{Pic_connect, "Check2"};  // "Save Password"
  platform::Label Label8{Pic_connect, "Label8"};     // "Se souvenir de moi"
  platform::Label picConnect{Pic_connect, "picConnect"};
  platform::Label lbl_creer{Pic_connect, "lbl_creer"};
  // Account creation.
  platform::PictureBox Pic_newcompte{*this, "Pic_newcompte"};
  platform::TextBox txtname2{Pic_newcompte, "txtname2"};
  platform::TextBox txtPassword2{Pic_newcompte, "txtPassword2"};
  platform::TextBox txtpassword22{Pic_newcompte, "txtpassword22"};
  platform::Label Label1{Pic_newcompte, "Label1"};
  platform::Label Label3{Pic_newcompte, "Label3"};
  // Character list.
  platform::PictureBox Pic_perso{*this, "Pic_perso"};
  platform::ListBox lstChars{Pic_perso, "lstChars"};
  platform::Label picUseChar{Pic_perso, "picUseChar"};
  platform::Label picNewChar{Pic_perso, "picNewChar"};
  platform::Label picDelChar{Pic_perso, "picDelChar"};
  platform::Label Label2{Pic_perso, "Label2"};
  // Window level.
  platform::Label Label6{*this, "Label6"};  // version
  platform::Label Label7{*this, "Label7"};  // close
  platform::Label Label9{*this, "Label9"};  // minimise
  platform::Label Music_on{*this, "Music_on"};
  platform::Label Music_off{*this, "Music_off"};
  platform::CheckBox Check1{*this, "Check1"};  // hidden: the music setting

  // Hides what a request comes from (a panel, or the character creation
  // window) and remembers it.
  void HidePanelForRequest(MainMenuPanel panel);
  // Shows again what the last request hid, so the player is never left
  // without a panel; the login panel when nothing was hidden. Nothing when
  // the server's answer has shown a panel (or the character creation
  // window) since.
  void RestoreHiddenPanel();

 private:
  void LoadWindow();
  void Login();
  void CreateAccount();
  void UseCharacter();
  void NewCharacter();
  void DeleteCharacter();
  void BackToLogin();
  void Quit();
  std::string SelectedRow() const;
  // The panels shown, one bit each (bit n: MainMenuPanel n).
  unsigned ShownPanels() const;
  MainMenuPanel hiddenPanel_ = MainMenuPanel::Login;
  unsigned shownAtHide_ = 0;  // ShownPanels() once the request had hidden its own
};

FrmMainMenu& frmMainMenu();

// The row of an empty character slot.
const std::string& FreeSlotRow();  // "Emplacement libre"
