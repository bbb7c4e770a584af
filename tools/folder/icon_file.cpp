#include "folder/icon_file.h"

#include <stdexcept>

namespace iconfile {
namespace {

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string FileBytes(const Image& image, Kind kind, int32_t hotX, int32_t hotY) {
  const uint32_t n = static_cast<uint32_t>(image.size);
  if (image.size < 1 || image.size > 256 || image.argb.size() != n * n) {
    throw std::invalid_argument("an icon image is 1 to 256 pixels square, with a pixel for each");
  }
  const bool cursor = kind == Kind::Cursor;
  const uint32_t maskRow = ((n + 31) / 32) * 4;  // mask rows are padded to 4 bytes
  const uint32_t bitmapBytes = n * n * 4 + maskRow * n;
  std::string out;
  // The directory: one image.
  PutLe(out, 0, 2);
  PutLe(out, cursor ? 2 : 1, 2);
  PutLe(out, 1, 2);
  out += static_cast<char>(n & 0xFF);  // 256 is written 0
  out += static_cast<char>(n & 0xFF);
  out += '\0';  // no palette
  out += '\0';
  PutLe(out, cursor ? static_cast<uint32_t>(hotX) : 1, 2);   // planes, or the hot spot's x
  PutLe(out, cursor ? static_cast<uint32_t>(hotY) : 32, 2);  // bits per pixel, or the hot spot's y
  PutLe(out, 40 + bitmapBytes, 4);
  PutLe(out, 22, 4);  // where the image starts
  // The image: a bitmap header (twice the height: colour and mask), the
  // colour rows bottom up, then the mask rows bottom up.
  PutLe(out, 40, 4);
  PutLe(out, n, 4);
  PutLe(out, n * 2, 4);
  PutLe(out, 1, 2);
  PutLe(out, 32, 2);
  PutLe(out, 0, 4);
  PutLe(out, bitmapBytes, 4);
  for (int i = 0; i < 4; ++i) PutLe(out, 0, 4);
  for (uint32_t row = n; row-- > 0;) {
    for (uint32_t x = 0; x < n; ++x) PutLe(out, image.argb[row * n + x], 4);
  }
  for (uint32_t row = n; row-- > 0;) {
    std::string bits(maskRow, '\0');
    for (uint32_t x = 0; x < n; ++x) {
      if ((image.argb[row * n + x] >> 24) == 0) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    }
    out += bits;
  }
  return out;
}

Image Plain(int32_t size, uint32_t rgb) {
  Image image;
  image.size = size;
  image.argb.assign(static_cast<size_t>(size > 0 ? size : 0) * static_cast<size_t>(size > 0 ? size : 0),
                    0xFF000000u | (rgb & 0xFFFFFF));
  return image;
}

}  // namespace iconfile
