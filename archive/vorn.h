/*
 * VORN archive library: check, count, merge and repack VORN archive files.
 *
 * Every function takes NUL-terminated byte-string paths, does its whole job
 * within the call and returns one 32-bit integer. Result codes:
 *   1  success (VORN_Fusion, VORN_Repack)
 *   2  the archive has another format version
 *   3  the file is not a VORN archive (bad or short header)
 *   4  the file table cannot be read (damaged, cut short or not inflatable)
 *   5  a file cannot be opened, read or written; nothing was changed
 * The library keeps nothing between calls and prints nothing. Calls that
 * rewrite one archive file wait for each other (an advisory flock() lock on
 * the file), whatever thread or process they come from. Calls that only
 * read (VORN_CheckVersion, VORN_GetFileCount, the source of VORN_Fusion)
 * never wait, even while another program holds the archive locked, and may
 * overlap any call: keeping a call that writes an archive apart from the
 * calls that read it is the caller's job.
 */
#ifndef VORN_H
#define VORN_H

#include <stdint.h>

#if defined(_WIN32) && defined(_M_IX86)
#define VORN_CALL __stdcall
#else
#define VORN_CALL
#endif

#if defined(_WIN32) && defined(VORN_BUILDING)
#define VORN_API __declspec(dllexport)
#elif defined(_WIN32)
#define VORN_API __declspec(dllimport)
#elif defined(__GNUC__)
#define VORN_API __attribute__((visibility("default")))
#else
#define VORN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per entry while merging or repacking; its result is ignored.
 * It must not merge into or repack the archive being written, which is held
 * until the call ends. */
typedef int32_t(VORN_CALL *ProgressCallback)(void);

/* 512 for a readable archive, otherwise the failure code 2 to 5. */
VORN_API int32_t VORN_CALL VORN_CheckVersion(const char *archivePath);

/* Appends every entry of the source archive to the existing target archive.
 * 1, or 2 to 5 when the source does not open, or 5 when the target does not
 * open or anything fails while writing it (the target is then left as it
 * was). progress may be null. */
VORN_API int32_t VORN_CALL VORN_Fusion(const char *sourcePath, const char *targetPath, ProgressCallback progress);

/* Number of entries (directories included), or the failure code 2 to 5. */
VORN_API int32_t VORN_CALL VORN_GetFileCount(const char *archivePath);

/* Rewrites the archive through tempPath so that it keeps, for each name, the
 * entry nearest the end of its table, with the data back to back. 1, or 2 to
 * 5 when the archive does not open, or 5 when anything fails (the archive is
 * then unchanged). tempPath must name another file on the same file system.
 * progress may be null. */
VORN_API int32_t VORN_CALL VORN_Repack(const char *archivePath, const char *tempPath, ProgressCallback progress);

#ifdef __cplusplus
}
#endif

#endif /* VORN_H */
