// Start-up tests run Main in a generated program folder on the headless
// backend. Ending the program is observed through the EndProgram hook, which
// throws ProgramEnded so that nothing after the end runs (as when the
// process really ends).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/pump.h"
#include "support/closed_port.h"
#include "folder/fixture_folder.h"
#include "support/program_end.h"
#include "support/scripted_server.h"

using testsupport::ClosedPort;
using testsupport::Ends;
using testsupport::ProgramEnded;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs Main; true when the program ended inside it.
  bool RunMain();

  // A Serveur.ini with no server at all (the probe ends at once).
  void NoServers();

  // Answers every "serverresults" the server receives with `players` and
  // `version`, from inside the client's message loop.
  void AnswerServerResults(testsupport::ScriptedServer& server, int players, const std::string& version);
  // Runs `action` once, from the message loop, as soon as `ready` is true.
  void WhenReady(std::function<bool()> ready, std::function<void()> action);

  testsupport::FixtureFolder folder;
  std::unique_ptr<platform::headless::DialogResponder> responder;
  std::vector<int> endCodes;

 private:
  std::vector<platform::EventSourceId> sources_;
};

// The boxes shown so far.
inline const std::vector<platform::headless::DialogRecord>& Boxes() { return platform::headless::DialogLog(); }
