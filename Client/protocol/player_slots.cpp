/*
 * Tells used player slots from free ones by name alone.
 */
#include "engine/modTypes.h"
#include "protocol/player_slots.h"

bool IsPlayerSlotUsed(int32_t index) { return !GetPlayerName(index).empty(); }
