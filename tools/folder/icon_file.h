// Windows icon (.ico) and cursor (.cur) files holding one square 32-bit
// image, the kind the client reads for the game's pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iconfile {

struct Image {
  int32_t size = 0;            // width and height, 1 to 256
  std::vector<uint32_t> argb;  // size x size pixels, row by row from the top, 0xAARRGGBB
};

enum class Kind { Icon, Cursor };

// The file's bytes. A cursor carries its hot spot; an icon ignores it. The
// AND mask marks every pixel whose alpha is 0, so readers that go by the
// mask and readers that go by alpha see the same shape.
std::string FileBytes(const Image& image, Kind kind, int32_t hotX = 0, int32_t hotY = 0);

// An image of one colour (alpha 0xFF).
Image Plain(int32_t size, uint32_t rgb);

}  // namespace iconfile
