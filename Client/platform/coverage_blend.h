// Blending anti-aliased text coverage onto 32-bit pixels, eight pixels at a
// time. Each channel of a pixel is held in a 16-bit lane; on x86-64 the
// eight lanes are one SSE2 register (every x86-64 has SSE2), elsewhere plain
// loops. There is no branch per pixel. Plain text goes sixteen pixels at a
// time on processors with AVX2.
//
// The rounding is the text drawing's: colour channel c at coverage a over the
// old channel o gives (c * a + o * (255 - a) + 127) / 255, rounded down. So
// coverage 0 leaves the channel as it was and coverage 255 gives c; applying
// a pass whose coverage is 0 changes nothing, which lets a pixel go through
// every pass whatever covers it.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// x86-64 processors with AVX2 blend plain text sixteen pixels at a time
// (coverage_blend_wide.cpp); the others eight.
#if defined(__x86_64__) && defined(__GNUC__)
#define KAVREN_COVERAGE_WIDE 1
#else
#define KAVREN_COVERAGE_WIDE 0
#endif

#include "platform/surface.h"

namespace platform::coverage_blend {

constexpr int64_t kLanes = 8;
// Plain text rows read their coverage up to their length rounded up to a
// multiple of this, whatever the processor.
constexpr int64_t kWidestLanes = 16;

// One channel at coverage `a` (0..255): t = c * a + o * (255 - a) + 128 is
// at most 65153, and (t + (t >> 8)) >> 8 equals (t - 1) / 255 for every t up
// to that, which is the rounding above. All of it fits 16 bits.
inline uint16_t BlendChannel(uint16_t o, uint16_t a, uint16_t c) {
  const auto t = static_cast<uint16_t>(o * (255 - a) + c * a + 128);
  return static_cast<uint16_t>((t + (t >> 8)) >> 8);
}

#if defined(__SSE2__)

// A colour's channels, each in all eight lanes.
struct Colour {
  __m128i ch[3];
};
inline Colour Lanes(Pixel p) {
  return Colour{{_mm_set1_epi16(static_cast<int16_t>((p >> 16) & 0xFF)),
                 _mm_set1_epi16(static_cast<int16_t>((p >> 8) & 0xFF)),
                 _mm_set1_epi16(static_cast<int16_t>(p & 0xFF))}};
}

// Eight coverages, one per 16-bit lane.
inline __m128i LoadCoverage(const uint8_t* coverage) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage)), _mm_setzero_si128());
}

// BlendChannel on eight lanes, its division as a multiply: with
// u = o * (255 - a) + c * a + 127 (at most 65152), u / 255 is
// (u * 0x8081) >> 23 for every u below 65536, and pmulhuw gives the upper 16
// bits of that product. A black colour (c = 0) drops the second multiply.
template <bool kBlack>
inline __m128i BlendLanes(__m128i o, __m128i a, __m128i inverse, __m128i c) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(o, inverse), _mm_set1_epi16(127));
  if constexpr (!kBlack) t = _mm_add_epi16(t, _mm_mullo_epi16(c, a));
  return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

template <bool kBlack>
inline void Pass(__m128i (&px)[3], __m128i a, const Colour& colour) {
  const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
  for (int k = 0; k < 3; ++k) px[k] = BlendLanes<kBlack>(px[k], a, inverse, colour.ch[k]);
}

// Eight pixels' channels, red, green, blue, each in a 16-bit lane.
// Channels 0..255 in 32-bit lanes pack into 16-bit lanes unchanged.
inline void Unpack(__m128i low, __m128i high, __m128i (&px)[3]) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  px[0] = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, 16), byte), _mm_and_si128(_mm_srli_epi32(high, 16), byte));
  px[1] = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, 8), byte), _mm_and_si128(_mm_srli_epi32(high, 8), byte));
  px[2] = _mm_packs_epi32(_mm_and_si128(low, byte), _mm_and_si128(high, byte));
}

// Stores the blended channels, keeping the old pixels (`low`, `high`)
// where `untouched` is set.
inline void Store(Pixel* d, __m128i low, __m128i high, const __m128i (&px)[3], __m128i untouched) {
  // Green and blue as one 16-bit lane, then red above them.
  const __m128i greenBlue = _mm_or_si128(_mm_slli_epi16(px[1], 8), px[2]);
  const __m128i blendedLow = _mm_unpacklo_epi16(greenBlue, px[0]);
  const __m128i blendedHigh = _mm_unpackhi_epi16(greenBlue, px[0]);
  const __m128i keepLow = _mm_unpacklo_epi16(untouched, untouched);
  const __m128i keepHigh = _mm_unpackhi_epi16(untouched, untouched);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                   _mm_or_si128(_mm_and_si128(keepLow, low), _mm_andnot_si128(keepLow, blendedLow)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4),
                   _mm_or_si128(_mm_and_si128(keepHigh, high), _mm_andnot_si128(keepHigh, blendedHigh)));
}

