// Damaged and hostile picture files: the files that once crashed the GIF
// decoder or exhausted memory, and made-up files at and beyond the picture
// limit. Each is loaded or refused as unreadable, and the heap bytes the
// load makes the process hold stay under a ceiling.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image.h"
#include "support/allocation_meter.h"
#include "picture_folder_test.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using Bytes = std::string;

constexpr int64_t kMiB = int64_t{1} << 20;
// No picture file may make the client hold more than this.
constexpr int64_t kPictureCeiling = 512 * kMiB;

void Put16Le(Bytes& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32Be(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
  Bytes ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr += Bytes("\x08\x02\x00\x00\x00", 5);
  auto chunk = [](const char* type, const Bytes& data) {
    Bytes b;
    Put32Be(b, static_cast<uint32_t>(data.size()));
    return b + type + data + Bytes(4, '\0');
  };
  return Bytes("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", Bytes("\x78\x01", 2)) + chunk("IEND", "");
}

// One GIF image block: descriptor, no local table, code size 2 and the LZW
// data of a tiny image (a clear code, one pixel, the end code). Only the
// first image's data must really decode.
Bytes GifImage(uint32_t width, uint32_t height) {
  Bytes b = "\x2C";
  Put16Le(b, 0);
  Put16Le(b, 0);
  Put16Le(b, width);
  Put16Le(b, height);
  return b + Bytes("\x00\x02\x02\x4C\x01\x00", 6);
}

// A GIF of a 4 x 1 screen with a two-colour table and the given images.
Bytes Gif(const std::vector<Bytes>& images, bool trailer = true) {
  Bytes b = "GIF89a";
  Put16Le(b, 4);
  Put16Le(b, 1);
  b += Bytes("\x80\x00\x00", 3);
  b += Bytes("\x00\x00\x00\xFF\xFF\xFF", 6);
  for (const Bytes& image : images) b += image;
  if (trailer) b += ';';
  return b;
}

class HostilePicturesTest : public PictureFolderTest {};

struct LoadOutcome {
  bool loaded = false;
  int32_t width = 0, height = 0;
  std::string error;
  testsupport::AllocationFigures memory;
};

LoadOutcome Load(const std::string& path) {
  LoadOutcome outcome;
  outcome.memory = testsupport::MeasureAllocations([&] {
    try {
      const Surface picture = LoadPicture(path);
      outcome.loaded = true;
      outcome.width = picture.Width();
      outcome.height = picture.Height();
    } catch (const ImageError& e) {
      outcome.error = e.what();
    }
  });
  return outcome;
}

// The damaged GIF files found by fuzzing: each once crashed the decoder
// (double free, invalid read, invalid free) or made it ask for gigabytes.
// Now each is refused as unreadable or loads within its header's size.
TEST_F(HostilePicturesTest, TheFuzzingReproducersAreRefusedOrLoadWithinBounds) {
  struct Case {
    const char* file;
    const char* refusal;  // part of the expected error, or null when it loads
  };
  const Case cases[] = {
      {"gif_double_free.gif", "damaged GIF"},  {"gif_crash2.gif", "damaged GIF"}, {"gif_crash3.gif", "damaged GIF"},
      {"gif_second_65535.gif", "damaged GIF"}, {"gif_oom.gif", "damaged GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path source = fs::path(KAVREN_PICTURE_REPRODUCERS) / c.file;
    ASSERT_TRUE(fs::exists(source));
    std::ifstream in(source, std::ios::binary);
    const std::string path = Write(c.file, Bytes((std::istreambuf_iterator<char>(in)), {}));
    const LoadOutcome outcome = Load(path);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(outcome.loaded) << outcome.error;
    } else {
      EXPECT_FALSE(outcome.loaded);
      EXPECT_NE(outcome.error.find(c.refusal), std::string::npos) << outcome.error;
    }
    EXPECT_LT(outcome.memory.peakGrowth, 16 * kMiB);
    RecordProperty(c.file, outcome.error);
  }
}

// Made-up files at and beyond the limit, with what each may cost.
TEST_F(HostilePicturesTest, MadeUpFilesAtAndBeyondTheLimit) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* refusal;
    int64_t ceiling;
  };
  const Case cases[] = {
      // A 4 MB PNG of 16384 x 16384 once took 2.2 GB; refused from its header.
      {"huge.png", PngHeaderOnly(16384, 16384), "too large", kMiB},
      // Just past what decoding may hold: 8192 x 16385 pixels of 4 bytes.
      {"just-over.png", PngHeaderOnly(8192, 16385), "too large", kMiB},
      // A first image that decodes, then one of 65535 x 65535.
      {"huge-later.gif", Gif({GifImage(1, 1), GifImage(65535, 65535)}), "too large", kMiB},
      // Images each within the limit, together beyond it.
      {"frame-set.gif",
       Gif({GifImage(1, 1), GifImage(8192, 4096), GifImage(8192, 4096), GifImage(8192, 4096), GifImage(8192, 4096)}),
       "together", kMiB},
      // Damage after the first image is damage all the same.
      {"cut-later.gif", Gif({GifImage(1, 1), GifImage(4, 4).substr(0, 13)}, false), "inside an image", kMiB},
      {"garbage-later.gif", Gif({GifImage(1, 1)}, false) + "garbage", "unknown block", kMiB},
      {"code-size.gif", Gif({GifImage(1, 1).replace(10, 1, "\x0C")}), "code size", kMiB},
      // Whole blocks, but codes the image's table does not hold yet: the
      // decoder itself finds the damage.
      {"bad-codes.gif", Gif({GifImage(4, 4).replace(12, 2, "\xFF\xFF")}), "damaged GIF picture", kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadOutcome outcome = Load(Write(c.name, c.bytes));
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find(c.refusal), std::string::npos) << outcome.error;
    EXPECT_LT(outcome.memory.peakGrowth, c.ceiling);
  }

  // The same first image with a plain ending loads: what was refused above
  // was the later damage, not the picture.
  const LoadOutcome plain = Load(Write("plain.gif", Gif({GifImage(1, 1), GifImage(4, 4)})));
  EXPECT_TRUE(plain.loaded) << plain.error;
  EXPECT_EQ(plain.width, 1);
  const LoadOutcome noTrailer = Load(Write("no-trailer.gif", Gif({GifImage(1, 1)}, false)));
  EXPECT_TRUE(noTrailer.loaded) << noTrailer.error;
}

