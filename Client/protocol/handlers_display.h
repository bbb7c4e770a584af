// Display constants the server sends once, in answer to "PICVALUE".
#pragma once

#include "protocol/packet.h"

// "picvalue": the tall-sprite setting, the sprite height factor, the extra
// height of NPC sprites (bytes) and the name colours of access levels 1..4.
// A factor of 0 becomes 2 and a tall-sprite setting of 0 becomes 64.
void HandlePicValue(const PacketFields& fields);
