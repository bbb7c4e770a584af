// Movement and combat packets: steps, facing, position corrections, attack
// frames, the keyboard freeze, map NPCs and map items.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/clock.h"
#include "protocol/handlers_movement.h"
#include "world_packets_fixture.h"

namespace {

class MovementTest : public WorldPacketTest {
 protected:
  void SetUp() override {
    WorldPacketTest::SetUp();
    SetPlayerName(3, "Legolas");
  }
};

// Offsets a step starts with on the new tile, pointing back where it came from.
struct OffsetCase {
  int32_t direction;
  int16_t x, y;
};
const std::vector<OffsetCase> kOffsets = {
    {0, 0, 32},   // up: came from below
    {1, 0, -32},  // down
    {2, 32, 0},   // left: came from the right
    {3, -32, 0},  // right
};

TEST_F(MovementTest, StepsStartWithTheOffsetOfTheirDirection) {
  for (const OffsetCase& c : kOffsets) {
    SCOPED_TRACE(c.direction);
    SendQuiet("playermove", {"3", "10", "7", N(c.direction), "2"});
    EXPECT_EQ(GetPlayerTileX(3), 10);
    EXPECT_EQ(GetPlayerTileY(3), 7);
    EXPECT_EQ(GetPlayerDirection(3), c.direction);
    EXPECT_EQ(Players[3].XOffset, c.x);
    EXPECT_EQ(Players[3].YOffset, c.y);
    EXPECT_EQ(Players[3].Moving, MoveRun);

    SendQuiet("npcmove", {"4", "5", "6", N(c.direction), "1"});
    EXPECT_EQ(MapNpcs[4].TileX, 5);
    EXPECT_EQ(MapNpcs[4].TileY, 6);
    EXPECT_EQ(MapNpcs[4].Direction, c.direction);
    EXPECT_EQ(MapNpcs[4].XOffset, c.x);
    EXPECT_EQ(MapNpcs[4].YOffset, c.y);
    EXPECT_EQ(MapNpcs[4].Moving, MoveWalk);
    EXPECT_EQ((StepOffsetFor(c.direction) == StepOffset{c.x, c.y}), true);
  }
  // An NPC takes any direction as it is, without an offset.
  SendQuiet("npcmove", {"4", "5", "6", "9", "1"});
  EXPECT_EQ(MapNpcs[4].Direction, 9);
  EXPECT_EQ(MapNpcs[4].XOffset, 0);
  EXPECT_EQ(MapNpcs[4].YOffset, 0);
}

TEST_F(MovementTest, StepFramesToggleAtEveryStep) {
  SetPlayerName(MaxPlayers, "Dernier");
  for (int32_t n : {3, MaxPlayers}) {
    SCOPED_TRACE(n);
    SendQuiet("playermove", {N(n), "10", "7", "2", "1"});
    EXPECT_EQ(Players[n].StepFrame, 2);
    SendQuiet("playermove", {N(n), "9", "7", "2", "1"});
    EXPECT_EQ(Players[n].StepFrame, 0);
  }
  // A slot nobody uses moves but keeps its frame.
  SendQuiet("playermove", {"4", "1", "1", "3", "1"});
  EXPECT_EQ(GetPlayerTileX(4), 1);
  EXPECT_EQ(Players[4].StepFrame, 0);

  for (int32_t dir : {1, 9}) {
    SendQuiet("npcmove", {"15", "2", "2", N(dir), "1"});
    EXPECT_EQ(MapNpcStepFrames[15], 2);
    SendQuiet("npcmove", {"15", "2", "3", N(dir), "1"});
    EXPECT_EQ(MapNpcStepFrames[15], 0);
  }
  EXPECT_EQ(MapNpcStepFrames[14], 0);
}

TEST_F(MovementTest, DirectionsOutsideTheFourAreIgnored) {
  SetPlayerTileX(3, 4);
  SetPlayerTileY(3, 4);
  SetPlayerDirection(3, 1);
  Players[3].XOffset = 12;
  MapNpcs[2].Direction = 1;
  MapNpcs[2].XOffset = 8;
  for (const char* dir : {"4", "-1", "255"}) {
    SCOPED_TRACE(dir);
    SendQuiet("playermove", {"3", "10", "7", dir, "1"});
    SendQuiet("playerdir", {"3", dir});
    SendQuiet("npcdir", {"2", dir});
    // The direction is tested before the slot, which is not in the table.
    SendQuiet("npcdir", {"99", dir});
  }
  EXPECT_EQ(GetPlayerTileX(3), 4);
  EXPECT_EQ(GetPlayerTileY(3), 4);
  EXPECT_EQ(GetPlayerDirection(3), 1);
  EXPECT_EQ(Players[3].XOffset, 12);
  EXPECT_EQ(Players[3].StepFrame, 0);
  EXPECT_EQ(MapNpcs[2].Direction, 1);
  EXPECT_EQ(MapNpcs[2].XOffset, 8);
}

TEST_F(MovementTest, TurningCutsAStepShort) {
  SendQuiet("playermove", {"3", "10", "7", "0", "2"});
  SendQuiet("playerdir", {"3", "3"});
  EXPECT_EQ(GetPlayerDirection(3), 3);
  EXPECT_EQ(GetPlayerTileY(3), 7);
  EXPECT_EQ(Players[3].XOffset, 0);
  EXPECT_EQ(Players[3].YOffset, 0);
  EXPECT_EQ(Players[3].Moving, MoveNone);

  SendQuiet("npcmove", {"1", "3", "3", "2", "1"});
  SendQuiet("npcdir", {"1", "0"});
  EXPECT_EQ(MapNpcs[1].Direction, 0);
  EXPECT_EQ(MapNpcs[1].XOffset, 0);
  EXPECT_EQ(MapNpcs[1].Moving, MoveNone);
  SendFailing("npcdir", {"16", "0"}, 9);
}

TEST_F(MovementTest, PositionCorrectionAtAndPastTheEdge) {
  struct Case {
    int32_t x, y;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {0, 0, true},   {MaxMapX, MaxMapY, true}, {MaxMapX + 1, 3, false}, {3, MaxMapY + 1, false},
      {-1, 3, false}, {3, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    SetPlayerTileX(kLocal, 5);
    SetPlayerTileY(kLocal, 5);
    Players[kLocal].XOffset = -32;
    Players[kLocal].YOffset = 16;
    Players[kLocal].Moving = MoveWalk;
    SendQuiet("playerxy", {N(c.x), N(c.y)});
    EXPECT_EQ(GetPlayerTileX(kLocal), c.accepted ? c.x : 5);
    EXPECT_EQ(GetPlayerTileY(kLocal), c.accepted ? c.y : 5);
    EXPECT_EQ(Players[kLocal].XOffset, c.accepted ? 0 : -32);
    EXPECT_EQ(Players[kLocal].YOffset, c.accepted ? 0 : 16);
    EXPECT_EQ(Players[kLocal].Moving, c.accepted ? MoveNone : MoveWalk);
  }
}

TEST_F(MovementTest, AttackFramesAndTheKeyboardFreeze) {
  platform::FakeClock clock;
  clock.Advance(1234);
  SendQuiet("attack", {"3"});
  EXPECT_EQ(Players[3].Attacking, 1);
  EXPECT_EQ(Players[3].AttackTimer, clock.Now());
  clock.Advance(50);
  SendQuiet("npcattack", {"15"});
  EXPECT_EQ(MapNpcs[15].Attacking, 1);
  EXPECT_EQ(MapNpcs[15].AttackTimer, clock.Now());

  SendQuiet("conoff");
  EXPECT_TRUE(ControlsFrozen);
  SendQuiet("conoff", {"ignored"});
  EXPECT_FALSE(ControlsFrozen);

  SendFailing("attack", {"6"}, 9);
  SendFailing("npcattack", {"0"}, 9);
}

TEST_F(MovementTest, NpcSpawnHealthAndDeath) {
  SendQuiet("spawnnpc", {"7", "5", "3", "4", "1", "9"});
  EXPECT_EQ(MapNpcs[7].NpcNum, 5);
  EXPECT_EQ(MapNpcs[7].TileX, 3);
  EXPECT_EQ(MapNpcs[7].TileY, 4);
  EXPECT_EQ(MapNpcs[7].Direction, 1);
  EXPECT_EQ(MapNpcs[7].SpawnByte, 9);
  SendQuiet("npchp", {"7", "30", "45"});
  EXPECT_EQ(MapNpcs[7].Hp, 30);
  EXPECT_EQ(MapNpcs[7].MaxHp, 45);
  SendQuiet("npcmove", {"7", "3", "5", "1", "1"});
  SendQuiet("npcattack", {"7"});

  SendQuiet("npcdead", {"7"});
  EXPECT_EQ(MapNpcs[7].NpcNum, 0);
  EXPECT_EQ(MapNpcs[7].TileX, 0);
  EXPECT_EQ(MapNpcs[7].TileY, 0);
  EXPECT_EQ(MapNpcs[7].YOffset, 0);
  EXPECT_EQ(MapNpcs[7].Moving, 0);
  EXPECT_EQ(MapNpcs[7].SpawnByte, 9);
  EXPECT_EQ(MapNpcs[7].Attacking, 1);

  // A new NPC in the slot shows the old health until "npchp" comes.
  SendQuiet("spawnnpc", {"7", "2", "8", "8", "3", "0"});
  EXPECT_EQ(MapNpcs[7].NpcNum, 2);
  EXPECT_EQ(MapNpcs[7].Hp, 30);
  EXPECT_EQ(MapNpcs[7].MaxHp, 45);
  EXPECT_EQ(MapNpcs[7].XOffset, 0);
  EXPECT_EQ(MapNpcs[7].YOffset, 0);

  SendFailing("spawnnpc", {"0", "2", "8", "8", "3", "0"}, 9);
  SendFailing("spawnnpc", {"16", "2", "8", "8", "3", "0"}, 9);
  // A bad byte after the NPC number: what came before stays.
  SendFailing("spawnnpc", {"7", "4", "300", "8", "3", "0"}, 6);
  EXPECT_EQ(MapNpcs[7].NpcNum, 4);
  EXPECT_EQ(MapNpcs[7].TileX, 8);
}

TEST_F(MovementTest, MapItemsAppearAndDisappear) {
  SendQuiet("spawnitem", {"4", "11", "250", "30", "12", "9"});
  EXPECT_EQ(MapItems[4].ItemNum, 11);
  EXPECT_EQ(MapItems[4].Amount, 250);
  EXPECT_EQ(MapItems[4].Durability, 30);
  EXPECT_EQ(MapItems[4].TileX, 12);
  EXPECT_EQ(MapItems[4].TileY, 9);
  SendQuiet("spawnitem", {"4", "0", "0", "0", "0", "0"});
  EXPECT_EQ(MapItems[4].ItemNum, 0);
  SendFailing("spawnitem", {"5", "1", "1", "1", "1", "1"}, 9);
}

TEST_F(MovementTest, BadNumbersTakeTheErrorPath) {
  // "playermove" reads all five fields first: a missing one changes nothing.
  // (The closing separator reads as one empty field, so two are left out.)
  SetPlayerTileX(3, 4);
  SendFailing("playermove", {"3", "10", "7"}, 9);
  EXPECT_EQ(GetPlayerTileX(3), 4);
  // A tile beyond a byte: nothing stored before it.
  SendFailing("playermove", {"3", "256", "7", "2", "1"}, 6);
  EXPECT_EQ(GetPlayerTileX(3), 4);
  // A movement mode beyond a byte comes after the tile and direction.
  SendFailing("playermove", {"3", "10", "7", "2", "256"}, 6);
  EXPECT_EQ(GetPlayerTileX(3), 10);
  EXPECT_EQ(GetPlayerDirection(3), 2);
  // An NPC direction of -1 does not fit its byte.
  SendFailing("npcmove", {"3", "1", "1", "-1", "1"}, 6);
  SendFailing("playermove", {"6", "1", "1", "1", "1"}, 9);
}

}  // namespace
