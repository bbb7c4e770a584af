#include "engine/modGameLogic.h"

void RunGameSession() {}
