#include "platform/publish_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

void (*stepHook)(PendingStep, const std::string&) = nullptr;
bool unnamedAllowed = true;
// Set once a file without a name could not be linked: from then on every
// temporary file of the process has a name from the start.
std::atomic<bool> linksRefused{false};

void Step(PendingStep step, const std::string& path) {
  if (stepHook != nullptr) stepHook(step, path);
}

// A temporary name is ".<target>." followed by kTag, the host, '-' and the
// unique part (see the header).
constexpr std::string_view kTag = "KavrenGame-";
constexpr size_t kHostLength = 32;
constexpr size_t kUniqueLength = 12;
constexpr size_t kNameTail = kTag.size() + kHostLength + 1 + kUniqueLength;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// `count` (at most 64) random lower-case hexadecimal digits.
std::string RandomHex(size_t count) {
  unsigned char bytes[32] = {};
  const size_t want = (count + 1) / 2;
  if (::getrandom(bytes, want, GRND_NONBLOCK) != static_cast<ssize_t>(want)) {
    // No random bytes to be had yet (early in the boot): the clock, the
    // process and a count, mixed. The name is created exclusively anyway;
    // this only keeps two writers from meeting often.
    static std::atomic<uint64_t> calls{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_sec) * 1000000007u ^ static_cast<uint64_t>(now.tv_nsec) ^
                 static_cast<uint64_t>(::getpid()) << 40 ^ calls.fetch_add(1) * 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < want; ++i) {
      x += 0x9E3779B97F4A7C15u;
      uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      bytes[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) text += kDigits[i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 15];
  return text;
}

// What the temporary names of this process give as their host: the boot id
// of the running kernel, whose lock table our locks go into. Unknown (no
// /proc), the names get a value of this process's own and no clean-up
// judges any file.
struct Host {
  std::string id;
  bool known = false;
};

const Host& ThisHost() {
  static const Host host = [] {
    Host h;
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char text[64];
      const ssize_t n = ::read(fd, text, sizeof text);
      ::close(fd);
      for (ssize_t i = 0; i < n; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'F' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (IsLowerHex(c)) {
          h.id += c;
        } else if (c != '-' && c != '\n') {
          h.id.clear();
          break;
        }
      }
    }
    h.known = h.id.size() == kHostLength;
    if (!h.known) h.id = RandomHex(kHostLength);
    return h;
  }();
  return host;
}

// What follows ".<target>." in a fresh temporary name.
std::string FreshNameTail() { return std::string(kTag) + ThisHost().id + "-" + RandomHex(kUniqueLength); }

// The target a temporary name was made for by a writer on this host since
// it started, empty for any other name.
std::string_view TargetOfTemporaryName(std::string_view name) {
  const Host& host = ThisHost();
  if (!host.known || name.size() < 1 + 1 + 1 + kNameTail || name.front() != '.') return {};
  const size_t dot = name.size() - kNameTail - 1;
  const std::string_view tail = name.substr(dot + 1);
  if (name[dot] != '.' || tail.substr(0, kTag.size()) != kTag || tail.substr(kTag.size(), kHostLength) != host.id ||
      tail[kTag.size() + kHostLength] != '-')
    return {};
  for (const char c : tail.substr(kNameTail - kUniqueLength)) {
    if (!IsLowerHex(c)) return {};
  }
  return name.substr(1, dot - 1);
}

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

