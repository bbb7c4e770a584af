#include "protocol/handlers_definitions.h"

#include <utility>

#include "engine/modTypes.h"
#include "platform/vbruntime.h"

namespace {

// A flag field: true (-1) when its number, before rounding, is not 0.
int16_t FlagOf(const PacketFields& fields, int64_t index) { return fields.Number(index) != 0 ? FlagTrue : FlagFalse; }

}  // namespace

// "updateitem": 1 item, then the fields in wire order; the description
// comes between the bonuses and the attack speed.
void HandleUpdateItem(const PacketFields& fields) {
  ItemRecord& item = Items[fields.Long(1)];
  item.Name = fields.View(2);
  item.Picture = fields.Long(3);
  item.Type = fields.Byte(4);
  item.Param1 = fields.Long(5);
  item.Param2 = fields.Long(6);
  item.Param3 = fields.Long(7);
  item.StrengthReq = fields.Long(8);
  item.DefenceReq = fields.Long(9);
  item.SpeedReq = fields.Long(10);
  item.ClassReq = fields.Long(11);
  item.SpareByte = fields.Byte(12);
  item.AddHp = fields.Long(13);
  item.AddMp = fields.Long(14);
  item.AddSp = fields.Long(15);
  item.AddStrength = fields.Long(16);
  item.AddDefence = fields.Long(17);
  item.AddMagic = fields.Long(18);
  item.AddSpeed = fields.Long(19);
  item.AddExp = fields.Long(20);
  item.Description = fields.View(21);
  item.AttackSpeed = fields.Long(22);
  item.NameColour = fields.Long(23);
}

// "updatenpc": 1 NPC, 2 name, 3 sprite, 4 large sprite, 5 maximum hit
// points, 6 behaviour number, 7 behaviour, 8 invincible, 9 flying. The short
// form rewrites the whole record (talk text, statistics, experience and
// drops emptied) except the spawn period; the record is written in its own
// order, so the fields are read 2, 3, 7, 4, 5, 6, 8, 9.
void HandleUpdateNpc(const PacketFields& fields) {
  NpcRecord& npc = Npcs[fields.Long(1)];
  npc.Name = fields.View(2);
  npc.TalkText.clear();
  npc.Sprite = fields.Long(3);
  npc.RespawnSeconds = 0;
  npc.Behaviour = fields.Byte(7);
  npc.Range = 0;
  npc.Strength = 0;
  npc.Defence = 0;
  npc.Speed = 0;
  npc.Magic = 0;
  npc.LargeSprite = fields.Long(4);
  npc.MaxHp = fields.Long(5);
  npc.ExpGiven = 0;
  for (NpcDropRecord& drop : npc.Drops) drop = NpcDropRecord{};
  npc.BehaviourNumber = fields.Long(6);
  npc.Invincible = FlagOf(fields, 8);
  npc.Flying = FlagOf(fields, 9);
}

CraftRecord ReadCraftFields(const PacketFields& fields) {
  CraftRecord craft;
  craft.Name = fields.View(2);
  craft.LevelRequired = fields.Long(3);
  craft.ResultItem = fields.Long(4);
  craft.ResultQuantity = fields.Byte(5);
  craft.Description = fields.Text(6);
  craft.IngredientCount = fields.Byte(7);
  craft.ShownInShop = fields.Byte(8);
  craft.OnlyMap = fields.Long(9);
  for (int32_t i = 1; i <= CraftIngredientSlots; ++i) {
    craft.IngredientItem[i] = fields.Long(8 + 2 * static_cast<int64_t>(i));
    craft.IngredientQuantity[i] = fields.Long(9 + 2 * static_cast<int64_t>(i));
  }
  return craft;
}

int32_t StoreCraftDefinition(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  if (!Crafts.InRange(n)) platform::Raise(platform::ErrSubscript);
  // Every field is read before the recipe changes: a short or hostile
  // packet leaves it as it was rather than half rewritten.
  Crafts[n] = ReadCraftFields(fields);
  return n;
}

// "updatecraft": the craft layout.
void HandleUpdateCraft(const PacketFields& fields) { StoreCraftDefinition(fields); }

// "updateshop": 1 shop, 2 name; the rest of the shop stays.
void HandleUpdateShop(const PacketFields& fields) { Shops[fields.Long(1)].Name = fields.View(2); }

// "updatespell": 1 spell, 2 name; the animation fields stay.
void HandleUpdateSpell(const PacketFields& fields) { Spells[fields.Long(1)].Name = fields.View(2); }

// "updatequete": 1 quest, 2 name (40 characters), 3 points goal, 4 value 2,
// 5 value 3, 6 log text, 7 text 2, 8 text 3, 9 time limit, 10 value 1, then
// fifteen steps of four fields from field 11 (value 1, kill count, value 3,
// text), 71 to 77 the seven values, 78 value 4.
void HandleUpdateQuete(const PacketFields& fields) {
  QuestRecord& quest = Quests[fields.Long(1)];
  quest.Name = fields.View(2);
  quest.PointsGoal = fields.Long(3);
  quest.Value2 = fields.Long(4);
  quest.Value3 = fields.Long(5);
  quest.LogText = fields.Text(6);
  quest.Text2 = fields.Text(7);
  quest.Text3 = fields.Text(8);
  quest.TimeLimit = fields.Long(9);
  quest.Value1 = fields.Long(10);
  for (int32_t k = 1; k <= QuestStepCount; ++k) {
    const int64_t first = 7 + 4 * static_cast<int64_t>(k);
    QuestStepRecord& step = quest.Steps[k];
    step.Value1 = fields.Long(first);
    step.KillCount = fields.Long(first + 1);
    step.Value3 = fields.Long(first + 2);
    step.Text = fields.Text(first + 3);
  }
  for (int32_t v = 1; v <= QuestValueCount; ++v) quest.Values[v] = fields.Long(70 + static_cast<int64_t>(v));
  quest.Value4 = fields.Long(78);
}

// "updateemoticon": 1 emoticon (0 is an entry), 2 command, 3 picture row.
void HandleUpdateEmoticon(const PacketFields& fields) {
  EmoticonRecord& emoticon = Emoticons[fields.Long(1)];
  emoticon.Command = fields.Text(2);
  emoticon.Picture = fields.Long(3);
}

// "updatearrow": 1 arrow kind (1..100), 2 name, 3 picture row, 4 range.
void HandleUpdateArrow(const PacketFields& fields) {
  ArrowRecord& arrow = ArrowKinds[fields.Long(1)];
  arrow.Name = fields.Text(2);
  arrow.Picture = fields.Long(3);
  arrow.Range = fields.Byte(4);
}
