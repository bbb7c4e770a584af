// Picture files checked before they are decoded: the size a header asks
// for, files cut short or damaged in their structure, files too large to
// read, and the files that once hung or exhausted the client.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/paths.h"
#include "support/allocation_meter.h"
#include "jpeg_scans.h"
#include "support/picture_bytes.h"
#include "picture_folder_test.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

using Bytes = std::string;

using namespace picture_bytes;

// A PNG chunk; the checksum is not looked at before decoding, so it is left 0.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes b;
  Put32Be(b, static_cast<uint32_t>(data.size()));
  b += type;
  b += data;
  Put32Be(b, 0);
  return b;
}

// A PNG of the given size whose image data is two bytes, or with `holdsRows`
// as long as deflated rows of that size must at least be (they inflate to
// at most 1032 times their size).
Bytes PngHeaderOnly(uint32_t width, uint32_t height, bool holdsRows = false) {
  Bytes ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr += Bytes("\x08\x02\x00\x00\x00", 5);
  Bytes data("\x78\x01", 2);
  if (holdsRows) data.resize(std::max<size_t>(2, (size_t{height} * (1 + size_t{width} * 3) + 1031) / 1032), '\0');
  return Bytes("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", data) + PngChunk("IEND", "");
}

Bytes GifHeaderOnly(uint32_t screenW, uint32_t screenH, uint32_t frameW, uint32_t frameH) {
  Bytes b = "GIF89a";
  Put16Le(b, screenW);
  Put16Le(b, screenH);
  b += Bytes("\x00\x00\x00", 3);
  b += Bytes("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);  // graphic control extension
  b += '\x2C';
  Put16Le(b, 0);
  Put16Le(b, 0);
  Put16Le(b, frameW);
  Put16Le(b, frameH);
  b += Bytes("\x00\x02\x02\x4C\x01\x00\x3B", 7);
  return b;
}

// A grey JPEG of the given size without scans, or with `holdsBlocks` one
// scan of a byte for every 8 blocks (Huffman coding takes at least a bit a
// block).
Bytes JpegHeaderOnly(uint32_t width, uint32_t height, bool holdsBlocks = false) {
  Bytes b("\xFF\xD8\xFF\xE0", 4);
  Put16Be(b, 16);
  b += Bytes("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
  b += Bytes("\xFF\xC0", 2);
  Put16Be(b, 11);
  b += '\x08';
  Put16Be(b, height);
  Put16Be(b, width);
  b += Bytes("\x01\x01\x11\x00", 4);
  if (holdsBlocks) {
    b += Bytes("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    b += Bytes((size_t{(width + 7) / 8} * ((height + 7) / 8) + 7) / 8, '\0');
  }
  b += Bytes("\xFF\xD9", 2);
  return b;
}

// A 32-bit bitmap header, then `rows` bytes of pixels.
Bytes DibHeader(int32_t width, int32_t height, size_t rows = 0) {
  Bytes b;
  Put32Le(b, 40);
  Put32Le(b, static_cast<uint32_t>(width));
  Put32Le(b, static_cast<uint32_t>(height));
  Put16Le(b, 1);
  Put16Le(b, 32);
  for (int i = 0; i < 6; ++i) Put32Le(b, 0);
  return b + Bytes(rows, '\0');
}

// A BMP of the given size without pixels, or with `holdsRows` all its rows.
Bytes BmpHeaderOnly(int32_t width, int32_t height, bool holdsRows = false) {
  Bytes b = "BM";
  Put32Le(b, 54);
  Put32Le(b, 0);
  Put32Le(b, 54);
  return b + DibHeader(width, height, holdsRows ? size_t{4} * static_cast<size_t>(width) * std::abs(height) : 0);
}

// An icon (type 1) or cursor (type 2) directory with one bitmap image, with
// `holdsRows` its colour rows too.
Bytes IconHeaderOnly(int type, int32_t width, int32_t heightWithMask, bool holdsRows = false) {
  Bytes b;
  Put16Le(b, 0);
  Put16Le(b, static_cast<uint32_t>(type));
  Put16Le(b, 1);
  b += Bytes("\x20\x20\x00\x00", 4);
  Put16Le(b, 0);
  Put16Le(b, 0);
  Put32Le(b, 40);
  Put32Le(b, 22);
  return b + DibHeader(width, heightWithMask, holdsRows ? size_t{4} * width * (heightWithMask / 2) : 0);
}

// The 48-byte GIF that made start-up use 13 GB: an 8 x 6 screen whose only
// image asks for 49768 x 53914 pixels.
const Bytes kHugeFrameGif = {
    "\x47\x49\x46\x38\x39\x61\x08\x00\x06\x00\xf0\x00\x00\xff\x00\x00\x00\x00\xff\x21\xf9\x04\x00\x00"
    "\x00\x00\x00\x2c\x01\x00\x7f\xfc\x68\xc2\x9a\xd2\x00\x02\x07\x84\x7f\x81\xcb\xed\x5e\x00\x00\x3b",
    48};

// A 16 x 16 palette PNG cut three bytes into the checksum of its tRNS chunk.
// The PNG reader does not check how much each read got: past the end it saw
// its previous bytes again, the same ancillary chunk with a bad checksum,
// which it skips and reads again, forever.
const Bytes kCutInTransparencyPng = {
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10"
    "\x08\x03\x00\x00\x00\x28\x2d\x0f\x53\x00\x00\x00\x30\x50\x4c\x54\x45\x00\x01\x02\x03\x04\x05\x06"
    "\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e"
    "\x1f\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f\xad\x97\x8e\xef\x00\x00\x00"
    "\x02\x74\x52\x4e\x53\x00\x80",
    103};

// A fresh program folder for one test, removed afterwards.
class PictureHeaderTest : public PictureFolderTest {
 protected:
  // The load's error message, or "" when it loaded.
  static std::string LoadError(const std::string& path) {
    try {
      (void)LoadPicture(path);
      return "";
    } catch (const ImageError& e) {
      return e.what();
    }
  }
};

// The largest single allocation made while `load` runs (0 where it cannot be
// observed).
template <class F>
size_t LargestAllocationDuring(F&& load) {
  return testsupport::MeasureAllocations(load).largest;
}

// Headers asking for pictures larger than a surface may be, in every format
// the client loads: refused from the header, nothing large allocated.
TEST_F(PictureHeaderTest, HugeSizesAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"huge-frame.gif", kHugeFrameGif},
      {"huge-screen.gif", GifHeaderOnly(65535, 65535, 4, 4)},
      {"wide.png", PngHeaderOnly(kMaxSurfaceSide + 1, 1)},
      {"area.png", PngHeaderOnly(20000, 20000)},
      {"max.png", PngHeaderOnly(0xFFFFFFFFu, 0xFFFFFFFFu)},
      {"huge.jpg", JpegHeaderOnly(60000, 60000)},
      {"huge.bmp", BmpHeaderOnly(50000, 50000)},
      {"top-down.bmp", BmpHeaderOnly(30000, -30000)},
      {"negative.bmp", BmpHeaderOnly(-2147483647 - 1, 10)},
      {"huge.ico", IconHeaderOnly(1, 40000, 80000)},
      {"huge.cur", IconHeaderOnly(2, 32, 2 * 40000)},
  };
  std::vector<size_t> largest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    std::string error;
    largest.push_back(LargestAllocationDuring([&] { error = LoadError(path); }));
    EXPECT_TRUE(error.find("too large") != std::string::npos || error.find("empty size") != std::string::npos) << error;
  }
  SKIP_WITHOUT_ALLOCATION_METER();
  // The measure itself sees a large allocation.
  EXPECT_GE(LargestAllocationDuring([] { std::vector<char> probe(size_t{5} << 20); }), size_t{5} << 20);
  for (size_t i = 0; i < largest.size(); ++i) EXPECT_LT(largest[i], size_t{1} << 20) << cases[i].name;
}

