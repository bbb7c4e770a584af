// The local player's steps under the tile rules, the packets they send, and
// the pixel stepping of players and NPCs, against a scripted server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "area_reveal/modAreaReveal.h"
#include "engine/modDatabase.h"
#include "engine/modMovement.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "support/game_limits.h"
#include "support/scripted_server.h"
#include "windows/frmTobrel.h"

using testsupport::FramePacket;
using testsupport::ScriptedServer;

namespace {

// Slot numbers here start at 1. A LocalPlayerIndex of 0 means there is no local player, and the
// bad position test below relies on that.
constexpr int32_t kMe = 1;
constexpr int32_t kMap = 1;
// The third field of a "playermove" packet. Taken from the client's own constant, so the expected
// bytes follow it when it changes.
const std::string kCode = std::to_string(ClientCheckCode);

// The key flags are globals that outlive a test. One left held would steer the next case, so
// SetUp, TearDown and several loops clear them all together.
void ReleaseKeys() { KeyUpHeld = KeyDownHeld = KeyLeftHeld = KeyRightHeld = KeyShiftHeld = KeyCtrlHeld = false; }

// Connects the real client code to a scripted server on this machine. A test sets the key flags
// and the global records, calls the movement functions directly, then compares both the records
// and the bytes that reached the server. The globals are shared by all tests, so SetUp puts them
// into a known state.
class MovementTest : public ::testing::Test {
 protected:
  // The order matters: the tables are sized before any player field is written, because sizing
  // re-creates the records, and the server exists before its port is copied to the socket. The
  // player ends up at (5, 5) on map 1, facing left.
  void SetUp() override {
    responder_ = std::make_unique<platform::headless::DialogResponder>();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kavren-movement-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/Maps");
    std::filesystem::create_directories(folder_ + "/Config");
    platform::SetAppPath(folder_);
    // An empty handler, so that a request to end the program does not take the test run down with
    // it.
    platform::SetEndProgramHandler([](int) {});
    MapLoading = false;
    ReleaseKeys();
    AreaUncovered = false;
    CloseSocket();
    // Ten by ten tiles, so the last column and row are 9, and nine player slots.
    SizeGameTables(Limits(10, 9));

    LocalPlayerIndex = kMe;
    SetPlayerName(kMe, "Arwen");
    SetPlayerMap(kMe, kMap);
    SetPlayerTileX(kMe, 5);
    SetPlayerTileY(kMe, 5);
    SetPlayerDirection(kMe, DirLeft);
    ClearMapNpcs();

    server_ = std::make_unique<ScriptedServer>();
    platform::Socket& socket = frmTobrel().Socket;
    socket.RemoteHost = ScriptedServer::kHost;
    socket.RemotePort = server_->Port();
    ASSERT_TRUE(OpenConnection());
    ASSERT_TRUE(server_->WaitForClient());
  }

