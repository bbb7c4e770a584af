// A small game server for demonstrations and end-to-end tests. It listens
// on 127.0.0.1 only and plays the game server's part from the server chooser
// into a small world: it answers the chooser's "serverresults" with a player
// count and the client version it expects, keeps accounts and their three
// character slots in memory (an account "demo" with the password "demo"
// exists from the start), offers three classes, and on "usagakarim" sends
// the table sizes, the definitions, the player (before his statistics) and
// the village map (or lets the client use its cached copy).
//
// In the world (demo_world.h) each player is alone with the world's people:
// his chat lines come back as chat and speech bubbles; Enter picks up what
// lies under him and his inventory can drop it again; the villagers and the
// wolves walk about; Ctrl towards the shop keeper opens the shop, where the
// gold buys the offers; Ctrl towards the house's door opens it; the road
// east leads across the map's edge to the forest and back (the map
// transfer, then the cached map on a second arrival).
//
// It prints packet names only, never their fields (a password is never
// shown), which maps it sent and where the player steps. With --record it
// also writes every packet received in the game, whole, to FILE: one packet
// a line, without its end byte, each field separator as "|" and every other
// byte outside printable ASCII (and "|" and "\\") as \xHH; a test compares
// there what the client sent, byte for byte. SIGUSR1 makes it hang up on every client;
// it stops by itself after --seconds, and with --parent as soon as it is no
// longer the child of that process (the script that started it ended, even
// killed), so a test never has to guess how long it will need the server.
// It says why it stopped.
//
//   demo_server [--port N] [--port-file FILE] [--players N] [--version TEXT]
//               [--seconds N] [--parent PID] [--character NAME] [--map-size W H]
//               [--map-count N] [--record FILE]
//
// --character gives the account "demo" a first character of that name (a
// warrior), so a run can go straight from login to the game. --map-size
// serves, for measurements, one plain map of W x H tiles instead of the
// world (12 x 10 to 1024 x 1024; "maxinfo" says W - 1 and H - 1): grass
// inside walls, with paths crossing at the start (9, 7), no people and
// nothing lying about. --map-count makes "maxinfo" announce N maps (2 to
// 50) instead of the world's 2, so the client sizes that many map tables;
// the maps played stay the same.
//
// With --port 0 (the default) the system picks a free port; --port-file
// receives it, written once the server listens.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>
#include <vector>

#include "demo_world.h"
#include "platform/text.h"
#include "protocol/check_codes.h"
#include "wire/packet_wire.h"
#include "wire/server_loop.h"

