// Movement of the local player under the tile rules, and the pixel stepping
// of every character, called by the logic step of the in-game loop.
#pragma once

#include <cstdint>

// Whether the local player may step now in the direction of the held key.
bool IsStepAllowed();
// Starts a step of the local player when one is allowed.
void StartPlayerStep();
// Advances the step of Players(n) by one logic step.
void ProcessPlayerStep(int32_t n);
// Advances the step of MapNpcs(n) (1..15) by one logic step.
void ProcessNpcStep(int32_t n);
