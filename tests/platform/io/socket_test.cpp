// The socket against a real TCP listener on 127.0.0.1 (ephemeral port). The
// listener side is driven with plain blocking-free POSIX calls from the test
// while the socket under test only moves when the pump runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/pump.h"
#include "platform/socket.h"
#include "support/closed_port.h"

namespace {

using platform::DoEvents;
using platform::Socket;
using namespace std::chrono_literals;

// Runs the pump until `done` holds or the time is up (real time: the socket
// waits on the network, not on the game clock).
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    DoEvents();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }
  void Stop() {
    ::close(fd_);
    fd_ = -1;
  }
  // Accepts one connection, pumping meanwhile; -1 when none came.
  int Accept() {
    int client = -1;
    PumpUntil([&] {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      return client >= 0;
    });
    return client;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Reads exactly n bytes from fd while the pump keeps the client sending.
std::string ReadExactly(int fd, size_t n) {
  std::string got;
  PumpUntil([&] {
    char buf[65536];
    ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) got.append(buf, static_cast<size_t>(r));
    return got.size() >= n || r == 0;
  });
  return got;
}

// A literal's bytes, embedded zero bytes included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

void SendAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    off += static_cast<size_t>(n);
  }
}

// A connected pair: the socket under test and the server's end.
struct Connection {
  Listener listener;
  std::unique_ptr<Socket> socket = std::make_unique<Socket>();
  int server = -1;
  int connects = 0;

  explicit Connection(std::string host = "127.0.0.1") {
    socket->RemoteHost = host;
    socket->RemotePort = listener.Port();
    socket->OnConnect = [this] { ++connects; };
    socket->Connect();
    server = listener.Accept();
    PumpUntil([&] { return socket->State() == Socket::Connected; });
  }
  ~Connection() {
    if (server >= 0) ::close(server);
  }
};

// Bytes with every value, the framing bytes 0x00 and 0xED included, and no
// short period (so a reordered or repeated piece shows).
std::string Pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(Socket, ConnectsAndExchangesExactBytesBothWays) {
  Connection c;
  ASSERT_GE(c.server, 0);
  ASSERT_EQ(c.socket->State(), Socket::Connected);
  EXPECT_EQ(c.connects, 1);

  const std::string packet = Bytes("needmap\0yes\0\xED");
  c.socket->SendData(packet);
  EXPECT_EQ(ReadExactly(c.server, packet.size()), packet);

  std::vector<int64_t> arrivals;
  c.socket->OnDataArrival = [&](int64_t total) { arrivals.push_back(total); };
  const std::string head = Bytes(
      "loginok\0"
      "12\0\xED");
  const std::string reply = head + Pattern(300);
  SendAll(c.server, reply);
  ASSERT_TRUE(PumpUntil([&] { return c.socket->BytesReceived() == static_cast<int64_t>(reply.size()); }));
  ASSERT_FALSE(arrivals.empty());
  EXPECT_EQ(arrivals.back(), static_cast<int64_t>(reply.size()));

  // Partial reads take from the front and leave the rest.
  EXPECT_EQ(c.socket->GetData(static_cast<int64_t>(head.size())), head);
  EXPECT_EQ(c.socket->BytesReceived(), 300);
  EXPECT_EQ(c.socket->GetData(), reply.substr(head.size()));
  EXPECT_EQ(c.socket->BytesReceived(), 0);
  EXPECT_EQ(c.socket->GetData(), "");
}

TEST(Socket, UnreadBytesStayAndTheNextArrivalReportsTheTotal) {
  Connection c;
  std::vector<int64_t> arrivals;
  c.socket->OnDataArrival = [&](int64_t total) { arrivals.push_back(total); };
  SendAll(c.server, "abc");
  ASSERT_TRUE(PumpUntil([&] { return arrivals.size() == 1; }));
  EXPECT_EQ(arrivals[0], 3);
  SendAll(c.server, "defg");
  ASSERT_TRUE(PumpUntil([&] { return arrivals.size() == 2; }));
  EXPECT_EQ(arrivals[1], 7);
  EXPECT_EQ(c.socket->GetData(), "abcdefg");
  // Nothing new: no further notification.
  for (int i = 0; i < 20; ++i) DoEvents();
  EXPECT_EQ(arrivals.size(), 2u);
}

