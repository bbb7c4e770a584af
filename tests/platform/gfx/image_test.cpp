#include "platform/image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/jpeg_file.h"
#include "support/png_file.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards; it is also the program folder.
class ImageTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> ReadBytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  testsupport::AppFolder folder_;
  fs::path dir_ = folder_.Path();
};

// The 4 x 3 reference picture: each pixel its own colour.
Pixel Reference(int32_t x, int32_t y) {
  return MakePixel(static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(70 * y + 5),
                   static_cast<uint8_t>(200 - 30 * x));
}

// A 24-bit bottom-up BMP written byte by byte.
std::vector<uint8_t> ReferenceBmp() {
  const int w = 4, h = 3, rowBytes = 12;  // 4 * 3 bytes, already a multiple of 4
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b.push_back('B');
  b.push_back('M');
  u32(54 + rowBytes * h);
  u32(0);
  u32(54);
  u32(40);
  u32(w);
  u32(h);
  u16(1);
  u16(24);
  u32(0);
  u32(rowBytes * h);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = Reference(x, y);
      b.push_back(PixelBlue(p));
      b.push_back(PixelGreen(p));
      b.push_back(PixelRed(p));
    }
  return b;
}

// A GIF written byte by byte: 4 x 3 pixels of a 4-colour palette. The LZW
// stream sends a clear code before every two pixels, so every code stays 3
// bits wide.
// With a transparent index, a graphic control extension names it.
// An interlaced one gives its rows in the order 0, 2, 1.
std::vector<uint8_t> PaletteGif(const Pixel palette[4], const uint8_t index[12], int transparent = -1,
                                bool interlaced = false) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0, 0x91, 0, 0};
  for (int i = 0; i < 4; ++i) {
    b.push_back(PixelRed(palette[i]));
    b.push_back(PixelGreen(palette[i]));
    b.push_back(PixelBlue(palette[i]));
  }
  if (transparent >= 0) b.insert(b.end(), {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<uint8_t>(transparent), 0});
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 4, 0, 3, 0, static_cast<uint8_t>(interlaced ? 0x40 : 0), 2});
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  auto code = [&](uint32_t c) {
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  const int rowOrder[3] = {0, interlaced ? 2 : 1, interlaced ? 1 : 2};
  for (int i = 0; i < 12; ++i) {
    if (i % 2 == 0) code(4);  // clear
    code(index[rowOrder[i / 4] * 4 + i % 4]);
  }
  code(5);  // end of information
  if (bits > 0) data.push_back(acc & 0xFF);
  b.push_back(static_cast<uint8_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

// PNG and JPEG files come from the image library's own encoders.
bool SaveWithSdl(const std::string& path, bool jpeg, bool withAlpha) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 3, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s == nullptr) return false;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t alpha = 0xFF;
      if (withAlpha) alpha = x == 0 ? 0x00 : (x == 1 ? 0x80 : 0xFF);
      static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = (alpha << 24) | Reference(x, y);
    }
  const int rc = jpeg ? IMG_SaveJPG(s, path.c_str(), 100) : IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  return rc == 0;
}

void ExpectReference(const Surface& s, int tolerance) {
  ASSERT_EQ(s.Width(), 4);
  ASSERT_EQ(s.Height(), 3);
  EXPECT_FALSE(s.HasColorKey());
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const Pixel got = s.GetPixel(x, y), want = Reference(x, y);
      EXPECT_NEAR(PixelRed(got), PixelRed(want), tolerance) << x << "," << y;
      EXPECT_NEAR(PixelGreen(got), PixelGreen(want), tolerance) << x << "," << y;
      EXPECT_NEAR(PixelBlue(got), PixelBlue(want), tolerance) << x << "," << y;
      EXPECT_EQ(got >> 24, 0u);
    }
}

