// A server that sends faster than handlers return, or sends packets made to
// cost memory: the receive step nests only so deep, holds only so many bytes
// in the packets being handled, and keeps every packet, in order.
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its allocator bypasses malloc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/memory.h"
#include "platform/pump.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "protocol/packet_handlers.h"
#include "protocol_fixture.h"

using testsupport::FramePacket;
using testsupport::PumpUntil;
using testsupport::ScriptedServer;

namespace {

// Bytes the program has allocated and not freed (what a server can make it
// hold), read the same way with or without the address sanitizer: the heap
// and the large buffers that have pages of their own.
size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  const size_t heap = __sanitizer_get_current_allocated_bytes();
#else
  const size_t heap = mallinfo2().uordblks;
#endif
  return heap + platform::MappedBufferBytes();
}

std::string MaxInfo(int serial, int maps) {
  return FramePacket("maxinfo", {"H" + std::to_string(serial), "1", "1", "1", "1", "1", std::to_string(maps), "1", "1",
                                 "1", "0", "99", "1", "1"});
}

// Each handled packet's serial and the depth it was handled at.
struct Handled {
  std::vector<int> serials;
  int deepest = 0;
  void Note(int serial) {
    serials.push_back(serial);
    deepest = std::max(deepest, ReceiveNestingDepth());
  }
  bool InOrder(int count) const {
    if (static_cast<int>(serials.size()) != count) return false;
    for (int i = 0; i < count; ++i) {
      if (serials[static_cast<size_t>(i)] != i) return false;
    }
    return true;
  }
};

using HostileStreamTest = ProtocolTest;

// Every handler receives the next packet while it runs, as a server that
// always has one more ready would make it: the step nests to its bound and no
// deeper, and the packets beyond wait in order.
TEST_F(HostileStreamTest, NestingStopsAtTheBoundAndKeepsTheOrder) {
  constexpr int kCount = 200;
  Handled handled;
  ScopedPacketHandler npchp("npchp", [&](const PacketFields& f) {
    const int serial = f.Long(1);
    handled.Note(serial);
    EXPECT_LE(ReceiveNestingDepth(), kMaxReceiveNesting);
    if (serial + 1 < kCount) AcceptReceivedBytes(FramePacket("npchp", {std::to_string(serial + 1)}));
    // This level's own fields are untouched by what ran inside it.
    EXPECT_EQ(f.Long(1), serial);
  });
  AcceptReceivedBytes(FramePacket("npchp", {"0"}));
  EXPECT_TRUE(handled.InOrder(kCount));
  EXPECT_EQ(handled.deepest, kMaxReceiveNesting);
  EXPECT_EQ(ReceiveNestingDepth(), 0);
  EXPECT_EQ(PendingReceiveBytes(), 0u);
}

// Feeds one "npchp" packet of `bytes` bytes (PacketEnd included) in the
// pieces a socket hands over, without holding the whole packet here.
void FeedLargePacket(int serial, size_t bytes, const std::string& piece) {
  std::string head = "npchp";
  head += FieldSeparatorChar;
  head += std::to_string(serial);
  head += FieldSeparatorChar;
  AcceptReceivedBytes(head);
  size_t left = bytes - head.size() - 1;
  while (left > 0) {
    const size_t n = std::min(left, piece.size());
    AcceptReceivedBytes(std::string_view(piece).substr(0, n));
    left -= n;
  }
  AcceptReceivedBytes(std::string(1, PacketEndChar));
}

// Large packets nest only while the packets being handled stay under the
// byte bound; the rest wait for an outer level, in order, and a level gives
// its storage back when it returns. The bound is lowered to 16 MiB: the rule
// is the same, and the test feeds 94 MiB instead of the 736 MiB it would
// need at the full bound. Packets stay above the 4 MiB of capacity the buffer
// may keep, so everything a case held is given back.
TEST_F(HostileStreamTest, LargePacketsNestOnlyUnderTheByteBound) {
  constexpr size_t kBound = size_t{16} << 20;
  struct LoweredBound {
    LoweredBound() { SetNestedPacketBytes(kBound); }
    ~LoweredBound() { SetNestedPacketBytes(kNestedPacketBytes); }
  } lowered;
  struct Case {
    const char* label;
    size_t packetBytes;
    int count;
    int deepest;
  };
  const Case cases[] = {
      {"5 MiB packets: three fit under the bound", size_t{5} << 20, 6, 3},
      {"packets at the bound: each waits for the one before", kBound, 4, 1},
  };
  const std::string piece(size_t{1} << 20, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Handled handled;
    const size_t before = LiveHeapBytes();
    size_t peak = before;
    ScopedPacketHandler npchp("npchp", [&](const PacketFields& f) {
      const int serial = f.Long(1);
      handled.Note(serial);
      peak = std::max(peak, LiveHeapBytes());
      if (serial + 1 < c.count) FeedLargePacket(serial + 1, c.packetBytes, piece);
      peak = std::max(peak, LiveHeapBytes());
    });
    FeedLargePacket(0, c.packetBytes, piece);
    EXPECT_TRUE(handled.InOrder(c.count));
    EXPECT_EQ(handled.deepest, c.deepest);
    // The packets being handled and the buffer, with its room to grow.
    EXPECT_LT(peak - before, kBound + 3 * c.packetBytes);
    EXPECT_LT(LiveHeapBytes(), before + (size_t{1} << 20));
  }
}

