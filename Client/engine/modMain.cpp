#include "engine/modMain.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "platform/forms.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "windows/frmMainMenu.h"
#include "windows/frmServerChooser.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"
#include "windows/theme_colour.h"

bool WindowDragActive = false;
bool ConnectAttemptActive = false;

namespace {

constexpr const char* kSource = "Main";

// Whether the connection's drop came while a map was loading.
bool mapTransferCutOff = false;

// The progress bar grows by this many twips per finished group of steps.
constexpr int32_t kProgressStep = 400;

// The ten display options of the first row and the key each one shows.
struct OptionKey {
  platform::CheckBox FrmTobrel::*box;
  const char* key;
};
constexpr std::array<OptionKey, 10> kOptionKeys = {{
    {&FrmTobrel::chkbubblebar, "SpeechBubbles"},
    {&FrmTobrel::chknpcbar, "NpcBar"},
    {&FrmTobrel::chknpcname, "NPCName"},
    {&FrmTobrel::chkplayerbar, "PlayerBar"},
    {&FrmTobrel::chkplayername, "PlayerName"},
    {&FrmTobrel::chknpcdamage, "NPCDamage"},
    {&FrmTobrel::chkplayerdamage, "PlayerDamage"},
    {&FrmTobrel::chkmusic, "Music"},
    {&FrmTobrel::chksound, "Sound"},
    {&FrmTobrel::chkAutoScroll, "AutoScroll"},
}};

// The folders the program keeps beside itself.
constexpr std::array<const char*, 6> kFolders = {"Maps", "GFX", "Music", "SFX", "Flashs", "Videos"};

std::string InApp(std::string_view relative) { return platform::AppPath() + "\\" + std::string(relative); }

// A value that must be a number as a whole (an option's state): blanks
// around it are allowed, anything else is a type mismatch.
int16_t WholeNumber(std::string_view text) {
  const std::string trimmed = platform::Trim(text);
  size_t i = 0;
  if (i < trimmed.size() && (trimmed[i] == '-' || trimmed[i] == '+')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      digits = 0;
      break;
    }
  }
  if (digits == 0) platform::Raise(platform::ErrTypeMismatch, kSource);
  return platform::IntOf(trimmed, kSource);
}

// The settings start-up writes must reach the disk: a write that fails stops
// start-up with its error box.
void WriteDefaults(IniDefaultWhen when) {
  for (const IniSetting& row : IniDefaults(when)) {
    std::string reason;
    if (!platform::WriteProfileString(row.Section, row.Key, row.Default, InApp(row.File), &reason)) {
      platform::Raise(platform::ErrPathFileAccess, kSource,
                      platform::FileErrorDescription(platform::ErrPathFileAccess, InApp(row.File), reason));
    }
  }
}

// A folder start-up needs and cannot make stops start-up, naming the folder
// and the system's reason.
void MakeNeededFolder(const std::string& path) {
  std::string reason;
  if (!platform::MakeFolder(path, &reason)) {
    platform::Raise(platform::ErrPathNotFound, kSource,
                    platform::FileErrorDescription(platform::ErrPathNotFound, path, reason));
  }
}

// Cursors: the .cur file first, then the .ico file, which wins when both
// are there.
void LoadCustomCursors() {
  for (const char* file : {"GFX\\curseur.cur", "GFX\\curseur.ico"}) {
    if (!FileExistsInAppFolder(file)) continue;
    platform::Picture cursor = LoadImageFile(InApp(file), false);
    if (!cursor) platform::Raise(platform::ErrInvalidPicture, kSource);
    FrmMainMenu& menu = frmMainMenu();
    menu.MouseIcon = cursor;
    menu.SetMousePointer(platform::vbCustom);
    FrmTobrel& game = frmTobrel();
    game.MouseIcon = cursor;
    game.SetMousePointer(platform::vbCustom);
  }
}

