#include "protocol/packet.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/vbruntime.h"

namespace {

void AppendSafe(std::string& out, std::string_view text) {
  size_t start = out.size();
  out.append(text);
  for (size_t i = start; i < out.size(); ++i) {
    if (out[i] == FieldSeparatorChar || out[i] == PacketEndChar) out[i] = '?';
  }
}

// A text field ends at its first code 0: what follows is the unwritten rest
// of a fixed-length text, not something the player typed.
std::string_view UpToCodeZero(std::string_view text) {
  const size_t zero = text.find(FieldSeparatorChar);
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string_view TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string_view();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

PacketBuilder::PacketBuilder(std::string_view name) { AppendSafe(text_, name); }

PacketBuilder& PacketBuilder::Text(std::string_view text) {
  text_ += FieldSeparatorChar;
  AppendSafe(text_, UpToCodeZero(text));
  return *this;
}

PacketBuilder& PacketBuilder::TrimmedText(std::string_view text) { return Text(TrimSpaces(UpToCodeZero(text))); }

PacketBuilder& PacketBuilder::Number(int64_t value) {
  text_ += FieldSeparatorChar;
  text_ += platform::CStr(value);
  return *this;
}

std::string PacketBuilder::Finish() && {
  text_ += FieldSeparatorChar;
  text_ += PacketEndChar;
  return std::move(text_);
}

std::string PacketBuilder::Finish() const& {
  std::string packet = text_;
  packet += FieldSeparatorChar;
  packet += PacketEndChar;
  return packet;
}

std::string SafeFieldText(std::string_view text) {
  std::string out;
  AppendSafe(out, text);
  return out;
}

void PacketFields::Assign(std::string_view packet) {
  packet_.assign(packet.data(), packet.size());
  fields_.clear();
  const char* const begin = packet_.data();
  const char* const end = begin + packet_.size();
  const char* start = begin;  // first byte of the field being read
  const char* p = begin;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the map's tiles come as hundreds of thousands
  // of short fields, where a search call per field would cost more than
  // the bytes themselves.
  const __m128i zero = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
    while (mask != 0) {
      const char* sep = p + __builtin_ctz(mask);
      fields_.emplace_back(start, static_cast<size_t>(sep - start));
      start = sep + 1;
      mask &= mask - 1;
    }
  }
#endif
  // The rest (all of a short packet) byte by byte.
  for (; p < end; ++p) {
    if (*p == FieldSeparatorChar) {
      fields_.emplace_back(start, static_cast<size_t>(p - start));
      start = p + 1;
    }
  }
  fields_.emplace_back(start, static_cast<size_t>(end - start));
}

std::string_view PacketFields::View(int64_t index) const {
  if (index < 0 || index >= Count()) platform::Raise(platform::ErrSubscript);
  return fields_[static_cast<size_t>(index)];
}

std::string PacketFields::Trimmed(int64_t index) const { return std::string(TrimSpaces(View(index))); }

double PacketFields::Number(int64_t index) const { return platform::Val(View(index)); }

int32_t PacketFields::Long(int64_t index) const { return platform::LngOf(View(index)); }

int16_t PacketFields::Integer(int64_t index) const { return platform::IntOf(View(index)); }

uint8_t PacketFields::Byte(int64_t index) const { return platform::ByteOf(View(index)); }
