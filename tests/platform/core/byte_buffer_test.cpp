#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace {

using platform::ByteBuffer;

// A byte that tells its own position, so a byte moved to the wrong place
// or lost shows.
char ByteAt(size_t i) { return static_cast<char>((i * 131 + i / 4096) & 0xFF); }

std::string Pattern(size_t from, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = ByteAt(from + i);
  return s;
}

bool HoldsPattern(const ByteBuffer& b, size_t from) { return b.View() == Pattern(from, b.Size()); }

// Appending in pieces of every kind of size, across the size from which a
// buffer has pages of its own and back down again: the bytes are always
// those appended, in order, and the pages it holds are counted while held.
TEST(ByteBufferTest, KeepsItsBytesThroughGrowthErasureAndShrinking) {
  struct Case {
    const char* label;
    size_t piece;
    size_t total;
  };
  const Case cases[] = {
      {"a few bytes at a time, small", 7, 5000},
      {"socket-sized pieces past a megabyte", 65536, (size_t{3} << 20) + 5},
      {"one piece far past a megabyte", (size_t{5} << 20) + 3, (size_t{5} << 20) + 3},
      {"pieces of just over a megabyte", (size_t{1} << 20) + 1, (size_t{4} << 20) + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t mappedBefore = platform::MappedBufferBytes();
    {
      ByteBuffer b;
      for (size_t at = 0; at < c.total; at += c.piece) b.Append(Pattern(at, std::min(c.piece, c.total - at)));
      ASSERT_EQ(b.Size(), c.total);
      EXPECT_TRUE(HoldsPattern(b, 0));
      EXPECT_GE(b.Capacity(), b.Size());
      if (c.total >= (size_t{1} << 20)) {
        EXPECT_GE(platform::MappedBufferBytes(), mappedBefore + b.Capacity());
      }

      // The front dropped: the rest moves to the start.
      const size_t cut = c.total / 3;
      b.EraseFront(cut);
      ASSERT_EQ(b.Size(), c.total - cut);
      EXPECT_TRUE(HoldsPattern(b, cut));

      // Cut to its size: the capacity follows, the bytes stay.
      b.Resize(b.Size() / 2);
      b.ShrinkToFit();
      EXPECT_LT(b.Capacity(), b.Size() + 4096);
      EXPECT_TRUE(HoldsPattern(b, cut));

      // Moved whole: the storage changes hands, nothing is copied.
      const char* data = b.Data();
      ByteBuffer moved = std::move(b);
      EXPECT_EQ(moved.Data(), data);
      EXPECT_EQ(b.Size(), 0u);
      EXPECT_TRUE(HoldsPattern(moved, cut));

      // Its own bytes appended to itself, across a growth.
      const size_t n = moved.Size();
      moved.Append(moved.View());
      ASSERT_EQ(moved.Size(), 2 * n);
      EXPECT_EQ(moved.View().substr(0, n), moved.View().substr(n));
    }
    EXPECT_EQ(platform::MappedBufferBytes(), mappedBefore);
  }
}

TEST(ByteBufferTest, ResetGivesRoomAndFreeGivesEverythingBack) {
  const size_t mappedBefore = platform::MappedBufferBytes();
  ByteBuffer b;
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_TRUE(b.View().empty());
  char* room = b.Reset(size_t{3} << 20);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(b.Size(), size_t{3} << 20);
  room[0] = 'a';
  room[b.Size() - 1] = 'z';
  // A smaller image reuses the room.
  EXPECT_EQ(b.Reset(100), room);
  EXPECT_EQ(b.Size(), 100u);
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_GE(b.Capacity(), size_t{3} << 20);
  b.Free();
  EXPECT_EQ(b.Capacity(), 0u);
  EXPECT_EQ(platform::MappedBufferBytes(), mappedBefore);
}

// "VmRSS" or "VmHWM" of this process in kB, -1 when not readable.
long StatusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

// A large buffer that grows is never held twice: its pages move instead of
// being copied into new ones, so the process's peak resident memory does
// not rise by the buffer's size while it grows (a copying growth holds the
// old and the new bytes at once).
TEST(ByteBufferTest, AGrowingLargeBufferIsNotHeldTwice) {
  constexpr size_t kFilled = size_t{48} << 20;
  ByteBuffer b;
  char* data = b.Reset(kFilled);
  for (size_t i = 0; i < kFilled; i += 4096) data[i] = ByteAt(i);
  // Writing 5 to clear_refs sets the peak to what is resident now.
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    if (!clear) GTEST_SKIP() << "the peak resident memory cannot be reset here";
  }
  const long rss = StatusKb("VmRSS");
  const long peakBefore = StatusKb("VmHWM");
  if (rss < 0 || peakBefore < 0 || peakBefore > rss + 1024) GTEST_SKIP() << "no resettable peak here";
  for (int growth = 0; growth < 4; ++growth) b.Resize(b.Capacity() + 1);
  const long peakAfter = StatusKb("VmHWM");
  EXPECT_LT(peakAfter - rss, 8 * 1024) << "peak rose by " << (peakAfter - rss) << " kB";
  ASSERT_GT(b.Size(), kFilled);
  for (size_t i = 0; i < kFilled; i += 4096) ASSERT_EQ(b.Data()[i], ByteAt(i)) << i;
}

}  // namespace
