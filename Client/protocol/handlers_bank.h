// Handlers of the bank chest: "bank" opens the window, "datacofr" brings
// the chest's contents.
#pragma once

#include "protocol/packet.h"

// "bank": shows the chest window modeless, without owner; its first showing
// loads it, which asks for the chest.
void HandleBank(const PacketFields& fields);
// "datacofr": 30 triples (item number, amount, durability) for chest slots
// 1 to 30, every field read before any is stored; then the window redraws
// (a window not open yet is loaded hidden, which asks for the chest again).
void HandleBankContents(const PacketFields& fields);
