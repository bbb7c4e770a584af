// Test cases run in a child process whose links are refused
// (link_filter.h): the refusal cannot be taken back, so the test's own
// process keeps its links.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/link_filter.h"

namespace testsupport {

// The results the case had when the child was forked: the child reports
// only the failures that came after.
inline int& ResultsBeforeChild() {
  static int count = 0;
  return count;
}

inline const ::testing::TestResult& CaseResults() {
  return *::testing::UnitTest::GetInstance()->current_test_info()->result();
}

// Forks a child whose links (those `which` says) fail with `error`. In the
// child it returns true: the child runs the case and ends it with
// EndRefusedChild(). In the parent it returns false once the child has
// ended, with a failure added when the child failed (its messages are in
// the output) or could not refuse links.
inline bool ForkWithLinksRefused(int error = EPERM, RefusedLinks which = RefusedLinks::All) {
  std::fflush(nullptr);  // what the parent has printed is not printed twice
  const pid_t child = ::fork();
  if (child == 0) {
    ResultsBeforeChild() = CaseResults().total_part_count();
    if (RefuseLinks(error, which)) return true;
    std::fputs("links could not be refused in this process\n", stderr);
    ::_exit(2);
  }
  if (child < 0) {
    ADD_FAILURE() << "no child process: errno " << errno;
    return false;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the case failed with links refused (wait status " << status << "; its messages are above)";
  return false;
}

// Ends the child of ForkWithLinksRefused, telling the parent whether the
// case failed there.
[[noreturn]] inline void EndRefusedChild() {
  bool failed = false;
  for (int i = ResultsBeforeChild(); i < CaseResults().total_part_count(); ++i)
    failed = failed || CaseResults().GetTestPartResult(i).failed();
  std::fflush(nullptr);
  ::_exit(failed ? 1 : 0);
}

// Runs `body` in a child whose links (those `which` says) fail with
// `error`; the parent's case fails when the child's does.
template <class Body>
void RunWithLinksRefused(Body body, int error = EPERM, RefusedLinks which = RefusedLinks::All) {
  if (!ForkWithLinksRefused(error, which)) return;
  try {
    body();
  } catch (...) {
    ADD_FAILURE() << "an exception left the case";
  }
  EndRefusedChild();
}

}  // namespace testsupport
