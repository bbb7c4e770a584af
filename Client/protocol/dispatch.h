// The dispatcher of incoming packets. Each of the 111 names the client
// understands has one entry in a fixed table (packet_table.cpp), compared in
// the table's order without regard to letter case; the first match runs its
// handler. A name that matches none is ignored.
//
// A run-time error anywhere in the handling of a packet ends that packet and
// runs the error path: the "Erreur" box with the error's number, description
// and source, a second box naming the packet, then ShutdownClient.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/packet.h"

using PacketHandler = std::function<void(const PacketFields&)>;

// Splits one packet (without its PacketEnd) and runs its handler.
void DispatchPacket(std::string_view packet);
// The same for a packet handed over whole (a map's tiles are megabytes): its
// storage becomes the split packet's instead of being copied.
void DispatchPacket(platform::ByteBuffer&& packet);

// The names in the order the dispatcher compares them.
const std::vector<std::string>& HandledPacketNames();

// Whether a name (compared case-blind) has a handler of its own, as opposed
// to being accepted and ignored until its handler is built.
bool IsPacketHandled(std::string_view name);

// Replaces the handler of one of the table's names (case-blind) and returns
// the previous one; the name keeps its place in the order. Meant for tests
// that need a handler with a given behaviour. Raises error 5 for a name that
// is not in the table.
PacketHandler ReplacePacketHandler(std::string_view name, PacketHandler handler);

// Restores a replaced handler when it goes out of scope.
class ScopedPacketHandler {
 public:
  ScopedPacketHandler(std::string_view name, PacketHandler handler)
      : name_(name), previous_(ReplacePacketHandler(name, std::move(handler))) {}
  ~ScopedPacketHandler() { ReplacePacketHandler(name_, std::move(previous_)); }
  ScopedPacketHandler(const ScopedPacketHandler&) = delete;
  ScopedPacketHandler& operator=(const ScopedPacketHandler&) = delete;

 private:
  std::string name_;
  PacketHandler previous_;
};

// Shows the dispatcher's two error boxes for an error met while handling
// the packet named `packetName` (as received), then calls ShutdownClient.
void ReportDispatchError(int number, const std::string& description, const std::string& source,
                         std::string_view packetName);
