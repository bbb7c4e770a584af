/*
 * Runs a piece of work on its own thread while the caller wakes every 10 ms to compare the time
 * used with two budgets. Both threads hold the state block through a shared_ptr, so a worker that
 * outlives the call keeps its lock, flags and functions. The lock settles whether the work ended
 * first or was given up first, so an abandoned worker is counted up once and down once.
 */
#include "platform/bounded_work.h"

#include <pthread.h>
#include <time.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::detail {

namespace {

std::atomic<int> gAbandoned{0};

struct Shared {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  StopFlag stop{false};
  std::function<void(const StopFlag&)> work;
  std::function<void()> release;
};

// Gives zero when the clock cannot be read, which leaves the wall limit to end the wait.
std::chrono::nanoseconds ThreadCpuTime(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return std::chrono::nanoseconds(0);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

bool RunWithinBudget(const std::function<void(const StopFlag&)>& work, const std::function<void()>& release,
                     WorkBudget budget, std::string& why) {
  auto shared = std::make_shared<Shared>();
  // Copies, since a detached worker may still call them after this function has returned.
  shared->work = work;
  shared->release = release;
  std::thread worker([shared] {
    shared->work(shared->stop);
    // The flag is set only once the caller has given up: nobody takes what
    // the work made. It is freed here, on the thread that made it.
    if (shared->stop.load()) shared->release();
    bool wasAbandoned = false;
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->done = true;
      wasAbandoned = shared->abandoned;
    }
    shared->finished.notify_all();
    if (wasAbandoned) --gAbandoned;
  });
  clockid_t clock{};
  const bool haveClock = pthread_getcpuclockid(worker.native_handle(), &clock) == 0;
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> hold(shared->lock);
  const auto isDone = [&] { return shared->done; };
  for (;;) {
    if (shared->finished.wait_for(hold, std::chrono::milliseconds(10), isDone)) {
      hold.unlock();
      worker.join();
      return true;
    }
    const bool overCpu = haveClock && ThreadCpuTime(clock) > budget.cpu;
    const bool overWall = std::chrono::steady_clock::now() - start > budget.wall;
    if (!overCpu && !overWall) continue;
    why = overCpu ? "it took more than " + std::to_string(budget.cpu.count()) + " ms of processor time"
                  : "it did not finish within " + std::to_string(budget.wall.count()) + " ms";
    shared->stop.store(true);
    if (shared->finished.wait_for(hold, budget.stop, isDone)) {
      // The work heeded its stop flag: nothing of it outlives this call.
      hold.unlock();
      worker.join();
      return false;
    }
    // Set and counted while the lock is held and done is false: the worker reads abandoned under
    // the same lock, so its decrement cannot come before this increment.
    shared->abandoned = true;
    ++gAbandoned;
    hold.unlock();
    worker.detach();
    return false;
  }
}

int AbandonedWorkers() { return gAbandoned.load(); }

}  // namespace platform::detail
