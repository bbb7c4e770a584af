// The client's TCP socket control: host and port set beforehand, connect with
// a visible state, close, queued sends that never block the window thread,
// and a data-arrival notification with the byte count, fired from the pump.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Socket {
 public:
  // The control's states; the client tests State() == Connected (7).
  enum StateCode : int {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    Closing = 8,
    Error = 9,
  };

  Socket();
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  std::string RemoteHost;  // name or address, as the client stores it
  int32_t RemotePort = 0;

  int State() const;
  // Starts connecting to RemoteHost:RemotePort without blocking; the state
  // becomes Connected (or Error) while the pump runs.
  void Connect();
  // Closes at once and drops unsent and unread bytes; the state becomes
  // Closed.
  void Close();
  // Queues the bytes; they are written as the peer accepts them, from the
  // pump, never blocking. Ignored unless Connected.
  void SendData(std::string_view bytes);
  // Takes up to maxBytes of the received bytes (all when maxBytes < 0).
  std::string GetData(int64_t maxBytes = -1);
  int64_t BytesReceived() const;

  // Fired from DoEvents with the number of bytes waiting, once per arrival.
  // While 4 MiB wait unread, nothing more is read from the network.
  std::function<void(int64_t bytesTotal)> OnDataArrival;
  // Fired from DoEvents when the peer closed the connection (the state is
  // then Closing until Close() is called; bytes already received stay
  // readable).
  std::function<void()> OnClose;
  std::function<void()> OnConnect;
  std::function<void(int number, const std::string& description)> OnError;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
