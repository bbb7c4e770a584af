#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "archive.h"
#include "chunk_reader.h"
#include "file_lock.h"
#include "file_ops.h"

namespace vorn {
namespace {

// Overwritten regions up to this size are kept in memory; larger ones go to
// a temporary file.
constexpr uint64_t SnapshotInMemory = uint64_t{4} << 20;

// Opens an unnamed temporary file, beside the target when its folder allows
// it (same file system, room like the target's), else in the system's
// temporary folder. It disappears when closed.
int OpenSpillFile(const std::string& targetPath) {
    const size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : targetPath.substr(0, slash);
    int fd = Ops().Open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        const char* tmp = std::getenv("TMPDIR");
        fd = Ops().Open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    return fd;
}

// Copies count bytes from one file to another through a bounded buffer.
bool CopyRange(int from, uint64_t fromAt, int to, uint64_t toAt, uint64_t count) {
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(count, CopyChunkSize)));
    while (count > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        if (!ReadFully(from, buffer.data(), piece, fromAt) || !WriteFully(to, buffer.data(), piece, toAt)) return false;
        fromAt += piece;
        toAt += piece;
        count -= piece;
    }
    return true;
}

// What the merge may overwrite in the target file: its header, and the bytes
// from its old table block up to where the merged file can end at most (not
// past the old end). Copied data start at the table block, so these bytes
// and the old length are all it takes to put the file back; whatever lies
// further on is never written, however large it is.
class TargetSnapshot {
public:
    TargetSnapshot() = default;
    TargetSnapshot(const TargetSnapshot&) = delete;
    TargetSnapshot& operator=(const TargetSnapshot&) = delete;
    ~TargetSnapshot() {
        if (spill_ >= 0) Ops().Close(spill_);
    }

    bool Take(int fd, const std::string& path, uint64_t regionStart, uint64_t regionEnd) {
        struct stat info {};
        if (Ops().Stat(fd, &info) != 0) return false;
        length_ = static_cast<uint64_t>(info.st_size);
        if (regionStart > length_) return false;
        start_ = regionStart;
        count_ = std::min(length_, std::max(regionStart, regionEnd)) - regionStart;
        if (!ReadFully(fd, header_, sizeof header_, 0)) return false;
        if (count_ <= SnapshotInMemory) {
            kept_.resize(static_cast<size_t>(count_));
            return ReadFully(fd, kept_.data(), kept_.size(), start_);
        }
        spill_ = OpenSpillFile(path);
        return spill_ >= 0 && CopyRange(fd, start_, spill_, 0, count_);
    }

    void Restore(int fd) const {
        WriteFully(fd, header_, sizeof header_, 0);
        if (spill_ >= 0) {
            CopyRange(spill_, 0, fd, start_, count_);
        } else {
            WriteFully(fd, kept_.data(), kept_.size(), start_);
        }
        Ops().Truncate(fd, static_cast<off_t>(length_));
    }

    void RestoreAt(const std::string& path) const {
        int fd = Ops().Open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) return;
        Restore(fd);
        Ops().Close(fd);
    }

private:
    unsigned char header_[HeaderSize] = {};
    std::vector<unsigned char> kept_;
    int spill_ = -1;
    uint64_t start_ = 0;
    uint64_t count_ = 0;
    uint64_t length_ = 0;
};

}  // namespace

ArchiveResult Archive::MergeInto(const char* targetPath, ProgressCallback progress) {
    if (Stream < 0) return ArchiveOpenFailed;
    // The target is held alone from before its table is read until it is
    // written or put back.
    FileLock lock;
    if (lock.WaitExclusive(targetPath) != ArchiveOk) return ArchiveOpenFailed;
    Archive target;
    if (target.Open(targetPath, "r+", OpenRules{.mustBe = &lock.File()}) != ArchiveOk) return ArchiveOpenFailed;

    // Everything that can be known before writing is checked first: every
    // data range lies inside the source file, the grown target still fits
    // the format's 32-bit positions and table length, and its table is one
    // that can be opened again, to be repacked or merged.
    struct stat sourceInfo {};
    if (Ops().Stat(Stream, &sourceInfo) != 0) {
        target.Close();
        return ArchiveOpenFailed;
    }
    const uint64_t sourceLength = static_cast<uint64_t>(sourceInfo.st_size);
    uint64_t dataEnd = target.WritePosition;
    const uint64_t tableLength = target.Entries.SerialisedLength() + Entries.SerialisedLength();
    for (const auto& entry : Entries) {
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
    if (tableLength > MaxTableLength || fileEnd > std::numeric_limits<uint32_t>::max() ||
        target.Entries.Footprint() + Entries.Footprint() > EntryMemoryLimit) {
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
        if (!snapshot.Take(target.Stream, *target.Path, target.WritePosition, fileEnd)) return rollBack();
        taken = true;
        target.Entries.Reserve(Entries.size(), Entries.NameBytes());
        ChunkReader reader(Stream, sourceLength);
        for (const auto& entry : Entries) {
            if (progress) progress();
            if (target.AddCopiedEntry(entry, Entries.Name(entry), reader) != ArchiveOk) return rollBack();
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
