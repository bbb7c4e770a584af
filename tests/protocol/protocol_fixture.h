// What the protocol tests share: a program folder of their own, a dialog
// responder that records every message box and answers it at once, the
// program end caught by the EndProgram hook, and a recorder that takes the
// place of packet handlers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "protocol/dispatch.h"
#include "support/scripted_server.h"

// One handled packet as a handler saw it: the listed name whose handler ran
// and every field, the name as received and the closing empty one included.
struct SeenPacket {
  std::string route;
  std::vector<std::string> fields;
  bool operator==(const SeenPacket&) const = default;
};

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the handlers of these names by one that records what it sees
  // (and then runs `also`, when given).
  void Record(const std::vector<std::string>& names);
  // Points the game socket at the scripted server and connects.
  void ConnectTo(const testsupport::ScriptedServer& server);

  // The message boxes shown during the test (each answered with its
  // default button).
  const std::vector<platform::headless::DialogRecord>& Boxes() const { return responder->Shown(); }
  // Forgets the boxes shown so far.
  void ResetBoxes();

  std::string appFolder;
  std::unique_ptr<platform::headless::DialogResponder> responder;
  std::vector<int> endCodes;
  std::vector<SeenPacket> seen;
  std::vector<std::unique_ptr<ScopedPacketHandler>> recorders;
};

// Writes a file byte for byte; false when it cannot.
bool WriteTextFile(const std::string& path, std::string_view bytes);

std::ostream& operator<<(std::ostream& out, const SeenPacket& p);
