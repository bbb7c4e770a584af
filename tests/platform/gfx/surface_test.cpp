#include "platform/surface.h"
#include "surface_pixels.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace platform;

using namespace surface_pixels;

TEST(ColorTest, ClientValuesAndPixelsConvertBothWays) {
  EXPECT_EQ(RGB(1, 2, 3), 0x030201);
  EXPECT_EQ(RGB(255, 150, 150), 0x9696FF);
  EXPECT_EQ(MakePixel(1, 2, 3), 0x010203u);
  EXPECT_EQ(PixelFromRgb(RGB(10, 20, 30)), MakePixel(10, 20, 30));
  EXPECT_EQ(RgbFromPixel(MakePixel(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(Color::FromRgb(RGB(0, 0, 200)), Color(0, 0, 200));
  EXPECT_EQ(Color(7, 8, 9).Rgb(), RGB(7, 8, 9));
  EXPECT_EQ(Color(7, 8, 9).ToPixel(), MakePixel(7, 8, 9));
  EXPECT_EQ(Color::FromPixel(MakePixel(7, 8, 9)), Color(7, 8, 9));
  // Only the low three bytes of a colour value count.
  EXPECT_EQ(PixelFromRgb(0x7F000000 | RGB(4, 5, 6)), MakePixel(4, 5, 6));
}

TEST(SurfaceTest, CreateFillAndPixels) {
  Surface s(5, 4);
  EXPECT_EQ(s.Width(), 5);
  EXPECT_EQ(s.Height(), 4);
  EXPECT_EQ(s.Bounds(), (Rect{0, 0, 5, 4}));
  for (Pixel p : Snapshot(s)) EXPECT_EQ(p, 0u);

  EXPECT_EQ(s.Fill(Color(255, 0, 0)), DrawResult::Ok);
  for (Pixel p : Snapshot(s)) EXPECT_EQ(p, kRed);

  // A fill rectangle hanging over the edge is clipped.
  EXPECT_EQ(s.FillRect(Rect{3, -2, 9, 2}, Color(0, 0, 255)), DrawResult::Ok);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(s.GetPixel(x, y), (x >= 3 && y < 2) ? kBlue : kRed) << x << "," << y;

  s.SetPixel(1, 1, kGreen);
  EXPECT_EQ(s.GetPixel(1, 1), kGreen);
  s.SetPixel(-1, 0, kGreen);  // ignored
  s.SetPixel(5, 0, kGreen);
  EXPECT_EQ(s.GetPixel(-1, 0), 0u);
  EXPECT_EQ(s.GetPixel(0, 4), 0u);

  LockedPixels locked;
  ASSERT_EQ(s.Lock(locked), DrawResult::Ok);
  EXPECT_EQ(locked.Width, 5);
  EXPECT_EQ(locked.Row(1)[1], kGreen);
  locked.Row(3)[4] = kMagenta;
  EXPECT_EQ(s.GetPixel(4, 3), kMagenta);
}

TEST(SurfaceTest, BadSizesAndEmptySurfaces) {
  EXPECT_THROW(Surface(-1, 5), std::invalid_argument);
  EXPECT_THROW(Surface(100000, 100000), std::invalid_argument);
  Surface empty;
  Surface real(4, 4);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Fill(Color()), DrawResult::NoSurface);
  EXPECT_EQ(real.BltFast(0, 0, empty, Rect{0, 0, 1, 1}), DrawResult::NoSurface);
  EXPECT_EQ(empty.BltFast(0, 0, real, Rect{0, 0, 1, 1}), DrawResult::NoSurface);
  LockedPixels locked;
  EXPECT_EQ(empty.Lock(locked), DrawResult::NoSurface);
  EXPECT_EQ(locked.Bits, nullptr);
}

TEST(SurfaceTest, MovedSurfaceKeepsPixelsAndSettings) {
  Surface a(3, 3);
  a.Fill(Color(0, 255, 0));
  a.SetColorKey(kMagenta);
  a.SetForeColor(Color(1, 2, 3));
  Surface b(std::move(a));
  EXPECT_EQ(b.GetPixel(2, 2), kGreen);
  EXPECT_TRUE(b.HasColorKey());
  EXPECT_EQ(b.ForeColor(), Color(1, 2, 3));
  EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move): moved-from is usable and empty
  a.SetFillColor(Color(4, 5, 6));
  a.Create(2, 2);
  EXPECT_EQ(a.FillColor(), Color(4, 5, 6));
  Surface c = b.Clone();
  b.Fill(Color(255, 0, 0));
  EXPECT_EQ(c.GetPixel(0, 0), kGreen);
  EXPECT_EQ(c.ColorKey(), kMagenta);
}

// Widths on both sides of the 8-pixel step of the row kernels.
class KeyedCopyTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(KeyedCopyTest, SkipsExactlyTheKeyPixels) {
  const int32_t w = GetParam();
  Surface src(w, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < w; ++x)
      src.SetPixel(x, y,
                   ((x + y) % 3 == 0) ? kMagenta : MakePixel(0, static_cast<uint8_t>(y), static_cast<uint8_t>(x)));
  // A near miss of the key must still be drawn.
  src.SetPixel(w - 1, 2, kMagenta ^ 1u);
  src.SetColorKey(kMagenta);

  Surface dst(w + 2, 5);
  dst.Fill(Color::FromPixel(kGrey));
  ASSERT_EQ(dst.BltFast(1, 1, src, src.Bounds(), BlitKey::SourceKey), DrawResult::Ok);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < w + 2; ++x) {
      const bool inside = x >= 1 && x <= w && y >= 1 && y <= 3;
      const Pixel s = inside ? src.GetPixel(x - 1, y - 1) : 0;
      const Pixel want = (!inside || s == kMagenta) ? kGrey : s;
      ASSERT_EQ(dst.GetPixel(x, y), want) << x << "," << y;
    }
  }

  // Opaque: the key colour is copied like any other; the keyed rectangle
  // copy behaves like the fast one.
  Surface opaque(w, 3);
  ASSERT_EQ(opaque.BltFast(0, 0, src, src.Bounds(), BlitKey::None), DrawResult::Ok);
  EXPECT_EQ(Snapshot(opaque), Snapshot(src));
  Surface keyed(w, 3);
  keyed.Fill(Color::FromPixel(kGrey));
  ASSERT_EQ(keyed.Blt(keyed.Bounds(), src, src.Bounds(), BlitKey::SourceKey), DrawResult::Ok);
  EXPECT_EQ(keyed.GetPixel(0, 0), kGrey);
  EXPECT_EQ(keyed.GetPixel(1, 0), src.GetPixel(1, 0));

  // A source without a key has nothing to skip.
  src.ClearColorKey();
  Surface plain(w, 3);
  ASSERT_EQ(plain.BltFast(0, 0, src, src.Bounds(), BlitKey::SourceKey), DrawResult::Ok);
  EXPECT_EQ(Snapshot(plain), Snapshot(src));
}

