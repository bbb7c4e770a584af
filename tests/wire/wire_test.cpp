// The game server's side of the wire shared by the demonstration server and
// the scripted test server: packets cut out of a byte stream, and a
// connection's reads bounded by what the server is willing to hold.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wire/packet_wire.h"
#include "wire/server_loop.h"

namespace {

// Every whole packet of `bytes`, and where the unfinished rest starts.
std::vector<std::string> Packets(const std::string& bytes, size_t& used) {
  std::vector<std::string> out;
  used = 0;
  while (const std::optional<std::string_view> p = wire::NextPacket(bytes, used)) out.emplace_back(*p);
  return out;
}

TEST(NextPacketTest, CutsWholePacketsAndLeavesTheUnfinishedRest) {
  const std::string a = wire::FramePacket("saymsg", {"Bonjour", "15"});
  const std::string b = wire::FramePacket("ping");
  struct Case {
    std::string bytes;
    std::vector<std::string> packets;
    size_t used;
  } cases[] = {
      {"", {}, 0},
      {a.substr(0, a.size() - 1), {}, 0},  // the end byte not arrived yet
      {a, {a.substr(0, a.size() - 1)}, a.size()},
      {a + b + "sayms", {a.substr(0, a.size() - 1), b.substr(0, b.size() - 1)}, a.size() + b.size()},
      {"\xED\xED", {"", ""}, 2},  // empty packets are still packets
  };
  for (const Case& c : cases) {
    size_t used = 0;
    EXPECT_EQ(Packets(c.bytes, used), c.packets) << testing::PrintToString(c.bytes);
    EXPECT_EQ(used, c.used) << testing::PrintToString(c.bytes);
  }
  // The fields come back as framed, separators inside none of them.
  size_t used = 0;
  EXPECT_EQ(wire::SplitPacketFields(Packets(a, used)[0]), (std::vector<std::string>{"saymsg", "Bonjour", "15"}));
}

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// Waits (without a time limit: the connection is local and the bytes were
// written before) until the loop has a connection to give.
int AcceptOne(wire::ServerLoop& loop) {
  for (;;) {
    if (loop.Wait({}, 1000).connectionWaiting) {
      const int fd = loop.Accept();
      if (fd >= 0) return fd;
    }
  }
}

TEST(ServerLoopTest, ReadsStopAtTheLimitAndTheBytesStayInOrder) {
  wire::ServerLoop loop;
  ASSERT_GT(loop.Port(), 0);
  const int client = ConnectTo(loop.Port());
  const int server = AcceptOne(loop);
  ASSERT_GE(server, 0);
  ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL, 0) | O_NONBLOCK);
  // Three times the limit, written as fast as the connection takes it.
  std::string sent;
  for (int i = 0; sent.size() < 300000; ++i) sent += wire::FramePacket("n", {std::to_string(i)});
  constexpr size_t kLimit = 100000;
  size_t offset = 0;
  bool shut = false;
  std::string received;
  std::vector<std::string> packets;
  // Each read holds at most one chunk beyond the limit; the server takes the
  // packets out and reads again, until the client's end.
  for (bool open = true; open;) {
    ASSERT_TRUE(wire::SendReady(client, sent, offset));
    if (offset == sent.size() && !shut) shut = ::shutdown(client, SHUT_WR) == 0;
    const wire::ServerLoop::Turn turn = loop.Wait({{server, false}}, 50);
    ASSERT_TRUE(turn.ok);
    if (!wire::ReadyToRead(turn.ready[0])) continue;
    open = wire::ReceiveReady(server, received, kLimit);
    EXPECT_LE(received.size(), kLimit + 65536);
    size_t used = 0;
    for (std::string& p : Packets(received, used)) packets.push_back(std::move(p));
    received.erase(0, used);
  }
  EXPECT_TRUE(received.empty());
  ASSERT_FALSE(packets.empty());
  for (size_t i = 0; i < packets.size(); ++i) {
    ASSERT_EQ(wire::SplitPacketFields(packets[i]), (std::vector<std::string>{"n", std::to_string(i)}));
  }
  EXPECT_EQ(packets.size(), static_cast<size_t>(std::count(sent.begin(), sent.end(), '\xED')));
  ::close(client);
  ::close(server);
}

TEST(ServerLoopTest, WakeEndsAWaitThatNothingElseEnds) {
  wire::ServerLoop loop;
  loop.Wake();
  // A wait of a day returns at once: the wake came first.
  const wire::ServerLoop::Turn turn = loop.Wait({}, 24 * 3600 * 1000);
  EXPECT_TRUE(turn.ok);
  EXPECT_FALSE(turn.connectionWaiting);
}

TEST(ServerLoopTest, APortInUseIsRefusedWithTheReason) {
  wire::ServerLoop first;
  try {
    wire::ServerLoop second(first.Port());
    FAIL() << "a second server listened on the same port";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(first.Port())), std::string::npos) << e.what();
  }
}

}  // namespace
