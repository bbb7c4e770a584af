#include "archive.h"

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <limits>
#include <memory>
#include <vector>

#include "chunk_reader.h"
#include "file_lock.h"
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

// Pieces in which a file table is read and inflated: what it claims never
// decides how much is held at once.
constexpr size_t TableReadChunk = size_t{256} << 10;
constexpr size_t TableInflateChunk = size_t{64} << 10;

// Turns the inflated file table into entries as it comes out of zlib, one
// piece at a time, so that only the records themselves are held. Once the
// count's records are read the rest of the table is only looked through.
class RecordParser {
public:
    // nameBytes: what the names can take at most, NULs not counted.
    RecordParser(uint32_t count, size_t nameBytes, bool keep, EntryTable& out)
        : remaining_(count), keep_(keep), out_(out) {
        if (keep_) out_.Reserve(count, nameBytes);
    }

    // False when the records kept would pass the memory allowed for them.
    bool Feed(const unsigned char* bytes, size_t count) {
        while (count > 0 && remaining_ > 0) {
            if (inName_) {
                const void* nul = std::memchr(bytes, 0, count);
                size_t piece = nul ? size_t(static_cast<const unsigned char*>(nul) - bytes) : count;
                // A whole record within this piece goes straight to the table.
                if (nul && name_.empty() && count - piece > sizeof fields_) {
                    if (!Finish(std::string_view(reinterpret_cast<const char*>(bytes), piece), bytes + piece + 1)) {
                        return false;
                    }
                    bytes += piece + 1 + sizeof fields_;
                    count -= piece + 1 + sizeof fields_;
                    continue;
                }
                if (keep_) {
                    // The records still to come take their share too.
                    if (out_.Footprint() + EntryTable::Footprint(remaining_, name_.size() + piece) > EntryMemoryLimit) {
                        return false;
                    }
                    name_.append(reinterpret_cast<const char*>(bytes), piece);
                }
                if (nul) {
                    ++piece;
                    inName_ = false;
                    have_ = 0;
                }
                bytes += piece;
                count -= piece;
                continue;
            }
            size_t piece = std::min(count, sizeof fields_ - have_);
            std::memcpy(fields_ + have_, bytes, piece);
            have_ += piece;
            bytes += piece;
            count -= piece;
            if (have_ == sizeof fields_) {
                if (!Finish(name_, fields_)) return false;
                name_.clear();
            }
        }
        return true;
    }

    bool Complete() const { return remaining_ == 0; }

private:
    // fields: the 17 bytes after the name's NUL.
    bool Finish(std::string_view name, const unsigned char* fields) {
        inName_ = true;
        --remaining_;
        if (!keep_) return true;
        StoredEntry entry;
        entry.CompressedSize = ReadLe32(fields);
        entry.StoredSize = ReadLe32(fields + 4);
        entry.UncompressedSize = ReadLe32(fields + 8);
        entry.Flags = fields[12];
        entry.Offset = ReadLe32(fields + 13) + HeaderSize;
        // The records still to come take their share too.
        return out_.Footprint() + EntryTable::Footprint(remaining_ + 1, name.size()) <= EntryMemoryLimit &&
               out_.Append(name, entry, EntryMemoryLimit);
    }

    uint32_t remaining_;
    bool keep_;
    EntryTable& out_;
    bool inName_ = true;
    std::string name_;
    // After the name's NUL: three sizes, the flags and the offset.
    unsigned char fields_[RecordFixedSize - 1] = {};
    size_t have_ = 0;
};

enum class TableRead { Ok, Damaged, TooLarge };