TEST_F(ImageTest, LoadsBmpPngAndGif) {
  WriteBytes("ref.bmp", ReferenceBmp());
  ExpectReference(LoadPicture(PathOf("ref.bmp")), 0);

  ASSERT_TRUE(SaveWithSdl(PathOf("ref.png"), false, false));
  ExpectReference(LoadPicture(PathOf("ref.png")), 0);

  const Pixel palette[4] = {MakePixel(0, 0, 0), MakePixel(255, 0, 255), MakePixel(10, 200, 30), MakePixel(250, 250, 5)};
  const uint8_t index[12] = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
  WriteBytes("ref.gif", PaletteGif(palette, index));
  const Surface gif = LoadPicture(PathOf("ref.gif"));
  ASSERT_EQ(gif.Width(), 4);
  ASSERT_EQ(gif.Height(), 3);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(gif.GetPixel(i % 4, i / 4), palette[index[i]]) << i;

  // The transparent entry (magenta here) keeps its colour, so a key on it works.
  WriteBytes("keyed.gif", PaletteGif(palette, index, 1));
  const Surface keyed = LoadPicture(PathOf("keyed.gif"));
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(keyed.GetPixel(i % 4, i / 4), palette[index[i]]) << i;

  WriteBytes("interlaced.gif", PaletteGif(palette, index, -1, true));
  const Surface interlaced = LoadPicture(PathOf("interlaced.gif"));
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(interlaced.GetPixel(i % 4, i / 4), palette[index[i]]) << i;
}

TEST_F(ImageTest, LoadsJpeg) {
  // Solid 8 x 8 blocks survive the lossy coding almost unchanged.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = x < 8 ? 0xFFC83214u : 0xFF1464C8u;
  const int rc = IMG_SaveJPG(s, PathOf("solid.jpg").c_str(), 100);
  SDL_FreeSurface(s);
  ASSERT_EQ(rc, 0) << SDL_GetError();
  const Surface jpg = LoadPicture(PathOf("solid.jpg"));
  ASSERT_EQ(jpg.Width(), 16);
  ASSERT_EQ(jpg.Height(), 8);
  EXPECT_NEAR(PixelRed(jpg.GetPixel(3, 3)), 0xC8, 6);
  EXPECT_NEAR(PixelGreen(jpg.GetPixel(3, 3)), 0x32, 6);
  EXPECT_NEAR(PixelBlue(jpg.GetPixel(12, 4)), 0xC8, 6);
  EXPECT_NEAR(PixelRed(jpg.GetPixel(12, 4)), 0x14, 6);
}

// A picture coded by the JPEG library's own encoder, sequential or with its
// standard progressive scans (as cjpeg -progressive writes them), with
// Huffman or arithmetic coding. `components` 1 (grey), 3 (colour; 4:2:0, or
// 4:4:4 with `fullChroma`) or 4 (CMYK).
std::vector<uint8_t> LibraryJpeg(int width, int height, int components, bool fullChroma, bool progressive,
                                 bool arithmetic) {
  const testsupport::JpegKind kind{
      .components = components, .progressive = progressive, .arithmetic = arithmetic, .fullChroma = fullChroma};
  const std::string file = testsupport::EncodeJpeg(
      static_cast<uint32_t>(width), static_cast<uint32_t>(height), kind, [&](uint32_t row, JSAMPLE* samples) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < components; ++c) {
            samples[static_cast<size_t>(x) * components + c] =
                static_cast<JSAMPLE>((x * (3 + c) + y * (5 - c) + ((x / 7 + y / 5) % 3) * 40) & 0xFF);
          }
        }
      });
  return std::vector<uint8_t>(file.begin(), file.end());
}

