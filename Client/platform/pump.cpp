// The message pump. Everything runs on the one window thread; DoEvents may be
// entered again from inside anything it runs, so every list it walks is
// re-checked after each callback (a callback may add or remove sources,
// timers and events, or destroy the object that owns the timer being fired).
#include "platform/pump.h"

#include <cstdint>
#include <poll.h>

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace platform {
namespace {

struct PostedEvent {
  uint64_t sequence;
  std::function<void()> run;
};

struct PumpState {
  int depth = 0;
  uint64_t nextSequence = 1;
  std::deque<PostedEvent> posted;
  EventSourceId nextSourceId = 1;
  std::map<EventSourceId, std::function<void()>> sources;
  std::map<EventSourceId, WaitFdsProvider> waits;
  EventWaiter waiter;
  // Timers by creation order; a timer's id never comes back, so a timer
  // destroyed and another created at the same address are not confused.
  uint64_t nextTimerId = 1;
  std::map<uint64_t, Timer*> timers;
  std::unordered_map<const Timer*, uint64_t> timerIds;
};

PumpState& State() {
  static PumpState state;
  return state;
}

struct DepthGuard {
  DepthGuard() { ++State().depth; }
  ~DepthGuard() { --State().depth; }
};

void PollSources() {
  PumpState& s = State();
  std::vector<EventSourceId> ids;
  ids.reserve(s.sources.size());
  for (const auto& [id, poll] : s.sources) ids.push_back(id);
  for (EventSourceId id : ids) {
    auto it = s.sources.find(id);
    if (it == s.sources.end()) continue;  // removed by an earlier source
    // A copy: the source may remove itself while it runs.
    std::function<void()> poll = it->second;
    if (poll) poll();
  }
}

void RunPostedEvents() {
  PumpState& s = State();
  // Only what was queued when this call looked; events posted meanwhile wait
  // for the next DoEvents, and events already taken by a nested call are
  // not run twice.
  const uint64_t last = s.nextSequence - 1;
  while (!s.posted.empty() && s.posted.front().sequence <= last) {
    std::function<void()> run = std::move(s.posted.front().run);
    s.posted.pop_front();
    if (run) run();
  }
}

void RunDueTimers() {
  PumpState& s = State();
  const int64_t now = GetTickCount();
  std::vector<uint64_t> due;
  for (const auto& [id, timer] : s.timers) {
    if (timer->DueAt(now)) due.push_back(id);
  }
  for (uint64_t id : due) {
    auto it = s.timers.find(id);
    if (it == s.timers.end()) continue;  // destroyed by an earlier handler
    // Checked again: an earlier handler may have disabled it, or be running
    // it further up the stack.
    if (it->second->DueAt(now)) it->second->Fire(now);
  }
}

}  // namespace

void DoEvents() {
  DepthGuard depth;
  PollSources();
  RunPostedEvents();
  RunDueTimers();
}

int DoEventsDepth() { return State().depth; }

void PostEvent(std::function<void()> event) {
  PumpState& s = State();
  s.posted.push_back(PostedEvent{s.nextSequence++, std::move(event)});
}

EventSourceId AddEventSource(std::function<void()> poll) {
  PumpState& s = State();
  EventSourceId id = s.nextSourceId++;
  s.sources.emplace(id, std::move(poll));
  return id;
}

void RemoveEventSource(EventSourceId id) {
  State().sources.erase(id);
  State().waits.erase(id);
}

void SetEventSourceWait(EventSourceId id, WaitFdsProvider provider) {
  PumpState& s = State();
  if (s.sources.count(id) == 0) return;
  if (provider) {
    s.waits[id] = std::move(provider);
  } else {
    s.waits.erase(id);
  }
}

void SetEventWaiter(EventWaiter waiter) { State().waiter = std::move(waiter); }

void PollWaitFds(const std::vector<WaitFd>& fds, int64_t timeoutMs) {
  std::vector<pollfd> polled;
  polled.reserve(fds.size());
  for (const WaitFd& w : fds) {
    if (w.fd < 0) continue;
    const short events = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
    polled.push_back(pollfd{w.fd, events, 0});
  }
  const int timeout = static_cast<int>(std::min<int64_t>(timeoutMs, INT32_MAX));
  // Interrupted or not, the caller looks again at what is ready.
  (void)::poll(polled.data(), polled.size(), timeout);
}

void WaitForEvents(int64_t timeoutMs) {
  if (timeoutMs <= 0) return;
  if (FakeClockRunning()) {
    Sleep(1);
    return;
  }
  PumpState& s = State();
  if (!s.posted.empty()) return;
  const int64_t now = GetTickCount();
  for (const auto& [id, timer] : s.timers) {
    int64_t due = 0;
    if (timer->NextDue(due)) timeoutMs = std::min(timeoutMs, due - now);
  }
  if (timeoutMs <= 0) return;
  std::vector<WaitFd> fds;
  // A copy: a provider must not change the list, but stay safe if it does.
  const std::map<EventSourceId, WaitFdsProvider> waits = s.waits;
  for (const auto& [id, provider] : waits) {
    if (provider && provider(fds)) return;
  }
  if (s.waiter) {
    const EventWaiter waiter = s.waiter;
    waiter(fds, timeoutMs);
  } else {
    PollWaitFds(fds, timeoutMs);
  }
}

// --- Timer ---------------------------------------------------------------

Timer::Timer() {
  PumpState& s = State();
  uint64_t id = s.nextTimerId++;
  s.timers.emplace(id, this);
  s.timerIds.emplace(this, id);
}

Timer::~Timer() {
  PumpState& s = State();
  auto it = s.timerIds.find(this);
  if (it != s.timerIds.end()) {
    s.timers.erase(it->second);
    s.timerIds.erase(it);
  }
}

void Timer::SetInterval(int32_t ms) {
  interval_ = ms < 0 ? 0 : ms;
  Restart();
}

void Timer::SetEnabled(bool on) {
  enabled_ = on;
  Restart();
}

void Timer::Restart() { next_ = GetTickCount() + interval_; }

bool Timer::DueAt(int64_t now) const { return enabled_ && interval_ > 0 && !firing_ && now >= next_; }

bool Timer::NextDue(int64_t& due) const {
  if (!enabled_ || interval_ <= 0 || firing_) return false;
  due = next_;
  return true;
}

void Timer::Fire(int64_t now) {
  PumpState& s = State();
  auto found = s.timerIds.find(this);
  if (found == s.timerIds.end()) return;
  const uint64_t id = found->second;
  // The next period counts from this tick, so a handler that sets Interval
  // or Enabled decides the next one itself.
  next_ = now + interval_;
  firing_ = true;
  // A copy: the handler may destroy this timer (its form unloaded), and the
  // callable must outlive its own call.
  std::function<void()> handler = OnTimer;
  try {
    if (handler) handler();
  } catch (...) {
    if (s.timers.count(id) != 0) firing_ = false;
    throw;
  }
  if (s.timers.count(id) != 0) firing_ = false;
}

}  // namespace platform
