// The TCP socket control on a non-blocking POSIX socket. All I/O happens in
// an event source polled by the pump (poll(2) with a zero timeout), so the
// window thread never waits on the network; notifications are fired from
// there, which is what lets them nest inside handlers that run DoEvents.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/pump.h"

namespace platform {

namespace {

// Read in chunks of this size; at most kMaxReadPerPoll bytes are taken in one
// poll so a flooding peer cannot hold the window thread forever, and nothing
// more is read while kMaxUnread bytes wait for the owner to take them: the
// rest stays in the network's own buffers, which slows the peer down.
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kMaxReadPerPoll = 4 * 1024 * 1024;
constexpr size_t kMaxUnread = 4 * 1024 * 1024;

// Error numbers reported through OnError, in the socket control's numbering.
constexpr int kErrHostNotFound = 11001;
constexpr int kErrConnectionRefused = 10061;
constexpr int kErrNetworkUnreachable = 10051;
constexpr int kErrHostUnreachable = 10065;
constexpr int kErrTimedOut = 10060;
constexpr int kErrConnectionReset = 10054;
constexpr int kErrInvalidArgument = 10022;
constexpr int kErrGeneric = 10004;

int ErrorNumberOf(int err) {
  switch (err) {
    case ECONNREFUSED: return kErrConnectionRefused;
    case ENETUNREACH: return kErrNetworkUnreachable;
    case EHOSTUNREACH: return kErrHostUnreachable;
    case ETIMEDOUT: return kErrTimedOut;
    case ECONNRESET:
    case EPIPE: return kErrConnectionReset;
    case EINVAL:
    case EAFNOSUPPORT: return kErrInvalidArgument;
    default: return kErrGeneric;
  }
}

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

}  // namespace

struct Socket::Impl {
  Socket* owner = nullptr;
  int fd = -1;
  int state = Closed;
  std::string received;
  std::string toSend;
  size_t sendOffset = 0;

  std::vector<Address> addresses;  // still to try, in order
  size_t nextAddress = 0;

  bool connectNotice = false;  // OnConnect to fire
  bool peerClosed = false;     // EOF (or reset) seen, OnClose not fired yet
  bool closeFired = false;
  int pendingError = 0;  // errno-style value to report, 0 = none
  std::string pendingErrorText;

  EventSourceId source = -1;
  // Shared with every running poll so a handler that destroys the socket
  // does not leave the poll touching freed memory.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void CloseFd() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  void Reset() {
    CloseFd();
    received.clear();
    toSend.clear();
    sendOffset = 0;
    addresses.clear();
    nextAddress = 0;
    connectNotice = false;
    peerClosed = false;
    closeFired = false;
    pendingError = 0;
    pendingErrorText.clear();
  }

  void Fail(int err, std::string text) {
    CloseFd();
    toSend.clear();
    sendOffset = 0;
    state = Error;
    pendingError = err == 0 ? EINVAL : err;
    pendingErrorText = std::move(text);
  }

  bool Resolve(const std::string& host, int32_t port) {
    addresses.clear();
    nextAddress = 0;
    if (host.empty() || port < 1 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // A numeric address must never wait on a name server.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc == EAI_NONAME) {
      hints.ai_flags = AI_NUMERICSERV;
      rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (rc != 0 || list == nullptr) return false;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
      Address a;
      std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
      a.length = ai->ai_addrlen;
      a.family = ai->ai_family;
      addresses.push_back(a);
    }
    freeaddrinfo(list);
    return !addresses.empty();
  }

