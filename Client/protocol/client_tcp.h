// The one TCP connection to the game server: set-up from the settings,
// connecting, sending, and the receive step that cuts the incoming bytes into
// packets and hands each to the dispatcher. Everything runs on the window
// thread; the socket is frmTobrel().Socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/packet.h"

// Empties the receive buffer and points the socket at [IPCONFIG] "IP" and
// "PORT" of Config\IpConfig.ini (as read; an empty port reads as 0).
void SetupSocketFromConfig();

// Connects to the socket's current host and port, letting window messages
// run for up to 3000 ms. True when connected. Called while connected, it
// returns true at once without reconnecting.
bool OpenConnection();

bool IsSocketConnected();

// Closes the socket and drops whatever part of a packet was waiting.
void CloseSocket();

// Sends one finished packet (separators and PacketEnd included) and then
// lets window messages run once; when not connected the packet is dropped
// without a word.
void SendPacket(std::string_view packet);

// The data-arrival step: reads the waiting bytes from the socket, then cuts
// and dispatches every complete packet in arrival order. It may be entered
// again from inside a handler that lets messages run; the outer call then
// continues with whatever the nested one left.
//
// The nesting is bounded (kMaxReceiveNesting, kNestedPacketBytes): an
// arrival that would go deeper is left in the socket, and a packet that would
// nest past the byte bound stays first in the buffer; either is taken, in
// order, as soon as an outer level's handler returns.
void ReceiveBytes(int32_t bytesTotal);

// The cutting half of ReceiveBytes, for bytes that have already been read.
// While the step may not go deeper (ReceiveStepIsHeld) the bytes are only
// appended; the level that resumes cuts them.
void AcceptReceivedBytes(std::string_view bytes);

// Bytes of incomplete packets waiting in the receive buffer.
size_t PendingReceiveBytes();

// Packets of the receive step being handled right now, one per level (0
// outside any handler).
int ReceiveNestingDepth();

// True while a new arrival may not be cut: the step is at its deepest
// level, or a packet waits first in the buffer for an outer level. A source
// of bytes other than the socket (tests) keeps its bytes meanwhile, as the
// socket does.
bool ReceiveStepIsHeld();

// How many packets may be handled inside one another. The deepest chain the
// game itself makes is six: "loginok" lets messages run, "maxinfo" is
// handled there and loads the maps, "ingame" arrives meanwhile and runs the
// in-game loop, a game packet opens a box or sends, a packet handled under
// the box sends again. Two more levels leave room for a box opened under a
// box. Each level costs one packet and a few kilobytes of stack, so a
// server that sends faster than handlers return can no longer exhaust the
// stack; it only waits.
inline constexpr int kMaxReceiveNesting = 8;

// A packet is handled inside others only while the packets being handled,
// its own included, hold at most this many bytes (the outermost is always
// handled). Three map-tiles packets of the largest map fit; ten levels of
// 64 MiB packets would otherwise hold 640 MiB.
inline constexpr size_t kNestedPacketBytes = size_t{64} << 20;

// The byte bound in force: kNestedPacketBytes unless lowered. Tests lower it
// to show the rule with packets of a few megabytes: at the full bound every
// byte they feed is copied into fresh memory several times, which takes
// minutes under the address sanitizer on a busy machine.
size_t NestedPacketBytes();
void SetNestedPacketBytes(size_t bytes);

// The receive buffer never holds more than this many bytes of packets not
// yet complete. The largest packet the server sends, the tiles of a whole
// map, is at most 256 x 256 tiles (tile positions are bytes) of 34 fields:
// about 16.5 MiB with every number at its widest, which leaves the three
// texts of every tile well over 200 bytes. A peer that sends more than this
// without ending a packet is not a game server; the connection is closed.
inline constexpr size_t kReceiveBufferCap = size_t{64} << 20;