namespace {

constexpr size_t kMaxPending = 1 << 20;  // a client that sends more without ending a packet is dropped
constexpr size_t kMaxClients = 32;
constexpr size_t kMaxAccounts = 1000;

// The plain map of --map-size (0: the demonstration world): its last
// column and row, and its start.
int plainMaxX = 0;
int plainMaxY = 0;
constexpr int kPlainStartX = 9;
constexpr int kPlainStartY = 7;
// The map count "maxinfo" announces (--map-count).
int announcedMaps = demo::kMapCount;

int MapMaxX() { return plainMaxX > 0 ? plainMaxX : demo::kMaxMapX; }
int MapMaxY() { return plainMaxY > 0 ? plainMaxY : demo::kMaxMapY; }
// Each plain size has a revision of its own, so a cached copy of another
// size (or of the world) is never taken for it.
int MapRevision() { return plainMaxX > 0 ? 1000000 + plainMaxX * 1024 + plainMaxY : demo::kMapRevision; }

// The world's table sizes.
constexpr int kMaxPlayers = 10;
constexpr int kMaxItems = 10;
constexpr int kMaxNpcs = 10;
constexpr int kMaxMapItems = 10;
constexpr int kNpcSlots = 15;
constexpr int kInventorySlots = 24;
constexpr int kLocalIndex = 1;
constexpr int kShop = 1;
constexpr int kShopTabs = 6;
constexpr int kShopOffers = 66;
// How often the world's people take a step.
constexpr auto kNpcStepEvery = std::chrono::milliseconds(900);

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
// Sprites are rows of the sprite sheet, two 32-pixel rows high: each class
// has a man's look and a woman's of its own.
constexpr ClassInfo kClasses[] = {
    {"Guerrier", 120, 20, 10, 8, 7, 4, 2, demo::kSpriteWarrior, demo::kSpriteWarriorWoman, 0},
    {"Mage", 80, 90, 10, 3, 3, 5, 9, demo::kSpriteMage, demo::kSpriteMageWoman, 0},
    {"Ninja", 100, 40, 10, 6, 4, 9, 3, demo::kSpriteWarrior, demo::kSpriteWarriorWoman, 1},  // locked: not offered
};
constexpr int kClassCount = static_cast<int>(sizeof kClasses / sizeof kClasses[0]);

struct Slot {
  int item = 0, amount = 0, durability = 0;
};

struct MapItem {
  int item = 0, amount = 0, x = 0, y = 0;
};

// A live person or animal of a map: where he stands and where he may roam.
struct Walker {
  int npc = 0;  // 0: free slot
  int x = 0, y = 0, dir = 1;
  int left = 0, top = 0, right = 0, bottom = 0;  // roaming box; a point for those who stand
};

// One player's world: the demonstration gives each player the world to
// himself.
struct World {
  int map = demo::kVillage;
  int x = demo::kStartX, y = demo::kStartY, dir = 1;
  std::array<Slot, kInventorySlots + 1> inv{};  // 1..24
  std::array<std::array<MapItem, kMaxMapItems + 1>, demo::kMapCount + 1> items{};
  std::array<std::array<Walker, kNpcSlots + 1>, demo::kMapCount + 1> walkers{};
  bool doorOpen = false;
  uint32_t random = 12345;
};

struct Client {
  int fd = -1;
  std::string pending;
  std::string out;
  std::string account;  // logged in, or empty
  int slot = 0;         // playing character, 1..3
  bool inGame = false;
  bool transfer = false;  // a map transfer waits for "needmap"
  World world;
  std::chrono::steady_clock::time_point nextNpcStep{};
};

std::map<std::string, Account> accounts;

// The server keeps every text in UTF-8, its own and what players send; the
// game speaks Windows-1252. Each field is converted on its own, so the
// framing bytes stay as they are and a player's text comes back unchanged.
std::string Frame(const std::vector<std::string>& parts) {
  std::vector<std::string> fields;
  for (size_t i = 1; i < parts.size(); ++i) fields.push_back(platform::Utf8ToWin1252(parts[i]));
  return wire::FramePacket(platform::Utf8ToWin1252(parts.empty() ? std::string() : parts[0]), fields);
}

std::vector<std::string> Fields(std::string_view packet) {
  std::vector<std::string> fields = wire::SplitPacketFields(packet);
  for (std::string& f : fields) f = platform::Win1252ToUtf8(f);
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

// One line of the --record file: the packet's bytes as the client sent
// them, but for its end byte.
void Record(FILE* file, std::string_view packet) {
  std::string line;
  for (const char c : packet) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      line += '|';
    } else if (byte >= 32 && byte < 127 && c != '|' && c != '\\') {
      line += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      line += hex;
    }
  }
  std::fprintf(file, "%s\n", line.c_str());
  std::fflush(file);
}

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

// --- The world ---------------------------------------------------------------------

struct NpcInfo {
  const char* name;
  int sprite;
  int behaviour;  // 0 stands or walks about, 1 attacks on sight (the wolves only growl here)
  int invincible;
};
// NPC numbers 1..4.
constexpr NpcInfo kNpcs[] = {
    {"Marchand", demo::kSpriteMerchant, 0, 1},
    {"Villageoise", demo::kSpriteVillager, 0, 1},
    {"Garde", demo::kSpriteGuard, 0, 1},
    {"Loup", demo::kSpriteWolf, 1, 1},
};
constexpr int kMerchant = 1;

// The shop's first tab: item given, its price in gold.
struct Offer {
  int item, price;
};
constexpr Offer kOffers[] = {
    {demo::kSword, 20}, {demo::kShield, 25}, {demo::kHelmet, 20}, {demo::kPotion, 5}, {demo::kApple, 1},
};

demo::Tile TileOf(int map, int x, int y) {
  if (plainMaxX == 0) return demo::TileAt(map, x, y);
  if (x == 0 || y == 0 || x == plainMaxX || y == plainMaxY) return demo::Tile{demo::kWall, 0, 0, 0, 0, demo::kBlocked};
  if (x == kPlainStartX || y == kPlainStartY) return demo::Tile{demo::kPath};
  return demo::Tile{demo::kGrass};
}

