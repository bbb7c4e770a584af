/*
 * Routes file operations to POSIX calls through a replaceable table of function pointers, and
 * builds whole-count transfers on top of it. Ops() loads the table pointer on each call, so a
 * transfer loop uses a newly installed table from its next call on. With the system table,
 * transfers use explicit offsets and leave the descriptor's own position alone.
 */
#include "file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vorn {
namespace {

int SysOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int SysClose(int fd) { return ::close(fd); }
ssize_t SysReadAt(int fd, void* buffer, size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); }
ssize_t SysWriteAt(int fd, const void* buffer, size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int SysStat(int fd, struct stat* info) { return ::fstat(fd, info); }
int SysStatPath(const char* path, struct stat* info) { return ::stat(path, info); }
int SysTruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int SysSync(int fd) { return ::fdatasync(fd); }
int SysChmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SysRename(const char* from, const char* to) { return std::rename(from, to); }
int SysUnlink(const char* path) { return ::unlink(path); }
int SysLock(int fd, int operation) { return ::flock(fd, operation); }

// Matched to the FileOps fields by position: swapping two of the same type, such as SysClose and
// SysSync, would still compile.
constexpr FileOps kSystemOps{SysOpen,     SysClose, SysReadAt, SysWriteAt, SysStat,   SysStatPath,
                             SysTruncate, SysSync,  SysChmod,  SysRename,  SysUnlink, SysLock};

std::atomic<const FileOps*> gOps{&kSystemOps};

// Single calls are capped so a size never needs more than ssize_t can say.
constexpr size_t kMaxSingleTransfer = size_t{1} << 30;

}  // namespace

const FileOps& Ops() { return *gOps.load(std::memory_order_acquire); }

const FileOps& SystemFileOps() { return kSystemOps; }

// Only the pointer is kept, so the table must outlive its use. Release pairs with the acquire in
// Ops(), making the table's contents visible along with the pointer.
void SetFileOpsForTesting(const FileOps* ops) { gOps.store(ops ? ops : &kSystemOps, std::memory_order_release); }

bool ReadFully(int fd, void* buffer, size_t count, unsigned long long offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        size_t chunk = count < kMaxSingleTransfer ? count : kMaxSingleTransfer;
        ssize_t got = Ops().ReadAt(fd, out, chunk, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early; buffer may already be partly filled.
        if (got <= 0) return false;
        out += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<unsigned long long>(got);
    }
    return true;
}

bool WriteFully(int fd, const void* buffer, size_t count, unsigned long long offset) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        // Without short writes, 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        size_t chunk = count < kMaxSingleTransfer ? count : kMaxSingleTransfer;
        ssize_t put = Ops().WriteAt(fd, in, chunk, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        // Zero fails too, as retrying without progress might never end. Bytes already written stay
        // in the file.
        if (put <= 0) return false;
        in += put;
        count -= static_cast<size_t>(put);
        offset += static_cast<unsigned long long>(put);
    }
    return true;
}

}  // namespace vorn
