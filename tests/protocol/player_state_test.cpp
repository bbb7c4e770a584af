// Player state packets: identity and position, inventory and worn items,
// points, hit and magic point bars, the statistics line.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "windows/frmTobrel.h"
#include "world_packets_fixture.h"

namespace {

class PlayerStateTest : public WorldPacketTest {
 protected:
  // Item `n` with the four statistic bonuses, of the given type.
  static void DefineItem(int32_t n, int32_t str, int32_t def, int32_t magic, int32_t speed, uint8_t type = 1) {
    Items[n].Type = type;
    Items[n].AddStrength = str;
    Items[n].AddDefence = def;
    Items[n].AddMagic = magic;
    Items[n].AddSpeed = speed;
  }
  void SendStats(int32_t str, int32_t def, int32_t speed, int32_t magic) {
    Send("playerstatspacket", {N(str), N(def), N(speed), N(magic), "100", "40", "12"});
  }
};

TEST_F(PlayerStateTest, PlayerDataStoresEveryFieldInOrder) {
  SendQuiet("playerdata",
            {"3", "Aragorn", "11", "1", "12", "9", "3", "4", "1", "Rangers", "7", "2", "55", "6", "extra"});
  EXPECT_EQ(GetPlayerName(3), "Aragorn");
  EXPECT_EQ(Players[3].Name.View(), "Aragorn             ");
  EXPECT_EQ(GetPlayerSprite(3), 11);
  EXPECT_EQ(GetPlayerMap(3), 1);
  EXPECT_EQ(GetPlayerTileX(3), 12);
  EXPECT_EQ(GetPlayerTileY(3), 9);
  EXPECT_EQ(GetPlayerDirection(3), 3);
  EXPECT_EQ(GetPlayerAccessLevel(3), 4);
  EXPECT_EQ(GetPlayerPkStatus(3), 1);
  EXPECT_EQ(GetPlayerGuild(3), "Rangers");
  EXPECT_EQ(GetPlayerGuildRank(3), 7);
  EXPECT_EQ(Players[3].Class, 2);
  EXPECT_EQ(Players[3].Level, 55);
  EXPECT_EQ(GetPlayerLargeSprite(3), 6);

  SendQuiet("playerdata",
            {"4", "UnNomBeaucoupTropLongPourLeChamp", "0", "0", "0", "0", "0", "0", "0", "", "0", "0", "0", "0"});
  EXPECT_EQ(GetPlayerName(4), "UnNomBeaucoupTropLon");
}

TEST_F(PlayerStateTest, PlayerDataKeepsWhatCameBeforeABadField) {
  SetPlayerTileY(3, 5);
  // Tile x 256 does not fit its byte field.
  SendFailing("playerdata", {"3", "Boromir", "8", "1", "256", "6", "0", "0", "0", "", "0", "0", "0", "0"}, 6);
  EXPECT_EQ(GetPlayerName(3), "Boromir");
  EXPECT_EQ(GetPlayerSprite(3), 8);
  EXPECT_EQ(GetPlayerMap(3), 1);
  EXPECT_EQ(GetPlayerTileY(3), 5);
}

TEST_F(PlayerStateTest, InventoryPacketsStoreSlotsAndFrameTheWornOnes) {
  for (int32_t i = 1; i <= 4; ++i) DefineItem(i, 0, 0, 0, 0);
  Items[5].Type = ItemCurrency;
  // Slot s holds item s mod 6, amount 100 + s, durability 200 + s.
  std::vector<std::string> inv = {N(kLocal)};
  for (int32_t s = 1; s <= 24; ++s) {
    inv.push_back(N(s % 6));
    inv.push_back(N(100 + s));
    inv.push_back(N(200 + s));
  }
  SendQuiet("playerinv", inv);
  for (int32_t s = 1; s <= 24; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(GetPlayerInventoryItem(kLocal, s), s % 6);
    EXPECT_EQ(GetPlayerInventoryAmount(kLocal, s), 100 + s);
    EXPECT_EQ(GetPlayerInventoryDurability(kLocal, s), 200 + s);
  }

  // Armour slot 1, weapon 2, helmet 3 (item 3), shield 5 (a currency: no frame).
  SendQuiet("playerworneq", {N(kLocal), "1", "2", "3", "5"});
  const auto framesSlot = [](int frame, int slot) {
    FrmTobrel& form = frmTobrel();
    return form.EquipS[frame].Visible() && form.EquipS[frame].Left() == form.picInv[slot - 1].Left() - 2 &&
           form.EquipS[frame].Top() == form.picInv[slot - 1].Top() - 2;
  };
  EXPECT_TRUE(framesSlot(0, 2));  // weapon
  EXPECT_TRUE(framesSlot(1, 1));  // armour
  EXPECT_TRUE(framesSlot(2, 3));  // helmet
  EXPECT_FALSE(frmTobrel().EquipS[3].Visible());
  EXPECT_EQ(GetPlayerWornShieldSlot(kLocal), 5);

  // "playerinvupdate" names the slot first: slot 5 of the local player, not
  // player 5. Emptying the weapon's slot takes its frame away.
  SendQuiet("playerinvupdate", {"2", N(kLocal), "0", "0", "0"});
  EXPECT_EQ(GetPlayerInventoryItem(kLocal, 2), 0);
  EXPECT_FALSE(frmTobrel().EquipS[0].Visible());
  SendQuiet("playerinvupdate", {"5", N(kLocal), "4", "7", "8"});
  EXPECT_EQ(GetPlayerInventoryItem(kLocal, 5), 4);
  EXPECT_EQ(GetPlayerInventoryAmount(kLocal, 5), 7);
  EXPECT_EQ(GetPlayerInventoryDurability(kLocal, 5), 8);
  EXPECT_EQ(GetPlayerInventoryItem(5, 2), 0);
  EXPECT_TRUE(framesSlot(3, 5));  // the shield slot now holds a worn item

  // Another player's inventory leaves the local frames alone; player 0's worn
  // items are ignored.
  SendQuiet("playerworneq", {"0", "9", "9", "9", "9"});
  SendQuiet("playerworneq", {"3", "4", "0", "0", "0"});
  EXPECT_EQ(GetPlayerWornArmorSlot(3), 4);
  EXPECT_TRUE(framesSlot(1, 1));

  // An inventory slot outside 1..24 is the error path.
  SendFailing("playerinvupdate", {"25", N(kLocal), "1", "1", "1"}, 9);
}

TEST_F(PlayerStateTest, StatisticsShowTheWornItemsShareApart) {
  struct Case {
    const char* label;
    int32_t weaponItem, armourItem, shieldItem, helmetItem;
    const char *str, *def, *speed, *magic;
  };
  // Inventory slot s holds item s; worn slot 0 is nothing worn.
  DefineItem(1, 3, -2, 0, 0);            // a weapon
  DefineItem(2, 5, 1, 0, 0, ItemSpeed);  // a mount
  DefineItem(3, 5, 1, 0, 0);             // an armour
  DefineItem(4, 1, 0, -4, 0);            // a shield
  DefineItem(6, 0, 0, 2, 6);             // a helmet
  for (int32_t s = 1; s <= 6; ++s) SetPlayerInventoryItem(kLocal, s, s == 5 ? 0 : s);
  const std::vector<Case> cases = {
      {"nothing worn", 0, 0, 0, 0, "10", "20", "30", "40"},
      {"weapon: +3 strength, -2 defence", 1, 0, 0, 0, "7 (+3)", "22 (-2)", "30", "40"},
      {"a mount worn as armour adds nothing", 0, 2, 0, 0, "10", "20", "30", "40"},
      {"an armour adds", 0, 3, 0, 0, "5 (+5)", "19 (+1)", "30", "40"},
      {"all four add up", 1, 3, 4, 6, "1 (+9)", "21 (-1)", "24 (+6)", "42 (-2)"},
      {"a worn slot without an item adds nothing", 5, 0, 0, 0, "10", "20", "30", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetPlayerWornWeaponSlot(kLocal, c.weaponItem);
    SetPlayerWornArmorSlot(kLocal, c.armourItem);
    SetPlayerWornShieldSlot(kLocal, c.shieldItem);
    SetPlayerWornHelmetSlot(kLocal, c.helmetItem);
    SendStats(10, 20, 30, 40);
    ASSERT_TRUE(Boxes().empty());
    EXPECT_EQ(frmTobrel().lblSTR.Caption(), c.str);
    EXPECT_EQ(frmTobrel().lblDEF.Caption(), c.def);
    EXPECT_EQ(frmTobrel().lblSPEED.Caption(), c.speed);
    EXPECT_EQ(frmTobrel().lblMAGI.Caption(), c.magic);
  }
  // The value 10 with a share of -2 is 12 without the items.
  SetPlayerWornWeaponSlot(kLocal, 1);
  SetPlayerWornArmorSlot(kLocal, 0);
  SetPlayerWornShieldSlot(kLocal, 0);
  SetPlayerWornHelmetSlot(kLocal, 0);
  SendStats(10, 10, 0, 0);
  EXPECT_EQ(frmTobrel().lblDEF.Caption(), "12 (-2)");
}

TEST_F(PlayerStateTest, StatisticsLineNameClassLevelAndExperience) {
  Classes[2].Name = "Mage";
  Players[kLocal].Class = 2;
  SendQuiet("playerstatspacket", {"1", "2", "3", "4", "120", "35", "12"});
  EXPECT_EQ(frmTobrel().monnom.Caption(), "Lina - Mage - Niv12");
  EXPECT_EQ(Players[kLocal].Level, 12);
  EXPECT_EQ(frmTobrel().lexp.Caption(), "35 / 120");
  const int32_t width = frmTobrel().sexp.Width();
  EXPECT_EQ(width, 31);  // 35 x 1610 / 120 = 469.6 twips, 31.3 pixels

  // No experience needed: labels and level change, the bar keeps its width.
  SendQuiet("playerstatspacket", {"1", "2", "3", "4", "0", "50", "7"});
  EXPECT_EQ(frmTobrel().monnom.Caption(), "Lina - Mage - Niv7");
  EXPECT_EQ(frmTobrel().lexp.Caption(), "50 / 0");
  EXPECT_EQ(frmTobrel().sexp.Width(), width);

  // A class the client does not have is the error path: the level is not
  // stored. (The shutdown unloads the window, so its labels are not checked.)
  Players[kLocal].Class = 4;
  SendFailing("playerstatspacket", {"1", "2", "3", "4", "10", "5", "8"}, 9);
  EXPECT_EQ(Players[kLocal].Level, 7);
}

TEST_F(PlayerStateTest, BarsStayInsideTheirBox) {
  struct Case {
    const char* label;
    std::string packet;
    int64_t points, maximum;
    int32_t width;  // pixels, 107 the full box
  };
  const std::vector<Case> cases = {
      {"hit points", "playerhp", 35, 120, 31},
      {"full", "playerhp", 120, 120, 107},
      {"more than the maximum is lowered to it", "playerhp", 500, 120, 107},
      {"none", "playerhp", 0, 120, 0},
      {"negative", "playerhp", -50, 120, 0},
      {"lowest number", "playerhp", INT32_MIN, 1, 0},
      {"magic points", "playermp", 60, 240, 27},  // 402.5 twips, 26.8 pixels
      {"negative magic", "playermp", -1, 2147483647, 0},
      {"experience far beyond what is needed", "playerstatspacket", 2147483647, 1, 107},
      {"negative experience", "playerstatspacket", -5, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int32_t width = -1;
    if (c.packet == "playerhp") {
      SendQuiet(c.packet, {N(c.maximum), N(c.points)});
      width = frmTobrel().svie.Width();
    } else if (c.packet == "playermp") {
      SendQuiet(c.packet, {N(c.maximum), N(c.points)});
      width = frmTobrel().smana.Width();
    } else {
      Players[kLocal].Class = 0;
      SendQuiet(c.packet, {"1", "1", "1", "1", N(c.maximum), N(c.points), "1"});
      width = frmTobrel().sexp.Width();
    }
    EXPECT_EQ(width, c.width);
  }
  EXPECT_EQ(frmTobrel().vie.Width(), 107);
}

TEST_F(PlayerStateTest, HitAndMagicPointCaptionsAndAZeroMaximum) {
  SendQuiet("playerhp", {"120", "35"});
  EXPECT_EQ(frmTobrel().lvie.Caption(), "35 / 120");
  EXPECT_EQ(GetPlayerHP(kLocal), 35);
  SendQuiet("playerhp", {"0", "10"});
  EXPECT_EQ(GetPlayerMaxHP(kLocal), 0);
  EXPECT_EQ(GetPlayerHP(kLocal), 0);
  EXPECT_EQ(frmTobrel().lvie.Caption(), "35 / 120");
  EXPECT_EQ(frmTobrel().svie.Width(), 31);

  SendQuiet("playermp", {"80", "200"});
  EXPECT_EQ(frmTobrel().lmana.Caption(), "80 / 80");
  EXPECT_EQ(GetPlayerMP(kLocal), 80);

  SendQuiet("playerpoints", {"4"});
  EXPECT_EQ(GetPlayerStatPoints(kLocal), 4);
  EXPECT_EQ(frmTobrel().lblPoints.Caption(), "4");

  SendFailing("playerhp", {"120", "2147483648"}, 6);
  EXPECT_EQ(GetPlayerMaxHP(kLocal), 120);
}

TEST_F(PlayerStateTest, SpriteAndFacingChanges) {
  SetPlayerName(3, "Gimli");
  SendQuiet("checksprite", {"3", "9"});
  EXPECT_EQ(GetPlayerSprite(3), 9);
  SendQuiet("playersprites", {"3", "14"});
  EXPECT_EQ(GetPlayerSprite(3), 14);

  // "changedir" names the direction first, and leaves a step under way.
  Players[3].XOffset = 20;
  SendQuiet("changedir", {"2", "3"});
  EXPECT_EQ(GetPlayerDirection(3), 2);
  EXPECT_EQ(Players[3].XOffset, 20);

  SendFailing("checksprite", {"6", "1"}, 9);
  SendFailing("changedir", {"256", "3"}, 6);
  EXPECT_EQ(GetPlayerDirection(3), 2);
}

}  // namespace