void StartWorld(World& w) {
  w = World{};
  if (plainMaxX > 0) {
    w.x = kPlainStartX;
    w.y = kPlainStartY;
    return;
  }
  auto& village = w.items[demo::kVillage];
  village[1] = {demo::kGold, 25, demo::kStartX, demo::kStartY};
  village[2] = {demo::kPotion, 1, 11, 22};
  village[3] = {demo::kApple, 1, 20, 14};
  village[4] = {demo::kHelmet, 1, 36, 13};
  auto& forest = w.items[demo::kForestMap];
  forest[1] = {demo::kShield, 1, 24, 13};
  forest[2] = {demo::kPotion, 1, 10, 14};
  auto& people = w.walkers[demo::kVillage];
  people[1] = {kMerchant,          demo::kShopKeeperX, demo::kShopKeeperY, 1,
               demo::kShopKeeperX, demo::kShopKeeperY, demo::kShopKeeperX, demo::kShopKeeperY};
  people[2] = {2, 14, 16, 1, 12, 15, 24, 26};
  people[3] = {3, 6, 12, 1, 2, 10, 10, 26};
  auto& wolves = w.walkers[demo::kForestMap];
  wolves[1] = {4, 26, 10, 1, 20, 8, 32, 20};
  wolves[2] = {4, 28, 18, 2, 20, 8, 32, 20};
}

bool Walkable(const World& w, int x, int y) {
  if (x < 0 || y < 0 || x > MapMaxX() || y > MapMaxY()) return false;
  const demo::Tile t = TileOf(w.map, x, y);
  if (t.attribute == demo::kDoorAttribute) return w.map == demo::kVillage && w.doorOpen;
  return t.attribute == 0;
}

int WalkerAt(const World& w, int x, int y) {
  for (int s = 1; s <= kNpcSlots; ++s) {
    const Walker& k = w.walkers[static_cast<size_t>(w.map)][static_cast<size_t>(s)];
    if (k.npc != 0 && k.x == x && k.y == y) return s;
  }
  return 0;
}

void Step(int dir, int& x, int& y) {
  if (dir == 0) --y;
  else if (dir == 1) ++y;
  else if (dir == 2) --x;
  else if (dir == 3) ++x;
}

void Chat(Client& c, const std::string& text, int colour) { c.out += Frame({"saymsg", text, N(colour)}); }

std::string ItemName(int item) {
  return item >= 1 && item <= static_cast<int>(demo::kItems.size()) ? demo::kItems[static_cast<size_t>(item - 1)].name
                                                                    : "?";
}
bool Stacks(int item) { return item == demo::kGold; }

void SendInventorySlot(Client& c, int slot) {
  const Slot& s = c.world.inv[static_cast<size_t>(slot)];
  c.out += Frame({"playerinvupdate", N(slot), N(kLocalIndex), N(s.item), N(s.amount), N(s.durability)});
}

// Puts an item into the inventory: onto its stack when it stacks, else into
// the first free slot. Returns the slot, 0 when the bag is full.
int Give(Client& c, int item, int amount) {
  auto& inv = c.world.inv;
  if (Stacks(item)) {
    for (int s = 1; s <= kInventorySlots; ++s) {
      if (inv[static_cast<size_t>(s)].item == item) {
        inv[static_cast<size_t>(s)].amount += amount;
        return s;
      }
    }
  }
  for (int s = 1; s <= kInventorySlots; ++s) {
    if (inv[static_cast<size_t>(s)].item == 0) {
      inv[static_cast<size_t>(s)] = {item, Stacks(item) ? amount : 0, 0};
      return s;
    }
  }
  return 0;
}

void SendMapItems(Client& c) {
  std::vector<std::string> f = {"mapitemdata"};
  for (int i = 1; i <= kMaxMapItems; ++i) {
    const MapItem& m = c.world.items[static_cast<size_t>(c.world.map)][static_cast<size_t>(i)];
    for (int v : {m.item, m.amount, 0, m.x, m.y}) f.push_back(N(v));
  }
  c.out += Frame(f);
}

void SendItemSlot(Client& c, int i) {
  const MapItem& m = c.world.items[static_cast<size_t>(c.world.map)][static_cast<size_t>(i)];
  c.out += Frame({"spawnitem", N(i), N(m.item), N(m.amount), "0", N(m.x), N(m.y)});
}

