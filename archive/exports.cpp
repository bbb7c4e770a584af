// The library's four entry points. Each builds its own archive object, does
// its whole job and returns one number; nothing is kept between calls and no
// exception leaves the library.
#include "archive.h"
#include "vorn.h"

using vorn::Archive;
using vorn::ArchiveOk;
using vorn::ArchiveOpenFailed;
using vorn::ArchiveResult;

extern "C" {

VORN_API int32_t VORN_CALL VORN_CheckVersion(const char* archivePath) {
    try {
        Archive archive;
        ArchiveResult opened = archive.OpenToCount(archivePath);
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
        ArchiveResult opened = archive.OpenToCount(archivePath);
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
        ArchiveResult opened = source.Open(sourcePath, "r");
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
        Archive archive;
        ArchiveResult opened = archive.Open(archivePath, "r+");
        if (opened != ArchiveOk) return opened;
        ArchiveResult result = archive.RepackTo(tempPath, progress);
        archive.Close();
        return result;
    } catch (...) {
        return ArchiveOpenFailed;
    }
}

}  // extern "C"