TEST(Socket, LargeSendsNeverBlockAndArriveWholeAndInOrder) {
  Connection c;
  ASSERT_EQ(c.socket->State(), Socket::Connected);
  // Far more than the kernel buffers hold while the server does not read,
  // so most of it is written later, piece by piece, from the pump.
  const std::string first = Pattern(16 * 1024 * 1024, 7);
  const std::string second = Pattern(1024 * 1024 + 17, 99);
  std::atomic<bool> sendsReturned{false};
  std::atomic<bool> readerDone{false};
  bool readerWaitedForSends = false;
  std::string received;
  std::thread reader([&] {
    // The server reads nothing until both SendData calls have returned: a
    // send that blocked for the peer would never return.
    auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (!sendsReturned && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    readerWaitedForSends = sendsReturned;
    const size_t want = first.size() + second.size();
    char buf[65536];
    while (received.size() < want) {
      pollfd p{c.server, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) break;
      ssize_t n = ::recv(c.server, buf, sizeof buf, 0);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
    readerDone = true;
  });
  c.socket->SendData(first);
  c.socket->SendData(second);
  sendsReturned = true;
  bool finished = PumpUntil([&] { return readerDone.load(); });
  reader.join();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(readerWaitedForSends);
  ASSERT_EQ(received.size(), first.size() + second.size());
  EXPECT_TRUE(received == first + second) << "bytes reordered or altered";
}

TEST(Socket, ConnectFailuresEndInErrorAndNeverConnect) {
  const int32_t closedPort = testsupport::ClosedPort();
  ASSERT_NE(closedPort, 0);
  struct Case {
    const char* name;
    std::string host;
    int32_t port;
  } cases[] = {
      {"closed port", "127.0.0.1", closedPort},
      {"no host", "", closedPort},
      {"port zero", "127.0.0.1", 0},
      {"port out of range", "127.0.0.1", 70000},
      {"malformed address", "127.0.0.1.5", closedPort},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Socket s;
    s.RemoteHost = t.host;
    s.RemotePort = t.port;
    int connects = 0, errors = 0, lastError = 0;
    s.OnConnect = [&] { ++connects; };
    s.OnError = [&](int number, const std::string& text) {
      ++errors;
      lastError = number;
      EXPECT_FALSE(text.empty());
    };
    s.Connect();
    EXPECT_TRUE(PumpUntil([&] { return s.State() == Socket::Error; }));
    for (int i = 0; i < 10; ++i) DoEvents();
    EXPECT_EQ(s.State(), Socket::Error);
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(errors, 1);
    if (t.host == "127.0.0.1" && t.port == closedPort) {
      EXPECT_EQ(lastError, 10061);
    }
    // Sending to a failed socket is ignored.
    s.SendData("x");
  }
}

TEST(Socket, HostNameIsResolved) {
  // "localhost" may give ::1 before 127.0.0.1; the listener is only on the
  // latter, so a refused first address must move on to the next.
  Connection c("localhost");
  EXPECT_EQ(c.socket->State(), Socket::Connected);
  c.socket->SendData("hi");
  EXPECT_EQ(ReadExactly(c.server, 2), "hi");
}

TEST(Socket, RemoteCloseHandsOverTheLastBytesThenFiresOnCloseOnce) {
  Connection c;
  int closes = 0;
  std::vector<int> stateAtArrival;
  c.socket->OnDataArrival = [&](int64_t) { stateAtArrival.push_back(c.socket->State()); };
  c.socket->OnClose = [&] { ++closes; };
  SendAll(c.server, Bytes("alertmsg\0bye\0\xED"));
  ::close(c.server);
  c.server = -1;
  ASSERT_TRUE(PumpUntil([&] { return closes > 0; }));
  // The final bytes came while the socket still counted as connected, so a
  // reader that only reads when connected still gets them.
  ASSERT_FALSE(stateAtArrival.empty());
  EXPECT_EQ(stateAtArrival.front(), Socket::Connected);
  EXPECT_EQ(c.socket->State(), Socket::Closing);
  EXPECT_EQ(c.socket->GetData(), Bytes("alertmsg\0bye\0\xED"));
  for (int i = 0; i < 20; ++i) DoEvents();
  EXPECT_EQ(closes, 1);
  // Sending after the peer left does nothing (and never raises SIGPIPE).
  c.socket->SendData("late");
  EXPECT_EQ(c.socket->State(), Socket::Closing);
}

TEST(Socket, PeerResetWhileSendingDoesNotKillTheProcess) {
  Connection c;
  int closes = 0;
  c.socket->OnClose = [&] { ++closes; };
  linger hard{1, 0};  // close with a reset
  ::setsockopt(c.server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(c.server);
  c.server = -1;
  const std::string chunk = Pattern(256 * 1024);
  for (int i = 0; i < 50 && c.socket->State() == Socket::Connected; ++i) {
    c.socket->SendData(chunk);
    DoEvents();
  }
  ASSERT_TRUE(PumpUntil([&] { return closes > 0; }));
  EXPECT_EQ(c.socket->State(), Socket::Closing);
  EXPECT_EQ(closes, 1);
}

TEST(Socket, CloseDropsEverythingAndAReconnectStartsClean) {
  Listener listener;
  Socket s;
  s.RemoteHost = "127.0.0.1";
  s.RemotePort = listener.Port();
  int arrivals = 0, closes = 0;
  s.OnDataArrival = [&](int64_t) { ++arrivals; };
  s.OnClose = [&] { ++closes; };

  s.SendData("before connect");  // not connected: dropped, not queued
  s.Connect();
  int first = listener.Accept();
  ASSERT_GE(first, 0);
  ASSERT_TRUE(PumpUntil([&] { return s.State() == Socket::Connected; }));
  SendAll(first, "old data");
  ASSERT_TRUE(PumpUntil([&] { return s.BytesReceived() == 8; }));

  s.Close();
  EXPECT_EQ(s.State(), Socket::Closed);
  EXPECT_EQ(s.BytesReceived(), 0);
  SendAll(first, "after close");
  for (int i = 0; i < 20; ++i) DoEvents();
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(closes, 0);  // our own close is not the peer's
  // The server sees the connection end.
  EXPECT_EQ(ReadExactly(first, 1), "");
  ::close(first);

  s.Connect();
  int second = listener.Accept();
  ASSERT_GE(second, 0);
  ASSERT_TRUE(PumpUntil([&] { return s.State() == Socket::Connected; }));
  s.SendData("fresh");
  EXPECT_EQ(ReadExactly(second, 5), "fresh");
  SendAll(second, "new");
  ASSERT_TRUE(PumpUntil([&] { return s.BytesReceived() == 3; }));
  EXPECT_EQ(s.GetData(), "new");
  ::close(second);
}

TEST(Socket, ArrivalsNestInsideAHandlerThatRunsThePump) {
  Connection c;
  int depth = 0, maxDepth = 0;
  std::string seen;
  c.socket->OnDataArrival = [&](int64_t) {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    std::string got = c.socket->GetData();
    seen += got;
    if (got == "first") {
      // The handler waits for the server's next bytes by running the pump,
      // as a packet handler that sends and lets messages run does.
      SendAll(c.server, "second");
      PumpUntil([&] { return seen.find("second") != std::string::npos; });
      seen += "|outer-resumed";
    }
    --depth;
  };
  SendAll(c.server, "first");
  ASSERT_TRUE(PumpUntil([&] { return seen.find("outer-resumed") != std::string::npos; }));
  EXPECT_EQ(seen, "firstsecond|outer-resumed");
  EXPECT_EQ(maxDepth, 2);
}

TEST(Socket, AHandlerMayDestroyTheSocket) {
  Connection c;
  bool ran = false;
  c.socket->OnDataArrival = [&](int64_t) {
    ran = true;
    c.socket.reset();
  };
  SendAll(c.server, "bye");
  ::close(c.server);  // a close pending in the same poll must not touch freed memory
  c.server = -1;
  ASSERT_TRUE(PumpUntil([&] { return ran; }));
  for (int i = 0; i < 10; ++i) DoEvents();
  EXPECT_EQ(c.socket, nullptr);
}

}  // namespace