void SendDefinitions(Client& c) {
  for (size_t i = 0; i < demo::kItems.size(); ++i) {
    const demo::ItemInfo& it = demo::kItems[i];
    std::vector<std::string> f = {"updateitem", N(static_cast<int>(i) + 1), it.name, N(it.picture), N(it.type)};
    for (int k = 0; k < 6; ++k) f.push_back("0");  // three parameters; strength, defence and speed needed
    f.push_back("-1");                             // the class needed: -1 is any class (0 is the warrior)
    f.push_back("0");
    for (int v : {0, 0, 0, it.addStrength, it.addDefence, 0, 0, 0}) f.push_back(N(v));  // bonuses
    f.push_back(it.description);
    f.push_back("1000");  // attack speed
    f.push_back("15");    // name colour
    c.out += Frame(f);
  }
  for (size_t i = 0; i < sizeof kNpcs / sizeof kNpcs[0]; ++i) {
    const NpcInfo& n = kNpcs[i];
    c.out += Frame({"updatenpc", N(static_cast<int>(i) + 1), n.name, N(n.sprite), "0", "100", "0", N(n.behaviour),
                    N(n.invincible), "0"});
  }
}

void SendMap(Client& c) {
  const int map = c.world.map;
  const bool village = map == demo::kVillage;
  const bool plain = plainMaxX > 0;
  c.out += Frame({"mapdatas", N(map),
                  plain     ? "Plaine de Kavren"
                  : village ? "Village de Kavren"
                            : "Forêt de Kavren",
                  N(MapRevision()), "0", "0", "0", village || plain ? "0" : N(demo::kVillage),
                  village && !plain ? N(demo::kForestMap) : "0", "Aucune", N(demo::kVillage),
                  N(plain ? kPlainStartX : demo::kStartX), N(plain ? kPlainStartY : demo::kStartY), "0"});
  std::vector<std::string> tiles = {"maptiles"};
  tiles.reserve(1 + 34 * static_cast<size_t>(MapMaxX() + 1) * static_cast<size_t>(MapMaxY() + 1));
  for (int y = 0; y <= MapMaxY(); ++y) {
    for (int x = 0; x <= MapMaxX(); ++x) {
      const demo::Tile t = TileOf(map, x, y);
      // Ground; the lower layers (first, its alternate, second, its
      // alternate); the upper layers likewise; the attribute, three values,
      // three texts, the light; the nine sheets (all sheet 0); the third
      // upper layer and its sheets, the third lower layer and its sheets.
      for (int v : {t.ground, t.under1, 0, t.under2, t.under2Alt, t.over1, 0, 0, 0, t.attribute}) tiles.push_back(N(v));
      for (int i = 0; i < 3; ++i) tiles.push_back("0");
      tiles.push_back(t.attribute == demo::kDoorAttribute ? "Maison" : "");
      for (int i = 0; i < 2; ++i) tiles.push_back("");
      tiles.push_back("0");
      for (int i = 0; i < 9; ++i) tiles.push_back("0");
      for (int i = 0; i < 8; ++i) tiles.push_back("0");
    }
  }
  c.out += Frame(tiles);
  std::vector<std::string> npcs = {"mapnpcs"};
  for (int i = 0; i < kNpcSlots * 11; ++i) npcs.push_back("0");
  c.out += Frame(npcs);
}

void SendPlayer(Client& c) {
  const Character& ch = accounts[c.account].slots[static_cast<size_t>(c.slot - 1)];
  const ClassInfo& k = kClasses[ch.classIndex];
  const int sprite = ch.sex == 0 ? k.maleSprite : k.femaleSprite;
  const World& w = c.world;
  c.out += Frame({"playerdata", N(kLocalIndex), ch.name, N(sprite), N(w.map), N(w.x), N(w.y), N(w.dir), "0", "0", "",
                  "0", N(ch.classIndex), N(ch.level), "0"});
}

// The map transfer into the map the player now stands on: the client
// answers "needmap" and the rest follows then.
void StartMapTransfer(Client& c) {
  c.transfer = true;
  c.out += Frame({"checkformap", N(c.world.map), N(MapRevision())});
}

