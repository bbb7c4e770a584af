// Damaged and hostile picture files: the files that once crashed the GIF
// decoder or exhausted memory, and made-up files at and beyond the picture
// limit. Each is loaded or refused as unreadable, and the heap bytes the
// load makes the process hold stay under a ceiling.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/image.h"
#include "support/allocation_meter.h"
#include "jpeg_scans.h"
#include "support/picture_bytes.h"
#include "picture_folder_test.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using Bytes = std::string;

constexpr int64_t kMiB = int64_t{1} << 20;
// No picture file may make the client hold more than this.
constexpr int64_t kPictureCeiling = 512 * kMiB;

using namespace picture_bytes;

// The deflated rows of a 1 x 1 RGB picture.
Bytes Compressed1x1() {
  const Bytes raw("\x00\x10\x20\x30", 4);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  out.resize(size);
  return out;
}

// A chunk whose checksum is left 0: the checks before decoding do not read
// it.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes b;
  Put32Be(b, static_cast<uint32_t>(data.size()));
  return b + type + data + Bytes(4, '\0');
}

Bytes PngSignature() { return Bytes("\x89PNG\r\n\x1a\n", 8); }

// An 8-bit PNG header chunk (colour type 2: RGB, 3: palette).
Bytes PngIhdr(uint32_t width, uint32_t height, int colour = 2, bool interlaced = false) {
  Bytes ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr += Bytes("\x08", 1) + static_cast<char>(colour) + Bytes("\x00\x00", 2) + static_cast<char>(interlaced ? 1 : 0);
  return PngChunk("IHDR", ihdr);
}

// A PNG of the given size whose image data is `dataBytes` long.
Bytes Png(uint32_t width, uint32_t height, size_t dataBytes = 2, int colour = 2, bool interlaced = false) {
  return PngSignature() + PngIhdr(width, height, colour, interlaced) +
         PngChunk("IDAT", Bytes("\x78\x01", 2) + Bytes(dataBytes - 2, '\0')) + PngChunk("IEND", "");
}

Bytes PngHeaderOnly(uint32_t width, uint32_t height) { return Png(width, height); }