// Inflates the zlib stream of compressedLength bytes at position into the
// parser, never producing more than limit bytes (the declared table length).
// produced gets the table's true length. Bytes after the end of the stream
// are ignored.
TableRead InflateRecords(int fd, uint64_t position, uint32_t compressedLength, uint32_t limit, RecordParser& parser,
                         uint32_t& produced) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return TableRead::TooLarge;
    std::vector<unsigned char> in(std::min<size_t>(std::max<uint32_t>(compressedLength, 1), TableReadChunk));
    std::vector<unsigned char> out(std::min<size_t>(size_t(limit) + 1, TableInflateChunk));
    uint64_t left = compressedLength;
    produced = 0;
    TableRead result = TableRead::Damaged;
    for (;;) {
        if (zs.avail_in == 0 && left > 0) {
            size_t piece = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
            if (!ReadFully(fd, in.data(), piece, position)) break;
            position += piece;
            left -= piece;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(piece);
        }
        // At the declared length one more byte is asked for: a stream that
        // still yields one is longer than it claims.
        const uint32_t room = limit - produced;
        const uInt given = static_cast<uInt>(room == 0 ? 1 : std::min<size_t>(room, out.size()));
        zs.next_out = out.data();
        zs.avail_out = given;
        const int status = inflate(&zs, Z_NO_FLUSH);
        const uInt got = given - zs.avail_out;
        if (room == 0 && got > 0) break;
        produced += got;
        if (!parser.Feed(out.data(), got)) {
            result = TableRead::TooLarge;
            break;
        }
        if (status == Z_STREAM_END) {
            result = TableRead::Ok;
            break;
        }
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR && zs.avail_in == 0 && left > 0) continue;
        break;  // damaged, or the input ran out before the end
    }
    inflateEnd(&zs);
    return result;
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

bool EntryTable::Append(std::string_view name, const StoredEntry& fields, size_t limit) {
    const size_t names = names_.size() + name.size() + 1;
    if (names > std::numeric_limits<uint32_t>::max() || (records_.size() + 1) * sizeof(StoredEntry) + names > limit) {
        return false;
    }
    // Grown by half at a time, never past the limit, so that a table read
    // within the limit holds at most the limit.
    if (records_.size() == records_.capacity()) {
        const size_t room = (limit - std::min(limit, names)) / sizeof(StoredEntry);
        records_.reserve(std::min(std::max<size_t>(64, records_.size() + records_.size() / 2), room));
    }
    if (names > names_.capacity()) {
        const size_t room = limit - std::min(limit, records_.capacity() * sizeof(StoredEntry));
        names_.reserve(std::max(names, std::min(std::max<size_t>(4096, names_.size() + names_.size() / 2), room)));
    }
    const size_t start = names_.size();
    names_.resize(names);  // the new bytes are zero: the name's NUL is there
    if (!name.empty()) std::memcpy(names_.data() + start, name.data(), name.size());
    records_.push_back(fields);
    records_.back().NameStart = static_cast<uint32_t>(start);
    return true;
}

void EntryTable::Reserve(size_t count, size_t nameBytes) {
    records_.reserve(records_.size() + count);
    names_.reserve(names_.size() + nameBytes + count);
}

void EntryTable::Release() {
    std::vector<StoredEntry>().swap(records_);
    std::vector<char>().swap(names_);
}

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

ArchiveResult Archive::Open(const char* path, const char* mode) { return Open(path, mode, OpenRules{}); }

