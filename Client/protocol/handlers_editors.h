// Handlers of the staff editors' packets: the index lists ("017" NPCs, "018"
// crafts), the craft editor's item lists ("019") and the whole definitions
// that open the NPC and craft editors ("editnpc", "editcraft").
//
// A definition is read whole into a scratch record first: a missing field or
// a number out of range takes the dispatcher's error path with the table as
// it was. A definition the editor cannot show unchanged is refused with a
// message and is not stored either; the client keeps running.
#pragma once

#include "protocol/packet.h"

void HandleIndexList(const PacketFields& fields);       // "017" and "018"
void HandleCraftItemLists(const PacketFields& fields);  // "019"
void HandleEditNpc(const PacketFields& fields);         // "editnpc"
void HandleEditCraft(const PacketFields& fields);       // "editcraft"