void StartGame(Client& c) {
  const Character& ch = accounts[c.account].slots[static_cast<size_t>(c.slot - 1)];
  const ClassInfo& k = kClasses[ch.classIndex];
  StartWorld(c.world);
  c.out += Frame({"loginok", N(kLocalIndex)});
  c.out += Frame({"maxinfo", "Kavren", N(kMaxPlayers), N(kMaxItems), N(kMaxNpcs), N(kShop), "1", N(announcedMaps),
                  N(kMaxMapItems), N(MapMaxX()), N(MapMaxY()), "6", "99", "1", "1"});
  SendClassesData(c);
  SendDefinitions(c);
  std::vector<std::string> inv = {"playerinv", N(kLocalIndex)};
  for (int i = 1; i <= kInventorySlots; ++i) {
    const Slot& s = c.world.inv[static_cast<size_t>(i)];
    for (int v : {s.item, s.amount, s.durability}) inv.push_back(N(v));
  }
  c.out += Frame(inv);
  c.out += Frame({"playerworneq", N(kLocalIndex), "0", "0", "0", "0"});
  // Who the player is comes before his statistics: the status line shows
  // his class with them.
  SendPlayer(c);
  c.out += Frame({"playerhp", N(k.hp), N(k.hp)});
  c.out += Frame({"playermp", N(k.mp), N(k.mp)});
  c.out += Frame({"playerpoints", "0"});
  c.out += Frame({"playerstatspacket", N(k.strength), N(k.defence), N(k.speed), N(k.magic), "100", "0", N(ch.level)});
  StartMapTransfer(c);
}

void FinishMapTransfer(Client& c, bool sendMap) {
  c.transfer = false;
  std::printf(sendMap ? "demo_server: map %d sent\n" : "demo_server: map %d from the client's cache\n", c.world.map);
  if (sendMap) SendMap(c);
  SendMapItems(c);
  std::vector<std::string> npcs = {"mapnpcdata"};
  for (int s = 1; s <= kNpcSlots; ++s) {
    const Walker& k = c.world.walkers[static_cast<size_t>(c.world.map)][static_cast<size_t>(s)];
    for (int v : {k.npc, k.x, k.y, k.dir}) npcs.push_back(N(v));
  }
  c.out += Frame(npcs);
  SendPlayer(c);
  c.out += Frame({"mapdone"});
  if (c.world.map == demo::kVillage && c.world.doorOpen) {
    c.out += Frame({"mapkey", N(demo::kDoorX), N(demo::kDoorY), "1"});
  }
  if (!c.inGame) {
    c.inGame = true;
    c.out += Frame({"ingame"});
    // The chat box cuts lines at 50 characters: one hint a line.
    Chat(c, "Bienvenue à Kavren !", 14);
    Chat(c, "Les flèches pour marcher, Maj pour courir.", 11);
    Chat(c, "Entrée pour ramasser ce qui est à vos pieds.", 11);
    Chat(c, "Ctrl face au marchand pour acheter,", 11);
    Chat(c, "face à la porte de la maison pour l'ouvrir.", 11);
    Chat(c, "La route de l'est mène à la forêt.", 11);
  }
}

// Walking off the map's edge: the road east leads to the forest, the
// forest's west edge back to the village. Any other request is answered
// with the map the player stands on, so the client never waits in vain.
void ChangeMap(Client& c, int dir) {
  World& w = c.world;
  if (plainMaxX > 0) {
    // The plain map has no neighbours.
  } else if (w.map == demo::kVillage && dir == 3) {
    w.map = demo::kForestMap;
    w.x = 0;
  } else if (w.map == demo::kForestMap && dir == 2) {
    w.map = demo::kVillage;
    w.x = demo::kMaxMapX;
  }
  w.dir = dir;
  std::printf("demo_server: the player goes to map %d\n", w.map);
  StartMapTransfer(c);
}

// Ctrl towards someone or something.
void Act(Client& c) {
  World& w = c.world;
  int x = w.x, y = w.y;
  Step(w.dir, x, y);
  if (w.map == demo::kVillage && x == demo::kDoorX && y == demo::kDoorY && !w.doorOpen) {
    w.doorOpen = true;
    c.out += Frame({"mapkey", N(x), N(y), "1"});
    Chat(c, "La porte de la maison s'ouvre.", 14);
    return;
  }
  const int s = WalkerAt(w, x, y);
  if (s == 0) return;
  const int npc = w.walkers[static_cast<size_t>(w.map)][static_cast<size_t>(s)].npc;
  if (npc == kMerchant) {
    std::vector<std::string> f = {"trade", N(kShop), "0", "0"};
    for (int tab = 1; tab <= kShopTabs; ++tab) {
      for (int o = 1; o <= kShopOffers; ++o) {
        const bool offered = tab == 1 && o <= static_cast<int>(sizeof kOffers / sizeof kOffers[0]);
        const Offer of = offered ? kOffers[o - 1] : Offer{0, 0};
        for (int v : {offered ? demo::kGold : 0, of.price, of.item, offered ? 1 : 0}) f.push_back(N(v));
      }
    }
    c.out += Frame(f);
  } else if (npc == 4) {
    Chat(c, "Le loup grogne et recule.", 12);
  } else {
    Chat(c, std::string(kNpcs[npc - 1].name) + " : Bonjour, voyageur ! Le marchand est près de la maison.", 15);
  }
}

