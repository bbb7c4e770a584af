// The request builders: the exact bytes each one puts on the wire.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/text.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "protocol_fixture.h"
#include "support/game_limits.h"

using testsupport::FramePacket;
using testsupport::ScriptedServer;

namespace {

// Request builders are called as the client would call them, and a scripted server at the other
// end compares what arrives with a packet framed by the test. The fixture first sizes the game
// tables and fills the local player's record, because movement requests take their values from
// there and not from arguments. Short requests run from one table over one connection, while NPC
// and craft uploads get tests of their own, since they read a whole record. Two tests also call
// builders with no connection, to pin the state they change even when nothing can be sent. The
// last test checks the framing function directly.
struct BuilderCase {
  const char* label;
  // Called only after the server is connected; building the table sends nothing.
  std::function<void()> send;
  std::string expected;
};

class BuildersTest : public ProtocolTest {
 protected:
  // The base set-up runs first, then the tables are sized, and only then are player values
  // written, since slot 3 has to exist before it is filled.
  void SetUp() override {
    ProtocolTest::SetUp();
    // The sizes must cover the highest index used below: player 3, NPC 3 and craft 2.
    SizeGameTables(testsupport::Limits({.players = 5,
                                        .items = 3,
                                        .npcs = 3,
                                        .shops = 3,
                                        .spells = 3,
                                        .maps = 3,
                                        .mapItems = 3,
                                        .lastX = 10,
                                        .lastY = 10,
                                        .emoticons = 2,
                                        .level = 0,
                                        .quests = 3,
                                        .crafts = 3}));
    // The builders find the player through this index, so it must name the same slot as the
    // setters that follow.
    LocalPlayerIndex = 3;
    SetPlayerDirection(3, DirLeft);
    SetPlayerTileX(3, 7);
    // 212 lies far past the last row, 10, and still goes out as "212": the movement packet carries
    // the stored value without limiting it to the map. It would also show a signed byte, which
    // would print as -44.
    SetPlayerTileY(3, 212);
    SetPlayerMap(3, 2);
    Players[3].Moving = MoveRun;
  }
};

// Both login codes are sent as text fields. Being digits only, they can hold neither code 0 nor
// 0xED, so framing cannot shorten or alter them.
TEST_F(BuildersTest, CheckCodesHaveTheirFixedForms) {
  EXPECT_EQ(std::string(LoginCheckCode).size(), 57u);
  EXPECT_EQ(std::string(LoginClientMarker).size(), 16u);
  EXPECT_EQ(std::string(LoginCheckCode).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(std::string(LoginClientMarker).find_first_not_of("0123456789"), std::string::npos);
  // The bounds keep the number at exactly eight decimal digits once it is turned into text.
  EXPECT_GE(ClientCheckCode, 10000000);
  EXPECT_LE(ClientCheckCode, 99999999);
}

// Most expected packets come from FramePacket, but the class list is spelled out byte by byte: ten
// letters, a 0 and 0xED make 12. That length is passed explicitly because a string built from the
// bare literal would stop at the 0.
TEST_F(BuildersTest, EachBuilderSendsItsExactBytes) {
  // The movement packet carries this code as decimal text in its third field, between the movement
  // state and the tile.
  const std::string code = std::to_string(ClientCheckCode);
  const std::vector<BuilderCase> cases = {
      // Front end.
      {"account creation, trimmed", [] { RequestAccountCreation("  arwen ", " secret  "); },
       FramePacket("newfaccountied", {"arwen", "secret"})},
      {"login: 5 fields, the 4th empty", [] { RequestLogin(" arwen ", "pw "); },
       FramePacket("logination", {"arwen", "pw", LoginCheckCode, "", LoginClientMarker})},
      {"class list", [] { RequestClassList(); }, std::string("gatglasses\0\xED", 12)},
      {"character creation", [] { RequestCharacterCreation(" Elrond ", 1, 0, 3); },
       FramePacket("addachara", {"Elrond", "1", "0", "3"})},
      {"character deletion", [] { RequestCharacterDeletion(2); }, FramePacket("delimbocharu", {"2"})},
      {"enter with character", [] { RequestEnterWithCharacter(1); }, FramePacket("usagakarim", {"1"})},
      // Chat: untrimmed.
      {"map chat keeps its spaces", [] { SendMapChat("  salut  "); }, FramePacket("saymsg", {"  salut  "})},
      {"global chat", [] { SendGlobalChat("hé"_cp); }, FramePacket("globalmsg", {"hé"_cp})},
      {"broadcast chat", [] { SendBroadcastChat("b"); }, FramePacket("broadcastmsg", {"b"})},
      {"emote chat", [] { SendEmoteChat("danse"); }, FramePacket("emotemsg", {"danse"})},
      {"guild chat", [] { SendGuildChat("g"); }, FramePacket("guildemsg", {"g"})},
      {"admin chat", [] { SendAdminChat("a"); }, FramePacket("adminmsg", {"a"})},
      {"private chat: target first", [] { SendPrivateChat("bonjour toi", "Arwen"); },
       FramePacket("playermsg", {"Arwen", "bonjour toi"})},
      // Movement, from the local player's record.
      {"movement", [] { SendMovement(); }, FramePacket("playermove", {"2", "2", code, "7", "212"})},
      {"facing", [] { SendFacing(); }, FramePacket("playerdir", {"2"})},
      {"map edge", [] { SendMapEdgeRequest(); }, FramePacket("requestnewmap", {"2"})},
      // Items and lists.
      {"use item", [] { RequestUseItem(24); }, FramePacket("USEITEM", {"24"})},
      {"drop a non-stackable item", [] { RequestDropItem("5", 0); }, FramePacket("MAPDROPITEM", {"5", "0"})},
      {"online list", [] { RequestOnlineList(); }, FramePacket("ONLINELIST")},
      {"own stats", [] { RequestOwnStats(); }, FramePacket("GETSTATS")},
      {"other stats", [] { RequestOtherStats("Bob"); }, FramePacket("GETOTHERSTATS", {"Bob"})},
      {"admin help", [] { RequestAdminHelp(); }, FramePacket("GETADMINHELP")},
      {"who is online", [] { RequestWhosOnline(); }, FramePacket("WHOSONLINE")},
      {"trade accept", [] { RequestTradeAccept(); }, FramePacket("ATRADE")},
      {"trade decline", [] { RequestTradeDecline(); }, FramePacket("DTRADE")},
      {"party join", [] { RequestPartyJoin(); }, FramePacket("JOINPARTY")},
      {"party leave", [] { RequestPartyLeave(); }, FramePacket("LEAVEPARTY")},
      // Staff.
      {"warp me to", [] { RequestWarpMeTo("Bob"); }, FramePacket("WARPMETO", {"Bob"})},
      {"warp to me", [] { RequestWarpToMe("Bob"); }, FramePacket("WARPTOME", {"Bob"})},
      {"warp to map", [] { RequestWarpToMap(-1); }, FramePacket("WARPTO", {"-1"})},
      {"set access", [] { RequestSetAccess("Bob", 5); }, FramePacket("SETACCESS", {"Bob", "5"})},
      {"set own sprite", [] { RequestSetOwnSprite(58); }, FramePacket("SETSPRITE", {"58"})},
      {"set own name", [] { RequestSetOwnName("Nouveau"); }, FramePacket("SETNAME", {"Nouveau"})},
      {"player info", [] { RequestPlayerInfo("Bob"); }, FramePacket("PLAYERINFOREQUEST", {"Bob"})},
      {"kick", [] { RequestKick("Bob"); }, FramePacket("KICKPLAYER", {"Bob"})},
      {"ban", [] { RequestBan("Bob"); }, FramePacket("BANPLAYER", {"Bob"})},
      {"warning", [] { RequestWarning("Bob"); }, FramePacket("averto", {"Bob"})},
      {"second warning", [] { RequestSecondWarning("Bob"); }, FramePacket("averto2", {"Bob"})},
      {"ban list", [] { RequestBanList(); }, FramePacket("BANLIST")},
      {"ban clear", [] { RequestBanClear(); }, FramePacket("BANDESTROY")},
      {"map respawn", [] { RequestMapRespawn(); }, FramePacket("MAPRESPAWN")},
      {"location", [] { RequestLocation(); }, FramePacket("REQUESTLOCATION")},
      {"motd", [] { RequestSetMotd(" Bienvenue "); }, FramePacket("SETMOTD", {" Bienvenue "})},
      {"player sprite, byte", [] { RequestSetPlayerSprite("Bob", 200); },
       FramePacket("SETPLAYERSPRITE", {"Bob", "200"})},
      {"player name, unchanged", [] { RequestSetPlayerName(" Bob", "Robert "); },
       FramePacket("SETPLAYERNAME", {" Bob", "Robert "})},
      {"strength", [] { RequestSetPlayerStr("Bob", 1); }, FramePacket("SETPLAYERSTR", {"Bob", "1"})},
      {"defence", [] { RequestSetPlayerDef("Bob", 2); }, FramePacket("SETPLAYERDEF", {"Bob", "2"})},
      {"speed", [] { RequestSetPlayerVit("Bob", 3); }, FramePacket("SETPLAYERVIT", {"Bob", "3"})},
      {"magic", [] { RequestSetPlayerMagi("Bob", 4); }, FramePacket("SETPLAYERMAGI", {"Bob", "4"})},
      {"pk", [] { RequestSetPlayerPk("Bob", 0); }, FramePacket("SETPLAYERPK", {"Bob", "0"})},
      {"level", [] { RequestSetPlayerLevel("Bob", 99); }, FramePacket("SETPLAYERNIVEAU", {"Bob", "99"})},
      {"experience", [] { RequestSetPlayerExp("Bob", -2147483647 - 1); },
       FramePacket("SETPLAYEREXP", {"Bob", "-2147483648"})},
      {"points", [] { RequestSetPlayerPoints("Bob", 2147483647); },
       FramePacket("SETPLAYERPOINT", {"Bob", "2147483647"})},
      {"max hp", [] { RequestSetPlayerMaxHp("Bob", 500); }, FramePacket("SETPLAYERMAXPV", {"Bob", "500"})},
      {"max mp", [] { RequestSetPlayerMaxMp("Bob", 250); }, FramePacket("SETPLAYERMAXPM", {"Bob", "250"})},
      // A framing byte in a text field cannot cut or end the packet: the
      // field ends at code 0, 0xED becomes '?'.
      {"0xED in a chat line", [] { SendMapChat("aqu\xED y ya"); }, FramePacket("saymsg", {"aqu? y ya"})},
      {"byte 0 in a name", [] { RequestKick(std::string("Bo\0b", 4)); }, FramePacket("KICKPLAYER", {"Bo"})},
      {"framing bytes in both private chat fields",
       [] {
         // The literal is split after \xED because a hex escape takes in following hex digits, and
         // 'a' is one. The four bytes are 0xED, 'a', 0, 0xED: the first becomes '?', the text ends
         // at the 0, and "?a" remains. The target "t?" comes first on the wire although it is the
         // second argument.
         SendPrivateChat(std::string("\xED"
                                     "a\0\xED",
                                     4),
                         "t\xED");
       },
       FramePacket("playermsg", {"t?", "?a"})},
      {"code 0 first: empty field", [] { RequestBan(std::string("\0Bob", 4)); }, FramePacket("BANPLAYER", {""})},
  };
  ScriptedServer server;
  ConnectTo(server);
  // All cases share one connection, so each packet is checked before the next builder runs.
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.send();
    EXPECT_TRUE(server.ExpectBytes(c.expected));
  }
  // Bytes sent after the last packet would meet no further comparison, so silence is checked
  // separately.
  EXPECT_TRUE(server.ExpectNothing(20));
}

// The map noted is the one the player stands on, not the destination: the third request asks for
// map 9 while the player is on 5, and 5 is expected.
TEST_F(BuildersTest, WarpsNoteTheMapTheyLeave) {
  const std::vector<std::function<void()>> warps = {[] { RequestWarpMeTo("Bob"); }, [] { RequestWarpToMe("Bob"); },
                                                    [] { RequestWarpToMap(9); }};
  int32_t map = 2;
  for (const auto& warp : warps) {
    // The number rises before each call, giving 3, 4 and 5, so a value left by an earlier warp
    // cannot match.
    SetPlayerMap(3, ++map);
    // Cleared so that a builder which notes nothing fails with 0.
    WarpOriginMap = 0;
    // Not connected: nothing is sent, the origin is noted all the same.
    warp();
    EXPECT_EQ(WarpOriginMap, map);
  }
}

// The upload holds 18 leading fields, then three for each of ten drop slots, 48 in all. The talk
// text loses its outer spaces, unlike chat lines.
TEST_F(BuildersTest, NpcUploadCarriesTheWholeRecord) {
  NpcRecord& npc = Npcs[2];
  npc.Name = "Gobelin";
  npc.TalkText = "  Grr  ";
  npc.Sprite = 12;
  npc.RespawnSeconds = 30;
  npc.Behaviour = NpcGuard;
  npc.Range = 6;
  npc.Strength = 1;
  npc.Defence = 2;
  npc.Speed = 3;
  npc.Magic = 4;
  npc.LargeSprite = 0;
  npc.MaxHp = 120;
  npc.ExpGiven = 45;
  npc.SpawnPeriod = SpawnNight;
  npc.BehaviourNumber = 7;
  // The two flags travel as numbers: true is "-1" and false is "0".
  npc.Invincible = FlagTrue;
  npc.Flying = FlagFalse;
  // The record order is item, amount, chance, but the packet puts the chance first: {11, 3, 50}
  // goes out as 50, 11, 3. Filling slots 1 and 10 checks both ends of the list.
  npc.Drops[1] = NpcDropRecord{11, 3, 50};  // item, amount, chance
  npc.Drops[10] = NpcDropRecord{99, 1, 1000};
  std::vector<std::string> fields = {"2", "Gobelin", "Grr", "12",  "30", "4", "6", "1",  "2",
                                     "3", "4",       "0",   "120", "45", "2", "7", "-1", "0"};
  fields.insert(fields.end(), {"50", "11", "3"});
  // Unused slots are still sent as three zeros, so later drops keep their position in the packet.
  for (int i = 2; i <= 9; ++i) fields.insert(fields.end(), {"0", "0", "0"});
  fields.insert(fields.end(), {"1000", "99", "1"});
  // Checks the test's own list, 18 + 10 * 3, before it is compared with the upload.
  ASSERT_EQ(fields.size(), 48u);

  ScriptedServer server;
  ConnectTo(server);
  UploadNpcDefinition(2);
  EXPECT_TRUE(server.ExpectBytes(FramePacket("SAVENPC", fields)));
}

TEST_F(BuildersTest, CraftUploadCarriesTheRecordThenEmptiesIt) {
  // A function rather than plain assignments, because each upload empties the record and the
  // second one needs it filled again.
  auto fill = [] {
    CraftRecord& craft = Crafts[1];
    // The name is trimmed on the wire, while the description below keeps its spaces.
    craft.Name = " Epée "_cp;
    craft.LevelRequired = 10;
    craft.ResultItem = 3;
    craft.ResultQuantity = 2;
    craft.Description = " Une lame ";
    craft.IngredientCount = 2;
    craft.ShownInShop = 1;
    craft.OnlyMap = 0;
    craft.IngredientItem[1] = 5;
    craft.IngredientQuantity[1] = 4;
    craft.IngredientItem[2] = 6;
    craft.IngredientQuantity[2] = 1;
  };
  std::vector<std::string> fields = {"1", "Epée"_cp, "10", "3", "2", " Une lame ", "2", "1", "0", "5", "4", "6", "1"};
  // The ingredient count is 2, yet all ten pairs of item and quantity are sent: 9 leading fields
  // and 20 for the pairs make 29.
  for (int i = 3; i <= 10; ++i) fields.insert(fields.end(), {"0", "0"});
  ASSERT_EQ(fields.size(), 29u);

  // Not connected: nothing goes out, the record is emptied all the same.
  fill();
  UploadCraftDefinition(1);
  EXPECT_EQ(Crafts[1].LevelRequired, 0);
  EXPECT_EQ(Crafts[1].IngredientItem[1], 0);

  ScriptedServer server;
  ConnectTo(server);
  // Without this second fill the connected upload would send the emptied record.
  fill();
  UploadCraftDefinition(1);
  EXPECT_TRUE(server.ExpectBytes(FramePacket("SAVECRAFT", fields)));
  // Checked after the bytes: the packet carried the old values, so emptying comes after they are
  // read.
  EXPECT_EQ(Crafts[1].ResultItem, 0);
  EXPECT_EQ(Crafts[1].Description, "");
}

// A definition whose fixed-length name was never written (all code 0) goes
// out with an empty name field; one written with trailing spaces and then
// code 0 in its unwritten tail is cut and trimmed.
TEST_F(BuildersTest, UnwrittenNamesUploadAsEmptyFields) {
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_EQ(Npcs[3].Name.View(), "");
  UploadNpcDefinition(3);
  std::vector<std::string> npcFields = {"3", "", ""};
  // Adds "0" only behind the three fields given, so the number and two empty texts stay in front
  // of 45 zeros.
  npcFields.resize(48, "0");
  EXPECT_TRUE(server.ExpectBytes(FramePacket("SAVENPC", npcFields)));

  ASSERT_EQ(Crafts[2].Name.View(), "");
  UploadCraftDefinition(2);
  // The sixth field is the description, a text, so it is empty where the numbers around it are
  // "0".
  std::vector<std::string> craftFields = {"2", "", "0", "0", "0", ""};
  craftFields.resize(29, "0");
  EXPECT_TRUE(server.ExpectBytes(FramePacket("SAVECRAFT", craftFields)));

  // A name typed into part of a record that was never written.
  std::memset(Crafts[2].Name.Data(), 0, decltype(Crafts[2].Name)::Width);
  // Copies three letters and two spaces without a terminator; the zeros set just before form the
  // tail. The text is cut at the first 0, leaving "Arc  ", and then trimmed to "Arc". Trimming
  // alone would not reach the spaces, as the zeros stand behind them.
  std::memcpy(Crafts[2].Name.Data(), "Arc  ", 5);
  UploadCraftDefinition(2);
  // Only the name changes, since the rest of the record is still zero or empty.
  craftFields[1] = "Arc";
  EXPECT_TRUE(server.ExpectBytes(FramePacket("SAVECRAFT", craftFields)));
}

TEST_F(BuildersTest, MakePacketFramesNamesTextsAndNumbers) {
  // 7 letters, a 0, 3 letters, a 0 and the end byte make 13.
  EXPECT_EQ(MakePacket("needmap", "yes"), std::string("needmap\0yes\0\xED", 13));
  // With no fields, the name still gets its 0 before the end byte.
  EXPECT_EQ(MakePacket("x"), std::string("x\0\xED", 3));
  // Integers of both widths and a string mix in one call; the minus sign is kept, and 0xED in the
  // text is replaced so that it cannot end the packet early.
  EXPECT_EQ(MakePacket("n", -7, std::string("a\xED"), int64_t{0}), FramePacket("n", {"-7", "a?", "0"}));
}

}  // namespace
