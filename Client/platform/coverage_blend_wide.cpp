// Plain and outlined text blending sixteen pixels at a time, for processors
// with AVX2.
// The rest of the program is built for every x86-64, so only the functions
// here use the wider instructions, and only once the processor has said it
// has them (coverage_blend::HasWideLanes).
#include "platform/coverage_blend.h"

#if KAVREN_COVERAGE_WIDE

#include <immintrin.h>

namespace platform::coverage_blend {
namespace {

// BlendLanes on sixteen lanes.
__attribute__((target("avx2"))) inline __m256i WideBlend(__m256i o, __m256i a, __m256i inverse, __m256i c) {
  const __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(o, inverse), _mm256_set1_epi16(127)),
                                     _mm256_mullo_epi16(c, a));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

// One channel of sixteen pixels in 16-bit lanes (0..255 packs unchanged).
__attribute__((target("avx2"))) inline __m256i Channel(__m256i low, __m256i high, int shift) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m128i count = _mm_cvtsi32_si128(shift);
  return _mm256_packs_epi32(_mm256_and_si256(_mm256_srl_epi32(low, count), byte),
                            _mm256_and_si256(_mm256_srl_epi32(high, count), byte));
}

// Sixteen pixels read as two registers of eight (low: pixels 0-7, high:
// 8-15). kPartial: only the pixels of the lanes are read (the others read
// as zero), so a row's last few pixels never read past its end.
template <bool kPartial>
__attribute__((target("avx2"))) inline void LoadSixteen(const Pixel* d, __m256i lanesLow, __m256i lanesHigh,
                                                        __m256i& low, __m256i& high) {
  if constexpr (kPartial) {
    low = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), lanesLow);
    high = _mm256_maskload_epi32(reinterpret_cast<const int*>(d + 8), lanesHigh);
  } else {
    low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 8));
  }
}

// The same sixteen pixels written back; kPartial: only those of the lanes.
template <bool kPartial>
__attribute__((target("avx2"))) inline void StoreSixteen(Pixel* d, __m256i lanesLow, __m256i lanesHigh, __m256i low,
                                                         __m256i high) {
  if constexpr (kPartial) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanesLow, low);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d + 8), lanesHigh, high);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8), high);
  }
}

// PlainChunk on sixteen pixels. Packing the channels of pixels 0-7 and
// 8-15 works within each half of the register, which leaves the pixels in
// the order 0-3, 8-11, 4-7, 12-15; the coverage is put in that order too,
// and unpacking puts the pixels back. kPartial: only the pixels of `lanes`
// (all ones in each of the first few 32-bit lanes of low then high) are
// read and written.
template <bool kPartial>
__attribute__((target("avx2"))) inline void WideChunk(Pixel* d, const uint8_t* here, __m256i red, __m256i green,
                                                      __m256i blue, __m256i lanesLow, __m256i lanesHigh) {
  const __m256i linear = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here)));
  const __m256i a = _mm256_permute4x64_epi64(linear, 0xD8);  // quarters 0, 2, 1, 3
  const __m256i untouched = _mm256_cmpeq_epi16(a, _mm256_setzero_si256());
  if (_mm256_movemask_epi8(untouched) == -1) return;
  __m256i oldLow, oldHigh;
  LoadSixteen<kPartial>(d, lanesLow, lanesHigh, oldLow, oldHigh);
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  const __m256i r = WideBlend(Channel(oldLow, oldHigh, 16), a, inverse, red);
  const __m256i g = WideBlend(Channel(oldLow, oldHigh, 8), a, inverse, green);
  const __m256i b = WideBlend(Channel(oldLow, oldHigh, 0), a, inverse, blue);
  const __m256i greenBlue = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
  const __m256i keepLow = _mm256_unpacklo_epi16(untouched, untouched);
  const __m256i keepHigh = _mm256_unpackhi_epi16(untouched, untouched);
  const __m256i newLow = _mm256_blendv_epi8(_mm256_unpacklo_epi16(greenBlue, r), oldLow, keepLow);
  const __m256i newHigh = _mm256_blendv_epi8(_mm256_unpackhi_epi16(greenBlue, r), oldHigh, keepHigh);
  StoreSixteen<kPartial>(d, lanesLow, lanesHigh, newLow, newHigh);
}

// Sixteen coverages in the lane order of the packed channels (see WideChunk).
__attribute__((target("avx2"))) inline __m256i WideCoverage(const uint8_t* p) {
  const __m256i linear = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return _mm256_permute4x64_epi64(linear, 0xD8);  // quarters 0, 2, 1, 3
}

// One pass of a colour at coverage `a` over the three channels; kBlack: the
// colour is black, so its product is left out.
template <bool kBlack>
__attribute__((target("avx2"))) inline void WidePass(__m256i (&px)[3], __m256i a, const __m256i (&colour)[3]) {
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  for (int k = 0; k < 3; ++k) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(px[k], inverse), _mm256_set1_epi16(127));
    if constexpr (!kBlack) t = _mm256_add_epi16(t, _mm256_mullo_epi16(colour[k], a));
    px[k] = _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<int16_t>(0x8081))), 7);
  }
}