// "112258" followed by (nearly) 64 MiB of separators: the packet is held
// once while it is handled, no table of its fields is made, and nothing
// stays after.
TEST_F(HostileStreamTest, SeparatorFloodCostsItsOwnBytesOnly) {
  constexpr size_t kFlood = kReceiveBufferCap - 64;
  const size_t before = LiveHeapBytes();
  size_t during = 0;
  int handled = 0;
  const PacketHandler ignore = ReplacePacketHandler("112258", {});
  ReplacePacketHandler("112258", [&](const PacketFields& f) {
    ++handled;
    ignore(f);
    // A handler that reads a field far out does index that far, no further.
    EXPECT_EQ(f.View(100000), "");
    EXPECT_EQ(f.Count(), static_cast<int64_t>(kFlood) + 1);
    during = LiveHeapBytes();
  });
  {
    const std::string zeros(size_t{1} << 20, '\0');
    AcceptReceivedBytes("112258");
    for (size_t left = kFlood; left > 0;) {
      const size_t n = std::min(left, zeros.size());
      AcceptReceivedBytes(std::string_view(zeros).substr(0, n));
      left -= n;
    }
  }
  AcceptReceivedBytes(std::string(1, PacketEndChar));
  ReplacePacketHandler("112258", ignore);
  ASSERT_EQ(handled, 1);
  // The buffer (with its room to grow) and the handler's copy.
  EXPECT_LT(during - before, 3 * kFlood + (size_t{8} << 20));
  EXPECT_LT(LiveHeapBytes(), before + (size_t{1} << 20));
  EXPECT_EQ(PendingReceiveBytes(), 0u);
  EXPECT_TRUE(Boxes().empty());
}

// A large packet whose last piece also brings the start of the next ones:
// while it arrives the buffer grows by at most half again its bytes; while
// it is handled it is held once (the dispatcher takes the buffer's storage,
// it does not copy it); once it is handled, the buffer keeps only the bytes
// behind it, not the room the large one needed; and the packets that follow
// still arrive whole.
TEST_F(HostileStreamTest, ALargePacketsRoomIsGivenBackOnceHandled) {
  // Each packet as a short note (the large field's size, not its bytes, so
  // that the notes themselves hold no memory worth counting).
  std::vector<std::string> notes;
  size_t inLarge = 0;  // heap bytes while the large packet is handled
  ScopedPacketHandler npchp("npchp", [&](const PacketFields& f) {
    const std::string_view field = f.View(1);
    if (field.size() > (size_t{1} << 20)) inLarge = LiveHeapBytes();
    const bool same = field.find_first_not_of(field.empty() ? ' ' : field[0]) == std::string_view::npos;
    notes.push_back("npchp " + std::to_string(field.size()) + (same ? " same" : " mixed") + " " + f.Text(2));
  });
  size_t inSmall = 0;  // heap bytes while the first small packet after it is handled
  ScopedPacketHandler playerhp("playerhp", [&](const PacketFields& f) {
    notes.push_back("playerhp " + f.Text(1) + " " + f.Text(2));
    if (inSmall == 0) inSmall = LiveHeapBytes();
  });
  const std::string large = FramePacket("npchp", {std::string(size_t{12} << 20, 'x')});
  const std::string small = FramePacket("playerhp", {"7", "8"});
  const size_t half = size_t{1} << 19;
  const std::string next = FramePacket("npchp", {std::string(half, 'y')});
  struct Case {
    const char* label;
    std::string tail;  // arrives with the large packet's last bytes
    std::string rest;  // arrives afterwards
    size_t waiting;    // bytes of the tail still waiting after the large packet
    std::vector<std::string> notes;
  };
  const std::string largeNote = "npchp " + std::to_string(size_t{12} << 20) + " same ";
  const Case cases[] = {
      {"the next packet cut after its name", small.substr(0, 8), small.substr(8), 8, {largeNote, "playerhp 7 8"}},
      {"a whole packet, then one cut",
       small + small.substr(0, 3),
       small.substr(3),
       3,
       {largeNote, "playerhp 7 8", "playerhp 7 8"}},
      {"half a megabyte of the next packet",
       next.substr(0, half),
       next.substr(half),
       half,
       {largeNote, "npchp " + std::to_string(half) + " same "}},
  };
  constexpr size_t kPiece = 65536;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    notes.clear();
    notes.reserve(4);
    inSmall = 0;
    inLarge = 0;
    const size_t before = LiveHeapBytes();
    size_t arriving = before;  // the most held between two pieces
    size_t at = 0;
    for (; large.size() - at > kPiece; at += kPiece) {
      AcceptReceivedBytes(std::string_view(large).substr(at, kPiece));
      arriving = std::max(arriving, LiveHeapBytes());
    }
    AcceptReceivedBytes(large.substr(at) + c.tail);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], largeNote);
    EXPECT_LT(arriving - before, large.size() * 3 / 2 + (size_t{1} << 20));
    // The packet once, the bytes behind it and a little room: a copy for
    // the handler would hold it twice.
    ASSERT_NE(inLarge, 0u);
    EXPECT_LT(inLarge - before, large.size() + c.tail.size() + (size_t{1} << 20));
    EXPECT_EQ(PendingReceiveBytes(), c.waiting);
    // What stays is the waiting bytes and a little room, not the 12 MiB.
    EXPECT_LT(LiveHeapBytes(), before + c.tail.size() + (size_t{1} << 20));
    // A handler that runs for long (the game runs inside "ingame") does not
    // keep the large packet's room while it runs.
    if (inSmall != 0) {
      EXPECT_LT(inSmall, before + c.tail.size() + (size_t{1} << 20));
    }
    AcceptReceivedBytes(c.rest);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(PendingReceiveBytes(), 0u);
  }
  EXPECT_TRUE(Boxes().empty());
}

