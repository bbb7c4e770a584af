// Effect packets: each only starts its effect in the records, with the time
// it began; the 101st arrow of a shooter changes nothing; blood rows follow
// the height of the blood sheet.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/vbruntime.h"
#include "world_packets_fixture.h"

namespace {

class EffectPacketTest : public WorldPacketTest {
 protected:
  void SetUp() override {
    WorldPacketTest::SetUp();
    SetPlayerName(3, "Bo");
    SetPlayerTileX(3, 10);
    SetPlayerTileY(3, 7);
    for (int32_t k = 1; k <= ArrowKindCount; ++k) ArrowKinds[k].Picture = k + 50;
    BloodSurfaceDesc = {384, 96};
  }
};

TEST_F(EffectPacketTest, EachPacketStartsItsEffect) {
  platform::FakeClock clock(9'000'000);
  struct Case {
    std::string name;
    std::vector<std::string> fields;
    std::function<void()> check;
  };
  DealtDamageRise = 9;
  TakenDamageRise = 9;
  Players[3].EmoticonFrame = 5;
  Players[3].BloodAnim.Frame = 4;
  Players[3].BloodAnim.FrameTick = 77;
  const Case cases[] = {
      {"blitplayerdmg",
       {"25", "3"},
       [] {
         EXPECT_EQ(DealtDamage, 25);
         EXPECT_EQ(DamageTargetNpc, 3);
         EXPECT_EQ(DealtDamageTick, 9'000'000);
         EXPECT_EQ(DealtDamageRise, 0);
       }},
      {"blitnpcdmg",
       {"12"},
       [] {
         EXPECT_EQ(TakenDamage, 12);
         EXPECT_EQ(TakenDamageTick, 9'000'000);
         EXPECT_EQ(TakenDamageRise, 0);
       }},
      {"checkemoticons",
       {"3", "2"},
       [] {
         EXPECT_EQ(Players[3].EmoticonNum, 2);
         EXPECT_EQ(Players[3].EmoticonTick, 9'000'000);
         EXPECT_EQ(Players[3].EmoticonFrame, 0);
       }},
      {"levelup",
       {"3"},
       [] {
         EXPECT_EQ(Players[3].LevelUpTick, 9'000'000);
         EXPECT_EQ(Players[3].LevelUpBob, 1);
       }},
      {"spellanim",
       {"2", "1", "100", "3", "3", "1", "4"},
       [] {
         EXPECT_EQ(Spells[2].AnimRow, 1);
         EXPECT_EQ(Spells[2].AnimInterval, 100);
         EXPECT_EQ(Spells[2].AnimFrames, 3);
         const PlayerRecord& p = Players[3];
         EXPECT_EQ(p.ActiveSpell, 2);
         const AnimCellRecord& c = p.SpellAnimCells[1];
         EXPECT_EQ(c.Active, 1);
         EXPECT_EQ(c.FrameTick, 9'000'000);
         EXPECT_EQ(c.Frame, 0);
         EXPECT_EQ(c.Loops, 0);
         EXPECT_EQ(c.TargetKind, 1);
         EXPECT_EQ(c.Target, 4);
         EXPECT_EQ(p.SpellAnimRunning, 1);
       }},
      // A second spell of the same caster: a second cell, and both are now
      // drawn with the second spell.
      {"spellanim",
       {"1", "2", "50", "1", "3", "0", "2"},
       [] {
         const PlayerRecord& p = Players[3];
         EXPECT_EQ(p.ActiveSpell, 1);
         EXPECT_EQ(p.SpellAnimCells[1].Target, 4);
         EXPECT_EQ(p.SpellAnimCells[2].Active, 1);
         EXPECT_EQ(p.SpellAnimCells[2].TargetKind, 0);
         EXPECT_EQ(p.SpellAnimCells[2].Target, 2);
         EXPECT_EQ(p.SpellAnimRunning, 2);
         EXPECT_EQ(Spells[2].AnimRow, 1);
       }},
      // Targets the drawing will refuse are stored as sent.
      {"bloodanim",
       {"3", "5000", "1"},
       [] {
         const AnimCellRecord& b = Players[3].BloodAnim;
         EXPECT_EQ(b.Active, 1);
         EXPECT_EQ(b.Target, 5000);
         EXPECT_EQ(b.TargetKind, 1);
         EXPECT_TRUE(b.Loops >= 0 && b.Loops <= 3) << b.Loops;
         // A splash arriving while one runs goes on from its frame.
         EXPECT_EQ(b.Frame, 4);
         EXPECT_EQ(b.FrameTick, 77);
       }},
      {"itembreak", {"2", "7", "8"}, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendQuiet(c.name, c.fields);
    c.check();
  }
}

TEST_F(EffectPacketTest, ArrowsStartOneTileAheadInTheFirstFreeSlot) {
  platform::FakeClock clock(4'000'000);
  struct Case {
    const char* direction;
    int32_t x, y;
    uint8_t heading;
  };
  // The shooter stands on (10, 7). A direction the client does not know
  // starts on his tile with the heading the slot had (3 from the case before).
  const Case cases[] = {{"1", 10, 8, 0}, {"0", 10, 6, 1}, {"3", 11, 7, 2}, {"2", 9, 7, 3}, {"9", 10, 7, 3}};
  int32_t slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    ++slot;
    if (slot == 5) Players[3].Arrows[5].Heading = 3;
    Players[3].Arrows[slot].TravelX = 40;
    SendQuiet("checkarrows", {"3", "7", c.direction});
    const ArrowFlightRecord& f = Players[3].Arrows[slot];
    EXPECT_EQ(f.Active, 1);
    EXPECT_EQ(f.Kind, 7);
    EXPECT_EQ(f.Picture, 57);
    EXPECT_EQ(f.MoveTick, 4'000'000);
    EXPECT_EQ(f.TravelX, 0);
    EXPECT_EQ(f.TravelY, 0);
    EXPECT_EQ(f.StartX, c.x);
    EXPECT_EQ(f.StartY, c.y);
    EXPECT_EQ(f.Heading, c.heading);
  }
  // A shooter on the map's first row facing up starts off the map.
  SetPlayerTileY(4, 0);
  SendQuiet("checkarrows", {"4", "1", "0"});
  EXPECT_EQ(Players[4].Arrows[1].StartY, -1);
}

TEST_F(EffectPacketTest, HundredAndFirstArrowChangesNothing) {
  for (int i = 0; i < PlayerArrowSlots; ++i) SendQuiet("checkarrows", {"3", std::to_string(1 + i % 100), "1"});
  std::vector<int32_t> kinds;
  for (const ArrowFlightRecord& f : Players[3].Arrows) {
    ASSERT_EQ(f.Active, 1);
    kinds.push_back(f.Kind);
  }
  // Even with a kind the client does not know: no slot is free, so nothing
  // is looked up.
  for (const char* kind : {"5", "500"}) {
    SendQuiet("checkarrows", {"3", kind, "2"});
    std::vector<int32_t> after;
    for (const ArrowFlightRecord& f : Players[3].Arrows) after.push_back(f.Kind);
    EXPECT_EQ(after, kinds);
  }
  // With a free slot an unknown kind is an error and takes no slot.
  Players[3].Arrows[40].Active = 0;
  SendFailing("checkarrows", {"3", "101", "2"}, 9);
  EXPECT_EQ(Players[3].Arrows[40].Active, 0);
}

TEST_F(EffectPacketTest, BloodRowsFollowTheSheetHeight) {
  struct Case {
    int32_t height;
    std::set<int32_t> rows;
  };
  const Case cases[] = {{96, {0, 1, 2, 3}}, {100, {0, 1, 2, 3}}, {31, {0}}, {0, {0}}};
  platform::Randomize(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    BloodSurfaceDesc.Height = c.height;
    std::set<int32_t> rows;
    for (int i = 0; i < 400; ++i) {
      SendQuiet("bloodanim", {"3", "2", "0"});
      rows.insert(Players[3].BloodAnim.Loops);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(EffectPacketTest, SpellCellsRunOutAtTheirPoolSize) {
  // 12 x 9 tiles: 108 cells a caster.
  ASSERT_EQ(MapTileCount, 108);
  for (int i = 0; i < MapTileCount; ++i) SendQuiet("spellanim", {"1", "0", "10", "1", "3", "0", "2"});
  EXPECT_EQ(Players[3].SpellAnimRunning, 108);
  SendQuiet("spellanim", {"2", "0", "10", "1", "3", "0", "4"});
  EXPECT_EQ(Players[3].SpellAnimRunning, 108);
  EXPECT_EQ(Players[3].ActiveSpell, 2);
  const auto& cells = Players[3].SpellAnimCells;
  for (int32_t i = cells.LBound(); i <= cells.UBound(); ++i) EXPECT_EQ(cells[i].Target, 2) << i;
}

TEST_F(EffectPacketTest, BadIndexesTakeTheErrorPath) {
  struct Case {
    std::string name;
    std::vector<std::string> fields;
    int error;
  };
  const Case cases[] = {
      {"itembreak", {"5", "0", "0"}, 9},
      {"itembreak", {"0", "0", "0"}, 9},
      {"itembreak", {"2"}, 9},
      {"spellanim", {"4", "0", "10", "1", "3", "0", "2"}, 9},
      {"checkemoticons", {"6", "1"}, 9},
      {"levelup", {"0"}, 9},
      {"bloodanim", {"99", "1", "0"}, 9},
      {"blitnpcdmg", {"3000000000"}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendFailing(c.name, c.fields, c.error);
  }
  // A caster outside the table: the spell's settings were stored first.
  SendFailing("spellanim", {"3", "2", "40", "5", "99", "0", "1"}, 9);
  EXPECT_EQ(Spells[3].AnimRow, 2);
  EXPECT_EQ(Spells[3].AnimFrames, 5);
}

}  // namespace
