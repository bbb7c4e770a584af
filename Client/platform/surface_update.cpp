/*
 * Copies a rectangle of pixels from one surface to another row by row, writes a row only when its
 * bytes differ, and reports which band of the destination took new values. CopyChangedPixels
 * empties its output rectangle before it locks the source and then the destination, so a failed
 * lock or a copy clipped away entirely reports no change. AreaIsPlain is a separate read-only scan
 * that stops at the first pixel of another value.
 */
#include "platform/surface_update.h"

#include <algorithm>
#include <cstring>

namespace platform {

DrawResult CopyChangedPixels(Surface& dst, int32_t x, int32_t y, const Surface& src, const Rect& srcRect,
                             Rect& changed) {
  changed = Rect{};
  ReadOnlyPixels from;
  if (const DrawResult r = src.LockReadOnly(from); r != DrawResult::Ok) return r;
  LockedPixels to;
  if (const DrawResult r = dst.Lock(to); r != DrawResult::Ok) return r;
  // Clipped on the source side, then on the destination side, in 64 bits so
  // far-off rectangles cannot wrap.
  int64_t sx0 = std::max<int64_t>(srcRect.Left, 0);
  int64_t sy0 = std::max<int64_t>(srcRect.Top, 0);
  int64_t sx1 = std::min<int64_t>(srcRect.Right, from.Width);
  int64_t sy1 = std::min<int64_t>(srcRect.Bottom, from.Height);
  int64_t dx0 = int64_t{x} + (sx0 - srcRect.Left);
  int64_t dy0 = int64_t{y} + (sy0 - srcRect.Top);
  // With x = -3 and srcRect.Left = 0, dx0 starts at -3, so sx0 moves to 3 and the copy begins at
  // destination column 0.
  if (dx0 < 0) {
    sx0 -= dx0;
    dx0 = 0;
  }
  if (dy0 < 0) {
    sy0 -= dy0;
    dy0 = 0;
  }
  // These limits use the corrected sx0 and dx0, so they must follow the two steps above.
  sx1 = std::min<int64_t>(sx1, sx0 + (to.Width - dx0));
  sy1 = std::min<int64_t>(sy1, sy0 + (to.Height - dy0));
  if (sx1 <= sx0 || sy1 <= sy0) return DrawResult::Ok;
  const size_t rowBytes = static_cast<size_t>(sx1 - sx0) * sizeof(Pixel);
  int64_t firstChanged = -1, lastChanged = -1;
  for (int64_t sy = sy0; sy < sy1; ++sy) {
    const int64_t dy = dy0 + (sy - sy0);
    const Pixel* s = from.Row(static_cast<int32_t>(sy)) + sx0;
    Pixel* d = to.Row(static_cast<int32_t>(dy)) + dx0;
    if (std::memcmp(s, d, rowBytes) == 0) continue;
    std::memcpy(d, s, rowBytes);
    if (firstChanged < 0) firstChanged = dy;
    lastChanged = dy;
  }
  if (firstChanged >= 0) {
    changed = Rect{static_cast<int32_t>(dx0), static_cast<int32_t>(firstChanged),
                   static_cast<int32_t>(dx0 + (sx1 - sx0)), static_cast<int32_t>(lastChanged + 1)};
  }
  return DrawResult::Ok;
}

// A failed lock answers false, while an area left empty by the clipping answers true.
bool AreaIsPlain(const Surface& surface, const Rect& area, Pixel value) {
  ReadOnlyPixels pixels;
  if (surface.LockReadOnly(pixels) != DrawResult::Ok) return false;
  const int32_t x0 = std::max(area.Left, 0);
  const int32_t y0 = std::max(area.Top, 0);
  const int32_t x1 = std::min(area.Right, pixels.Width);
  const int32_t y1 = std::min(area.Bottom, pixels.Height);
  for (int32_t yy = y0; yy < y1; ++yy) {
    const Pixel* row = pixels.Row(yy);
    for (int32_t xx = x0; xx < x1; ++xx) {
      if (row[xx] != value) return false;
    }
  }
  return true;
}

}  // namespace platform