// The outlined text's five passes over eight pixels: the outline colour
// drawn one pixel right, down, left and up, then the colour, in that order.
// A pixel some pass covers loses its top byte, as every blended pixel does;
// one no pass covers is left exactly as it was. kBlackOutline: the outline
// is black (as the game's overlay text always is).
template <bool kBlackOutline>
inline void OutlinedChunk(Pixel* d, const uint8_t* above, const uint8_t* here, const uint8_t* below,
                          const Colour& outline, const Colour& colour) {
  const __m128i right = LoadCoverage(here - 1);  // drawn one right: the coverage one to the left
  const __m128i down = LoadCoverage(above);
  const __m128i left = LoadCoverage(here + 1);
  const __m128i up = LoadCoverage(below);
  const __m128i own = LoadCoverage(here);
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(right, down), _mm_or_si128(left, up)), own);
  const __m128i untouched = _mm_cmpeq_epi16(any, _mm_setzero_si128());
  if (_mm_movemask_epi8(untouched) == 0xFFFF) return;  // a gap between letters
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4));
  __m128i px[3];
  Unpack(low, high, px);
  Pass<kBlackOutline>(px, right, outline);
  Pass<kBlackOutline>(px, down, outline);
  Pass<kBlackOutline>(px, left, outline);
  Pass<kBlackOutline>(px, up, outline);
  Pass<false>(px, own, colour);
  Store(d, low, high, px, untouched);
}

// Plain text over eight pixels: the colour at each pixel's coverage. A
// covered pixel loses its top byte; an uncovered one is left as it was.
inline void PlainChunk(Pixel* d, const uint8_t* here, const Colour& colour) {
  const __m128i own = LoadCoverage(here);
  const __m128i untouched = _mm_cmpeq_epi16(own, _mm_setzero_si128());
  if (_mm_movemask_epi8(untouched) == 0xFFFF) return;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4));
  __m128i px[3];
  Unpack(low, high, px);
  Pass<false>(px, own, colour);
  Store(d, low, high, px, untouched);
}

#else

// The three channels of eight pixels, red, green, blue.
struct Chunk {
  uint16_t ch[3][kLanes];
};

struct Colour {
  uint16_t ch[3];
};
inline Colour Lanes(Pixel p) {
  Colour out;
  out.ch[0] = static_cast<uint16_t>((p >> 16) & 0xFF);
  out.ch[1] = static_cast<uint16_t>((p >> 8) & 0xFF);
  out.ch[2] = static_cast<uint16_t>(p & 0xFF);
  return out;
}

inline void Pass(Chunk& px, const uint8_t* coverage, const Colour& colour) {
  uint16_t a[kLanes];
  for (int64_t i = 0; i < kLanes; ++i) a[i] = coverage[i];
  for (int k = 0; k < 3; ++k) {
    for (int64_t i = 0; i < kLanes; ++i) px.ch[k][i] = BlendChannel(px.ch[k][i], a[i], colour.ch[k]);
  }
}

inline void Load(Chunk& px, const Pixel* p) {
  for (int64_t i = 0; i < kLanes; ++i) {
    px.ch[0][i] = static_cast<uint16_t>((p[i] >> 16) & 0xFF);
    px.ch[1][i] = static_cast<uint16_t>((p[i] >> 8) & 0xFF);
    px.ch[2][i] = static_cast<uint16_t>(p[i] & 0xFF);
  }
}

// The outlined text's five passes over eight pixels: the outline colour
// drawn one pixel right, down, left and up, then the colour, in that order.
// A pixel some pass covers loses its top byte, as every blended pixel does;
// one no pass covers is left exactly as it was.
template <bool kBlackOutline>
inline void OutlinedChunk(Pixel* d, const uint8_t* above, const uint8_t* here, const uint8_t* below,
                          const Colour& outline, const Colour& colour) {
  Chunk px;
  Load(px, d);
  Pass(px, here - 1, outline);  // drawn one right: the coverage one to the left
  Pass(px, above, outline);     // one down
  Pass(px, here + 1, outline);  // one left
  Pass(px, below, outline);     // one up
  Pass(px, here, colour);
  for (int64_t i = 0; i < kLanes; ++i) {
    const uint32_t covered = static_cast<uint32_t>(here[i - 1] | above[i] | here[i + 1] | below[i] | here[i]);
    const Pixel blended = (Pixel{px.ch[0][i]} << 16) | (Pixel{px.ch[1][i]} << 8) | px.ch[2][i];
    d[i] = covered != 0 ? blended : d[i];
  }
}

