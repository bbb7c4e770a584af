#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace platform {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  // The allocator keeps freed blocks for reuse, and large ones below its
  // moving threshold come from the heap: without this they stay resident.
  malloc_trim(0);
#endif
}

void ReleaseZeroPages(void* data, size_t bytes) {
#if defined(__linux__)
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || data == nullptr) return;
  const uintptr_t size = static_cast<uintptr_t>(page);
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + size - 1) / size * size;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / size * size;
  // Private anonymous memory (all the heap is) dropped this way reads as
  // zero-filled pages again: the bytes the caller vouched for.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace platform
