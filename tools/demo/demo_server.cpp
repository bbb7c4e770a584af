// A small scripted game server for demonstrations and end-to-end tests. It
// listens on 127.0.0.1 only and plays the game server's part from the server
// chooser to a small map: it answers the chooser's "serverresults" with a
// player count and the client version it expects, keeps accounts and their
// three character slots in memory (an account "demo" with the password
// "demo" exists from the start), offers three classes, and on "usagakarim"
// sends the table sizes, the classes, the player, the map (or lets the
// client use its cached copy) and "ingame". Steps ("playermove") are
// accepted and counted. It prints packet names only, never their fields (a
// password is never shown). SIGUSR1 makes it hang up on every client; it
// stops by itself after --seconds.
//
//   demo_server [--port N] [--port-file FILE] [--players N] [--version TEXT]
//               [--seconds N] [--character NAME] [--map-size W H]
//
// --character gives the account "demo" a first character of that name (a
// warrior), so a run can go straight from login to the game. --map-size
// serves a map of W x H tiles instead (12 x 10 to 1024 x 1024; "maxinfo"
// says W - 1 and H - 1), with the same walls, paths and start.
//
// With --port 0 (the default) the system picks a free port; --port-file
// receives it, written once the server listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "protocol/check_codes.h"

namespace {

constexpr char kSeparator = '\0';
constexpr char kEnd = static_cast<char>(0xED);
constexpr size_t kMaxPending = 1 << 20;  // a client that sends more without ending a packet is dropped
constexpr size_t kMaxClients = 32;
constexpr size_t kMaxAccounts = 1000;

// The world the demonstration serves: one map of 20 x 15 tiles (another
// size with --map-size).
constexpr int kMaxPlayers = 10;
constexpr int kMaxMapItems = 10;
int mapMaxX = 19;
int mapMaxY = 14;
constexpr int kMapNumber = 1;
constexpr int kMapRevision = 1;
constexpr int kStartX = 9;
constexpr int kStartY = 7;
constexpr int kLocalIndex = 1;
// Tile sheet 0 cells (14 to a sheet row): grass, path, wall.
constexpr int kGrass = 1;
constexpr int kPath = 2;
constexpr int kWall = 3;
constexpr int kBlocked = 1;

volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t hangUpRequested = 0;
void OnSignal(int) { stopRequested = 1; }
void OnHangUp(int) { hangUpRequested = 1; }

struct Character {
  std::string name;  // empty: free slot
  int classIndex = 0;
  int sex = 0;
  int level = 1;
};

struct Account {
  std::string password;
  std::array<Character, 3> slots;
};

struct ClassInfo {
  const char* name;
  int hp, mp, sp, strength, defence, speed, magic, maleSprite, femaleSprite, locked;
};
// Sprites are rows of the sprite sheet, two 32-pixel rows high.
constexpr ClassInfo kClasses[] = {
    {"Guerrier", 120, 20, 10, 8, 7, 4, 2, 0, 1, 0},
    {"Mage", 80, 90, 10, 3, 3, 5, 9, 1, 0, 0},
    {"Ninja", 100, 40, 10, 6, 4, 9, 3, 0, 0, 1},  // locked: not offered
};
constexpr int kClassCount = static_cast<int>(sizeof kClasses / sizeof kClasses[0]);

struct Client {
  int fd = -1;
  std::string pending;
  std::string out;
  std::string account;  // logged in, or empty
  int slot = 0;         // playing character, 1..3
  bool inGame = false;
};

std::map<std::string, Account> accounts;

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
  // The closing separator leaves one empty field.
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  return fields;
}

std::string Field(const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : std::string(); }
int Number(const std::vector<std::string>& f, size_t i) { return std::atoi(Field(f, i).c_str()); }

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Printable(const std::string& name) {
  std::string out;
  for (char c : name) out += (c >= 32 && c < 127) ? c : '?';
  return out;
}

