// Giving memory the program no longer uses back to the system.
#pragma once

namespace platform {

// Returns the free parts of the heap to the system, so that the working
// memory of a large piece of work (a map transfer of a few megabytes parsed
// into millions of fields) does not stay resident once freed. Takes a few
// milliseconds; call it after such work, not routinely.
void ReleaseFreeMemory();

}  // namespace platform
