#include "protocol/packet.h"

#include <cstring>

#include "platform/vbruntime.h"

namespace {

void AppendSafe(std::string& out, std::string_view text) {
  size_t start = out.size();
  out.append(text);
  for (size_t i = start; i < out.size(); ++i) {
    if (out[i] == FieldSeparatorChar || out[i] == PacketEndChar) out[i] = '?';
  }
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
  AppendSafe(text_, text);
  return *this;
}

PacketBuilder& PacketBuilder::TrimmedText(std::string_view text) { return Text(TrimSpaces(text)); }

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
  const char* begin = packet_.data();
  const char* end = begin + packet_.size();
  const char* start = begin;
  for (;;) {
    const void* hit = std::memchr(start, FieldSeparatorChar, static_cast<size_t>(end - start));
    if (hit == nullptr) {
      fields_.emplace_back(start, static_cast<size_t>(end - start));
      return;
    }
    const char* sep = static_cast<const char*>(hit);
    fields_.emplace_back(start, static_cast<size_t>(sep - start));
    start = sep + 1;
  }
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
