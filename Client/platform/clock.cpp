// Tick count, sleeping and random numbers.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/vbruntime.h"

namespace platform {

namespace {

// The client treats the tick count as a long-running uptime; starting high
// keeps "start + duration" arithmetic far from zero, as on a real machine.
constexpr int64_t kTickStart = 1'000'000'000;

std::chrono::steady_clock::time_point ProcessStart() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}
// Fix the start at load time, not at the first call.
[[maybe_unused]] const auto gStartNoted = ProcessStart();

// The fake clock is read from any thread (sound callbacks may ask the time),
// so its state is atomic; it is installed and removed by the test thread.
std::atomic<bool> gFakeActive{false};
std::atomic<int64_t> gFakeNow{0};

std::mt19937_64& Generator() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

}  // namespace

int64_t GetTickCount() {
  if (gFakeActive.load(std::memory_order_acquire)) return gFakeNow.load(std::memory_order_acquire);
  auto elapsed = std::chrono::steady_clock::now() - ProcessStart();
  return kTickStart + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

bool FakeClockRunning() { return gFakeActive.load(std::memory_order_acquire); }

void Sleep(int64_t milliseconds) {
  if (gFakeActive.load(std::memory_order_acquire)) {
    if (milliseconds > 0) gFakeNow.fetch_add(milliseconds, std::memory_order_acq_rel);
    return;
  }
  if (milliseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Randomize(uint64_t seed) { Generator().seed(seed); }

double Rnd() {
  // 53 random bits give every double of [0, 1) on an even grid.
  return static_cast<double>(Generator()() >> 11) * 0x1.0p-53;
}

int32_t RandomInt(int32_t lo, int32_t hi) {
  if (lo > hi) Raise(ErrInvalidCall);
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  // Rejection sampling keeps every value equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t draw;
  do {
    draw = Generator()();
  } while (draw >= limit);
  return static_cast<int32_t>(static_cast<int64_t>(lo) + static_cast<int64_t>(draw % span));
}

FakeClock::FakeClock(int64_t start) {
  hadOuter_ = gFakeActive.load(std::memory_order_acquire);
  outerNow_ = gFakeNow.load(std::memory_order_acquire);
  gFakeNow.store(start, std::memory_order_release);
  gFakeActive.store(true, std::memory_order_release);
}

FakeClock::~FakeClock() {
  if (hadOuter_) {
    gFakeNow.store(outerNow_, std::memory_order_release);
  } else {
    gFakeActive.store(false, std::memory_order_release);
  }
}

void FakeClock::Advance(int64_t milliseconds) { gFakeNow.fetch_add(milliseconds, std::memory_order_acq_rel); }

int64_t FakeClock::Now() const { return gFakeNow.load(std::memory_order_acquire); }

}  // namespace platform
