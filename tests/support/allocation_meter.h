// Heap bytes a piece of code makes the process hold, measured in-process
// through the address sanitizer's allocation hooks (every malloc, new and
// free of the process, libraries included). Without the sanitizer there is
// no hook to count with: the meter says so, and a test whose figures it
// checks reports itself skipped there (SKIP_WITHOUT_ALLOCATION_METER)
// rather than pass on zeros. The tests' build (tools/run-tests, CI) has the
// sanitizer, so the figures are always checked there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVREN_ALLOCATION_METER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KAVREN_ALLOCATION_METER 1
#endif

#if defined(KAVREN_ALLOCATION_METER)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace testsupport {

struct AllocationFigures {
  int64_t peakGrowth = 0;  // most bytes held beyond what was held at the start
  size_t largest = 0;      // the largest single allocation
  int64_t endGrowth = 0;   // bytes still held at the end beyond the start
};

namespace meter_detail {
inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> held{0};
inline std::atomic<int64_t> peak{0};
inline std::atomic<size_t> largest{0};

#if defined(KAVREN_ALLOCATION_METER)
inline void OnMalloc(const volatile void*, size_t size) {
  if (!counting.load(std::memory_order_relaxed)) return;
  const int64_t now = held.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  size_t big = largest.load();
  while (size > big && !largest.compare_exchange_weak(big, size)) {
  }
}
inline void OnFree(const volatile void* p) {
  if (!counting.load(std::memory_order_relaxed) || p == nullptr) return;
  held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
}
// The sanitizer keeps a handful of hook slots and never frees one: install
// once per process.
inline bool Installed() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}
#endif
}  // namespace meter_detail

// True when the figures below are measured (a sanitizer build whose hooks
// could be installed).
inline bool AllocationMeterAvailable() {
#if defined(KAVREN_ALLOCATION_METER)
  return meter_detail::Installed();
#else
  return false;
#endif
}

// Ends a test as skipped when there is no meter: put it before the checks
// of the figures (the checks above it have run and count).
#define SKIP_WITHOUT_ALLOCATION_METER()            \
  if (::testsupport::AllocationMeterAvailable()) { \
  } else GTEST_SKIP() << "no allocation meter in this build: the memory figures need AddressSanitizer"

// Runs `run` and gives the figures of what it allocated (zeros when no meter
// is available). Not re-entrant.
template <typename Run>
AllocationFigures MeasureAllocations(Run&& run) {
  using namespace meter_detail;
  if (!AllocationMeterAvailable()) {
    run();
    return {};
  }
  held = 0;
  peak = 0;
  largest = 0;
  counting = true;
  run();
  counting = false;
  return AllocationFigures{peak.load(), largest.load(), held.load()};
}

}  // namespace testsupport