  // Undoes the globals that SetUp and the tests touch. The client's socket is closed before the
  // server is destroyed, and the folder goes last; the error code overload keeps a failed removal
  // from throwing.
  void TearDown() override {
    ReleaseKeys();
    MapLoading = false;
    AreaUncovered = false;
    CloseSocket();
    server_.reset();
    platform::SetEndProgramHandler({});
    responder_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Maps of `tiles` x `tiles`, four players, five items.
  static GameLimits Limits(int32_t tiles, int32_t players) {
    // The limits hold the last index and not the count: 10 tiles give lastX and lastY 9, the edge
    // coordinates used in the edge test.
    return testsupport::Limits({.players = players,
                                .items = 5,
                                .npcs = 3,
                                .shops = 3,
                                .spells = 3,
                                .maps = 3,
                                .mapItems = 3,
                                .lastX = tiles - 1,
                                .lastY = tiles - 1,
                                .level = 50});
  }

  // Checks that the client sent exactly `expected` since the last check:
  // a marker packet sent now must follow it directly.
  ::testing::AssertionResult Sent(const std::string& expected) {
    // The marker makes "nothing was sent" testable without waiting for a timeout: with an empty
    // `expected`, the marker itself must be the next thing the server reads. Any extra packet
    // would stand before it and fail the comparison.
    SendPacket(MakePacket("marker"));
    return server_->ExpectBytes(expected + FramePacket("marker"));
  }

  // Gives the local player a mount in inventory slot `slot` (worn as armour).
  static void GiveMount(int32_t slot, int32_t item, int32_t bonus) {
    // What makes worn armour a mount is the item's type; the bonus is a percentage in Param2. The
    // worn field holds the inventory slot and not the item number, so the item must be put into
    // that same slot.
    Items[item].Type = ItemSpeed;
    Items[item].Param2 = bonus;
    SetPlayerInventoryItem(kMe, slot, item);
    SetPlayerWornArmorSlot(kMe, slot);
  }

  // The live NPCs are not re-created by "maxinfo".
  static void ClearMapNpcs() {
    // Sizing the tables leaves old NPCs standing, so a loop over cases must call this as well. A
    // cleared record has no NpcNum and counts as an empty slot.
    for (MapNpcRecord& n : MapNpcs) n = MapNpcRecord{};
  }

  // The reference points into the map tables. Fetch it again after SizeGameTables or a "maxinfo"
  // packet, which re-create them.
  static TileRecord& Tile(int32_t x, int32_t y) { return Maps[kMap].Tiles(x, y); }

  std::unique_ptr<platform::headless::DialogResponder> responder_;
  // Held by pointer so that TearDown can choose the moment it goes: after the client has closed
  // its end.
  std::unique_ptr<ScriptedServer> server_;
  std::string folder_;
};

// The packet that tells the server of a turn without a step.
std::string Dir(int32_t d) { return FramePacket("playerdir", {std::to_string(d)}); }

// ---------------------------------------------------------------------------
// The step check
// ---------------------------------------------------------------------------

struct RuleCase {
  // One target tile and what a step onto it must do. Each case runs twice, once facing left
  // already and once turning.
  const char* label;
  uint8_t attribute;
  bool allowed;
  // Counts "playerdir" packets in the turning run alone; the run that faces left already expects
  // none.
  int playerdirs;  // when the facing changed (none when it did not)
  // Seen through AreaUncovered: the test sets it before the step, and the reveal clears it.
  bool revealRuns;
  // Extra state for the case, run after the common set-up. The empty default lets simple rows
  // leave it out.
  std::function<void()> arrange = [] {};
};

// A step left from (5, 5) towards (4, 5). The facing changes when the
// player faced down before, and not when he faced left.
TEST_F(MovementTest, TileRulesByAttributeAndFacing) {
  // The rows show where the check stops. The no-mount, level and guild gates decide before the
  // reveal, admitted or not. A class gate stops there only when it admits; a refusal goes on to
  // the reveal and to whoever stands on the tile, which is why some rows expect two turns.
  const std::vector<RuleCase> cases = {
      {"plain tile", TileNone, true, 0, true},
      {"wall", TileBlocked, false, 1, false},
      {"sign", TileSign, false, 1, false},
      {"blocked area tile", TileCoverAreaBlocked, false, 1, false},
      {"warp", TileWarp, true, 0, true},
      {"decor", TileSpriteDecor, true, 0, true},
      {"unknown attribute", 99, true, 0, true},
      {"covered area", TileCoverArea, true, 0, true},
      {"no-mount tile on foot: allowed, and the turn is still told", TileNoMount, true, 1, false},
      {"no-mount tile on a mount", TileNoMount, false, 1, false, [] { GiveMount(24, 5, 10); }},
      {"no-mount tile, armour that is no mount", TileNoMount, true, 1, false,
       [] {
         // Item 2 is worn, but its type was not set to ItemSpeed, so wearing armour alone does not
         // count as riding.
         SetPlayerInventoryItem(kMe, 3, 2);
         SetPlayerWornArmorSlot(kMe, 3);
       }},
      {"level gate reached", TileLevelGate, true, 1, false,
       [] {
         // The bound is inclusive: level 12 passes a gate of 12, and level 11 in the next row does
         // not.
         Tile(4, 5).Value1 = 12;
         Players[kMe].Level = 12;
       }},
      {"level gate not reached", TileLevelGate, false, 1, false,
       [] {
         Tile(4, 5).Value1 = 12;
         Players[kMe].Level = 11;
       }},
      {"guild gate, same guild with spaces", TileGuildGate, true, 1, false,
       [] {
         // Spaces around either name are ignored: " Lames " and "Lames  " both come down to
         // "Lames". Letter case still counts, as the next row shows.
         Tile(4, 5).Texts.Set(0, " Lames ");
         SetPlayerGuild(kMe, "Lames  ");
       }},
      {"guild gate, letter case differs", TileGuildGate, false, 1, false,
       [] {
         Tile(4, 5).Texts.Set(0, "lames");
         SetPlayerGuild(kMe, "Lames");
       }},
      {"guild gate, both empty", TileGuildGate, true, 1, false},
      {"class gate admits class 3 whoever stands on it", TileClassGate, true, 0, false,
       [] {
         // The admitted class may stand in Value2 while Value1 stays 0; the refusing rows below
         // use Value1.
         Tile(4, 5).Value2 = 3;
         SetPlayerClass(kMe, 3);
         // The same NPC would block a plain tile. An admitting class gate answers before the check
         // for occupants is reached.
         MapNpcs[1].NpcNum = 1;
         MapNpcs[1].TileX = 4;
         MapNpcs[1].TileY = 5;
       }},
      {"class gate refuses another class", TileClassGate, false, 1, true,
       [] {
         Tile(4, 5).Value1 = 3;
         SetPlayerClass(kMe, 1);
       }},
      {"refused class gate with a player on it: two turns", TileClassGate, false, 2, true,
       [] {
         // The first turn comes from the gate's refusal, the second from the player found on the
         // tile, since the refusal does not end the check.
         Tile(4, 5).Value1 = 3;
         SetPlayerClass(kMe, 1);
         // The name is what makes slot 2 count as a player; the row with an empty player slot sets
         // map and tile but no name.
         SetPlayerName(2, "Boromir");
         SetPlayerMap(2, kMap);
         SetPlayerTileX(2, 4);
         SetPlayerTileY(2, 5);
       }},
      {"closed door", TileDoor, false, 1, true},
      {"closed door with an NPC in it: two turns", TileDoorAlt, false, 2, true,
       [] {
         MapNpcs[15].NpcNum = 2;
         MapNpcs[15].TileX = 4;
         MapNpcs[15].TileY = 5;
       }},
      {"closed code door", TileCodeDoor, false, 1, true},
      {"open door, even with an NPC in it", TileDoor, true, 0, true,
       [] {
         // With the flag set, the door admits at once and the NPC on it is not considered.
         TileOpenFlags(4, 5) = 1;
         MapNpcs[2].NpcNum = 1;
         MapNpcs[2].TileX = 4;
         MapNpcs[2].TileY = 5;
       }},
      {"closed chest", TileChest, false, 1, true},
      {"open chest still refuses, silently", TileChest, false, 0, true, [] { TileOpenFlags(4, 5) = 1; }},
      {"another player on the tile", TileNone, false, 1, true,
       [] {
         // Slot 4 is the last one under Limits(10, 4), so a search that stopped one short would
         // miss this player.
         SetPlayerName(4, "Gimli");
         SetPlayerMap(4, kMap);
         SetPlayerTileX(4, 4);
         SetPlayerTileY(4, 5);
       }},
      {"a player on that tile of another map", TileNone, true, 0, true,
       [] {
         SetPlayerName(4, "Gimli");
         // Same tile but map 2, so the map must be compared as well as the position.
         SetPlayerMap(4, 2);
         SetPlayerTileX(4, 4);
         SetPlayerTileY(4, 5);
       }},
      {"an empty player slot on that tile", TileNone, true, 0, true,
       [] {
         SetPlayerMap(3, kMap);
         SetPlayerTileX(3, 4);
         SetPlayerTileY(3, 5);
       }},
      {"an NPC in the middle of its step into the tile", TileNone, false, 1, true,
       [] {
         // An NPC's tile changes when its step begins, while the offset of 32 still shows it one
         // tile further right. Occupancy goes by the tile, so the target is taken already.
         MapNpcs[7].NpcNum = 3;
         MapNpcs[7].TileX = 4;
         MapNpcs[7].TileY = 5;
         MapNpcs[7].XOffset = 32;
         MapNpcs[7].Moving = MoveWalk;
       }},
      {"an empty NPC slot on the tile", TileNone, true, 0, true,
       [] {
         // NpcNum stays 0, so the position left in the slot must not block.
         MapNpcs[7].TileX = 4;
         MapNpcs[7].TileY = 5;
       }},
  };
  for (const RuleCase& c : cases) {
    for (const bool turning : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.label << (turning ? ", turning" : ", facing left already"));
      // New tables for each run, so that levels, guilds, items and door flags of one case do not
      // leak into the next. This wipes the local player too, hence the fields set again below.
      SizeGameTables(Limits(10, 4));
      ClearMapNpcs();
      SetPlayerName(kMe, "Arwen");
      SetPlayerMap(kMe, kMap);
      SetPlayerTileX(kMe, 5);
      SetPlayerTileY(kMe, 5);
      SetPlayerDirection(kMe, turning ? DirDown : DirLeft);
      // Set before arrange(), which may add values, texts or an open flag for the same tile.
      Tile(4, 5).Attribute = c.attribute;
      Tile(4, 5).Over1 = 9;  // a covered target with a picture opens
      c.arrange();
      // An open area is closed by any step that reaches the reveal (the map
      // has no cache file, so only the flag shows it).
      AreaUncovered = true;
      KeyLeftHeld = true;

      StartPlayerStep();
      std::string expected;
      // A refused class gate with a player on it gives two turn packets when turning and none when
      // facing left already.
      for (int i = 0; turning && i < c.playerdirs; ++i) expected += Dir(DirLeft);
      // Fields: direction 2 (left), mode 1 (walk), the check code, then the tile being left. It is
      // (5, 5) and not the target (4, 5).
      if (c.allowed) expected += FramePacket("playermove", {"2", "1", kCode, "5", "5"});
      EXPECT_TRUE(Sent(expected));
      // The facing changes even when the step is refused.
      EXPECT_EQ(GetPlayerDirection(kMe), DirLeft);
      EXPECT_EQ(!AreaUncovered, c.revealRuns);
      // The tile changes at once and the offset makes up the difference: 4 * 32 + 32 = 160, the
      // same pixel as tile 5. ProcessPlayerStep then works the offset down to 0.
      EXPECT_EQ(GetPlayerTileX(kMe), c.allowed ? 4 : 5);
      EXPECT_EQ(Players[kMe].XOffset, c.allowed ? 32 : 0);
      EXPECT_EQ(Players[kMe].Moving, c.allowed ? MoveWalk : MoveNone);
      EXPECT_EQ(MapLoading, c.allowed && c.attribute == TileWarp);
      // A warp leaves this set, and no step starts while it is, so the next case would fail
      // without the reset.
      MapLoading = false;
    }
  }
}

// A step off the map becomes a request for the neighbour, or just a turn when there is none.
TEST_F(MovementTest, EdgesTurnAndAskForTheNeighbourMapOnlyThroughALink) {
  struct EdgeCase {
    const char* label;
    int32_t x, y;
    // Pointers to the key flag and to the link field let one loop body serve all four edges.
    bool* key;
    int32_t MapRecord::*link;
    int32_t linkValue;
    int32_t direction;
  };
  const std::vector<EdgeCase> cases = {
      {"top edge, no link", 5, 0, &KeyUpHeld, &MapRecord::UpMap, 0, DirUp},
      {"bottom edge, no link", 5, 9, &KeyDownHeld, &MapRecord::DownMap, 0, DirDown},
      {"left edge, a negative link", 0, 5, &KeyLeftHeld, &MapRecord::LeftMap, -4, DirLeft},
      {"right edge, link 7", 9, 5, &KeyRightHeld, &MapRecord::RightMap, 7, DirRight},
      {"top edge, link 2", 5, 0, &KeyUpHeld, &MapRecord::UpMap, 2, DirUp},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.label);
    ReleaseKeys();
    MapLoading = false;
    SetPlayerTileX(kMe, c.x);
    SetPlayerTileY(kMe, c.y);
    // Starts from a facing other than the expected one, so that the turn can be seen.
    SetPlayerDirection(kMe, c.direction == DirLeft ? DirRight : DirLeft);
    Maps[kMap].*c.link = c.linkValue;
    *c.key = true;
    // A later key that would allow a step is not looked at.
    if (c.key == &KeyUpHeld) KeyLeftHeld = true;

    StartPlayerStep();
    EXPECT_EQ(GetPlayerDirection(kMe), c.direction);
    EXPECT_EQ(Players[kMe].Moving, MoveNone);
    EXPECT_EQ(GetPlayerTileX(kMe), c.x);
    EXPECT_EQ(GetPlayerTileY(kMe), c.y);
    // Zero and negative links both mean no neighbour: -4 on the left edge gives a turn and no
    // request.
    const bool linked = c.linkValue > 0;
    EXPECT_EQ(MapLoading, linked);
    // The request carries the direction and not the map number: link 7 on the right edge sends 3.
    // Without a link nothing goes out, not even the turn, though the facing has changed locally.
    EXPECT_TRUE(Sent(linked ? FramePacket("requestnewmap", {std::to_string(c.direction)}) : ""));
    // While the neighbour map loads, no step starts.
    StartPlayerStep();
    EXPECT_TRUE(Sent(""));
    // The tables are not re-created between these cases, so a link left behind would still hold in
    // later ones.
    Maps[kMap].*c.link = 0;
  }
}