INSTANTIATE_TEST_SUITE_P(Widths, KeyedCopyTest, ::testing::Values(1, 7, 8, 9, 17, 32));

struct EdgeCase {
  const char* name;
  int32_t x, y;  // destination corner
  Rect src;
  DrawResult expected;
};

// Destination 64 x 48, source 32 x 32.
const EdgeCase kEdgeCases[] = {
    {"inside", 10, 10, {0, 0, 32, 32}, DrawResult::Ok},
    {"touches right and bottom", 32, 16, {0, 0, 32, 32}, DrawResult::Ok},
    {"touches left and top", 0, 0, {4, 4, 20, 20}, DrawResult::Ok},
    {"left by one", -1, 0, {0, 0, 32, 32}, DrawResult::InvalidRect},
    {"top by one", 0, -1, {0, 0, 32, 32}, DrawResult::InvalidRect},
    {"right by one", 33, 0, {0, 0, 32, 32}, DrawResult::InvalidRect},
    {"bottom by one", 0, 17, {0, 0, 32, 32}, DrawResult::InvalidRect},
    {"far away", 1000, -1000, {0, 0, 32, 32}, DrawResult::InvalidRect},
    {"source left", 0, 0, {-1, 0, 31, 32}, DrawResult::InvalidRect},
    {"source top", 0, 0, {0, -1, 32, 31}, DrawResult::InvalidRect},
    {"source right", 0, 0, {1, 0, 33, 32}, DrawResult::InvalidRect},
    {"source bottom", 0, 0, {0, 0, 32, 33}, DrawResult::InvalidRect},
    {"source inverted", 0, 0, {10, 0, 5, 5}, DrawResult::InvalidRect},
    {"source empty", 0, 0, {3, 3, 3, 9}, DrawResult::InvalidRect},
};

