// The library's four entry points. Each builds its own archive object, does
// its whole job and returns one number; nothing is kept between calls and no
// exception leaves the library.
#include "archive.h"
#include "file_lock.h"
#include "vorn.h"

using vorn::Archive;
using vorn::ArchiveOk;
using vorn::ArchiveOpenFailed;
using vorn::ArchiveResult;
using vorn::FileLock;
using vorn::OpenRules;

extern "C" {

VORN_API int32_t VORN_CALL VORN_CheckVersion(const char* archivePath) {
    try {
        Archive archive;
        ArchiveResult opened = archive.Open(archivePath, "r", OpenRules{.keepEntries = false, .readShared = true});
        if (opened != ArchiveOk) return opened;
        archive.Close();
        return static_cast<int32_t>(archive.GetVersion());
    } catch (...) {
        return ArchiveOpenFailed;
    }
}

VORN_API int32_t VORN_CALL VORN_GetFileCount(const char* archivePath) {
    try {
        Archive archive;
        ArchiveResult opened = archive.Open(archivePath, "r", OpenRules{.keepEntries = false, .readShared = true});
        if (opened != ArchiveOk) return opened;
        archive.Close();
        return static_cast<int32_t>(archive.GetCount());
    } catch (...) {
        return ArchiveOpenFailed;
    }
}

VORN_API int32_t VORN_CALL VORN_Fusion(const char* sourcePath, const char* targetPath, ProgressCallback progress) {
    try {
        Archive source;
        ArchiveResult opened = source.Open(sourcePath, "r", OpenRules{.readShared = true});
        if (opened != ArchiveOk) return opened;
        ArchiveResult result = source.MergeInto(targetPath, progress);
        source.Close();
        return result;
    } catch (...) {
        return ArchiveOpenFailed;
    }
}

VORN_API int32_t VORN_CALL VORN_Repack(const char* archivePath, const char* tempPath, ProgressCallback progress) {
    try {
        // Held from before the table is read until the new file has taken
        // the archive's name, so no merge or repack in between is lost.
        FileLock lock;
        if (lock.WaitExclusive(archivePath) != ArchiveOk) return ArchiveOpenFailed;
        Archive archive;
        ArchiveResult opened = archive.Open(archivePath, "r+", OpenRules{.mustBe = &lock.File()});
        if (opened != ArchiveOk) return opened;
        ArchiveResult result = archive.RepackTo(tempPath, progress);
        archive.Close();
        return result;
    } catch (...) {
        return ArchiveOpenFailed;
    }
}

}  // extern "C"
