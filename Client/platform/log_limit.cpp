/*
 * Under one lock, a period's first lines are written and later ones only counted, until a line
 * opening the next period, or Flush, reports the count.
 */
#include "platform/log_limit.h"

#include <utility>

#include "platform/log.h"

namespace platform::detail {

LogLimit::LogLimit(std::string source, int burst, std::chrono::seconds period)
    : source_(std::move(source)), burst_(burst), period_(period) {}

void LogLimit::Log(std::string_view text, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(lock_);
  // A period starts at a line, so silence reports nothing.
  if (!started_ || now - periodStart_ >= period_) {
    started_ = true;
    periodStart_ = now;
    written_ = 0;
    // Outside the burst: with a burst of 3, four lines may appear.
    WriteDropped();
  }
  if (written_ >= burst_) {
    ++dropped_;
    return;
  }
  ++written_;
  LogProblem(source_ + ": " + std::string(text));
}

void LogLimit::Flush() {
  std::lock_guard<std::mutex> hold(lock_);
  WriteDropped();
}

void LogLimit::WriteDropped() {
  if (dropped_ == 0) return;
  LogProblem(source_ + ": " + std::to_string(dropped_) + (dropped_ == 1 ? " more message" : " more messages") +
             " not written");
  dropped_ = 0;
}

}  // namespace platform::detail
