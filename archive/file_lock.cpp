#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "file_ops.h"

namespace vorn {
namespace {

enum class Taken { Yes, Busy, Failed };

Taken Take(int fd, int operation) {
    for (;;) {
        if (Ops().Lock(fd, operation) == 0) return Taken::Yes;
        switch (errno) {
            case EINTR: continue;
            case EWOULDBLOCK: return Taken::Busy;
            // A file system that keeps no locks: nothing can keep calls
            // apart there, so the call goes ahead as it would have.
            case ENOLCK:
            case EOPNOTSUPP:
            case EINVAL:
            case ENOSYS: return Taken::Yes;
            default: return Taken::Failed;
        }
    }
}

// Whether path still names the file open at fd once it is held.
bool StillNamed(const char* path, const struct stat& held) {
    struct stat now {};
    return Ops().StatPath(path, &now) == 0 && SameFile(now, held);
}

}  // namespace

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
    if (fd_ >= 0) Ops().Close(fd_);
    fd_ = -1;
}

ArchiveResult FileLock::WaitExclusive(const char* path) {
    Release();
    if (!path) return ArchiveOpenFailed;
    for (;;) {
        int fd = Ops().Open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
        if (fd < 0) return ArchiveOpenFailed;
        struct stat held {};
        if (Ops().Stat(fd, &held) != 0 || !S_ISREG(held.st_mode) || Take(fd, LOCK_EX) != Taken::Yes) {
            Ops().Close(fd);
            return ArchiveOpenFailed;
        }
        if (StillNamed(path, held)) {
            fd_ = fd;
            file_ = held;
            return ArchiveOk;
        }
        // Replaced or removed while this call waited: start again on what
        // the path names now.
        Ops().Close(fd);
    }
}

ArchiveResult FileLock::TryCreateExclusive(const char* path, const struct stat& mustDiffer, bool& created) {
    Release();
    created = false;
    if (!path) return ArchiveOpenFailed;
    for (;;) {
        bool made = false;
        int fd = Ops().Open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
        if (fd < 0 && errno == ENOENT) {
            fd = Ops().Open(path, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
            made = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return ArchiveOpenFailed;
        struct stat held {};
        // The file to keep is refused before any lock is asked for: this
        // call already holds it.
        if (Ops().Stat(fd, &held) != 0 || !S_ISREG(held.st_mode) || SameFile(held, mustDiffer) ||
            Take(fd, LOCK_EX | LOCK_NB) != Taken::Yes) {
            Ops().Close(fd);
            return ArchiveOpenFailed;
        }
        if (StillNamed(path, held)) {
            fd_ = fd;
            file_ = held;
            created = made;
            return ArchiveOk;
        }
        Ops().Close(fd);
    }
}

bool TryShared(int fd) { return Take(fd, LOCK_SH | LOCK_NB) == Taken::Yes; }

void Unlock(int fd) { Ops().Lock(fd, LOCK_UN); }

}  // namespace vorn
