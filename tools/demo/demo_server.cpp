// A small scripted game server for demonstrations and end-to-end tests. It
// listens on 127.0.0.1 only and answers the server chooser's "serverresults"
// with a player count and the client version it expects; every other packet
// is read and ignored. It stops by itself after --seconds.
//
//   demo_server [--port N] [--port-file FILE] [--players N] [--version TEXT]
//               [--seconds N]
//
// With --port 0 (the default) the system picks a free port; --port-file
// receives it, written once the server listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kSeparator = '\0';
constexpr char kEnd = static_cast<char>(0xED);
constexpr size_t kMaxPending = 1 << 20;  // a client that sends more without ending a packet is dropped
constexpr size_t kMaxClients = 32;

volatile sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

struct Client {
  int fd = -1;
  std::string pending;
  std::string out;
};

std::string Frame(const std::vector<std::string>& parts) {
  std::string packet;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) packet += kSeparator;
    packet += parts[i];
  }
  packet += kSeparator;
  packet += kEnd;
  return packet;
}

std::vector<std::string> Fields(const std::string& packet) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t pos = packet.find(kSeparator, start);
    fields.push_back(packet.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return fields;
}

std::string Printable(const std::string& name) {
  std::string out;
  for (char c : name) out += (c >= 32 && c < 127) ? c : '?';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int players = 3;
  long seconds = 4 * 3600;
  std::string version = "2.5";
  std::string portFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--port") port = std::atoi(next().c_str());
    else if (arg == "--port-file") portFile = next();
    else if (arg == "--players") players = std::atoi(next().c_str());
    else if (arg == "--version") version = next();
    else if (arg == "--seconds") seconds = std::atol(next().c_str());
    else {
      std::fprintf(stderr, "demo_server: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (port < 0 || port > 65535 || seconds <= 0) {
    std::fprintf(stderr, "demo_server: bad --port or --seconds\n");
    return 2;
  }

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGPIPE, SIG_IGN);

  const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 8) != 0) {
    std::fprintf(stderr, "demo_server: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  if (!portFile.empty()) {
    const std::string temp = portFile + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (f == nullptr || std::fprintf(f, "%d\n", port) < 0 || std::fclose(f) != 0 ||
        std::rename(temp.c_str(), portFile.c_str()) != 0) {
      std::fprintf(stderr, "demo_server: cannot write %s\n", portFile.c_str());
      return 1;
    }
  }
  std::printf("demo_server: listening on 127.0.0.1:%d (%d players, version %s)\n", port, players, version.c_str());
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<Client> clients;
  while (!stopRequested && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> fds;
    fds.push_back({listenFd, POLLIN, 0});
    for (const Client& c : clients) {
      fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    }
    if (::poll(fds.data(), fds.size(), 200) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Only the clients polled this turn; a new one is accepted afterwards.
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      Client& c = clients[i];
      const short ev = fds[i + 1].revents;
      bool drop = false;
      if ((ev & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buf[4096];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) {
          drop = true;
        } else {
          c.pending.append(buf, static_cast<size_t>(n));
          for (size_t end = c.pending.find(kEnd); end != std::string::npos; end = c.pending.find(kEnd)) {
            const std::vector<std::string> f = Fields(c.pending.substr(0, end));
            c.pending.erase(0, end + 1);
            std::printf("demo_server: received %s\n", Printable(f[0]).c_str());
            if (f[0] == "serverresults") {
              const std::string index = f.size() > 1 ? f[1] : "0";
              c.out += Frame({"serverresults", index, std::to_string(players), version});
            }
          }
          if (c.pending.size() > kMaxPending) drop = true;
        }
      }
      if (!drop && (ev & POLLOUT) != 0 && !c.out.empty()) {
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n > 0) c.out.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) drop = true;
      }
      if (drop) {
        ::close(c.fd);
        c.fd = -1;
        std::printf("demo_server: client left\n");
      }
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    if ((fds[0].revents & POLLIN) != 0) {
      const int fd = ::accept(listenFd, nullptr, nullptr);
      if (fd >= 0 && clients.size() < kMaxClients) {
        clients.push_back({fd, {}, {}});
        std::printf("demo_server: client connected\n");
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    std::fflush(stdout);
  }
  for (const Client& c : clients) ::close(c.fd);
  ::close(listenFd);
  return 0;
}
