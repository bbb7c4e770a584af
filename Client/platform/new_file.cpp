#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/paths.h"

namespace platform {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PublishResult WriteNewFile(std::string_view folderClientPath, std::string_view clientPath, std::string_view bytes) {
  const std::string folder = ResolvePath(folderClientPath);
  const std::string target = ResolvePath(clientPath);
  std::string pattern = folder + "/.kavren_new_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp creates the file itself (never follows a link or opens a FIFO).
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return PublishResult::Failed;
  ::fchmod(fd, 0644);
  bool ok = WriteAll(fd, bytes);
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  PublishResult result = PublishResult::Failed;
  if (ok) {
    // A hard link fails with EEXIST when the name is taken: it never replaces.
    if (::link(name.data(), target.c_str()) == 0) {
      result = PublishResult::Done;
    } else if (errno == EEXIST) {
      result = PublishResult::NameTaken;
    }
  }
  ::unlink(name.data());
  return result;
}

}  // namespace platform