TEST_F(MovementTest, CastFreezeHoldsForOneSecondAfterTheCast) {
  platform::FakeClock clock;
  KeyLeftHeld = true;
  Players[kMe].CastFreeze = 1;
  // Exactly 1000 ms after the cast the freeze still holds; it takes 1001 ms to pass.
  Players[kMe].AttackTimer = clock.Now() - 1000;
  EXPECT_FALSE(IsStepAllowed());
  EXPECT_EQ(Players[kMe].CastFreeze, 1);
  clock.Advance(1);
  EXPECT_TRUE(IsStepAllowed());
  // The check itself clears the flag once the time is over; nothing else has run in between.
  EXPECT_EQ(Players[kMe].CastFreeze, 0);
  EXPECT_TRUE(Sent(""));
}

TEST_F(MovementTest, AStepUnderWayOrNoKeyStartsNothing) {
  Players[kMe].Moving = MoveWalk;
  KeyLeftHeld = true;
  // A step under way refuses the next one even with a direction key held. This is what keeps steps
  // apart while the key stays down.
  EXPECT_FALSE(IsStepAllowed());
  StartPlayerStep();
  Players[kMe].Moving = MoveNone;
  KeyLeftHeld = false;
  KeyShiftHeld = true;  // Shift alone is no direction
  StartPlayerStep();
  // Covers both calls above: neither the busy player nor Shift alone may have sent anything.
  EXPECT_TRUE(Sent(""));
  EXPECT_EQ(GetPlayerTileX(kMe), 5);
}

