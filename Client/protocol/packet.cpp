#include "protocol/packet.h"

#include <algorithm>
#include <cstdint>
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

std::string PacketBuilder::FinishWithoutClosingSeparator() const { return text_ + PacketEndChar; }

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

namespace {

// Packets larger than this give their storage back when released.
constexpr size_t kKeepPacketBytes = 64 * 1024;

}  // namespace

void PacketFields::Assign(std::string_view packet) {
  ends_.clear();
  scanned_ = 0;
  indexed_ = false;
  count_ = -1;
  packet_.Clear();
  if (packet.size() >= UINT32_MAX) platform::Raise(platform::ErrOutOfMemory);
  packet_.Append(packet);
}

void PacketFields::Take(platform::ByteBuffer&& packet) {
  if (packet.Size() >= UINT32_MAX) platform::Raise(platform::ErrOutOfMemory);
  ends_.clear();
  scanned_ = 0;
  indexed_ = false;
  count_ = -1;
  packet_ = std::move(packet);
}

void PacketFields::Release() {
  packet_.Clear();
  ends_.clear();
  if (packet_.Capacity() > kKeepPacketBytes) packet_.Free();
  if (ends_.capacity() * sizeof(uint32_t) > kKeepPacketBytes) std::vector<uint32_t>().swap(ends_);
  scanned_ = 0;
  indexed_ = false;
  count_ = -1;
}

void PacketFields::IndexUpTo(int64_t index) const {
  const char* const begin = packet_.Data();
  const size_t size = packet_.Size();
  while (!indexed_ && static_cast<int64_t>(ends_.size()) <= index) {
    const char* p = begin + scanned_;
    const char* const end = begin + size;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the map's tiles come as hundreds of thousands
    // of short fields, where a search call per field would cost more than
    // the bytes themselves. A block may index up to 15 fields beyond the one
    // asked for.
    if (end - p >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
      while (mask != 0) {
        ends_.push_back(static_cast<uint32_t>(p - begin) + static_cast<uint32_t>(__builtin_ctz(mask)));
        mask &= mask - 1;
      }
      scanned_ += 16;
      continue;
    }
#endif
    // The rest (all of a short packet) byte by byte.
    if (p < end) {
      if (*p == FieldSeparatorChar) ends_.push_back(static_cast<uint32_t>(scanned_));
      ++scanned_;
      continue;
    }
    ends_.push_back(static_cast<uint32_t>(size));
    indexed_ = true;
  }
}

int64_t PacketFields::Count() const {
  if (indexed_) return static_cast<int64_t>(ends_.size());
  if (count_ < 0) {
    // Counted, not indexed: asking how many fields there are costs no memory.
    const char* const begin = packet_.Data();
    const int64_t rest = static_cast<int64_t>(std::count(begin + scanned_, begin + packet_.Size(), FieldSeparatorChar));
    count_ = static_cast<int64_t>(ends_.size()) + rest + 1;
  }
  return count_;
}

std::string_view PacketFields::View(int64_t index) const {
  if (index < 0) platform::Raise(platform::ErrSubscript);
  IndexUpTo(index);
  if (index >= static_cast<int64_t>(ends_.size())) platform::Raise(platform::ErrSubscript);
  const size_t i = static_cast<size_t>(index);
  const size_t start = i == 0 ? 0 : size_t{ends_[i - 1]} + 1;
  return std::string_view(packet_.Data() + start, ends_[i] - start);
}

PacketFields::Cursor PacketFields::FieldsFrom(int64_t first) const {
  const char* const end = packet_.Data() + packet_.Size();
  if (first == 0) return Cursor(packet_.Data(), end, false);
  // Field first - 1 is read for where it ends (error 9 when the packet does
  // not have it); only the fields up to it are indexed.
  View(first - 1);
  const size_t previousEnd = ends_[static_cast<size_t>(first - 1)];
  if (previousEnd >= packet_.Size()) platform::Raise(platform::ErrSubscript);
  return Cursor(packet_.Data() + previousEnd + 1, end, false);
}

std::string_view PacketFields::Cursor::Next() {
  if (done_) platform::Raise(platform::ErrSubscript);
  const char* p = at_;
  // Most fields are a few digits: a plain loop finds their end sooner than a
  // search call would.
  while (p != end_ && *p != FieldSeparatorChar) ++p;
  const std::string_view field(at_, static_cast<size_t>(p - at_));
  if (p == end_) {
    done_ = true;
  } else {
    at_ = p + 1;
  }
  return field;
}

std::string PacketFields::Trimmed(int64_t index) const { return std::string(TrimSpaces(View(index))); }

double PacketFields::Number(int64_t index) const { return platform::Val(View(index)); }

double PacketFields::StrictNumber(int64_t index) const {
  const std::string_view core = TrimSpaces(View(index));
  size_t i = 0;
  if (i < core.size() && (core[i] == '+' || core[i] == '-')) ++i;
  bool anyDigit = false, seenPoint = false;
  for (; i < core.size(); ++i) {
    if (core[i] >= '0' && core[i] <= '9') {
      anyDigit = true;
    } else if (core[i] == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit || i != core.size()) platform::Raise(platform::ErrTypeMismatch);
  return platform::Val(core);
}

int32_t PacketFields::Long(int64_t index) const { return platform::LngOf(View(index)); }

int16_t PacketFields::Integer(int64_t index) const { return platform::IntOf(View(index)); }

uint8_t PacketFields::Byte(int64_t index) const { return platform::ByteOf(View(index)); }