// The settings folder must exist before start-up writes its first setting:
// a program folder unpacked without it would otherwise fail every start.
void CreateConfigFolder() {
  const std::string path = InApp("Config");
  if (platform::FolderExists(path)) return;
  MakeNeededFolder(path);
}

// A folder (or a file of that name, matched without regard to case) counts
// as present; anything else is created.
void CreateMissingFolders() {
  for (const char* name : kFolders) {
    const std::string path = InApp(name);
    if (platform::FolderExists(path) || platform::FileExists(path)) continue;
    MakeNeededFolder(path);
  }
}

void LoadDisplayOptions() {
  const std::string account = InApp("Config\\Account.ini");
  if (FileExistsInAppFolder("Config\\Account.ini")) {
    FrmTobrel& game = frmTobrel();
    for (const OptionKey& option : kOptionKeys) {
      (game.*option.box).SetValue(ReadIniNumber("CONFIG", option.key, account, WholeNumber));
    }
    game.chknobj.SetValue(
        ReadIniNumber("CONFIG", "NomObjet", account, [](const std::string& v) { return platform::IntOf(v, kSource); }));
  } else {
    WriteDefaults(IniDefaultWhen::AccountFileMissing);
  }
}

void ApplyThemeColour() {
  const int32_t colour = ReadThemeColour("FOND");
  FrmTobrel& game = frmTobrel();
  for (platform::PictureBox* box :
       {&game.Picture9, &game.Picture8, &game.picInv3, &game.itmDesc, &game.picWhosOnline, &game.picGuildAdmin,
        &game.picGuild, &game.picEquip, &game.picPlayerSpells, &game.picOptions}) {
    box->SetBackColor(colour);
  }
  for (const OptionKey& option : kOptionKeys) (game.*option.box).SetBackColor(colour);
  game.chknobj.SetBackColor(colour);
}

// A map transfer cut off by a dropped connection can never finish; its flag
// would otherwise keep ShutdownClient from ever acting again. The drop is
// remembered, so the end of the game can still tell the player. The game
// window's own handling of the drop runs after this.
void WatchConnectionDrop() {
  platform::Socket& socket = frmTobrel().Socket;
  std::function<void()> previousClose = socket.OnClose;
  socket.OnClose = [previousClose] {
    mapTransferCutOff = MapLoading;
    MapLoading = false;
    if (previousClose) previousClose();
  };
  std::function<void()> previousConnect = socket.OnConnect;
  socket.OnConnect = [previousConnect] {
    mapTransferCutOff = false;
    if (previousConnect) previousConnect();
  };
}

void ShowStartupError(int number, const std::string& description, const std::string& source) {
  std::string text = "Une erreur d'initialisation du logiciel s'est produite (Numéro de l'erreur : "_cp;
  text += platform::CStr(number);
  text += " Description : ";
  text += description;
  text += " Source : ";
  text += source;
  text += "). Si le problème persiste veuillez contacter un administrateur."_cp;
  platform::LogRuntimeError(number, description, source);
  platform::MsgBox(text, platform::vbCritical | platform::vbOKOnly, "Erreur");
}

