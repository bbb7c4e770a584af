// Translucent skinned windows: the whole window at an opacity, and one colour
// fully see-through.
#pragma once

#include <cstdint>

#include "platform/forms.h"

// The translucency of the borderless skinned windows.
inline constexpr int32_t SkinWindowAlpha = 220;
inline constexpr int32_t SkinWindowColourKey = 255 | (150 << 8) | (150 << 16);  // RGB(255, 150, 150)

// Makes `form` translucent: opacity `alpha` (0..255) for the whole window and
// every pixel of exactly `colourKey` (an RGB colour value) fully transparent,
// replacing any earlier setting. The form records it and the display applies
// it where the desktop allows. False, with nothing changed, for an alpha
// outside 0..255.
bool SetFormTranslucency(platform::Form& form, int32_t alpha, int32_t colourKey);
