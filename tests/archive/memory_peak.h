// How much memory one library call takes at its peak. Under AddressSanitizer
// every allocation and release is counted through the runtime's hooks (zlib's
// included); elsewhere the call runs in a child process and the growth of its
// peak resident size is taken.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_COUNTS_ALLOCATIONS 1
#endif
#endif

#ifdef VORN_TEST_COUNTS_ALLOCATIONS
// Declared by hand instead of through a sanitizer header; the signatures must match the runtime's,
// since with C linkage a wrong parameter type still links.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace vorn_test {

// The fork variant sends this struct through a pipe as raw bytes, so it must stay trivially
// copyable, with no pointers or strings in it.
struct PeakUse {
    int32_t result = 0;
    uint64_t bytes = 0;
};

#ifdef VORN_TEST_COUNTS_ALLOCATIONS
namespace detail {
inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> held{0};
inline std::atomic<int64_t> peak{0};

inline void OnAlloc(const volatile void*, size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    int64_t now = held.fetch_add(int64_t(size)) + int64_t(size);
    int64_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
inline void OnFree(const volatile void* p) {
    if (!counting.load(std::memory_order_relaxed) || p == nullptr) return;
    // A block allocated before counting began is subtracted too, so held can drop below zero and
    // has to be signed. The peak starts at 0 and only rises, so its cast to unsigned holds.
    held.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)));
}
}  // namespace detail

inline PeakUse MeasurePeak(const std::function<int32_t()>& call) {
    // The static makes the installation happen once per process; a second pair of hooks would
    // count each block twice. The hooks stay in place afterwards, and the counting flag keeps them
    // idle between measurements.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(detail::OnAlloc, detail::OnFree) != 0;
    (void)installed;
    detail::held = 0;
    detail::peak = 0;
    detail::counting = true;
    PeakUse use;
    use.result = call();
    detail::counting = false;
    use.bytes = uint64_t(detail::peak.load());
    return use;
}
#else
inline PeakUse MeasurePeak(const std::function<int32_t()>& call) {
    int pipeFds[2];
    // The largest possible byte count makes a failed measurement exceed any limit a caller
    // compares it with, so it can't pass for a small peak.
    if (::pipe(pipeFds) != 0) return PeakUse{-1, UINT64_MAX};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        struct rusage before {
        }, after{};
        ::getrusage(RUSAGE_SELF, &before);
        PeakUse use;
        // The call runs in the child, so what it changes in globals is lost to the parent; changes
        // to files remain.
        use.result = call();
        ::getrusage(RUSAGE_SELF, &after);
        // Linux gives ru_maxrss in kilobytes, so a growth of 2,048 is reported as 2,097,152 bytes.
        use.bytes = uint64_t(after.ru_maxrss - before.ru_maxrss) * 1024;
        ssize_t ignored = ::write(pipeFds[1], &use, sizeof use);
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    PeakUse use{-1, UINT64_MAX};
    // The parent has already closed its write end, so a child that dies before writing gives end
    // of file here and not an endless wait.
    if (child < 0 || ::read(pipeFds[0], &use, sizeof use) != ssize_t(sizeof use)) use = PeakUse{-1, UINT64_MAX};
    ::close(pipeFds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return use;
}
#endif

}  // namespace vorn_test
