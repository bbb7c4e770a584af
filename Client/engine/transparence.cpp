/*
 * Range-checks the opacity and keeps the colour's low 24 bits.
 */
#include "engine/transparence.h"

bool SetFormTranslucency(platform::Form& form, int32_t alpha, int32_t colourKey) {
  if (alpha < 0 || alpha > 255) return false;
  form.SetTranslucency(alpha, true, colourKey & 0xFFFFFF);
  return true;
}
