#include "platform/publish_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

PendingFile::PendingFile(std::string diskPath, std::optional<uint32_t> permissions, std::string_view spareName)
    : target_(std::move(diskPath)) {
  // A hidden name beside the target, on the same file system, so that
  // giving it the target's name is one rename or link.
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const std::string prefix = (folder == "/" ? "" : folder) + "/";
  temp_ = prefix + "." + name + ".XXXXXX";
  // mkostemp creates the file itself: it never follows a link or opens a
  // FIFO that has the name.
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    temp_.clear();
    return;
  }
  if (!spareName.empty() && spareName.find('/') == std::string_view::npos) {
    spare_ = prefix + std::string(spareName);
    ClaimSpare();
    if (fd_ < 0) return;
  }
  mode_t mode = 0;
  if (permissions) {
    mode = static_cast<mode_t>(*permissions & 07777);
  } else {
    // mkostemp makes the file private; give it the mode a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) error_ = errno;
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::ClaimSpare() {
  // The fresh file's name goes to the spare; its descriptor stays open
  // until the spare proves usable.
  if (::rename(spare_.c_str(), temp_.c_str()) != 0) return;
  // O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from blocking.
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                st.st_uid == ::geteuid() && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (usable) usable = ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
  if (usable) {
    ::close(fd_);
    fd_ = fd;
    overSpare_ = true;
    return;
  }
  if (fd >= 0) ::close(fd);
  // Only the name goes: whoever holds the file keeps it as it is.
  ::unlink(temp_.c_str());
  ::close(fd_);
  temp_ = temp_.substr(0, temp_.size() - 6) + "XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    temp_.clear();
  }
}

void PendingFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool PendingFile::Write(std::string_view bytes) {
  if (error_ != 0 || fd_ < 0) return false;
  size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    put += static_cast<size_t>(n);
  }
  written_ += put;
  return true;
}

int PendingFile::Publish(PublishMode mode) {
  if (error_ == 0 && fd_ >= 0) {
    // A spare longer than the new bytes loses its tail.
    if (overSpare_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) error_ = errno;
    if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ == 0) {
      if (mode == PublishMode::Replace) {
        // The file replaced gets a second name first, so the rename leaves
        // it as the spare instead of freeing it. A spare already there, no
        // file to replace or a file system without hard links: nothing kept.
        const bool kept = !spare_.empty() && ::linkat(AT_FDCWD, target_.c_str(), AT_FDCWD, spare_.c_str(), 0) == 0;
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
          error_ = errno;
          if (kept) ::unlink(spare_.c_str());
        } else {
          temp_.clear();  // it is the target now
        }
      } else if (::link(temp_.c_str(), target_.c_str()) != 0) {
        // A hard link fails with EEXIST when the name is taken: it never
        // replaces anything.
        error_ = errno;
      }
    }
  }
  const int result = error_;
  Discard();
  return result;
}

int PublishFile(const std::string& diskPath, std::string_view bytes, PublishMode mode,
                std::optional<uint32_t> permissions, std::string_view spareName) {
  PendingFile file(diskPath, permissions, spareName);
  file.Write(bytes);
  return file.Publish(mode);
}

}  // namespace platform
