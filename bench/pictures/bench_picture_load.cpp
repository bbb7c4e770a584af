// The cost of one huge picture file, honest or hostile: the processor time
// of loading it and the process's peak resident memory.
//
//   bench_picture_load make DIR   writes the files (sizes below) into DIR
//   bench_picture_load load FILE  loads FILE once and prints one line:
//                                 cpu_s=.. peak_mb=.. base_mb=.. result=..
//
// Each file is as large as a picture of its format may be under a 336 MiB
// decoding bound (an older build with a higher bound loads them too): PNG
// and JPEG 2560 x 32768 (4 bytes a pixel), BMP 1280 x 32768 (8 bytes a
// pixel), and the largest sheet the client lays out, the large sprites at
// 2160 x 32768; progressive JPEGs as the library's encoder writes them at
// the largest sizes that load (grey 1664 x 32768, colour 1024 x 32768 in
// 4:2:0 and 1024 x 32000 in 4:4:4, CMYK 800 x 32768); and the hostile
// progressive JPEGs of WriteHostileJpegs. Only the public loading call is
// used, so the same source builds against an older library.
#include <SDL.h>
#include <SDL_image.h>
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image.h"
#include "support/jpeg_file.h"
#include "support/picture_bytes.h"

namespace {

using Bytes = std::string;
using picture_bytes::Put16Le;
using picture_bytes::Put32Be;
using picture_bytes::Put32Le;

constexpr uint32_t kHeight = 32768;
constexpr uint32_t kWide = 2560;     // 4 bytes a pixel
constexpr uint32_t kNarrow = 1280;   // 8 bytes a pixel
constexpr uint32_t kSprites = 2160;  // 12 cells of 180

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A "VmXXX:" figure of /proc/self/status, in MiB (the "_mb" figures printed).
double StatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
  }
  return 0;
}

Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes b;
  Put32Be(b, static_cast<uint32_t>(data.size()));
  const Bytes body = type + data;
  b += body;
  Put32Be(b,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return b;
}

// An RGB PNG whose filtered rows `row(y, bytes)` fills (bytes has the
// filter byte first), deflated as they are made.
template <class Row>
Bytes Png(uint32_t width, uint32_t height, bool interlaced, Row row) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_RLE);
  Bytes data, line;
  std::vector<unsigned char> buffer(1 << 16);
  auto pump = [&](int flush) {
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      data.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  static constexpr int kStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const uint32_t x0 = interlaced ? kStartX[pass] : 0, dx = interlaced ? kStepX[pass] : 1;
    const uint32_t y0 = interlaced ? kStartY[pass] : 0, dy = interlaced ? kStepY[pass] : 1;
    if (width <= x0) continue;
    const uint32_t passWidth = (width - x0 + dx - 1) / dx;
    for (uint32_t y = y0; y < height; y += dy) {
      line.assign(1 + size_t{passWidth} * 3, '\0');
      row(y, line);
      z.next_in = reinterpret_cast<Bytef*>(line.data());
      z.avail_in = static_cast<uInt>(line.size());
      pump(Z_NO_FLUSH);
    }
  }
  pump(Z_FINISH);
  deflateEnd(&z);
  Bytes ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr += Bytes("\x08\x02\x00\x00", 4);
  ihdr += static_cast<char>(interlaced ? 1 : 0);
  return Bytes("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", data) + PngChunk("IEND", "");
}

