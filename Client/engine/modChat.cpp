/*
 * Turns what the player types and clicks into requests to the server and local effects. On Return
 * the text box is emptied and its line goes through fixed steps: a chest or code door beside the
 * player, a sign above, channel prefixes, a table of slash commands, and finally plain map chat,
 * emoticons or an unknown command for the server. The chest step leaves the line for the later
 * ones, while each of the others can end the run. ChatLineText mirrors the text box and is cleared
 * only when a step ends normally. Clicks take a separate short path that works out a tile and asks
 * the server about it.
 */
#include "engine/modChat.h"

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/frame_marks.h"
#include "engine/modEffects.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/staff_access.h"
#include "windows/frmTobrel.h"
#include "windows/frmTobrel_equipment.h"
#include "windows/frmTobrel_inventory.h"
#include "windows/frmTobrel_play.h"

namespace {

// Values of a tile's Attribute that the Return key reacts to. A chest answers from any facing, a
// code door only when the player faces it.
constexpr uint8_t kTileSign = 14;
constexpr uint8_t kTileChest = 22;
constexpr uint8_t kTileCodeDoor = 23;

// Through the builder: a typed "í" or code 0 never splits the request.
void Send(const std::string& name, std::initializer_list<std::string> fields) {
  PacketBuilder packet(name);
  for (const std::string& field : fields) packet.Text(field);
  SendPacket(std::move(packet).Finish());
}

// Guards every use of Players[LocalPlayerIndex] in these steps, since the index may not name a
// player.
bool HasLocalPlayer() { return Players.InRange(LocalPlayerIndex); }

// The current map's tile, or nullptr when the map or the tile is unknown.
TileRecord* CurrentTile(int64_t x, int64_t y) {
  // The result points into the live map, so a caller can change the tile through it. It should be
  // fetched again after anything that may let messages run, because the player's map can change
  // meanwhile.
  if (!HasLocalPlayer()) return nullptr;
  const int32_t map = Players[LocalPlayerIndex].Map;
  if (!Maps.InRange(map) || !Maps[map].Tiles.InRange(x, y)) return nullptr;
  return &Maps[map].Tiles(x, y);
}

// A number read from typed text by its leading number; nothing when it does
// not fit the target.
std::optional<int32_t> LeadingNumber(std::string_view text, int64_t lo, int64_t hi) {
  // The range test is made on the double, before the cast, because casting a value that does not
  // fit is undefined. Callers must keep lo and hi within int32_t. Rounding is to the nearest whole
  // number with halves going to the even one, so 2.5 gives 2 and 3.5 gives 4.
  const double v = platform::Val(text);
  if (!std::isfinite(v)) return std::nullopt;
  const double r = std::nearbyint(v);
  if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return std::nullopt;
  return static_cast<int32_t>(r);
}

// --- Step 1: a chest or code door beside the player ---------------------------

void OpenChestOrDoor(int32_t x, int32_t y) {
  TileRecord* tile = CurrentTile(x, y);
  if (tile == nullptr || !TileOpenFlags.InRange(x, y)) return;
  // A non-zero flag means the tile is already open, and a tile without a code never asks for one.
  // In both cases nothing is sent.
  if (TileOpenFlags(x, y) != 0 || tile->Text1().empty()) return;
  // The code, attribute and map number are copied before the box opens, so that the tile found
  // afterwards can be compared with the one the player was asked about.
  const std::string code = tile->Text1();
  const uint8_t attribute = tile->Attribute;
  const int32_t map = Players[LocalPlayerIndex].Map;
  const std::string answer = platform::InputBox("Veuillez entrer le mot de passe :", "Code");
  // The box let packets run: act only on the very tile the code was asked for.
  tile = CurrentTile(x, y);
  if (MapLoading || tile == nullptr || Players[LocalPlayerIndex].Map != map || tile->Attribute != attribute ||
      tile->Text1() != code || !TileOpenFlags.InRange(x, y))
    return;
  // The comparison is exact: a difference in case or an extra blank counts as a wrong code, and
  // the tile stays closed.
  if (answer != code) {
    platform::MsgBox("Il sagit d'un mauvais code !", platform::vbCritical);
    return;
  }
  TileOpenFlags(x, y) = 1;
  // The open door or chest shows at once, even on a still scene.
  MarkScene(SceneChange::World);
  Send("OUVRIRE", {platform::CStr(x), platform::CStr(y)});
  if (attribute != kTileChest) return;
  // The tile is looked up again rather than kept across the send. For a chest, Value3 holds the
  // number of the item inside.
  tile = CurrentTile(x, y);
  if (tile == nullptr) return;
  const int32_t item = tile->Value3;
  if (Items.InRange(item)) {
    const int32_t durability = Items[item].Param1;
    const int32_t slot = FindFreeInventorySlot(item);
    if (slot > 0) {
      InvSlotRecord& held = Players[LocalPlayerIndex].Inv[slot];
      held.ItemNum = item;
      // The test keeps a full stack at INT32_MAX, as adding one more would overflow the signed
      // count.
      if (held.Amount < INT32_MAX) ++held.Amount;
      held.Durability = durability;
      RefreshEquipmentPictures();
    }
    Send("ACOFFRE", {platform::CStr(slot), platform::CStr(item), "1", platform::CStr(durability)});
  }
  // The chest is empty now.
  tile = CurrentTile(x, y);
  if (tile != nullptr) tile->Value3 = 0;
}

// Looks at the four neighbours in the order up, down, left, right and acts on the first chest or
// faced code door. The search stops there even if that tile turns out to be open already, so a
// second chest further on in the order is not tried.
void LookForChestOrDoor() {
  if (!HasLocalPlayer()) return;
  const PlayerRecord& me = Players[LocalPlayerIndex];
  const int32_t px = me.TileX;
  const int32_t py = me.TileY;
  const uint8_t facing = me.Direction;
  struct Side {
    bool present;
    int32_t x, y;
    uint8_t facing;
  };
  // Each entry holds whether the neighbour lies on the map, its position, and the direction the
  // player must face for a door: 0 up, 1 down, 2 left, 3 right. At py = 0 the first entry is
  // absent, so row -1 is never looked up.
  const std::array<Side, 4> sides{{
      {py > 0, px, py - 1, 0},
      {py < MaxMapY, px, py + 1, 1},
      {px > 0, px - 1, py, 2},
      {px < MaxMapX, px + 1, py, 3},
  }};
  for (const Side& side : sides) {
    if (!side.present) continue;
    const TileRecord* tile = CurrentTile(side.x, side.y);
    if (tile == nullptr) continue;
    if (tile->Attribute == kTileChest || (tile->Attribute == kTileCodeDoor && facing == side.facing)) {
      OpenChestOrDoor(side.x, side.y);
      return;
    }
  }
}

// --- Step 2: a sign above -----------------------------------------------------------

bool ReadSignAbove() {
  // True means a sign was found and the typed line goes no further, even if its three texts are
  // blank and no box appears. The player must face up, and a tile in row 0 is not read as a sign.
  if (!HasLocalPlayer()) return false;
  const int32_t x = Players[LocalPlayerIndex].TileX;
  const int32_t y = Players[LocalPlayerIndex].TileY - 1;
  if (y < 1 || Players[LocalPlayerIndex].Direction != 0) return false;
  const TileRecord* tile = CurrentTile(x, y);
  if (tile == nullptr || tile->Attribute != kTileSign) return false;
  // The texts are copied before the first box is shown, so the loop does not depend on the tile
  // staying as it was.
  const std::array<std::string, 3> texts{tile->Text1(), tile->Text2(), tile->Text3()};
  for (const std::string& text : texts) {
    const std::string trimmed = platform::Trim(text);
    if (!trimmed.empty()) ShowInfoBox(0, "Il est marqué :"_cp + trimmed);
  }
  return true;
}

// --- Step 3: channel prefixes --------------------------------------------------------

bool SendOnChannel(const std::string& line) {
  // Must come first, since front() on an empty string is undefined. The prefix has to be the very
  // first character: a line with a blank before it is left to the later steps.
  if (line.empty()) return false;
  const std::string rest = line.substr(1);
  // A prefix followed only by blanks sends nothing on the broadcast, emote and guild channels, yet
  // the line still counts as handled and does not become map chat.
  const bool worth = !platform::Trim(rest).empty();
  switch (line.front()) {
    case '\'':
      if (worth) SendBroadcastChat(rest);
      return true;
    case '-':
      if (worth) SendEmoteChat(rest);
      return true;
    case '*':
      if (worth) SendGuildChat(rest);
      return true;
    case '!': {
      // The first blank parts the name from the message: "!Bob salut" gives space = 3, the name
      // "Bob" and the message "salut". Without a blank, or with nothing after it, the usage hint
      // is shown instead.
      const size_t space = rest.find(' ');
      if (space == std::string::npos || space + 1 >= rest.size()) {
        AddChatText("Utiliser : !NomDuJoueur Mon Message", ColourBrightWhite);
      } else {
        SendPrivateChat(rest.substr(space + 1), rest.substr(0, space));
      }
      return true;
    }
    default: return false;
  }
}

// --- Step 4: slash commands ------------------------------------------------------------

enum class Match { Prefix, CaseSensitive, WholeLine, BlankAfter };

// What a command row does; false when the line is consumed without ending
// normally (the chat line text then stays as typed).
using Action = std::function<bool(const std::string& line)>;

// One row of the command table. Any one of the keywords is enough to match, and access is the
// lowest level at which the row is considered.
struct Command {
  std::vector<std::string_view> keywords;
  Match match;
  int32_t access;
  Action action;
};

// `lower` must be the lower-cased `line`, and keywords are written in lower case. substr shortens
// itself to the text available, so a line shorter than the keyword simply fails to match. In
// BlankAfter the length test comes before lower[k.size()], which keeps that index inside the
// string.
bool Matches(const Command& c, const std::string& line, const std::string& lower) {
  for (std::string_view k : c.keywords) {
    switch (c.match) {
      case Match::Prefix:
        if (std::string_view(lower).substr(0, k.size()) == k) return true;
        break;
      case Match::CaseSensitive:
        if (std::string_view(line).substr(0, k.size()) == k) return true;
        break;
      case Match::WholeLine:
        // The whole line, blanks included: "/chatrefus " is left to the rows
        // after it.
        if (lower == k) return true;
        break;
      case Match::BlankAfter:
        // "/banlist" or "/bannir x" must never ban anyone.
        if (std::string_view(lower).substr(0, k.size()) == k && (lower.size() == k.size() || lower[k.size()] == ' '))
          return true;
        break;
    }
  }
  return false;
}

// Positions count from 1, as in Mid: From("/ban Bob", 6) is "Bob".
std::string From(const std::string& line, int64_t n) { return platform::Mid(line, n); }

// Wraps a step that has no result into an action that always ends the line normally.
bool Done(const std::function<void()>& f) {
  f();
  return true;
}

// The table is built once, on the first call. Order matters because the first matching row wins:
// "/chatdecline" must stand before "/chat", which as a prefix would take it too. "/rafraichir"
// matches only as a whole line so that "/rafraichircarte" reaches its own row further down.
const std::vector<Command>& Commands() {
  static const std::vector<Command> table = {
      {{"/info"},
       Match::Prefix,
       0,
       [](const std::string& l) { return Done([&] { Send("playerinforequest", {From(l, 6)}); }); }},
      {{"/who", "/enligne"}, Match::Prefix, 0, [](const std::string&) { return Done(RequestWhosOnline); }},
      {{"/fps"},
       Match::Prefix,
       0,
       [](const std::string&) {
         return Done(
             [] { AddChatText("Votre taux d'images par secondes est de: " + platform::CStr(FrameRate), ColourPink); });
       }},
      {{"/event"}, Match::Prefix, 0, [](const std::string&) { return Done([] { Send("002", {}); }); }},
      {{"/inv", "/inventaire"},
       Match::Prefix,
       0,
       [](const std::string&) { return Done([] { frmTobrel().picInv3.SetVisible(true); }); }},
      {{"/stats", "/statistiques"},
       Match::Prefix,
       0,
       [](const std::string&) { return Done([] { Send("getstats", {}); }); }},
      {{"/refresh"}, Match::Prefix, 0, [](const std::string&) { return Done([] { Send("refresh", {}); }); }},
      {{"/rafraichir"}, Match::WholeLine, 0, [](const std::string&) { return Done([] { Send("refresh", {}); }); }},
      {{"/chatdecline"}, Match::Prefix, 0, [](const std::string&) { return Done([] { Send("dchat", {}); }); }},
      {{"/chatrefus"}, Match::WholeLine, 0, [](const std::string&) { return Done([] { Send("dchat", {}); }); }},
      {{"/chat"}, Match::Prefix, 0, [](const std::string&) { return Done([] { Send("achat", {}); }); }},
      {{"/trade", "/echange"}, Match::Prefix, 0, [](const std::string&) { return false; }},
      {{"/accept", "/accepter"}, Match::Prefix, 0, [](const std::string&) { return Done(RequestTradeAccept); }},
      {{"/decline", "/refuser"}, Match::Prefix, 0, [](const std::string&) { return Done(RequestTradeDecline); }},
      {{"/join", "/rejoindre"}, Match::Prefix, 0, [](const std::string&) { return Done(RequestPartyJoin); }},
      {{"/leave", "/quitter"}, Match::Prefix, 0, [](const std::string&) { return Done(RequestPartyLeave); }},
      {{"/daynight", "/journuit"}, Match::Prefix, 1, [](const std::string&) { return Done(ToggleNightMode); }},
      {{"/weather"},
       Match::Prefix,
       1,
       [](const std::string& l) {
         // "/weather" alone is 8 characters long: it sends nothing but still counts as handled.
         if (l.size() <= 8) return true;
         const std::string arg = From(l, 9);
         std::optional<int32_t> kind;
         if (platform::IsNumeric(arg)) {
           kind = platform::WholeNumberOf(arg);
         } else {
           const std::string word = platform::LCase(platform::Trim(arg));
           // A word that is not listed sends 0. " Pluie" is trimmed and lower-cased to "pluie" and
           // sends 1.
           kind = 0;
           if (word == "rain" || word == "pluie") kind = 1;
           if (word == "snow" || word == "neige") kind = 2;
           if (word == "thunder" || word == "orage") kind = 3;
         }
         if (kind) Send("weather", {platform::CStr(*kind)});
         return true;
       }},
      {{"\""},
       Match::Prefix,
       1,
       [](const std::string& l) {
         const std::string rest = From(l, 2);
         if (!platform::Trim(rest).empty()) SendGlobalChat(rest);
         return true;
       }},
      {{"="},
       Match::Prefix,
       1,
       [](const std::string& l) {
         const std::string rest = From(l, 2);
         if (!platform::Trim(rest).empty()) SendAdminChat(rest);
         return true;
       }},
      {{"/loc", "/position"}, Match::Prefix, 2, [](const std::string&) { return Done(RequestLocation); }},
      {{"/mapreport", "/listecarte"},
       Match::Prefix,
       2,
       [](const std::string&) { return Done([] { Send("mapreport", {}); }); }},
      {{"/setsprite"},
       Match::Prefix,
       2,
       [](const std::string& l) {
         // "/setsprite" and its blank fill 11 characters, so the number starts at the 12th. A
         // number that does not fit is ignored without a message.
         if (l.size() > 11) {
           if (const auto sprite = LeadingNumber(From(l, 12), INT32_MIN, INT32_MAX)) RequestSetOwnSprite(*sprite);
         }
         return true;
       }},
      {{"/setplayersprite"},
       Match::Prefix,
       2,
       [](const std::string& l) {
         if (l.size() > 19) {
           const auto player = LeadingNumber(platform::Mid(l, 17, 1), INT32_MIN, INT32_MAX);
           const auto sprite = LeadingNumber(From(l, 18), 0, 255);
           if (player && sprite) RequestSetPlayerSprite(platform::CStr(*player), static_cast<uint8_t>(*sprite));
         }
         return true;
       }},
      {{"/name"},
       Match::CaseSensitive,
       2,
       [](const std::string& l) {
         if (l.size() > 6 && !platform::Trim(From(l, 7)).empty()) RequestSetMotd(From(l, 7));
         return true;
       }},
      {{"/respawn"}, Match::CaseSensitive, 2, [](const std::string&) { return Done(RequestMapRespawn); }},
      {{"/rafraichircarte"}, Match::Prefix, 2, [](const std::string&) { return Done(RequestMapRespawn); }},
      {{"/motd"},
       Match::CaseSensitive,
       2,
       [](const std::string& l) {
         if (l.size() > 6 && !platform::Trim(From(l, 7)).empty()) RequestSetMotd(From(l, 7));
         return true;
       }},
      {{"/banlist"}, Match::CaseSensitive, 2, [](const std::string&) { return Done(RequestBanList); }},
      {{"/listebannis"}, Match::Prefix, 2, [](const std::string&) { return Done(RequestBanList); }},
      {{"/ban"},
       Match::BlankAfter,
       2,
       [](const std::string& l) {
         // "/ban" or "/ban " names nobody, so no request goes out, and returning false leaves
         // ChatLineText as typed.
         if (l.size() < 6) return false;
         RequestBan(From(l, 6));
         return true;
       }},
      {{"/setaccess"},
       Match::Prefix,
       4,
       [](const std::string& l) {
         // A line that ends before the name's first character (shorter than
         // 14 characters) sets nobody's access; from there on the name is
         // sent as the line holds it, blank or not.
         if (l.size() < 14) return true;
         // In "/setaccess 3 Bob" the level is the 12th character and the name starts at the 14th.
         // Only one character is read for the level, so it cannot exceed 9.
         const auto level = LeadingNumber(platform::Mid(l, 12, 1), 0, 255);
         if (level) RequestSetAccess(From(l, 14), static_cast<uint8_t>(*level));
         return true;
       }},
      {{"/destroybanlist", "/detruirebannis"},
       Match::Prefix,
       4,
       [](const std::string&) { return Done(RequestBanClear); }},
  };
  return table;
}

// Step 4: true when a row took the line; `ended` tells whether it ended
// normally.
bool RunCommand(const std::string& line, bool& ended) {
  const std::string lower = platform::LCase(line);
  // Without a local player the level is 0, which leaves only the rows open to everyone.
  const int32_t access = HasLocalPlayer() ? GetPlayerAccessLevel(LocalPlayerIndex) : 0;
  // "/comptelist" opens a staff window; below its level it is no command.
  if (OpenStaffWindowForChatLine(line)) return true;
  for (const Command& c : Commands()) {
    // A row above the player's level is passed over, not refused, so the line goes on to later
    // rows and then to Fallback. At level 0 a line starting with a double quote therefore ends up
    // as map chat, quote included.
    if (access < c.access || !Matches(c, line, lower)) continue;
    ended = c.action(line);
    return true;
  }
  return false;
}

// Step 5: the line is no command of ours.
void Fallback(const std::string& line) {
  // Trimming only serves to classify the line: map chat and "checkcommands" send it as typed,
  // outer blanks included. A blank line is dropped.
  const std::string trimmed = platform::Trim(line);
  if (trimmed.empty()) return;
  if (trimmed.front() != '/') {
    SendMapChat(line);
    return;
  }
  // Stops at MaxEmoticons or at the end of the table, whichever comes first. The match is
  // case-sensitive, and a lone "/" is never taken as an emoticon, so it goes to the server as a
  // command.
  for (int32_t i = 0; i <= MaxEmoticons && Emoticons.InRange(i); ++i) {
    const std::string command = platform::Trim(Emoticons[i].Command);
    if (command == trimmed && command != "/") {
      Send("checkemoticons", {platform::CStr(i)});
      return;
    }
  }
  Send("checkcommands", {line});
}

void ProcessEnteredLine(std::string line) {
  LookForChestOrDoor();
  // A sign uses up the line without clearing ChatLineText, unlike the steps below.
  if (ReadSignAbove()) return;
  if (SendOnChannel(line)) {
    ChatLineText.clear();
    return;
  }
  // Starts as true because a staff window takes the line without setting it; only a table row's
  // action can turn it false.
  bool ended = true;
  if (RunCommand(line, ended)) {
    if (ended) ChatLineText.clear();
    return;
  }
  Fallback(line);
  ChatLineText.clear();
}

}  // namespace

