// Text at the edges: game text is Windows-1252 bytes held in std::string (one
// byte one character, as in packets, INI and map files); UTF-8 is used only
// for fonts, typed input and file names on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Windows-1252 -> UTF-8. The five undefined codes (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same number, so the round trip is exact.
std::string Win1252ToUtf8(std::string_view cp);
// UTF-8 -> Windows-1252; a character with no Windows-1252 code, and each
// broken UTF-8 sequence (a stray byte, a cut or overlong sequence, a
// surrogate), becomes one `replacement`.
std::string Utf8ToWin1252(std::string_view utf8, char replacement = '?');

// Case-blind comparison that knows the Windows-1252 letters (é == É).
char Win1252Upper(char c);
char Win1252Lower(char c);
bool EqualsNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, comparing upper-cased bytes.
int CompareNoCase(std::string_view a, std::string_view b);

namespace detail {
// Compile-time UTF-8 -> Windows-1252 conversion of a source literal. An
// unmappable character is a compile error.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  std::size_t size = 0;
  consteval Utf8Literal(const char (&s)[N]);  // defined in text_literal.inl
};
}  // namespace detail

}  // namespace platform

#include "platform/text_literal.inl"

// "Destruction des données de jeu..."_cp : the literal as Windows-1252 bytes.
// The source file stays UTF-8; the conversion happens at compile time.
template <platform::detail::Utf8Literal L>
const std::string& operator""_cp() {
  static const std::string converted(L.bytes, L.size);
  return converted;
}
