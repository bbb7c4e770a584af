/*
 * Tries the servers listed in Serveur.ini one after another and then lets the player go on to the
 * menus or quit. The probing runs inside the window's load event, pumping events between servers
 * so that the answers and the quit label are still handled. The answer's handler and the probe
 * loop meet through AwaitingServerAnswer, and the visibility of lab_off then tells the OK click
 * whether to go on. OK connects to nothing itself: it leaves the shared socket of frmTobrel
 * pointed at SERVER0.
 */
#include "windows/frmServerChooser.h"

#include <string>

#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "engine/transparence.h"
#include "platform/forms_backend.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "windows/frmMainMenu.h"
#include "windows/frmSand.h"
#include "windows/frmTobrel.h"

bool AwaitingServerAnswer = false;

namespace chooser_text {
const std::string& Online() { return "Serveur en ligne !"_cp; }
const std::string& Offline() { return "Serveur hors-ligne..."_cp; }
const std::string& RetryLater() { return "Merci de ré-essayer plus tard."_cp; }
const std::string& Connecting() { return "Connexion en cours..."_cp; }
// OkClicked compares the information line with this text to recognise a second click, so the
// caption must be set from here unaltered.
const std::string& ServerDown() { return "Désolé mais le serveur est actuellement hors-ligne."_cp; }
std::string PlayersOnline(const std::string& count) {
  return "Actuellement, "_cp + count + " joueur(s) connecté(s)."_cp;
}
}  // namespace chooser_text

namespace {

// The window is 4545 x 1890 twips; every position of the layout is here.
constexpr int32_t kWidth = 303;
constexpr int32_t kHeight = 126;

std::string ServerList() { return platform::AppPath() + "\\Config\\Serveur.ini"; }

platform::FontInfo ChooserFont(bool bold) { return {"Tahoma", 9, bold}; }

void PlaceText(platform::Label& label, int32_t left, int32_t top, int32_t width, int32_t height, int32_t colour,
               bool bold) {
  label.Move(left, top, width, height);
  label.SetBackStyle(platform::vbTransparent);
  label.SetAlignment(platform::vbCenter);
  label.SetForeColor(colour);
  label.SetFont(ChooserFont(bold));
}

}  // namespace

FrmServerChooser::FrmServerChooser() : SkinnedWindow("frmServerChooser") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  ShowInTaskbar = false;
  SetCaption("Sélection du Serveur"_cp);
  Move(0, 0, kWidth, kHeight);
  CenterOnScreen();

  PlaceText(Label3, 16, 28, 271, 18, platform::vbBlack, false);
  Label3.SetCaption("Veulliez patienter...");
  // Shares its rectangle with Label3 and lab_off, so visibility alone decides which of the three
  // is read.
  PlaceText(lab_ON, 16, 28, 271, 18, platform::RGB(0, 192, 0), true);
  lab_ON.SetCaption("En ligne !");
  lab_ON.SetVisible(false);
  PlaceText(lab_off, 16, 28, 271, 18, platform::vbRed, true);
  lab_off.SetCaption("");
  PlaceText(lab_info, 12, 52, 279, 34, platform::vbBlack, false);
  lab_info.WordWrap = true;
  lab_info.SetCaption("");

  PlaceText(Label2, kWidth - 22, 4, 18, 18, platform::vbBlack, true);
  Label2.SetCaption("X");
  Label2.SetMousePointer(platform::vbHandPointer);

  // The OK button is part of the picture; this zone takes its clicks.
  LabelOk.Move(111, 92, 81, 26);
  LabelOk.SetBackStyle(platform::vbTransparent);
  LabelOk.SetCaption("");
  LabelOk.SetMousePointer(platform::vbHandPointer);

  lstServers.Move(kWidth + 40, 0, 100, 60);
  lstServers.SetVisible(false);

  OnLoad = [this] { ProbeServers(); };
  Label2.OnClick = [this] { QuitClicked(); };
  LabelOk.OnClick = [this] { OkClicked(); };

  EnableWindowDrag();
}

// The socket is closed before it gets a new target, because the previous probe may have left it
// connected. OK stays disabled on return, whatever the result; ProbeServers enables it after the
// last server.
bool FrmServerChooser::CheckServerStatus() {
  CloseSocket();
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = ServerHost;
  socket.RemotePort = ServerPort;
  LabelOk.SetEnabled(false);
  return OpenConnection();
}