// A run-length coded BMP (8 or 4 bits a pixel) of colour 0: runs of 255
// pixels, each row ended.
Bytes RleBmp(uint32_t width, uint32_t height, int bits) {
  const uint32_t colours = bits == 8 ? 256 : 16;
  Bytes rows;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; x += 255) {
      rows += static_cast<char>(std::min<uint32_t>(255, width - x));
      rows += '\0';
    }
    rows += Bytes("\0\0", 2);
  }
  rows += Bytes("\0\1", 2);
  const uint32_t offset = 14 + 40 + colours * 4;
  Bytes b = "BM";
  Put32Le(b, offset + static_cast<uint32_t>(rows.size()));
  Put32Le(b, 0);
  Put32Le(b, offset);
  Put32Le(b, 40);
  Put32Le(b, width);
  Put32Le(b, height);
  Put16Le(b, 1);
  Put16Le(b, static_cast<uint32_t>(bits));
  Put32Le(b, bits == 8 ? 1 : 2);
  Put32Le(b, static_cast<uint32_t>(rows.size()));
  Put32Le(b, 2835);
  Put32Le(b, 2835);
  Put32Le(b, colours);
  Put32Le(b, 0);
  for (uint32_t i = 0; i < colours; ++i) Put32Le(b, i * 0x010101u);
  return b + rows;
}

bool Save(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// An honest progressive JPEG as the library's own encoder writes it (the
// standard scan script of jpeg_simple_progression, as cjpeg -progressive):
// smooth bands with fine detail, so every scan has coefficients to carry.
// `components` 1 (grey), 3 (colour, `fullChroma` for 4:4:4 rather than
// 4:2:0) or 4 (CMYK).
bool WriteProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height, int components, bool fullChroma) {
  const testsupport::JpegKind kind{
      .components = components, .progressive = true, .fullChroma = fullChroma && components == 3};
  uint32_t noise = 12345;
  return Save(path, testsupport::EncodeJpeg(width, height, kind, [&](uint32_t y, JSAMPLE* row) {
                for (uint32_t x = 0; x < width; ++x) {
                  noise = noise * 1103515245u + 12345u;
                  const uint32_t n = (noise >> 16) & 15;
                  JSAMPLE* p = row + size_t{x} * components;
                  p[0] = static_cast<JSAMPLE>(((x * 3 + y) & 0xFF) ^ n);
                  if (components >= 3) {
                    p[1] = static_cast<JSAMPLE>(((y >> 2) + ((x / 16) & 1) * 80) & 0xFF);
                    p[2] = static_cast<JSAMPLE>((255 - x + n) & 0xFF);
                  }
                  if (components == 4) p[3] = static_cast<JSAMPLE>(200 + (x + y) % 56);
                }
              }));
}

// A grey progressive JPEG written from coefficients the caller chooses, in
// the scans of `script`, by the library's encoder (Huffman or arithmetic
// coding); `repeatLast` more copies of its last scan follow. The library
// checks a script, so the copies are added to the encoded file.
Bytes CoefficientJpeg(uint32_t width, uint32_t height, bool arithmetic, const std::vector<jpeg_scan_info>& script,
                      int repeatLast, int16_t (*coefficient)(uint32_t blockX, uint32_t blockY, int k)) {
  const testsupport::JpegKind kind{.components = 1, .arithmetic = arithmetic, .quality = 100};
  // The library reads the coefficients through `arrays` until the file ends.
  jvirt_barray_ptr arrays[1] = {};
  Bytes file = testsupport::WriteJpeg(width, height, kind, [&](jpeg_compress_struct& info) {
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
    jpeg_component_info* component = info.comp_info;
    component->width_in_blocks = (width + 7) / 8;
    component->height_in_blocks = (height + 7) / 8;
    arrays[0] = (*info.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, FALSE,
                                                 component->width_in_blocks, component->height_in_blocks, 1);
    jpeg_write_coefficients(&info, arrays);
    for (JDIMENSION y = 0; y < component->height_in_blocks; ++y) {
      JBLOCKARRAY row = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[0], y, 1, TRUE);
      for (JDIMENSION x = 0; x < component->width_in_blocks; ++x)
        for (int k = 0; k < 64; ++k) row[0][x][k] = coefficient(x, y, k);
    }
  });
  const size_t last = file.rfind("\xFF\xDA"), end = file.rfind("\xFF\xD9");
  const Bytes scan = file.substr(last, end - last);
  file.resize(end);
  for (int i = 0; i < repeatLast; ++i) file += scan;
  return file + "\xFF\xD9";
}