TEST_F(MovementTest, AStepUpFromFiveFiveSendsTheTileItLeaves) {
  SetPlayerDirection(kMe, DirUp);
  KeyUpHeld = true;
  StartPlayerStep();
  // The packet names row 5 although the player is on row 4 afterwards: it reports where the step
  // starts.
  EXPECT_TRUE(Sent(FramePacket("playermove", {"0", "1", kCode, "5", "5"})));
  EXPECT_EQ(GetPlayerTileX(kMe), 5);
  EXPECT_EQ(GetPlayerTileY(kMe), 4);
  EXPECT_EQ(Players[kMe].YOffset, 32);
  EXPECT_EQ(Players[kMe].XOffset, 0);
  EXPECT_EQ(Players[kMe].Moving, MoveWalk);
  // The frame flips between 0 and 2 from step to step. A fresh record has 0 and becomes 2 here;
  // the next test starts at 2 and expects 0.
  EXPECT_EQ(Players[kMe].StepFrame, 2);
}

TEST_F(MovementTest, EachDirectionWalkingAndRunning) {
  struct StepCase {
    bool* key;
    bool run;
    // The expected tile and offsets after the step began. The offset points back against the
    // direction: +32 for up and left, -32 for down and right.
    int32_t direction, x, y, xOffset, yOffset;
  };
  const std::vector<StepCase> cases = {
      {&KeyUpHeld, false, DirUp, 5, 4, 0, 32},
      {&KeyDownHeld, true, DirDown, 5, 6, 0, -32},
      {&KeyLeftHeld, true, DirLeft, 4, 5, 32, 0},
      {&KeyRightHeld, false, DirRight, 6, 5, -32, 0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.direction);
    ReleaseKeys();
    SetPlayerTileX(kMe, 5);
    SetPlayerTileY(kMe, 5);
    SetPlayerDirection(kMe, c.direction);
    // The previous case left the player in mid-step. Without clearing Moving, the next step would
    // be refused.
    Players[kMe].XOffset = Players[kMe].YOffset = 0;
    Players[kMe].Moving = MoveNone;
    Players[kMe].StepFrame = 2;
    *c.key = true;
    KeyShiftHeld = c.run;
    StartPlayerStep();
    // Shift turns mode 1 into 2. It alters the pixels per call later, not the tile or the starting
    // offset.
    const std::string mode = c.run ? "2" : "1";
    EXPECT_TRUE(Sent(FramePacket("playermove", {std::to_string(c.direction), mode, kCode, "5", "5"})));
    EXPECT_EQ(Players[kMe].Moving, c.run ? MoveRun : MoveWalk);
    EXPECT_EQ(GetPlayerTileX(kMe), c.x);
    EXPECT_EQ(GetPlayerTileY(kMe), c.y);
    EXPECT_EQ(Players[kMe].XOffset, c.xOffset);
    EXPECT_EQ(Players[kMe].YOffset, c.yOffset);
    EXPECT_EQ(Players[kMe].StepFrame, 0);
  }
}

