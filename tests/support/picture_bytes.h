// Numbers written into made-up picture files, in either byte order.
#pragma once

#include <cstdint>
#include <string>

namespace picture_bytes {

inline void Put16Le(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32Le(std::string& b, uint32_t v) {
  Put16Le(b, v & 0xFFFF);
  Put16Le(b, v >> 16);
}
inline void Put16Be(std::string& b, uint32_t v) {
  b += static_cast<char>((v >> 8) & 0xFF);
  b += static_cast<char>(v & 0xFF);
}
inline void Put32Be(std::string& b, uint32_t v) {
  Put16Be(b, v >> 16);
  Put16Be(b, v & 0xFFFF);
}

}  // namespace picture_bytes
