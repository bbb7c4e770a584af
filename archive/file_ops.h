// Every system call the archive code makes goes through one table, so that
// the tests can make any single write, flush, truncation or rename fail and
// check that the files on disk are left as they were, or see where a call
// waits for a lock. The table and its
// setter are internal: they never leave the shared library's symbol table.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace vorn {

struct FileOps {
    int (*Open)(const char* path, int flags, mode_t mode);
    int (*Close)(int fd);
    ssize_t (*ReadAt)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*WriteAt)(int fd, const void* buffer, size_t count, off_t offset);
    int (*Stat)(int fd, struct stat* info);
    int (*StatPath)(const char* path, struct stat* info);
    int (*Truncate)(int fd, off_t length);
    int (*Sync)(int fd);
    int (*Chmod)(int fd, mode_t mode);
    int (*Rename)(const char* from, const char* to);
    int (*Unlink)(const char* path);
    int (*Lock)(int fd, int operation);  // flock()
};

// The table in force: the system's own unless a test installed another.
const FileOps& Ops();

// The plain system calls.
const FileOps& SystemFileOps();

// Installs a table (null restores the system's). Test use only.
void SetFileOpsForTesting(const FileOps* ops);

// Reads exactly count bytes at offset, retrying on short reads and EINTR.
// False when the file could not supply them all.
bool ReadFully(int fd, void* buffer, size_t count, unsigned long long offset);

// Writes exactly count bytes at offset. False on any error.
bool WriteFully(int fd, const void* buffer, size_t count, unsigned long long offset);

}  // namespace vorn
