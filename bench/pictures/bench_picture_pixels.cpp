// Ordinary pictures of every kind, and every pixel a build makes of them:
// what picture_pixels.py compares between two builds, all 32 bits of each
// pixel.
//
//   bench_picture_pixels make DIR        writes the pictures into DIR
//   bench_picture_pixels dump DIR OUT    loads every file of DIR and writes
//                                        OUT/<file>.pixels: its width and
//                                        height (two 32-bit numbers), then
//                                        its pixels row by row, 32 bits
//                                        each; or "refused: <reason>" when
//                                        it does not load
//
// The pictures come from the format libraries' own encoders (libpng,
// libjpeg, giflib) and, for BMP, from the format's plain byte layout: PNG
// grey, grey with alpha, RGB and RGBA at every depth, palettes of every
// depth with and without a transparency table of each shape (one clear
// entry, graded, every entry opaque, several clear), grey and RGB with a
// transparent colour, each also interlaced; JPEG baseline, progressive,
// grey, arithmetic-coded, with restart markers and in CMYK; BMP of every
// depth, with masks, run-length coded, top-down and with the old core
// header; GIF with and without a transparent entry, interlaced. Only the
// public loading call is used, so the same source builds against an older
// library.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "support/jpeg_file.h"
#include "support/picture_bytes.h"

namespace {

using Bytes = std::string;

// A colour of the test pattern at (x, y): smooth bands with a little
// structure, so that lossy coding has real coefficients to keep.
void PatternColour(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
  g = static_cast<uint8_t>((y * 11 + ((x / 4) & 1) * 60) & 0xFF);
  b = static_cast<uint8_t>((255 - x * 5 + (x * y) % 17) & 0xFF);
}

// --- PNG ---------------------------------------------------------------------

struct PngKind {
  const char* name;
  int colour;  // PNG_COLOR_TYPE_*
  int depth;
  int paletteSize = 0;
  std::vector<png_byte> alpha;  // the palette's transparency table
  bool greyKey = false;         // a transparent grey value
  bool rgbKey = false;          // a transparent colour
};

// The sample of channel `c` at (x, y) for a picture of `depth` bits.
uint32_t Sample(uint32_t x, uint32_t y, int c, int depth) {
  uint8_t r, g, b;
  PatternColour(x, y, r, g, b);
  const uint32_t v8 = c == 0 ? r : c == 1 ? g : c == 2 ? b : static_cast<uint8_t>((x * 29 + y * 13) & 0xFF);
  if (depth == 16) return v8 * 257u ^ ((x + y) & 0x3F);  // low bytes that differ
  return v8 >> (8 - depth);
}

bool WritePng(const std::string& path, const PngKind& kind, uint32_t width, uint32_t height, bool interlaced) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, kind.depth, kind.colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const int channels = kind.colour == PNG_COLOR_TYPE_GRAY         ? 1
                       : kind.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : kind.colour == PNG_COLOR_TYPE_RGB        ? 3
                       : kind.colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                  : 1;
  std::vector<png_color> palette;
  if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
    // Entry 0 black, entry 1 black too (an opaque black beside a clear
    // one), then colours of the pattern.
    for (int i = 0; i < kind.paletteSize; ++i) {
      uint8_t r = 0, g = 0, b = 0;
      if (i >= 2) PatternColour(static_cast<uint32_t>(i * 5), static_cast<uint32_t>(i * 3), r, g, b);
      palette.push_back(png_color{r, g, b});
    }
    png_set_PLTE(png, info, palette.data(), kind.paletteSize);
    if (!kind.alpha.empty()) {
      png_set_tRNS(png, info, kind.alpha.data(), static_cast<int>(kind.alpha.size()), nullptr);
    }
  }
  if (kind.greyKey || kind.rgbKey) {
    png_color_16 key{};
    // A value the pattern holds, so that some pixels are transparent.
    key.gray = static_cast<png_uint_16>(Sample(2, 1, 0, kind.depth));
    key.red = static_cast<png_uint_16>(Sample(2, 1, 0, kind.depth));
    key.green = static_cast<png_uint_16>(Sample(2, 1, 1, kind.depth));
    key.blue = static_cast<png_uint_16>(Sample(2, 1, 2, kind.depth));
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const size_t rowBytes = (size_t{width} * channels * kind.depth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes, 0));
  for (uint32_t y = 0; y < height; ++y) {
    size_t bit = 0;
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        uint32_t v;
        if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
          v = (x + 3 * y) % static_cast<uint32_t>(kind.paletteSize);
        } else {
          // Grey with alpha: channel 1 is the alpha.
          const int channel = kind.colour == PNG_COLOR_TYPE_GRAY_ALPHA && c == 1 ? 3 : c;
          v = Sample(x, y, channel, kind.depth);
        }
        if (kind.depth == 16) {
          rows[y][bit / 8] = static_cast<png_byte>(v >> 8);
          rows[y][bit / 8 + 1] = static_cast<png_byte>(v & 0xFF);
        } else if (kind.depth == 8) {
          rows[y][bit / 8] = static_cast<png_byte>(v);
        } else {
          rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - kind.depth - bit % 8));
        }
        bit += static_cast<size_t>(kind.depth);
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// --- JPEG --------------------------------------------------------------------

