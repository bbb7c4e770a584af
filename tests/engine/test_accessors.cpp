/*
 * Checks the player accessors against the global Players table, which the fixture sizes anew for
 * each test. Values go in through a setter or straight into the record, and come out through a
 * getter or the raw field, so storing and reading can be told apart. Indexes count from 1. A bad
 * index mostly raises a subscript error, but the name and map getters answer some of them with an
 * empty text or 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/modTypes.h"
#include "engine_fixture.h"

using enginetest::EngineTest;

TEST_F(EngineTest, PlayerNameIsTrimmedAndGuardedByIndex) {
  SetPlayerName(1, "  Aldric");
  // The name field is 20 characters wide: 8 given characters are padded with 12 spaces, and the
  // getter trims both ends.
  EXPECT_EQ(Players[1].Name.View(), "  Aldric            ");
  EXPECT_EQ(GetPlayerName(1), "Aldric");
  // Longer names are cut without an error; the first 20 characters end inside "long".
  SetPlayerName(2, "Un nom bien trop long pour le champ");
  EXPECT_EQ(GetPlayerName(2), "Un nom bien trop lon");
  // A free slot and any index outside 1..MaxPlayers give an empty text.
  EXPECT_EQ(GetPlayerName(3), "");
  EXPECT_EQ(GetPlayerName(0), "");
  EXPECT_EQ(GetPlayerName(MaxPlayers + 1), "");
  EXPECT_EQ(GetPlayerName(-7), "");
  // Only reading is lenient: the setter raises an error for the same index 0.
  EXPECT_RUNTIME_ERROR(SetPlayerName(0, "x"), platform::ErrSubscript);
}

TEST_F(EngineTest, GuildIsStoredAsGivenAndReadTrimmed) {
  SetPlayerGuild(1, " Loups ");
  // Unlike the name, the guild is neither padded nor cut here, and its outer spaces go only on
  // reading.
  EXPECT_EQ(Players[1].Guild, " Loups ");
  EXPECT_EQ(GetPlayerGuild(1), "Loups");
}

TEST_F(EngineTest, PlayerMapIsZeroBelowOneAndCheckedAbove) {
  SetPlayerMap(2, 17);
  EXPECT_EQ(GetPlayerMap(2), 17);
  EXPECT_EQ(GetPlayerMap(0), 0);
  EXPECT_EQ(GetPlayerMap(-5), 0);
  // The guard is one-sided: 0 and below mean no map, while an index past the table is an error.
  EXPECT_RUNTIME_ERROR(GetPlayerMap(MaxPlayers + 1), platform::ErrSubscript);
}

TEST_F(EngineTest, HitAndMagicPointsAreLoweredToTheirMaximum) {
  struct Case {
    int32_t max;
    int32_t value;
    int32_t stored;
  };
  // Only the upper end is limited: 150 with a maximum of 100 stores 100, and with a maximum of 0
  // stores 0, but -3 stays -3.
  const Case cases[] = {{100, 150, 100}, {100, 100, 100}, {100, 99, 99}, {0, 150, 0}, {100, -3, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << c.max << " value " << c.value);
    // The maximum must be set first, because the setter compares against it at the time of the
    // call.
    Players[1].MaxHp = c.max;
    Players[1].MaxMp = c.max;
    SetPlayerHP(1, c.value);
    SetPlayerMP(1, c.value);
    EXPECT_EQ(GetPlayerHP(1), c.stored);
    EXPECT_EQ(GetPlayerMP(1), c.stored);
  }
}

TEST_F(EngineTest, ByteSettersRefuseValuesOutsideAByte) {
  using Setter = void (*)(int32_t, int32_t);
  const Setter setters[] = {SetPlayerTileX,       SetPlayerTileY,    SetPlayerDirection,
                            SetPlayerAccessLevel, SetPlayerPkStatus, SetPlayerGuildRank};
  for (Setter set : setters) {
    set(1, 255);
    // A plain cast to a byte would turn 256 into 0 and -1 into 255; the setters must raise an
    // overflow instead.
    EXPECT_RUNTIME_ERROR(set(1, 256), platform::ErrOverflow);
    EXPECT_RUNTIME_ERROR(set(1, -1), platform::ErrOverflow);
  }
  // The refused value left the field as it was.
  EXPECT_EQ(GetPlayerTileX(1), 255);
  EXPECT_EQ(GetPlayerTileY(1), 255);
  EXPECT_EQ(GetPlayerDirection(1), 255);
  EXPECT_EQ(GetPlayerAccessLevel(1), 255);
  EXPECT_EQ(GetPlayerPkStatus(1), 255);
  EXPECT_EQ(GetPlayerGuildRank(1), 255);
}

// Slots run from 1 to 24: 24 is accepted, 0 and 25 are refused, and the player index is checked as
// well.
TEST_F(EngineTest, InventoryAccessorsCheckPlayerAndSlot) {
  SetPlayerInventoryItem(2, 24, 7);
  SetPlayerInventoryAmount(2, 24, 500);
  SetPlayerInventoryDurability(2, 1, 30);
  EXPECT_EQ(GetPlayerInventoryItem(2, 24), 7);
  EXPECT_EQ(Players[2].Inv[24].Amount, 500);
  EXPECT_EQ(GetPlayerInventoryAmount(2, 24), 500);
  EXPECT_EQ(GetPlayerInventoryDurability(2, 1), 30);
  EXPECT_RUNTIME_ERROR(GetPlayerInventoryItem(2, 0), platform::ErrSubscript);
  EXPECT_RUNTIME_ERROR(SetPlayerInventoryItem(2, 25, 1), platform::ErrSubscript);
  EXPECT_RUNTIME_ERROR(GetPlayerInventoryAmount(0, 1), platform::ErrSubscript);
  EXPECT_RUNTIME_ERROR(GetPlayerInventoryDurability(MaxPlayers + 1, 1), platform::ErrSubscript);
}

TEST_F(EngineTest, PlainAccessorsReadWhatTheSettersStore) {
  SetPlayerSprite(3, 12);
  SetPlayerLargeSprite(3, 2);
  SetPlayerClass(3, 4);
  SetPlayerLevel(3, 33);
  SetPlayerWornArmorSlot(3, 1);
  // The four worn slots get different numbers, so an accessor that touched a neighbouring slot's
  // field would show.
  SetPlayerWornWeaponSlot(3, 2);
  SetPlayerWornHelmetSlot(3, 3);
  SetPlayerWornShieldSlot(3, 4);
  Players[3].StatPoints = 6;
  Players[3].MaxHp = 80;
  Players[3].MaxMp = 40;
  EXPECT_EQ(GetPlayerSprite(3), 12);
  EXPECT_EQ(GetPlayerLargeSprite(3), 2);
  EXPECT_EQ(Players[3].Class, 4);
  EXPECT_EQ(Players[3].Level, 33);
  EXPECT_EQ(GetPlayerWornArmorSlot(3), 1);
  EXPECT_EQ(GetPlayerWornWeaponSlot(3), 2);
  EXPECT_EQ(GetPlayerWornHelmetSlot(3), 3);
  EXPECT_EQ(GetPlayerWornShieldSlot(3), 4);
  EXPECT_EQ(GetPlayerStatPoints(3), 6);
  EXPECT_EQ(GetPlayerMaxHP(3), 80);
  EXPECT_EQ(GetPlayerMaxMP(3), 40);
  // Every other accessor checks the index.
  EXPECT_RUNTIME_ERROR(GetPlayerSprite(0), platform::ErrSubscript);
  // The guild getter raises an error where the name getter returns an empty text for the same
  // index.
  EXPECT_RUNTIME_ERROR(GetPlayerGuild(MaxPlayers + 1), platform::ErrSubscript);
  EXPECT_RUNTIME_ERROR(SetPlayerWornShieldSlot(-1, 1), platform::ErrSubscript);
  EXPECT_RUNTIME_ERROR(SetPlayerHP(0, 1), platform::ErrSubscript);
}
