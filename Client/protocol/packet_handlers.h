// Handlers of incoming packets, one per handled name. Each reads its fields
// by number from the packet; a missing field or a number out of range raises
// a run-time error, which the dispatcher reports.
//
// Adding a handler: define it in the file of its packet family, declare it
// here and put it on its name's line in packet_table.cpp.
#pragma once

#include "protocol/packet.h"

// "maxinfo": the game's name and the 13 limits; re-creates every table.
void HandleMaxInfo(const PacketFields& fields);
// "serverresults": answers "verifclient", checks the client version (a
// different one starts the updater and ends the client) and writes the
// server chooser's result texts.
void HandleServerResults(const PacketFields& fields);