struct JpegCase {
  const char* name;
  testsupport::JpegKind kind;
};

// The test pattern as a JPEG of `kind` (in CMYK, black a ramp across).
Bytes PatternJpeg(const testsupport::JpegKind& kind, uint32_t width, uint32_t height) {
  return testsupport::EncodeJpeg(width, height, kind, [&](uint32_t y, JSAMPLE* row) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t r, g, b;
      PatternColour(x, y, r, g, b);
      JSAMPLE* p = row + size_t{x} * kind.components;
      if (kind.components == 1) {
        p[0] = r;
      } else if (kind.components == 3) {
        p[0] = r, p[1] = g, p[2] = b;
      } else {
        p[0] = r, p[1] = g, p[2] = b, p[3] = static_cast<JSAMPLE>(200 + (x % 56));
      }
    }
  });
}

// --- BMP ---------------------------------------------------------------------

using picture_bytes::Put16Le;
using picture_bytes::Put32Le;

struct BmpKind {
  const char* name;
  int bits;
  int compression = 0;     // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t masks[4] = {};  // red, green, blue, alpha (bit fields)
  bool topDown = false;
  bool coreHeader = false;  // the 12-byte header of the first bitmaps
  uint32_t headerSize = 40;
};

uint32_t PaletteIndex(uint32_t x, uint32_t y, int bits) { return (x + 3 * y + (x / 5)) % (1u << std::min(bits, 8)); }

// The pixel bits of (x, y) under the masks: each channel scaled into its
// mask.
uint32_t MaskedPixel(uint32_t x, uint32_t y, const uint32_t masks[4]) {
  uint8_t rgb[3];
  PatternColour(x, y, rgb[0], rgb[1], rgb[2]);
  const uint8_t alpha = static_cast<uint8_t>((x * 40 + y * 9) & 0xFF);
  uint32_t v = 0;
  for (int c = 0; c < 4; ++c) {
    const uint32_t mask = masks[c];
    if (mask == 0) continue;
    int shift = 0, width = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0) ++width;
    const uint32_t value = c < 3 ? rgb[c] : alpha;
    v |= ((value >> (8 - std::min(width, 8))) << shift) & mask;
  }
  return v;
}

// A row of RLE8/RLE4 data: runs of equal indexes where the row has them
// (encoded mode), the rest in absolute mode.
void RleRow(Bytes& out, const std::vector<uint8_t>& indexes, int bits) {
  const size_t n = indexes.size();
  size_t x = 0;
  while (x < n) {
    size_t run = 1;
    // RLE4 runs alternate two indexes; take runs of one index only.
    while (x + run < n && run < 255 && indexes[x + run] == indexes[x]) ++run;
    if (run >= 3 || n - x < 3) {
      out += static_cast<char>(run);
      out += static_cast<char>(bits == 8 ? indexes[x] : (indexes[x] << 4) | indexes[x]);
      x += run;
      continue;
    }
    size_t literal = 3;
    while (x + literal < n && literal < 255 &&
           !(x + literal + 2 < n && indexes[x + literal] == indexes[x + literal + 1] &&
             indexes[x + literal] == indexes[x + literal + 2])) {
      ++literal;
    }
    out += '\0';
    out += static_cast<char>(literal);
    Bytes data;
    for (size_t i = 0; i < literal; ++i) {
      if (bits == 8) {
        data += static_cast<char>(indexes[x + i]);
      } else if (i % 2 == 0) {
        data += static_cast<char>(indexes[x + i] << 4);
      } else {
        data.back() = static_cast<char>(data.back() | indexes[x + i]);
      }
    }
    if (data.size() % 2 != 0) data += '\0';  // absolute runs end on a word
    out += data;
    x += literal;
  }
  out += Bytes("\0\0", 2);  // end of row
}

