// Handlers of the packets that fill one entry of a definition table: items,
// NPCs (short form), crafts, shop and spell names, quests, emoticons and
// arrow kinds. Each overwrites its entry field by field in the order the
// fields arrive; nothing is drawn, shown or sent. The entry number is not
// tested: one outside its table, a missing field or a number out of range
// is a run-time error, and the fields written before it keep their new
// values (a craft alone is read whole before it is stored).
#pragma once

#include <cstdint>

#include "engine/modTypes.h"
#include "protocol/packet.h"

void HandleUpdateItem(const PacketFields& fields);      // "updateitem"
void HandleUpdateNpc(const PacketFields& fields);       // "updatenpc"
void HandleUpdateCraft(const PacketFields& fields);     // "updatecraft"
void HandleUpdateShop(const PacketFields& fields);      // "updateshop"
void HandleUpdateQuete(const PacketFields& fields);     // "updatequete"
void HandleUpdateSpell(const PacketFields& fields);     // "updatespell"
void HandleUpdateEmoticon(const PacketFields& fields);  // "updateemoticon"
void HandleUpdateArrow(const PacketFields& fields);     // "updatearrow"

// The craft layout, shared by every packet that sends a craft (the update,
// the craft shop's recipe and the editor's): 1 craft, 2 name (20
// characters), 3 level required, 4 result item, 5 result quantity,
// 6 description, 7 ingredient count, 8 shown in shop, 9 only map, then ten
// pairs of ingredient item and quantity (fields 10 to 29), all read whatever
// the count says. Fields 2 to 29 as a recipe; stores nothing.
CraftRecord ReadCraftFields(const PacketFields& fields);

// Stores a craft sent in the craft layout into Crafts(field 1); nothing is
// stored unless every field reads. Returns the craft number.
int32_t StoreCraftDefinition(const PacketFields& fields);
