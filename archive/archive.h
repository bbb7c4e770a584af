// The in-memory side of one VORN archive file while a library call works on
// it: the open file, its path, the header values kept up to date, and the
// entry table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "vorn.h"

namespace vorn {

enum ArchiveResult : int32_t {
    ArchiveOk = 1,
    ArchiveBadVersion = 2,
    ArchiveBadHeader = 3,
    ArchiveZlibError = 4,
    ArchiveOpenFailed = 5,
    ArchiveBadName = 6,
    ArchiveNotWritable = 7,
};

inline constexpr uint8_t EntryHasData = 1;
inline constexpr uint8_t EntryIsDirectory = 2;

inline constexpr uint32_t HeaderSize = 46;
inline constexpr uint32_t FormatVersion = 0x200;
inline constexpr uint32_t CountBias = 7;
inline constexpr uint32_t RecordFixedSize = 18;  // NUL, three sizes, flags, offset
inline constexpr char Magic[16] = "Master of Magic";

// Values every directory entry made by the library carries.
inline constexpr uint32_t DirectoryCompressedSize = 1097;
inline constexpr uint32_t DirectoryStoredSize = 1812;
inline constexpr uint32_t DirectoryUncompressedSize = 1372;
inline constexpr uint32_t DirectoryOffset = 1372;

// Capacity given to zlib for compressing n bytes: n + n/10 + 13, in 32 bits.
uint32_t CompressionBufferSize(uint32_t n);

// Largest uncompressed table whose capacity above does not wrap.
inline constexpr uint32_t MaxTableLength = 3904515711u;

// Memory that the entries read from one file table may take (records and
// name blocks). A table needing more is refused as a file that cannot be
// read, whatever its header claims, so that every call stays within a
// fixed budget: a merge holds two such tables and a copy of one.
inline constexpr size_t EntryMemoryLimit = size_t{32} << 20;

struct ArchiveEntry {
    std::string Name;  // bytes as stored, never a path
    uint32_t CompressedSize = 0;
    uint32_t StoredSize = 0;
    uint32_t UncompressedSize = 0;
    uint8_t Flags = 0;
    uint32_t Offset = 0;  // absolute; the table stores Offset - 46

    bool IsDirectory() const { return (Flags & EntryIsDirectory) != 0; }
    // Absolute file position of the data without the 32-bit wrap of Offset.
    uint64_t DataPosition() const { return uint64_t(uint32_t(Offset - HeaderSize)) + HeaderSize; }
};

class ChunkReader;

// What an open asks of the file beyond its mode.
struct OpenRules {
    const struct stat* mustDiffer = nullptr;  // refused when it is this file, by any name
    const struct stat* mustBe = nullptr;      // refused unless it is this file (the one the caller holds)
    bool keepEntries = true;                  // false: only the version and the count are kept
    bool readShared = false;                  // hold the file shared while its header and table are read
};

class Archive final {
public:
    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    ArchiveResult Open(const char* path, const char* mode);
    ArchiveResult Open(const char* path, const char* mode, const OpenRules& rules);
    // 0 when the table (if due), pending data and the file were all written
    // and closed, -1 otherwise. Without an open file it does nothing.
    virtual int Close();
    uint32_t GetVersion() const { return Version; }
    uint32_t GetCount() const { return EntryCount; }

    ArchiveResult AddEntry(ArchiveEntry& entry, const void* data, int raw);
    ArchiveResult AddDirectory(const char* name);
    ArchiveEntry* FindEntry(const char* name, int fromLast);
    ArchiveResult WriteTable();
    ArchiveResult MergeInto(const char* targetPath, ProgressCallback progress);
    ArchiveResult RepackTo(const char* tempPath, ProgressCallback progress);

    std::vector<ArchiveEntry> Entries;
    uint32_t TableLength = 0;
    uint32_t WritePosition = HeaderSize;
    uint32_t EntryCount = 0;
    uint32_t Version = FormatVersion;
    int Writable = 0;
    int Dirty = 0;
    int Stream = -1;  // file descriptor, -1 when none
    std::optional<std::string> Path;

private:
    ArchiveResult ReadExisting(bool keepEntries);
    ArchiveResult CreateNew();
    void Detach();

    // Raw-mode add whose bytes come from another archive file in bounded
    // pieces instead of one buffer of the entry's size. The record is moved
    // into the table.
    ArchiveResult AddCopiedEntry(ArchiveEntry& entry, ChunkReader& source);

    // Entry data go through a bounded write-behind buffer so that many small
    // entries cost few system calls; it is flushed before the table is
    // written and when the file is closed.
    bool WriteData(uint64_t position, const unsigned char* bytes, size_t count);
    bool FlushData();

    std::vector<unsigned char> pending_;
    uint64_t pendingStart_ = 0;
};

}  // namespace vorn