// OutlinedChunk on sixteen pixels. kPartial: only the pixels of `lanes`
// are read and written (see WideChunk).
template <bool kBlackOutline, bool kPartial>
__attribute__((target("avx2"))) inline void WideOutlinedChunk(Pixel* d, const uint8_t* above, const uint8_t* here,
                                                              const uint8_t* below, const __m256i (&outline)[3],
                                                              const __m256i (&colour)[3], __m256i lanesLow,
                                                              __m256i lanesHigh) {
  const __m256i right = WideCoverage(here - 1);  // drawn one right: the coverage one to the left
  const __m256i down = WideCoverage(above);
  const __m256i left = WideCoverage(here + 1);
  const __m256i up = WideCoverage(below);
  const __m256i own = WideCoverage(here);
  const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(right, down), _mm256_or_si256(left, up)), own);
  const __m256i untouched = _mm256_cmpeq_epi16(any, _mm256_setzero_si256());
  if (_mm256_movemask_epi8(untouched) == -1) return;  // a gap between letters
  __m256i oldLow, oldHigh;
  LoadSixteen<kPartial>(d, lanesLow, lanesHigh, oldLow, oldHigh);
  __m256i px[3] = {Channel(oldLow, oldHigh, 16), Channel(oldLow, oldHigh, 8), Channel(oldLow, oldHigh, 0)};
  // A pass at coverage 0 leaves every channel as it was: along the top and
  // bottom of a line of text most runs have only one or two to blend.
  if (!_mm256_testz_si256(right, right)) WidePass<kBlackOutline>(px, right, outline);
  if (!_mm256_testz_si256(down, down)) WidePass<kBlackOutline>(px, down, outline);
  if (!_mm256_testz_si256(left, left)) WidePass<kBlackOutline>(px, left, outline);
  if (!_mm256_testz_si256(up, up)) WidePass<kBlackOutline>(px, up, outline);
  if (!_mm256_testz_si256(own, own)) WidePass<false>(px, own, colour);
  const __m256i greenBlue = _mm256_or_si256(_mm256_slli_epi16(px[1], 8), px[2]);
  const __m256i keepLow = _mm256_unpacklo_epi16(untouched, untouched);
  const __m256i keepHigh = _mm256_unpackhi_epi16(untouched, untouched);
  const __m256i newLow = _mm256_blendv_epi8(_mm256_unpacklo_epi16(greenBlue, px[0]), oldLow, keepLow);
  const __m256i newHigh = _mm256_blendv_epi8(_mm256_unpackhi_epi16(greenBlue, px[0]), oldHigh, keepHigh);
  StoreSixteen<kPartial>(d, lanesLow, lanesHigh, newLow, newHigh);
}

// The first `count` (below sixteen) of sixteen 32-bit lanes, as two masks.
__attribute__((target("avx2"))) inline void FirstLanes(int64_t count, __m256i& lanesLow, __m256i& lanesHigh) {
  const __m256i rest = _mm256_set1_epi32(static_cast<int32_t>(count));
  const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  lanesLow = _mm256_cmpgt_epi32(rest, index);
  lanesHigh = _mm256_cmpgt_epi32(rest, _mm256_add_epi32(index, _mm256_set1_epi32(8)));
}

template <bool kBlackOutline>
__attribute__((target("avx2"))) int64_t WideOutlinedRow(Pixel* d, int64_t count, const uint8_t* above,
                                                        const uint8_t* here, const uint8_t* below, Pixel outline,
                                                        Pixel colour) {
  auto lanes = [](Pixel p, int shift) { return static_cast<int16_t>((p >> shift) & 0xFF); };
  const __m256i outlineLanes[3] = {_mm256_set1_epi16(lanes(outline, 16)), _mm256_set1_epi16(lanes(outline, 8)),
                                   _mm256_set1_epi16(lanes(outline, 0))};
  const __m256i colourLanes[3] = {_mm256_set1_epi16(lanes(colour, 16)), _mm256_set1_epi16(lanes(colour, 8)),
                                  _mm256_set1_epi16(lanes(colour, 0))};
  const __m256i all = _mm256_set1_epi32(-1);
  int64_t i = 0;
  for (; i + kWideLanes <= count; i += kWideLanes) {
    WideOutlinedChunk<kBlackOutline, false>(d + i, above + i, here + i, below + i, outlineLanes, colourLanes, all, all);
  }
  if (i < count) {
    // The last few pixels are read and written through a mask, so nothing
    // past them is touched.
    __m256i lanesLow, lanesHigh;
    FirstLanes(count - i, lanesLow, lanesHigh);
    WideOutlinedChunk<kBlackOutline, true>(d + i, above + i, here + i, below + i, outlineLanes, colourLanes, lanesLow,
                                           lanesHigh);
  }
  return count;
}

}  // namespace

__attribute__((target("avx2"))) int64_t OutlinedRowWide(Pixel* d, int64_t count, const uint8_t* above,
                                                        const uint8_t* here, const uint8_t* below, Pixel outline,
                                                        Pixel colour) {
  if ((outline & 0xFFFFFFu) == 0) return WideOutlinedRow<true>(d, count, above, here, below, outline, colour);
  return WideOutlinedRow<false>(d, count, above, here, below, outline, colour);
}

bool HasWideLanes() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

__attribute__((target("avx2"))) void PlainRowWide(Pixel* d, int64_t count, const uint8_t* here, Pixel colour) {
  const __m256i red = _mm256_set1_epi16(static_cast<int16_t>((colour >> 16) & 0xFF));
  const __m256i green = _mm256_set1_epi16(static_cast<int16_t>((colour >> 8) & 0xFF));
  const __m256i blue = _mm256_set1_epi16(static_cast<int16_t>(colour & 0xFF));
  const __m256i all = _mm256_set1_epi32(-1);
  int64_t i = 0;
  for (; i + kWideLanes <= count; i += kWideLanes) {
    WideChunk<false>(d + i, here + i, red, green, blue, all, all);
  }
  if (i < count) {
    // The last few pixels are read and written through a mask, so nothing
    // past them is touched.
    __m256i lanesLow, lanesHigh;
    FirstLanes(count - i, lanesLow, lanesHigh);
    WideChunk<true>(d + i, here + i, red, green, blue, lanesLow, lanesHigh);
  }
}

}  // namespace platform::coverage_blend

#endif  // KAVREN_COVERAGE_WIDE
