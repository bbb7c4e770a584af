// Pixels of surfaces as the surface tests read and make them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace surface_pixels {

inline constexpr platform::Pixel kRed = platform::MakePixel(255, 0, 0);
inline constexpr platform::Pixel kGreen = platform::MakePixel(0, 255, 0);
inline constexpr platform::Pixel kBlue = platform::MakePixel(0, 0, 255);
inline constexpr platform::Pixel kMagenta = platform::MakePixel(255, 0, 255);
inline constexpr platform::Pixel kGrey = platform::MakePixel(90, 90, 90);

inline std::vector<platform::Pixel> Snapshot(const platform::Surface& s) {
  std::vector<platform::Pixel> out;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) out.push_back(s.GetPixel(x, y));
  return out;
}

// Every pixel gets its own value, so a copy from the wrong place shows.
inline platform::Surface Numbered(int32_t w, int32_t h, platform::Pixel salt = 0) {
  platform::Surface s(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      s.SetPixel(x, y, (platform::MakePixel(0, static_cast<uint8_t>(y), static_cast<uint8_t>(x)) + 1) ^ salt);
  return s;
}

}  // namespace surface_pixels