TEST(SurfaceTest, FastAndRectangleCopiesAreAllOrNothing) {
  Surface src = Numbered(32, 32, 0x00400000);
  src.SetColorKey(kMagenta);  // absent from the picture: keyed copies take the keyed path
  for (const EdgeCase& c : kEdgeCases) {
    for (BlitKey key : {BlitKey::None, BlitKey::SourceKey}) {
      for (bool fast : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (fast ? " BltFast" : " Blt") +
                     (key == BlitKey::SourceKey ? " keyed" : " opaque"));
        Surface dst(64, 48);
        dst.Fill(Color::FromPixel(kGrey));
        const std::vector<Pixel> before = Snapshot(dst);
        const Rect dstRect = Rect::FromSize(c.x, c.y, c.src.Width(), c.src.Height());
        const DrawResult r = fast ? dst.BltFast(c.x, c.y, src, c.src, key) : dst.Blt(dstRect, src, c.src, key);
        EXPECT_EQ(r, c.expected);
        if (c.expected != DrawResult::Ok) {
          EXPECT_EQ(Snapshot(dst), before);
        } else {
          EXPECT_EQ(dst.GetPixel(c.x, c.y), src.GetPixel(c.src.Left, c.src.Top));
          EXPECT_EQ(dst.GetPixel(dstRect.Right - 1, dstRect.Bottom - 1),
                    src.GetPixel(c.src.Right - 1, c.src.Bottom - 1));
          if (c.x > 0) {
            EXPECT_EQ(dst.GetPixel(c.x - 1, c.y), kGrey);
          }
          if (dstRect.Bottom < 48) {
            EXPECT_EQ(dst.GetPixel(c.x, dstRect.Bottom), kGrey);
          }
        }
      }
    }
  }
}