// A progressive picture loads to the very pixels of the same picture coded
// sequentially: its scans together carry the same coefficients.
TEST_F(ImageTest, AProgressiveJpegGivesThePixelsOfTheSamePictureCodedSequentially) {
  struct Case {
    const char* name;
    int components;
    bool fullChroma, arithmetic;
  };
  const Case cases[] = {
      {"grey", 1, false, false}, {"colour", 3, false, false},         {"colour 4:4:4", 3, true, false},
      {"CMYK", 4, false, false}, {"arithmetic grey", 1, false, true}, {"arithmetic colour", 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("sequential.jpg", LibraryJpeg(203, 141, c.components, c.fullChroma, false, c.arithmetic));
    WriteBytes("progressive.jpg", LibraryJpeg(203, 141, c.components, c.fullChroma, true, c.arithmetic));
    const Surface sequential = LoadPicture(PathOf("sequential.jpg"));
    const Surface progressive = LoadPicture(PathOf("progressive.jpg"));
    ASSERT_EQ(progressive.Width(), 203);
    ASSERT_EQ(progressive.Height(), 141);
    int differing = 0;
    for (int32_t y = 0; y < 141; ++y)
      for (int32_t x = 0; x < 203; ++x) differing += progressive.GetPixel(x, y) != sequential.GetPixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(progressive.GetPixel(100, 70) >> 24, 0u);
  }
}

TEST_F(ImageTest, TransparencyBecomesBlackSoTheCornerKeyRemovesIt) {
  ASSERT_TRUE(SaveWithSdl(PathOf("alpha.png"), false, true));
  const Surface s = LoadPicture(PathOf("alpha.png"));
  EXPECT_EQ(s.GetPixel(0, 0), 0u);
  EXPECT_EQ(s.GetPixel(0, 2), 0u);
  const Pixel half = s.GetPixel(1, 1), full = Reference(1, 1);
  EXPECT_NEAR(PixelRed(half), PixelRed(full) / 2, 1);
  EXPECT_NEAR(PixelGreen(half), PixelGreen(full) / 2, 1);
  EXPECT_EQ(s.GetPixel(3, 2), Reference(3, 2));
}

// PNG pictures with a transparency table give the same pixels, all 32 bits,
// whatever their depth and interlacing: a palette's table of any kind is
// alpha drawn over black (a clear entry black, an opaque one its colour, a
// graded one darkened), and a transparent grey or colour keeps its colour.
// The top byte is always 0, since a keyed copy compares all 32 bits.
TEST_F(ImageTest, PngTransparencyTablesGiveTheirPixels) {
  const Pixel kBlack = 0, kRed = MakePixel(255, 0, 0), kMagenta = MakePixel(255, 0, 255), kNavy = MakePixel(16, 32, 48);
  // Magenta, black, red, navy: indexes 0 to 3.
  const std::string palette("\xFF\x00\xFF\x00\x00\x00\xFF\x00\x00\x10\x20\x30", 12);
  // Two rows, the second the first reversed, so that interlacing moves them.
  const std::vector<uint16_t> indexes = {0, 1, 2, 3, 3, 2, 1, 0};
  const auto reversed = [](std::vector<Pixel> row) {
    std::vector<Pixel> both = row;
    both.insert(both.end(), row.rbegin(), row.rend());
    return both;
  };
  struct Case {
    const char* name;
    int depth, colour;
    std::vector<uint16_t> samples;
    std::string palette, transparency;
    std::vector<Pixel> expected;  // the first row; the second is it reversed
  };
  const Case cases[] = {
      // The transparent colour of a picture converted from a GIF: its
      // pixels are black, and so black like the opaque black.
      {"palette, one clear entry", 8, 3, indexes, palette, std::string(1, '\0'), {kBlack, kBlack, kRed, kNavy}},
      {"palette of 2 bits, one clear entry",
       2,
       3,
       indexes,
       palette,
       std::string(1, '\0'),
       {kBlack, kBlack, kRed, kNavy}},
      {"palette, a clear entry after opaque ones",
       8,
       3,
       indexes,
       palette,
       std::string("\xFF\xFF\x00", 3),
       {kMagenta, kBlack, kBlack, kNavy}},
      {"palette, every entry opaque", 8, 3, indexes, palette, std::string(4, '\xFF'), {kMagenta, kBlack, kRed, kNavy}},
      {"palette, two clear entries", 8, 3, indexes, palette, std::string(2, '\0'), {kBlack, kBlack, kRed, kNavy}},
      // Red at alpha 128: (255 x 128 + 127) / 255 = 128. Navy at 64:
      // 16 -> 4, 32 -> 8, 48 -> 12.
      {"palette, graded alpha",
       8,
       3,
       indexes,
       palette,
       std::string("\x00\xFF\x80\x40", 4),
       {kBlack, kBlack, MakePixel(128, 0, 0), MakePixel(4, 8, 12)}},
      {"grey with a key",
       8,
       0,
       {0x40, 0x00, 0xFF, 0x80, 0x80, 0xFF, 0x00, 0x40},
       "",
       std::string("\x00\x40", 2),
       {0x404040, kBlack, 0xFFFFFF, 0x808080}},
      {"grey of 16 bits with a key",
       16,
       0,
       {0x4041, 0x0000, 0xFFFF, 0x8000, 0x8000, 0xFFFF, 0x0000, 0x4041},
       "",
       std::string("\x40\x41", 2),
       {0x404040, kBlack, 0xFFFFFF, 0x808080}},
      {"RGB with a key",
       8,
       2,
       {255, 0, 255, 0, 0, 0, 255, 0, 0, 16, 32, 48, 16, 32, 48, 255, 0, 0, 0, 0, 0, 255, 0, 255},
       "",
       std::string("\x00\xFF\x00\x00\x00\xFF", 6),
       {kMagenta, kBlack, kRed, kNavy}},
  };
  for (const Case& c : cases) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
      testsupport::PngPicture picture;
      picture.width = 4;
      picture.height = 2;
      picture.depth = c.depth;
      picture.colour = c.colour;
      picture.interlaced = interlaced;
      picture.samples = c.samples;
      picture.palette = c.palette;
      picture.transparency = c.transparency;
      const std::string file = testsupport::PngFile(picture);
      WriteBytes("table.png", std::vector<uint8_t>(file.begin(), file.end()));
      const Surface s = LoadPicture(PathOf("table.png"));
      ASSERT_EQ(s.Width(), 4);
      ASSERT_EQ(s.Height(), 2);
      const std::vector<Pixel> expected = reversed(c.expected);
      for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(s.GetPixel(i % 4, i / 4), expected[i]) << i % 4 << "," << i / 4;
    }
  }
}

