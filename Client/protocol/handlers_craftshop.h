// Handlers of the craft shop's packets: "frmopencraftstore" opens the shop,
// "020" lists the crafts it offers on a map, "021" brings one recipe.
#pragma once

#include "protocol/packet.h"

// Shows the craft shop modeless over the game window; its first showing
// loads it, which asks for the list.
void HandleOpenCraftStore(const PacketFields& fields);

// "020": 1 index of the last field, 2 map number, then blocks of four
// fields (name, unused, shown flag, map). A craft is added when it is shown
// (flag 1) and offered on every map (0) or on the packet's map. The list is
// not emptied first.
void HandleCraftList(const PacketFields& fields);

// "021": one recipe in the craft layout, every field read before any is
// stored, then shown in the shop (which makes it the current craft).
void HandleCraftRecipe(const PacketFields& fields);
