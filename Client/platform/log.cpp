/*
 * Each problem goes to standard error as UTF-8 and, in its original Windows-1252 bytes, to a
 * bounded queue; one lock covers both, so they keep the same order.
 */
#include "platform/log.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/text.h"

namespace platform {

namespace {

constexpr size_t kKept = 100;

// Libraries report from their own threads (the sound mixer's, for one).
std::mutex& KeptLock() {
  // Built on first use, so a line logged during another file's static initialisation finds it
  // ready.
  static std::mutex lock;
  return lock;
}

std::deque<std::string>& Kept() {
  static std::deque<std::string> lines;
  return lines;
}

}  // namespace

void LogProblem(std::string_view text) {
  const std::string line = Win1252ToUtf8(text);
  std::lock_guard<std::mutex> hold(KeptLock());
  std::fprintf(stderr, "KavrenGame: %s\n", line.c_str());
  std::fflush(stderr);
  Kept().emplace_back(text);
  // With 100 lines kept, the 101st pushes out the oldest.
  if (Kept().size() > kKept) Kept().pop_front();
}

void LogRuntimeError(int number, std::string_view description, std::string_view source) {
  LogProblem("Erreur " + std::to_string(number) + " : " + std::string(description) + " (" + std::string(source) + ")");
}

std::vector<std::string> LoggedProblems() {
  std::lock_guard<std::mutex> hold(KeptLock());
  return {Kept().begin(), Kept().end()};
}

void ClearLoggedProblems() {
  std::lock_guard<std::mutex> hold(KeptLock());
  Kept().clear();
}

}  // namespace platform
