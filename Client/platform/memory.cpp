#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  // The allocator keeps freed blocks for reuse, and large ones below its
  // moving threshold come from the heap: without this they stay resident.
  malloc_trim(0);
#endif
}

}  // namespace platform