TEST_F(MovementTest, TurningThenSteppingSendsTheTurnFirstOnlyWhereTheRuleSaysSo) {
  // A plain tile: the step alone tells the server the new facing.
  SetPlayerDirection(kMe, DirDown);
  KeyLeftHeld = true;
  StartPlayerStep();
  EXPECT_TRUE(Sent(FramePacket("playermove", {"2", "1", kCode, "5", "5"})));
  // A level gate that admits the player: the turn is sent before the step.
  Players[kMe].XOffset = 0;
  // Ends the first step by hand. The player now stands at (4, 5), so the gate goes on (3, 5) and
  // the second packet names column 4.
  Players[kMe].Moving = MoveNone;
  SetPlayerDirection(kMe, DirDown);
  // Value1 stays 0, so the level gate lets the player through.
  Tile(3, 5).Attribute = TileLevelGate;
  StartPlayerStep();
  EXPECT_TRUE(Sent(Dir(DirLeft) + FramePacket("playermove", {"2", "1", kCode, "4", "5"})));
}

TEST_F(MovementTest, AWarpTileStopsFurtherStepsUntilTheMapArrives) {
  Tile(4, 5).Attribute = TileWarp;
  KeyLeftHeld = true;
  StartPlayerStep();
  EXPECT_TRUE(Sent(FramePacket("playermove", {"2", "1", kCode, "5", "5"})));
  EXPECT_TRUE(MapLoading);
  EXPECT_EQ(GetPlayerTileX(kMe), 4);
  // The step is finished by hand, so that the pending map is the one thing left that can stop the
  // next step.
  Players[kMe].XOffset = 0;
  Players[kMe].Moving = MoveNone;
  StartPlayerStep();
  EXPECT_TRUE(Sent(""));
}

TEST_F(MovementTest, SteppingIntoARoofedRoomOpensItAndSteppingOutClosesIt) {
  // A room of roofed tiles left of the player, its door at (4, 5).
  for (int32_t y = 3; y <= 7; ++y) {
    for (int32_t x = 0; x <= 4; ++x) {
      TileRecord& t = Tile(x, y);
      // The outer ring is wall, leaving covered tiles at x 1 to 3 and y 4 to 6.
      const bool wall = y == 3 || y == 7 || x == 0 || x == 4;
      t.Attribute = wall ? TileBlocked : TileCoverArea;
      // A picture number that depends on the column, so the checks after closing can tell that
      // each tile got its own back: 42 for column 2, 43 for column 3.
      t.Over1 = 40 + x;
    }
  }
  // Replaces one wall tile, so it must come after the loop.
  Tile(4, 5).Attribute = TileDoor;
  TileOpenFlags(4, 5) = 1;
  // Saved while the roof is intact. Opening the area zeroes Over1 in memory, and closing it takes
  // the pictures back from this file.
  SaveMapToCache(kMap);
  KeyLeftHeld = true;
  auto walkOneTile = [] {
    StartPlayerStep();
    // Eight calls at 4 pixels bring the offset from 32 to 0 and end the walk, so the next
    // StartPlayerStep is accepted.
    for (int i = 0; i < 8; ++i) ProcessPlayerStep(kMe);
  };
  walkOneTile();  // onto the open door: no area yet
  EXPECT_FALSE(AreaUncovered);
  walkOneTile();  // towards (3, 5), under the roof
  // The roof opens for the tile being entered and covers the whole room, not just the target: (2,
  // 5) and (3, 4) are bare as well.
  EXPECT_TRUE(AreaUncovered);
  EXPECT_EQ(Tile(2, 5).Over1, 0);
  EXPECT_EQ(Tile(3, 4).Over1, 0);
  EXPECT_EQ(GetPlayerTileX(kMe), 3);
  ReleaseKeys();
  KeyRightHeld = true;
  walkOneTile();  // back towards the door
  EXPECT_FALSE(AreaUncovered);
  // Restored from the file: 40 + 2 here and 40 + 3 below.
  EXPECT_EQ(Tile(2, 5).Over1, 42);
  EXPECT_EQ(Tile(3, 4).Over1, 43);
  EXPECT_EQ(GetPlayerTileX(kMe), 4);
  // The packets are not under test here, so they are taken off the server unread.
  server_->TakeUnread();
}

// ---------------------------------------------------------------------------
// What a packet handled during a send does to the step
// ---------------------------------------------------------------------------