// The tiles of a 256 x 256 map are over two million short fields: the
// handler walks them without a table of their boundaries, which would cost
// twice the packet's own bytes, and every tile still gets its fields.
TEST_F(HostileStreamTest, AWholeMapsTilesAreReadWithoutATableOfTheirFields) {
  constexpr int kSide = 256;
  AcceptReceivedBytes(FramePacket("maxinfo", {"Kavren", "4", "5", "5", "2", "3", "1", "5", std::to_string(kSide - 1),
                                              std::to_string(kSide - 1), "2", "99", "2", "2"}));
  AcceptReceivedBytes(FramePacket("mapdatas", {"1", "Grande", "3", "0", "0", "0", "0", "0", "", "0", "0", "0", "0"}));
  ASSERT_TRUE(Boxes().empty());
  // Texts empty (a text would cost its tile a box), every number one digit
  // but the first tile's Under3Sheet and the last tile's Ground and Light.
  constexpr int kFields = kSide * kSide * 34;
  std::string packet = "maptiles";
  for (int i = 0; i < kFields; ++i) {
    packet += '\0';
    const int k = i % 34;
    if (k >= 13 && k <= 15) continue;
    packet += i == 33 ? "250" : i == kFields - 34 ? "-77" : i == kFields - 18 ? "123456" : "1";
  }
  packet += '\0';
  packet += PacketEndChar;
  size_t before = 0;
  size_t during = 0;
  const PacketHandler tiles = ReplacePacketHandler("maptiles", {});
  ReplacePacketHandler("maptiles", [&](const PacketFields& f) {
    tiles(f);
    during = LiveHeapBytes();
  });
  before = LiveHeapBytes();
  AcceptReceivedBytes(packet);
  ReplacePacketHandler("maptiles", tiles);
  ASSERT_TRUE(Boxes().empty()) << Boxes()[0].prompt;
  // The receive buffer and the dispatcher's copy of the packet; a field
  // table would add 4 bytes a field (more than the packet again).
  EXPECT_LT(during - before, 2 * packet.size() + (size_t{1} << 20));
  const TileRecord& first = Maps[1].Tiles(0, 0);
  const TileRecord& last = Maps[1].Tiles(kSide - 1, kSide - 1);
  EXPECT_EQ(first.Ground, 1);
  EXPECT_EQ(first.Under3Sheet, 250);
  EXPECT_EQ(last.Ground, -77);
  EXPECT_EQ(last.Light, 123456);
  EXPECT_EQ(last.Under3Sheet, 1);
  EXPECT_EQ(Maps[1].Tiles(kSide / 2, 7).Value3, 1);
  EXPECT_FALSE(Maps[1].Tiles(kSide / 2, 7).Texts.Held());
}

