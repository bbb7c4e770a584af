// Work handed to a library that may not return in reasonable time (a sound
// decoder given a hostile file), run on a worker thread while the caller
// waits for it within a budget (platform-internal).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace platform::detail {

struct WorkBudget {
  // The worker's own processor time: what the work may cost, whatever else
  // the machine is doing. With what the caller spends around it, a refused
  // file costs the process under 2 s.
  std::chrono::milliseconds cpu{1500};
  // A last resort for work that waits instead of computing.
  std::chrono::milliseconds wall{10000};
  // How long work told to stop is waited for before it is left running.
  std::chrono::milliseconds stop{500};
};

// The work's stop flag: set when its budget runs out. Work that checks it
// returns soon after, and its worker then ends at once.
using StopFlag = std::atomic<bool>;

// Runs `work` on a worker thread and waits for it. True when it finished
// within the budget. Otherwise its stop flag is set, and the worker runs
// `release` after `work` (to free what the work made, now that nobody takes
// it). The worker is waited for a little longer (`budget.stop`): work that
// heeds the flag has ended, released, before this returns; work that does
// not is left to finish on its own. `why` says what ran out.
bool RunWithinBudget(const std::function<void(const StopFlag&)>& work, const std::function<void()>& release,
                     WorkBudget budget, std::string& why);

// Workers left running after their budget ran out and not finished yet.
int AbandonedWorkers();

}  // namespace platform::detail
