// The connection to a real (scripted) server: connecting, sending, data
// arrival through the message pump, and the receive buffer's life.
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "protocol/packet.h"
#include "protocol_fixture.h"
#include "support/closed_port.h"
#include "windows/frmTobrel.h"

using testsupport::ClosedPort;
using testsupport::FramePacket;
using testsupport::PumpUntil;
using testsupport::ScriptedServer;
using namespace std::string_view_literals;

namespace {

using ConnectionTest = ProtocolTest;

TEST_F(ConnectionTest, SendPacketBeforeAnyConnectionSendsNothing) {
  ScriptedServer server;
  frmTobrel().Socket.RemoteHost = ScriptedServer::kHost;
  frmTobrel().Socket.RemotePort = server.Port();
  EXPECT_FALSE(IsSocketConnected());
  SendPacket(MakePacket("saymsg", "bonjour"));
  EXPECT_TRUE(server.ExpectNothing(150));
  EXPECT_EQ(server.ConnectionCount(), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConnectionTest, OpenConnectionToAClosedPortGivesUpAfter3000Ms) {
  frmTobrel().Socket.RemoteHost = ScriptedServer::kHost;
  frmTobrel().Socket.RemotePort = ClosedPort();
  platform::FakeClock clock;
  const int64_t start = clock.Now();
  // Each turn of the wait loop lets messages run once; this source makes
  // every turn take 7 ms of the fake clock.
  platform::EventSourceId ticker = platform::AddEventSource([&clock] { clock.Advance(7); });
  // A wait on the real clock would go on turning well past 3007 ms of the
  // fake one.
  const bool connected = OpenConnection();
  platform::RemoveEventSource(ticker);
  EXPECT_FALSE(connected);
  EXPECT_FALSE(IsSocketConnected());
  EXPECT_GT(clock.Now() - start, 3000);
  EXPECT_LE(clock.Now() - start, 3007);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConnectionTest, OpenConnectionWhileConnectedKeepsTheConnection) {
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  // It returns at once: not one turn of letting messages run.
  int turns = 0;
  const platform::EventSourceId counter = platform::AddEventSource([&turns] { ++turns; });
  EXPECT_TRUE(OpenConnection());
  platform::RemoveEventSource(counter);
  EXPECT_EQ(turns, 0);
  SendPacket(MakePacket("saymsg", "encore"));
  EXPECT_EQ(server.ExpectPacket("saymsg"), (std::vector<std::string>{"encore"}));
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(ConnectionTest, PacketsArriveThroughTheMessagePump) {
  Record({"npchp", "playerhp"});
  ScriptedServer server;
  ConnectTo(server);
  const std::string packet = FramePacket("npchp", {"3", "120"});
  server.SendSplit(packet, {2, 8});
  server.SendMerged({FramePacket("playerhp", {"7"}), FramePacket("npchp", {"4", "0"})});
  ASSERT_TRUE(server.WaitSent());
  ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen, (std::vector<SeenPacket>{{"npchp", {"npchp", "3", "120", ""}},
                                           {"playerhp", {"playerhp", "7", ""}},
                                           {"npchp", {"npchp", "4", "0", ""}}}));
}

// A handler that sends while the server's next packets are on their way:
// they are handled inside the send's message run, each once, and the first
// handler then finishes.
TEST_F(ConnectionTest, HandlerThatSendsSeesLaterPacketsHandledInside) {
  std::vector<std::string> events;
  ScriptedServer server;
  ConnectTo(server);
  ScopedPacketHandler first("npchp", [&](const PacketFields& f) {
    events.push_back("start " + f.Text(1));
    // The rest is let through now, so it is there for the send's message run.
    EXPECT_TRUE(server.OpenGateAndDeliver());
    SendPacket(MakePacket("needmap", "yes"));
    // Lets messages run until the rest has been handled, as a handler that
    // waits inside a message box or the game loop does.
    PumpUntil([&] { return events.size() >= 3; });
    events.push_back("end " + f.Text(1));
  });
  ScopedPacketHandler later("playerhp", [&](const PacketFields& f) { events.push_back("handle " + f.Text(1)); });
  const std::string b = FramePacket("playerhp", {"B"});
  server.Send(FramePacket("npchp", {"A"}) + b.substr(0, 4));
  // The rest comes later, while the first handler is still running.
  server.Gate();
  server.Send(b.substr(4) + FramePacket("playerhp", {"C"}));
  ASSERT_TRUE(PumpUntil([&] { return events.size() >= 4; }));
  testsupport::PumpFor(50);
  EXPECT_EQ(events, (std::vector<std::string>{"start A", "handle B", "handle C", "end A"}));
  EXPECT_TRUE(server.ExpectBytes(FramePacket("needmap", {"yes"})));
  EXPECT_TRUE(server.ExpectNothing(20));
  EXPECT_EQ(PendingReceiveBytes(), 0u);
}

// Whatever part of a packet a connection left behind is dropped when the
// socket is closed or connected again, so it never prefixes the next
// connection's first packet.
TEST_F(ConnectionTest, ReceiveBufferIsEmptiedOnCloseAndConnect) {
  Record({"npchp", "playerhp"});
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  server.Send("playerhp");
  ASSERT_TRUE(PumpUntil([] { return PendingReceiveBytes() == 8; }));
  CloseSocket();
  EXPECT_EQ(PendingReceiveBytes(), 0u);

  ConnectTo(server);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 2; }));
  server.Send("playerhp\0"sv);
  ASSERT_TRUE(PumpUntil([] { return PendingReceiveBytes() == 9; }));
  // The server drops the connection in the middle of a packet.
  server.CloseClient();
  ASSERT_TRUE(PumpUntil([] { return !IsSocketConnected(); }));
  ConnectTo(server);
  EXPECT_EQ(PendingReceiveBytes(), 0u);
  server.SendPacket("npchp", {"5"});
  ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (std::vector<SeenPacket>{{"npchp", {"npchp", "5", ""}}}));
}