// A JPEG frame (baseline, progressive) of three components, the first at
// twice the resolution of the others both ways, with the tables a decoder
// needs to start (one quantization table, and Huffman tables of one code
// each), then the given scans, each with `scanBytes` bytes of data.
Bytes Jpeg(uint32_t width, uint32_t height, bool progressive, int scans, size_t scanBytes) {
  Bytes b("\xFF\xD8", 2);
  b += Bytes("\xFF\xDB\x00\x43\x00", 5) + Bytes(64, '\x01');
  b += progressive ? Bytes("\xFF\xC2", 2) : Bytes("\xFF\xC0", 2);
  Put16Be(b, 17);
  b += '\x08';
  Put16Be(b, height);
  Put16Be(b, width);
  b += Bytes("\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 10);
  for (const char table : {'\x00', '\x10'}) {  // DC, then AC
    b += Bytes("\xFF\xC4\x00\x14", 4) + table + Bytes("\x01", 1) + Bytes(15, '\0') + Bytes(1, '\0');
  }
  for (int i = 0; i < scans; ++i) {
    b += Bytes("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00", 11);
    b += progressive ? Bytes("\x00\x00\x00", 3) : Bytes("\x00\x3F\x00", 3);
    b += Bytes(scanBytes, '\x55');
  }
  return b + Bytes("\xFF\xD9", 2);
}

// A BMP with a header of `headerSize` bytes (12: the old core header), the
// given bits a pixel and compression, and `pixelBytes` bytes after it.
Bytes Bmp(int32_t width, int32_t height, int bits, int compression, size_t pixelBytes, uint32_t headerSize = 40) {
  Bytes dib;
  Put32Le(dib, headerSize);
  if (headerSize == 12) {
    Put16Le(dib, static_cast<uint32_t>(width));
    Put16Le(dib, static_cast<uint32_t>(height));
    Put16Le(dib, 1);
    Put16Le(dib, static_cast<uint32_t>(bits));
  } else {
    Put32Le(dib, static_cast<uint32_t>(width));
    Put32Le(dib, static_cast<uint32_t>(height));
    Put16Le(dib, 1);
    Put16Le(dib, static_cast<uint32_t>(bits));
    Put32Le(dib, static_cast<uint32_t>(compression));
    while (dib.size() < headerSize) dib += '\0';
  }
  if (compression == 3) dib += Bytes("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\x00", 12);
  Bytes b = "BM";
  Put32Le(b, static_cast<uint32_t>(14 + dib.size() + pixelBytes));
  Put32Le(b, 0);
  Put32Le(b, static_cast<uint32_t>(14 + dib.size()));
  return b + dib + Bytes(pixelBytes, '\0');
}

// An icon whose directory has an entry for each of `offsets` (counted from
// the end of the directory), then `images`.
Bytes Icon(const std::vector<size_t>& offsets, const Bytes& images) {
  Bytes b;
  Put16Le(b, 0);
  Put16Le(b, 1);
  Put16Le(b, static_cast<uint32_t>(offsets.size()));
  const size_t directory = 6 + 16 * offsets.size();
  for (const size_t offset : offsets) {
    b += Bytes("\x01\x01\x00\x00\x01\x00\x20\x00", 8);
    Put32Le(b, static_cast<uint32_t>(images.size()));
    Put32Le(b, static_cast<uint32_t>(directory + offset));
  }
  return b + images;
}

// A 1 x 1 PNG with `inner` other PNG starts inside its chunks and `empty`
// empty chunks after them, before its image data. Each inner start is a
// private chunk holding a signature and a header chunk whose checksum is the
// private chunk's own, so that a walk from it goes on along the outer
// picture's chunks. Returns the picture and the inner starts' offsets.
std::pair<Bytes, std::vector<size_t>> PngWithSharedChunks(int inner, int empty) {
  Bytes b = PngSignature() + PngIhdr(1, 1);
  std::vector<size_t> starts;
  for (int i = 0; i < inner; ++i) {
    const Bytes start = PngSignature() + PngIhdr(1, 1);
    starts.push_back(b.size() + 8);
    b += PngChunk("prVt", start.substr(0, start.size() - 4));
  }
  for (int i = 0; i < empty; ++i) b += PngChunk("prVt", "");
  b += PngChunk("IDAT", Compressed1x1());
  return {b + PngChunk("IEND", ""), starts};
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
      // Pictures within the size bound whose bytes cannot hold what they
      // declare: refused before their pixels are allocated. Image data
      // inflates to at most 1032 times its size; Huffman-coded JPEG takes at
      // least a bit for each 8 x 8 block of each component; plain BMP rows
      // take their whole length; an LZW code gives at most 4096 pixels.
      {"short.png", Png(2560, 32768, 2048), "cannot hold", kMiB},
      {"short-interlaced.png", Png(2560, 32768, 2048, 2, true), "cannot hold", kMiB},
      {"short-palette.png", Png(8192, 8192, 8192, 3), "cannot hold", kMiB},
      {"short.jpg", Jpeg(2560, 32768, false, 1, 700), "cannot hold", kMiB},
      {"short-progressive.jpg", Jpeg(2560, 8192, true, 8, 2000), "cannot hold", kMiB},
      {"short.bmp", Bmp(1280, 32768, 24, 0, 4096), "cannot hold", kMiB},
      {"short-masks.bmp", Bmp(1280, 16384, 32, 3, 4096), "cannot hold", kMiB},
      {"short-core.bmp", Bmp(4000, 4000, 24, 0, 4096, 12), "cannot hold", kMiB},
      {"short-top-down.bmp", Bmp(1280, -32768, 8, 0, 4096), "cannot hold", kMiB},
      {"short.gif", Gif({GifImage(8192, 4096)}), "cannot hold", kMiB},
      {"short-later.gif", Gif({GifImage(1, 1), GifImage(8192, 4096)}), "cannot hold", kMiB},
      {"short-image.ico", Icon({0}, Png(1280, 32768, 2048)), "cannot hold", kMiB},
      // A hundred scans of a few bytes each over a grey picture of
      // 1664 x 32768, each going over all its blocks (seconds of decoding),
      // with either coding; and arithmetic-coded data of 2.1 MB, which may
      // decode as millions of large coefficients. Refused before decoding.
      {"scans-huffman.jpg", jpeg_scans::File({1664, 32768, 1}, jpeg_scans::Refinements(98)), "too costly", kMiB},
      {"scans-arithmetic.jpg", jpeg_scans::File({1664, 32768, 1, true, true}, jpeg_scans::Refinements(98)),
       "too costly", kMiB},
      {"arithmetic-data.jpg", jpeg_scans::File({1664, 32768, 1, true, true}, jpeg_scans::Refinements(1), 700000),
       "too costly", 3 * kMiB},
      // Entries naming pictures that start inside one another's chunks:
      // walking each to its end again would go over the same chunks
      // thousands of times.
      {"shared-chunks.ico",
       [] {
         const auto [png, starts] = PngWithSharedChunks(2000, 20000);
         std::vector<size_t> offsets = starts;
         offsets.push_back(0);
         return Icon(offsets, png);
       }(),
       "share their chunks", 2 * kMiB},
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

// An icon of 65535 entries that all name one PNG of many empty chunks is
// walked once, not once an entry: the header check, which may walk no more
// chunks than the file can hold, accepts it. It is then decoded (or refused
// by the decoder) without the walk again. A child process, so that a walk
// once an entry (minutes) fails the test rather than hangs it.
TEST_F(HostilePicturesTest, AnIconWhoseEntriesAllNameOnePictureIsWalkedOnce) {
  const Bytes icon = Icon(std::vector<size_t>(65535, 0), PngWithSharedChunks(0, 400000).first);
  const std::string path = Write("repeated.ico", icon);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    PictureHeader header;
    std::string reason;
    ::_exit(ReadPictureHeader(icon, header, reason) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the walk did not end";
  PictureHeader header;
  std::string reason;
  ASSERT_TRUE(ReadPictureHeader(icon, header, reason)) << reason;
  EXPECT_EQ(header.width, 1);
  const LoadOutcome outcome = Load(path);
  if (outcome.loaded) {
    EXPECT_EQ(outcome.width, 1);
  }
  EXPECT_LT(outcome.memory.peakGrowth, static_cast<int64_t>(icon.size()) + 4 * kMiB);
  RecordProperty("outcome", outcome.loaded ? "loaded" : outcome.error);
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
