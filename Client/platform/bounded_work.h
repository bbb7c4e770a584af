// Work handed to a library that may not return in reasonable time (a sound
// decoder given a hostile file), run on a worker thread while the caller
// waits for it within a budget (platform-internal).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace platform::detail {

struct WorkBudget {
  // The worker's own processor time: what the work may cost, whatever else
  // the machine is doing.
  std::chrono::milliseconds cpu{2000};
  // A last resort for work that waits instead of computing.
  std::chrono::milliseconds wall{10000};
};

// Runs `work` on a worker thread and waits for it. True when it finished
// within the budget. Otherwise the worker is left to finish on its own and
// runs `release` after `work` there (to free what the work made, now that
// nobody takes it); `why` says what ran out.
bool RunWithinBudget(const std::function<void()>& work, const std::function<void()>& release, WorkBudget budget,
                     std::string& why);

// Workers left running after their budget ran out and not finished yet.
int AbandonedWorkers();

}  // namespace platform::detail
