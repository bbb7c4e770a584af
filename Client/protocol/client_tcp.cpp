#include "protocol/client_tcp.h"

#include <cstring>
#include <limits>
#include <string>

#include "engine/ModINI.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/dispatch.h"
#include "windows/frmTobrel.h"

namespace {

// How long OpenConnection waits for the connection, in milliseconds.
constexpr int64_t kConnectWaitMs = 3000;

// The receive buffer: bytes from `readOffset` on are not cut yet, and no
// PacketEnd lies between `readOffset` and `scannedTo`, so a packet that
// arrives in many pieces is searched once, not once per piece. Cut packets
// are skipped by moving `readOffset`; the consumed front is dropped when it
// is everything, or when it outgrows the rest (each byte is moved at most a
// bounded number of times: cutting stays linear in the bytes received).
struct ReceiveState {
  platform::ByteBuffer buffer;
  size_t readOffset = 0;
  size_t scannedTo = 0;
  // Packets being handled, one per level, and their bytes together.
  int depth = 0;
  size_t heldBytes = 0;
  // Set by a level that left the first packet of the buffer for an outer
  // one (it would nest past kNestedPacketBytes): that level and deeper ones
  // cut nothing until a handler of a shallower level returns.
  int waitingFrom = std::numeric_limits<int>::max();
  // A data arrival was left in the socket while the step was held; the
  // level that resumes reads it.
  bool leftInSocket = false;
  size_t nestedPacketBytes = kNestedPacketBytes;
};

ReceiveState& Receive() {
  static ReceiveState state;
  return state;
}

constexpr size_t kCompactAbove = 64 * 1024;
// Packets from this size on are handed to the dispatcher in the buffer's
// storage when few bytes follow them.
constexpr size_t kHandOverFrom = size_t{1} << 20;
// A buffer that held a whole map keeps its capacity only up to this size
// once it is empty again.
constexpr size_t kKeepCapacity = 4 * 1024 * 1024;

void ClearReceiveBuffer() {
  ReceiveState& r = Receive();
  r.buffer.Clear();
  if (r.buffer.Capacity() > kKeepCapacity) r.buffer.Free();
  r.readOffset = 0;
  r.scannedTo = 0;
  r.waitingFrom = std::numeric_limits<int>::max();
  r.leftInSocket = false;
}

// After a large packet has been cut, when the bytes that came after it are
// few: they move to a buffer of their own size, and the room the large one
// needed goes back instead of staying for the rest of the session. True
// when it did.
bool GiveBackLargeRoom(ReceiveState& r) {
  const size_t rest = r.buffer.Size() - r.readOffset;
  if (r.readOffset == 0 || r.buffer.Capacity() <= kKeepCapacity || rest > r.buffer.Capacity() / 4) return false;
  platform::ByteBuffer kept;
  kept.Append(r.buffer.View().substr(r.readOffset));
  r.buffer = std::move(kept);
  r.scannedTo = r.scannedTo > r.readOffset ? r.scannedTo - r.readOffset : 0;
  r.readOffset = 0;
  return true;
}

// Drops the bytes already cut. Called before more bytes are appended, so a
// packet handled further up the stack (its handler holds a copy) does not
// keep the buffer at its size while nested arrivals come in.
void CompactReceiveBuffer() {
  ReceiveState& r = Receive();
  if (r.readOffset == 0) return;
  if (r.readOffset >= r.buffer.Size()) {
    r.buffer.Clear();
    if (r.buffer.Capacity() > kKeepCapacity) r.buffer.Free();
    r.readOffset = 0;
    r.scannedTo = 0;
    return;
  }
  if (GiveBackLargeRoom(r)) return;
  if (r.readOffset < kCompactAbove || r.readOffset < r.buffer.Size() - r.readOffset) return;
  r.buffer.EraseFront(r.readOffset);
  r.scannedTo -= r.readOffset;
  r.readOffset = 0;
}

bool IsHeld(const ReceiveState& r) { return r.depth >= kMaxReceiveNesting || r.depth >= r.waitingFrom; }

platform::Socket& GameSocket() { return frmTobrel().Socket; }

void DropOversizedStream();

// Counts a packet as being handled for as long as its handler runs.
struct HandlingLevel {
  ReceiveState& r;
  size_t bytes;
  HandlingLevel(ReceiveState& state, size_t size) : r(state), bytes(size) {
    ++r.depth;
    r.heldBytes += bytes;
  }
  ~HandlingLevel() {
    --r.depth;
    r.heldBytes -= bytes;
    // Whatever a deeper level left waiting is this level's to decide now.
    r.waitingFrom = std::numeric_limits<int>::max();
  }
};

// Cuts and dispatches every complete packet, in order. The state is read
// again after every handler: a handler that let messages run may have
// received, cut and dispatched more packets meanwhile, or emptied the buffer
// by reconnecting.
void CutAndDispatch() {
  ReceiveState& r = Receive();
  for (;;) {
    size_t from = r.scannedTo > r.readOffset ? r.scannedTo : r.readOffset;
    const void* hit = nullptr;
    if (from < r.buffer.Size()) hit = std::memchr(r.buffer.Data() + from, PacketEndChar, r.buffer.Size() - from);
    if (hit == nullptr) {
      r.scannedTo = r.buffer.Size();
      // An arrival left in the socket while this level's handler ran deeper
      // levels comes next, behind everything already in the buffer.
      if (r.leftInSocket) {
        r.leftInSocket = false;
        std::string more = GameSocket().GetData();
        if (!more.empty()) {
          CompactReceiveBuffer();
          r.buffer.Append(more);
          continue;
        }
      }
      if (r.buffer.Size() - r.readOffset > kReceiveBufferCap) {
        DropOversizedStream();
        return;
      }
      break;
    }
    const char* base = r.buffer.Data();
    const size_t end = static_cast<size_t>(static_cast<const char*>(hit) - base);
    const size_t start = r.readOffset;
    const size_t size = end - start;
    // Two PacketEnd in a row make an empty packet, which is skipped.
    if (size == 0) {
      r.readOffset = r.scannedTo = end + 1;
      continue;
    }
    // Too large to be handled inside the packets being handled now: it stays
    // first in the buffer for the level whose handler returns next.
    if (r.depth > 0 && r.heldBytes + size > r.nestedPacketBytes) {
      r.scannedTo = start;
      r.waitingFrom = r.depth;
      break;
    }
    r.readOffset = r.scannedTo = end + 1;
    HandlingLevel level(r, size);
    const size_t after = r.buffer.Size() - r.readOffset;
    if (size >= kHandOverFrom && after <= size / 4) {
      // A large packet with little behind it (a map's tiles) is handed to
      // the dispatcher in the storage it arrived in, not copied: it is held
      // once while its handler runs. The bytes behind it move to a buffer of
      // their own; the packet's storage is cut to its size, so that it
      // holds no more than the bytes the nesting bound counts.
      platform::ByteBuffer rest;
      rest.Append(r.buffer.View().substr(r.readOffset));
      platform::ByteBuffer packet = std::move(r.buffer);
      r.buffer = std::move(rest);
      r.readOffset = r.scannedTo = 0;
      packet.Resize(end);
      packet.EraseFront(start);
      packet.ShrinkToFit();
      DispatchPacket(std::move(packet));
      continue;
    }
    if (size <= kCompactAbove && r.buffer.Capacity() > kKeepCapacity) {
      // The first small packet after a large one: its handler may run for
      // long (the whole game runs inside "ingame"), so the large one's room
      // is given back now, not when the next bytes arrive.
      const std::string packet(base + start, size);
      GiveBackLargeRoom(r);
      DispatchPacket(packet);
      continue;
    }
    // The dispatcher copies the packet before running anything, so the view
    // may point into the buffer.
    DispatchPacket(std::string_view(base + start, size));
  }
  CompactReceiveBuffer();
}

// A peer that sends more than any packet can hold without ending it.
void DropOversizedStream() {
  CloseSocket();
  std::string text = "La connexion au serveur a été fermée : il a envoyé plus de "_cp +
                     platform::CStr(static_cast<int64_t>(kReceiveBufferCap >> 20)) + " Mo sans fin de paquet."_cp;
  platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation);
}

}  // namespace

