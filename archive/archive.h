// The in-memory side of one VORN archive file while a library call works on
// it: the open file, its path, the header values kept up to date, and the
// entry table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Memory that the entry table of one archive may take (records and names,
// counted as EntryTable::Footprint gives it). A file table needing more is
// refused as a file that cannot be read, whatever its header claims, and a
// merge or repack that would write such a table is refused before it writes:
// whatever the library writes, it can open again. A call holds at most two
// such tables.
inline constexpr size_t EntryMemoryLimit = size_t{64} << 20;

// An entry record as a caller prepares it for Archive::AddEntry.
struct ArchiveEntry {
    std::string Name;  // bytes as stored, never a path
    uint32_t CompressedSize = 0;
    uint32_t StoredSize = 0;
    uint32_t UncompressedSize = 0;
    uint8_t Flags = 0;
    uint32_t Offset = 0;  // absolute; the table stores Offset - 46

    bool IsDirectory() const { return (Flags & EntryIsDirectory) != 0; }
};

// One record as the entry table holds it: the fields, with the name kept in
// the table's pool of names.
struct StoredEntry {
    uint32_t NameStart = 0;
    uint32_t CompressedSize = 0;
    uint32_t StoredSize = 0;
    uint32_t UncompressedSize = 0;
    uint32_t Offset = 0;  // absolute; the table stores Offset - 46
    uint8_t Flags = 0;

    bool IsDirectory() const { return (Flags & EntryIsDirectory) != 0; }
    // Absolute file position of the data without the 32-bit wrap of Offset.
    uint64_t DataPosition() const { return uint64_t(uint32_t(Offset - HeaderSize)) + HeaderSize; }
};

// The entries of one archive, held compactly: a 24-byte record each and
// every name, with its terminating NUL, back to back in one pool, so that a
// table costs little more memory than its serialised form.
class EntryTable {
public:
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    StoredEntry& operator[](size_t i) { return records_[i]; }
    const StoredEntry& operator[](size_t i) const { return records_[i]; }
    auto begin() { return records_.begin(); }
    auto end() { return records_.end(); }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

    std::string_view Name(const StoredEntry& entry) const { return std::string_view(names_.data() + entry.NameStart); }
    std::string_view Name(size_t i) const { return Name(records_[i]); }

    // Memory that count records with nameBytes bytes of names (NULs not
    // counted) take.
    static constexpr size_t Footprint(size_t count, size_t nameBytes) {
        return count * (sizeof(StoredEntry) + 1) + nameBytes;
    }
    size_t Footprint() const { return records_.size() * sizeof(StoredEntry) + names_.size(); }
    // Bytes of all names, NULs not counted.
    size_t NameBytes() const { return names_.size() - records_.size(); }
    // Length of the serialised table: each name with its NUL, and 17 more
    // bytes a record.
    uint64_t SerialisedLength() const { return names_.size() + uint64_t(records_.size()) * (RecordFixedSize - 1); }

    // Appends a record with a copy of the name (which holds no NUL). False,
    // with nothing appended, when the table would take more than limit
    // bytes or its pool would pass 32-bit positions.
    bool Append(std::string_view name, const StoredEntry& fields, size_t limit = SIZE_MAX);
    // Room for count more records with nameBytes more bytes of names.
    void Reserve(size_t count, size_t nameBytes);
    // Empties the table and gives its memory back.
    void Release();

private:
    std::vector<StoredEntry> records_;
    std::vector<char> names_;
};

class ChunkReader;

// What an open asks of the file beyond its mode.
struct OpenRules {
    const struct stat* mustDiffer = nullptr;  // refused when it is this file, by any name
    const struct stat* mustBe = nullptr;      // refused unless it is this file (the one the caller holds)
    bool keepEntries = true;                  // false: only the version and the count are kept
    bool readShared = false;                  // hold the file shared, when free at once, while the table is read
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
    StoredEntry* FindEntry(const char* name, int fromLast);
    ArchiveResult WriteTable();
    ArchiveResult MergeInto(const char* targetPath, ProgressCallback progress);
    ArchiveResult RepackTo(const char* tempPath, ProgressCallback progress);

    EntryTable Entries;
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

    // Raw-mode add of another archive's entry, whose bytes come from that
    // archive's file in bounded pieces instead of one buffer of the entry's
    // size.
    ArchiveResult AddCopiedEntry(const StoredEntry& entry, std::string_view name, ChunkReader& source);

    // Entry data go through a bounded write-behind buffer so that many small
    // entries cost few system calls; it is flushed before the table is
    // written and when the file is closed.
    bool WriteData(uint64_t position, const unsigned char* bytes, size_t count);
    bool FlushData();

    std::vector<unsigned char> pending_;
    uint64_t pendingStart_ = 0;
};

}  // namespace vorn