// Errors of link() that say no file gets another name here: a file system
// without hard links (EPERM, or EOPNOTSUPP, which is also ENOTSUP; ENOSYS
// where a FUSE file system lacks the call), a confinement profile that
// refuses the call (EPERM, or EACCES without the right to link), or a name
// the file system will not give across the mounts it sees (EXDEV). A full
// disk, an I/O error or a missing file or folder are failures of the
// write. A file without a name is not judged by this: whatever keeps it
// from its link, a taken name aside, sends its bytes to a named file.
bool LinkRefused(int error) {
  return error == EPERM || error == EACCES || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` names the file `fd` has open.
bool Names(const std::string& path, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && SameFile(named, opened);
}

}  // namespace

void SetPendingStepHook(void (*hook)(PendingStep step, const std::string& temporaryPath)) { stepHook = hook; }

void SetUnnamedTemporaryFiles(bool allowed) { unnamedAllowed = allowed; }

PendingFile::PendingFile(std::string diskPath, std::optional<uint32_t> permissions, std::string_view spareName)
    : target_(std::move(diskPath)) {
  // Beside the target, on the same file system, so that giving the file
  // the target's name is one rename or link.
  const size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const std::string prefix = (folder_ == "/" ? "" : folder_) + "/";
  namePrefix_ = prefix + "." + name + ".";
  if (!spareName.empty() && spareName.find('/') == std::string_view::npos) {
    spare_ = prefix + std::string(spareName);
    // The spare is taken by renaming it over a name of ours, so a file that
    // may become the spare has one; without a spare there, a fresh file.
    struct stat st {};
    if (::lstat(spare_.c_str(), &st) == 0) {
      if (!MakeNamed()) return;
      ClaimSpare();
    } else if (!MakeFresh()) {
      return;
    }
    if (fd_ < 0) return;
  } else if (!MakeFresh()) {
    return;
  }
  mode_t mode = 0;
  if (permissions) {
    mode = static_cast<mode_t>(*permissions & 07777);
  } else {
    // The file is made private; give it the mode a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) error_ = errno;
}

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::MakeFresh() {
  return (unnamedAllowed && !linksRefused.load(std::memory_order_relaxed) && MakeUnnamed()) || MakeNamed();
}

bool PendingFile::MakeUnnamed() {
  // A file system or kernel without such files refuses (EOPNOTSUPP,
  // EISDIR, EINVAL...): a named file is made instead, and reports the
  // error when there is a real one (no folder, no room, no right).
  const int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // It is named through /proc when whole: without it, a named file too.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  struct stat viaPath {};
  struct stat opened {};
  if (::stat(path.c_str(), &viaPath) != 0 || ::fstat(fd, &opened) != 0 || !SameFile(viaPath, opened)) {
    ::close(fd);
    return false;
  }
  // Nobody can meet it before it has a name; held from now on, it is held
  // the moment it gets one.
  LockWhole(fd, F_WRLCK);
  fd_ = fd;
  unnamedPath_ = std::move(path);
  Step(PendingStep::Made, unnamedPath_);
  return true;
}

bool PendingFile::MakeNamed() {
  // Between its making and its lock the file is not held yet, and another
  // writer's clean-up may take it for a leftover and remove it: the name is
  // checked once the lock is ours, and another one made when it was lost.
  constexpr int kAttempts = 16;
  int failure = EAGAIN;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = namePrefix_ + FreshNameTail();
    // Created here, exclusively: a link or a FIFO that has the name is
    // never followed or opened.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) {
        failure = EEXIST;
        continue;
      }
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
    failure = EAGAIN;
  }
  error_ = failure;
  return false;
}

void PendingFile::NameUnnamed(PublishMode mode) {
  // Kept apart: the target's name straight away, as a link never replaces
  // anything. Replaced: a name of ours first, the target then replaced by a
  // rename, as a named file's is.
  int error = EEXIST;
  if (mode == PublishMode::KeepExisting) {
    if (::linkat(AT_FDCWD, unnamedPath_.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    error = errno;
  } else {
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
      std::string path = namePrefix_ + FreshNameTail();
      if (::linkat(AT_FDCWD, unnamedPath_.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = std::move(path);
        return;
      }
      error = errno;
    }
  }
  // A taken name is an answer (the target's under KeepExisting; ours, time
  // after time). Any other failure sends the bytes to a named file, which
  // is published or reports its own error (a full disk, a failing disk):
  // the link may be refused (EPERM, EACCES), not offered (EOPNOTSUPP,
  // ENOSYS, EXDEV), or its /proc path not followed (ENOENT, where a
  // confinement profile cannot name a file that has no name).
  if (error == EEXIST) {
    error_ = error;
  } else {
    MoveToNamed();
  }
}

void PendingFile::MoveToNamed() {
  // The file without a name could not be linked: its bytes go to a named
  // file, made, held and flushed as any other, with the same permission
  // bits.
  linksRefused.store(true, std::memory_order_relaxed);
  const int unnamed = std::exchange(fd_, -1);
  unnamedPath_.clear();
  struct stat st {};
  if (::fstat(unnamed, &st) != 0) {
    error_ = errno;
  } else if (MakeNamed()) {
    if (::fchmod(fd_, st.st_mode & 07777) != 0) error_ = errno;
    written_ = 0;
    std::string buffer(static_cast<size_t>(std::min<off_t>(st.st_size, off_t{1} << 16)), '\0');
    for (off_t at = 0; error_ == 0 && at < st.st_size;) {
      const size_t want = static_cast<size_t>(std::min<off_t>(st.st_size - at, static_cast<off_t>(buffer.size())));
      const ssize_t n = ::pread(unnamed, buffer.data(), want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
      } else if (Write(std::string_view(buffer.data(), static_cast<size_t>(n)))) {
        at += n;
      }
    }
    if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
    if (error_ == 0) Step(PendingStep::Naming, temp_);
  }
  ::close(unnamed);
}

void PendingFile::NameNamed(PublishMode mode) {
  if (mode == PublishMode::KeepExisting) {
    // A hard link fails with EEXIST when the name is taken: it never
    // replaces anything. Where links are refused, a rename that never
    // replaces does the same, on a file system that offers one.
    if (::link(temp_.c_str(), target_.c_str()) == 0) return;
    const int linkError = errno;
    if (!LinkRefused(linkError)) {
      error_ = linkError;
    } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      temp_.clear();  // it is the target now
    } else {
      error_ = (errno == EINVAL || errno == ENOSYS) ? linkError : errno;
    }
    return;
  }
  // The file replaced gets a second name first, so the rename leaves it as
  // the spare instead of freeing it. A spare already there, no file to
  // replace or links refused: nothing kept.
  const bool kept = !spare_.empty() && ::linkat(AT_FDCWD, target_.c_str(), AT_FDCWD, spare_.c_str(), 0) == 0;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    if (kept) ::unlink(spare_.c_str());
  } else {
    temp_.clear();  // it is the target now
  }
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
  unnamedPath_.clear();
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
      Step(PendingStep::Naming, TemporaryPath());
      if (!unnamedPath_.empty()) NameUnnamed(mode);
      if (error_ == 0 && !temp_.empty()) NameNamed(mode);
    }
  }
  const int result = error_;
  Discard();
  return result;
}

void RemoveAbandonedTemporaryFiles(const std::string& folder, bool (*ownKind)(std::string_view targetName)) {
  if (!ThisHost().known) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view target = TargetOfTemporaryName(entry->d_name);
    if (target.empty() || !ownKind(target)) continue;
    // Looked at before anything opens it: a FIFO is never opened (its
    // waiting writer would go on), nor anything else but a regular file of
    // this user's.
    struct stat seen {};
    if (::fstatat(dirFd, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != me)
      continue;
    // Opening never waits: O_NONBLOCK for a file under a lease (and for
    // whatever took the name since it was looked at), O_NOFOLLOW refuses a
    // link.
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A live writer holds its file with a write lock, and a read lock is
    // granted only when none is held. A writer may also have given the file
    // its target's name (and let it go) since it was opened here: it goes
    // only while the name found still names it.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && SameFile(opened, seen) && LockWhole(fd, F_RDLCK) == 0 &&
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