// A scan of the grey component: band first..last, successive approximation
// high and low bits.
jpeg_scan_info Scan(int first, int last, int high, int low) {
  jpeg_scan_info scan{};
  scan.comps_in_scan = 1;
  scan.component_index[0] = 0;
  scan.Ss = first;
  scan.Se = last;
  scan.Ah = high;
  scan.Al = low;
  return scan;
}

// The hostile progressive JPEGs of the largest grey size. Each costs the
// decoder seconds, but the first two take a kilobyte or two:
// - scans-huffman.jpg, scans-arithmetic.jpg: a first DC scan, a first AC
//   scan and 98 refinements, each of a few bytes that let the decoder go
//   over every coefficient of every block (an end-of-band run of 32767
//   blocks for Huffman; no data at all for arithmetic coding).
// - magnitudes-arithmetic.jpg: three plain scans, but every AC coefficient
//   has ten magnitude bits, which arithmetic coding keeps in about one bit
//   each: 7 MB that decode as 54 million large coefficients.
// - magnitudes-arithmetic-small.jpg: the same in the top rows only, with as
//   much data as such a picture may have: the costliest of its kind that
//   still loads.
// - refinements-huffman.jpg: as many refinements as the largest grey
//   picture may have (7 of its whole band), each an end-of-band run: it
//   loads.
bool WriteHostileJpegs(const std::string& dir) {
  constexpr uint32_t kWidth = 1664;
  constexpr uint32_t kBlocks = (kWidth / 8) * (kHeight / 8);
  const auto manyScans = [&](bool arithmetic, int refinements) {
    Bytes b("\xFF\xD8", 2);
    b += Bytes("\xFF\xDB\x00\x43\x00", 5) + Bytes(64, '\x01');
    b += arithmetic ? Bytes("\xFF\xCA", 2) : Bytes("\xFF\xC2", 2);
    b += Bytes("\x00\x0B\x08", 3);
    b += static_cast<char>(kHeight >> 8);
    b += static_cast<char>(kHeight & 0xFF);
    b += static_cast<char>(kWidth >> 8);
    b += static_cast<char>(kWidth & 0xFF);
    b += Bytes("\x01\x01\x11\x00", 4);
    Bytes dc, ac;
    if (!arithmetic) {
      // DC: one code, 0, for "no difference"; AC: one code, 0, for an
      // end-of-band run of 16384 + its 14 extra bits.
      b += Bytes("\xFF\xC4\x00\x14\x00\x01", 6) + Bytes(15, '\0') + Bytes(1, '\0');
      b += Bytes("\xFF\xC4\x00\x14\x10\x01", 6) + Bytes(15, '\0') + Bytes(1, '\xE0');
      dc = Bytes((kBlocks + 7) / 8, '\0');
      std::string bits;
      for (uint32_t run = 0; run < (kBlocks + 32766) / 32767; ++run) bits += "0" + std::string(14, '1');
      bits += std::string((8 - bits.size() % 8) % 8, '1');
      for (size_t i = 0; i < bits.size(); i += 8) {
        const char byte = static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
        ac += byte;
        if (byte == '\xFF') ac += '\0';
      }
    }
    const auto scan = [](int first, int last, int approximation) {
      return Bytes("\xFF\xDA\x00\x08\x01\x01\x00", 7) + static_cast<char>(first) + static_cast<char>(last) +
             static_cast<char>(approximation);
    };
    b += scan(0, 0, 0) + dc + scan(1, 63, 0x01) + ac;
    for (int i = 0; i < refinements; ++i) b += scan(1, 63, 0x10) + ac;
    return b + Bytes("\xFF\xD9", 2);
  };
  const std::vector<jpeg_scan_info> plain = {Scan(0, 0, 0, 0), Scan(1, 63, 0, 1), Scan(1, 63, 1, 0)};
  // Magnitude 512: one bit set, nine clear, signs alternating.
  const auto large = [](uint32_t x, uint32_t y, int k) -> int16_t {
    return k == 0 ? 0 : ((k + x + y) & 1) != 0 ? 512 : -512;
  };
  const auto largeAtTop = [](uint32_t x, uint32_t y, int k) -> int16_t {
    return k == 0 || y >= 800 ? 0 : ((k + x + y) & 1) != 0 ? 512 : -512;
  };
  return Save(dir + "/scans-huffman.jpg", manyScans(false, 98)) &&
         Save(dir + "/scans-arithmetic.jpg", manyScans(true, 98)) &&
         Save(dir + "/refinements-huffman.jpg", manyScans(false, 6)) &&
         Save(dir + "/magnitudes-arithmetic.jpg", CoefficientJpeg(kWidth, kHeight, true, plain, 0, large)) &&
         Save(dir + "/magnitudes-arithmetic-small.jpg", CoefficientJpeg(kWidth, kHeight, true, plain, 0, largeAtTop));
}

