// Giving memory the program no longer uses back to the system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

namespace platform {

// Returns the free parts of the heap to the system, so that the working
// memory of a large piece of work (a map transfer of a few megabytes parsed
// into millions of fields) does not stay resident once freed. Takes a few
// milliseconds; call it after such work, not routinely.
void ReleaseFreeMemory();

// Gives back the whole pages inside [data, data + bytes), whose bytes must
// all be zero: they cost no memory until written again and read as zeros
// meanwhile. The parts of the first and last page outside the range are
// left alone. Does nothing where the system cannot do it.
void ReleaseZeroPages(void* data, size_t bytes);

// Asks the system to back the whole 2 MiB blocks inside [data, data + bytes)
// with large pages when they are first written: a picture of hundreds of
// megabytes then costs a few hundred page faults instead of a hundred
// thousand (each of which, on a virtual machine, may cost more than the
// writing itself). Does nothing where the system cannot do it.
void AdviseLargePages(void* data, size_t bytes);

// An allocator for large arrays written whole right after they are made
// (the pixels of a surface): from a few megabytes on, their memory is
// advised onto large pages before it is first written.
template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    T* data = std::allocator<T>().allocate(n);
    if (n * sizeof(T) >= kLargePagesFrom) AdviseLargePages(data, n * sizeof(T));
    return data;
  }
  void deallocate(T* data, size_t n) noexcept { std::allocator<T>().deallocate(data, n); }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
  static constexpr size_t kLargePagesFrom = size_t{4} << 20;
};

// Whether a value-initialised T is nothing but zero bytes (numbers 0, null
// pointers), worked out once per type by making one: only the elements of
// such a type may have their pages given back right after they are made.
template <class T>
bool ValueInitIsZeroBytes() {
  static const bool zero = [] {
    alignas(T) unsigned char raw[sizeof(T)] = {};
    T* made = ::new (static_cast<void*>(raw)) T();
    const bool allZero = std::all_of(raw, raw + sizeof(T), [](unsigned char c) { return c == 0; });
    made->~T();
    return allZero;
  }();
  return zero;
}

// A run of bytes that grows at its end: a stream being received, a file
// image being built. Up to a megabyte it lives on the heap; a larger one
// has pages of its own, so that growing it moves its pages instead of
// copying them (it is never held twice, old and new, while it grows), and
// freeing it gives the pages back to the system at once, whatever the
// allocator would keep. Growth is by at least half the capacity, so
// appending stays linear. Allocation failures throw std::bad_alloc.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { Free(); }
  ByteBuffer(ByteBuffer&& other) noexcept { Swap(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  char* Data() { return data_; }
  const char* Data() const { return data_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }
  std::string_view View() const { return std::string_view(data_, size_); }

  // Room for exactly n bytes (or more), the old contents not kept.
  char* Reset(size_t n);
  // n bytes, the first min(n, Size()) kept; bytes past the old size are
  // not set.
  char* Resize(size_t n);
  void Append(std::string_view bytes);
  // Drops the first n bytes (all of them when n >= Size()); the storage
  // stays.
  void EraseFront(size_t n);
  // Size 0, the storage kept.
  void Clear() { size_ = 0; }
  // Capacity brought down to the size (a large buffer gives back its pages
  // past the end).
  void ShrinkToFit();
  // Size 0 and the storage given back.
  void Free();
  void Swap(ByteBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // Gives the storage a capacity of exactly `capacity` (not below the
  // size), keeping the bytes.
  void MoveTo(size_t capacity);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Bytes of storage that ByteBuffers hold in pages of their own (outside the
// heap) right now, for measuring what a piece of work holds.
size_t MappedBufferBytes();

}  // namespace platform
