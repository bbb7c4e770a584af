// Custom mouse cursors from picture files (.cur, .ico, .png, .bmp): the
// picture keeps its see-through parts and, for a .cur file, its hot spot, so
// the display shows it as the cursor it was drawn to be. Usable with any
// backend: the picture is an ordinary Picture for a form's or control's
// MouseIcon (MousePointer vbCustom).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/forms.h"

namespace platform {

// Loads a cursor picture (a client path). See-through pixels (alpha below
// one half) hold the value CursorClearPixel, which is also the picture's
// colour key, so keyed copies skip them. Throws ImageError when the file is
// missing or not a picture.
Picture LoadCursorPicture(std::string_view path);
// The value of see-through cursor pixels: no opaque pixel has a top byte.
inline constexpr Pixel CursorClearPixel = 0xFF000000u;
// The hot spot of a picture from LoadCursorPicture (0, 0 for any other).
void CursorHotSpot(const Picture& picture, int32_t& x, int32_t& y);

}  // namespace platform