void SetupSocketFromConfig() {
  ClearReceiveBuffer();
  const std::string file = platform::AppPath() + "\\Config\\IpConfig.ini";
  platform::Socket& socket = GameSocket();
  socket.RemoteHost = ReadIniValue("IPCONFIG", "IP", file);
  socket.RemotePort = ReadIniNumber("IPCONFIG", "PORT", file, [](const std::string& v) { return platform::LngOf(v); });
}

bool OpenConnection() {
  if (IsSocketConnected()) return true;
  const int64_t start = platform::GetTickCount();
  platform::Socket& socket = GameSocket();
  socket.Close();
  // Whatever part of a packet the last connection left belongs to no packet
  // of the new one.
  ClearReceiveBuffer();
  socket.Connect();
  for (;;) {
    const int64_t now = platform::GetTickCount();
    if (IsSocketConnected() || now > start + kConnectWaitMs) break;
    platform::DoEvents();
  }
  return IsSocketConnected();
}

bool IsSocketConnected() { return GameSocket().State() == platform::Socket::Connected; }

void CloseSocket() {
  GameSocket().Close();
  ClearReceiveBuffer();
}

void SendPacket(std::string_view packet) {
  if (!IsSocketConnected()) return;
  GameSocket().SendData(packet);
  platform::DoEvents();
}

void ReceiveBytes(int32_t bytesTotal) {
  ReceiveState& r = Receive();
  if (IsHeld(r)) {
    // The bytes stay in the socket (which stops reading from the network
    // once enough wait there), in order, for the level that resumes.
    r.leftInSocket = true;
    return;
  }
  std::string data = GameSocket().GetData(bytesTotal < 0 ? 0 : bytesTotal);
  AcceptReceivedBytes(data);
}

void AcceptReceivedBytes(std::string_view bytes) {
  ReceiveState& r = Receive();
  CompactReceiveBuffer();
  r.buffer.Append(bytes);
  if (IsHeld(r)) return;
  CutAndDispatch();
}

size_t PendingReceiveBytes() {
  ReceiveState& r = Receive();
  return r.buffer.Size() - r.readOffset;
}

int ReceiveNestingDepth() { return Receive().depth; }

size_t NestedPacketBytes() { return Receive().nestedPacketBytes; }

void SetNestedPacketBytes(size_t bytes) { Receive().nestedPacketBytes = bytes; }

bool ReceiveStepIsHeld() { return IsHeld(Receive()); }
