// Starts a program with its links refused, as a confinement profile or a
// file system without hard links refuses them: the seccomp filter of
// link_filter.h, which the program keeps across exec.
//
//   refuse_links ERROR all|proc PROGRAM [ARGS...]
//
// ERROR is the error the refused calls give (EPERM, EACCES, ENOENT,
// EOPNOTSUPP, ENOSYS or EXDEV). "all" refuses every link() and linkat();
// "proc" only the links made through /proc (linkat() that follows a
// symbolic link), the way a file opened without a name is linked in.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "support/link_filter.h"

namespace {

struct NamedError {
  std::string_view name;
  int error;
};
constexpr NamedError kErrors[] = {{"EPERM", EPERM},           {"EACCES", EACCES}, {"ENOENT", ENOENT},
                                  {"EOPNOTSUPP", EOPNOTSUPP}, {"ENOSYS", ENOSYS}, {"EXDEV", EXDEV}};

}  // namespace

int main(int argc, char** argv) {
  int error = 0;
  for (const NamedError& e : kErrors) {
    if (argc > 1 && argv[1] == e.name) error = e.error;
  }
  const std::string_view which = argc > 2 ? argv[2] : "";
  if (argc < 4 || error == 0 || (which != "all" && which != "proc")) {
    std::fprintf(stderr, "usage: %s EPERM|EACCES|ENOENT|EOPNOTSUPP|ENOSYS|EXDEV all|proc PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const auto refused = which == "all" ? testsupport::RefusedLinks::All : testsupport::RefusedLinks::ThroughProc;
  if (!testsupport::RefuseLinks(error, refused)) {
    std::fprintf(stderr, "%s: links could not be refused here\n", argv[0]);
    return 1;
  }
  ::execv(argv[3], argv + 3);
  std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[3], std::strerror(errno));
  return 127;
}
