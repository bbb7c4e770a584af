#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "archive.h"
#include "chunk_reader.h"
#include "file_lock.h"
#include "file_ops.h"

namespace vorn {
namespace {

// The entries whose names were seen, found by name: open addressing over a
// power-of-two array of entry numbers, so that a table of millions of
// entries costs a few bytes an entry and stays linear in time.
class NameSet {
public:
    NameSet(const EntryTable& table, size_t most) : table_(table) {
        size_t capacity = 16;
        while (capacity < most * 2) capacity *= 2;
        slots_.assign(capacity, kEmpty);
    }

    // True when no entry of this one's name was recorded; it is then.
    bool Insert(size_t index) {
        const std::string_view name = table_.Name(index);
        const size_t mask = slots_.size() - 1;
        for (size_t at = std::hash<std::string_view>{}(name)&mask;; at = (at + 1) & mask) {
            if (slots_[at] == kEmpty) {
                slots_[at] = static_cast<uint32_t>(index);
                return true;
            }
            if (table_.Name(slots_[at]) == name) return false;
        }
    }

private:
    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
    const EntryTable& table_;
    std::vector<uint32_t> slots_;
};

}  // namespace

ArchiveResult Archive::RepackTo(const char* tempPath, ProgressCallback progress) {
    if (!Writable) return ArchiveNotWritable;
    if (!tempPath || Stream < 0 || !Path) return ArchiveOpenFailed;

    struct stat sourceInfo {};
    if (Ops().Stat(Stream, &sourceInfo) != 0) return ArchiveOpenFailed;
    const uint64_t sourceLength = static_cast<uint64_t>(sourceInfo.st_size);

    // Visiting the table from its end, the first entry met for a name is
    // the one kept. "data" is taken by the new archive's own directory. The
    // new table must be one that can be opened again.
    if (Entries.size() >= std::numeric_limits<uint32_t>::max()) return ArchiveOpenFailed;
    std::vector<char> keep(Entries.size(), 0);
    size_t kept = 0;
    size_t keptNameBytes = 0;
    {
        NameSet seen(Entries, Entries.size());
        uint64_t dataEnd = HeaderSize;
        uint64_t tableLength = 4 + RecordFixedSize;
        for (size_t i = Entries.size(); i-- > 0;) {
            const StoredEntry& entry = Entries[i];
            const std::string_view name = Entries.Name(entry);
            if (name == "data" || !seen.Insert(i)) continue;
            keep[i] = 1;
            ++kept;
            keptNameBytes += name.size();
            tableLength += name.size() + RecordFixedSize;
            if (entry.IsDirectory()) continue;
            uint64_t start = entry.DataPosition();
            if (start > sourceLength || entry.CompressedSize > sourceLength - start) return ArchiveOpenFailed;
            dataEnd += entry.CompressedSize;
        }
        if (tableLength > MaxTableLength ||
            dataEnd + 8 + CompressionBufferSize(uint32_t(tableLength)) > std::numeric_limits<uint32_t>::max() ||
            EntryTable::Footprint(kept + 1, keptNameBytes + 4) > EntryMemoryLimit) {
            return ArchiveOpenFailed;
        }
    }

    // The temporary file must never be the archive itself, by any name, nor
    // a file another call is working on (another repack using the same
    // temporary path): that one is refused rather than waited for, as two
    // repacks each using the other's archive as temporary file would
    // otherwise wait for ever. It stays held until it has become the archive.
    FileLock tempLock;
    bool created = false;
    if (tempLock.TryCreateExclusive(tempPath, sourceInfo, created) != ArchiveOk) return ArchiveOpenFailed;
    Archive temp;
    if (temp.Open(tempPath, "w+", OpenRules{.mustDiffer = &sourceInfo, .mustBe = &tempLock.File()}) != ArchiveOk) {
        // A file that was created or emptied before the failure is removed;
        // one refused at the checks was never touched.
        if (temp.Path || created) Ops().Unlink(tempPath);
        return ArchiveOpenFailed;
    }
    const std::string tempName = *temp.Path;
    auto fail = [&] {
        temp.pending_.clear();
        temp.Close();
        Ops().Unlink(tempName.c_str());
        return ArchiveOpenFailed;
    };

    try {
        // The replaced archive keeps its permissions.
        Ops().Chmod(temp.Stream, sourceInfo.st_mode & 07777);
        temp.Entries.Reserve(kept, keptNameBytes);
        ChunkReader reader(Stream, sourceLength);
        for (size_t i = Entries.size(); i-- > 0;) {
            if (progress) progress();
            if (!keep[i]) continue;
            if (temp.AddCopiedEntry(Entries[i], Entries.Name(i), reader) != ArchiveOk) return fail();
        }
        if (temp.WriteTable() != ArchiveOk) return fail();
        if (Ops().Sync(temp.Stream) != 0) return fail();
    } catch (...) {
        return fail();
    }
    if (temp.Close() != 0) {
        Ops().Unlink(tempName.c_str());
        return ArchiveOpenFailed;
    }
    // Only the reopened archive's table is held from here on.
    temp.Entries.Release();
    const std::string archivePath = *Path;
    if (Close() != 0 || Ops().Rename(tempName.c_str(), archivePath.c_str()) != 0) {
        Ops().Unlink(tempName.c_str());
        Entries.Release();
        Open(archivePath.c_str(), "r+");
        return ArchiveOpenFailed;
    }
    // The entries of the file that is gone are let go before the new one is
    // read, so that no more than one table is held at a time.
    Entries.Release();
    Open(archivePath.c_str(), "a+");
    return ArchiveOk;
}

}  // namespace vorn