// A stream that never ends a packet would grow the buffer without bound;
// past the cap the connection is closed and the player told why.
TEST_F(ConnectionTest, EndlessPacketClosesTheConnection) {
  Record({"npchp"});
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  const std::string chunk(size_t{8} << 20, 'x');
  for (size_t total = 0; total <= kReceiveBufferCap && IsSocketConnected(); total += chunk.size()) {
    AcceptReceivedBytes(chunk);
  }
  EXPECT_FALSE(IsSocketConnected());
  EXPECT_EQ(PendingReceiveBytes(), 0u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt,
            "La connexion au serveur a été fermée : il a envoyé plus de 64 Mo sans fin de paquet."_cp);
  EXPECT_TRUE(server.WaitForClientClose());
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(endCodes.empty());
}

TEST_F(ConnectionTest, SetupSocketFromConfigReadsHostAndPort) {
  ASSERT_TRUE(WriteTextFile(appFolder + "/Config/IpConfig.ini", "[IPCONFIG]\r\nIP=play.example.net\r\nPORT=4001\r\n"));
  AcceptReceivedBytes("half a pack");
  SetupSocketFromConfig();
  EXPECT_EQ(frmTobrel().Socket.RemoteHost, "play.example.net");
  EXPECT_EQ(frmTobrel().Socket.RemotePort, 4001);
  EXPECT_EQ(PendingReceiveBytes(), 0u);

  ASSERT_TRUE(WriteTextFile(appFolder + "/Config/IpConfig.ini", "[IPCONFIG]\r\nIP=127.0.0.1\r\n"));
  SetupSocketFromConfig();
  EXPECT_EQ(frmTobrel().Socket.RemoteHost, "127.0.0.1");
  EXPECT_EQ(frmTobrel().Socket.RemotePort, 0);
}

}  // namespace