Bytes MakeBmp(const BmpKind& kind, uint32_t width, uint32_t height) {
  const int bits = kind.bits;
  const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
  Bytes pixels;
  if (kind.compression == 1 || kind.compression == 2) {
    for (uint32_t row = 0; row < height; ++row) {
      const uint32_t y = height - 1 - row;
      std::vector<uint8_t> indexes(width);
      for (uint32_t x = 0; x < width; ++x) indexes[x] = static_cast<uint8_t>(PaletteIndex(x / 3, y, bits));
      RleRow(pixels, indexes, bits);
    }
    pixels += Bytes("\0\1", 2);  // end of picture
  } else {
    const size_t rowBytes = (size_t{width} * bits + 31) / 32 * 4;
    for (uint32_t row = 0; row < height; ++row) {
      const uint32_t y = kind.topDown ? row : height - 1 - row;
      Bytes line(rowBytes, '\0');
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t r, g, b;
        PatternColour(x, y, r, g, b);
        if (bits <= 8) {
          const size_t bit = size_t{x} * bits;
          line[bit / 8] = static_cast<char>(line[bit / 8] | (PaletteIndex(x, y, bits) << (8 - bits - bit % 8)));
        } else if (bits == 24) {
          line[x * 3] = static_cast<char>(b), line[x * 3 + 1] = static_cast<char>(g),
                   line[x * 3 + 2] = static_cast<char>(r);
        } else {
          uint32_t v;
          if (kind.compression == 3) {
            v = MaskedPixel(x, y, kind.masks);
          } else if (bits == 16) {
            v = (uint32_t{r} >> 3) << 10 | (uint32_t{g} >> 3) << 5 | (uint32_t{b} >> 3);
          } else {
            v = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
          }
          for (int i = 0; i < bits / 8; ++i) line[x * (bits / 8) + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
      }
      pixels += line;
    }
  }
  Bytes dib;
  if (kind.coreHeader) {
    Put32Le(dib, 12);
    Put16Le(dib, width);
    Put16Le(dib, height);
    Put16Le(dib, 1);
    Put16Le(dib, static_cast<uint32_t>(bits));
  } else {
    Put32Le(dib, kind.headerSize);
    Put32Le(dib, width);
    Put32Le(dib, kind.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(height)) : height);
    Put16Le(dib, 1);
    Put16Le(dib, static_cast<uint32_t>(bits));
    Put32Le(dib, static_cast<uint32_t>(kind.compression));
    Put32Le(dib, static_cast<uint32_t>(pixels.size()));
    Put32Le(dib, 2835);
    Put32Le(dib, 2835);
    Put32Le(dib, colours);
    Put32Le(dib, 0);
    if (kind.headerSize > 40) {
      for (const uint32_t mask : kind.masks) Put32Le(dib, mask);
      Put32Le(dib, 0x73524742);  // "sRGB"
      while (dib.size() < kind.headerSize) dib += '\0';
    } else if (kind.compression == 3) {
      for (int c = 0; c < 3; ++c) Put32Le(dib, kind.masks[c]);
    }
  }
  Bytes table;
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t r, g, b;
    PatternColour(i * 9, i * 2, r, g, b);
    table += static_cast<char>(b);
    table += static_cast<char>(g);
    table += static_cast<char>(r);
    if (!kind.coreHeader) table += '\0';
  }
  const uint32_t offset = static_cast<uint32_t>(14 + dib.size() + table.size());
  Bytes out = "BM";
  Put32Le(out, offset + static_cast<uint32_t>(pixels.size()));
  Put32Le(out, 0);
  Put32Le(out, offset);
  return out + dib + table + pixels;
}

// --- GIF ---------------------------------------------------------------------