// Plain text over eight pixels: the colour at each pixel's coverage. A
// covered pixel loses its top byte; an uncovered one is left as it was.
inline void PlainChunk(Pixel* d, const uint8_t* here, const Colour& colour) {
  Chunk px;
  Load(px, d);
  Pass(px, here, colour);
  for (int64_t i = 0; i < kLanes; ++i) {
    const Pixel blended = (Pixel{px.ch[0][i]} << 16) | (Pixel{px.ch[1][i]} << 8) | px.ch[2][i];
    d[i] = here[i] != 0 ? blended : d[i];
  }
}

#endif  // __SSE2__

template <bool kBlackOutline>
inline void OutlinedRowOf(Pixel* d, int64_t count, const uint8_t* above, const uint8_t* here, const uint8_t* below,
                          const Colour& outline, const Colour& colour) {
  int64_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    OutlinedChunk<kBlackOutline>(d + i, above + i, here + i, below + i, outline, colour);
  }
  if (i < count) {
    // The last few pixels go through a copy, so nothing past them is
    // touched; the copy's spare lanes are blended and dropped.
    Pixel tail[kLanes] = {};
    const auto rest = static_cast<size_t>(count - i);
    std::memcpy(tail, d + i, rest * sizeof(Pixel));
    OutlinedChunk<kBlackOutline>(tail, above + i, here + i, below + i, outline, colour);
    std::memcpy(d + i, tail, rest * sizeof(Pixel));
  }
}

// OutlinedChunk along `count` pixels of a row, eight at a time. The
// coverage rows are read from column -1 to `count` rounded up to a multiple
// of eight: the caller keeps that much margin around the text's coverage.
inline void OutlinedRowNarrow(Pixel* d, int64_t count, const uint8_t* above, const uint8_t* here, const uint8_t* below,
                              Pixel outline, Pixel colour) {
  const Colour outlineLanes = Lanes(outline);
  const Colour colourLanes = Lanes(colour);
  if ((outline & 0xFFFFFFu) == 0) {
    OutlinedRowOf<true>(d, count, above, here, below, outlineLanes, colourLanes);
  } else {
    OutlinedRowOf<false>(d, count, above, here, below, outlineLanes, colourLanes);
  }
}

#if KAVREN_COVERAGE_WIDE
// Whether the processor has AVX2 (asked once).
bool HasWideLanes();
// OutlinedRowNarrow sixteen pixels at a time, the last few through a mask;
// returns how many pixels it did (all). The coverage rows are read from
// column -1 to `count` rounded up to a multiple of sixteen, plus one. Only
// where HasWideLanes().
int64_t OutlinedRowWide(Pixel* d, int64_t count, const uint8_t* above, const uint8_t* here, const uint8_t* below,
                        Pixel outline, Pixel colour);
#endif

// OutlinedRowNarrow, sixteen pixels at a time where the processor can.
inline void OutlinedRow(Pixel* d, int64_t count, const uint8_t* above, const uint8_t* here, const uint8_t* below,
                        Pixel outline, Pixel colour) {
  int64_t done = 0;
#if KAVREN_COVERAGE_WIDE
  if (HasWideLanes()) done = OutlinedRowWide(d, count, above, here, below, outline, colour);
#endif
  if (done < count) {
    OutlinedRowNarrow(d + done, count - done, above + done, here + done, below + done, outline, colour);
  }
}

// PlainChunk along `count` pixels of a row, eight at a time. The coverage
// row is read up to `count` rounded up to a multiple of eight: the caller
// keeps that much margin after the text's coverage. Nothing past `count`
// pixels is touched.
inline void PlainRowNarrow(Pixel* d, int64_t count, const uint8_t* here, Pixel colour) {
  const Colour lanes = Lanes(colour);
  int64_t i = 0;
  for (; i + kLanes <= count; i += kLanes) PlainChunk(d + i, here + i, lanes);
  if (i < count) {
    Pixel tail[kLanes] = {};
    const auto rest = static_cast<size_t>(count - i);
    std::memcpy(tail, d + i, rest * sizeof(Pixel));
    PlainChunk(tail, here + i, lanes);
    std::memcpy(d + i, tail, rest * sizeof(Pixel));
  }
}

#if KAVREN_COVERAGE_WIDE
constexpr int64_t kWideLanes = kWidestLanes;
// PlainRowNarrow sixteen pixels at a time. Only where HasWideLanes().
void PlainRowWide(Pixel* d, int64_t count, const uint8_t* here, Pixel colour);
#endif

// PlainRowNarrow, sixteen pixels at a time where the processor can. The
// coverage row is read up to `count` rounded up to kWidestLanes.
inline void PlainRow(Pixel* d, int64_t count, const uint8_t* here, Pixel colour) {
#if KAVREN_COVERAGE_WIDE
  if (HasWideLanes()) {
    PlainRowWide(d, count, here, colour);
    return;
  }
#endif
  PlainRowNarrow(d, count, here, colour);
}

}  // namespace platform::coverage_blend
