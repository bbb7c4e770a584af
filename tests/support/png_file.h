// PNG files written byte by byte, for tests that need a kind of PNG the
// image library's encoder does not make (palettes with a transparency
// table, grey and colour keys, low depths, interlacing). Header only; the
// test links zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PngPicture {
  uint32_t width = 0, height = 0;
  int depth = 8;   // bits a sample: 1, 2, 4, 8 or 16
  int colour = 3;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;
  // The samples row by row, each pixel's channels in turn (one for grey and
  // palette indexes).
  std::vector<uint16_t> samples;
  std::string palette;       // the PLTE chunk's data (3 bytes an entry)
  std::string transparency;  // the tRNS chunk's data
};

inline void PutPngNumber(std::string& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

inline std::string PngChunkOf(const char* type, const std::string& data) {
  std::string b;
  PutPngNumber(b, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  b += body;
  PutPngNumber(
      b, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return b;
}

inline std::string PngFile(const PngPicture& p) {
  const int channels = p.colour == 2 ? 3 : p.colour == 4 ? 2 : p.colour == 6 ? 4 : 1;
  // Adam7's passes: first column and row, then the steps; one pass when
  // the picture is not interlaced.
  static constexpr uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static constexpr uint32_t kWhole[1][4] = {{0, 0, 1, 1}};
  const auto* passes = p.interlaced ? kAdam7 : kWhole;
  const int passCount = p.interlaced ? 7 : 1;
  std::string raw;
  for (int pass = 0; pass < passCount; ++pass) {
    const uint32_t x0 = passes[pass][0], y0 = passes[pass][1], dx = passes[pass][2], dy = passes[pass][3];
    if (p.width <= x0) continue;
    for (uint32_t y = y0; y < p.height; y += dy) {
      std::string row(1, '\0');  // filter: none
      uint32_t accumulator = 0;
      int bits = 0;
      for (uint32_t x = x0; x < p.width; x += dx) {
        for (int c = 0; c < channels; ++c) {
          const uint16_t v = p.samples[(size_t{y} * p.width + x) * channels + c];
          if (p.depth == 16) {
            row += static_cast<char>(v >> 8);
            row += static_cast<char>(v & 0xFF);
            continue;
          }
          accumulator = (accumulator << p.depth) | (v & ((1u << p.depth) - 1));
          bits += p.depth;
          if (bits == 8) {
            row += static_cast<char>(accumulator);
            accumulator = 0;
            bits = 0;
          }
        }
      }
      if (bits > 0) row += static_cast<char>(accumulator << (8 - bits));
      raw += row;
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string data(size, '\0');
  compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  data.resize(size);
  std::string ihdr;
  PutPngNumber(ihdr, p.width);
  PutPngNumber(ihdr, p.height);
  ihdr += static_cast<char>(p.depth);
  ihdr += static_cast<char>(p.colour);
  ihdr += std::string(2, '\0');
  ihdr += static_cast<char>(p.interlaced ? 1 : 0);
  std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + PngChunkOf("IHDR", ihdr);
  if (!p.palette.empty()) file += PngChunkOf("PLTE", p.palette);
  if (!p.transparency.empty()) file += PngChunkOf("tRNS", p.transparency);
  return file + PngChunkOf("IDAT", data) + PngChunkOf("IEND", "");
}

}  // namespace testsupport