TEST_F(MovementTest, AStepIsNotAppliedOverWhatHappenedDuringItsSend) {
  // The send pumps messages, so a received packet can change the world between the check and the
  // step. StartPlayerStep must then drop the step and leave the newer state alone.
  struct NestedCase {
    const char* label;
    std::function<void()> during;
    std::function<void()> check;
  };
  const std::vector<NestedCase> cases = {
      {"a position correction",
       [] {
         // The server's position wins. Applying the step on top would move the player to row 1
         // with an offset of 32.
         SetPlayerTileX(kMe, 7);
         SetPlayerTileY(kMe, 2);
         Players[kMe].Moving = MoveNone;
       },
       [] {
         EXPECT_EQ(GetPlayerTileX(kMe), 7);
         EXPECT_EQ(GetPlayerTileY(kMe), 2);
         EXPECT_EQ(Players[kMe].YOffset, 0);
         EXPECT_EQ(Players[kMe].Moving, MoveNone);
       }},
      {"a correction onto the same tile", [] { Players[kMe].Moving = MoveNone; },
       [] {
         // The tile is the same as before, so comparing positions would not notice this one; the
         // cleared Moving is the sign.
         EXPECT_EQ(GetPlayerTileY(kMe), 5);
         EXPECT_EQ(Players[kMe].YOffset, 0);
       }},
      {"a move to row 0 that leaves the step marked", [] { SetPlayerTileY(kMe, 0); },
       [] {
         // The opposite case: Moving is still set and the position differs. Applying the step here
         // would give row -1.
         EXPECT_EQ(GetPlayerTileY(kMe), 0);
         EXPECT_EQ(Players[kMe].YOffset, 0);
       }},
      {"a change of map", [] { SetPlayerMap(kMe, 2); },
       [] {
         // Tile and Moving are both unchanged, so the map number has to be compared too.
         EXPECT_EQ(GetPlayerTileY(kMe), 5);
         EXPECT_EQ(Players[kMe].YOffset, 0);
       }},
      {"a map transfer starting", [] { MapLoading = true; },
       [] {
         EXPECT_EQ(GetPlayerTileY(kMe), 5);
         EXPECT_EQ(Players[kMe].YOffset, 0);
         EXPECT_EQ(Players[kMe].Moving, MoveNone);
         // The walking frame is part of the step and must not flip when the step is dropped.
         EXPECT_EQ(Players[kMe].StepFrame, 0);
       }},
      {"the tables re-created by \"maxinfo\"",
       [] {
         // Re-creates the tables in the middle of the send. A record reference held across it
         // would point at storage that is gone, so the code must fetch the player again.
         AcceptReceivedBytes(
             FramePacket("maxinfo", {"Kavren", "2", "1", "1", "1", "1", "1", "1", "3", "3", "1", "1", "1", "1"}));
       },
       [] {
         EXPECT_EQ(MaxMapX, 3);
         EXPECT_EQ(GetPlayerMap(kMe), 0);
         EXPECT_EQ(Players[kMe].YOffset, 0);
       }},
  };
  for (const NestedCase& c : cases) {
    SCOPED_TRACE(c.label);
    SizeGameTables(Limits(10, 4));
    SetPlayerName(kMe, "Arwen");
    SetPlayerMap(kMe, kMap);
    SetPlayerTileX(kMe, 5);
    SetPlayerTileY(kMe, 5);
    // Faces up already, so the step's own packet is the one send in which the posted event can
    // run.
    SetPlayerDirection(kMe, DirUp);
    MapLoading = false;
    ReleaseKeys();
    KeyUpHeld = true;
    // Posted before the step, as the queue is emptied during it.
    platform::PostEvent(c.during);  // runs inside the send's message pump
    StartPlayerStep();
    c.check();
    MapLoading = false;
    // The packet was on its way before the event ran, so it goes out in every case, with the old
    // tile.
    EXPECT_TRUE(Sent(FramePacket("playermove", {"0", "1", kCode, "5", "5"})));
  }
}

// The same danger inside the check: sending a turn pumps messages too, and the check must stop
// when the tables it was reading are replaced.
TEST_F(MovementTest, ATurnSentDuringTheCheckThatRecreatesTheTablesEndsTheCheck) {
  // A refused class gate sends the turn and goes on to the reveal and the
  // doors; here the tables are re-created inside that send.
  Tile(4, 5).Attribute = TileClassGate;
  Tile(4, 5).Value1 = 3;
  SetPlayerClass(kMe, 1);
  // Must differ from left, or no turn would be sent and the event would not run inside the check.
  SetPlayerDirection(kMe, DirDown);
  KeyLeftHeld = true;
  AreaUncovered = true;
  platform::PostEvent([] {
    AcceptReceivedBytes(
        FramePacket("maxinfo", {"Kavren", "2", "1", "1", "1", "1", "1", "1", "3", "3", "1", "1", "1", "1"}));
  });
  EXPECT_FALSE(IsStepAllowed());
  EXPECT_TRUE(AreaUncovered) << "the reveal must not run on the new tables";
  EXPECT_TRUE(Sent(Dir(DirLeft)));
}

TEST_F(MovementTest, TheRulesJudgeTheTargetAsItWasBeforeTheRevealReloadedTheMap) {
  // The cache file holds an older map where (4, 5) is open ground; in
  // memory it is a closed door. Closing the open area reloads the file.
  SaveMapToCache(kMap);
  // Changed after the save, so memory and file disagree about this tile.
  Tile(4, 5).Attribute = TileDoor;
  AreaUncovered = true;
  KeyLeftHeld = true;
  // Refused because of the closed door, though the tile is open ground by the time the check
  // returns. The rule works on values taken before the reveal.
  EXPECT_FALSE(IsStepAllowed());
  EXPECT_FALSE(AreaUncovered);
  EXPECT_EQ(Tile(4, 5).Attribute, TileNone) << "the map was reloaded";
  EXPECT_TRUE(Sent(""));
}

// Positions and maps that come from outside the tables must be caught before they are used as an
// index, with no turn, no reveal and no packet.
TEST_F(MovementTest, ABadPositionOrMapAnswersFalseAndSendsNothing) {
  struct BadCase {
    const char* label;
    int32_t map, x, y;
    bool* key;
  };
  // The grid ends at 9 and there are three maps. Row 200 stepping up aims at 199, still far
  // outside, so testing just the map edge in the step's direction would not catch it.
  const std::vector<BadCase> cases = {
      {"below the grid, stepping up", kMap, 5, 200, &KeyUpHeld},
      {"right of the grid, stepping left", kMap, 250, 5, &KeyLeftHeld},
      {"right of the grid, stepping down", kMap, 250, 5, &KeyDownHeld},
      {"map 0", 0, 5, 5, &KeyLeftHeld},
      {"a map beyond the table", 9, 5, 5, &KeyLeftHeld},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.label);
    ReleaseKeys();
    SetPlayerMap(kMe, c.map);
    SetPlayerTileX(kMe, c.x);
    SetPlayerTileY(kMe, c.y);
    // None of the keys used here points right, so a turn packet would show if the check got as far
    // as sending one.
    SetPlayerDirection(kMe, DirRight);
    AreaUncovered = true;
    *c.key = true;
    EXPECT_FALSE(IsStepAllowed());
    StartPlayerStep();
    EXPECT_TRUE(AreaUncovered);
    EXPECT_EQ(GetPlayerTileX(kMe), c.x);
    EXPECT_EQ(GetPlayerTileY(kMe), c.y);
    EXPECT_TRUE(Sent(""));
  }
  // No local player at all: slot 0 must be refused before its record is consulted.
  LocalPlayerIndex = 0;
  KeyLeftHeld = true;
  EXPECT_FALSE(IsStepAllowed());
  StartPlayerStep();
  EXPECT_TRUE(Sent(""));
}