TEST_F(ImageTest, ClientPathsAreResolvedWithoutRegardToCase) {
  fs::create_directories(dir_ / "gfx");
  WriteBytes("gfx/Items.bmp", ReferenceBmp());
  ExpectReference(LoadPicture("GFX\\ITEMS.BMP"), 0);
  ExpectReference(LoadPicture(AppPath() + "\\Gfx\\items.bmp"), 0);
}

TEST_F(ImageTest, MissingAndDamagedFilesAreClearErrors) {
  ASSERT_TRUE(SaveWithSdl(PathOf("good.png"), false, false));
  const std::vector<uint8_t> png = ReadBytes("good.png");
  ASSERT_GT(png.size(), 60u);
  WriteBytes("truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + 50));
  std::vector<uint8_t> corrupt = png;
  for (size_t i = 40; i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
  WriteBytes("corrupt.png", corrupt);
  WriteBytes("empty.png", {});
  WriteBytes("text.gif", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  std::vector<uint8_t> bmp = ReferenceBmp();
  bmp[18] = 0xFF;  // width 255 with 36 bytes of pixels
  bmp.resize(60);
  WriteBytes("short.bmp", bmp);
  fs::create_directories(dir_ / "folder.png");

  struct Case {
    const char* name;
    const char* reason;  // part of the message
  };
  const Case cases[] = {
      {"missing.png", "file not found"}, {"truncated.png", "picture"}, {"corrupt.png", "picture"},
      {"empty.png", "picture"},          {"text.gif", "picture"},      {"short.bmp", "picture"},
      {"folder.png", "not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)LoadPicture(c.name);
      ADD_FAILURE() << "no error";
    } catch (const ImageError& e) {
      EXPECT_EQ(e.Path(), c.name);
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    std::string error;
    EXPECT_FALSE(TryLoadPicture(c.name, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ImageTest, SavesBmpAndPngThatLoadBack) {
  Surface shot(4, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) shot.SetPixel(x, y, Reference(x, y));

  SavePictureBmp(shot, "Screenshot1.bmp");
  const std::vector<uint8_t> bmp = ReadBytes("Screenshot1.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  ExpectReference(LoadPicture("Screenshot1.bmp"), 0);

  SavePicturePng(shot, "shot.png");
  const std::vector<uint8_t> png = ReadBytes("shot.png");
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  ExpectReference(LoadPicture("shot.png"), 0);
}

TEST_F(ImageTest, SavingFailuresAreClearErrors) {
  Surface shot(4, 3);
  EXPECT_THROW(SavePictureBmp(shot, "no\\such\\folder\\a.bmp"), ImageError);
  EXPECT_THROW(SavePicturePng(shot, "no/such/folder/a.png"), ImageError);
  EXPECT_THROW(SavePicturePng(Surface(), "empty.png"), ImageError);
  shot.MarkLost();
  try {
    SavePictureBmp(shot, "lost.bmp");
    ADD_FAILURE() << "no error";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("lost"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir_ / "lost.bmp"));
}

}  // namespace