  // Starts a connect to the next address still to try. Returns false when
  // none is left (lastErr holds the reason of the last failure).
  bool TryNextAddress(int& lastErr) {
    while (nextAddress < addresses.size()) {
      const Address& a = addresses[nextAddress++];
      CloseFd();
      fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
      if (fd < 0) {
        lastErr = errno;
        continue;
      }
      int one = 1;
      // Packets are small and interactive; do not hold them back.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      int rc;
      do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length);
      } while (rc != 0 && errno == EINTR);
      if (rc == 0) {
        state = Connected;
        connectNotice = true;
        return true;
      }
      if (errno == EINPROGRESS) {
        state = Connecting;
        return true;
      }
      lastErr = errno;
    }
    CloseFd();
    return false;
  }

  // Writes as much of the queue as the socket takes now.
  void Flush() {
    while (fd >= 0 && state == Connected && sendOffset < toSend.size()) {
      ssize_t n = ::send(fd, toSend.data() + sendOffset, toSend.size() - sendOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sendOffset += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // EPIPE / ECONNRESET: the peer is gone; what it sent stays readable.
      peerClosed = true;
      toSend.clear();
      sendOffset = 0;
      return;
    }
    if (sendOffset == toSend.size()) {
      toSend.clear();
      sendOffset = 0;
    } else if (sendOffset > 1024 * 1024 && sendOffset * 2 > toSend.size()) {
      toSend.erase(0, sendOffset);
      sendOffset = 0;
    }
  }

  // Takes what has arrived. Returns the number of new bytes.
  size_t ReadAvailable() {
    size_t total = 0;
    char buffer[kReadChunk];
    while (fd >= 0 && !peerClosed && total < kMaxReadPerPoll && received.size() < kMaxUnread) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        received.append(buffer, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
        continue;
      }
      if (n == 0) {
        peerClosed = true;
        break;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // A reset ends the connection like an orderly close: the bytes that
      // came before it are still handed over.
      peerClosed = true;
      break;
    }
    return total;
  }

  void CheckConnectDone() {
    pollfd p{fd, POLLOUT, 0};
    int rc = ::poll(&p, 1, 0);
    if (rc <= 0) return;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) {
      state = Connected;
      connectNotice = true;
      return;
    }
    int lastErr = err;
    if (!TryNextAddress(lastErr)) Fail(lastErr, std::strerror(lastErr));
  }

  // What the pump's wait watches for this socket; true when a notification
  // is waiting already.
  bool AddWaitFds(std::vector<WaitFd>& fds) const {
    if (pendingError != 0 || (connectNotice && state == Connected)) return true;
    if (peerClosed && !closeFired && state == Connected) return true;
    if (fd < 0) return false;
    if (state == Connecting) {
      fds.push_back(WaitFd{fd, false, true});
    } else if (state == Connected) {
      fds.push_back(WaitFd{fd, true, sendOffset < toSend.size()});
    }
    return false;
  }

  // The event source: I/O first, then the notifications. Handlers may run
  // DoEvents (this poll runs again nested), Close, reconnect or destroy the
  // socket, so the state is re-read after each of them.
  void Poll() {
    if (fd >= 0 && state == Connecting) CheckConnectDone();

    size_t arrived = 0;
    if (fd >= 0 && state == Connected) {
      pollfd p{fd, static_cast<short>(POLLIN | (sendOffset < toSend.size() ? POLLOUT : 0)), 0};
      int rc = ::poll(&p, 1, 0);
      if (rc > 0) {
        if (p.revents & POLLOUT) Flush();
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) arrived = ReadAvailable();
      }
    }

    std::shared_ptr<bool> living = alive;
    Socket* self = owner;

    if (pendingError != 0) {
      int err = pendingError;
      std::string text = pendingErrorText.empty() ? std::string(std::strerror(err)) : pendingErrorText;
      pendingError = 0;
      pendingErrorText.clear();
      if (auto handler = self->OnError) {
        handler(err == -1 ? kErrHostNotFound : ErrorNumberOf(err), text);
        if (!*living) return;
      }
    }

    if (connectNotice && state == Connected) {
      connectNotice = false;
      if (auto handler = self->OnConnect) {
        handler();
        if (!*living) return;
      }
    }

    // Bytes that came with the close are handed over while the socket still
    // counts as connected, as the client reads only while connected.
    if (arrived > 0 && state == Connected && !received.empty()) {
      if (auto handler = self->OnDataArrival) {
        handler(static_cast<int64_t>(received.size()));
        if (!*living) return;
      }
    }

    if (peerClosed && !closeFired && state == Connected) {
      closeFired = true;
      CloseFd();
      toSend.clear();
      sendOffset = 0;
      state = Closing;
      if (auto handler = self->OnClose) {
        handler();
        if (!*living) return;
      }
    }
  }
};

Socket::Socket() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

Socket::~Socket() {
  *impl_->alive = false;
  if (impl_->source >= 0) RemoveEventSource(impl_->source);
  impl_->CloseFd();
}

int Socket::State() const { return impl_->state; }

void Socket::Connect() {
  Impl& s = *impl_;
  s.Reset();
  s.state = ResolvingHost;
  if (s.source < 0) {
    Impl* raw = impl_.get();
    s.source = AddEventSource([raw] { raw->Poll(); });
    SetEventSourceWait(s.source, [raw](std::vector<WaitFd>& fds) { return raw->AddWaitFds(fds); });
  }
  if (!s.Resolve(RemoteHost, RemotePort)) {
    s.Fail(-1, RemoteHost.empty()                       ? "No remote host set"
               : (RemotePort < 1 || RemotePort > 65535) ? "Invalid remote port " + std::to_string(RemotePort)
                                                        : "Host not found: " + RemoteHost);
    return;
  }
  s.state = HostResolved;
  int lastErr = 0;
  if (!s.TryNextAddress(lastErr)) s.Fail(lastErr, std::strerror(lastErr));
}

void Socket::Close() {
  impl_->Reset();
  impl_->state = Closed;
}

void Socket::SendData(std::string_view bytes) {
  Impl& s = *impl_;
  if (s.state != Connected || s.fd < 0 || bytes.empty()) return;
  s.toSend.append(bytes.data(), bytes.size());
  s.Flush();
}

std::string Socket::GetData(int64_t maxBytes) {
  Impl& s = *impl_;
  if (maxBytes < 0 || static_cast<uint64_t>(maxBytes) >= s.received.size()) {
    std::string all;
    all.swap(s.received);
    return all;
  }
  std::string part = s.received.substr(0, static_cast<size_t>(maxBytes));
  s.received.erase(0, static_cast<size_t>(maxBytes));
  return part;
}

int64_t Socket::BytesReceived() const { return static_cast<int64_t>(impl_->received.size()); }

}  // namespace platform
