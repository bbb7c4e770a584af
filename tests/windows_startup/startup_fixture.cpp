/*
 * Gives every start-up test a fresh dialog log, a recorder for end codes and cleared session
 * flags, and takes sockets, windows and event sources down again afterwards. The two helper
 * sources run inside the client's message loop, so a test can play the server or act while Main is
 * still running. Their ids gather in sources_, which TearDown empties first.
 */
#include "startup_fixture.h"

#include "engine/modMain.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "protocol/client_tcp.h"
#include "windows/frmServerChooser.h"

#include <memory>

void StartupTest::SetUp() {
  platform::SetAppPath(folder.Root());
  platform::headless::ClearDialogLog();
  responder = std::make_unique<platform::headless::DialogResponder>();
  testsupport::CatchProgramEnd(endCodes);
  MapLoading = false;
  SessionActive = false;
  AwaitingServerAnswer = false;
}

void StartupTest::TearDown() {
  // Removed before anything else: the answering source holds a reference to a server that may be
  // local to the test body and so already destroyed.
  for (platform::EventSourceId id : sources_) platform::RemoveEventSource(id);
  sources_.clear();
  CloseSocket();
  testsupport::DropAllWindows();
  responder.reset();
  MapLoading = false;
}

bool StartupTest::RunMain() {
  return Ends([] { Main(); });
}

void StartupTest::NoServers() {
  folder.RemoveIni("Config/Serveur.ini");
  folder.SetIni("Config/Serveur.ini", "Notes", "Empty", "1");
}

void StartupTest::AnswerServerResults(testsupport::ScriptedServer& server, int players, const std::string& version) {
  auto answered = std::make_shared<size_t>(0);
  sources_.push_back(platform::AddEventSource([&server, players, version, answered] {
    // Count the complete requests not consumed by the test yet.
    const std::string unread = server.Unread();
    size_t requests = 0;
    size_t start = 0;
    for (size_t end = unread.find('\xED'); end != std::string::npos; end = unread.find('\xED', start)) {
      // 14 bytes are the 13 letters plus the zero that ends the name, so a longer name with the
      // same start is not counted.
      if (unread.compare(start, 14, std::string("serverresults") + '\0') == 0) ++requests;
      start = end + 1;
    }
    for (; *answered < requests; ++*answered) {
      server.SendPacket("serverresults", {"1", std::to_string(players), version});
    }
  }));
}

void StartupTest::WhenReady(std::function<bool()> ready, std::function<void()> action) {
  auto done = std::make_shared<bool>(false);
  sources_.push_back(platform::AddEventSource([ready, action, done] {
    if (*done || !ready()) return;
    *done = true;
    // Marked done before posting, so a condition that stays true cannot post the action twice.
    platform::PostEvent(action);
  }));
}
