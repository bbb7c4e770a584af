// Keeps calls that rewrite one archive file from overlapping each other: a
// call that rewrites a file (the target of a merge, the archive of a repack)
// holds it alone from before it reads the file's table until its last byte
// is written or put back, and waits for it. Calls that only read never wait:
// they hold the file shared while they read the header and the table when
// it is free at once, and read anyway when someone holds it alone. Keeping a
// writer apart from readers is the caller's business.
//
// The locks are flock() locks. They belong to the open file description, so
// each call owns the lock it takes through its own opening of the file,
// whether the other call runs on another thread of the same process or in
// another process, and closing some other descriptor of that file does not
// drop it. POSIX record locks (fcntl F_SETLK) belong to the whole process
// instead: two threads would share one lock, and any close of the file in the
// process would release it. flock() works whatever the file was opened for.
//
// A repack replaces the archive by renaming a new file over its path, and a
// lock stays with the file it was taken on. So a writer that waited on the
// old file checks, once it holds the lock, that the path still names that
// file, and otherwise starts again on the file the path names now.
//
// Where the file system offers no locks at all, calls go ahead unlocked, as
// nothing else could keep them apart.
#pragma once

#include <sys/stat.h>

#include "archive.h"

namespace vorn {

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until this call alone holds the regular file that path names.
    // ArchiveOpenFailed when there is no such file.
    ArchiveResult WaitExclusive(const char* path);

    // For a temporary file: opens it, creating it when missing, and takes it
    // without waiting. ArchiveOpenFailed when the path names mustDiffer (by
    // any name), something other than a regular file, or a file another
    // call holds. created tells whether the file is new.
    ArchiveResult TryCreateExclusive(const char* path, const struct stat& mustDiffer, bool& created);

    // The file held.
    const struct stat& File() const { return file_; }

private:
    void Release();

    int fd_ = -1;
    struct stat file_ {};
};

bool SameFile(const struct stat& a, const struct stat& b);

// A shared hold on an open descriptor for as long as a reader reads the
// header and the table, taken only when it is free at once: a reader never
// waits. False when the file is held alone by someone else, or the lock
// could not be taken for another reason than a file system without locks.
bool TryShared(int fd);
void Unlock(int fd);

}  // namespace vorn
