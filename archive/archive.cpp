#include "archive.h"

#include <fcntl.h>
#include <zlib.h>

#include <cstring>
#include <string_view>
#include <limits>
#include <memory>

#include "chunk_reader.h"
#include "file_ops.h"

namespace vorn {
namespace {

uint32_t ReadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLe32(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

// Deflate cannot expand its input by more than about 1032 to 1, so a table
// declared larger than this cannot come from the stored stream.
uint64_t LargestInflatedLength(uint64_t compressedLength) { return compressedLength * 1032 + 64; }

// A byte buffer that is not zero-filled when it grows: tables of many
// megabytes are written in full right after they are made.
class ByteBuffer {
public:
    explicit ByteBuffer(size_t size = 0) { Resize(size); }
    unsigned char* data() { return bytes_.get(); }
    const unsigned char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    void Resize(size_t size) {
        if (size > capacity_) {
            std::unique_ptr<unsigned char[]> grown(new unsigned char[size]);
            if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
            bytes_ = std::move(grown);
            capacity_ = size;
        }
        size_ = size;
    }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Inflates one zlib stream into out, never producing more than limit bytes.
// The buffer grows with what the stream really yields, not with the length
// the file declares. Bytes after the end of the stream are ignored.
bool InflateTable(const ByteBuffer& in, uint32_t limit, ByteBuffer& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    uint64_t initial = uint64_t(in.size()) * 16 + 65536;
    out.Resize(static_cast<size_t>(initial < limit ? initial : limit));
    size_t produced = 0;
    size_t consumed = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= limit) {
                // Full: the stream may still end without producing more.
                unsigned char probe = 0;
                zs.next_in = const_cast<unsigned char*>(in.data()) + consumed;
                zs.avail_in = static_cast<uInt>(in.size() - consumed);
                zs.next_out = &probe;
                zs.avail_out = 1;
                int status = inflate(&zs, Z_FINISH);
                bool ended = status == Z_STREAM_END && zs.avail_out == 1;
                inflateEnd(&zs);
                out.Resize(produced);
                return ended;
            }
            uint64_t grown = uint64_t(out.size()) * 2;
            out.Resize(static_cast<size_t>(grown < limit ? grown : limit));
        }
        size_t inChunk = in.size() - consumed;
        if (inChunk > (1u << 30)) inChunk = 1u << 30;
        size_t outChunk = out.size() - produced;
        if (outChunk > (1u << 30)) outChunk = 1u << 30;
        zs.next_in = const_cast<unsigned char*>(in.data()) + consumed;
        zs.avail_in = static_cast<uInt>(inChunk);
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(outChunk);
        int status = inflate(&zs, Z_NO_FLUSH);
        consumed += inChunk - zs.avail_in;
        produced += outChunk - zs.avail_out;
        if (status == Z_STREAM_END) break;
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR && produced == out.size()) continue;  // needs more room
        inflateEnd(&zs);
        return false;  // damaged, or input ran out before the end
    }
    inflateEnd(&zs);
    out.Resize(produced);
    return true;
}

struct ParsedMode {
    int flags = 0;
    bool valid = false;
};

ParsedMode ParseMode(const char* mode) {
    ParsedMode parsed;
    if (!mode || !*mode) return parsed;
    bool update = std::strchr(mode + 1, '+') != nullptr;
    switch (mode[0]) {
        case 'r': parsed.flags = update ? O_RDWR : O_RDONLY; break;
        case 'w': parsed.flags = (update ? O_RDWR : O_WRONLY) | O_CREAT; break;
        case 'a': parsed.flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: return parsed;
    }
    // Non-blocking only so that opening a FIFO cannot hang; regular files
    // ignore it.
    parsed.flags |= O_CLOEXEC | O_NONBLOCK;
    parsed.valid = true;
    return parsed;
}

}  // namespace

uint32_t CompressionBufferSize(uint32_t n) { return n + n / 10 + 13; }

Archive::Archive() = default;

Archive::~Archive() {
    // Every flow closes what it opened; this only keeps a descriptor from
    // leaking if a flow was cut short. Nothing is written here.
    if (Stream >= 0) Ops().Close(Stream);
}

