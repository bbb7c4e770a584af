#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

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

void AdviseLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) / kLarge * kLarge;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / kLarge * kLarge;
  // Only advice: where large pages are off or none is free, small ones serve.
  if (data != nullptr && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

namespace {

// From this capacity on a buffer has pages of its own.
constexpr size_t kOwnPagesFrom = size_t{1} << 20;

std::atomic<size_t> gMappedBytes{0};

bool HasOwnPages(size_t capacity) { return capacity >= kOwnPagesFrom; }

#if defined(__linux__)
size_t PageSize() {
  static const size_t page = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t{4096};
  }();
  return page;
}

size_t RoundToPages(size_t n) {
  const size_t page = PageSize();
  if (n > std::numeric_limits<size_t>::max() - page) throw std::bad_alloc();
  return (n + page - 1) / page * page;
}
#endif

}  // namespace

void ByteBuffer::MoveTo(size_t capacity) {
  capacity = std::max(capacity, size_);
  if (capacity == 0) {
    Free();
    return;
  }
#if defined(__linux__)
  if (HasOwnPages(capacity)) {
    const size_t pages = RoundToPages(capacity);
    if (pages == capacity_) return;
    void* moved = nullptr;
    if (HasOwnPages(capacity_)) {
      // The pages move to their new place (or stay); nothing is copied.
      moved = ::mremap(data_, capacity_, pages, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) throw std::bad_alloc();
      gMappedBytes -= capacity_;
    } else {
      moved = ::mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (moved == MAP_FAILED) throw std::bad_alloc();
      if (size_ > 0) std::memcpy(moved, data_, size_);
      std::free(data_);
    }
    gMappedBytes += pages;
    data_ = static_cast<char*>(moved);
    capacity_ = pages;
    return;
  }
  if (HasOwnPages(capacity_)) {
    char* moved = static_cast<char*>(std::malloc(capacity));
    if (moved == nullptr) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(moved, data_, size_);
    ::munmap(data_, capacity_);
    gMappedBytes -= capacity_;
    data_ = moved;
    capacity_ = capacity;
    return;
  }
#endif
  char* moved = static_cast<char*>(std::realloc(data_, capacity));
  if (moved == nullptr) throw std::bad_alloc();
  data_ = moved;
  capacity_ = capacity;
}

char* ByteBuffer::Reset(size_t n) {
  if (capacity_ < n) {
    Free();
    MoveTo(n);
  }
  size_ = n;
  return data_;
}

char* ByteBuffer::Resize(size_t n) {
  if (capacity_ < n) MoveTo(std::max(n, capacity_ + capacity_ / 2));
  size_ = n;
  return data_;
}

void ByteBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > std::numeric_limits<size_t>::max() - size_) throw std::bad_alloc();
  const size_t at = size_;
  // Bytes of this buffer itself are found again after it has moved.
  const bool own = data_ != nullptr && bytes.data() >= data_ && bytes.data() < data_ + capacity_;
  const size_t ownOffset = own ? static_cast<size_t>(bytes.data() - data_) : 0;
  Resize(size_ + bytes.size());
  const char* from = own ? data_ + ownOffset : bytes.data();
  std::memmove(data_ + at, from, bytes.size());
}

void ByteBuffer::EraseFront(size_t n) {
  if (n >= size_) {
    size_ = 0;
    return;
  }
  if (n == 0) return;
  std::memmove(data_, data_ + n, size_ - n);
  size_ -= n;
}

void ByteBuffer::ShrinkToFit() {
  if (size_ == 0) {
    Free();
    return;
  }
  if (size_ < capacity_) MoveTo(size_);
}

void ByteBuffer::Free() {
#if defined(__linux__)
  if (HasOwnPages(capacity_)) {
    ::munmap(data_, capacity_);
    gMappedBytes -= capacity_;
  } else {
    std::free(data_);
  }
#else
  std::free(data_);
#endif
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

size_t MappedBufferBytes() { return gMappedBytes.load(); }

}  // namespace platform
