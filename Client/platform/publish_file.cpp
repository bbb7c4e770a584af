#include "platform/publish_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

void (*stepHook)(PendingStep, const std::string&) = nullptr;

void Step(PendingStep step, const std::string& path) {
  if (stepHook != nullptr) stepHook(step, path);
}

// The part of a temporary name that mkostemp makes unique: letters and
// digits after the last dot.
constexpr size_t kUniqueLength = 6;

// Takes a lock of the whole file, owned by its open file description,
// without waiting: 0, or EAGAIN / EACCES when someone holds one that
// conflicts, or another error where the file system has no such locks.
int LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool Conflicts(int lockError) { return lockError == EAGAIN || lockError == EACCES; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` names the file `fd` has open.
bool Names(const std::string& path, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && SameFile(named, opened);
}

// The target a temporary file's name was made for (".<target>.XXXXXX"),
// empty for any other name.
std::string_view TargetOfTemporaryName(std::string_view name) {
  if (name.size() < 2 + 1 + kUniqueLength || name.front() != '.') return {};
  const size_t dot = name.size() - kUniqueLength - 1;
  if (name[dot] != '.') return {};
  for (const char c : name.substr(dot + 1)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return {};
  }
  return name.substr(1, dot - 1);
}

}  // namespace

void SetPendingStepHook(void (*hook)(PendingStep step, const std::string& temporaryPath)) { stepHook = hook; }

PendingFile::PendingFile(std::string diskPath, std::optional<uint32_t> permissions, std::string_view spareName)
    : target_(std::move(diskPath)) {
  // A hidden name beside the target, on the same file system, so that
  // giving it the target's name is one rename or link.
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const std::string prefix = (folder == "/" ? "" : folder) + "/";
  pattern_ = prefix + "." + name + ".XXXXXX";
  if (!MakeFresh()) return;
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

bool PendingFile::MakeFresh() {
  // Between its making and its lock the file is not held yet, and another
  // writer's clean-up may take it for a leftover and remove it: the name is
  // checked once the lock is ours, and another one made when it was lost.
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = pattern_;
    // mkostemp creates the file itself: it never follows a link or opens a
    // FIFO that has the name.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    Step(PendingStep::Made, path);
    // Where the file system has no such locks nobody's clean-up can take
    // one either, so it removes nothing: the file is ours unheld.
    const int lockError = LockWhole(fd, F_WRLCK);
    if (!Conflicts(lockError) && Names(path, fd)) {
      fd_ = fd;
      temp_ = std::move(path);
      return true;
    }
    if (Names(path, fd)) ::unlink(path.c_str());
    ::close(fd);
  }
  error_ = EAGAIN;
  return false;
}

void PendingFile::ClaimSpare() {
  // The fresh file's name goes to the spare; its descriptor stays open
  // until the spare proves usable.
  if (::rename(spare_.c_str(), temp_.c_str()) != 0) return;
  Step(PendingStep::SpareTaken, temp_);
  struct stat moved {};
  const bool seen = ::lstat(temp_.c_str(), &moved) == 0;
  // O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from blocking.
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                st.st_uid == ::geteuid() && LockWhole(fd, F_WRLCK) == 0 && Names(temp_, fd) &&
                ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (usable) usable = ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
  if (usable) {
    ::close(fd_);
    fd_ = fd;
    overSpare_ = true;
    return;
  }
  // Only the name goes, whoever holds the file (a reader, or a writer that
  // has not closed it yet) keeps it as it is; and only while the name is
  // still the one given to what was moved there.
  struct stat now {};
  if (seen && ::lstat(temp_.c_str(), &now) == 0 && SameFile(moved, now)) ::unlink(temp_.c_str());
  if (fd >= 0) ::close(fd);
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
  MakeFresh();
}

void PendingFile::Discard() {
  // The name goes while the file is still held: it is ours until then.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
    // The file stays open, and so held, until it has its name: closed
    // first, it would be a leftover to another writer's clean-up. Every
    // error of the writes has been reported by the flush.
    if (error_ == 0) {
      Step(PendingStep::Naming, temp_);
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

void RemoveAbandonedTemporaryFiles(const std::string& folder, bool (*ownKind)(std::string_view targetName)) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view target = TargetOfTemporaryName(entry->d_name);
    if (target.empty() || !ownKind(target)) continue;
    // Opening never waits: O_NONBLOCK for a FIFO and for a file under a
    // lease; O_NOFOLLOW refuses a link.
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A live writer holds its file with a write lock, and a read lock is
    // granted only when none is held. A writer may also have given the file
    // its target's name (and let it go) since it was opened here: it goes
    // only while the name found still names it.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == me && LockWhole(fd, F_RDLCK) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named)) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

int PublishFile(const std::string& diskPath, std::string_view bytes, PublishMode mode,
                std::optional<uint32_t> permissions, std::string_view spareName) {
  PendingFile file(diskPath, permissions, spareName);
  file.Write(bytes);
  return file.Publish(mode);
}

}  // namespace platform