void Archive::Detach() {
    if (Stream >= 0) Ops().Close(Stream);
    Stream = -1;
    pending_.clear();
}

ArchiveResult Archive::Open(const char* path, const char* mode) { return OpenFile(path, mode, nullptr); }

ArchiveResult Archive::OpenFile(const char* path, const char* mode, const struct stat* mustDiffer) {
    if (!path) return ArchiveOpenFailed;
    ParsedMode parsed = ParseMode(mode);
    if (!parsed.valid) return ArchiveOpenFailed;
    int fd = Ops().Open(path, parsed.flags, 0666);
    if (fd < 0) return ArchiveOpenFailed;
    struct stat info {};
    if (Ops().Stat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (mustDiffer && info.st_dev == mustDiffer->st_dev && info.st_ino == mustDiffer->st_ino)) {
        Ops().Close(fd);
        return ArchiveOpenFailed;
    }
    bool create = std::strcmp(mode, "w") == 0 || std::strcmp(mode, "w+") == 0;
    Path = std::string(path);
    // Emptying waits until the file is known to be a regular file other
    // than the one that must be kept.
    if (mode[0] == 'w' && Ops().Truncate(fd, 0) != 0) {
        Ops().Close(fd);
        return ArchiveOpenFailed;
    }
    if (Stream >= 0) Ops().Close(Stream);
    Stream = fd;
    pending_.clear();
    if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "r+") == 0 || std::strcmp(mode, "a+") == 0) {
        Writable = 1;
    }
    return create ? CreateNew() : ReadExisting();
}

ArchiveResult Archive::CreateNew() {
    unsigned char header[HeaderSize] = {};
    std::memcpy(header, Magic, sizeof Magic);
    for (int i = 0; i < 14; ++i) header[16 + i] = static_cast<unsigned char>(i + 1);
    WriteLe32(header + 30, 0);
    WriteLe32(header + 34, 0);
    WriteLe32(header + 38, CountBias);
    WriteLe32(header + 42, Version);
    if (!WriteFully(Stream, header, sizeof header, 0)) {
        Detach();
        return ArchiveOpenFailed;
    }
    AddDirectory("data");
    return ArchiveOk;
}

ArchiveResult Archive::ReadExisting() {
    struct stat info {};
    if (Ops().Stat(Stream, &info) != 0) {
        Detach();
        return ArchiveOpenFailed;
    }
    const uint64_t fileLength = static_cast<uint64_t>(info.st_size);

    unsigned char header[HeaderSize];
    if (fileLength < HeaderSize || !ReadFully(Stream, header, HeaderSize, 0) ||
        std::memcmp(header, Magic, sizeof Magic) != 0) {
        Detach();
        return ArchiveBadHeader;
    }
    const uint64_t tablePosition = uint64_t(HeaderSize) + ReadLe32(header + 30);
    if (tablePosition > fileLength || tablePosition > std::numeric_limits<uint32_t>::max()) {
        Detach();
        return ArchiveBadHeader;
    }
    Version = ReadLe32(header + 42);
    if (Version != FormatVersion) {
        Detach();
        return ArchiveBadVersion;
    }
    const uint32_t countField = ReadLe32(header + 38);
    EntryCount = countField - CountBias;
    WritePosition = static_cast<uint32_t>(tablePosition);

    auto badTable = [this] {
        Detach();
        return ArchiveZlibError;
    };
    if (countField < CountBias) return badTable();
    unsigned char blockHead[8];
    if (fileLength - tablePosition < sizeof blockHead ||
        !ReadFully(Stream, blockHead, sizeof blockHead, tablePosition)) {
        return badTable();
    }
    const uint32_t compressedLength = ReadLe32(blockHead);
    TableLength = ReadLe32(blockHead + 4);
    if (compressedLength > fileLength - tablePosition - sizeof blockHead ||
        TableLength > LargestInflatedLength(compressedLength)) {
        return badTable();
    }
    ByteBuffer table;
    {
        ByteBuffer compressed(compressedLength);
        if (!ReadFully(Stream, compressed.data(), compressed.size(), tablePosition + sizeof blockHead) ||
            !InflateTable(compressed, TableLength, table)) {
            return badTable();
        }
    }
    TableLength = static_cast<uint32_t>(table.size());

    // Every record takes at least 18 bytes, which bounds the count before
    // anything is reserved for it.
    if (EntryCount > table.size() / RecordFixedSize) return badTable();
    std::vector<ArchiveEntry> parsed;
    parsed.reserve(EntryCount);
    size_t at = 0;
    for (uint32_t i = 0; i < EntryCount; ++i) {
        const unsigned char* start = table.data() + at;
        const void* nul = std::memchr(start, 0, table.size() - at);
        if (!nul) return badTable();
        size_t nameLength = static_cast<size_t>(static_cast<const unsigned char*>(nul) - start);
        if (table.size() - at - nameLength < RecordFixedSize) return badTable();
        const unsigned char* fields = start + nameLength + 1;
        ArchiveEntry entry;
        entry.Name.assign(reinterpret_cast<const char*>(start), nameLength);
        entry.CompressedSize = ReadLe32(fields);
        entry.StoredSize = ReadLe32(fields + 4);
        entry.UncompressedSize = ReadLe32(fields + 8);
        entry.Flags = fields[12];
        entry.Offset = ReadLe32(fields + 13) + HeaderSize;
        parsed.push_back(std::move(entry));
        at += nameLength + RecordFixedSize;
    }
    if (Entries.empty()) {
        Entries = std::move(parsed);
    } else {
        Entries.insert(Entries.end(), std::make_move_iterator(parsed.begin()),
                       std::make_move_iterator(parsed.end()));
    }
    return ArchiveOk;
}

