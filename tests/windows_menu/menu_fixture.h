// The title window and character creation tests: a program folder laid out
// like a player's with the title window's pictures, a scripted game server
// the socket points at (as the chooser's OK leaves it), recorded sound, a
// dialog responder, and the program end caught by the EndProgram hook, which
// throws ProgramEnded so nothing after the end runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Drops every window without its events (as the end of a run does), so
  // the next use of a window loads it afresh.
  void DropWindows();
  // The server's packet, handled by the client as if it had just arrived.
  void Receive(const std::string& name, const std::vector<std::string>& fields);
  // Runs `poll` from the message loop until the test ends.
  void EveryPump(std::function<void()> poll);

  std::string AccountIni(const std::string& key) const;

  testsupport::ScriptedServer server;
  testsupport::FixtureFolder folder;
  std::unique_ptr<platform::headless::DialogResponder> responder;
  std::vector<int> endCodes;

 private:
  std::vector<platform::EventSourceId> sources_;
  std::string previousXdg_;
  bool hadXdg_ = false;
};

// The boxes shown so far.
inline const std::vector<platform::headless::DialogRecord>& Boxes() { return platform::headless::DialogLog(); }

// The box of a request whose server cannot be reached.
const std::string& Unavailable();
