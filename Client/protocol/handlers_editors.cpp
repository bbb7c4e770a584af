#include "protocol/handlers_editors.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/vbruntime.h"
#include "protocol/handlers_definitions.h"
#include "service_windows/frmCraft.h"
#include "service_windows/frmIndex.h"
#include "service_windows/frmNpcEditor.h"

namespace {

// Fields `first` to field 1's number, read before any window is touched: a
// list that points past the packet ends in the error path with nothing
// changed.
std::vector<std::string_view> ListedFields(const PacketFields& fields, int64_t first) {
  const int32_t last = fields.Long(1);
  std::vector<std::string_view> names;
  if (last >= first) {
    // The last field first: a count beyond the packet fails before any work.
    fields.View(last);
    names.reserve(static_cast<size_t>(last - first + 1));
    for (int64_t j = first; j <= last; ++j) names.push_back(fields.View(j));
  }
  return names;
}

int16_t FlagOf(const PacketFields& fields, int64_t index) { return fields.Number(index) != 0 ? FlagTrue : FlagFalse; }

}  // namespace

// "017"/"018": 1 index of the last name field, 2.. the names; row k names
// entry k.
void HandleIndexList(const PacketFields& fields) { FillIndexList(ListedFields(fields, 2)); }

// "019": 1 index of the last name field, 2 a craft whose result item is
// preselected (0 or less: none), 3.. the item names (field k + 2 is item k).
void HandleCraftItemLists(const PacketFields& fields) {
  const std::vector<std::string_view> names = ListedFields(fields, 3);
  const int32_t craft = fields.Long(2);
  int32_t selected = craft > 0 ? Crafts[craft].ResultItem : 0;
  // The editor open on that craft shows its own result item: the table's
  // copy may have been emptied by the craft shop since the editor opened.
  if (craft > 0 && platform::FormIsLoaded<FrmCraft>() && frmCraft().EditedCraft() == craft)
    selected = frmCraft().Recipe().ResultItem;
  frmCraft().FillItemLists(names, selected);
}

// "editnpc": 1 NPC, then every field of the record in wire order; the drops
// come chance, item, value.
void HandleEditNpc(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  if (!Npcs.InRange(n)) platform::Raise(platform::ErrSubscript);
  // Every field is read before the NPC changes: a short or hostile packet
  // takes the error path with the NPC whole, not half rewritten. The
  // client goes on after that error while a map is loading.
  NpcRecord npc;
  npc.Name = fields.View(2);
  npc.TalkText = fields.Text(3);
  npc.Sprite = fields.Long(4);
  npc.RespawnSeconds = fields.Long(5);
  npc.Behaviour = fields.Byte(6);
  npc.Range = fields.Byte(7);
  npc.Strength = fields.Long(8);
  npc.Defence = fields.Long(9);
  npc.Speed = fields.Long(10);
  npc.Magic = fields.Long(11);
  npc.LargeSprite = fields.Long(12);
  npc.MaxHp = fields.Long(13);
  npc.ExpGiven = fields.Long(14);
  npc.SpawnPeriod = fields.Long(15);
  npc.BehaviourNumber = fields.Long(16);
  npc.Invincible = FlagOf(fields, 17);
  npc.Flying = FlagOf(fields, 18);
  for (int32_t k = 1; k <= NpcDropCount; ++k) {
    NpcDropRecord& drop = npc.Drops[k];
    drop.Chance = fields.Long(16 + 3 * static_cast<int64_t>(k));
    drop.ItemNum = fields.Long(17 + 3 * static_cast<int64_t>(k));
    drop.ItemValue = fields.Long(18 + 3 * static_cast<int64_t>(k));
  }
  if (std::optional<std::string> refusal = NpcEditorRefusal(npc)) {
    platform::MsgBox(*refusal, platform::vbOKOnly | platform::vbExclamation);
    return;
  }
  Npcs[n] = std::move(npc);
  OpenNpcEditor(n);
}

// "editcraft": the craft layout.
void HandleEditCraft(const PacketFields& fields) {
  const int32_t c = fields.Long(1);
  if (!Crafts.InRange(c)) platform::Raise(platform::ErrSubscript);
  CraftRecord craft = ReadCraftFields(fields);
  if (std::optional<std::string> refusal = CraftEditorRefusal(craft)) {
    platform::MsgBox(*refusal, platform::vbOKOnly | platform::vbExclamation);
    return;
  }
  Crafts[c] = std::move(craft);
  OpenCraftEditor(c);
}
