// Log lines from a source that may send them by the million (a library's
// warnings repeated for every block of sound it makes): a few are written,
// the rest counted, so the log stays a few kilobytes whatever the source
// does (platform-internal).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::detail {

class LogLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // Lines are written as "<source>: <text>"; at most `burst` of them in
  // every `period`.
  LogLimit(std::string source, int burst, std::chrono::seconds period);

  // Writes the line with LogProblem, or counts it when this period's lines
  // are spent. The first line of a new period is preceded by the count of
  // those left out before it. Safe from any thread.
  void Log(std::string_view text, Clock::time_point now);
  // Writes the count of lines left out since the last one written, if any.
  void Flush();

 private:
  void WriteDropped();  // with the lock held

  std::mutex lock_;
  const std::string source_;
  const int burst_;
  const Clock::duration period_;
  bool started_ = false;
  Clock::time_point periodStart_{};
  int written_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace platform::detail