bool PlainName(const std::string& name) {
  if (name.size() < 3 || name.size() > 20) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
  }
  return true;
}

std::string N(int v) { return std::to_string(v); }

void Say(Client& c, const std::string& text, int code) { c.out += Frame({"plainmsg", text, N(code)}); }

void SendCharacterList(Client& c) {
  const Account& account = accounts[c.account];
  std::vector<std::string> f = {"allchars"};
  for (const Character& ch : account.slots) {
    f.push_back(ch.name);
    f.push_back(ch.name.empty() ? "" : kClasses[ch.classIndex].name);
    f.push_back(N(ch.name.empty() ? 0 : ch.level));
  }
  c.out += Frame(f);
}

void SendClassList(Client& c) {
  std::vector<std::string> f = {"newcharclasses", N(kClassCount - 1)};
  for (const ClassInfo& k : kClasses) {
    f.push_back(k.name);
    for (int v : {k.hp, k.mp, k.sp, k.strength, k.defence, k.speed, k.magic, k.maleSprite, k.femaleSprite, k.locked}) {
      f.push_back(N(v));
    }
  }
  c.out += Frame(f);
}

void SendClassesData(Client& c) {
  std::vector<std::string> f = {"classesdata", N(kClassCount - 1)};
  for (const ClassInfo& k : kClasses) {
    f.push_back(k.name);
    for (int v : {k.hp, k.mp, k.sp, k.strength, k.defence, k.speed, k.magic, k.locked}) f.push_back(N(v));
  }
  c.out += Frame(f);
}

int GroundAt(int x, int y) {
  if (x == 0 || y == 0 || x == mapMaxX || y == mapMaxY) return kWall;
  if (y == kStartY || x == kStartX) return kPath;
  return kGrass;
}

void SendMap(Client& c) {
  c.out += Frame({"mapdatas", N(kMapNumber), "Plaine de Kavren", N(kMapRevision), "0", "0", "0", "0", "0", "Aucune",
                  N(kMapNumber), N(kStartX), N(kStartY), "0"});
  std::vector<std::string> tiles = {"maptiles"};
  tiles.reserve(1 + 34 * (mapMaxX + 1) * (mapMaxY + 1));
  for (int y = 0; y <= mapMaxY; ++y) {
    for (int x = 0; x <= mapMaxX; ++x) {
      const int ground = GroundAt(x, y);
      // Ground, eight lower and upper layers, attribute, three values, three
      // texts, light, nine sheets, the third upper layer and its sheets, the
      // third lower layer and its sheets.
      tiles.push_back(N(ground));
      for (int i = 0; i < 8; ++i) tiles.push_back("0");
      tiles.push_back(N(ground == kWall ? kBlocked : 0));
      for (int i = 0; i < 3; ++i) tiles.push_back("0");
      for (int i = 0; i < 3; ++i) tiles.push_back("");
      tiles.push_back("0");
      for (int i = 0; i < 9; ++i) tiles.push_back("0");
      for (int i = 0; i < 8; ++i) tiles.push_back("0");
    }
  }
  c.out += Frame(tiles);
  std::vector<std::string> npcs = {"mapnpcs"};
  for (int i = 0; i < 15 * 11; ++i) npcs.push_back("0");
  c.out += Frame(npcs);
}

void SendPlayer(Client& c) {
  const Character& ch = accounts[c.account].slots[static_cast<size_t>(c.slot - 1)];
  const ClassInfo& k = kClasses[ch.classIndex];
  const int sprite = ch.sex == 0 ? k.maleSprite : k.femaleSprite;
  c.out += Frame({"playerdata", N(kLocalIndex), ch.name, N(sprite), N(kMapNumber), N(kStartX), N(kStartY), "1", "0",
                  "0", "", "0", N(ch.classIndex), N(ch.level), "0"});
}

