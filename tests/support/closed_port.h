// A port on 127.0.0.1 where nothing listens, for tests of refused
// connections. Header only: the platform tests use it without the client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

// The port stays bound to a socket of this process that never listens, for
// as long as the process lives: a connection there is refused, and no other
// program (another test running beside this one) can take the port and
// listen on it in between, as it could on a port merely found free. The
// socket does not allow address reuse, so nobody else can bind the port.
inline int32_t ClosedPort() {
  static const int32_t port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return int32_t{0};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return int32_t{0};
    return static_cast<int32_t>(ntohs(addr.sin_port));
  }();
  return port;
}

}  // namespace testsupport