int Make(const std::string& dir) {
  const auto zeros = [](uint32_t, Bytes&) {};
  // Sprite cells: each 32-row band in a colour of its own, the left half
  // darker than the right.
  const auto sheet = [](uint32_t y, Bytes& line) {
    const size_t pixels = (line.size() - 1) / 3;
    for (size_t x = 0; x < pixels; ++x) {
      line[1 + x * 3] = static_cast<char>(y >> 5);
      line[2 + x * 3] = static_cast<char>(x < pixels / 2 ? 40 : 200);
      line[3 + x * 3] = static_cast<char>(90);
    }
  };
  bool ok = Save(dir + "/zeros.png", Png(kWide, kHeight, false, zeros)) &&
            Save(dir + "/zeros-interlaced.png", Png(kWide, kHeight, true, zeros)) &&
            Save(dir + "/sprites120.png", Png(kSprites, kHeight, false, sheet)) &&
            Save(dir + "/rle8.bmp", RleBmp(kNarrow, kHeight, 8)) &&
            Save(dir + "/rle4.bmp", RleBmp(kNarrow, kHeight, 4)) &&
            // The largest progressive pictures that load (their coefficients
            // are kept whole: 6 bytes a pixel in grey, 10 in colour, 12 in
            // CMYK, with the file), then the hostile ones.
            WriteProgressiveJpeg(dir + "/progressive-grey.jpg", 1664, kHeight, 1, false) &&
            WriteProgressiveJpeg(dir + "/progressive.jpg", 1024, kHeight, 3, false) &&
            WriteProgressiveJpeg(dir + "/progressive-444.jpg", 1024, 32000, 3, true) &&
            WriteProgressiveJpeg(dir + "/progressive-cmyk.jpg", 800, kHeight, 4, false) && WriteHostileJpegs(dir);
  SDL_Surface* grey =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kWide), static_cast<int>(kHeight), 24, SDL_PIXELFORMAT_RGB24);
  ok = ok && grey != nullptr;
  if (grey != nullptr) {
    SDL_FillRect(grey, nullptr, SDL_MapRGB(grey->format, 128, 128, 128));
    ok = ok && IMG_SaveJPG(grey, (dir + "/grey.jpg").c_str(), 90) == 0;
    SDL_FreeSurface(grey);
  }
  if (!ok) std::fprintf(stderr, "bench_picture_load: cannot write the files into %s\n", dir.c_str());
  return ok ? 0 : 1;
}

int Load(const std::string& path) {
  const double base = StatusMb("VmRSS:");
  const double start = ThreadCpuSeconds();
  std::string result;
  try {
    const platform::Surface picture = platform::LoadPicture(path);
    result = std::to_string(picture.Width()) + "x" + std::to_string(picture.Height());
  } catch (const platform::ImageError& e) {
    result = "refused";
    std::fprintf(stderr, "%s\n", e.what());
  }
  const double cpu = ThreadCpuSeconds() - start;
  std::printf("cpu_s=%.3f peak_mb=%.1f base_mb=%.1f result=%s\n", cpu, StatusMb("VmHWM:"), base, result.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return Make(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "load") == 0) return Load(argv[2]);
  std::fprintf(stderr, "usage: bench_picture_load make DIR | load FILE\n");
  return 2;
}
