#include "platform/log.h"

#include <cstdio>
#include <deque>

#include "platform/text.h"

namespace platform {

namespace {

constexpr size_t kKept = 100;

std::deque<std::string>& Kept() {
  static std::deque<std::string> lines;
  return lines;
}

}  // namespace

void LogProblem(std::string_view text) {
  const std::string line = Win1252ToUtf8(text);
  std::fprintf(stderr, "KavrenGame: %s\n", line.c_str());
  std::fflush(stderr);
  Kept().emplace_back(text);
  if (Kept().size() > kKept) Kept().pop_front();
}

void LogRuntimeError(int number, std::string_view description, std::string_view source) {
  LogProblem("Erreur " + std::to_string(number) + " : " + std::string(description) + " (" + std::string(source) + ")");
}

std::vector<std::string> LoggedProblems() { return {Kept().begin(), Kept().end()}; }

void ClearLoggedProblems() { Kept().clear(); }

}  // namespace platform
