// What the world packet tests share: small tables sized as "maxinfo" sizes
// them, a local player, framed packets handed to the receive step, and the
// dispatcher's error path told apart from a quiet packet.
#pragma once

#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "protocol/client_tcp.h"
#include "protocol_fixture.h"
#include "support/game_limits.h"

class WorldPacketTest : public ProtocolTest {
 protected:
  static constexpr int32_t kLocal = 2;

  void SetUp() override {
    ProtocolTest::SetUp();
    SizeGameTables(testsupport::Limits({.players = 5,
                                        .items = 12,
                                        .npcs = 6,
                                        .shops = 3,
                                        .spells = 3,
                                        .mapItems = 4,
                                        .lastX = 12,
                                        .lastY = 9,
                                        .emoticons = 3,
                                        .level = 99,
                                        .quests = 3,
                                        .crafts = 4}));
    MaxClassIndex = 3;
    Classes.ReDim(0, MaxClassIndex);
    LocalPlayerIndex = kLocal;
    SetPlayerName(kLocal, "Lina");
    ControlsFrozen = false;
    // Fixed tables that "maxinfo" leaves alone.
    MapNpcs.ReDim(1, MapNpcSlots);
    MapNpcStepFrames.ReDim(1, MapNpcSlots);
    ArrowKinds.ReDim(1, ArrowKindCount);
  }

  // Hands one framed packet to the receive step.
  void Send(const std::string& name, const std::vector<std::string>& fields = {}) {
    AcceptReceivedBytes(testsupport::FramePacket(name, fields));
  }

  // Sends a packet that must be handled without an error.
  void SendQuiet(const std::string& name, const std::vector<std::string>& fields = {}) {
    Send(name, fields);
    ASSERT_TRUE(Boxes().empty()) << name << ": " << Boxes()[0].prompt;
    ASSERT_TRUE(endCodes.empty()) << name;
  }

  // Sends a packet that must take the dispatcher's error path: the error box
  // with the given number, the box naming the packet, then the shutdown.
  void SendFailing(const std::string& name, const std::vector<std::string>& fields, int errorNumber) {
    ResetBoxes();
    endCodes.clear();
    Send(name, fields);
    ASSERT_EQ(Boxes().size(), 2u) << name;
    EXPECT_NE(Boxes()[0].prompt.find("erreur : " + std::to_string(errorNumber) + " Description"), std::string::npos)
        << Boxes()[0].prompt;
    EXPECT_EQ(Boxes()[1].prompt, "Last data send :" + name + ".");
    EXPECT_EQ(endCodes, std::vector<int>{0});
    ResetBoxes();
    endCodes.clear();
  }
};

inline std::string N(int64_t v) { return std::to_string(v); }