// Meant to run for each key: ChatLineText is refreshed from the box every time, but only Return
// processes the line.
void ProcessChatInput(int keyAscii) {
  FrmTobrel& f = frmTobrel();
  ChatLineText = f.txtMyTextBox.Text();
  if (keyAscii != platform::vbKeyReturn) return;
  const std::string line = ChatLineText;
  // Emptied before the line is processed, so the box is clear even if a later step fails or stops
  // to ask for a code.
  f.txtMyTextBox.SetText("");
  // A failing step (an index the server sent wrong, a number too large)
  // drops the line; the game goes on.
  (void)platform::TrapRuntimeError([&] { ProcessEnteredLine(line); });
}

void SearchAtPixel(int /*button*/, int /*shift*/, double x, double y) {
  // Pixels are rounded first and then cut into 32-pixel tiles, so x = 31.6 becomes 32 and falls in
  // column 1. Division truncates towards zero, so a click at -20 still counts as column 0.
  const double rx = std::nearbyint(x);
  const double ry = std::nearbyint(y);
  const int64_t tx = static_cast<int64_t>(std::trunc(rx / 32));
  const int64_t ty = static_cast<int64_t>(std::trunc(ry / 32));
  const auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // The clicked tile is recorded even when it lies off the map, clamped to fit int32_t. Only tiles
  // within 0..MaxMapX and 0..MaxMapY are sent to the server.
  LastClickedTileX = clamp32(tx);
  LastClickedTileY = clamp32(ty);
  if (tx >= 0 && tx <= MaxMapX && ty >= 0 && ty <= MaxMapY) {
    Send("search", {platform::CStr(tx), platform::CStr(ty)});
  }
}
