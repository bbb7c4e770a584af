#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/pump.h"

namespace testsupport {
namespace {

using Steady = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
}

void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

constexpr char kSeparator = '\0';
constexpr char kEnd = static_cast<char>(0xED);

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (Steady::now() >= deadline) return done();
    platform::DoEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

std::string FramePacket(std::string_view name, const std::vector<std::string>& fields) {
  std::string packet(name);
  for (const std::string& field : fields) {
    packet += kSeparator;
    packet += field;
  }
  packet += kSeparator;
  packet += kEnd;
  return packet;
}

std::vector<std::string> SplitPacketFields(std::string_view packet) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t pos = packet.find(kSeparator, start);
    if (pos == std::string_view::npos) {
      fields.emplace_back(packet.substr(start));
      break;
    }
    fields.emplace_back(packet.substr(start, pos - start));
    start = pos + 1;
  }
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  return fields;
}

ScriptedServer::ScriptedServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("scripted server: socket() failed");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 8) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("scripted server: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  SetNonBlocking(listenFd_);
  if (::pipe(wakeFds_) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("scripted server: pipe() failed");
  }
  SetNonBlocking(wakeFds_[0]);
  SetNonBlocking(wakeFds_[1]);
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  if (clientFd_ >= 0) ::close(clientFd_);
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

void ScriptedServer::Wake() {
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFds_[1], &b, 1);
}

void ScriptedServer::Run() {
  for (;;) {
    pollfd fds[3];
    int count = 0;
    int timeout = 50;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      fds[count++] = pollfd{wakeFds_[0], POLLIN, 0};
      fds[count++] = pollfd{listenFd_, POLLIN, 0};
      if (clientFd_ >= 0) {
        short events = POLLIN;
        if (stepRunning_ && !steps_.empty() && steps_.front().kind == Step::Write) events |= POLLOUT;
        fds[count++] = pollfd{clientFd_, events, 0};
      }
      if (stepRunning_ && !steps_.empty() && steps_.front().kind == Step::Pause) {
        int64_t left = resumeAtMs_ - NowMs();
        timeout = left < 0 ? 0 : static_cast<int>(left < 50 ? left : 50);
      }
    }
    ::poll(fds, static_cast<nfds_t>(count), timeout);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    char drain[64];
    while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
    }
    AcceptPending();
    ReadClient();
    RunSteps();
  }
}

void ScriptedServer::AcceptPending() {
  for (;;) {
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    SetNonBlocking(fd);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(clientFd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      received_.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) CloseClientLocked();
    return;
  }
}

void ScriptedServer::CloseClientLocked() {
  if (clientFd_ >= 0) ::close(clientFd_);
  clientFd_ = -1;
  clientClosed_ = true;
}

void ScriptedServer::RunSteps() {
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
      writeAfterGate_ = writesDone_ + 1;
      progress_.notify_all();
    } else {
      if (clientFd_ < 0) return;  // waits for the next connection
      if (!stepRunning_) {
        stepRunning_ = true;
        writeOffset_ = 0;
      }
      while (writeOffset_ < step.bytes.size()) {
        ssize_t n = ::send(clientFd_, step.bytes.data() + writeOffset_, step.bytes.size() - writeOffset_, MSG_NOSIGNAL);
        if (n > 0) {
          writeOffset_ += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        CloseClientLocked();
        return;
      }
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
  Wake();
}

void ScriptedServer::SendPacket(std::string_view name, const std::vector<std::string>& fields) {
  Send(FramePacket(name, fields));
}

void ScriptedServer::SendSplit(std::string_view bytes, const std::vector<size_t>& cuts, int delayMs) {
  size_t start = 0;
  for (size_t cut : cuts) {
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
  Wake();
}

void ScriptedServer::Gate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{Step::Gate, std::string(), 0});
  }
  Wake();
}

bool ScriptedServer::OpenGateAndDeliver(int timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  const int ticket = gatesPassed_ + gatesOpened_ + 1;
  ++gatesOpened_;
  lock.unlock();
  Wake();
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
  Wake();
}

void ScriptedServer::CloseClient() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{Step::Close, std::string(), 0});
  }
  Wake();
}

bool ScriptedServer::WaitSent(int timeoutMs) {
  return PumpUntil(
      [this] {
        std::lock_guard<std::mutex> lock(mutex_);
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
    return ::testing::AssertionFailure()
           << "timed out after " << timeoutMs << " ms waiting for " << expected.size()
           << " bytes; got " << ::testing::PrintToString(std::string(unread));
  }
  std::string_view head = unread.substr(0, expected.size());
  if (head != expected) {
    return ::testing::AssertionFailure() << "expected bytes " << ::testing::PrintToString(std::string(expected))
                                         << "\n  received " << ::testing::PrintToString(std::string(unread));
  }
  readOffset_ += expected.size();
  return ::testing::AssertionSuccess();
}

std::vector<std::string> ScriptedServer::ExpectPacket(std::string_view name, int timeoutMs) {
  PumpUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.find(kEnd, readOffset_) != std::string::npos;
      },
      timeoutMs);
  std::lock_guard<std::mutex> lock(mutex_);
  size_t end = received_.find(kEnd, readOffset_);
  if (end == std::string::npos) {
    ADD_FAILURE() << "timed out after " << timeoutMs << " ms waiting for packet \"" << name << "\"; unread: "
                  << ::testing::PrintToString(received_.substr(readOffset_));
    return {};
  }
  std::string packet = received_.substr(readOffset_, end - readOffset_);
  readOffset_ = end + 1;
  std::vector<std::string> fields = SplitPacketFields(packet);
  if (fields.empty() || fields.front() != name) {
    ADD_FAILURE() << "expected packet \"" << name << "\", received " << ::testing::PrintToString(packet);
    return {};
  }
  fields.erase(fields.begin());
  return fields;
}

::testing::AssertionResult ScriptedServer::ExpectNothing(int waitMs) {
  PumpFor(waitMs);
  std::string rest = Unread();
  if (rest.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "unexpected bytes from the client: " << ::testing::PrintToString(rest);
}

}  // namespace testsupport