// Loads in a child process, so a decoder that never returns fails the test
// instead of hanging it. The child exits 0 when the load was refused.
bool RefusedWithoutHanging(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);
    try {
      (void)LoadPicture(path);
    } catch (const ImageError&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PictureHeaderTest, TheFilesThatHungOrExhaustedStartUp) {
  const std::string png = Write("curseur.cur", kCutInTransparencyPng);
  EXPECT_TRUE(RefusedWithoutHanging(png));
  EXPECT_NE(LoadError(png).find("damaged PNG"), std::string::npos);
  const std::string gif = Write("fond.gif", kHugeFrameGif);
  EXPECT_TRUE(RefusedWithoutHanging(gif));
  EXPECT_NE(LoadError(gif).find("49768x53914"), std::string::npos);
}

TEST_F(PictureHeaderTest, HeadersGiveFormatAndSize) {
  struct Case {
    const char* label;
    Bytes bytes;
    PictureFormat format;
    int64_t width, height;
  };
  const Case cases[] = {
      {"PNG", PngHeaderOnly(640, 480, true), PictureFormat::Png, 640, 480},
      {"GIF screen larger than its frame", GifHeaderOnly(300, 200, 10, 10), PictureFormat::Gif, 300, 200},
      {"GIF with an empty screen", GifHeaderOnly(0, 0, 12, 7), PictureFormat::Gif, 12, 7},
      {"JPEG", JpegHeaderOnly(1024, 768, true), PictureFormat::Jpeg, 1024, 768},
      {"BMP", BmpHeaderOnly(32, 48, true), PictureFormat::Bmp, 32, 48},
      {"top-down BMP", BmpHeaderOnly(32, -48, true), PictureFormat::Bmp, 32, 48},
      {"icon (height counts the mask)", IconHeaderOnly(1, 32, 64, true), PictureFormat::Icon, 32, 32},
      {"cursor", IconHeaderOnly(2, 16, 32, true), PictureFormat::Cursor, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PictureHeader header;
    std::string reason;
    ASSERT_TRUE(ReadPictureHeader(c.bytes, header, reason)) << reason;
    EXPECT_EQ(header.format, c.format);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
  }
}

// What the scans of a JPEG make its decoder do is bounded: the scans may go
// over a small picture many times, over a large one a few times only, so
// the largest pictures have room for the common encoders' scans and little
// more. Arithmetic-coded data counts besides, by its size. Judged from the
// scan headers alone, before anything is decoded.
TEST_F(PictureHeaderTest, AJpegMayHaveFewerScansTheLargerItIs) {
  using jpeg_scans::Frame;
  const Frame grey{1664, 32768, 1}, colour{1024, 32768, 3}, cmyk{800, 32768, 4};
  const Frame arithmetic{1664, 32768, 1, true, true}, small{416, 8192, 1};
  struct Case {
    const char* label;
    std::string bytes;
    const char* refusal;  // part of the reason, or null when accepted
  };
  const Case cases[] = {
      // The library's standard scans at the largest sizes that may be held.
      {"grey, standard scans", jpeg_scans::File(grey, jpeg_scans::StandardScript(1)), nullptr},
      {"colour, standard scans", jpeg_scans::File(colour, jpeg_scans::StandardScript(3)), nullptr},
      {"CMYK, standard scans", jpeg_scans::File(cmyk, jpeg_scans::StandardScript(4)), nullptr},
      {"largest sequential colour", jpeg_scans::File({2560, 32768, 3, false}, jpeg_scans::Sequential(3)), nullptr},
      // The largest grey picture: 7 passes over its AC band, not 8.
      {"grey, 6 refinements", jpeg_scans::File(grey, jpeg_scans::Refinements(6)), nullptr},
      {"grey, 7 refinements", jpeg_scans::File(grey, jpeg_scans::Refinements(7)), "too costly"},
      {"grey, 98 refinements", jpeg_scans::File(grey, jpeg_scans::Refinements(98)), "too costly"},
      {"arithmetic, 6 refinements", jpeg_scans::File(arithmetic, jpeg_scans::Refinements(6)), nullptr},
      {"arithmetic, 7 refinements", jpeg_scans::File(arithmetic, jpeg_scans::Refinements(7)), "too costly"},
      // A sixteenth of the blocks: a hundred scans, not more.
      {"small, 98 refinements", jpeg_scans::File(small, jpeg_scans::Refinements(98)), nullptr},
      {"small, 99 refinements", jpeg_scans::File(small, jpeg_scans::Refinements(99)), "more scans"},
      // 200 steps a byte of arithmetic-coded data, whatever the size.
      {"arithmetic data, 1.5 MB", jpeg_scans::File({64, 64, 1, false, true}, jpeg_scans::Sequential(1), 1500000),
       nullptr},
      {"arithmetic data, 2.1 MB", jpeg_scans::File({64, 64, 1, false, true}, jpeg_scans::Sequential(1), 2100000),
       "too costly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PictureHeader header;
    std::string reason;
    const bool accepted = ReadPictureHeader(c.bytes, header, reason);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(accepted) << reason;
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
    }
  }
}

// Structure damage found without decoding: every cut of a small file of each
// format is refused or decodes; none reads past its end.
TEST_F(PictureHeaderTest, CutAndDamagedStructuresAreRefused) {
  Bytes chunkPastEnd = PngHeaderOnly(4, 4);
  chunkPastEnd[33 + 3] = '\x7F';  // the IDAT chunk claims 127 bytes
  Bytes sosFirst("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8);
  Bytes emptyIcon;
  Put16Le(emptyIcon, 0);
  Put16Le(emptyIcon, 1);
  Put16Le(emptyIcon, 0);
  struct Case {
    const char* label;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"PNG without its end chunk", PngHeaderOnly(4, 4).substr(0, 47), "ends before its end chunk"},
      {"PNG chunk past the end", chunkPastEnd, "past the end"},
      {"PNG cut in its signature", Bytes("\x89PNG", 4), "not a GIF"},
      {"GIF cut in an extension", GifHeaderOnly(4, 4, 4, 4).substr(0, 18), "ends in an extension"},
      {"GIF with no image", Bytes("GIF89a\x04\x00\x04\x00\x00\x00\x00\x3B", 14), "no picture"},
      {"JPEG data before its frame", sosFirst, "no frame header"},
      {"JPEG cut in its frame header", JpegHeaderOnly(8, 8).substr(0, 26), "cut short"},
      {"icon with no image", emptyIcon, "no picture"},
      {"cursor cut in its directory", Bytes("\0\0\2\0\0", 5), "ends in its directory"},
      {"icon image past the end", IconHeaderOnly(1, 32, 64).substr(0, 26), "past the end"},
      {"BMP cut in its header", BmpHeaderOnly(4, 4).substr(0, 20), "ends in its header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PictureHeader header;
    std::string reason;
    EXPECT_FALSE(ReadPictureHeader(c.bytes, header, reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }

  // A real picture of each format, cut at every length.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, 0xFF336699u);
  ASSERT_EQ(IMG_SavePNG(s, (dir_ / "whole.png").c_str()), 0);
  ASSERT_EQ(IMG_SaveJPG(s, (dir_ / "whole.jpg").c_str(), 90), 0);
  ASSERT_EQ(SDL_SaveBMP(s, (dir_ / "whole.bmp").c_str()), 0);
  SDL_FreeSurface(s);
  for (const char* name : {"whole.png", "whole.jpg", "whole.bmp"}) {
    std::ifstream in(dir_ / name, std::ios::binary);
    const Bytes whole((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(LoadError((dir_ / name).string()), "");
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
      const std::string path = Write(std::string("cut-") + name, whole.substr(0, cut));
      const std::string error = LoadError(path);
      if (!error.empty()) continue;
      // A cut that still decodes has the whole picture's size.
      const Surface picture = LoadPicture(path);
      EXPECT_EQ(picture.Width(), 8) << name << " cut at " << cut;
    }
  }
}

// Files larger than the cap are refused without being read; a FIFO is never
// waited on.
TEST_F(PictureHeaderTest, OversizedFilesAndSpecialFilesAreNotRead) {
  const std::string big = Write("big.bmp", BmpHeaderOnly(4, 4));
  fs::resize_file(big, static_cast<uintmax_t>(kMaxPictureFileBytes) + 1);  // sparse
  const size_t largest =
      LargestAllocationDuring([&] { EXPECT_NE(LoadError(big).find("too large"), std::string::npos); });
  EXPECT_LT(largest, size_t{1} << 20);

  const std::string fifo = (dir_ / "pipe.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(LoadError(fifo).find("not a file"), std::string::npos);
}

}  // namespace
