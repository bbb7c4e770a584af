// Definition packets: every field lands in its own place, names are cut or
// padded to their width, flags, and the error path keeps what came before.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "world_packets_fixture.h"

namespace {

// Each test sends one definition packet and then reads the global record it fills. SendQuiet goes
// with packets that must be accepted, while SendFailing also takes the run-time error number
// expected: 9 for a subscript out of range, 6 for an overflow.
class DefinitionsTest : public WorldPacketTest {};

// Field i of the packet carries 100 + i unless a test says otherwise, so a
// value stored from the wrong field shows which one it came from.
std::vector<std::string> DistinctFields(int32_t entry, int32_t count) {
  // Field 1 is the entry number, so it keeps its real value. Field 0 would be the packet name,
  // which is not part of this list.
  std::vector<std::string> fields = {N(entry)};
  for (int32_t i = 2; i <= count; ++i) fields.push_back(N(100 + i));
  return fields;
}

TEST_F(DefinitionsTest, ItemFieldsLandWhereTheyBelong) {
  std::vector<std::string> f = DistinctFields(7, 23);
  // The vector counts from 0 and packet fields from 1, so f[n - 1] is field n. The override must
  // stay in that form for the expected numbers below to match.
  f[2 - 1] = "Epee longue";
  f[21 - 1] = "Une lame forgee dans le Nord.";
  SendQuiet("updateitem", f);
  const ItemRecord& item = Items[7];
  // The name fills its fixed width: 11 characters and 9 spaces make 20.
  EXPECT_EQ(item.Name.View(), "Epee longue         ");
  EXPECT_EQ(item.Picture, 103);
  EXPECT_EQ(item.Type, 104);
  EXPECT_EQ(item.Param1, 105);
  EXPECT_EQ(item.Param2, 106);
  EXPECT_EQ(item.Param3, 107);
  EXPECT_EQ(item.StrengthReq, 108);
  EXPECT_EQ(item.DefenceReq, 109);
  EXPECT_EQ(item.SpeedReq, 110);
  EXPECT_EQ(item.ClassReq, 111);
  EXPECT_EQ(item.SpareByte, 112);
  EXPECT_EQ(item.AddHp, 113);
  EXPECT_EQ(item.AddMp, 114);
  EXPECT_EQ(item.AddSp, 115);
  EXPECT_EQ(item.AddStrength, 116);
  EXPECT_EQ(item.AddDefence, 117);
  EXPECT_EQ(item.AddMagic, 118);
  EXPECT_EQ(item.AddSpeed, 119);
  EXPECT_EQ(item.AddExp, 120);
  EXPECT_EQ(platform::Trim(item.Description.View()), "Une lame forgee dans le Nord.");
  // Trimming hides the padding in the check above, so the full width of 150 is checked separately.
  EXPECT_EQ(item.Description.View().size(), 150u);
  EXPECT_EQ(item.AttackSpeed, 122);
  EXPECT_EQ(item.NameColour, 123);
  // The neighbours are untouched.
  EXPECT_EQ(Items[6].Picture, 0);
  EXPECT_EQ(Items[8].Picture, 0);
}

TEST_F(DefinitionsTest, NamesAreCutOrPaddedToTheirWidth) {
  // At 46 characters this is longer than both widths in the table, 20 and 40, so it is cut in
  // every case.
  const std::string longName = "Un nom bien trop long pour tenir dans le champ";
  struct Case {
    const char* packet;
    std::vector<std::string> fields;  // the name is field 2
    std::size_t width;
    // A function rather than a value, because the record has to be read after each send and not
    // when the table is built.
    std::string (*stored)();
  };
  std::vector<std::string> item = DistinctFields(1, 23);
  std::vector<std::string> npc = {"1", "", "1", "1", "1", "1", "1", "0", "0"};
  std::vector<std::string> craft = DistinctFields(1, 29);
  // Fields 5, 7 and 8 are the result quantity, the ingredient count and the shop flag; they get 1
  // in place of 105, 107 and 108.
  craft[5 - 1] = craft[7 - 1] = craft[8 - 1] = "1";
  std::vector<std::string> quest = DistinctFields(1, 78);
  const std::vector<Case> cases = {
      {"updateitem", item, 20, [] { return Items[1].Name.Str(); }},
      {"updatenpc", npc, 20, [] { return Npcs[1].Name.Str(); }},
      {"updatecraft", craft, 20, [] { return Crafts[1].Name.Str(); }},
      {"updateshop", {"1", ""}, 20, [] { return Shops[1].Name.Str(); }},
      {"updatespell", {"1", ""}, 20, [] { return Spells[1].Name.Str(); }},
      {"updatequete", quest, 40, [] { return Quests[1].Name.Str(); }},
  };
  // Taken by value because the loop overwrites the name field of its own copy.
  for (Case c : cases) {
    SCOPED_TRACE(c.packet);
    c.fields[1] = longName;
    SendQuiet(c.packet, c.fields);
    EXPECT_EQ(c.stored(), longName.substr(0, c.width));
    // The short name goes into the record that still holds the long one, so the check also shows
    // that the padding wipes the old tail: 5 letters, then 15 or 35 spaces.
    c.fields[1] = "Court";
    SendQuiet(c.packet, c.fields);
    EXPECT_EQ(c.stored(), "Court" + std::string(c.width - 5, ' '));
  }
}

// The fields not carried by the nine-field packet are filled first, so that a reset can be told
// from a value that was never set.
TEST_F(DefinitionsTest, ShortNpcFormRewritesAllButTheSpawnPeriod) {
  // What the editor's full definition would have filled.
  NpcRecord& full = Npcs[3];
  full.TalkText = "Bienvenue";
  full.RespawnSeconds = 60;
  full.Range = 4;
  full.Strength = full.Defence = full.Speed = full.Magic = 9;
  full.ExpGiven = 500;
  full.SpawnPeriod = SpawnNight;
  full.Drops[10] = {5, 1, 50};

  SendQuiet("updatenpc", {"3", "Loup", "12", "2", "80", "6", "4", "1", "0"});
  const NpcRecord& npc = Npcs[3];
  EXPECT_EQ(platform::Trim(npc.Name.View()), "Loup");
  EXPECT_EQ(npc.Sprite, 12);
  EXPECT_EQ(npc.LargeSprite, 2);
  EXPECT_EQ(npc.MaxHp, 80);
  EXPECT_EQ(npc.BehaviourNumber, 6);
  EXPECT_EQ(npc.Behaviour, 4);
  EXPECT_EQ(npc.Invincible, FlagTrue);
  EXPECT_EQ(npc.Flying, FlagFalse);
  EXPECT_EQ(npc.TalkText, "");
  EXPECT_EQ(npc.RespawnSeconds, 0);
  EXPECT_EQ(npc.Range, 0);
  // All four held 9 before the packet, so one of them left alone would make the sum differ from 0.
  EXPECT_EQ(npc.Strength + npc.Defence + npc.Speed + npc.Magic, 0);
  EXPECT_EQ(npc.ExpGiven, 0);
  EXPECT_EQ(npc.Drops[10].ItemNum + npc.Drops[10].ItemValue + npc.Drops[10].Chance, 0);
  EXPECT_EQ(npc.SpawnPeriod, SpawnNight);
}

// The test is on the number before any rounding: 0.4 counts as true although it would round to 0.
// Empty text and text that is no number count as zero. The false cases follow true ones, so they
// also show the flag being cleared.
TEST_F(DefinitionsTest, FlagsAreTrueForAnyNumberButZero) {
  struct Case {
    const char* field;
    int16_t flag;
  };
  const std::vector<Case> cases = {
      {"2", FlagTrue}, {"-1", FlagTrue}, {"0.4", FlagTrue}, {"0", FlagFalse}, {"", FlagFalse}, {"oui", FlagFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SendQuiet("updatenpc", {"1", "Rat", "1", "0", "5", "0", "0", c.field, c.field});
    EXPECT_EQ(Npcs[1].Invincible, c.flag);
    EXPECT_EQ(Npcs[1].Flying, c.flag);
  }
}

TEST_F(DefinitionsTest, CraftReadsAllTenIngredientPairs) {
  std::vector<std::string> f = {"3", "Potion", "5", "40", "1", "Une potion.", "2", "1", "0", "7", "3", "8", "1"};
  // The 13 fields above end with the second ingredient pair; 16 zeros for the other eight pairs
  // bring the packet to 29 fields.
  for (int i = 0; i < 16; ++i) f.push_back("0");
  SendQuiet("updatecraft", f);
  const CraftRecord& craft = Crafts[3];
  EXPECT_EQ(platform::Trim(craft.Name.View()), "Potion");
  EXPECT_EQ(craft.LevelRequired, 5);
  EXPECT_EQ(craft.ResultItem, 40);
  EXPECT_EQ(craft.ResultQuantity, 1);
  EXPECT_EQ(craft.Description, "Une potion.");
  EXPECT_EQ(craft.IngredientCount, 2);
  EXPECT_EQ(craft.ShownInShop, 1);
  EXPECT_EQ(craft.OnlyMap, 0);
  EXPECT_EQ(craft.IngredientItem[1], 7);
  EXPECT_EQ(craft.IngredientQuantity[1], 3);
  EXPECT_EQ(craft.IngredientItem[2], 8);
  EXPECT_EQ(craft.IngredientQuantity[2], 1);

  // Pairs beyond the count are read as well, each from its own field.
  std::vector<std::string> d = DistinctFields(4, 29);
  d[5 - 1] = "15";
  d[7 - 1] = "1";
  d[8 - 1] = "0";
  SendQuiet("updatecraft", d);
  for (int32_t i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    // Pair i sits in fields 8 + 2i and 9 + 2i: pair 1 in 10 and 11, pair 10 in 28 and 29, hence
    // 128 and 129 for the last one.
    EXPECT_EQ(Crafts[4].IngredientItem[i], 100 + 8 + 2 * i);
    EXPECT_EQ(Crafts[4].IngredientQuantity[i], 100 + 9 + 2 * i);
  }
  EXPECT_EQ(Crafts[4].OnlyMap, 109);
}

TEST_F(DefinitionsTest, QuestFieldsLandWhereTheyBelong) {
  std::vector<std::string> f = DistinctFields(2, 78);
  f[2 - 1] = "La relique perdue";
  f[6 - 1] = "Journal";
  f[7 - 1] = "Texte deux";
  f[8 - 1] = "Texte trois";
  // Step k takes four fields starting at 7 + 4k, with its text in the fourth. Step 1 covers fields
  // 11 to 14 and step 15 covers 67 to 70.
  for (int k = 1; k <= 15; ++k) f[7 + 4 * k + 3 - 1] = "Etape " + N(k);
  SendQuiet("updatequete", f);
  const QuestRecord& q = Quests[2];
  EXPECT_EQ(platform::Trim(q.Name.View()), "La relique perdue");
  EXPECT_EQ(q.PointsGoal, 103);
  EXPECT_EQ(q.Value2, 104);
  EXPECT_EQ(q.Value3, 105);
  EXPECT_EQ(q.LogText, "Journal");
  EXPECT_EQ(q.Text2, "Texte deux");
  EXPECT_EQ(q.Text3, "Texte trois");
  EXPECT_EQ(q.TimeLimit, 109);
  EXPECT_EQ(q.Value1, 110);
  for (int32_t k = 1; k <= 15; ++k) {
    SCOPED_TRACE(k);
    const int32_t first = 7 + 4 * k;
    EXPECT_EQ(q.Steps[k].Value1, 100 + first);
    EXPECT_EQ(q.Steps[k].KillCount, 100 + first + 1);
    EXPECT_EQ(q.Steps[k].Value3, 100 + first + 2);
    EXPECT_EQ(q.Steps[k].Text, "Etape " + N(k));
  }
  // The seven values follow the last step directly, in fields 71 to 77, which leaves field 78 for
  // Value4.
  for (int32_t v = 1; v <= 7; ++v) EXPECT_EQ(q.Values[v], 170 + v);
  EXPECT_EQ(q.Value4, 178);
}

// Unlike the short NPC form, these packets leave the rest of the record as it was.
TEST_F(DefinitionsTest, NamesOnlyForShopsAndSpells) {
  Shops[2].FarewellText = "Au revoir";
  Spells[2].AnimRow = 4;
  SendQuiet("updateshop", {"2", "Forge"});
  SendQuiet("updatespell", {"2", "Boule de feu"});
  EXPECT_EQ(platform::Trim(Shops[2].Name.View()), "Forge");
  EXPECT_EQ(platform::Trim(Shops[2].FarewellText.View()), "Au revoir");
  EXPECT_EQ(platform::Trim(Spells[2].Name.View()), "Boule de feu");
  EXPECT_EQ(Spells[2].AnimRow, 4);
}

// Emoticons run from 0 to MaxEmoticons inclusive, arrow kinds from 1 to 100, so entry 0 is valid
// for the first and error 9 for the second.
TEST_F(DefinitionsTest, EmoticonsAndArrowKindsAtTheirBounds) {
  // The command comes before the picture on the wire.
  SendQuiet("updateemoticon", {"0", "/rire", "7"});
  EXPECT_EQ(Emoticons[0].Command, "/rire");
  EXPECT_EQ(Emoticons[0].Picture, 7);
  SendQuiet("updateemoticon", {N(MaxEmoticons), "/pleure", "2"});
  EXPECT_EQ(Emoticons[MaxEmoticons].Picture, 2);
  SendFailing("updateemoticon", {N(MaxEmoticons + 1), "/x", "1"}, 9);

  SendQuiet("updatearrow", {"100", "Fleche", "3", "8"});
  EXPECT_EQ(ArrowKinds[100].Name, "Fleche");
  EXPECT_EQ(ArrowKinds[100].Picture, 3);
  EXPECT_EQ(ArrowKinds[100].Range, 8);
  SendFailing("updatearrow", {"101", "Fleche", "3", "8"}, 9);
  SendFailing("updatearrow", {"0", "Fleche", "3", "8"}, 9);
  // A range beyond a byte: name and picture are already stored.
  SendFailing("updatearrow", {"1", "Carreau", "5", "256"}, 6);
  EXPECT_EQ(ArrowKinds[1].Name, "Carreau");
  EXPECT_EQ(ArrowKinds[1].Picture, 5);
  EXPECT_EQ(ArrowKinds[1].Range, 0);
}

TEST_F(DefinitionsTest, ABadFieldKeepsTheFieldsBeforeIt) {
  // Param1 comes from field 5, just after the failing type. Had reading gone on, 105 would have
  // replaced this 77.
  Items[3].Param1 = 77;
  std::vector<std::string> f = DistinctFields(3, 23);
  f[4 - 1] = "256";  // the type does not fit a byte
  SendFailing("updateitem", f, 6);
  EXPECT_EQ(platform::Trim(Items[3].Name.View()), "102");
  EXPECT_EQ(Items[3].Picture, 103);
  EXPECT_EQ(Items[3].Param1, 77);

  // The short NPC form writes the record in its own order: the behaviour
  // (field 7) comes before the large sprite (field 4).
  Npcs[2].LargeSprite = 5;
  Npcs[2].TalkText = "Salut";
  SendFailing("updatenpc", {"2", "Ours", "9", "1", "1", "1", "999", "0", "0"}, 6);
  EXPECT_EQ(Npcs[2].Sprite, 9);
  // The talk text is already cleared when the behaviour overflows, so a failed packet can leave a
  // record partly reset.
  EXPECT_EQ(Npcs[2].TalkText, "");
  EXPECT_EQ(Npcs[2].LargeSprite, 5);

  // Item entries start at 1, so entry 0 fails as a subscript.
  SendFailing("updateitem", DistinctFields(0, 23), 9);
  // Cut after field 40: the closing separator reads as field 41, field 42
  // (the text of step 8) is missing.
  SendFailing("updatequete", DistinctFields(2, 40), 9);
  // Step 7 occupies fields 35 to 38 and is complete. Step 8 starts at 39, so its kill count comes
  // from field 40, the last one sent, and its Value3 from the empty field 41, which reads as 0.
  // Step 9 is never reached.
  EXPECT_EQ(Quests[2].Steps[7].Text, "138");
  EXPECT_EQ(Quests[2].Steps[8].KillCount, 140);
  EXPECT_EQ(Quests[2].Steps[8].Value3, 0);
  EXPECT_EQ(Quests[2].Steps[9].Value1, 0);
}

}  // namespace
