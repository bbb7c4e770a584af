/*
 * Plays the server's side of a connection from a queue of steps. The test's thread queues steps
 * and opens gates under mutex_, then wakes the loop; the server thread goes round in a fixed
 * order: accept, read, then run steps until one has to wait. Bytes from the client collect in
 * received_, and the Expect methods move readOffset_ along it as they consume.
 */
#include "support/scripted_server.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/pump.h"

namespace testsupport {
namespace {

using Steady = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    // The condition gets one last look at the deadline, so a result that arrived during the final
    // pause still counts. With a timeout of 0 nothing is pumped.
    if (Steady::now() >= deadline) return done();
    platform::DoEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

ScriptedServer::ScriptedServer() {
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // The flag is set first so that the woken thread sees it, and the descriptor is closed only
  // after join(), when the server thread can no longer be using it.
  loop_.Wake();
  thread_.join();
  if (clientFd_ >= 0) ::close(clientFd_);
}

void ScriptedServer::Run() {
  for (;;) {
    std::vector<wire::ServerLoop::Watch> watched;
    int timeout = 50;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      if (clientFd_ >= 0) {
        watched.push_back({clientFd_, stepRunning_ && !steps_.empty() && steps_.front().kind == Step::Write});
      }
      if (stepRunning_ && !steps_.empty() && steps_.front().kind == Step::Pause) {
        int64_t left = resumeAtMs_ - NowMs();
        // The wait ends with the pause but lasts at most 50 ms: 30 ms left gives 30, 120 left
        // gives 50 and another round, an overdue pause gives 0.
        timeout = left < 0 ? 0 : static_cast<int>(left < 50 ? left : 50);
      }
    }
    // The lock is not held here, so the test's thread can queue steps and read the record while
    // this thread waits.
    loop_.Wait(watched, timeout);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    AcceptPending();
    ReadClient();
    RunSteps();
  }
}

void ScriptedServer::AcceptPending() {
  for (;;) {
    const int fd = loop_.Accept();
    if (fd < 0) return;
    // Waiting connections are taken in turn, each replacing the one before: of two, the second
    // remains and connections_ grows by 2.
    if (clientFd_ >= 0) ::close(clientFd_);
    clientFd_ = fd;
    clientClosed_ = false;
    ++connections_;
    // A write that was cut short belonged to the old connection; it starts
    // again whole on the new one.
    if (stepRunning_ && !steps_.empty() && steps_.front().kind == Step::Write) stepRunning_ = false;
  }
}

void ScriptedServer::ReadClient() {
  if (clientFd_ < 0) return;
  if (!wire::ReceiveReady(clientFd_, received_)) CloseClientLocked();
}

// The caller must hold mutex_. clientFd_ goes back to -1 so that the number, which the system may
// reuse, is not closed twice.
void ScriptedServer::CloseClientLocked() {
  if (clientFd_ >= 0) ::close(clientFd_);
  clientFd_ = -1;
  clientClosed_ = true;
}

void ScriptedServer::RunSteps() {
  // A step that must wait returns and stays at the front, to be tried again in a later round; a
  // finished one falls through to pop_front().
  while (!steps_.empty()) {
    Step& step = steps_.front();
    if (step.kind == Step::Pause) {
      if (!stepRunning_) {
        stepRunning_ = true;
        resumeAtMs_ = NowMs() + step.ms;
      }
      if (NowMs() < resumeAtMs_) return;
    } else if (step.kind == Step::Close) {
      CloseClientLocked();
    } else if (step.kind == Step::Gate) {
      if (gatesOpened_ == 0) return;
      --gatesOpened_;
      ++gatesPassed_;
      // Tells OpenGateAndDeliver() which write to wait for: with 5 writes done when the gate is
      // passed, it is number 6.
      writeAfterGate_ = writesDone_ + 1;
      progress_.notify_all();
    } else {
      if (clientFd_ < 0) return;  // waits for the next connection
      if (!stepRunning_) {
        stepRunning_ = true;
        writeOffset_ = 0;
      }
      if (!wire::SendReady(clientFd_, step.bytes, writeOffset_)) {
        // The step stays queued with stepRunning_ set. AcceptPending() clears that flag, so the
        // next connection gets the bytes from offset 0.
        CloseClientLocked();
        return;
      }
      if (writeOffset_ < step.bytes.size()) return;  // the rest when the connection takes more
      ++writesDone_;
      progress_.notify_all();
    }
    steps_.pop_front();
    stepRunning_ = false;
  }
}

bool ScriptedServer::WaitForClient(int timeoutMs) {
  return PumpUntil([this] { return HasClient(); }, timeoutMs);
}

bool ScriptedServer::HasClient() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clientFd_ >= 0;
}

int ScriptedServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool ScriptedServer::ClientClosed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clientClosed_;
}

bool ScriptedServer::WaitForClientClose(int timeoutMs) {
  return PumpUntil([this] { return ClientClosed(); }, timeoutMs);
}

void ScriptedServer::Send(std::string_view bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{Step::Write, std::string(bytes), 0});
  }
  loop_.Wake();
}

void ScriptedServer::SendPacket(std::string_view name, const std::vector<std::string>& fields) {
  Send(FramePacket(name, fields));
}

