// The Windows-1252 code table and the compile-time conversion of UTF-8
// source literals (included by text.h; the run-time converters in text.cpp
// use the same table).
#pragma once

#include <cstddef>

namespace platform::detail {

// Characters of the bytes 0x80..0x9F. The five codes Windows-1252 leaves
// undefined map to the C1 control of the same number so that every byte
// survives a round trip through UTF-8.
inline constexpr char32_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char32_t Win1252ToCodePoint(unsigned char byte) {
  return (byte >= 0x80 && byte <= 0x9F) ? kWin1252High[byte - 0x80] : static_cast<char32_t>(byte);
}

// The Windows-1252 byte of a character, or -1 when it has none.
constexpr int CodePointToWin1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kWin1252High[i] == cp) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 character of s[at..end). On success stores the
// character and returns the number of bytes used; on an invalid or
// truncated sequence returns -(bytes of the longest valid prefix, at least 1)
// so that the caller can replace exactly that prefix.
constexpr int DecodeUtf8(const char* s, std::size_t at, std::size_t end, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  int length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    if (at + k >= end) return -k;
    const unsigned char c = byte(at + k);
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) return -k;
    cp = (cp << 6) | (c & 0x3F);
  }
  out = cp;
  return length;
}

// Deliberately never defined as constexpr: calling it during the
// compile-time conversion stops the build at the offending literal.
void ThisLiteralHasACharacterWithoutAWindows1252Code();
void ThisLiteralIsNotValidUtf8();

template <std::size_t N>
consteval Utf8Literal<N>::Utf8Literal(const char (&s)[N]) {
  const std::size_t end = N > 0 ? N - 1 : 0;  // the terminating zero is not text
  std::size_t at = 0;
  while (at < end) {
    char32_t cp = 0;
    const int used = DecodeUtf8(s, at, end, cp);
    if (used < 0) ThisLiteralIsNotValidUtf8();
    const int code = CodePointToWin1252(cp);
    if (code < 0) ThisLiteralHasACharacterWithoutAWindows1252Code();
    bytes[size++] = static_cast<char>(static_cast<unsigned char>(code));
    at += static_cast<std::size_t>(used);
  }
}

}  // namespace platform::detail
