// The eight-pixel blending of plain and outlined text against a plain,
// pixel-by-pixel blend with a true division.
#include "platform/coverage_blend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using platform::MakePixel;
using platform::Pixel;
namespace cb = platform::coverage_blend;

// Colour channel c at coverage a over o, rounded to nearest.
uint32_t ReferenceChannel(uint32_t o, uint32_t a, uint32_t c) { return (c * a + o * (255 - a) + 127) / 255; }

Pixel ReferenceBlend(Pixel old, uint32_t a, Pixel colour) {
  if (a == 0) return old;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    out |= ReferenceChannel((old >> shift) & 0xFF, a, (colour >> shift) & 0xFF) << shift;
  }
  return out;  // a blended pixel has no top byte
}

// The five plain passes: outline drawn one right, down, left, up, then the
// colour.
Pixel ReferenceOutlined(Pixel old, const std::array<uint32_t, 5>& coverage, Pixel outline, Pixel colour) {
  for (int pass = 0; pass < 5; ++pass) old = ReferenceBlend(old, coverage[pass], pass < 4 ? outline : colour);
  return old;
}

// Plain text rows eight pixels at a time, and as wide as the processor can
// (sixteen with AVX2).
using PlainRowFn = void (*)(Pixel*, int64_t, const uint8_t*, Pixel);
struct PlainKernel {
  const char* name;
  PlainRowFn row;
};
const PlainKernel kPlainKernels[] = {{"eight lanes", cb::PlainRowNarrow}, {"widest lanes", cb::PlainRow}};

// Outlined text rows the same two ways.
using OutlinedRowFn = void (*)(Pixel*, int64_t, const uint8_t*, const uint8_t*, const uint8_t*, Pixel, Pixel);
struct OutlinedKernel {
  const char* name;
  OutlinedRowFn row;
};
const OutlinedKernel kOutlinedKernels[] = {{"outlined, eight lanes", cb::OutlinedRowNarrow},
                                           {"outlined, widest lanes", cb::OutlinedRow}};

// Coverage rows of `width` columns with the zero margin the drawing needs.
struct Rows {
  static constexpr int64_t kLeft = 2, kRight = cb::kWidestLanes + 2;
  explicit Rows(int64_t columns) : width(columns) {
    for (auto& r : row) r.assign(static_cast<size_t>(kLeft + width + kRight), 0);
  }
  uint8_t* At(int which) { return row[static_cast<size_t>(which)].data() + kLeft; }
  int64_t width;
  std::array<std::vector<uint8_t>, 3> row;  // above, here, below
};