// A stack of layers gives exactly the pixels of one BltFast per layer in
// order, whatever the stack holds: keyed and opaque layers, a layer whose
// rectangle leaves its source (left out alone), a block leaving the
// destination (nothing), a layer read from the destination itself or of
// another size (copied one by one), widths other than a tile's.
TEST(SurfaceTest, LayerStackDrawsWhatOneCopyPerLayerDraws) {
  // Sheets whose pixels vary and where every third pixel or so is the key.
  auto sheet = [](int32_t w, int32_t h, Pixel salt) {
    Surface s = Numbered(w, h, salt);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if ((x * 7 + y * 3 + static_cast<int32_t>(salt)) % 3 == 0) s.SetPixel(x, y, kMagenta);
    s.SetColorKey(kMagenta);
    return s;
  };
  Surface a = sheet(96, 64, 1), b = sheet(96, 64, 2), c = sheet(64, 96, 3);
  Surface plain = Numbered(64, 64, 4);
  Surface unkeyed = sheet(64, 64, 5);
  unkeyed.ClearColorKey();
  const BlitKey K = BlitKey::SourceKey, N = BlitKey::None;
  struct Case {
    const char* what;
    int32_t x, y;
    std::vector<LayerCopy> layers;
  };
  const Surface* self = nullptr;  // stands for the destination
  const std::vector<Case> cases = {
      {"ground and three keyed layers",
       10,
       7,
       {{&plain, {0, 0, 32, 32}, N}, {&a, {32, 0, 64, 32}, K}, {&b, {0, 32, 32, 64}, K}, {&c, {32, 64, 64, 96}, K}}},
      {"keyed layers only", 0, 0, {{&a, {0, 0, 32, 32}, K}, {&b, {64, 32, 96, 64}, K}, {&c, {0, 0, 32, 32}, K}}},
      {"an opaque layer in the middle",
       40,
       30,
       {{&a, {0, 0, 32, 32}, K}, {&plain, {32, 32, 64, 64}, N}, {&b, {32, 0, 64, 32}, K}}},
      {"a keyed copy of a sheet without key", 5, 5, {{&unkeyed, {0, 0, 32, 32}, K}, {&a, {0, 0, 32, 32}, K}}},
      {"a layer leaving its source",
       3,
       9,
       {{&a, {0, 0, 32, 32}, K}, {&b, {80, 40, 112, 72}, K}, {&c, {0, 64, 32, 96}, K}}},
      {"a block leaving the destination", 90, 9, {{&plain, {0, 0, 32, 32}, N}, {&a, {0, 0, 32, 32}, K}}},
      {"at a negative place", -1, 4, {{&plain, {0, 0, 32, 32}, N}}},
      {"a layer read from the destination",
       12,
       12,
       {{&a, {0, 0, 32, 32}, K}, {self, {0, 0, 32, 32}, N}, {&b, {0, 0, 32, 32}, K}}},
      {"layers of two sizes", 8, 8, {{&a, {0, 0, 32, 32}, K}, {&b, {0, 0, 16, 16}, K}, {&c, {0, 0, 32, 32}, K}}},
      {"a narrow block", 1, 2, {{&plain, {3, 3, 16, 40}, N}, {&a, {5, 1, 18, 38}, K}}},
      {"a wide block", 2, 3, {{&a, {1, 2, 91, 40}, K}, {&b, {0, 5, 90, 43}, K}}},
      {"eight layers",
       20,
       20,
       {{&plain, {0, 0, 32, 32}, N},
        {&a, {0, 0, 32, 32}, K},
        {&b, {32, 0, 64, 32}, K},
        {&c, {0, 32, 32, 64}, K},
        {&a, {64, 32, 96, 64}, K},
        {&b, {0, 32, 32, 64}, K},
        {&c, {32, 0, 64, 32}, K},
        {&a, {32, 32, 64, 64}, K}}},
      {"nine layers",
       20,
       20,
       {{&a, {0, 0, 32, 32}, K},
        {&b, {32, 0, 64, 32}, K},
        {&c, {0, 32, 32, 64}, K},
        {&a, {64, 32, 96, 64}, K},
        {&b, {0, 32, 32, 64}, K},
        {&c, {32, 0, 64, 32}, K},
        {&a, {32, 32, 64, 64}, K},
        {&b, {64, 0, 96, 32}, K},
        {&c, {0, 0, 32, 32}, K}}},
      {"nothing", 0, 0, {}},
  };
  for (const Case& cs : cases) {
    Surface expected = Numbered(100, 80, 9);
    Surface stacked = expected.Clone();
    std::vector<LayerCopy> layers = cs.layers;
    for (LayerCopy& l : layers) {
      if (l.Source == self) l.Source = &stacked;
    }
    for (const LayerCopy& l : cs.layers) {
      expected.BltFast(cs.x, cs.y, l.Source == self ? expected : *l.Source, l.SourceRect, l.Key);
    }
    stacked.BltFastLayers(cs.x, cs.y, layers.data(), layers.size());
    EXPECT_EQ(Snapshot(stacked), Snapshot(expected)) << cs.what;
  }
}