// Walks SERVER0, SERVER1 and so on, stopping at the first section without a PORT or IP, so entries
// after a gap in the numbering are not tried.
void FrmServerChooser::ProbeServers() {
  SetPicture(LoadImageFile(platform::AppPath() + "\\Themes\\Thème_v2.5\\Login\\Serveur.png"_cp, false));
  SetFormTranslucency(*this, SkinWindowAlpha, SkinWindowColourKey);
  Show();

  AwaitingServerAnswer = false;
  lstServers.Clear();
  LabelOk.SetEnabled(false);
  SetMousePointer(platform::vbArrowHourglass);

  const std::string list = ServerList();
  for (int32_t i = 0;; ++i) {
    // Wait for the answer of the server asked last. The window stays usable
    // meanwhile: its quit label ends the client from here.
    for (;;) {
      platform::DoEvents();
      // The events just handled may include a click on the quit label, which unloads this window;
      // its controls must not be touched after that.
      if (!IsLoaded()) return;
      if (!AwaitingServerAnswer) break;
      // A server that dropped the connection will never answer.
      if (!IsSocketConnected()) {
        AwaitingServerAnswer = false;
        break;
      }
      platform::Backend().WaitForInput();
    }

    const std::string section = "SERVER" + platform::CStr(i);
    const std::string port = ReadIniValue(section, "PORT", list);
    const std::string host = ReadIniValue(section, "IP", list);
    // The end of the list is tested after the wait above. With two servers, the pass for i = 2
    // first waits for SERVER1's answer and only then leaves the loop.
    if (port.empty() || host.empty()) break;
    ServerHost = host;
    ServerPort = ReadIniNumber(section, "PORT", list,
                               [](const std::string& v) { return platform::LngOf(v, "frmServerChooser"); });

    const bool connected = CheckServerStatus();
    if (!IsLoaded()) return;
    // These texts go up before the request leaves, so that an answer that
    // comes back at once is not written over.
    Label3.SetVisible(false);
    lab_off.SetCaption(chooser_text::Offline());
    lab_info.SetCaption(chooser_text::RetryLater());
    if (connected) {
      // Raised before sending: set afterwards, it could overwrite the clearing done by a quick
      // answer and keep the loop waiting.
      AwaitingServerAnswer = true;
      SendPacket(MakePacket("serverresults", i));
      if (!IsLoaded()) return;
    }
  }

  // Enabled even when no server answered, since OkClicked deals with that case.
  LabelOk.SetEnabled(true);
  SetMousePointer(platform::vbDefault);
}

// With lab_off still showing, the first click only announces that the server is down, and a second
// click quits.
void FrmServerChooser::OkClicked() {
  PlaySoundEffect("bip.wav");
  if (lab_info.Caption() == chooser_text::ServerDown()) {
    // The player asked to quit; no game has started from this window, so a
    // map-loading flag left by a stray transfer must not keep it open.
    MapLoading = false;
    ShutdownClient();
    return;
  }
  const std::string list = ServerList();
  // Read afresh because ServerHost and ServerPort hold the last server tried, not the first.
  const std::string host = ReadIniValue("SERVER0", "IP", list);
  const int32_t port = ReadIniNumber("SERVER0", "PORT", list,
                                     [](const std::string& v) { return platform::LngOf(v, "frmServerChooser"); });
  lab_info.SetCaption(chooser_text::Connecting());
  if (lab_off.Visible()) {
    lab_info.SetCaption(chooser_text::ServerDown());
    return;
  }
  LabelOk.SetEnabled(true);
  lab_info.SetCaption(chooser_text::Connecting());
  CloseSocket();
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = host;
  socket.RemotePort = port;
  frmSand().Show();
  frmMainMenu().Show();
  // Positions are worked out from the title window, so this follows its Show.
  frmSand().PlaceBeside(frmMainMenu());
  Unload();
}

void FrmServerChooser::QuitClicked() {
  PlaySoundEffect("bip.wav");
  MapLoading = false;
  ShutdownClient();
  // If ProbeServers is still waiting further up the call stack, its next IsLoaded check makes it
  // return.
  Unload();
}

FrmServerChooser& frmServerChooser() { return platform::FormInstance<FrmServerChooser>(); }
