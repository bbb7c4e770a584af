/*
 * Builds framed packets and takes them apart again: NextPacket cuts one packet out of a growing
 * byte stream, and SplitPacketFields turns that piece into its name and fields.
 */
#include "wire/packet_wire.h"

#include "protocol/packet.h"

namespace wire {

std::string FramePacket(std::string_view name, const std::vector<std::string>& fields) {
  std::string packet(name);
  for (const std::string& field : fields) {
    packet += FieldSeparatorChar;
    packet += field;
  }
  packet += FieldSeparatorChar;
  packet += PacketEndChar;
  return packet;
}

std::vector<std::string> SplitPacketFields(std::string_view packet) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t pos = packet.find(FieldSeparatorChar, start);
    if (pos == std::string_view::npos) {
      fields.emplace_back(packet.substr(start));
      break;
    }
    fields.emplace_back(packet.substr(start, pos - start));
    start = pos + 1;
  }
  // Drops one empty piece at most: "A", 0, 0 splits into "A", "", "" and keeps one empty field,
  // while an empty packet still yields an empty name.
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  return fields;
}

std::optional<std::string_view> NextPacket(std::string_view bytes, size_t& offset) {
  if (offset > bytes.size()) return std::nullopt;
  const size_t end = bytes.find(PacketEndChar, offset);
  if (end == std::string_view::npos) return std::nullopt;
  // A view into the caller's bytes, valid only while they stay unchanged.
  const std::string_view packet = bytes.substr(offset, end - offset);
  offset = end + 1;
  return packet;
}

}  // namespace wire
