// Whether a player index names a player the client knows.
#pragma once

#include <cstdint>

// True when the player's name is not empty; an index outside 1..MaxPlayers
// counts as free.
bool IsPlayerSlotUsed(int32_t index);
