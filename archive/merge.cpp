#include <fcntl.h>

#include <limits>
#include <vector>

#include "archive.h"
#include "chunk_reader.h"
#include "file_ops.h"

namespace vorn {
namespace {

// What the target file held before the merge touched it: its header and
// every byte from its old table block to its old end. Copied data start at
// the table block, so these bytes and the old length are all it takes to
// put the file back.
struct TargetSnapshot {
    unsigned char header[HeaderSize];
    std::vector<unsigned char> tail;
    uint64_t tailStart = 0;
    uint64_t length = 0;

    bool Take(int fd, uint64_t tableStart) {
        struct stat info {};
        if (Ops().Stat(fd, &info) != 0) return false;
        length = static_cast<uint64_t>(info.st_size);
        if (tableStart > length) return false;
        tailStart = tableStart;
        tail.resize(static_cast<size_t>(length - tableStart));
        return ReadFully(fd, header, sizeof header, 0) && ReadFully(fd, tail.data(), tail.size(), tailStart);
    }

    void Restore(int fd) const {
        WriteFully(fd, header, sizeof header, 0);
        WriteFully(fd, tail.data(), tail.size(), tailStart);
        Ops().Truncate(fd, static_cast<off_t>(length));
    }

    void RestoreAt(const std::string& path) const {
        int fd = Ops().Open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) return;
        Restore(fd);
        Ops().Close(fd);
    }
};

}  // namespace

ArchiveResult Archive::MergeInto(const char* targetPath, ProgressCallback progress) {
    if (Stream < 0) return ArchiveOpenFailed;
    Archive target;
    if (target.Open(targetPath, "r+") != ArchiveOk) return ArchiveOpenFailed;

    // Everything that can be known before writing is checked first: every
    // data range lies inside the source file, and the grown target still
    // fits the format's 32-bit positions and table length.
    struct stat sourceInfo {};
    if (Ops().Stat(Stream, &sourceInfo) != 0) {
        target.Close();
        return ArchiveOpenFailed;
    }
    const uint64_t sourceLength = static_cast<uint64_t>(sourceInfo.st_size);
    uint64_t dataEnd = target.WritePosition;
    uint64_t tableLength = 0;
    for (const auto& entry : target.Entries) tableLength += entry.Name.size() + RecordFixedSize;
    for (const auto& entry : Entries) {
        tableLength += entry.Name.size() + RecordFixedSize;
        if (entry.IsDirectory()) continue;
        uint64_t start = entry.DataPosition();
        if (start > sourceLength || entry.CompressedSize > sourceLength - start) {
            target.Close();
            return ArchiveOpenFailed;
        }
        dataEnd += entry.CompressedSize;
    }
    const uint64_t fileEnd =
        dataEnd + 8 + (tableLength <= MaxTableLength ? CompressionBufferSize(uint32_t(tableLength)) : 0);
    if (tableLength > MaxTableLength || fileEnd > std::numeric_limits<uint32_t>::max()) {
        target.Close();
        return ArchiveOpenFailed;
    }
    if (Entries.empty()) return target.Close() == 0 ? ArchiveOk : ArchiveOpenFailed;

    TargetSnapshot snapshot;
    bool taken = false;
    auto rollBack = [&] {
        target.pending_.clear();
        target.Dirty = 0;  // the old table is back; nothing more to write
        if (taken) snapshot.Restore(target.Stream);
        target.Close();
        return ArchiveOpenFailed;
    };
    try {
        if (!snapshot.Take(target.Stream, target.WritePosition)) return rollBack();
        taken = true;
        target.Entries.reserve(target.Entries.size() + Entries.size());
        ChunkReader reader(Stream, sourceLength);
        for (const auto& entry : Entries) {
            if (progress) progress();
            ArchiveEntry copy = entry;
            if (target.AddCopiedEntry(copy, reader) != ArchiveOk) return rollBack();
        }
        if (target.WriteTable() != ArchiveOk) return rollBack();
    } catch (...) {
        return rollBack();
    }
    if (target.Close() != 0) {
        // The table was written but the file could not be closed cleanly:
        // nothing says the bytes reached it, so put the old contents back.
        snapshot.RestoreAt(*target.Path);
        return ArchiveOpenFailed;
    }
    return ArchiveOk;
}

}  // namespace vorn
