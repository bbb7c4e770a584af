// The listening side of a game server on 127.0.0.1: a listening socket, a
// wait over it and the server's connections, and the reads and writes that
// never block. Each server keeps its own connections and decides what to do
// with what arrives; this is only the loop they turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

class ServerLoop {
 public:
  // Listens on 127.0.0.1:port (0: the system picks a free port). Throws
  // std::runtime_error saying why when it cannot.
  explicit ServerLoop(int port = 0);
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  int Port() const { return port_; }

  // A connection the wait watches; `write` asks to hear when it can take
  // more bytes too.
  struct Watch {
    int fd;
    bool write;
  };
  struct Turn {
    bool ok = true;  // false: the wait failed (not interrupted)
    bool connectionWaiting = false;
    std::vector<short> ready;  // per watched connection, poll's revents
  };
  // Waits until a connection waits to be accepted, a watched connection is
  // ready, Wake() is called or timeoutMs pass. A signal ends the wait early
  // with nothing ready.
  Turn Wait(const std::vector<Watch>& watched, int timeoutMs);
  // Safe from any thread: ends the current or the next Wait at once.
  void Wake();

  // A waiting connection, non-blocking and without the small-write delay (a
  // write leaves at once, as a scripted server means it), or -1 when none
  // waits.
  int Accept();

 private:
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = 0;
};

// Readiness that calls for a read: data, the peer's end or an error.
bool ReadyToRead(short revents);

// Appends what the connection has ready to `into`, stopping once `into`
// holds more than `limit` bytes. False once the peer has closed or the
// connection failed.
bool ReceiveReady(int fd, std::string& into, size_t limit = std::numeric_limits<size_t>::max());

// Sends as much of bytes[offset..] as the connection takes now, moving
// `offset` on. False when the connection failed.
bool SendReady(int fd, std::string_view bytes, size_t& offset);

}  // namespace wire
