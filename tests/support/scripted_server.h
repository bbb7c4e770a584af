// A scripted game server for tests: listens on 127.0.0.1 with an ephemeral
// port, accepts the client's connections, sends scripted bytes (whole
// packets, one packet cut over several writes, several packets merged into
// one write, with delays between steps) and records every byte the client
// sends so a test can assert them exactly.
//
// The server runs on a thread of its own; the client stays single-threaded.
// Every wait below pumps the client's message loop (platform::DoEvents) on
// the calling thread, so the client's connects, sends and data arrivals make
// progress while the test waits.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "wire/packet_wire.h"
#include "wire/server_loop.h"

namespace testsupport {

// How long the waits below give by default: a minute, so a machine loaded
// several times over its cores still gets there; a wait that succeeds
// returns as soon as it does.
inline constexpr int kPatienceMs = 60000;

// Pumps platform::DoEvents until `done` returns true (checked before every
// pump) or timeoutMs of real time have passed. Returns the last result of
// `done`. A short pause between pumps keeps the loop from burning a core.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs);
// Pumps for the given real time.
void PumpFor(int ms);

// Packet framing as the game server does it (see wire/packet_wire.h).
using wire::FramePacket;
using wire::SplitPacketFields;

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  static constexpr const char* kHost = "127.0.0.1";
  int32_t Port() const { return loop_.Port(); }

  // --- Connections ---------------------------------------------------------
  // A new connection replaces the current one (which is closed); bytes the
  // client sent on earlier connections stay in the received record.
  bool WaitForClient(int timeoutMs = kPatienceMs);
  bool HasClient() const;
  int ConnectionCount() const;
  // True once the client closed the current connection (or none is open).
  bool ClientClosed() const;
  bool WaitForClientClose(int timeoutMs = kPatienceMs);

  // --- Scripted sending (queued, run in order on the server thread) --------
  // One write of the given bytes.
  void Send(std::string_view bytes);
  // One packet in one write.
  void SendPacket(std::string_view name, const std::vector<std::string>& fields = {});
  // The bytes cut at the given offsets into several writes, with delayMs
  // between two writes (so they normally arrive as separate reads).
  void SendSplit(std::string_view bytes, const std::vector<size_t>& cuts, int delayMs = 30);
  // Several packets merged into one write.
  void SendMerged(const std::vector<std::string>& packets);
  void Delay(int ms);
  // A point where the script stops until the test opens it: what a test
  // needs to arrive at a given moment (inside a running handler, say) is
  // queued after a gate and let through from that moment.
  void Gate();
  // Opens the next gate of the script and waits, without letting the
  // client's messages run, until the write queued right after it has been
  // sent and the client's system has taken every byte of it: the client
  // finds the bytes ready at its next message run. The write must fit in
  // the sockets' buffers. False when that does not happen within timeoutMs.
  bool OpenGateAndDeliver(int timeoutMs = kPatienceMs);
  // Opens the next gate without waiting.
  void OpenGate();
  // Closes the current connection (after everything queued before it).
  void CloseClient();
  // Pumps until every queued step has run (and its bytes are written).
  bool WaitSent(int timeoutMs = kPatienceMs);

  // --- What the client sent --------------------------------------------------
  // Pumps until at least expected.size() unread bytes have arrived, then
  // checks that they begin with exactly `expected` and consumes them.
  ::testing::AssertionResult ExpectBytes(std::string_view expected, int timeoutMs = kPatienceMs);
  // Pumps until one whole packet (up to its end byte) is unread, consumes it
  // and checks its name (exactly, case included). Returns its fields after
  // the name (the closing separator's empty field dropped); records a test
  // failure and returns an empty list on a timeout or another name.
  std::vector<std::string> ExpectPacket(std::string_view name, int timeoutMs = kPatienceMs);
  // Pumps for waitMs and checks that nothing unread arrived meanwhile.
  ::testing::AssertionResult ExpectNothing(int waitMs = 200);
  // The unread bytes, without consuming them / consuming them.
  std::string Unread() const;
  std::string TakeUnread();

 private:
  struct Step {
    enum Kind { Write, Pause, Close, Gate } kind;
    std::string bytes;
    int ms = 0;
  };

  void Run();
  void RunSteps();
  void AcceptPending();
  void ReadClient();
  void CloseClientLocked();

  wire::ServerLoop loop_;

  mutable std::mutex mutex_;
  int clientFd_ = -1;
  int connections_ = 0;
  bool clientClosed_ = true;
  std::deque<Step> steps_;
  bool stepRunning_ = false;
  int64_t resumeAtMs_ = 0;  // steady clock, for a Pause under way
  size_t writeOffset_ = 0;  // bytes of the Write step under way already sent
  int gatesOpened_ = 0;     // opened by the test, not yet reached
  int gatesPassed_ = 0;
  int64_t writesDone_ = 0;
  int64_t writeAfterGate_ = 0;  // the number the write after the last gate passed will have
  std::condition_variable progress_;
  std::string received_;
  size_t readOffset_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace testsupport