TEST(SurfaceTest, StretchCopiesScaleByNearestPixel) {
  Surface src(2, 2);
  src.SetPixel(0, 0, kRed);
  src.SetPixel(1, 0, kGreen);
  src.SetPixel(0, 1, kBlue);
  src.SetPixel(1, 1, kMagenta);

  Surface up(6, 6);
  ASSERT_EQ(up.Blt(Rect{1, 1, 5, 5}, src, src.Bounds()), DrawResult::Ok);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      Pixel want = 0;
      if (x >= 1 && x < 5 && y >= 1 && y < 5) want = src.GetPixel((x - 1) / 2, (y - 1) / 2);
      EXPECT_EQ(up.GetPixel(x, y), want) << x << "," << y;
    }
  }

  // Shrinking 6 x 3 to 3 x 1 picks the pixel under each centre: columns 1, 3, 5 of row 1.
  const Surface wide = Numbered(6, 3);
  Surface down(3, 1);
  ASSERT_EQ(down.Blt(down.Bounds(), wide, wide.Bounds()), DrawResult::Ok);
  EXPECT_EQ(down.GetPixel(0, 0), wide.GetPixel(1, 1));
  EXPECT_EQ(down.GetPixel(1, 0), wide.GetPixel(3, 1));
  EXPECT_EQ(down.GetPixel(2, 0), wide.GetPixel(5, 1));

  // Keyed stretch leaves the key's area alone.
  src.SetColorKey(kMagenta);
  Surface keyed(4, 4);
  keyed.Fill(Color::FromPixel(kGrey));
  ASSERT_EQ(keyed.Blt(keyed.Bounds(), src, src.Bounds(), BlitKey::SourceKey), DrawResult::Ok);
  EXPECT_EQ(keyed.GetPixel(0, 0), kRed);
  EXPECT_EQ(keyed.GetPixel(3, 3), kGrey);
  EXPECT_EQ(keyed.GetPixel(2, 2), kGrey);
  EXPECT_EQ(keyed.GetPixel(3, 0), kGreen);

  // A stretch that leaves the destination draws nothing.
  Surface small(4, 4);
  small.Fill(Color::FromPixel(kGrey));
  EXPECT_EQ(small.Blt(Rect{2, 2, 6, 6}, src, src.Bounds()), DrawResult::InvalidRect);
  EXPECT_EQ(small.GetPixel(2, 2), kGrey);
}

TEST(SurfaceTest, ClippedCopyDrawsOnlyWhatFallsInside) {
  // The window copy: a 10 x 8 frame drawn 2 pixels left and 3 up of a 6 x 4 window.
  const Surface frame = Numbered(10, 8);
  Surface window(6, 4);
  ASSERT_EQ(window.BltClipped(Rect{-2, -3, 8, 5}, frame, frame.Bounds(), window.Bounds()), DrawResult::Ok);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(window.GetPixel(x, y), frame.GetPixel(x + 2, y + 3));

  // A clip rectangle narrows it further; a 2x stretch maps through the clip.
  Surface clipped(6, 4);
  ASSERT_EQ(clipped.BltClipped(Rect{0, 0, 20, 16}, frame, frame.Bounds(), Rect{2, 1, 4, 3}), DrawResult::Ok);
  EXPECT_EQ(clipped.GetPixel(1, 1), 0u);
  EXPECT_EQ(clipped.GetPixel(2, 1), frame.GetPixel(1, 0));
  EXPECT_EQ(clipped.GetPixel(3, 2), frame.GetPixel(1, 1));
  EXPECT_EQ(clipped.GetPixel(4, 2), 0u);

  // The source rectangle must still be inside the source.
  EXPECT_EQ(window.BltClipped(Rect{0, 0, 11, 8}, frame, Rect{0, 0, 11, 8}, window.Bounds()), DrawResult::InvalidRect);
}