// 10 000 "maxinfo" through a real connection. The second batch is let
// through while the first packet's handler loads the maps, which lets
// messages run before each map: it is handled inside that handler, with
// every table resized under the loading. The rest follow as the server
// writes them.
TEST_F(HostileStreamTest, MaxInfoFloodDuringMapLoading) {
  constexpr int kCount = 10000;
  constexpr int kBatch = 25;
  Handled handled;
  bool overBound = false;
  ScopedPacketHandler maxinfo("maxinfo", [&](const PacketFields& f) {
    handled.Note(static_cast<int>(platform::LngOf(f.View(1).substr(1))));
    overBound = overBound || ReceiveNestingDepth() > kMaxReceiveNesting;
    HandleMaxInfo(f);
  });
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  // At the first message run inside a handler (the first map's), the second
  // batch is let through and waited for; the flood follows a gate of its own.
  bool opened = false, delivered = false;
  const platform::EventSourceId opener = platform::AddEventSource([&] {
    if (opened || ReceiveNestingDepth() == 0) return;
    opened = true;
    delivered = server.OpenGateAndDeliver();
    server.OpenGate();
  });
  server.Send(MaxInfo(0, 3));
  server.Gate();
  std::vector<std::string> second;
  for (int k = 1; k < kBatch; ++k) second.push_back(MaxInfo(k, 3));
  server.SendMerged(second);
  server.Gate();
  for (int i = kBatch; i < kCount; i += kBatch) {
    std::vector<std::string> packets;
    for (int k = i; k < i + kBatch && k < kCount; ++k) packets.push_back(MaxInfo(k, 3));
    server.SendMerged(packets);
    server.Delay(1);
  }
  const bool all = PumpUntil([&] { return handled.serials.size() >= static_cast<size_t>(kCount); }, 120000);
  platform::RemoveEventSource(opener);
  ASSERT_TRUE(all);
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(handled.InOrder(kCount));
  EXPECT_FALSE(overBound);
  EXPECT_GT(handled.deepest, 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(GameName, "H9999");
}

// Each packet is let through while the handler of the one before runs and
// lets messages run: every arrival comes inside the handler before it,
// until the bound; the one that arrives at the bound stays in the socket
// while that handler lets messages run, and is read when a level resumes.
TEST_F(HostileStreamTest, ArrivalsBeyondTheBoundWaitInTheSocket) {
  constexpr int kCount = kMaxReceiveNesting + 8;
  Handled handled;
  ScriptedServer server;
  bool delivered = true;
  bool handledAtTheBound = false;
  ScopedPacketHandler npchp("npchp", [&](const PacketFields& f) {
    const int serial = f.Long(1);
    handled.Note(serial);
    if (serial + 1 >= kCount) return;
    delivered = server.OpenGateAndDeliver() && delivered;
    const size_t before = handled.serials.size();
    if (ReceiveNestingDepth() < kMaxReceiveNesting) {
      PumpUntil([&] { return handled.serials.size() > before; }, 60000);
    } else {
      for (int i = 0; i < 3; ++i) platform::DoEvents();
      handledAtTheBound = handledAtTheBound || handled.serials.size() > before;
    }
  });
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  server.SendPacket("npchp", {"0"});
  for (int i = 1; i < kCount; ++i) {
    server.Gate();
    server.SendPacket("npchp", {std::to_string(i)});
  }
  ASSERT_TRUE(PumpUntil([&] { return handled.serials.size() >= static_cast<size_t>(kCount); }, 60000));
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(handled.InOrder(kCount));
  EXPECT_EQ(handled.deepest, kMaxReceiveNesting);
  EXPECT_FALSE(handledAtTheBound);
  EXPECT_EQ(PendingReceiveBytes(), 0u);
}

// 5 000 packets that each open a box, in one write: the ones that arrive
// under a box are handled there, the rest after it, each once and in order.
TEST_F(HostileStreamTest, BoxOpeningPacketsInOneWrite) {
  constexpr int kCount = 5000;
  Handled handled;
  bool overBound = false;
  ScopedPacketHandler prompt("prompt", [&](const PacketFields& f) {
    handled.Note(f.Long(1));
    overBound = overBound || ReceiveNestingDepth() > kMaxReceiveNesting;
    for (int i = 0; i < 3; ++i) platform::DoEvents();
    platform::MsgBox("Question " + f.Text(1), platform::vbYesNo);
  });
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  std::vector<std::string> packets;
  for (int i = 0; i < kCount; ++i) packets.push_back(FramePacket("prompt", {std::to_string(i)}));
  server.SendMerged(packets);
  ASSERT_TRUE(PumpUntil([&] { return handled.serials.size() >= static_cast<size_t>(kCount); }));
  EXPECT_TRUE(handled.InOrder(kCount));
  EXPECT_FALSE(overBound);
  EXPECT_EQ(Boxes().size(), static_cast<size_t>(kCount));
}

}  // namespace
