// Packets as a game server frames them: the name, every field preceded by
// the separator byte 0, one more 0 and the end byte 0xED. Nothing is
// replaced or converted, so a test can also build broken packets; a server
// that keeps its texts in another encoding converts each field itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

std::string FramePacket(std::string_view name, const std::vector<std::string>& fields = {});

// Splits the bytes of one packet (without its end byte) into fields the way
// the client does: at every byte 0, the trailing empty field of the closing
// separator dropped. The name is the first field.
std::vector<std::string> SplitPacketFields(std::string_view packetWithoutEnd);

// The next whole packet of `bytes` that starts at `offset`, without its end
// byte; `offset` moves past the end byte. Nothing (and `offset` unchanged)
// while the packet's end byte has not arrived.
std::optional<std::string_view> NextPacket(std::string_view bytes, size_t& offset);

}  // namespace wire
