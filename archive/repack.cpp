#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive.h"
#include "chunk_reader.h"
#include "file_lock.h"
#include "file_ops.h"

namespace vorn {

ArchiveResult Archive::RepackTo(const char* tempPath, ProgressCallback progress) {
    if (!Writable) return ArchiveNotWritable;
    if (!tempPath || Stream < 0 || !Path) return ArchiveOpenFailed;

    struct stat sourceInfo {};
    if (Ops().Stat(Stream, &sourceInfo) != 0) return ArchiveOpenFailed;
    const uint64_t sourceLength = static_cast<uint64_t>(sourceInfo.st_size);

    // Visiting the table from its end, the first entry met for a name is
    // the one kept. "data" is taken by the new archive's own directory.
    // A hash set keeps this linear in the number of entries.
    std::vector<char> keep(Entries.size(), 0);
    size_t kept = 0;
    {
        std::unordered_set<std::string_view> seen;
        seen.reserve(Entries.size() + 1);
        seen.insert("data");
        uint64_t dataEnd = HeaderSize;
        uint64_t tableLength = 4 + RecordFixedSize;
        for (size_t i = Entries.size(); i-- > 0;) {
            const ArchiveEntry& entry = Entries[i];
            if (!seen.insert(entry.Name).second) continue;
            keep[i] = 1;
            ++kept;
            tableLength += entry.Name.size() + RecordFixedSize;
            if (entry.IsDirectory()) continue;
            uint64_t start = entry.DataPosition();
            if (start > sourceLength || entry.CompressedSize > sourceLength - start) return ArchiveOpenFailed;
            dataEnd += entry.CompressedSize;
        }
        if (tableLength > MaxTableLength ||
            dataEnd + 8 + CompressionBufferSize(uint32_t(tableLength)) > std::numeric_limits<uint32_t>::max()) {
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
        temp.Entries.reserve(kept + 1);
        ChunkReader reader(Stream, sourceLength);
        for (size_t i = Entries.size(); i-- > 0;) {
            if (progress) progress();
            if (!keep[i]) continue;
            ArchiveEntry copy = Entries[i];
            if (temp.AddCopiedEntry(copy, reader) != ArchiveOk) return fail();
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
    const std::string archivePath = *Path;
    if (Close() != 0 || Ops().Rename(tempName.c_str(), archivePath.c_str()) != 0) {
        Ops().Unlink(tempName.c_str());
        Open(archivePath.c_str(), "r+");
        return ArchiveOpenFailed;
    }
    Open(archivePath.c_str(), "a+");
    return ArchiveOk;
}

}  // namespace vorn