void StartGame(Client& c) {
  const Character& ch = accounts[c.account].slots[static_cast<size_t>(c.slot - 1)];
  const ClassInfo& k = kClasses[ch.classIndex];
  c.out += Frame({"loginok", N(kLocalIndex)});
  c.out += Frame({"maxinfo", "Kavren", N(kMaxPlayers), "10", "10", "1", "1", "1", N(kMaxMapItems), N(mapMaxX),
                  N(mapMaxY), "1", "99", "1", "1"});
  SendClassesData(c);
  std::vector<std::string> inv = {"playerinv", N(kLocalIndex)};
  for (int i = 0; i < 24 * 3; ++i) inv.push_back("0");
  c.out += Frame(inv);
  c.out += Frame({"playerworneq", N(kLocalIndex), "0", "0", "0", "0"});
  c.out += Frame({"playerhp", N(k.hp), N(k.hp)});
  c.out += Frame({"playermp", N(k.mp), N(k.mp)});
  c.out += Frame({"playerstatspacket", N(k.strength), N(k.defence), N(k.speed), N(k.magic), "100", "0", N(ch.level)});
  SendPlayer(c);
  // The client answers "needmap"; the rest of the entry follows then.
  c.out += Frame({"checkformap", N(kMapNumber), N(kMapRevision)});
}

void FinishMapTransfer(Client& c, bool sendMap) {
  if (sendMap) SendMap(c);
  std::vector<std::string> items = {"mapitemdata"};
  for (int i = 0; i < kMaxMapItems * 5; ++i) items.push_back("0");
  c.out += Frame(items);
  std::vector<std::string> npcs = {"mapnpcdata"};
  for (int i = 0; i < 15 * 4; ++i) npcs.push_back("0");
  c.out += Frame(npcs);
  SendPlayer(c);
  c.out += Frame({"mapdone"});
  if (!c.inGame) {
    c.inGame = true;
    c.out += Frame({"ingame"});
  }
}

void Handle(Client& c, const std::vector<std::string>& f, int players, const std::string& version) {
  const std::string& name = f[0];
  if (name == "serverresults") {
    c.out += Frame({"serverresults", Field(f, 1).empty() ? "0" : Field(f, 1), N(players), version});
  } else if (name == "PICVALUE") {
    c.out += Frame({"picvalue", "0", "2", "0", N(0x00FFFF), N(0x00FF00), N(0xFFFF00), N(0xFF00FF)});
  } else if (name == "newfaccountied") {
    const std::string account = Trim(Field(f, 1));
    const std::string password = Trim(Field(f, 2));
    if (!PlainName(account) || password.size() < 3) {
      Say(c, "Nom de compte ou mot de passe invalide.", 1);
    } else if (accounts.count(account) != 0) {
      Say(c, "Ce compte existe déjà.", 1);
    } else if (accounts.size() >= kMaxAccounts) {
      Say(c, "Le serveur de démonstration est plein.", 1);
    } else {
      accounts[account].password = password;
      Say(c, "Votre compte a été créé ! Vous pouvez vous connecter.", 2);
    }
  } else if (name == "logination") {
    const std::string account = Trim(Field(f, 1));
    auto it = accounts.find(account);
    if (Field(f, 3) != LoginCheckCode || Field(f, 5) != LoginClientMarker) {
      c.out += Frame({"alertmsg", "Ce client n'est pas le client du jeu."});
    } else if (it == accounts.end() || it->second.password != Trim(Field(f, 2))) {
      Say(c, "Compte ou mot de passe incorrect.", 2);
    } else {
      c.account = account;
      SendCharacterList(c);
    }
  } else if (c.account.empty()) {
    // Everything below needs a logged-in account.
  } else if (name == "gatglasses") {
    SendClassList(c);
  } else if (name == "addachara") {
    const std::string charName = Trim(Field(f, 1));
    const int sex = Number(f, 2) == 1 ? 1 : 0;
    const int position = Number(f, 3);
    const int slot = Number(f, 4);
    // The position counts the offered (unlocked) classes only.
    int classIndex = -1;
    for (int i = 0, seen = 0; i < kClassCount; ++i) {
      if (kClasses[i].locked != 0) continue;
      if (seen++ == position) classIndex = i;
    }
    Account& account = accounts[c.account];
    if (slot < 1 || slot > 3 || !account.slots[static_cast<size_t>(slot - 1)].name.empty()) {
      Say(c, "Cet emplacement n'est pas libre.", 3);
    } else if (!PlainName(charName) || classIndex < 0) {
      Say(c, "Nom ou classe invalide.", 4);
    } else {
      account.slots[static_cast<size_t>(slot - 1)] = Character{charName, classIndex, sex, 1};
      SendCharacterList(c);
    }
  } else if (name == "delimbocharu") {
    const int slot = Number(f, 1);
    if (slot >= 1 && slot <= 3) accounts[c.account].slots[static_cast<size_t>(slot - 1)] = Character{};
    SendCharacterList(c);
  } else if (name == "usagakarim") {
    const int slot = Number(f, 1);
    if (slot < 1 || slot > 3 || accounts[c.account].slots[static_cast<size_t>(slot - 1)].name.empty()) {
      Say(c, "Il n'y a pas de personnage à cette emplacement!", 3);
    } else {
      c.slot = slot;
      StartGame(c);
    }
  } else if (name == "needmap" && c.slot != 0) {
    FinishMapTransfer(c, Field(f, 1) == "yes");
  }
  // Steps ("playermove") need no answer while the player is alone.
}

