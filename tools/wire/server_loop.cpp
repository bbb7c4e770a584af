/*
 * Runs loopback TCP connections from one poll call. The constructor opens the listening socket and
 * a wake pipe; Wait polls both together with the caller's descriptors. Its Turn tells the caller
 * when to Accept and which descriptors to pass to ReceiveReady or SendReady. Accepted descriptors
 * belong to the caller, since the destructor closes just the listener and the pipe.
 */
#include "wire/server_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace wire {
namespace {

void SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

ServerLoop::ServerLoop(int port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error(std::string("cannot open a socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 8) != 0) {
    // Saved first because close may change errno. The destructor does not run when the constructor
    // throws, so the socket is closed here.
    const std::string why = std::strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  SetNonBlocking(listenFd_);
  // Non-blocking at both ends, so the drain in Wait stops once the pipe is empty and Wake cannot
  // stall on a full one.
  if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::string why = std::strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error("cannot make a wake pipe: " + why);
  }
}

ServerLoop::~ServerLoop() {
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

void ServerLoop::Wake() {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFds_[1], &b, 1);
}

ServerLoop::Turn ServerLoop::Wait(const std::vector<Watch>& watched, int timeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(watched.size() + 2);
  fds.push_back({wakeFds_[0], POLLIN, 0});
  fds.push_back({listenFd_, POLLIN, 0});
  // Entries 0 and 1 are the pipe and the listener, so watched[i] sits at fds[i + 2].
  for (const Watch& w : watched) fds.push_back({w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
  Turn turn;
  turn.ready.assign(watched.size(), 0);
  if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
    turn.ok = errno == EINTR;
    return turn;
  }
  char drain[64];
  // Merges several wakes into one; a byte left behind would end the next poll at once.
  while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
  }
  turn.connectionWaiting = (fds[1].revents & POLLIN) != 0;
  for (size_t i = 0; i < watched.size(); ++i) turn.ready[i] = fds[i + 2].revents;
  return turn;
}

int ServerLoop::Accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool ReadyToRead(short revents) { return (revents & (POLLIN | POLLHUP | POLLERR)) != 0; }

bool ReceiveReady(int fd, std::string& into, size_t limit) {
  char chunk[65536];
  // Checked before each read, so `into` can pass the limit by up to 65536 bytes.
  while (into.size() <= limit) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      into.append(chunk, static_cast<size_t>(n));
      continue;
    }
    // Zero means the peer closed; bytes appended earlier in this call stay in `into`.
    return n < 0 && WouldBlock();
  }
  return true;
}

bool SendReady(int fd, std::string_view bytes, size_t& offset) {
  while (offset < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
    if (n > 0) {
      offset += static_cast<size_t>(n);
      continue;
    }
    return n < 0 && WouldBlock();
  }
  return true;
}

}  // namespace wire
