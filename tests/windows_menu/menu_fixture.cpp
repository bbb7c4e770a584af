/*
 * Builds a private client environment for each test and takes it down again. SetUp lays out a
 * program folder, points the client's paths, globals and sound at test values, then aims the game
 * window's socket at the scripted server. Tests act on the windows, add polls to the message loop
 * through EveryPump, or hand packets to the client with Receive. Much of this state is global to
 * the process, so TearDown has to undo it before the next test.
 */
#include "menu_fixture.h"

#include <cstdlib>

#include "engine/ModINI.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "windows/frmTobrel.h"

void MenuTest::SetUp() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
    hadXdg_ = true;
    // Copied into a string because the setenv below may invalidate the pointer from getenv.
    previousXdg_ = xdg;
  }
  // The key that seals the remembered password lives with the test.
  setenv("XDG_CONFIG_HOME", (folder.Root() + "/xdg").c_str(), 1);
  folder.LayOut({.servers = {{"Kavren", testsupport::ScriptedServer::kHost, server.Port()}}, .version = "2.5"});
  folder.WriteWav("Music/intro.mp3", 40, 500);
  folder.SetIni("Config/Client.ini", "CONFIG", "Music", "0");
  platform::SetAppPath(folder.Root());
  ThemeFolder = testsupport::kFixtureTheme;
  GameName = "Kavren";
  platform::SetAppTitle("KavrenGame");
  platform::headless::ClearDialogLog();
  responder = std::make_unique<platform::headless::DialogResponder>();
  testsupport::CatchProgramEnd(endCodes);
  MapLoading = false;
  SessionActive = false;
  ConnectAttemptActive = false;
  LocalPlayerIndex = 0;
  SpriteHeightFactor = 2;
  // Chosen before StartSound, so that sound starts on the recording output; the log is cleared
  // afterwards so tests see only their own calls.
  platform::SetSoundOutput(platform::SoundOutput::Recording);
  MusicVolume = 100;
  SoundVolume = 100;
  ASSERT_TRUE(StartSound());
  platform::ClearSoundCallLog();
  CloseSocket();
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = testsupport::ScriptedServer::kHost;
  socket.RemotePort = server.Port();
}

void MenuTest::TearDown() {
  // Polls may refer to locals of the test body, which are gone by now, so they are removed before
  // anything else runs.
  for (platform::EventSourceId id : sources_) platform::RemoveEventSource(id);
  sources_.clear();
  // Closed while the game window that owns the socket still exists.
  CloseSocket();
  testsupport::DropAllWindows();
  StopMusic();
  ReleaseSoundSamples();
  platform::SoundShutdown();
  MusicReady = false;
  SoundReady = false;
  responder.reset();
  MapLoading = false;
  SessionActive = false;
  if (hadXdg_) {
    setenv("XDG_CONFIG_HOME", previousXdg_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

void MenuTest::DropWindows() {
  testsupport::DropAllWindows();
  testsupport::CatchProgramEnd(endCodes);
  // The socket went with the game window; point the new one at the server.
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = testsupport::ScriptedServer::kHost;
  socket.RemotePort = server.Port();
}

void MenuTest::Receive(const std::string& name, const std::vector<std::string>& fields) {
  // Goes straight to the client's receive code, without the socket or the scripted server.
  AcceptReceivedBytes(testsupport::FramePacket(name, fields));
}

void MenuTest::EveryPump(std::function<void()> poll) { sources_.push_back(platform::AddEventSource(std::move(poll))); }

std::string MenuTest::AccountIni(const std::string& key) const {
  return ReadIniValue("INFO", key, platform::AppPath() + "\\Config\\Account.ini");
}

const std::string& Unavailable() {
  return "Désolé mais le serveur semble être indisponible ! Veuillez réessayer dans quelque minute."_cp;
}