int Archive::Close() {
    if (Stream < 0) return -1;
    int status = 0;
    if (Writable && Dirty && WriteTable() != ArchiveOk) status = -1;
    if (!FlushData()) status = -1;
    if (Ops().Close(Stream) != 0) status = -1;
    Stream = -1;
    return status;
}

bool Archive::WriteData(uint64_t position, const unsigned char* bytes, size_t count) {
    if (count == 0) return true;
    if (!pending_.empty() && position != pendingStart_ + pending_.size() && !FlushData()) return false;
    if (pending_.size() + count >= CopyChunkSize) {
        if (!FlushData()) return false;
        if (count >= CopyChunkSize) return WriteFully(Stream, bytes, count, position);
    }
    if (pending_.empty()) pendingStart_ = position;
    pending_.insert(pending_.end(), bytes, bytes + count);
    return true;
}

bool Archive::FlushData() {
    if (pending_.empty()) return true;
    bool ok = Stream >= 0 && WriteFully(Stream, pending_.data(), pending_.size(), pendingStart_);
    pending_.clear();
    return ok;
}

ArchiveResult Archive::AddEntry(ArchiveEntry& entry, const void* data, int raw) {
    Dirty = 1;
    if (entry.Name.find('\0') != std::string::npos) return ArchiveBadName;
    if (!entry.IsDirectory()) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::vector<unsigned char> packed;
        uint32_t length = entry.CompressedSize;
        if (!raw) {
            const uint32_t n = entry.UncompressedSize;
            if (n > 0 && !bytes) return ArchiveZlibError;
            uint32_t capacity = CompressionBufferSize(n);
            if (capacity < n) return ArchiveZlibError;  // the capacity wrapped
            packed.resize(capacity);
            uLongf packedLength = capacity;
            if (compress(packed.data(), &packedLength, bytes ? bytes : packed.data(), n) != Z_OK) {
                return ArchiveZlibError;
            }
            length = static_cast<uint32_t>(packedLength);
            bytes = packed.data();
        } else if (length > 0 && !bytes) {
            return ArchiveOpenFailed;
        }
        if (uint64_t(WritePosition) + length > std::numeric_limits<uint32_t>::max()) return ArchiveOpenFailed;
        if (!WriteData(WritePosition, bytes, length)) return ArchiveOpenFailed;
        entry.CompressedSize = length;
        entry.StoredSize = length;
        entry.Offset = WritePosition;
        WritePosition += length;
    }
    Entries.push_back(entry);
    ++EntryCount;
    TableLength += static_cast<uint32_t>(entry.Name.size()) + RecordFixedSize;
    return ArchiveOk;
}