TEST_F(MovementTest, SendGameTimeCarriesTheNightMode) {
  for (int32_t night : {0, 1}) {
    NightMode = night;
    SendGameTime();
    EXPECT_TRUE(Sent(FramePacket("GmTime", {std::to_string(night)})));
  }
  // A global, put back so that later tests start in daylight mode 0.
  NightMode = 0;
}

// ---------------------------------------------------------------------------
// Pixel stepping
// ---------------------------------------------------------------------------

struct PixelCase {
  const char* label;
  uint8_t moving;
  uint8_t direction;
  // Offsets are 16 bits wide, so a large mount bonus must be held to -32768 to 32767 and not wrap.
  int16_t xOffset, yOffset;
  // Its length is also the number of calls made. The step must still be under way before the last
  // entry and over after it.
  std::vector<int16_t> offsets;  // the moving axis after each call
  std::function<void()> arrange = [] {};
};

TEST_F(MovementTest, PixelSteppingOfThePlayer) {
  // A walk is 4 pixels a call and a run 8. A mount replaces both with 4 plus its percentage: 100
  // gives 8, and 30 gives 5.2, seen as 5. A step ends when the offset is exactly 0, so 32, 27 ...
  // 2, -3 runs past it until -33 lies outside 32 and the next call drops it. A result below one
  // pixel falls back to a walk.
  const std::vector<PixelCase> cases = {
      {"walking up takes 8 steps", MoveWalk, DirUp, 0, 32, {28, 24, 20, 16, 12, 8, 4, 0}},
      {"running right takes 4 steps", MoveRun, DirRight, -32, 0, {-24, -16, -8, 0}},
      {"walking down", MoveWalk, DirDown, 0, -32, {-28, -24, -20, -16, -12, -8, -4, 0}},
      {"running left", MoveRun, DirLeft, 32, 0, {24, 16, 8, 0}},
      {"a mount of 30 overshoots, then the guard ends the step",
       MoveWalk,
       DirUp,
       0,
       32,
       {27, 22, 17, 12, 7, 2, -3, -8, -13, -18, -23, -28, -33, 0},
       [] { GiveMount(24, 5, 30); }},
      {"a mount of 100 gives 8 pixels, running too",
       MoveRun,
       DirRight,
       -32,
       0,
       {-24, -16, -8, 0},
       [] { GiveMount(1, 1, 100); }},
      {"a mount of 0 moves 4 pixels, running too",
       MoveRun,
       DirLeft,
       32,
       0,
       {28, 24, 20, 16, 12, 8, 4, 0},
       [] { GiveMount(2, 2, 0); }},
      {"a malus that cancels the walk walks",
       MoveWalk,
       DirUp,
       0,
       32,
       {28, 24, 20, 16, 12, 8, 4, 0},
       [] { GiveMount(2, 2, -100); }},
      {"a malus that would move half a pixel walks",
       MoveWalk,
       DirUp,
       0,
       32,
       {28, 24, 20, 16, 12, 8, 4, 0},
       [] { GiveMount(2, 2, -88); }},
      {"a huge bonus saturates, then the guard ends the step",
       MoveWalk,
       DirDown,
       0,
       -32,
       {32767, 0},
       [] { GiveMount(2, 2, 2147483647); }},
      {"a huge malus saturates the other way",
       MoveWalk,
       DirDown,
       0,
       -32,
       {-32768, 0},
       [] { GiveMount(2, 2, -2147483647); }},
      {"staff on a mount of 100: 400 pixels, then the guard",
       MoveWalk,
       DirUp,
       0,
       32,
       {-368, 0},
       [] {
         // For staff the bonus is a factor and not a percentage: 4 * 100 = 400, so 32 becomes -368
         // in one call. The next call finds it out of range and drops it.
         GiveMount(3, 4, 100);
         SetPlayerAccessLevel(kMe, AccessAdmin);
       }},
      {"staff on a mount of 1: 4 pixels",
       MoveRun,
       DirUp,
       0,
       32,
       {28, 24, 20, 16, 12, 8, 4, 0},
       [] {
         // Factor 1 gives 4 * 1 = 4 pixels, so a running staff member moves at walking pace.
         GiveMount(3, 4, 1);
         SetPlayerAccessLevel(kMe, AccessModerator);
       }},
      {"staff on a mount of 0 runs",
       MoveRun,
       DirUp,
       0,
       32,
       {24, 16, 8, 0},
       [] {
         // A factor of 0 would stand still for good, so the ordinary speed applies: 8 pixels for a
         // run. An ordinary player on a mount of 0 gets 4 instead.
         GiveMount(3, 4, 0);
         SetPlayerAccessLevel(kMe, AccessHeadAdmin);
       }},
      {"staff with a huge bonus saturates",
       MoveWalk,
       DirRight,
       -32,
       0,
       {32767, 0},
       [] {
         GiveMount(3, 4, 2147483647);
         SetPlayerAccessLevel(kMe, AccessAdmin);
       }},
      {"the mount is item MaxItems", MoveWalk, DirUp, 0, 32, {24, 16, 8, 0}, [] { GiveMount(5, 5, 100); }},
      {"a speed item beyond MaxItems is no mount",
       MoveWalk,
       DirUp,
       0,
       32,
       {28, 24, 20, 16, 12, 8, 4, 0},
       [] {
         // Item 5 becomes a speed item, then the slot is pointed at item 6, one past the five
         // items of the tables. It must be ignored and not looked up.
         GiveMount(5, 5, 100);
         SetPlayerInventoryItem(kMe, 5, 6);
       }},
      {"a speed item worn in no slot is no mount",
       MoveWalk,
       DirUp,
       0,
       32,
       {28, 24, 20, 16, 12, 8, 4, 0},
       [] {
         // The item stays in the inventory but is no longer worn; slot 0 means nothing is.
         GiveMount(5, 5, 100);
         SetPlayerWornArmorSlot(kMe, 0);
       }},
      {"an X offset of 40 is dropped at once", MoveWalk, DirLeft, 40, 0, {0}},
      {"a Y offset of -33 is dropped at once", MoveRun, DirUp, 0, -33, {0}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.label);
    SizeGameTables(Limits(10, 4));
    SetPlayerName(kMe, "Arwen");
    c.arrange();
    PlayerRecord& p = Players[kMe];
    p.Moving = c.moving;
    p.Direction = c.direction;
    p.XOffset = c.xOffset;
    p.YOffset = c.yOffset;
    const bool vertical = c.direction == DirUp || c.direction == DirDown;
    std::vector<int16_t> seen;
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      ProcessPlayerStep(kMe);
      seen.push_back(vertical && c.xOffset == 0 ? Players[kMe].YOffset : Players[kMe].XOffset);
      const bool last = i + 1 == c.offsets.size();
      // Checks the end of the step call by call, so a step that stops early fails even when its
      // offsets are right.
      EXPECT_EQ(Players[kMe].Moving != MoveNone, !last) << "after call " << i + 1;
    }
    EXPECT_EQ(seen, c.offsets);
  }
}