// The demonstration texts are written in UTF-8 here; the game speaks
// Windows-1252. Only é, è, à and ê occur.
std::string ToWire(const std::string& packet) {
  std::string out;
  for (size_t i = 0; i < packet.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(packet[i]);
    if (c == 0xC3 && i + 1 < packet.size()) {
      const unsigned char next = static_cast<unsigned char>(packet[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        out += static_cast<char>(next + 0x40);
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int players = 3;
  long seconds = 4 * 3600;
  std::string version = "2.5";
  std::string portFile;
  std::string character;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--port") port = std::atoi(next().c_str());
    else if (arg == "--port-file") portFile = next();
    else if (arg == "--players") players = std::atoi(next().c_str());
    else if (arg == "--version") version = next();
    else if (arg == "--seconds") seconds = std::atol(next().c_str());
    else if (arg == "--character") character = next();
    else if (arg == "--map-size") {
      mapMaxX = std::atoi(next().c_str()) - 1;
      mapMaxY = std::atoi(next().c_str()) - 1;
    }
    else {
      std::fprintf(stderr, "demo_server: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (mapMaxX < 11 || mapMaxY < 9 || mapMaxX >= 1024 || mapMaxY >= 1024) {
    std::fprintf(stderr, "demo_server: --map-size takes 12 x 10 to 1024 x 1024 tiles\n");
    return 2;
  }
  if (port < 0 || port > 65535 || seconds <= 0) {
    std::fprintf(stderr, "demo_server: bad --port or --seconds\n");
    return 2;
  }
  accounts["demo"].password = "demo";
  if (!character.empty()) {
    if (!PlainName(character)) {
      std::fprintf(stderr, "demo_server: a character name is 3 to 20 plain characters\n");
      return 2;
    }
    accounts["demo"].slots[0] = Character{character, 0, 0, 1};
  }

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGUSR1, OnHangUp);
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
    if (hangUpRequested) {
      hangUpRequested = 0;
      for (Client& c : clients) {
        ::close(c.fd);
        c.fd = -1;
        std::printf("demo_server: hung up on a client\n");
      }
      clients.clear();
    }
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
            const size_t before = c.out.size();
            Handle(c, f, players, version);
            c.out.replace(before, std::string::npos, ToWire(c.out.substr(before)));
          }
          if (c.pending.size() > kMaxPending) drop = true;
        }
      }
      if (!drop && !c.out.empty()) {
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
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
        clients.push_back({fd, {}, {}, {}, 0, false});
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