void ScriptedServer::SendSplit(std::string_view bytes, const std::vector<size_t>& cuts, int delayMs) {
  size_t start = 0;
  for (size_t cut : cuts) {
    // Cuts must rise: for 10 bytes, cuts {3, 3, 7, 12} give bytes 0-2, 3-6 and 7-9, as the
    // repeated 3 and the 12 past the end are skipped.
    if (cut <= start || cut >= bytes.size()) continue;
    Send(bytes.substr(start, cut - start));
    Delay(delayMs);
    start = cut;
  }
  Send(bytes.substr(start));
}

void ScriptedServer::SendMerged(const std::vector<std::string>& packets) {
  std::string all;
  for (const std::string& p : packets) all += p;
  Send(all);
}

void ScriptedServer::Delay(int ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{Step::Pause, std::string(), ms});
  }
  loop_.Wake();
}

void ScriptedServer::Gate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{Step::Gate, std::string(), 0});
  }
  loop_.Wake();
}

bool ScriptedServer::OpenGateAndDeliver(int timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  // The number this gate will have once passed, allowing for gates opened but not yet reached: 2
  // passed and 1 pending give 4.
  const int ticket = gatesPassed_ + gatesOpened_ + 1;
  ++gatesOpened_;
  lock.unlock();
  loop_.Wake();
  lock.lock();
  if (!progress_.wait_until(lock, deadline, [&] { return gatesPassed_ >= ticket && writesDone_ >= writeAfterGate_; })) {
    return false;
  }
  // Sent is not yet received: the bytes are the client's once its system
  // has acknowledged them all.
  for (;;) {
    int unacknowledged = 0;
    if (clientFd_ < 0 || ::ioctl(clientFd_, SIOCOUTQ, &unacknowledged) != 0) return false;
    if (unacknowledged == 0) return true;
    if (Steady::now() >= deadline) return false;
    // The lock is released during the pause so that the server thread can go on. clientFd_ is read
    // afresh afterwards, as it may have changed.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    lock.lock();
  }
}

void ScriptedServer::OpenGate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++gatesOpened_;
  }
  loop_.Wake();
}

void ScriptedServer::CloseClient() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{Step::Close, std::string(), 0});
  }
  loop_.Wake();
}

bool ScriptedServer::WaitSent(int timeoutMs) {
  return PumpUntil(
      [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        // A Write leaves the queue only when its last byte has been sent, so an empty queue means
        // nothing is left over. A gate nobody opens keeps this false until the timeout.
        return steps_.empty();
      },
      timeoutMs);
}

std::string ScriptedServer::Unread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.substr(readOffset_);
}

std::string ScriptedServer::TakeUnread() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string rest = received_.substr(readOffset_);
  readOffset_ = received_.size();
  return rest;
}

::testing::AssertionResult ScriptedServer::ExpectBytes(std::string_view expected, int timeoutMs) {
  PumpUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size() - readOffset_ >= expected.size();
      },
      timeoutMs);
  std::lock_guard<std::mutex> lock(mutex_);
  std::string_view unread(received_.data() + readOffset_, received_.size() - readOffset_);
  if (unread.size() < expected.size()) {
    return ::testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for " << expected.size()
                                         << " bytes; got " << ::testing::PrintToString(std::string(unread));
  }
  std::string_view head = unread.substr(0, expected.size());
  if (head != expected) {
    return ::testing::AssertionFailure() << "expected bytes " << ::testing::PrintToString(std::string(expected))
                                         << "\n  received " << ::testing::PrintToString(std::string(unread));
  }
  // Reached only on a match: after a timeout or a mismatch the bytes stay unread, and a later
  // check sees them again.
  readOffset_ += expected.size();
  return ::testing::AssertionSuccess();
}

std::vector<std::string> ScriptedServer::ExpectPacket(std::string_view name, int timeoutMs) {
  PumpUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        // The search runs on a copy of the offset, so polling consumes nothing.
        size_t probe = readOffset_;
        return wire::NextPacket(received_, probe).has_value();
      },
      timeoutMs);
  std::lock_guard<std::mutex> lock(mutex_);
  size_t next = readOffset_;
  const std::optional<std::string_view> packet = wire::NextPacket(received_, next);
  if (!packet) {
    ADD_FAILURE() << "timed out after " << timeoutMs << " ms waiting for packet \"" << name
                  << "\"; unread: " << ::testing::PrintToString(received_.substr(readOffset_));
    return {};
  }
  // Unlike in ExpectBytes(), the offset moves before the content is checked, so a packet with
  // another name is consumed too.
  readOffset_ = next;
  std::vector<std::string> fields = SplitPacketFields(*packet);
  if (fields.empty() || fields.front() != name) {
    ADD_FAILURE() << "expected packet \"" << name << "\", received " << ::testing::PrintToString(std::string(*packet));
    return {};
  }
  fields.erase(fields.begin());
  return fields;
}

::testing::AssertionResult ScriptedServer::ExpectNothing(int waitMs) {
  PumpFor(waitMs);
  // Bytes already unread before the wait count as well, and none are consumed.
  std::string rest = Unread();
  if (rest.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "unexpected bytes from the client: " << ::testing::PrintToString(rest);
}

}  // namespace testsupport