void RunStartup() {
  // 1. The start-up log switch.
  const uint8_t debug = ReadIniNumber("CONFIG", "Debug", InApp("Config\\Client.ini"),
                                      [](const std::string& v) { return platform::ByteOf(v, kSource); });
  auto log = [debug](std::string_view text) {
    if (debug == 1) WriteDebugLog(text);
  };

  // 2. Keeping out of the task list: the windows shown during start-up
  // (loading window, server chooser) are created without a task-bar entry.

  // 3, 4.
  ThemeFolder = ReadIniValue("Themes", "Theme", InApp("Themes.ini"));
  WindowDragActive = false;

  // 5 to 7.
  FrmSplash& splash = frmsplash();
  splash.Show();
  log("Initialisation client");
  SetSplashStatus("Vérification des dossiers..."_cp);
  platform::DoEvents();

  // 8. Sound (a machine without sound still runs, silently).
  SoundVolume = 100;
  MusicVolume = 100;
  StartSound();
  log("Initialisation Fmod.dll");

  // 9, 10.
  LoadCustomCursors();
  frmsplash().GrowProgress(kProgressStep);
  log("Chargement des curseurs");

  // 11, 12. The sheets themselves are loaded when the game is entered.
  CountTileSheets();
  log("Chargement des Tilsets");
  log("Initialisation DirectX");

  // 13, 14.
  CreateConfigFolder();
  CreateMissingFolders();
  log("Vérification des dossiers"_cp);

  // 15, 16.
  LoadDisplayOptions();
  log("Chargement Account.ini / Client.ini");
  frmsplash().GrowProgress(kProgressStep);

  // 17, 18.
  ApplyThemeColour();
  log("Chargement Couleurs.ini");
  frmsplash().GrowProgress(kProgressStep);
  frmsplash().GrowProgress(kProgressStep);

  // 19.
  if (!FileExistsInAppFolder("Config\\Serveur.ini")) WriteDefaults(IniDefaultWhen::ServerFileMissing);

  // 20.
  frmsplash().Show();
  SetupSocketFromConfig();
  WatchConnectionDrop();
  frmsplash().SetFocus();

  // 21. Loading the chooser probes the servers before it comes back.
  frmServerChooser().Show();
  // The player may have quit from the chooser while it probed.
  if (!platform::FormIsLoaded<FrmServerChooser>()) return;

  // 22, 23.
  frmsplash().Hide();
  SendPacket(MakePacket("PICVALUE"));
  ControlsFrozen = false;
  frmsplash().Hide();
}

}  // namespace

void Main() {
  const std::optional<platform::RuntimeError> error = platform::TrapRuntimeError(RunStartup, kSource);
  if (!error) return;
  ShowStartupError(error->Number(), error->Description(), error->Source());
  // Before a server has been chosen no map transfer can be under way.
  MapLoading = false;
  ShutdownClient();
}

void RunOuterLoopOnce() {
  const std::optional<platform::RuntimeError> error = platform::TrapRuntimeError([] { platform::DoEvents(); }, kSource);
  if (!error) return;
  ShowStartupError(error->Number(), error->Description(), error->Source());
  ShutdownClient();
  // A map transfer under way keeps the shutdown from acting; after such an
  // error the client cannot go on, so it must not stay frozen.
  if (MapLoading) {
    MapLoading = false;
    ShutdownClient();
  }
}

void WriteDebugLog(std::string_view text) {
  const std::string disk = platform::ResolvePath(InApp("Logs.txt"));
  std::FILE* file = std::fopen(disk.c_str(), "ab");
  if (file == nullptr) {
    platform::Raise(
        platform::ErrPathFileAccess, "WriteDebugLog",
        platform::FileErrorDescription(platform::ErrPathFileAccess, InApp("Logs.txt"), std::strerror(errno)));
  }
  std::string record;
  record.reserve(text.size() + 4);
  record += '"';
  record.append(text);
  record += "\"\r\n";
  const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  const int writeError = written ? 0 : errno;
  const bool closed = std::fclose(file) == 0;
  const int err = writeError != 0 ? writeError : (closed ? 0 : errno);
  if (!written || !closed) {
    platform::Raise(platform::ErrPathFileAccess, "WriteDebugLog",
                    platform::FileErrorDescription(platform::ErrPathFileAccess, InApp("Logs.txt"),
                                                   err != 0 ? std::strerror(err) : "write failed"));
  }
}

void SetSplashStatus(std::string_view text) { frmsplash().lblStatus.SetCaption(std::string(text)); }

bool MapTransferCutOff() { return mapTransferCutOff; }

bool FileExistsAtPath(std::string_view path) {
  if (path.empty()) return false;
  const size_t slash = path.find_last_of("\\/");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name.front() == '.') return false;
  return platform::FileExists(path);
}