ArchiveResult Archive::Open(const char* path, const char* mode, const OpenRules& rules) {
    if (!path) return ArchiveOpenFailed;
    ParsedMode parsed = ParseMode(mode);
    if (!parsed.valid) return ArchiveOpenFailed;
    int fd = Ops().Open(path, parsed.flags, 0666);
    if (fd < 0) return ArchiveOpenFailed;
    struct stat info {};
    if (Ops().Stat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (rules.mustDiffer && SameFile(info, *rules.mustDiffer)) || (rules.mustBe && !SameFile(info, *rules.mustBe))) {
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
    if (create) return CreateNew();
    if (!rules.readShared) return ReadExisting(rules.keepEntries);
    // A reader never waits: a program may hold its archive alone for as
    // long as it likes (an updater while it downloads) and still ask the
    // library about it. When the file is free, holding it shared keeps a
    // merge or repack started meanwhile from rewriting the table under the
    // read; when someone holds it, the read goes ahead, and keeping writers
    // apart from readers is the caller's business.
    const bool held = TryShared(Stream);
    const ArchiveResult result = ReadExisting(rules.keepEntries);
    if (held && Stream >= 0) Unlock(Stream);
    return result;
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

ArchiveResult Archive::ReadExisting(bool keepEntries) {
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

    auto badTable = [this](ArchiveResult result = ArchiveZlibError) {
        Detach();
        return result;
    };
    if (countField < CountBias) return badTable();
    unsigned char blockHead[8];
    if (fileLength - tablePosition < sizeof blockHead ||
        !ReadFully(Stream, blockHead, sizeof blockHead, tablePosition)) {
        return badTable();
    }
    // Every claim is held against the file and the count before anything
    // is read: the stream lies inside the file and every record takes at
    // least 18 bytes of the declared length. A declared length that the
    // stream cannot reach costs nothing, as the table inflates in pieces;
    // the true length is what counts.
    const uint32_t compressedLength = ReadLe32(blockHead);
    TableLength = ReadLe32(blockHead + 4);
    if (compressedLength > fileLength - tablePosition - sizeof blockHead ||
        EntryCount > TableLength / RecordFixedSize) {
        return badTable();
    }
    // The records alone, names aside, may already pass what a table may take.
    if (keepEntries && EntryTable::Footprint(EntryCount, 0) > EntryMemoryLimit) return badTable(ArchiveOpenFailed);
    // Room for as many name bytes as the declared length leaves, within
    // what a table may take: a table of the length it declares is read
    // without moving its records or names.
    size_t nameRoom = 0;
    if (keepEntries) {
        const uint64_t declaredNames = TableLength - uint64_t(EntryCount) * RecordFixedSize;
        nameRoom = static_cast<size_t>(
            std::min<uint64_t>(declaredNames, EntryMemoryLimit - EntryTable::Footprint(EntryCount, 0)));
    }
    EntryTable parsed;
    RecordParser parser(EntryCount, nameRoom, keepEntries, parsed);
    uint32_t produced = 0;
    switch (InflateRecords(Stream, tablePosition + sizeof blockHead, compressedLength, TableLength, parser, produced)) {
        case TableRead::Ok: break;
        case TableRead::Damaged: return badTable();
        case TableRead::TooLarge: return badTable(ArchiveOpenFailed);
    }
    TableLength = produced;
    if (!parser.Complete()) return badTable();
    if (Entries.empty()) {
        Entries = std::move(parsed);
    } else {
        Entries.Reserve(parsed.size(), parsed.NameBytes());
        for (const StoredEntry& entry : parsed) Entries.Append(parsed.Name(entry), entry);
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
    StoredEntry stored;
    stored.CompressedSize = entry.CompressedSize;
    stored.StoredSize = entry.StoredSize;
    stored.UncompressedSize = entry.UncompressedSize;
    stored.Flags = entry.Flags;
    stored.Offset = entry.Offset;
    if (!Entries.Append(entry.Name, stored)) return ArchiveOpenFailed;
    ++EntryCount;
    TableLength += static_cast<uint32_t>(entry.Name.size()) + RecordFixedSize;
    return ArchiveOk;
}

ArchiveResult Archive::AddCopiedEntry(const StoredEntry& entry, std::string_view name, ChunkReader& source) {
    Dirty = 1;
    StoredEntry copy = entry;
    if (!entry.IsDirectory()) {
        const uint32_t length = entry.CompressedSize;
        if (uint64_t(WritePosition) + length > std::numeric_limits<uint32_t>::max()) return ArchiveOpenFailed;
        uint64_t position = WritePosition;
        bool copied = source.Read(entry.DataPosition(), length, [&](const unsigned char* bytes, size_t count) {
            if (!WriteData(position, bytes, count)) return false;
            position += count;
            return true;
        });
        if (!copied) return ArchiveOpenFailed;
        copy.StoredSize = length;
        copy.Offset = WritePosition;
    }
    if (!Entries.Append(name, copy)) return ArchiveOpenFailed;
    if (!entry.IsDirectory()) WritePosition += entry.CompressedSize;
    ++EntryCount;
    TableLength += static_cast<uint32_t>(name.size()) + RecordFixedSize;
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

StoredEntry* Archive::FindEntry(const char* name, int fromLast) {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    const size_t count = Entries.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t i = fromLast ? count - 1 - k : k;
        if (Entries.Name(i) == wanted) return &Entries[i];
    }
    return nullptr;
}

ArchiveResult Archive::WriteTable() {
    // The length comes from the records themselves, so a table read with
    // trailing bytes, or an object opened twice, still serialises exactly.
    const uint64_t length = Entries.SerialisedLength();
    if (length > MaxTableLength) return ArchiveZlibError;
    const uint32_t tableLength = static_cast<uint32_t>(length);

    // The table is serialised and compressed in pieces straight into the
    // file behind the block's two lengths, so a large table never has to
    // be held whole. zlib gives the same stream as compressing it in one
    // call; the stream never outgrows the capacity the format allows.
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return ArchiveZlibError;
    std::vector<unsigned char> plain(TableInflateChunk);
    size_t used = 0;
    std::vector<unsigned char> packed(TableInflateChunk);
    const uint64_t streamStart = uint64_t(WritePosition) + 8;
    uint64_t packedLength = 0;
    auto compressPlain = [&](int flush) {
        zs.next_in = plain.data();
        zs.avail_in = static_cast<uInt>(used);
        for (;;) {
            zs.next_out = packed.data();
            zs.avail_out = static_cast<uInt>(packed.size());
            const int status = deflate(&zs, flush);
            if (status == Z_STREAM_ERROR) return false;
            const size_t got = packed.size() - zs.avail_out;
            if (got > 0 && !WriteFully(Stream, packed.data(), got, streamStart + packedLength)) return false;
            packedLength += got;
            if (flush == Z_FINISH ? status == Z_STREAM_END : zs.avail_out > 0) break;
        }
        used = 0;
        return true;
    };
    auto put = [&](const void* from, size_t count) {
        const auto* bytes = static_cast<const unsigned char*>(from);
        while (count > 0) {
            const size_t piece = std::min(count, plain.size() - used);
            std::memcpy(plain.data() + used, bytes, piece);
            used += piece;
            bytes += piece;
            count -= piece;
            if (used == plain.size() && !compressPlain(Z_NO_FLUSH)) return false;
        }
        return true;
    };
    bool written = FlushData();
    for (auto entry = Entries.begin(); written && entry != Entries.end(); ++entry) {
        unsigned char fields[RecordFixedSize];
        fields[0] = 0;
        WriteLe32(fields + 1, entry->CompressedSize);
        WriteLe32(fields + 5, entry->StoredSize);
        WriteLe32(fields + 9, entry->UncompressedSize);
        fields[13] = entry->Flags;
        WriteLe32(fields + 14, entry->Offset - HeaderSize);
        const std::string_view name = Entries.Name(*entry);
        written = put(name.data(), name.size()) && put(fields, sizeof fields);
    }
    written = written && compressPlain(Z_FINISH);
    deflateEnd(&zs);

    unsigned char blockHead[8];
    WriteLe32(blockHead, static_cast<uint32_t>(packedLength));
    WriteLe32(blockHead + 4, tableLength);
    unsigned char tableOffset[4];
    unsigned char countField[4];
    WriteLe32(tableOffset, WritePosition - HeaderSize);
    WriteLe32(countField, EntryCount + CountBias);
    if (!written || !WriteFully(Stream, tableOffset, 4, 30) || !WriteFully(Stream, countField, 4, 38) ||
        !WriteFully(Stream, blockHead, sizeof blockHead, WritePosition)) {
        return ArchiveOpenFailed;
    }
    TableLength = tableLength;
    Dirty = 0;
    return ArchiveOk;
}

}  // namespace vorn