TEST(SurfaceTest, AndCopyMultipliesAndClips) {
  Surface dst(4, 2);
  dst.Fill(Color(0xFF, 0x80, 0x40));
  Surface overlay(4, 2);
  overlay.Fill(Color(0x80, 0xFF, 0x0F));
  ASSERT_EQ(dst.BitBlt(0, 0, 4, 2, overlay, 0, 0, RasterOp::SrcAnd), DrawResult::Ok);
  EXPECT_EQ(dst.GetPixel(3, 1), MakePixel(0x80, 0x80, 0x00));

  // Near the edge only the overlapping part changes (a device-context copy clips).
  Surface big(12, 12);
  big.Fill(Color(0xFF, 0xFF, 0xFF));
  const Surface cell = Numbered(10, 10);
  ASSERT_EQ(big.BitBlt(-3, 7, 10, 10, cell, 0, 0, RasterOp::SrcAnd), DrawResult::Ok);
  EXPECT_EQ(big.GetPixel(0, 7), cell.GetPixel(3, 0));
  EXPECT_EQ(big.GetPixel(6, 11), cell.GetPixel(9, 4));
  EXPECT_EQ(big.GetPixel(7, 11), MakePixel(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(big.GetPixel(0, 6), MakePixel(0xFF, 0xFF, 0xFF));

  Surface copy(12, 12);
  ASSERT_EQ(copy.BitBlt(2, 2, 20, 20, cell, 0, 0, RasterOp::SrcCopy), DrawResult::Ok);
  EXPECT_EQ(copy.GetPixel(11, 11), cell.GetPixel(9, 9));
  EXPECT_EQ(copy.BitBlt(0, 0, 4, 4, cell, 50, 50), DrawResult::Ok);  // nothing overlaps: nothing drawn
}

TEST(SurfaceTest, OverlappingCopyWithinOneSurfaceReadsTheOriginal) {
  Surface s = Numbered(20, 3);
  const Surface original = s.Clone();
  ASSERT_EQ(s.BltFast(1, 0, s, Rect{0, 0, 19, 3}), DrawResult::Ok);
  for (int32_t x = 1; x < 20; ++x) EXPECT_EQ(s.GetPixel(x, 1), original.GetPixel(x - 1, 1));
  ASSERT_EQ(s.BitBlt(0, 0, 19, 3, s, 1, 0, RasterOp::SrcCopy), DrawResult::Ok);
  for (int32_t x = 0; x < 19; ++x) EXPECT_EQ(s.GetPixel(x, 2), original.GetPixel(x, 2));
}

TEST(SurfaceTest, CopyToDeviceContext) {
  const Surface sheet = Numbered(64, 64);
  Surface box(32, 32);
  ASSERT_EQ(sheet.BltToDC(box, Rect{32, 0, 64, 32}, Rect{0, 0, 32, 32}), DrawResult::Ok);
  EXPECT_EQ(box.GetPixel(0, 0), sheet.GetPixel(32, 0));
  EXPECT_EQ(box.GetPixel(31, 31), sheet.GetPixel(63, 31));

  // A source rectangle running past the sheet copies the part that exists.
  Surface box2(32, 32);
  box2.Fill(Color::FromPixel(kGrey));
  ASSERT_EQ(sheet.BltToDC(box2, Rect{48, 48, 80, 80}, Rect{0, 0, 32, 32}), DrawResult::Ok);
  EXPECT_EQ(box2.GetPixel(15, 15), sheet.GetPixel(63, 63));
  EXPECT_EQ(box2.GetPixel(16, 0), kGrey);

  // Different sizes stretch.
  Surface half(16, 16);
  ASSERT_EQ(sheet.BltToDC(half, Rect{0, 0, 32, 32}, Rect{0, 0, 16, 16}), DrawResult::Ok);
  EXPECT_EQ(half.GetPixel(1, 1), sheet.GetPixel(3, 3));
}

TEST(SurfaceTest, LinesUseThePersistentForeColourAndWidth) {
  Surface s(20, 20);
  s.SetForeColor(Color(0, 0, 200));
  ASSERT_EQ(s.DrawLine(2, 5, 10, 5), DrawResult::Ok);
  ASSERT_EQ(s.DrawLine(3, 8, 3, 12), DrawResult::Ok);  // same colour, not set again
  const Pixel rain = MakePixel(0, 0, 200);
  for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(s.GetPixel(x, 5), (x >= 2 && x < 10) ? rain : 0u) << x;
  for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(s.GetPixel(3, y), (y >= 8 && y < 12) || y == 5 ? rain : 0u) << y;

  // A diagonal, as the rain drops are drawn: (x, y) to (x + 6, y + 6).
  Surface d(20, 20);
  d.SetForeColor(Color(255, 255, 255));
  d.DrawLine(4, 4, 10, 10);
  for (int32_t i = 4; i < 10; ++i) EXPECT_EQ(d.GetPixel(i, i), MakePixel(255, 255, 255));
  EXPECT_EQ(d.GetPixel(10, 10), 0u);
  EXPECT_EQ(d.GetPixel(5, 4), 0u);

  // A wider pen, and a line running far outside (clipped, no fault).
  Surface w(20, 20);
  w.SetDrawWidth(3);
  w.SetForeColor(Color(0, 255, 0));
  w.DrawLine(5, 10, 15, 10);
  EXPECT_EQ(w.DrawWidth(), 3);
  EXPECT_EQ(w.GetPixel(8, 9), kGreen);
  EXPECT_EQ(w.GetPixel(8, 11), kGreen);
  EXPECT_EQ(w.GetPixel(8, 12), 0u);
  EXPECT_EQ(w.DrawLine(-100, -100, 300, 300), DrawResult::Ok);
  EXPECT_EQ(w.GetPixel(19, 19), kGreen);
  // Absurd coordinates (a drop that flew off) still draw the visible part at once.
  Surface far(20, 20);
  far.SetForeColor(Color(255, 0, 0));
  EXPECT_EQ(far.DrawLine(-2000000000, 10, 2000000000, 10), DrawResult::Ok);
  for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(far.GetPixel(x, 10), kRed) << x;
  EXPECT_EQ(far.DrawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN), DrawResult::Ok);
  EXPECT_EQ(far.GetPixel(0, 0), 0u);
  w.SetDrawWidth(0);
  EXPECT_EQ(w.DrawWidth(), 1);
}

TEST(SurfaceTest, BoxesAreFilledAndOutlinedWithTheirColours) {
  Surface s(40, 20);
  s.SetFillColor(Color(255, 0, 0));
  s.SetForeColor(Color(0, 0, 0));
  s.Fill(Color::FromPixel(kGrey));
  // A health bar is given bottom-up: (x, y + 2)-(x + 32, y - 2).
  ASSERT_EQ(s.DrawBox(4, 12, 36, 8), DrawResult::Ok);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      Pixel want = kGrey;
      if (x >= 4 && x < 36 && y >= 8 && y < 12) {
        want = (x == 4 || x == 35 || y == 8 || y == 11) ? MakePixel(0, 0, 0) : kRed;
      }
      ASSERT_EQ(s.GetPixel(x, y), want) << x << "," << y;
    }
  }
  // The fill colour stays for the next box; the transparent style only outlines.
  s.DrawBox(0, 0, 3, 3);
  EXPECT_EQ(s.GetPixel(1, 1), kRed);
  s.SetFillStyle(FillStyle::Transparent);
  s.SetForeColor(Color(0, 255, 0));
  s.DrawBox(0, 14, 5, 19);
  EXPECT_EQ(s.GetPixel(0, 14), kGreen);
  EXPECT_EQ(s.GetPixel(2, 16), kGrey);

  // The storm flash: a box over the whole surface in white fill covers everything
  // inside the outline, and a box hanging out is clipped.
  Surface flash(8, 8);
  flash.SetFillColor(Color(255, 255, 255));
  flash.SetForeColor(Color(255, 255, 255));
  ASSERT_EQ(flash.DrawBox(0, 0, 8, 8), DrawResult::Ok);
  for (Pixel p : Snapshot(flash)) EXPECT_EQ(p, MakePixel(255, 255, 255));
  EXPECT_EQ(flash.DrawBox(-5, -5, 50, 50), DrawResult::Ok);
}