// Every coverage over every channel value, for every colour value: one
// outline pass alone (the copy drawn one down), the colour pass alone, and
// plain text. A black outline is blended on a shorter path of its own.
TEST(CoverageBlendTest, OnePassMatchesTheDividedBlendForEveryCoverageAndChannel) {
  constexpr int64_t kWidth = 256;
  constexpr uint32_t kBlack = 256;  // after the 256 colour values
  int wrong = 0;
  constexpr int kPlain = 5;                      // and the next: plain text on each kernel
  for (int pass : {1, 4, kPlain, kPlain + 1}) {  // down (outline), the colour itself, or plain text
    for (uint32_t c = 0; c <= (pass == 1 ? kBlack : 255); ++c) {
      // Each channel runs through all 256 values in a different order.
      const Pixel colour = c == kBlack ? MakePixel(0, 0, 0)
                                       : MakePixel(static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c),
                                                   static_cast<uint8_t>(c * 37 + 11));
      for (uint32_t a = 0; a < 256; ++a) {
        Rows rows(kWidth);
        std::vector<Pixel> pixels(kWidth);
        for (int64_t i = 0; i < kWidth; ++i) {
          const auto o = static_cast<uint8_t>(i);
          pixels[static_cast<size_t>(i)] =
              0xA5000000u | MakePixel(o, static_cast<uint8_t>(255 - o), static_cast<uint8_t>(o * 101 + 7));
          // The colour pass reads the text's own row; one cell of coverage
          // there would also reach its neighbours through the side copies,
          // so the colour pass is checked on every other pixel only.
          if (pass == 1) rows.At(0)[i] = static_cast<uint8_t>(a);
          if (pass == 4 && i % 2 == 0) rows.At(1)[i] = static_cast<uint8_t>(a);
          if (pass >= kPlain) rows.At(1)[i] = static_cast<uint8_t>(a);
        }
        const std::vector<Pixel> before = pixels;
        const Pixel outline = pass == 1 ? colour : MakePixel(1, 2, 3);
        if (pass >= kPlain) {
          kPlainKernels[pass - kPlain].row(pixels.data(), kWidth, rows.At(1), colour);
        } else {
          cb::OutlinedRow(pixels.data(), kWidth, rows.At(0), rows.At(1), rows.At(2), outline, colour);
        }
        for (int64_t i = 0; i < kWidth; i += pass == 4 ? 2 : 1) {
          const Pixel want = ReferenceBlend(before[static_cast<size_t>(i)], a, colour);
          if (pixels[static_cast<size_t>(i)] != want && ++wrong <= 5) {
            ADD_FAILURE() << "pass " << pass << ", colour " << std::hex << colour << ", coverage " << std::dec << a
                          << ", pixel " << i << ": " << std::hex << pixels[static_cast<size_t>(i)] << " instead of "
                          << want;
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Mixed coverage in all five passes, rows of every length around the eight
// pixels of a run: each pixel of an outlined row is the five plain passes in
// order, each of a plain row the colour pass alone, and nothing past the row
// changes.
TEST(CoverageBlendTest, RowsMatchThePassesAndStayInsideTheirLength) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const Pixel outlines[] = {MakePixel(0, 0, 0), MakePixel(200, 30, 60)};
  const Pixel colours[] = {MakePixel(255, 255, 255), MakePixel(255, 255, 0), MakePixel(1, 2, 3)};
  int wrong = 0;
  for (int64_t count = 1; count <= 6 * cb::kLanes + 1; ++count) {
    for (int kernel = 0; kernel < 4; ++kernel) {
      const PlainKernel* plain = kernel < 2 ? &kPlainKernels[kernel] : nullptr;
      const OutlinedKernel* outlined = kernel < 2 ? nullptr : &kOutlinedKernels[kernel - 2];
      for (const Pixel outline : outlines) {
        for (const Pixel colour : colours) {
          Rows rows(count);
          for (int which = 0; which < 3; ++which) {
            // Mostly empty or full, as glyphs are, with partial edges; the
            // margin too, as a clipped row has more text after it.
            for (int64_t i = 0; i < count + cb::kWidestLanes; ++i) {
              const uint32_t kind = next() % 4;
              rows.At(which)[i] = static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : next() % 256);
            }
          }
          constexpr int64_t kGuard = cb::kLanes;
          std::vector<Pixel> pixels(static_cast<size_t>(count + kGuard));
          for (Pixel& p : pixels) p = next();  // top bytes too
          const std::vector<Pixel> before = pixels;
          const uint8_t* here = rows.At(1);
          if (plain) {
            plain->row(pixels.data(), count, here, colour);
          } else {
            outlined->row(pixels.data(), count, rows.At(0), here, rows.At(2), outline, colour);
          }
          for (int64_t i = 0; i < count + kGuard; ++i) {
            Pixel want = before[static_cast<size_t>(i)];
            if (i < count && plain) want = ReferenceBlend(want, here[i], colour);
            if (i < count && !plain) {
              want = ReferenceOutlined(want, {here[i - 1], rows.At(0)[i], here[i + 1], rows.At(2)[i], here[i]}, outline,
                                       colour);
            }
            if (pixels[static_cast<size_t>(i)] != want && ++wrong <= 5) {
              ADD_FAILURE() << (plain ? plain->name : outlined->name) << " row of " << count << ", pixel " << i << ": "
                            << std::hex << pixels[static_cast<size_t>(i)] << " instead of " << want;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
