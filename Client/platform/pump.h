// Letting pending window messages run. One DoEvents() drains what is ready:
// posted events (input, socket notifications), the backend's own events and
// due timers. It may be entered again from inside any handler it runs, at
// any depth; each call processes what was ready when it looked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

void DoEvents();
// How many DoEvents calls are active on the stack (0 outside any).
int DoEventsDepth();

// Queue a callback to run in a later DoEvents, in posting order.
void PostEvent(std::function<void()> event);

// A source is polled at the start of every DoEvents (the display backend's
// event queue, sockets). It runs or posts what is ready.
using EventSourceId = int;
EventSourceId AddEventSource(std::function<void()> poll);
void RemoveEventSource(EventSourceId id);

// A file descriptor a wait watches, and for what.
struct WaitFd {
  int fd = -1;
  bool read = false;
  bool write = false;
};
// What an event source waits on: it adds its descriptors and returns true
// when it has work already (its next poll must not wait).
using WaitFdsProvider = std::function<bool(std::vector<WaitFd>&)>;
void SetEventSourceWait(EventSourceId id, WaitFdsProvider provider);

// How the display backend waits: until a descriptor is ready, input of the
// window system arrives or timeoutMs (above 0) has passed. Without one the
// pump waits on the descriptors alone. An empty function puts that back.
using EventWaiter = std::function<void(const std::vector<WaitFd>&, int64_t timeoutMs)>;
void SetEventWaiter(EventWaiter waiter);
// The pump's own wait: poll(2) on the descriptors for at most timeoutMs.
void PollWaitFds(const std::vector<WaitFd>& fds, int64_t timeoutMs);

// Sleeps until DoEvents may have something to do (a posted event, a timer
// falling due, data on a watched descriptor, input of the window system) or
// timeoutMs has passed, so a loop that waits costs nothing while nothing
// happens. Under a FakeClock it advances the clock by 1 ms and returns, as
// the loops that wait in turns of their own rely on.
void WaitForEvents(int64_t timeoutMs);

// A timer fires OnTimer from DoEvents every Interval ms while Enabled and
// Interval > 0 (Interval 0 disables it, as the client's timers expect).
// Setting Interval or Enabled restarts the period. A timer never fires
// re-entrantly inside its own handler.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(int32_t ms);
  int32_t Interval() const { return interval_; }
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  std::string Tag;
  std::function<void()> OnTimer;

  // Used by the pump.
  bool DueAt(int64_t now) const;
  // When the next firing is due; false when the timer cannot fire.
  bool NextDue(int64_t& due) const;
  void Fire(int64_t now);

 private:
  void Restart();
  int32_t interval_ = 0;
  bool enabled_ = true;
  bool firing_ = false;
  int64_t next_ = 0;
};

}  // namespace platform
