#include "engine/modMovement.h"

bool IsStepAllowed() { return false; }
void StartPlayerStep() {}
void ProcessPlayerStep(int32_t) {}
void ProcessNpcStep(int32_t) {}