void Buy(Client& c, int tab, int offer) {
  if (tab != 1 || offer < 1 || offer > static_cast<int>(sizeof kOffers / sizeof kOffers[0])) return;
  const Offer& of = kOffers[offer - 1];
  auto& inv = c.world.inv;
  int goldSlot = 0;
  for (int s = 1; s <= kInventorySlots; ++s) {
    if (inv[static_cast<size_t>(s)].item == demo::kGold) goldSlot = s;
  }
  if (goldSlot == 0 || inv[static_cast<size_t>(goldSlot)].amount < of.price) {
    Chat(c, "Vous n'avez pas assez d'or.", 12);
    return;
  }
  const int slot = Give(c, of.item, 1);
  if (slot == 0) {
    Chat(c, "Votre inventaire est plein.", 12);
    return;
  }
  Slot& gold = inv[static_cast<size_t>(goldSlot)];
  gold.amount -= of.price;
  if (gold.amount == 0) gold = Slot{};
  SendInventorySlot(c, goldSlot);
  SendInventorySlot(c, slot);
  Chat(c, "Vous achetez " + ItemName(of.item) + " pour " + N(of.price) + " pièces d'or.", 14);
}

void PickUp(Client& c) {
  World& w = c.world;
  for (int i = 1; i <= kMaxMapItems; ++i) {
    MapItem& m = w.items[static_cast<size_t>(w.map)][static_cast<size_t>(i)];
    if (m.item == 0 || m.x != w.x || m.y != w.y) continue;
    const int slot = Give(c, m.item, m.amount);
    if (slot == 0) {
      Chat(c, "Votre inventaire est plein.", 12);
      return;
    }
    Chat(c, "Vous ramassez " + (Stacks(m.item) ? N(m.amount) + " " : std::string()) + ItemName(m.item) + ".", 14);
    m = MapItem{};
    SendItemSlot(c, i);
    SendInventorySlot(c, slot);
    return;
  }
  Chat(c, "Il n'y a rien à ramasser ici.", 15);
}

void Drop(Client& c, int slot, int amount) {
  World& w = c.world;
  if (slot < 1 || slot > kInventorySlots || w.inv[static_cast<size_t>(slot)].item == 0) return;
  Slot& s = w.inv[static_cast<size_t>(slot)];
  const int dropped = Stacks(s.item) ? std::clamp(amount, 1, s.amount) : 0;
  for (int i = 1; i <= kMaxMapItems; ++i) {
    MapItem& m = w.items[static_cast<size_t>(w.map)][static_cast<size_t>(i)];
    if (m.item != 0) continue;
    m = MapItem{s.item, dropped, w.x, w.y};
    Chat(c, "Vous posez " + ItemName(s.item) + " par terre.", 14);
    if (Stacks(s.item) && dropped < s.amount) {
      s.amount -= dropped;
    } else {
      s = Slot{};
    }
    SendItemSlot(c, i);
    SendInventorySlot(c, slot);
    return;
  }
  Chat(c, "Il n'y a plus de place par terre.", 12);
}

void UseItem(Client& c, int slot) {
  if (slot < 1 || slot > kInventorySlots) return;
  Slot& s = c.world.inv[static_cast<size_t>(slot)];
  if (s.item == demo::kPotion || s.item == demo::kApple) {
    Chat(c, s.item == demo::kPotion ? "Vous buvez la potion : vous voilà en pleine forme." : "Miam !", 14);
    s = Slot{};
    SendInventorySlot(c, slot);
  } else if (s.item != 0) {
    Chat(c, "Dans la démonstration, " + ItemName(s.item) + " se regarde mais ne se porte pas.", 15);
  }
}

