// Windows-1252 <-> UTF-8 at the edges, and case-blind comparison that knows
// the accented letters of Windows-1252.
#include "platform/text.h"

namespace platform {

namespace {

// Picks the shortest UTF-8 form for the code point: the lead byte holds the top bits and each
// following byte six more. For U+20AC the third branch gives 0xE2, 0x82, 0xAC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Win1252ToUtf8(std::string_view cp) {
  std::string out;
  out.reserve(cp.size() + cp.size() / 2);
  for (char c : cp) AppendUtf8(out, detail::Win1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToWin1252(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t cp = 0;
    // The sign tells success from failure and the size is the number of bytes to step over in both
    // cases, so a result of 0 would keep the loop at the same place.
    int used = detail::DecodeUtf8(utf8.data(), at, utf8.size(), cp);
    if (used < 0) {
      // One replacement for the longest broken prefix, then carry on.
      out.push_back(replacement);
      at += static_cast<size_t>(-used);
      continue;
    }
    int code = detail::CodePointToWin1252(cp);
    out.push_back(code < 0 ? replacement : static_cast<char>(static_cast<unsigned char>(code)));
    at += static_cast<size_t>(used);
  }
  return out;
}

// Most pairs lie 0x20 apart. The range stops at 0xFE because ÿ (0xFF) would land on 0xDF, which is
// ß; its capital is 0x9F, handled in the switch.
char Win1252Upper(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 0x20);  // à..þ, not ÷
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // š
    case 0x9C: return static_cast<char>(0x8C);  // œ
    case 0x9E: return static_cast<char>(0x8E);  // ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ
    default: return c;
  }
}

char Win1252Lower(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 0x20);
  // 0xDF (ß) is already a small letter and stays outside the range.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 0x20);  // À..Þ, not ×
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

// One byte is one character here, so texts of different lengths can never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Win1252Upper(a[i]) != Win1252Upper(b[i])) return false;
  return true;
}

// Upper-casing decides the order too: '_' (0x5F) sorts after every ASCII letter. The casts to
// unsigned char put accented letters after ASCII even where char is signed. When one text is the
// beginning of the other, the shorter comes first.
int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int x = static_cast<unsigned char>(Win1252Upper(a[i]));
    const int y = static_cast<unsigned char>(Win1252Upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
