// Front-end answers of the server.
#include <string>

#include "engine/ModINI.h"
#include "engine/front_end.h"
#include "engine/modGameLogic.h"
#include "engine/modMain.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "protocol/handlers_frontend.h"
#include "protocol/packet_handlers.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"
#include "windows/frmServerChooser.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

// The updater lives in the program folder. Its Linux build carries no
// extension; a copy named as on Windows is accepted too.
std::string UpdaterPath() {
  for (const char* name : {"\\Norv", "\\Norv.exe"}) {
    const std::string candidate = platform::AppPath() + name;
    if (platform::FileExists(candidate)) return platform::ResolvePath(candidate);
  }
  return platform::ResolvePath(platform::AppPath() + "\\Norv");
}

void StartUpdaterAndEnd() {
  platform::MsgBox("Une nouvelle mise à jour est disponible !\r\nLancement de l'updater..."_cp, platform::vbOKOnly);
  const std::string updater = UpdaterPath();
  // The program folder is the updater's working folder, where it finds the
  // files it replaces.
  if (!platform::StartProgram(updater, {}, platform::ResolvePath(platform::AppPath()))) {
    platform::Raise(platform::ErrFileNotFound, "serverresults");
  }
  // The updater takes over: the client ends at once, without its own
  // shutdown (the updater reads Config\Updater.ini as it was).
  platform::EndProgram(0);
}

void HideLoadingWindow() {
  if (platform::FormIsLoaded<FrmSplash>()) frmsplash().Hide();
}

// The title window shown with one of its panels.
void ShowMenuPanel(platform::PictureBox FrmMainMenu::*panel) {
  (frmMainMenu().*panel).SetVisible(true);
  frmMainMenu().Show();
}

// Re-creates the class table 0..highest, every record empty.
void ResizeClasses(const PacketFields& fields) {
  MaxClassIndex = fields.Byte(1);
  Classes.ReDim(0, MaxClassIndex);
}

}  // namespace

void HandleAlertMessage(const PacketFields& fields) {
  FrontEndAnswerArrived();
  frmTobrel().Hide();
  HideLoadingWindow();
  frmMainMenu().Show();
  platform::DoEvents();
  platform::MsgBox(fields.View(1), platform::vbOKOnly, GameName);
  // While a map transfer is under way this does nothing: the player stays at
  // the title window, whose close zone always ends the client.
  ShutdownClient();
}

void HandlePlainMessage(const PacketFields& fields) {
  FrontEndAnswerArrived();
  HideLoadingWindow();
  const int32_t code = fields.Long(2);
  if (platform::FormIsLoaded<FrmTobrel>() && frmTobrel().Visible() && code != 6) frmTobrel().Hide();
  switch (code) {
    case 1: ShowMenuPanel(&FrmMainMenu::Pic_newcompte); break;
    case 2: ShowMenuPanel(&FrmMainMenu::Pic_connect); break;
    case 3:
    case 5: ShowMenuPanel(&FrmMainMenu::Pic_perso); break;
    case 4: frmNewChar().Show(); break;
    default: break;
  }
  platform::MsgBox(fields.View(1), platform::vbOKOnly, GameName);
}

void HandleAllCharacters(const PacketFields& fields) {
  FrontEndAnswerArrived();
  FrmMainMenu& menu = frmMainMenu();
  menu.Pic_perso.SetVisible(true);
  HideLoadingWindow();
  menu.lstChars.Clear();
  for (int64_t slot = 1; slot <= 3; ++slot) {
    const std::string name = fields.Text(3 * slot - 2);
    const std::string className = fields.Text(3 * slot - 1);
    const int32_t level = fields.Long(3 * slot);
    if (!platform::Trim(name).empty()) {
      menu.lstChars.AddItem(name + " - niveaux " + platform::CStr(level) + " - " + className);
    } else {
      menu.lstChars.AddItem(FreeSlotRow());
    }
  }
  menu.lstChars.SetListIndex(0);
  // The list takes the keyboard only where it can (not while the window is
  // hidden or the panel covered).
  platform::ListBox& list = menu.lstChars;
  if (menu.Visible() && menu.Enabled() && list.IsEffectivelyVisible() && list.IsEffectivelyEnabled()) {
    list.SetFocus();
  }
}

void HandleLoginOk(const PacketFields& fields) {
  LocalPlayerIndex = fields.Long(1);
  ShowLoadingWindow();
  frmsplash().SetProgressTwips(255);
  frmMainMenu().HidePanelForRequest(MainMenuPanel::Characters);
  platform::DoEvents();
  SetSplashStatus("Réception des données en cours..."_cp);
  platform::DoEvents();
  frmsplash().GrowProgress(2000);
}

namespace {

// The fields both class lists give each class, from field n on: the name,
// the three point totals and the four statistics.
void ReadClassCommon(const PacketFields& fields, int64_t n, ClassRecord& r) {
  r.Name = fields.View(n);
  r.Hp = fields.Long(n + 1);
  r.Mp = fields.Long(n + 2);
  r.Sp = fields.Long(n + 3);
  r.Strength = fields.Long(n + 4);
  r.Defence = fields.Long(n + 5);
  r.Speed = fields.Long(n + 6);
  r.Magic = fields.Long(n + 7);
}

}  // namespace

void HandleNewCharacterClasses(const PacketFields& fields) {
  ResizeClasses(fields);
  for (int32_t c = 0; c <= MaxClassIndex; ++c) {
    const int64_t n = 2 + 11 * static_cast<int64_t>(c);
    ClassRecord& r = Classes[c];
    ReadClassCommon(fields, n, r);
    r.MaleSprite = fields.Long(n + 8);
    r.FemaleSprite = fields.Long(n + 9);
    r.Locked = fields.Long(n + 10);
  }
  FrmNewChar& window = frmNewChar();
  window.Show();
  HideLoadingWindow();
  window.FillClassList();
  const int32_t height = static_cast<int32_t>(SpriteHeightFactor) * 32;
  window.Picpic.SetHeight(height);
  window.Picture4.SetHeight(height + 4);
}

void HandleClassesData(const PacketFields& fields) {
  ResizeClasses(fields);
  for (int32_t c = 0; c <= MaxClassIndex; ++c) {
    const int64_t n = 2 + 9 * static_cast<int64_t>(c);
    ClassRecord& r = Classes[c];
    ReadClassCommon(fields, n, r);
    r.Locked = fields.Long(n + 8);
  }
}

void HandleInGame(const PacketFields&) {
  SessionActive = true;
  EnterGame();
  // The game runs inside this handler until it ends.
  RunGameSession();
}

void HandleServerResults(const PacketFields& fields) {
  SendPacket(MakePacket("verifclient", ClientCheckCode));
  const std::string localVersion = ReadIniValue("VERSION", "Version", platform::AppPath() + "\\Config\\info.ini");
  if (localVersion != fields.View(3)) {
    StartUpdaterAndEnd();
    return;
  }
  FrmServerChooser& chooser = frmServerChooser();
  chooser.lab_ON.SetVisible(true);
  chooser.lab_off.SetVisible(false);
  chooser.lab_ON.SetCaption(chooser_text::Online());
  chooser.lab_info.SetCaption(chooser_text::PlayersOnline(platform::CStr(fields.Long(2))));
  AwaitingServerAnswer = false;
}
