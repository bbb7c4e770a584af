// What decoding a picture file may cost: every kind of hostile file (texts
// that inflate to gigabytes, image data that inflates far past the picture,
// a JPEG of thousands of scans) and every sheet the client lays out at the
// tallest a surface may be, each loaded or refused with a ceiling on the
// processor time and on the memory the load takes. The files are made here,
// small where the kind allows.
#include <gtest/gtest.h>
#include <time.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/image_decode.h"
#include "support/allocation_meter.h"
#include "jpeg_scans.h"
#include "picture_folder_test.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using Bytes = std::string;

constexpr int64_t kMiB = int64_t{1} << 20;

// Processor time, not wall time, so a busy machine passes. A debug build
// with the sanitizers runs our own loops several times slower; the limits
// stay far below what the refused files cost before they were bounded
// (tens of seconds to minutes).
#if defined(NDEBUG) && !defined(KAVREN_ALLOCATION_METER)
constexpr double kCpuCeiling = 2.0;
#else
constexpr double kCpuCeiling = 8.0;
#endif

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Put32Be(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes b;
  Put32Be(b, static_cast<uint32_t>(data.size()));
  Bytes body = type + data;
  b += body;
  Put32Be(b,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return b;
}

// An RGB PNG with the given chunks between its header and its image data.
Bytes Png(uint32_t width, uint32_t height, const Bytes& zlibData, const Bytes& before = "") {
  Bytes ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr += Bytes("\x08\x02\x00\x00\x00", 5);
  return Bytes("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + before + PngChunk("IDAT", zlibData) +
         PngChunk("IEND", "");
}

Bytes Compress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// The image data of a sheet: rows of the given width, each 32-pixel band of
// rows in a colour of its own, deflated as they are made.
Bytes SheetData(uint32_t width, uint32_t height) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
  Bytes out, row(1 + size_t{width} * 3, '\0');
  std::vector<unsigned char> buffer(1 << 16);
  auto pump = [&](int flush) {
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (uint32_t y = 0; y < height; ++y) {
    if (y % 32 == 0) {
      for (uint32_t x = 0; x < width; ++x) {
        row[1 + x * 3] = static_cast<char>(y >> 5);
        row[2 + x * 3] = static_cast<char>(x < width / 2 ? 40 : 200);
        row[3 + x * 3] = static_cast<char>(90);
      }
    }
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    pump(Z_NO_FLUSH);
  }
  pump(Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A zlib stream of `gib` GiB of zero bytes, in a file about a thousandth of
// that: one flushed run of compressed zeros repeated, then the end and the
// checksum (which for zeros is the length modulo 65521).
Bytes ZeroBomb(uint64_t bytes) {
  constexpr size_t kRun = size_t{16} << 20;
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const Bytes zeros(kRun, '\0');
  std::vector<unsigned char> buffer(kRun / 256);
  auto run = [&] {
    Bytes out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, Z_FULL_FLUSH);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
    return out;
  };
  Bytes stream = run();          // with the stream's header
  const Bytes repeated = run();  // self-contained after the full flush
  deflateEnd(&z);
  const uint64_t runs = bytes / kRun;
  for (uint64_t i = 2; i < runs; ++i) stream += repeated;
  stream += Bytes("\x03\x00", 2);  // a last, empty block
  Put32Be(stream, static_cast<uint32_t>(((runs * kRun) % 65521) << 16 | 1));
  return stream;
}

// A progressive grey JPEG of 8 x 8 pixels: one first DC scan, given
// `scans` times (later copies only refine nothing).
Bytes ProgressiveJpeg(int scans) {
  Bytes b("\xFF\xD8", 2);
  b += Bytes("\xFF\xDB\x00\x43\x00", 5) + Bytes(64, '\x01');
  b += Bytes("\xFF\xC2\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
  // DC table: one code, of one bit, for "no difference".
  b += Bytes("\xFF\xC4\x00\x14\x00\x01", 6) + Bytes(15, '\0') + Bytes(1, '\0');
  for (int i = 0; i < scans; ++i) b += Bytes("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00\x7F", 11);
  return b + Bytes("\xFF\xD9", 2);
}

struct Outcome {
  bool loaded = false;
  int32_t width = 0, height = 0;
  Pixel topLeft = 0, bottomRight = 0;
  std::string error;
  double cpuSeconds = 0;
  testsupport::AllocationFigures memory;
};

Outcome Load(const std::string& path) {
  Outcome outcome;
  const double start = ThreadCpuSeconds();
  outcome.memory = testsupport::MeasureAllocations([&] {
    try {
      const Surface picture = LoadPicture(path);
      outcome.loaded = true;
      outcome.width = picture.Width();
      outcome.height = picture.Height();
      outcome.topLeft = picture.GetPixel(0, 0);
      outcome.bottomRight = picture.GetPixel(picture.Width() - 1, picture.Height() - 1);
    } catch (const ImageError& e) {
      outcome.error = e.what();
    }
  });
  outcome.cpuSeconds = ThreadCpuSeconds() - start;
  return outcome;
}

class DecodingCostTest : public PictureFolderTest {};

TEST_F(DecodingCostTest, HostileFilesLoadOrAreRefusedWithinTheirBounds) {
  const Bytes onePixel = Compress(Bytes("\x00\x10\x20\x30", 4));
  // Eight million bytes of text, compressed to a few kilobytes, under the
  // library's limit for one chunk; a file holds many of them.
  const Bytes bigText = Compress(Bytes(8000000, 'a'));
  auto many = [](int count, const std::function<Bytes()>& chunk) {
    Bytes b;
    for (int i = 0; i < count; ++i) b += chunk();
    return b;
  };
  const Bytes zText = many(150, [&] { return PngChunk("zTXt", Bytes("Comment\0\0", 9) + bigText); });
  const Bytes iText = many(150, [&] { return PngChunk("iTXt", Bytes("Comment\0\1\0\0\0", 12) + bigText); });
  const Bytes profile = PngChunk("iCCP", Bytes("icc\0\0", 5) + bigText);
  const Bytes privateChunks = many(8, [] { return PngChunk("prVt", Bytes(4 * kMiB, 'p')); });

  struct Case {
    const char* name;
    Bytes bytes;
    const char* refusal;  // part of the error, or null when the picture loads
    int32_t width;        // its width when it loads
    Pixel pixel;          // and its top-left pixel
    int64_t memoryCeiling;
  };
  const Case cases[] = {
      {"compressed-texts.png", Png(1, 1, onePixel, zText), nullptr, 1, 0x102030, 4 * kMiB},
      {"international-texts.png", Png(1, 1, onePixel, iText), nullptr, 1, 0x102030, 4 * kMiB},
      {"profile.png", Png(1, 1, onePixel, profile), nullptr, 1, 0x102030, 4 * kMiB},
      {"private-chunks.png", Png(1, 1, onePixel, privateChunks), nullptr, 1, 0x102030, 40 * kMiB},
      // Image data that inflates to 8 GiB for a picture of one pixel.
      {"data-bomb.png", Png(1, 1, ZeroBomb(uint64_t{8} << 30)), nullptr, 1, 0, 16 * kMiB},
      {"progressive.jpg", ProgressiveJpeg(1), nullptr, 8, 0x808080, 4 * kMiB},
      {"many-scans.jpg", ProgressiveJpeg(10000), "scans", 0, 0, 4 * kMiB},
      // The bound itself: a picture whose surface alone is 1 GiB.
      {"too-large.png", Png(8192, 32768, onePixel), "too large", 0, 0, kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Load(Write(c.name, c.bytes));
    if (c.refusal == nullptr) {
      ASSERT_TRUE(outcome.loaded) << outcome.error;
      EXPECT_EQ(outcome.width, c.width);
      EXPECT_NEAR(static_cast<double>(PixelRed(outcome.topLeft)), PixelRed(c.pixel), 2);
      EXPECT_NEAR(static_cast<double>(PixelBlue(outcome.topLeft)), PixelBlue(c.pixel), 2);
    } else {
      EXPECT_FALSE(outcome.loaded);
      EXPECT_NE(outcome.error.find(c.refusal), std::string::npos) << outcome.error;
      EXPECT_NE(outcome.error.find(c.name), std::string::npos) << outcome.error;
    }
    EXPECT_LT(outcome.cpuSeconds, kCpuCeiling);
    EXPECT_LT(outcome.memory.peakGrowth, c.memoryCeiling + static_cast<int64_t>(c.bytes.size()));
    RecordProperty(c.name,
                   std::to_string(outcome.cpuSeconds) + " s, " + std::to_string(outcome.memory.peakGrowth) + " bytes");
  }
}

// The decoder counts what each scan will make it do as it reads the scan's
// header, as the header check does before it: a picture that passes the
// check decodes whole, and one scan more is refused by either. (Scans of
// the whole AC band ended at once: each goes over every block, but
// cheaply.)
TEST_F(DecodingCostTest, TheDecoderBoundsTheScansAsTheHeaderCheckDoes) {
  const jpeg_scans::Frame frame{512, 8192, 1};
  PictureHeader header;
  header.format = PictureFormat::Jpeg;
  header.width = frame.width;
  header.height = frame.height;
  header.progressive = true;
  header.components = 1;
  struct Case {
    int bands;  // 65536 blocks x 63 coefficients each: 96 fit in the bound, 97 do not
    bool loads;
  };
  for (const Case c : {Case{96, true}, Case{97, false}}) {
    SCOPED_TRACE(c.bands);
    const Bytes file = jpeg_scans::File(frame, jpeg_scans::RepeatedBands(c.bands));
    PictureHeader checked;
    std::string reason;
    EXPECT_EQ(ReadPictureHeader(file, checked, reason), c.loads) << reason;
    // The decoder given the file without the check.
    Surface picture;
    reason.clear();
    const double start = ThreadCpuSeconds();
    const bool decoded = DecodeJpeg(file, header, picture, reason);
    EXPECT_LT(ThreadCpuSeconds() - start, kCpuCeiling);
    EXPECT_EQ(decoded, c.loads) << reason;
    if (c.loads) {
      EXPECT_EQ(picture.Width(), 512);
      EXPECT_EQ(picture.GetPixel(511, 8191), MakePixel(128, 128, 128));
    } else {
      EXPECT_NE(reason.find("too costly"), std::string::npos) << reason;
    }
  }
}

// Every sheet the client lays out, as wide as its layout makes it and as
// tall as a surface may be, loads whole and under what a picture may take.
// Its processor time is recorded, not judged: a sheet this size is real
// work whose cost grows with the machine's load, and that cost is the
// benchmarks' concern (bench/pictures). The hostile files above are judged,
// being refused or cut short long before they cost anything near the
// ceiling. One test a sheet: each takes a few seconds.
struct Sheet {
  const char* file;
  uint32_t width;
};

class SheetTest : public DecodingCostTest, public ::testing::WithParamInterface<Sheet> {};

TEST_P(SheetTest, LoadsAtTheTallestASurfaceMayBe) {
  const Sheet sheet = GetParam();
  const uint32_t height = static_cast<uint32_t>(kMaxSurfaceSide);
  const std::string path = Write(sheet.file, Png(sheet.width, height, SheetData(sheet.width, height)));
  const Outcome outcome = Load(path);
  ASSERT_TRUE(outcome.loaded) << outcome.error;
  EXPECT_EQ(outcome.width, static_cast<int32_t>(sheet.width));
  EXPECT_EQ(outcome.height, static_cast<int32_t>(height));
  EXPECT_EQ(outcome.topLeft, MakePixel(0, 40, 90));
  EXPECT_EQ(outcome.bottomRight, MakePixel(static_cast<uint8_t>((height - 1) >> 5), 200, 90));
  if (testsupport::AllocationMeterAvailable()) {
    const int64_t surface = int64_t{sheet.width} * height * 4;
    EXPECT_GE(outcome.memory.peakGrowth, surface);
    // The file read whole is part of what the meter sees.
    EXPECT_LT(outcome.memory.peakGrowth, kMaxPictureDecodeBytes);
  }
  RecordProperty("figures",
                 std::to_string(outcome.cpuSeconds) + " s, " + std::to_string(outcome.memory.peakGrowth) + " bytes");
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetTest,
                         ::testing::Values(Sheet{"sprites.png", 12 * 32},      // 4 directions x 3 frames of 32
                                           Sheet{"sprites120.png", 12 * 180},  // the same of 180
                                           Sheet{"tiles0.png", 14 * 32},       // 14 cells a row
                                           Sheet{"items.png", 6 * 32},         // 6 icons a row
                                           Sheet{"bigsprites.png", 12 * 64},   // 12 columns of 64
                                           Sheet{"emoticons.png", 12 * 32},    // 12 frames
                                           Sheet{"spells.png", 11 * 93},       // 11 frames of 93
                                           Sheet{"arrows.png", 4 * 32}),       // 4 headings
                         [](const ::testing::TestParamInfo<Sheet>& test) {
                           std::string name = test.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