ArchiveResult Archive::AddCopiedEntry(ArchiveEntry& entry, ChunkReader& source) {
    if (entry.IsDirectory()) return AddEntry(entry, nullptr, 1);
    Dirty = 1;
    const uint32_t length = entry.CompressedSize;
    if (uint64_t(WritePosition) + length > std::numeric_limits<uint32_t>::max()) return ArchiveOpenFailed;
    uint64_t position = WritePosition;
    bool copied = source.Read(entry.DataPosition(), length, [&](const unsigned char* bytes, size_t count) {
        if (!WriteData(position, bytes, count)) return false;
        position += count;
        return true;
    });
    if (!copied) return ArchiveOpenFailed;
    entry.StoredSize = length;
    entry.Offset = WritePosition;
    WritePosition += length;
    ++EntryCount;
    TableLength += static_cast<uint32_t>(entry.Name.size()) + RecordFixedSize;
    Entries.push_back(std::move(entry));
    return ArchiveOk;
}

ArchiveResult Archive::AddDirectory(const char* name) {
    if (!name || !*name) return ArchiveBadName;
    ArchiveEntry entry;
    entry.Name = name;
    entry.CompressedSize = DirectoryCompressedSize;
    entry.StoredSize = DirectoryStoredSize;
    entry.UncompressedSize = DirectoryUncompressedSize;
    entry.Flags = EntryIsDirectory;
    entry.Offset = DirectoryOffset;
    return AddEntry(entry, nullptr, 0);
}

ArchiveEntry* Archive::FindEntry(const char* name, int fromLast) {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    if (fromLast) {
        for (auto it = Entries.rbegin(); it != Entries.rend(); ++it) {
            if (it->Name == wanted) return &*it;
        }
    } else {
        for (auto& entry : Entries) {
            if (entry.Name == wanted) return &entry;
        }
    }
    return nullptr;
}

ArchiveResult Archive::WriteTable() {
    // The length comes from the records themselves, so a table read with
    // trailing bytes, or an object opened twice, still serialises exactly.
    uint64_t length = 0;
    for (const auto& entry : Entries) length += entry.Name.size() + RecordFixedSize;
    if (length > MaxTableLength) return ArchiveZlibError;
    const uint32_t tableLength = static_cast<uint32_t>(length);

    ByteBuffer table(tableLength);
    size_t at = 0;
    for (const auto& entry : Entries) {
        std::memcpy(table.data() + at, entry.Name.data(), entry.Name.size());
        unsigned char* fields = table.data() + at + entry.Name.size();
        fields[0] = 0;
        WriteLe32(fields + 1, entry.CompressedSize);
        WriteLe32(fields + 5, entry.StoredSize);
        WriteLe32(fields + 9, entry.UncompressedSize);
        fields[13] = entry.Flags;
        WriteLe32(fields + 14, entry.Offset - HeaderSize);
        at += entry.Name.size() + RecordFixedSize;
    }
    const uint32_t capacity = CompressionBufferSize(tableLength);
    ByteBuffer block(size_t{8} + capacity);
    uLongf packedLength = capacity;
    if (compress(block.data() + 8, &packedLength, table.data(), tableLength) != Z_OK) {
        return ArchiveZlibError;
    }
    WriteLe32(block.data(), static_cast<uint32_t>(packedLength));
    WriteLe32(block.data() + 4, tableLength);

    unsigned char tableOffset[4];
    unsigned char countField[4];
    WriteLe32(tableOffset, WritePosition - HeaderSize);
    WriteLe32(countField, EntryCount + CountBias);
    if (!FlushData() || !WriteFully(Stream, tableOffset, 4, 30) || !WriteFully(Stream, countField, 4, 38) ||
        !WriteFully(Stream, block.data(), size_t{8} + packedLength, WritePosition)) {
        return ArchiveOpenFailed;
    }
    TableLength = tableLength;
    Dirty = 0;
    return ArchiveOk;
}

}  // namespace vorn
