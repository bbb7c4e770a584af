// Player and NPC sprites: which cell of which sheet lands where, and which
// frame shows when, under the fake clock.
#include <string>

#include "characters_fixture.h"
#include "engine/modCharacters.h"

namespace chartest {
namespace {

// Player 2 stands on tile (5, 5); with the margin of 32 its cell starts at
// (192, 192) plus its pixel offsets. Sprite row 1 with the factor 2: the
// lower half is row 3 of 32-pixel cells, the upper half row 2.
class PlayerFrameTest : public CharactersTest {
 protected:
  void SetUp() override {
    CharactersTest::SetUp();
    SetPlayerTileX(2, 5);
    SetPlayerTileY(2, 5);
    SetPlayerSprite(2, 1);
    Items[2].AttackSpeed = 600;
  }
};

TEST_F(PlayerFrameTest, FrameByStepAttackAndWeaponInterval) {
  constexpr int32_t kNoWeapon = 0, kSword = 1, kSlotOutside = 2, kUnknownItem = 3;
  struct Case {
    const char* label;
    uint8_t dir;
    int16_t xOffset, yOffset;
    uint8_t stepFrame, moving;
    bool attacking;
    int64_t attackAge;  // ms since the attack started
    int32_t weapon;
    int32_t lowerFrame, topFrame;
    bool cleared;  // attack flag and timer back to 0 after drawing
  };
  const Case cases[] = {
      {"standing", DirDown, 0, 0, 2, 0, false, 0, kNoWeapon, 1, 1, false},
      {"walking up, first half of the step", DirUp, 0, 20, 2, 1, false, 0, kNoWeapon, 2, 2, false},
      {"walking up, half way", DirUp, 0, 16, 2, 1, false, 0, kNoWeapon, 1, 1, false},
      {"walking down", DirDown, 0, -17, 0, 1, false, 0, kNoWeapon, 0, 0, false},
      {"walking left", DirLeft, 17, 0, 2, 2, false, 0, kNoWeapon, 2, 2, false},
      {"walking right", DirRight, -17, 0, 0, 2, false, 0, kNoWeapon, 0, 0, false},
      {"offset across the facing", DirUp, 20, 0, 2, 1, false, 0, kNoWeapon, 1, 1, false},
      {"no weapon: 499 ms", DirDown, 0, 0, 0, 0, true, 499, kNoWeapon, 2, 2, false},
      {"no weapon: 500 ms", DirDown, 0, 0, 0, 0, true, 500, kNoWeapon, 1, 1, false},
      {"no weapon: 1000 ms, flag kept", DirDown, 0, 0, 0, 0, true, 1000, kNoWeapon, 1, 1, false},
      {"no weapon: 1001 ms, flag cleared", DirDown, 0, 0, 0, 0, true, 1001, kNoWeapon, 1, 1, true},
      {"600 ms weapon: 299 ms", DirLeft, 0, 0, 0, 0, true, 299, kSword, 2, 2, false},
      {"600 ms weapon: 300 ms", DirLeft, 0, 0, 0, 0, true, 300, kSword, 1, 1, false},
      {"600 ms weapon: 601 ms", DirLeft, 0, 0, 0, 0, true, 601, kSword, 1, 1, true},
      {"weapon slot outside the inventory: 1000 ms", DirUp, 0, 0, 0, 0, true, 499, kSlotOutside, 2, 2, false},
      {"weapon slot with an unknown item: 1000 ms", DirUp, 0, 0, 0, 0, true, 499, kUnknownItem, 2, 2, false},
      // Only the upper half shows the attack of a player still moving.
      {"attacking while moving", DirUp, 0, 20, 0, 1, true, 100, kNoWeapon, 0, 2, false},
      {"attacking at the end of a step", DirUp, 0, 10, 2, 1, true, 100, kNoWeapon, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Clear();
    PlayerRecord& p = Players[2];
    p.Direction = c.dir;
    p.XOffset = c.xOffset;
    p.YOffset = c.yOffset;
    p.StepFrame = c.stepFrame;
    p.Moving = c.moving;
    p.Attacking = c.attacking ? 1 : 0;
    p.AttackTimer = c.attacking ? clock.Now() - c.attackAge : 0;
    p.WornWeaponSlot = 0;
    p.Inv[3].ItemNum = 0;
    if (c.weapon == kSword || c.weapon == kUnknownItem) {
      p.WornWeaponSlot = 3;
      p.Inv[3].ItemNum = c.weapon == kSword ? 2 : 99;
    } else if (c.weapon == kSlotOutside) {
      p.WornWeaponSlot = 30;
    }

    DrawPlayerSprite(2);
    DrawPlayerSpriteTop(2);

    const int32_t x = 192 + c.xOffset;
    const int32_t y = 192 + c.yOffset;
    ExpectCell(kSpriteCells + 3 * 12 + c.dir * 3 + c.lowerFrame, x, y, 32, 32);
    ExpectCell(kSpriteCells + 2 * 12 + c.dir * 3 + c.topFrame, x, y - 32, 32, 32);
    EXPECT_EQ(p.Attacking == 0 && p.AttackTimer == 0, c.cleared || !c.attacking);
  }
}

// Time passing on one attack: frame 2 for half the interval, then standing,
// and the flag cleared by the first drawing after the whole interval.
TEST_F(PlayerFrameTest, AnAttackRunsOutUnderTheClock) {
  PlayerRecord& p = Players[2];
  p.Direction = DirRight;
  p.Attacking = 1;
  p.AttackTimer = clock.Now();
  const int32_t attack = kSpriteCells + 3 * 12 + 9 + 2;
  const int32_t standing = kSpriteCells + 3 * 12 + 9 + 1;
  const struct {
    int64_t advance;
    int32_t cell;
    bool attacking;
  } steps[] = {
      {0, attack, true}, {499, attack, true}, {1, standing, true}, {500, standing, true}, {1, standing, false}};
  for (const auto& s : steps) {
    clock.Advance(s.advance);
    Clear();
    DrawPlayerSprite(2);
    EXPECT_EQ(CellAt(200, 200), s.cell) << "after " << s.advance;
    EXPECT_EQ(p.Attacking != 0, s.attacking);
  }
}

TEST_F(CharactersTest, FourPlayerSpriteCasesAndTheUpperPass) {
  struct Case {
    const char* label;
    int32_t largeSprite;
    uint8_t factor;
    int32_t lowerCell, lowerSize;
    int32_t topCell;  // -1: the upper pass draws nothing
  };
  // Player 2 faces right (columns 9..11), standing (column 10), sprite 2, on
  // tile (2, 3): its cell starts at (96, 128).
  const Case cases[] = {
      {"normal, factor 1", 0, 1, kSpriteCells + 2 * 12 + 10, 32, kSpriteCells + 4 * 12 + 10},
      {"normal, factor 2: lower half of a 64-pixel row", 0, 2, kSpriteCells + 5 * 12 + 10, 32,
       kSpriteCells + 4 * 12 + 10},
      {"normal, factor 3: rows stay 64 pixels", 0, 3, kSpriteCells + 5 * 12 + 10, 32, kSpriteCells + 4 * 12 + 10},
      {"large, factor 1", 1, 1, kLargeCells + 1 * 12 + 10, 180, -1},
      {"large, factor 2: the next 180-pixel row", 1, 2, kLargeCells + 2 * 12 + 10, 180, -1},
  };
  SetPlayerTileX(2, 2);
  SetPlayerTileY(2, 3);
  SetPlayerDirection(2, DirRight);
  SetPlayerSprite(2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Players[2].LargeSprite = c.largeSprite;
    SpriteHeightFactor = c.factor;
    Clear();
    DrawPlayerSprite(2);
    ExpectCell(c.lowerCell, 96, 128, c.lowerSize, c.lowerSize);
    EXPECT_EQ(ExtentOf(-1).count, int64_t{kBufferSize} * kBufferSize - int64_t{c.lowerSize} * c.lowerSize);

    Clear();
    DrawPlayerSpriteTop(2);
    if (c.topCell < 0) {
      EXPECT_TRUE(Untouched());
    } else {
      ExpectCell(c.topCell, 96, 96, 32, 32);
    }
  }
}

TEST_F(CharactersTest, PlayerSpritePlacement) {
  struct Case {
    const char* label;
    int32_t player;
    int32_t tileX, tileY, yOffset;
    int32_t originX, scrollX, marginY;
    int32_t x, y, topY;
  };
  // Standing, facing left: lower cell 5 * 12 + 7, upper 4 * 12 + 7 (sprite 2).
  const Case cases[] = {
      {"another player, view scrolled", 2, 6, 4, 0, 2, 8, 32, 6 * 32 + 32 - 64 - 8, 160, 128},
      {"the local player: his placement", 1, 9, 9, 0, 0, 0, 32, 100 + 32, 60 + 32, 60},
      {"top row, step from above", 2, 3, 0, -20, 0, 0, 32, 128, 12, 0},
      {"top row without margin: raised to the edge", 2, 3, 0, -20, 0, 0, 0, 128, 0, 0},
  };
  LocalScreenX = 100;
  LocalScreenY = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetPlayerSprite(c.player, 2);
    SetPlayerDirection(c.player, DirLeft);
    SetPlayerTileX(c.player, c.tileX);
    SetPlayerTileY(c.player, c.tileY);
    Players[c.player].YOffset = static_cast<int16_t>(c.yOffset);
    ViewOriginX = c.originX;
    ViewScrollX = c.scrollX;
    ViewMarginY = c.marginY;
    Clear();
    DrawPlayerSprite(c.player);
    ExpectCell(kSpriteCells + 5 * 12 + 7, c.x, c.y, 32, 32);
    Clear();
    DrawPlayerSpriteTop(c.player);
    ExpectCell(kSpriteCells + 4 * 12 + 7, c.x, c.topY, 32, 32);
  }
}

TEST_F(CharactersTest, FreeOrUnknownPlayerSlotsDrawNothing) {
  SetPlayerSprite(3, 1);  // slot 3 has no name: free
  for (int32_t n : {3, 0, -1, 5, 1 << 30}) {
    DrawPlayerSprite(n);
    DrawPlayerSpriteTop(n);
    DrawPlayerName(n);
    DrawPlayerGuildName(n);
    DrawSpeechBubble(n);
  }
  LocalPlayerIndex = 9;
  DrawLocalHpBar();
  EXPECT_TRUE(Untouched());
}

// --- NPCs ------------------------------------------------------------------------

class NpcSpriteTest : public CharactersTest {
 protected:
  void SetUp() override {
    CharactersTest::SetUp();
    Npcs[1].Sprite = 1;  // normal: row 1 x 32 x factor 2 = 64, grid row 2
    Npcs[2].Sprite = 1;  // big: halves in grid rows 2 (upper) and 3 (lower)
    Npcs[2].LargeSprite = 2;
  }
  static void Put(int32_t slot, int32_t npc, int32_t tileX, int32_t tileY, uint8_t dir) {
    MapNpcs[slot] = MapNpcRecord{};
    MapNpcs[slot].NpcNum = npc;
    MapNpcs[slot].TileX = static_cast<uint8_t>(tileX);
    MapNpcs[slot].TileY = static_cast<uint8_t>(tileY);
    MapNpcs[slot].Direction = dir;
  }
};

TEST_F(NpcSpriteTest, FrameByStepAndAttack) {
  struct Case {
    const char* label;
    uint8_t dir;
    int16_t yOffset;
    uint8_t stepFrame;
    bool attacking;
    int64_t attackAge;
    int32_t frame;
    bool cleared;
  };
  const Case cases[] = {
      {"standing", DirUp, 0, 2, false, 0, 1, false},
      {"walking up, first half", DirUp, 20, 2, false, 0, 2, false},
      {"walking up, other foot", DirUp, 20, 0, false, 0, 0, false},
      {"walking down, second half", DirDown, -10, 2, false, 0, 1, false},
      // The attack frame shows whether the NPC moves or not.
      {"attack, 499 ms, while walking", DirUp, 20, 0, true, 499, 2, false},
      {"attack, 500 ms", DirUp, 0, 0, true, 500, 1, false},
      {"attack, 1000 ms: flag kept", DirUp, 0, 0, true, 1000, 1, false},
      {"attack, 1001 ms: flag cleared", DirUp, 0, 0, true, 1001, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(4, 1, 5, 5, c.dir);
    MapNpcs[4].YOffset = c.yOffset;
    MapNpcStepFrames[4] = c.stepFrame;
    MapNpcs[4].Attacking = c.attacking ? 1 : 0;
    MapNpcs[4].AttackTimer = c.attacking ? clock.Now() - c.attackAge : 0;
    Clear();
    DrawNpcSprite(4);
    ExpectCell(kSpriteCells + 2 * 12 + c.dir * 3 + c.frame, 192, 192 + c.yOffset, 32, 32);
    EXPECT_EQ(MapNpcs[4].Attacking == 0 && MapNpcs[4].AttackTimer == 0, c.cleared || !c.attacking);
  }
}

TEST_F(NpcSpriteTest, NormalNpcReachesUpByItsExtraHeight) {
  NpcSpriteExtraHeight = 8;
  Put(1, 1, 2, 2, DirLeft);
  DrawNpcSprite(1);
  // 40 rows from y 64: all of grid row 2, then 8 rows of grid row 3.
  ExpectCell(kSpriteCells + 2 * 12 + 7, 96, 88, 32, 32);
  ExpectCell(kSpriteCells + 3 * 12 + 7, 96, 120, 32, 8);
  // No upper pass for a normal NPC.
  Clear();
  DrawNpcSpriteTop(1);
  EXPECT_TRUE(Untouched());

  // On the top row without a margin it is held at the map's edge.
  ViewMarginY = 0;
  Put(1, 1, 2, 0, DirLeft);
  Clear();
  DrawNpcSprite(1);
  ExpectCell(kSpriteCells + 2 * 12 + 7, 96, 0, 32, 32);
}

TEST_F(NpcSpriteTest, BigNpcHalvesAndTheirClippingAtTheMapSides) {
  struct Case {
    const char* label;
    int32_t tileX, tileY;
    int16_t xOffset, yOffset;
    int32_t marginX, marginY;
    int32_t x, width, sourceShift;  // sourceShift: the cell's left 16 pixels cut off
    int32_t lowerY, upperY;         // upperY -1: no upper half
  };
  const Case cases[] = {
      {"inside the map", 4, 4, 0, 0, 32, 32, 144, 64, 0, 160, 128},
      {"left edge: the part outside is cut", 0, 4, 0, 0, 0, 32, 0, 48, 16, 160, 128},
      {"left edge during a step", 0, 4, 6, 0, 0, 32, 6, 48, 16, 160, 128},
      {"right edge during a step", 15, 4, 20, 0, 0, 32, 464, 48, 0, 160, 128},
      {"top row: upper half at the edge", 4, 0, 0, 0, 32, 32, 144, 64, 0, 32, 0},
      {"top row stepping up from above: no upper half", 4, 0, 0, -1, 32, 32, 144, 64, 0, 31, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(2, 2, c.tileX, c.tileY, DirDown);
    MapNpcs[2].XOffset = c.xOffset;
    MapNpcs[2].YOffset = c.yOffset;
    ViewMarginX = c.marginX;
    ViewMarginY = c.marginY;
    Clear();
    DrawNpcSprite(2);
    ExpectCell(kBigCells + 3 * 12 + 4, c.x, c.lowerY, c.width, 32);
    if (c.sourceShift != 0) {
      // The copy starts inside the cell: its right neighbour never shows.
      EXPECT_EQ(ExtentOf(kBigCells + 3 * 12 + 5).count, 0);
    }
    Clear();
    DrawNpcSpriteTop(2);
    if (c.upperY < 0) {
      EXPECT_TRUE(Untouched());
    } else {
      ExpectCell(kBigCells + 2 * 12 + 4, c.x, c.upperY, c.width, 32);
    }
  }
}

TEST_F(NpcSpriteTest, UnknownNpcsAndSlotsDrawNothing) {
  Npcs[1].Name = "Gobelin";
  struct Case {
    int32_t slot, npcNum;
  } cases[] = {{3, 0}, {3, -1}, {3, MaxNpcs + 1}, {3, 2000000000}, {0, 1}, {16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + ":" + std::to_string(c.npcNum));
    if (MapNpcs.InRange(c.slot)) {
      Put(c.slot, c.npcNum, 3, 3, DirDown);
      MapNpcs[c.slot].Hp = 10;
      MapNpcs[c.slot].MaxHp = 20;
    }
    DrawNpcSprite(c.slot);
    DrawNpcSpriteTop(c.slot);
    DrawNpcName(c.slot);
    DrawNpcHpBar(c.slot);
    EXPECT_TRUE(Untouched());
  }
}

}  // namespace
}  // namespace chartest
