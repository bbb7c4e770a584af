#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "platform/vbruntime.h"

namespace {

using namespace platform;

TEST(ClockTest, TickCountStartsHighAndFollowsRealTime) {
  // The real clock is read around both tick counts, so however long the
  // machine keeps this thread waiting in between, the ticks counted lie
  // within the time that really passed.
  const auto wallStart = std::chrono::steady_clock::now();
  const int64_t first = GetTickCount();
  EXPECT_GE(first, 1'000'000'000);
  Sleep(30);
  const int64_t second = GetTickCount();
  const auto wallEnd = std::chrono::steady_clock::now();
  const int64_t waitedUs = std::chrono::duration_cast<std::chrono::microseconds>(wallEnd - wallStart).count();
  EXPECT_GE(waitedUs, 30'000);
  EXPECT_GE(second - first, 30);
  // Whole milliseconds of two readings: at most one more than really passed.
  EXPECT_LE(second - first, (waitedUs + 999) / 1000 + 1);
}

TEST(ClockTest, FakeClockTakesOverAndSleepAdvancesIt) {
  {
    FakeClock fake(5'000);
    EXPECT_EQ(GetTickCount(), 5'000);
    Sleep(1);
    EXPECT_EQ(GetTickCount(), 5'001);
    fake.Advance(3'000);
    EXPECT_EQ(GetTickCount(), 8'001);
    EXPECT_EQ(fake.Now(), 8'001);
    Sleep(0);
    Sleep(-5);
    EXPECT_EQ(GetTickCount(), 8'001);
    {
      FakeClock inner(100);
      EXPECT_EQ(GetTickCount(), 100);
    }
    EXPECT_EQ(GetTickCount(), 8'001);  // the outer fake comes back
  }
  EXPECT_GE(GetTickCount(), 1'000'000'000);  // and then the real clock
}

TEST(RandomTest, SeedRepeatsTheSequence) {
  Randomize(42);
  std::vector<double> first;
  for (int i = 0; i < 5; ++i) first.push_back(Rnd());
  Randomize(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Rnd(), first[i]);
  Randomize(43);
  EXPECT_NE(Rnd(), first[0]);
}

TEST(RandomTest, RangesAreKept) {
  Randomize(7);
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    double r = Rnd();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    int32_t v = RandomInt(-2, 3);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);  // both ends are reachable
  EXPECT_EQ(RandomInt(5, 5), 5);
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  for (int i = 0; i < 100; ++i) {
    int32_t v = RandomInt(lo, hi);
    ASSERT_GE(v, lo);
  }
  try {
    RandomInt(3, 2);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), ErrInvalidCall);
  }
}

}  // namespace
