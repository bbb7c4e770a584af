#include "engine/modEffects.h"

void DrawLightOverlay() {}
void DrawWeather() {}
void DrawSpellAnimations(int32_t) {}
void DrawBloodAnimation(int32_t, int32_t, int32_t, int32_t) {}
void DrawEmoticon(int32_t) {}
void DrawArrows(int32_t) {}