// The largest sheet the client addresses, a tile sheet 14 cells wide at the
// longest side a surface may have, loads whole and costs well under the
// ceiling: the file, the decoded picture and the surface, nothing more.
TEST_F(HostilePicturesTest, TheLargestTileSheetLoadsUnderTheCeiling) {
  constexpr int kWidth = 14 * 32, kHeight = kMaxSurfaceSide;
  static_assert(int64_t{kWidth} * kHeight * 4 < kMaxPictureDecodeBytes);
  const std::string path = (dir_ / "tiles0.png").string();
  {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < kHeight; y += 32) {
      SDL_Rect row{0, y, kWidth, 32};
      SDL_FillRect(s, &row, SDL_MapRGB(s->format, static_cast<Uint8>(y >> 5), 40, 200));
    }
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
  }
  const LoadOutcome outcome = Load(path);
  ASSERT_TRUE(outcome.loaded) << outcome.error;
  EXPECT_EQ(outcome.width, kWidth);
  EXPECT_EQ(outcome.height, kHeight);
  SKIP_WITHOUT_ALLOCATION_METER();
  const int64_t surfaceBytes = int64_t{kWidth} * kHeight * 4;
  EXPECT_GE(outcome.memory.peakGrowth, surfaceBytes);  // the meter sees the surface
  EXPECT_LT(outcome.memory.peakGrowth, 3 * surfaceBytes);
  EXPECT_LT(outcome.memory.peakGrowth, kPictureCeiling);
  RecordProperty("peak_bytes", std::to_string(outcome.memory.peakGrowth));
}

}  // namespace
