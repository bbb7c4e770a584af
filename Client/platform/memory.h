// Giving memory the program no longer uses back to the system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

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

}  // namespace platform
