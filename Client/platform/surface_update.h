// Copies that tell whether they changed anything, so a window is drawn to
// the screen again only when its picture really changed.
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace platform {

// Copies srcRect of src to (x, y) of dst, opaque, clipped to both surfaces,
// writing only the rows that differ. `changed` is the part of dst that took
// new values (the rows from the first to the last that differed, as wide as
// the copy), empty when none did. NoSurface or SurfaceLost when either
// surface has no usable pixels (nothing is copied then).
DrawResult CopyChangedPixels(Surface& dst, int32_t x, int32_t y, const Surface& src, const Rect& srcRect,
                             Rect& changed);

// True when every pixel of `area` (clipped to the surface) is `value`.
bool AreaIsPlain(const Surface& surface, const Rect& area, Pixel value);

}  // namespace platform
