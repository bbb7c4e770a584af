#include "menu_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/ModINI.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "protocol/client_tcp.h"
#include "windows/frmTobrel.h"

void MenuTest::SetUp() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
    hadXdg_ = true;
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
  platform::SetEndProgramHandler([this](int code) {
    endCodes.push_back(code);
    throw ProgramEnded{code};
  });
  MapLoading = false;
  SessionActive = false;
  ConnectAttemptActive = false;
  LocalPlayerIndex = 0;
  SpriteHeightFactor = 2;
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
  for (platform::EventSourceId id : sources_) platform::RemoveEventSource(id);
  sources_.clear();
  CloseSocket();
  platform::SetEndProgramHandler([](int) {});
  platform::EndProgram(0);
  platform::SetEndProgramHandler({});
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

bool MenuTest::Ends(const std::function<void()>& action) {
  try {
    action();
    return false;
  } catch (const ProgramEnded&) {
    return true;
  }
}

void MenuTest::DropWindows() {
  platform::SetEndProgramHandler([](int) {});
  platform::EndProgram(0);
  platform::SetEndProgramHandler([this](int code) {
    endCodes.push_back(code);
    throw ProgramEnded{code};
  });
  // The socket went with the game window; point the new one at the server.
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = testsupport::ScriptedServer::kHost;
  socket.RemotePort = server.Port();
}

void MenuTest::Receive(const std::string& name, const std::vector<std::string>& fields) {
  AcceptReceivedBytes(testsupport::FramePacket(name, fields));
}

void MenuTest::EveryPump(std::function<void()> poll) { sources_.push_back(platform::AddEventSource(std::move(poll))); }

std::string MenuTest::AccountIni(const std::string& key) const {
  return ReadIniValue("INFO", key, platform::AppPath() + "\\Config\\Account.ini");
}

int32_t MenuTest::ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}
