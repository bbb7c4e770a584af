// Letting pending window messages run. One DoEvents() drains what is ready:
// posted events (input, socket notifications), the backend's own events and
// due timers. It may be entered again from inside any handler it runs, at
// any depth; each call processes what was ready when it looked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
  void Fire(int64_t now);

 private:
  void Restart();
  int32_t interval_ = 0;
  bool enabled_ = true;
  bool firing_ = false;
  int64_t next_ = 0;
};

}  // namespace platform