TEST_F(MovementTest, AFullWalkOfOneTileUnderTheLogicStep) {
  // The logic step runs every 30 ms; a walk takes 8 of them (240 ms), during
  // which no new step starts, and the next step starts on the ninth.
  platform::FakeClock clock;
  KeyRightHeld = true;
  StartPlayerStep();
  EXPECT_TRUE(Sent(FramePacket("playermove", {"3", "1", kCode, "5", "5"})));
  const int64_t start = clock.Now();
  int steps = 0;
  // The limit of 20 keeps a step that does not end from hanging the test.
  while (Players[kMe].Moving != MoveNone && steps < 20) {
    clock.Advance(30);
    // The key is still held, so this asks for a new step on each tick and must be refused until
    // the offset is 0.
    StartPlayerStep();
    ProcessPlayerStep(kMe);
    ++steps;
    // After 3 ticks, for example, -32 + 12 = -20.
    EXPECT_EQ(Players[kMe].XOffset, -32 + 4 * steps);
  }
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(clock.Now() - start, 240);
  EXPECT_TRUE(Sent(""));
  StartPlayerStep();
  // The second step leaves from (6, 5), which shows that the first was applied exactly once.
  EXPECT_TRUE(Sent(FramePacket("playermove", {"3", "1", kCode, "6", "5"})));
}

// An offset beyond 32 ends the step before any movement. With this mount, a normal call would have
// taken 8 off YOffset, so its unchanged 16 shows that the guard returns first.
TEST_F(MovementTest, TheRunawayGuardChangesNothingElse) {
  GiveMount(5, 5, 100);
  PlayerRecord& p = Players[kMe];
  p.Moving = MoveRun;
  p.Direction = DirUp;
  p.XOffset = 40;
  p.YOffset = 16;
  p.TileX = 3;
  ProcessPlayerStep(kMe);
  EXPECT_EQ(Players[kMe].XOffset, 0);
  EXPECT_EQ(Players[kMe].YOffset, 16);
  EXPECT_EQ(Players[kMe].Moving, MoveNone);
  EXPECT_EQ(Players[kMe].TileX, 3);
  EXPECT_EQ(Players[kMe].Direction, DirUp);
}

TEST_F(MovementTest, PixelSteppingOfNpcs) {
  struct NpcCase {
    const char* label;
    uint8_t moving, direction;
    int16_t xOffset, yOffset;
    std::vector<int16_t> offsets;
    // Separate from the offsets, because an NPC whose Moving is not MoveWalk keeps both its offset
    // and its state.
    bool movingAfter;
  };
  const std::vector<NpcCase> cases = {
      {"walking left takes 8 steps", MoveWalk, DirLeft, 32, 0, {28, 24, 20, 16, 12, 8, 4, 0}, false},
      {"walking up", MoveWalk, DirUp, 0, 32, {28, 24, 20, 16, 12, 8, 4, 0}, false},
      {"walking down", MoveWalk, DirDown, 0, -32, {-28, -24, -20, -16, -12, -8, -4, 0}, false},
      {"Moving 2 does not move", MoveRun, DirRight, -32, 0, {-32, -32}, true},
      {"a direction of 9 ends the step where it stands", MoveWalk, 9, 0, 0, {0}, false},
  };
  for (const NpcCase& c : cases) {
    SCOPED_TRACE(c.label);
    // One slot serves all cases, so each field the stepping depends on is written anew.
    MapNpcRecord& npc = MapNpcs[15];
    npc.NpcNum = 1;
    npc.Moving = c.moving;
    npc.Direction = c.direction;
    npc.XOffset = c.xOffset;
    npc.YOffset = c.yOffset;
    std::vector<int16_t> seen;
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      ProcessNpcStep(15);
      // Direction 9 has no axis of its own; XOffset is read for it and stays 0.
      seen.push_back(c.direction == DirUp || c.direction == DirDown ? MapNpcs[15].YOffset : MapNpcs[15].XOffset);
    }
    EXPECT_EQ(seen, c.offsets);
    EXPECT_EQ(MapNpcs[15].Moving != MoveNone, c.movingAfter);
  }
}

}  // namespace
