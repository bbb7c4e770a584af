// The cost of one huge but honest picture file: the processor time of
// loading it and the process's peak resident memory.
//
//   bench_picture_load make DIR   writes the files (sizes below) into DIR
//   bench_picture_load load FILE  loads FILE once and prints one line:
//                                 cpu_s=.. peak_mb=.. base_mb=.. result=..
//
// Each file is as large as a picture of its format may be under a 336 MiB
// decoding bound (an older build with a higher bound loads them too): PNG
// and JPEG 2560 x 32768 (4 bytes a pixel), BMP 1280 x 32768 (8 bytes a
// pixel), and the largest sheet the client lays out, the large sprites at
// 2160 x 32768. Only the public loading call is used, so the same source
// builds against an older library.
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

namespace {

using Bytes = std::string;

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

void Put32Be(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}
void Put16Le(Bytes& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32Le(Bytes& b, uint32_t v) {
  Put16Le(b, v & 0xFFFF);
  Put16Le(b, v >> 16);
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
            Save(dir + "/rle4.bmp", RleBmp(kNarrow, kHeight, 4));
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