TEST(SurfaceTest, LostSurfacesRefuseEverythingUntilRestored) {
  Surface sheet = Numbered(8, 8);
  Surface back(16, 16);
  back.Fill(Color::FromPixel(kGrey));
  sheet.MarkLost();
  EXPECT_TRUE(sheet.IsLost());
  EXPECT_TRUE(AnySurfaceLost());
  EXPECT_EQ(back.BltFast(0, 0, sheet, sheet.Bounds()), DrawResult::SurfaceLost);
  EXPECT_EQ(sheet.Fill(Color()), DrawResult::SurfaceLost);
  LockedPixels locked;
  EXPECT_EQ(sheet.Lock(locked), DrawResult::SurfaceLost);
  EXPECT_EQ(back.GetPixel(0, 0), kGrey);

  EXPECT_EQ(sheet.Restore(), DrawResult::Ok);
  EXPECT_FALSE(sheet.IsLost());
  EXPECT_EQ(sheet.GetPixel(3, 3), 0u);  // contents are gone: the caller reloads them
  EXPECT_EQ(back.BltFast(0, 0, sheet, sheet.Bounds()), DrawResult::Ok);

  // The whole display: every live surface is lost, then all come back. An
  // empty surface (a sheet that was never loaded) has nothing to lose.
  Surface neverLoaded;
  MarkAllSurfacesLost();
  EXPECT_TRUE(back.IsLost());
  EXPECT_TRUE(sheet.IsLost());
  EXPECT_FALSE(neverLoaded.IsLost());
  EXPECT_EQ(back.DrawLine(0, 0, 5, 5), DrawResult::SurfaceLost);
  EXPECT_EQ(back.DrawBox(0, 0, 5, 5), DrawResult::SurfaceLost);
  RestoreAllSurfaces();
  EXPECT_FALSE(AnySurfaceLost());
  EXPECT_EQ(back.BltFast(0, 0, sheet, sheet.Bounds()), DrawResult::Ok);
}

