// Tick count, sleep and random numbers. The tick count is in milliseconds
// and starts high, as on a machine that has been up for days; it is 64 bits
// wide so comparisons like `now > start + 3000` never wrap.
#pragma once

#include <cstdint>

namespace platform {

int64_t GetTickCount();
void Sleep(int64_t milliseconds);

// Random numbers: Rnd() in [0, 1); RandomInt(lo, hi) inclusive on both ends.
void Randomize(uint64_t seed);
double Rnd();
int32_t RandomInt(int32_t lo, int32_t hi);

// True while a FakeClock is installed.
bool FakeClockRunning();

// For tests: while a FakeClock lives, GetTickCount() returns its time and
// Sleep() advances it instead of waiting.
class FakeClock {
 public:
  explicit FakeClock(int64_t start = 1'000'000'000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  void Advance(int64_t milliseconds);
  int64_t Now() const;

 private:
  // The clock this one replaced (a fake clock may be installed inside
  // another; the outer one comes back when the inner one dies).
  bool hadOuter_ = false;
  int64_t outerNow_ = 0;
};

}  // namespace platform
