// A disk that takes no more, for as long as the object lives: the process
// may not write files past `bytes` (the file size limit), and a write that
// would fails with EFBIG, as one on a full disk fails with ENOSPC. The
// limit's signal is ignored meanwhile, so the write reports the failure.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>

namespace testsupport {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) std::abort();
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old_;
    tiny.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &tiny) != 0) std::abort();
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit old_;
  sighandler_t previous_;
};

}  // namespace testsupport