// Whether any surface is lost follows every way a surface stops being lost:
// restored, created anew, replaced by a move, or gone.
TEST(SurfaceTest, AnySurfaceLostFollowsEveryWayOutOfTheLostState) {
  struct Case {
    const char* what;
    void (*end)(std::unique_ptr<Surface>&);
  };
  const Case cases[] = {
      {"restored", [](std::unique_ptr<Surface>& s) { EXPECT_EQ(s->Restore(), DrawResult::Ok); }},
      {"created anew", [](std::unique_ptr<Surface>& s) { s->Create(4, 4); }},
      {"replaced by a move", [](std::unique_ptr<Surface>& s) { *s = Surface(2, 2); }},
      {"destroyed", [](std::unique_ptr<Surface>& s) { s.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(AnySurfaceLost());
    auto lost = std::make_unique<Surface>(8, 8);
    lost->MarkLost();
    lost->MarkLost();  // twice is still one lost surface
    Surface clone = lost->Clone();
    EXPECT_TRUE(clone.IsLost());
    EXPECT_EQ(clone.Restore(), DrawResult::Ok);
    EXPECT_TRUE(AnySurfaceLost());  // the first one still is
    c.end(lost);
    EXPECT_FALSE(AnySurfaceLost());
  }
}

}  // namespace
