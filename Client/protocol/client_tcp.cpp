#include "protocol/client_tcp.h"

#include <cstring>
#include <string>

#include "engine/ModINI.h"
#include "platform/clock.h"
#include "platform/forms.h"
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
  std::string buffer;
  size_t readOffset = 0;
  size_t scannedTo = 0;
};

ReceiveState& Receive() {
  static ReceiveState state;
  return state;
}

constexpr size_t kCompactAbove = 64 * 1024;
// A buffer that held a whole map keeps its capacity only up to this size
// once it is empty again.
constexpr size_t kKeepCapacity = 4 * 1024 * 1024;

void ClearReceiveBuffer() {
  ReceiveState& r = Receive();
  r.buffer.clear();
  if (r.buffer.capacity() > kKeepCapacity) r.buffer.shrink_to_fit();
  r.readOffset = 0;
  r.scannedTo = 0;
}

void CompactReceiveBuffer() {
  ReceiveState& r = Receive();
  if (r.readOffset == 0) return;
  if (r.readOffset >= r.buffer.size()) {
    ClearReceiveBuffer();
    return;
  }
  if (r.readOffset < kCompactAbove || r.readOffset < r.buffer.size() - r.readOffset) return;
  r.buffer.erase(0, r.readOffset);
  r.scannedTo -= r.readOffset;
  r.readOffset = 0;
}

platform::Socket& GameSocket() { return frmTobrel().Socket; }

// Cuts and dispatches every complete packet, in order. The state is read
// again after every handler: a handler that let messages run may have
// received, cut and dispatched more packets meanwhile, or emptied the buffer
// by reconnecting.
void CutAndDispatch() {
  ReceiveState& r = Receive();
  for (;;) {
    size_t from = r.scannedTo > r.readOffset ? r.scannedTo : r.readOffset;
    if (from >= r.buffer.size()) {
      r.scannedTo = r.buffer.size();
      break;
    }
    const char* base = r.buffer.data();
    const void* hit = std::memchr(base + from, PacketEndChar, r.buffer.size() - from);
    if (hit == nullptr) {
      r.scannedTo = r.buffer.size();
      break;
    }
    const size_t end = static_cast<size_t>(static_cast<const char*>(hit) - base);
    const size_t start = r.readOffset;
    r.readOffset = end + 1;
    r.scannedTo = r.readOffset;
    // Two PacketEnd in a row make an empty packet, which is skipped. The
    // dispatcher copies the packet before running anything, so the view
    // may point into the buffer.
    if (end > start) DispatchPacket(std::string_view(base + start, end - start));
  }
  CompactReceiveBuffer();
}

// A peer that sends more than any packet can hold without ending it.
void DropOversizedStream() {
  CloseSocket();
  std::string text =
      "La connexion au serveur a été fermée : il a envoyé plus de "_cp +
      platform::CStr(static_cast<int64_t>(kReceiveBufferCap >> 20)) +
      " Mo sans fin de paquet."_cp;
  platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation);
}

}  // namespace

void SetupSocketFromConfig() {
  ClearReceiveBuffer();
  const std::string file = platform::AppPath() + "\\Config\\IpConfig.ini";
  platform::Socket& socket = GameSocket();
  socket.RemoteHost = ReadIniValue("IPCONFIG", "IP", file);
  socket.RemotePort = platform::LngOf(ReadIniValue("IPCONFIG", "PORT", file));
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
  std::string data = GameSocket().GetData(bytesTotal < 0 ? 0 : bytesTotal);
  AcceptReceivedBytes(data);
}

void AcceptReceivedBytes(std::string_view bytes) {
  ReceiveState& r = Receive();
  r.buffer.append(bytes.data(), bytes.size());
  CutAndDispatch();
  if (r.buffer.size() - r.readOffset > kReceiveBufferCap) DropOversizedStream();
}

size_t PendingReceiveBytes() {
  ReceiveState& r = Receive();
  return r.buffer.size() - r.readOffset;
}