bool WriteGif(const std::string& path, int colours, int transparent, bool interlaced, uint32_t width, uint32_t height) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  EGifSetGifVersion(gif, true);
  int bits = 1;
  while ((1 << bits) < colours) ++bits;
  std::vector<GifColorType> table(size_t{1} << bits);
  for (size_t i = 0; i < table.size(); ++i) {
    uint8_t r = 0, g = 0, b = 0;
    if (i >= 2) PatternColour(static_cast<uint32_t>(i * 5), static_cast<uint32_t>(i * 3), r, g, b);
    table[i] = GifColorType{r, g, b};
  }
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
  bool ok = EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), bits, 0, map) == GIF_OK;
  if (ok && transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
  }
  ok = ok &&
       EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), interlaced, nullptr) == GIF_OK;
  std::vector<uint32_t> order;
  if (interlaced) {
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  } else {
    for (uint32_t y = 0; y < height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(width);
  for (const uint32_t y : order) {
    for (uint32_t x = 0; x < width; ++x)
      line[x] = static_cast<GifPixelType>((x + 3 * y) % static_cast<uint32_t>(colours));
    ok = ok && EGifPutLine(gif, line.data(), static_cast<int>(width)) == GIF_OK;
  }
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool Save(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int Make(const std::string& dir) {
  bool ok = true;
  const auto check = [&](bool written, const std::string& name) {
    if (!written) std::fprintf(stderr, "bench_picture_pixels: cannot write %s\n", name.c_str());
    ok = ok && written;
  };
  // The transparency tables of a palette: one clear entry first (pictures
  // converted from a GIF with a transparent colour), one clear entry later,
  // every entry opaque, graded, several clear.
  const std::vector<PngKind> kinds = {
      {"grey1", PNG_COLOR_TYPE_GRAY, 1},
      {"grey2", PNG_COLOR_TYPE_GRAY, 2},
      {"grey4", PNG_COLOR_TYPE_GRAY, 4},
      {"grey8", PNG_COLOR_TYPE_GRAY, 8},
      {"grey16", PNG_COLOR_TYPE_GRAY, 16},
      {"grey1-key", PNG_COLOR_TYPE_GRAY, 1, 0, {}, true},
      {"grey4-key", PNG_COLOR_TYPE_GRAY, 4, 0, {}, true},
      {"grey8-key", PNG_COLOR_TYPE_GRAY, 8, 0, {}, true},
      {"grey16-key", PNG_COLOR_TYPE_GRAY, 16, 0, {}, true},
      {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16},
      {"rgb8-key", PNG_COLOR_TYPE_RGB, 8, 0, {}, false, true},
      {"rgb16-key", PNG_COLOR_TYPE_RGB, 16, 0, {}, false, true},
      {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
      {"palette1", PNG_COLOR_TYPE_PALETTE, 1, 2},
      {"palette2", PNG_COLOR_TYPE_PALETTE, 2, 4},
      {"palette4", PNG_COLOR_TYPE_PALETTE, 4, 16},
      {"palette8", PNG_COLOR_TYPE_PALETTE, 8, 200},
      {"palette1-clear", PNG_COLOR_TYPE_PALETTE, 1, 2, {0}},
      {"palette2-clear", PNG_COLOR_TYPE_PALETTE, 2, 4, {0}},
      {"palette4-clear", PNG_COLOR_TYPE_PALETTE, 4, 16, {0}},
      {"palette8-clear", PNG_COLOR_TYPE_PALETTE, 8, 200, {0}},
      {"palette8-clear-later", PNG_COLOR_TYPE_PALETTE, 8, 200, {255, 255, 255, 0}},
      {"palette4-opaque", PNG_COLOR_TYPE_PALETTE, 4, 16, std::vector<png_byte>(16, 255)},
      {"palette8-opaque", PNG_COLOR_TYPE_PALETTE, 8, 200, std::vector<png_byte>(7, 255)},
      {"palette4-graded", PNG_COLOR_TYPE_PALETTE, 4, 16, {0, 255, 128, 64, 255, 1}},
      {"palette8-graded", PNG_COLOR_TYPE_PALETTE, 8, 200, {0, 128, 255, 200}},
      {"palette8-several-clear", PNG_COLOR_TYPE_PALETTE, 8, 200, {0, 0, 255, 0}},
  };
  // Sizes with partial 8 x 8 interlace cells, and the smallest, where some
  // passes hold no pixel at all.
  const struct { uint32_t width, height; } sizes[] = {{37, 23}, {1, 1}, {3, 2}, {1, 9}, {9, 1}};
  for (const PngKind& kind : kinds) {
    for (const auto& size : sizes) {
      for (const bool interlaced : {false, true}) {
        std::string name = std::string(kind.name) + "-" + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + (interlaced ? "-interlaced" : "") + ".png";
        check(WritePng(dir + "/" + name, kind, size.width, size.height, interlaced), name);
      }
    }
  }

  const JpegCase jpegs[] = {
      {"baseline", {.components = 3}},
      {"baseline-444", {.components = 3, .fullChroma = true}},
      {"baseline-optimized", {.components = 3, .optimize = true}},
      {"baseline-restart", {.components = 3, .restartRows = 1}},
      {"baseline-q40", {.components = 3, .quality = 40}},
      {"progressive", {.components = 3, .progressive = true}},
      {"progressive-444", {.components = 3, .progressive = true, .fullChroma = true}},
      {"grey", {.components = 1}},
      {"grey-progressive", {.components = 1, .progressive = true}},
      {"arithmetic", {.components = 3, .arithmetic = true}},
      {"arithmetic-progressive", {.components = 3, .progressive = true, .arithmetic = true}},
      {"arithmetic-grey-progressive", {.components = 1, .progressive = true, .arithmetic = true}},
      {"cmyk", {.components = 4}},
      {"cmyk-progressive", {.components = 4, .progressive = true}},
  };
  for (const JpegCase& jpeg : jpegs) {
    for (const auto& size : {std::pair<uint32_t, uint32_t>{123, 77}, {8, 8}, {17, 3}, {640, 480}}) {
      const std::string name =
          std::string(jpeg.name) + "-" + std::to_string(size.first) + "x" + std::to_string(size.second) + ".jpg";
      check(Save(dir + "/" + name, PatternJpeg(jpeg.kind, size.first, size.second)), name);
    }
  }

  const std::vector<BmpKind> bmps = {
      {"bmp1", 1},
      {"bmp4", 4},
      {"bmp8", 8},
      {"bmp8-top-down", 8, 0, {}, true},
      {"rle4", 4, 2},
      {"rle8", 8, 1},
      {"bmp16-555", 16},
      {"bmp16-565", 16, 3, {0xF800, 0x07E0, 0x001F, 0}},
      {"bmp24", 24},
      {"bmp24-top-down", 24, 0, {}, true},
      {"bmp32", 32},
      {"bmp32-masks", 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
      {"bmp32-alpha-v5", 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false, false, 124},
      {"bmp32-alpha-v4", 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false, false, 108},
      {"core8", 8, 0, {}, false, true},
      {"core24", 24, 0, {}, false, true},
  };
  for (const BmpKind& kind : bmps) {
    for (const auto& size : {std::pair<uint32_t, uint32_t>{37, 23}, {1, 1}, {6, 2}}) {
      const std::string name =
          std::string(kind.name) + "-" + std::to_string(size.first) + "x" + std::to_string(size.second) + ".bmp";
      check(Save(dir + "/" + name, MakeBmp(kind, size.first, size.second)), name);
    }
  }

  const struct {
    const char* name;
    int colours, transparent;
    bool interlaced;
  } gifs[] = {
      {"gif2", 2, -1, false},
      {"gif16", 16, -1, false},
      {"gif256", 256, -1, false},
      {"gif16-clear0", 16, 0, false},
      {"gif256-clear7", 256, 7, false},
      {"gif16-interlaced", 16, -1, true},
      {"gif16-clear0-interlaced", 16, 0, true},
  };
  for (const auto& kind : gifs) {
    for (const auto& size : {std::pair<uint32_t, uint32_t>{37, 23}, {1, 1}, {5, 9}}) {
      const std::string name =
          std::string(kind.name) + "-" + std::to_string(size.first) + "x" + std::to_string(size.second) + ".gif";
      check(WriteGif(dir + "/" + name, kind.colours, kind.transparent, kind.interlaced, size.first, size.second), name);
    }
  }
  return ok ? 0 : 1;
}

// Every file of `in` loaded, its pixels written to `out`/<name>.pixels.
int Dump(const std::string& in, const std::string& out) {
  bool ok = true;
  for (const auto& entry : std::filesystem::directory_iterator(in)) {
    const std::string name = entry.path().filename().string();
    std::ofstream o(out + "/" + name + ".pixels", std::ios::binary);
    try {
      const platform::Surface picture = platform::LoadPicture(entry.path().string());
      const uint32_t size[2] = {static_cast<uint32_t>(picture.Width()), static_cast<uint32_t>(picture.Height())};
      o.write(reinterpret_cast<const char*>(size), sizeof size);
      for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int32_t x = 0; x < picture.Width(); ++x) {
          const uint32_t pixel = picture.GetPixel(x, y);
          o.write(reinterpret_cast<const char*>(&pixel), sizeof pixel);
        }
      }
    } catch (const platform::ImageError& e) {
      o << "refused: " << e.Reason();
    }
    ok = ok && static_cast<bool>(o);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return Make(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2], argv[3]);
  std::fprintf(stderr, "usage: bench_picture_pixels make DIR | dump DIR OUT\n");
  return 2;
}
