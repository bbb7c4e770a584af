// The fixed table of handled packet names (see packet_table.cpp).
#pragma once

#include <vector>

#include "protocol/packet.h"

struct PacketRoute {
  const char* name;
  void (*handler)(const PacketFields&);  // null: accepted and ignored
};

const std::vector<PacketRoute>& PacketRoutes();
