// A tiny HTTP server on 127.0.0.1 run by a thread of the test: each
// connection gets the answer registered for the request's path.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A reply may be sent in pieces with a pause between them (a slow link), and
// the connection may then stay open and silent ("HANG" alone: no answer at
// all) until the client gives up or the server is destroyed; the server
// serves nobody else meanwhile.
class HttpServer {
 public:
  struct Reply {
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{0};  // between two pieces
    bool thenSilent = false;             // keep the connection open afterwards
  };

  HttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~HttpServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Answer(const std::string& path, std::string response) {
    if (response == "HANG") return Answer(path, Reply{{}, {}, true});
    Answer(path, Reply{{std::move(response)}});
  }
  void Answer(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(reply);
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  static std::string Status(int code, const std::string& body = "error page") {
    return "HTTP/1.1 " + std::to_string(code) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
  static std::string Redirect(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0) continue;
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      std::string path;
      std::istringstream(request) >> path >> path;
      Reply answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        auto it = answers_.find(path);
        answer = it != answers_.end() ? it->second : Reply{{Status(404)}};
      }
      Send(c, answer);
      ::close(c);
    }
  }

  void Send(int c, const Reply& reply) {
    for (size_t i = 0; i < reply.pieces.size() && !stop_; ++i) {
      if (i > 0) std::this_thread::sleep_for(reply.pause);
      const std::string& piece = reply.pieces[i];
      if (!piece.empty() && ::send(c, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
    }
    // Silent until the client hangs up (it reads as the end of the stream).
    char buf[256];
    while (reply.thenSilent && !stop_) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, 20) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) return;
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Reply> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace testsupport