// The world's people take a step now and then, each within his own area.
void MoveNpcs(Client& c) {
  World& w = c.world;
  for (int s = 1; s <= kNpcSlots; ++s) {
    Walker& k = w.walkers[static_cast<size_t>(w.map)][static_cast<size_t>(s)];
    if (k.npc == 0 || (k.left == k.right && k.top == k.bottom)) continue;
    w.random = w.random * 1103515245u + 12345u;
    const int dir = static_cast<int>((w.random >> 16) % 5);
    if (dir == 4) continue;  // stays a moment
    int x = k.x, y = k.y;
    Step(dir, x, y);
    if (x < k.left || x > k.right || y < k.top || y > k.bottom || !Walkable(w, x, y) || WalkerAt(w, x, y) != 0 ||
        (x == w.x && y == w.y)) {
      continue;
    }
    k.x = x;
    k.y = y;
    k.dir = dir;
    c.out += Frame({"npcmove", N(s), N(x), N(y), N(dir), "1"});
  }
}

void Handle(Client& c, const std::vector<std::string>& f, int players, const std::string& version) {
  const std::string& name = f[0];
  if (name == "serverresults") {
    c.out += Frame({"serverresults", Field(f, 1).empty() ? "0" : Field(f, 1), N(players), version});
  } else if (name == "PICVALUE") {
    // Sprites two cells high; the people of the world drawn whole (32
    // pixels above their tile).
    c.out += Frame({"picvalue", "0", "2", "32", N(0x00FFFF), N(0x00FF00), N(0xFFFF00), N(0xFF00FF)});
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
  } else if (name == "needmap" && c.slot != 0 && c.transfer) {
    FinishMapTransfer(c, Field(f, 1) == "yes");
  } else if (!c.inGame) {
    // Everything below is asked in the game.
  } else if (name == "playermove") {
    // The step leaves the tile the packet names.
    c.world.dir = std::clamp(Number(f, 1), 0, 3);
    c.world.x = Number(f, 4);
    c.world.y = Number(f, 5);
    Step(c.world.dir, c.world.x, c.world.y);
    // Where the step leads, so a test walks until the player is there.
    std::printf("demo_server: the player steps to %d %d\n", c.world.x, c.world.y);
  } else if (name == "playerdir") {
    c.world.dir = std::clamp(Number(f, 1), 0, 3);
  } else if (name == "requestnewmap") {
    ChangeMap(c, std::clamp(Number(f, 1), 0, 3));
  } else if (name == "saymsg" || name == "emotemsg" || name == "globalmsg") {
    const std::string me = accounts[c.account].slots[static_cast<size_t>(c.slot - 1)].name;
    const std::string text = Field(f, 1);
    if (name == "saymsg") {
      // What the player said, so a test can read what the client sent.
      std::printf("demo_server: the player says %s\n", text.c_str());
      c.out += Frame({"saymsg", me + " : " + text, "15"});
      c.out += Frame({"mapmsg2", text, N(kLocalIndex)});
    } else if (name == "emotemsg") {
      c.out += Frame({"emotemsg", me + " " + text, "13"});
    } else {
      c.out += Frame({"globalmsg", "[Monde] " + me + " : " + text, "11"});
    }
  } else if (name == "playermsg") {
    // The shop's farewell goes to the player himself; anyone else is away.
    if (Field(f, 1) != N(kLocalIndex)) Chat(c, "Personne de ce nom n'est en ligne.", 12);
  } else if (name == "guildemsg" || name == "broadcastmsg" || name == "adminmsg") {
    Chat(c, "Vous n'êtes pas autorisé à parler sur ce canal.", 12);
  } else if (name == "mapgetitem") {
    PickUp(c);
  } else if (name == "MAPDROPITEM") {
    Drop(c, Number(f, 1), Number(f, 2));
  } else if (name == "USEITEM") {
    UseItem(c, Number(f, 1));
  } else if (name == "attack") {
    Act(c);
  } else if (name == "traderequest") {
    Buy(c, Number(f, 1), Number(f, 2));
  } else if (name == "ONLINELIST") {
    c.out += Frame({"onlinelist", "1", accounts[c.account].slots[static_cast<size_t>(c.slot - 1)].name, ""});
  } else if (name == "WHOSONLINE") {
    Chat(c, "Vous êtes seul en ligne sur le serveur de démonstration.", 15);
  } else if (name == "spells") {
    std::vector<std::string> spells = {"spells"};
    for (int i = 0; i < 40; ++i) spells.push_back("0");
    c.out += Frame(spells);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int players = 3;
  long seconds = 4 * 3600;
  long parent = 0;
  std::string version = "2.5";
  std::string portFile;
  std::string character;
  std::string recordPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--port") port = std::atoi(next().c_str());
    else if (arg == "--port-file") portFile = next();
    else if (arg == "--players") players = std::atoi(next().c_str());
    else if (arg == "--version") version = next();
    else if (arg == "--seconds") seconds = std::atol(next().c_str());
    else if (arg == "--parent") parent = std::atol(next().c_str());
    else if (arg == "--character") character = next();
    else if (arg == "--record") recordPath = next();
    else if (arg == "--map-size") {
      plainMaxX = std::atoi(next().c_str()) - 1;
      plainMaxY = std::atoi(next().c_str()) - 1;
      if (plainMaxX < 11 || plainMaxY < 9 || plainMaxX >= 1024 || plainMaxY >= 1024) {
        std::fprintf(stderr, "demo_server: --map-size takes 12 x 10 to 1024 x 1024 tiles\n");
        return 2;
      }
    } else if (arg == "--map-count") {
      announcedMaps = std::atoi(next().c_str());
      if (announcedMaps < demo::kMapCount || announcedMaps > 50) {
        std::fprintf(stderr, "demo_server: --map-count takes 2 to 50 maps\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "demo_server: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (port < 0 || port > 65535 || seconds <= 0 || parent < 0) {
    std::fprintf(stderr, "demo_server: bad --port, --seconds or --parent\n");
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

  FILE* record = nullptr;
  if (!recordPath.empty() && (record = std::fopen(recordPath.c_str(), "w")) == nullptr) {
    std::fprintf(stderr, "demo_server: cannot write %s\n", recordPath.c_str());
    return 1;
  }

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGUSR1, OnHangUp);
  signal(SIGPIPE, SIG_IGN);

  std::optional<wire::ServerLoop> loop;
  try {
    loop.emplace(port);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "demo_server: %s\n", e.what());
    return 1;
  }
  port = loop->Port();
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
  const char* stopped = "asked to stop";
  for (;;) {
    if (stopRequested) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      stopped = "its --seconds ran out";
      break;
    }
    // Checked every turn (a turn waits at most 200 ms): a parent that ended
    // hands its children to another process.
    if (parent != 0 && ::getppid() != static_cast<pid_t>(parent)) {
      stopped = "the process that started it ended";
      break;
    }
    if (hangUpRequested) {
      hangUpRequested = 0;
      for (Client& c : clients) {
        ::close(c.fd);
        c.fd = -1;
        std::printf("demo_server: hung up on a client\n");
      }
      clients.clear();
    }
    std::vector<wire::ServerLoop::Watch> watched;
    for (const Client& c : clients) watched.push_back({c.fd, !c.out.empty()});
    const wire::ServerLoop::Turn turn = loop->Wait(watched, 200);
    if (!turn.ok) break;
    const auto now = std::chrono::steady_clock::now();
    for (Client& c : clients) {
      if (!c.inGame || c.transfer || now < c.nextNpcStep) continue;
      c.nextNpcStep = now + kNpcStepEvery;
      MoveNpcs(c);
    }
    // Only the clients polled this turn; a new one is accepted afterwards.
    for (size_t i = 0; i < watched.size(); ++i) {
      Client& c = clients[i];
      bool drop = false;
      if (wire::ReadyToRead(turn.ready[i])) {
        drop = !wire::ReceiveReady(c.fd, c.pending, kMaxPending);
        size_t used = 0;
        while (const std::optional<std::string_view> packet = wire::NextPacket(c.pending, used)) {
          const std::vector<std::string> f = Fields(*packet);
          std::printf("demo_server: received %s\n", Printable(f[0]).c_str());
          if (record != nullptr && c.inGame) Record(record, *packet);
          Handle(c, f, players, version);
        }
        c.pending.erase(0, used);
        if (c.pending.size() > kMaxPending) drop = true;
      }
      if (!drop && !c.out.empty()) {
        size_t sent = 0;
        drop = !wire::SendReady(c.fd, c.out, sent);
        c.out.erase(0, sent);
      }
      if (drop) {
        ::close(c.fd);
        c.fd = -1;
        std::printf("demo_server: client left\n");
      }
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    if (turn.connectionWaiting) {
      const int fd = loop->Accept();
      if (fd >= 0 && clients.size() < kMaxClients) {
        Client c;
        c.fd = fd;
        clients.push_back(std::move(c));
        std::printf("demo_server: client connected\n");
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    std::fflush(stdout);
  }
  for (const Client& c : clients) ::close(c.fd);
  if (record != nullptr) std::fclose(record);
  std::printf("demo_server: stopped, %s; %zu client(s) cut off\n", stopped, clients.size());
  return 0;
}
