// World effects drawn over the map: night light, weather, spell and blood
// animations, emoticons and flying arrows.
#pragma once

#include <cstdint>

void DrawLightOverlay();
void DrawWeather();
void DrawSpellAnimations(int32_t n);
void DrawBloodAnimation(int32_t n, int32_t cellWidth = 32, int32_t cellHeight = 32, int32_t frameMs = 40);
void DrawEmoticon(int32_t n);
void DrawArrows(int32_t shooter);
