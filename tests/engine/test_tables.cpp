/*
 * Checks how the game tables are bounded, sized and emptied, down to the memory their grids
 * occupy. SizeGameTables stores the limits in globals, then re-creates the tables one after
 * another, so a limit that fails leaves the earlier tables new and the error at the table that met
 * it. The clearing functions instead reset chosen fields inside tables that already exist. Tables
 * and limits are globals shared by the tests; those that write records without sizing first count
 * on the fixture having sized them.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/modTypes.h"
#include "platform/memory.h"
#include "engine_fixture.h"

using enginetest::EngineTest;
using enginetest::SmallLimits;

namespace {

// Works on whatever offers LBound and UBound. The name goes into the failure message because the
// reported line is in this helper, not at the call.
template <class T>
void ExpectBounds(const T& table, int32_t lo, int32_t hi, const char* name) {
  EXPECT_EQ(table.LBound(), lo) << name;
  EXPECT_EQ(table.UBound(), hi) << name;
}

}  // namespace

TEST(FixedStringTest, CutsPadsAndStartsAsCodeZero) {
  FixedString<5> s;
  // Never written: five code-0 characters, which read as empty text.
  EXPECT_EQ(std::string(s.Data(), 5), std::string(5, '\0'));
  EXPECT_EQ(s.View(), "");
  EXPECT_EQ(platform::Trim(s), "");
  s = "ab";
  EXPECT_EQ(s.View(), "ab   ");
  s = "abcdefgh";
  EXPECT_EQ(s.View(), "abcde");
  s = "";
  EXPECT_EQ(s.View(), "     ");
  EXPECT_EQ(platform::Trim(FixedString<8>(" x ")), "x");
  // Reading stops at the first code 0, wherever it stands.
  const struct {
    // Each literal holds at least five bytes, code 0s included, as the memcpy below needs. A copy
    // that stopped at the first code 0 would leave the previous case's characters behind it.
    const char* raw;
    std::string_view read;
  } cases[] = {{"ab\0de", "ab"}, {"\0bcde", ""}, {"abcd\0", "abcd"}, {"a b\0\0", "a b"}};
  for (const auto& c : cases) {
    std::memcpy(s.Data(), c.raw, 5);
    EXPECT_EQ(s.View(), c.read) << c.read;
    EXPECT_EQ(s.Str(), std::string(c.read));
  }
}

TEST(BoundedArrayTest, IndexOutsideIsSubscriptError) {
  BoundedArray<int32_t, 1, 24> a;
  a[1] = 5;
  a[24] = 6;
  EXPECT_EQ(a[1] + a[24], 11);
  EXPECT_RUNTIME_ERROR(a[0], platform::ErrSubscript);
  EXPECT_RUNTIME_ERROR(a[25], platform::ErrSubscript);
}

TEST_F(EngineTest, SizingGivesEveryTableItsBounds) {
  GameLimits l = SmallLimits();
  l.GameName = "  Terres de Kavren  ";
  // Width and height differ so that swapped dimensions would show up in the checks below.
  l.MaxMapX = 30;
  l.MaxMapY = 20;
  // Zero is a legal limit here because Emoticons starts at index 0: the table becomes 0..0, one
  // entry. For a table that starts at 1, the same limit is an error.
  l.MaxEmoticons = 0;
  SizeGameTables(l);

  EXPECT_EQ(GameName, "Terres de Kavren");
  EXPECT_EQ(MaxLevel, 99);
  ExpectBounds(Quests, 1, 2, "Quests");
  ExpectBounds(Maps, 1, 3, "Maps");
  ExpectBounds(Players, 1, 4, "Players");
  ExpectBounds(SpeechBubbles, 1, 4, "SpeechBubbles");
  ExpectBounds(Items, 1, 5, "Items");
  ExpectBounds(Npcs, 1, 6, "Npcs");
  ExpectBounds(MapItems, 1, 7, "MapItems");
  ExpectBounds(PendingMapItems, 1, 7, "PendingMapItems");
  ExpectBounds(Shops, 1, 2, "Shops");
  ExpectBounds(Spells, 1, 3, "Spells");
  ExpectBounds(Crafts, 1, 2, "Crafts");
  ExpectBounds(Emoticons, 0, 0, "Emoticons");
  ExpectBounds(ScreenTextsLeft, 1, 6, "ScreenTextsLeft");
  ExpectBounds(ScreenTextsRight, 1, 6, "ScreenTextsRight");
  EXPECT_EQ(ScreenTextLineCount, 6);

  for (int32_t m = 1; m <= 3; ++m) {
    EXPECT_EQ(Maps[m].Tiles.UBound1(), 30);
    EXPECT_EQ(Maps[m].Tiles.UBound2(), 20);
    // Grids count from 0 in both directions, so limits of 30 and 20 give 31 columns and 21 rows,
    // 651 tiles.
    EXPECT_EQ(Maps[m].Tiles.Count(), 31u * 21u);
  }
  EXPECT_EQ(TileOpenFlags.Count(), 31u * 21u);
  // Spell-animation cells: MaxMapX * MaxMapY, not (MaxMapX + 1) * (MaxMapY + 1).
  EXPECT_EQ(MapTileCount, 600);
  for (int32_t p = 1; p <= 4; ++p) ExpectBounds(Players[p].SpellAnimCells, 1, 600, "SpellAnimCells");

  // The fixed tables.
  ExpectBounds(MapNpcs, 1, 15, "MapNpcs");
  ExpectBounds(PendingMapNpcs, 1, 15, "PendingMapNpcs");
  ExpectBounds(ArrowKinds, 1, 100, "ArrowKinds");
  ExpectBounds(TradeTabs, 1, 6, "TradeTabs");
  ExpectBounds(BankSlots, 1, 30, "BankSlots");
  ExpectBounds(MyTradeOffers, 1, 8, "MyTradeOffers");
  ExpectBounds(PartnerTradeOffers, 1, 8, "PartnerTradeOffers");
}

TEST_F(EngineTest, SizingEmptiesRecordsAndClearsPlayers) {
  Items[2].Name = "Epee";
  Maps[1].VersionNumber = 9;
  Maps[1].Tiles(1, 1).Texts.Set(0, "panneau");
  Emoticons[1].Command = "/rire";
  Emoticons[1].Picture = 4;
  TileOpenFlags(1, 0) = 1;
  Players[3].StatPoints = 12;
  MapNpcs[2].NpcNum = 8;
  Classes.ReDim(0, 1);
  Classes[1].Name = "Mage";

  SizeGameTables(SmallLimits());

  // Definitions start as fresh records: numbers 0, fixed texts code 0.
  EXPECT_EQ(std::string(Items[2].Name.Data(), 20), std::string(20, '\0'));
  EXPECT_EQ(Items[2].Name.View(), "");
  EXPECT_EQ(std::string(Shops[1].FarewellText.Data(), 100), std::string(100, '\0'));
  EXPECT_EQ(Maps[1].VersionNumber, 0);
  EXPECT_EQ(Maps[1].Tiles(1, 1).Text1(), "");
  EXPECT_EQ(Emoticons[1].Command, "");
  EXPECT_EQ(Emoticons[1].Picture, 0);
  EXPECT_EQ(TileOpenFlags(1, 0), 0);
  // ClearPlayerRecord keeps StatPoints, so a 0 here shows that the player table was created anew
  // and not merely cleared.
  EXPECT_EQ(Players[3].StatPoints, 0);
  // Every player is cleared: free slot (spaces), no emoticon.
  for (int32_t p = 1; p <= MaxPlayers; ++p) {
    // Twenty spaces, not "": a name that was never written would hold code 0s and read as empty,
    // so this tells a cleared slot from a merely fresh record.
    EXPECT_EQ(Players[p].Name.View(), std::string(20, ' '));
    EXPECT_EQ(Players[p].EmoticonNum, -1);
  }
  EXPECT_EQ(SelectedInvSlot, 1);
  // Tables that "maxinfo" does not size keep their content.
  EXPECT_EQ(MapNpcs[2].NpcNum, 8);
  EXPECT_EQ(Classes[1].Name, "Mage                ");
}

TEST_F(EngineTest, SizingErrorsStopAtTheTableThatMeetsThem) {
  // The change functions are lambdas without captures, which convert to plain function pointers.
  // Each one alters a fresh copy of the small limits, so a case fails for its own limit alone.
  struct Case {
    const char* what;
    void (*change)(GameLimits&);
    int number;
  };
  const Case cases[] = {
      {"no quests (1..0)", [](GameLimits& l) { l.MaxQuests = 0; }, platform::ErrSubscript},
      {"negative players", [](GameLimits& l) { l.MaxPlayers = -3; }, platform::ErrSubscript},
      {"negative emoticons", [](GameLimits& l) { l.MaxEmoticons = -1; }, platform::ErrSubscript},
      {"MaxMapX 0: no spell cells", [](GameLimits& l) { l.MaxMapX = 0; }, platform::ErrSubscript},
      {"negative map width", [](GameLimits& l) { l.MaxMapX = -2; }, platform::ErrSubscript},
      {"absurd item count", [](GameLimits& l) { l.MaxItems = 2'000'000'000; }, platform::ErrOutOfMemory},
      {"absurd map count", [](GameLimits& l) { l.MaxMaps = 2'000'000'000; }, platform::ErrOutOfMemory},
      {"absurd grid", [](GameLimits& l) { l.MaxMapX = l.MaxMapY = 40'000; }, platform::ErrOutOfMemory},
      {"grid just too large in total",
       [](GameLimits& l) {
         // 2000 grids of 201 x 201 tiles of up to 96 bytes: 7.8 GB.
         l.MaxMaps = 2000;
         // One such grid is 40,401 tiles, under 4 MB, which is no problem alone; the 2000 together
         // are what must be refused.
         l.MaxMapX = l.MaxMapY = 200;
       },
       platform::ErrOutOfMemory},
      {"MapTileCount beyond 32 bits",
       [](GameLimits& l) {
         // 65,536 x 32,768 is 2,147,483,648, one more than a signed 32-bit integer can hold.
         l.MaxMaps = 1;
         l.MaxMapX = 65'536;
         l.MaxMapY = 32'768;
       },
       platform::ErrOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameLimits l = SmallLimits();
    c.change(l);
    EXPECT_RUNTIME_ERROR(SizeGameTables(l), c.number);
    // The limits themselves were stored before the tables were touched.
    EXPECT_EQ(MaxItems, l.MaxItems);
    EXPECT_EQ(MaxMapX, l.MaxMapX);
    // A failed sizing leaves some tables re-created and others not, so whole tables are restored
    // before the next case.
    SizeGameTables(SmallLimits());
  }
}

TEST_F(EngineTest, ZeroMapWidthFailsOnlyAtTheSpellCells) {
  GameLimits l = SmallLimits();
  // A width limit of 0 still gives each grid one column (0..0) of six rows (0..5), hence the 6
  // tiles below. The spell cells start at 1 and number 0 x 5 = 0, so their bounds would be 1..0,
  // which is the subscript error.
  l.MaxMapX = 0;
  l.MaxMapY = 5;
  EXPECT_RUNTIME_ERROR(SizeGameTables(l), platform::ErrSubscript);
  // Everything before the spell cells was re-created.
  EXPECT_EQ(Maps[1].Tiles.Count(), 6u);
  EXPECT_EQ(TileOpenFlags.Count(), 6u);
  EXPECT_EQ(MapTileCount, 0);
  EXPECT_EQ(ScreenTextsLeft.UBound(), 6);
}

TEST_F(EngineTest, ClearPlayerRecordEmptiesTheDocumentedFieldsOnly) {
  PlayerRecord& p = Players[2];
  SetPlayerName(2, "Aldric");
  p.Guild = "Loups";
  p.Level = 40;
  p.Hp = 50;
  p.MaxHp = 60;
  p.Map = 3;
  p.TileX = 4;
  p.Inv[5].ItemNum = 9;
  p.Inv[5].Amount = 2;
  p.WornWeaponSlot = 5;
  p.QuestProgress.Steps[3].Text = "12";
  p.QuestProgress.Steps[3].KillCount = 3;
  p.SpellAnimCells[1].Active = 1;
  p.AttackTimer = 123456;
  // Kept by the clearing.
  p.LargeSprite = 7;
  p.StatPoints = 11;
  p.Spells[40] = 6;
  p.Arrows[100].Active = 1;
  p.StepFrame = 2;
  // These belong to no player record, yet clearing any one player resets them too: both screen
  // text tables and the selected inventory slot.
  ScreenTextsLeft[3].Active = 0;
  ScreenTextsRight[6].StartTick = 999;
  SelectedInvSlot = 9;

  ClearPlayerRecord(2);

  EXPECT_EQ(GetPlayerName(2), "");
  EXPECT_EQ(p.Guild, "");
  EXPECT_EQ(p.Level, 0);
  EXPECT_EQ(p.Hp, 0);
  EXPECT_EQ(p.MaxHp, 0);
  EXPECT_EQ(p.Map, 0);
  EXPECT_EQ(p.TileX, 0);
  EXPECT_EQ(p.Inv[5].ItemNum, 0);
  EXPECT_EQ(p.Inv[5].Amount, 0);
  EXPECT_EQ(p.WornWeaponSlot, 0);
  EXPECT_EQ(p.QuestProgress.Steps[3].Text, "");
  EXPECT_EQ(p.QuestProgress.Steps[3].KillCount, 0);
  EXPECT_EQ(p.SpellAnimCells[1].Active, 0);
  EXPECT_EQ(p.AttackTimer, 0);
  // Emoticons has an entry 0, so 0 could not mean "none" here; -1 can.
  EXPECT_EQ(p.EmoticonNum, -1);
  EXPECT_EQ(p.LargeSprite, 7);
  EXPECT_EQ(p.StatPoints, 11);
  EXPECT_EQ(p.Spells[40], 6);
  EXPECT_EQ(p.Arrows[100].Active, 1);
  EXPECT_EQ(p.StepFrame, 2);
  for (int32_t j = 1; j <= ScreenTextLineCount; ++j) {
    EXPECT_EQ(ScreenTextsLeft[j].Active, 1);
    EXPECT_EQ(ScreenTextsLeft[j].StartTick, j);
    EXPECT_EQ(ScreenTextsRight[j].StartTick, j);
  }
  EXPECT_EQ(SelectedInvSlot, 1);
  EXPECT_RUNTIME_ERROR(ClearPlayerRecord(5), platform::ErrSubscript);
}

TEST_F(EngineTest, ClearQuestProgressLeavesZeroTexts) {
  // ClearQuestProgress takes no index: it works on the player that LocalPlayerIndex names, so this
  // has to be set first.
  LocalPlayerIndex = 3;
  PlayerRecord& p = Players[3];
  p.CurrentQuest = 4;
  p.QuestProgress.Value2 = 8;
  p.QuestProgress.ValueText = "x";
  p.QuestProgress.Steps[15].KillCount = 5;
  QuestAccepted = true;

  ClearQuestProgress();

  EXPECT_EQ(p.CurrentQuest, 0);
  EXPECT_EQ(p.QuestProgress.Value2, 0);
  EXPECT_EQ(p.QuestProgress.ValueText, "");
  EXPECT_FALSE(QuestAccepted);
  for (const QuestStepRecord& step : p.QuestProgress.Steps) {
    // The text "0", where ClearPlayerRecord leaves the same field empty. Code that reads step
    // texts meets both forms.
    EXPECT_EQ(step.Text, "0");
    EXPECT_EQ(step.KillCount, 0);
  }
}

TEST_F(EngineTest, ClearCraftRecordsEmptiesEveryCraft) {
  for (int32_t c = 1; c <= MaxCrafts; ++c) {
    Crafts[c].Name = "Potion";
    Crafts[c].Description = "soigne";
    Crafts[c].ResultItem = 4;
    Crafts[c].ShownInShop = 1;
    Crafts[c].IngredientItem[10] = 3;
    Crafts[c].IngredientQuantity[1] = 2;
  }
  // Clears one craft first: the second keeping its ResultItem shows that a single clear doesn't
  // spill into its neighbour.
  ClearCraftRecord(1);
  EXPECT_EQ(Crafts[1].Name.View(), std::string(20, ' '));
  EXPECT_EQ(Crafts[2].ResultItem, 4);

  ClearCraftRecords();
  for (int32_t c = 1; c <= MaxCrafts; ++c) {
    EXPECT_EQ(Crafts[c].Name.View(), std::string(20, ' '));
    EXPECT_EQ(Crafts[c].Description, "");
    EXPECT_EQ(Crafts[c].ResultItem, 0);
    EXPECT_EQ(Crafts[c].ShownInShop, 0);
    EXPECT_EQ(Crafts[c].IngredientItem[10], 0);
    EXPECT_EQ(Crafts[c].IngredientQuantity[1], 0);
  }
  EXPECT_RUNTIME_ERROR(ClearCraftRecord(3), platform::ErrSubscript);
}

TEST_F(EngineTest, ClearTileOpenFlagsClosesEveryDoor) {
  TileOpenFlags(0, 0) = 1;
  // The two doors hold different non-zero values, 1 and 255, and both must come back to 0.
  TileOpenFlags(1, 1) = 255;
  ClearTileOpenFlags();
  EXPECT_EQ(TileOpenFlags(0, 0), 0);
  EXPECT_EQ(TileOpenFlags(1, 1), 0);
}

namespace {

// Whole pages of [data, data + bytes) resident now.
size_t ResidentPages(const void* data, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down, because mincore wants a page-aligned address and the
  // edge pages may hold other data. With 4096-byte pages, 10,000 bytes at address 5000 become
  // 8192..12288, one whole page.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
  std::vector<unsigned char> in((end - begin) / page);
  // On failure the largest size is returned, so the check for few resident pages fails instead of
  // taking the error for an empty grid.
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return SIZE_MAX;
  // Only the lowest bit of each byte tells residency; the others are masked off.
  return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// Its initial value is not made of zero bytes, so untouched zero pages could not stand in for it.
// It is the counterexample for the check below.
struct FiveByDefault {
  int32_t value = 5;
};

}  // namespace

// The tile grids of maps not yet filled hold no resident memory: their
// pages come in as tiles are written, and the tiles read as empty before.
// Only elements that start as zero bytes are given back this way.
TEST_F(EngineTest, MapGridsCostNoMemoryUntilTheirTilesAreWritten) {
  EXPECT_TRUE(platform::ValueInitIsZeroBytes<TileRecord>());
  EXPECT_TRUE(platform::ValueInitIsZeroBytes<uint8_t>());
  EXPECT_FALSE(platform::ValueInitIsZeroBytes<FiveByDefault>());
  EXPECT_FALSE(platform::ValueInitIsZeroBytes<std::string>());

  GameLimits limits = SmallLimits();
  // Limits of 255 make grids of 256 x 256, or 65,536 tiles, large enough to span many pages.
  limits.MaxMapX = limits.MaxMapY = 255;
  limits.MaxMaps = 2;
  const size_t bytes = size_t{256} * 256 * sizeof(TileRecord);
  const size_t pages = bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Twice: the second sizing replaces grids whose tiles were written.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SizeGameTables(limits);
    for (int32_t n = 1; n <= 2; ++n) {
      platform::VbArray2<TileRecord>& tiles = Maps[n].Tiles;
      // Must be measured before the loop below, since merely reading a tile can bring its page in.
      EXPECT_LT(ResidentPages(&tiles(0, 0), bytes), pages / 16) << n;
      bool empty = true;
      for (int32_t x = 0; x <= 255; ++x) {
        for (int32_t y = 0; y <= 255; ++y) {
          const TileRecord& t = tiles(x, y);
          empty = empty && t.Ground == 0 && t.Under3 == 0 && t.Light == 0 && t.Over3AltSheet == 0 && !t.Texts.Held();
        }
      }
      EXPECT_TRUE(empty) << n;
    }
    EXPECT_EQ(TileOpenFlags(255, 255), 0);
    // Tiles written keep what was written, on every page they touch.
    platform::VbArray2<TileRecord>& tiles = Maps[1].Tiles;
    // Diagonal tiles lie 257 records apart whichever index runs fastest, so these writes spread
    // across the whole grid instead of filling one run of pages.
    for (int32_t x = 0; x <= 255; ++x) {
      tiles(x, x).Over3Alt = x + 1;
      tiles(x, x).Texts.Set(2, "case " + std::to_string(x));
    }
    for (int32_t x = 0; x <= 255; ++x) {
      ASSERT_EQ(tiles(x, x).Over3Alt, x + 1);
      // Set counts texts from 0 while the readers count from 1, so the text set at index 2 comes
      // back from Text3.
      ASSERT_EQ(tiles(x, x).Text3(), "case " + std::to_string(x));
      // The neighbour in the next row must still be empty; the remainder wraps x = 255 round to
      // row 0, keeping the index inside the grid.
      ASSERT_EQ(tiles(x, (x + 1) % 256).Over3Alt, 0);
    }
    EXPECT_GE(ResidentPages(&tiles(0, 0), bytes), size_t{256});
  }
}

TEST(AccessLevelLegendTest, NamesEachLevel) {
  EXPECT_EQ(AccessLevelLegend(AccessPlayer), "0 : Joueur - Compte normal [+0]");
  // \xE9 is a single byte, the accented e in Latin-1 and Windows-1252; in UTF-8 it would be two.
  // The escape ends there because the r that follows is no hexadecimal digit.
  EXPECT_EQ(AccessLevelLegend(AccessModerator), "1 : Mod\xE9rateur - Compte sup\xE9rieur [+1]");
  EXPECT_EQ(AccessLevelLegend(AccessHeadAdmin), "5 : Administrateur en chef - Compte sup\xE9rieur [+5]");
  // A level without a legend gives empty text, not an error.
  EXPECT_EQ(AccessLevelLegend(6), "");
}
