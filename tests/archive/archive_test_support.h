// Test-only helpers: a writer that builds archive files field by field
// (damaged ones included), an independent reader for checking what the
// library wrote, a scratch folder, and file operations that fail on demand.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_ops.h"

namespace vorn_test {

inline void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline uint32_t GetLe32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
    return v;
}

inline std::string Deflate(const std::string& in) {
    uLongf length = compressBound(in.size());
    std::string out(length, '\0');
    EXPECT_EQ(
        compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(in.data()), in.size()),
        Z_OK);
    out.resize(length);
    return out;
}

inline std::string Inflate(const std::string& in, size_t length) {
    std::string out(length, '\0');
    uLongf produced = length;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &produced, reinterpret_cast<const Bytef*>(in.data()),
                         in.size()),
              Z_OK);
    out.resize(produced);
    return out;
}

struct Record {
    std::string name;
    uint32_t compressed = 0;
    uint32_t stored = 0;
    uint32_t uncompressed = 0;
    uint8_t flags = 0;
    uint32_t storedOffset = 0;  // as in the file: position minus 46

    bool operator==(const Record&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.name << " " << r.compressed << " " << r.stored << " " << r.uncompressed << " " << int(r.flags)
              << " " << r.storedOffset << "}";
}

inline Record DataDirectory() { return Record{"data", 1097, 1812, 1372, 2, 1326}; }

inline std::string SerializeRecords(const std::vector<Record>& records) {
    std::string out;
    for (const auto& r : records) {
        out += r.name;
        out.push_back('\0');
        PutLe32(out, r.compressed);
        PutLe32(out, r.stored);
        PutLe32(out, r.uncompressed);
        out.push_back(static_cast<char>(r.flags));
        PutLe32(out, r.storedOffset);
    }
    return out;
}

inline const std::string kNewHeaderHex =
    "4D6173746572206F66204D6167696300"
    "0102030405060708090A0B0C0D0E"
    "00000000"
    "00000000"
    "07000000"
    "00020000";

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Builds an archive file the way another program following the format
// would, with every field open to being set wrong on purpose.
struct ArchiveWriter {
    std::string magic = std::string("Master of Magic\0", 16);
    std::string filler = FromHex("0102030405060708090A0B0C0D0E");
    uint32_t reserved = 0;
    uint32_t version = 0x200;
    std::optional<uint32_t> tableOffset;  // default: right behind the data
    std::optional<uint32_t> countField;   // default: records + 7
    std::optional<uint32_t> compressedTableLength;
    std::optional<uint32_t> tableLength;  // default: serialised length
    std::optional<std::string> table;     // default: the serialised records
    std::optional<std::string> compressedTable;
    std::string data;  // bytes between header and table block
    std::vector<Record> records;
    std::string trailer;  // bytes after the table block

    // Appends a file entry whose bytes go into the data area.
    ArchiveWriter& File(const std::string& name, const std::string& bytes, uint8_t flags = 1) {
        records.push_back(Record{name, uint32_t(bytes.size()), uint32_t(bytes.size()), uint32_t(bytes.size() * 2),
                                 flags, uint32_t(data.size())});
        data += bytes;
        return *this;
    }
    ArchiveWriter& Directory(const std::string& name) {
        Record r = DataDirectory();
        r.name = name;
        records.push_back(r);
        return *this;
    }

    std::string Build() const {
        std::string plain = table ? *table : SerializeRecords(records);
        std::string packed = compressedTable ? *compressedTable : Deflate(plain);
        std::string out = magic;
        out.resize(16, '\0');
        out += filler;
        out.resize(30, '\0');
        PutLe32(out, tableOffset.value_or(uint32_t(data.size())));
        PutLe32(out, reserved);
        PutLe32(out, countField.value_or(uint32_t(records.size() + 7)));
        PutLe32(out, version);
        out += data;
        PutLe32(out, compressedTableLength.value_or(uint32_t(packed.size())));
        PutLe32(out, tableLength.value_or(uint32_t(plain.size())));
        out += packed;
        out += trailer;
        return out;
    }
};

// What an archive file holds, read without the library.
struct ParsedArchive {
    std::string header;
    uint32_t tableOffset = 0;
    uint32_t countField = 0;
    uint32_t compressedTableLength = 0;
    uint32_t tableLength = 0;
    std::string table;
    std::vector<Record> records;
    size_t blockEnd = 0;
};

inline ParsedArchive Parse(const std::string& file) {
    ParsedArchive p;
    p.header = file.substr(0, 46);
    p.tableOffset = GetLe32(file, 30);
    p.countField = GetLe32(file, 38);
    size_t block = size_t(p.tableOffset) + 46;
    p.compressedTableLength = GetLe32(file, block);
    p.tableLength = GetLe32(file, block + 4);
    p.table = Inflate(file.substr(block + 8, p.compressedTableLength), p.tableLength);
    p.blockEnd = block + 8 + p.compressedTableLength;
    size_t at = 0;
    while (at < p.table.size()) {
        Record r;
        size_t nul = p.table.find('\0', at);
        r.name = p.table.substr(at, nul - at);
        r.compressed = GetLe32(p.table, nul + 1);
        r.stored = GetLe32(p.table, nul + 5);
        r.uncompressed = GetLe32(p.table, nul + 9);
        r.flags = static_cast<uint8_t>(p.table.at(nul + 13));
        r.storedOffset = GetLe32(p.table, nul + 14);
        p.records.push_back(r);
        at = nul + 18;
    }
    return p;
}

// The whole file in one read (the stream reader, a character at a time, is
// slow on files of megabytes in a debug build); empty when it cannot be
// opened.
inline std::string ReadFile(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return bytes;
    }
    bytes.resize(size_t(info.st_size));
    size_t have = 0;
    while (have < bytes.size()) {
        ssize_t got = ::pread(fd, bytes.data() + have, bytes.size() - have, off_t(have));
        if (got <= 0) break;
        have += size_t(got);
    }
    bytes.resize(have);
    ::close(fd);
    return bytes;
}

// Writes the file whole or fails the test saying why (a full disk shows
// as what it is, not later as a damaged archive).
inline void WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = fd < 0 ? errno : 0;
    for (size_t put = 0; err == 0 && put < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        put += size_t(n);
    }
    if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ADD_FAILURE() << "could not write " << path << ": " << std::strerror(err);
}

// Compares file contents without printing them when they differ.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "files differ: sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at;
}

inline bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A scratch folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        vorn::SetFileOpsForTesting(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
    std::string Put(const std::string& name, const std::string& bytes) const {
        std::string path = PathOf(name);
        WriteFile(path, bytes);
        return path;
    }
    std::string dir_;
};

// File operations that make exactly one chosen call of one kind fail. Only
// files opened for writing count: closing a descriptor that was only read
// (such as the one a lock is held through) cannot lose anything.
enum class FaultKind { Write, Sync, Close, Rename, Truncate };

struct FaultPlan {
    FaultKind kind = FaultKind::Write;
    int failAt = 0;        // 1-based call number of that kind; 0 fails none
    std::string onlyPath;  // when set, only calls on this file count
    int seen = 0;
    std::map<int, std::string> openFiles;
    std::set<int> readOnly;
    bool Hit(FaultKind k, int fd = -1, const char* path = nullptr) {
        if (k != kind || failAt == 0 || readOnly.count(fd)) return false;
        if (!onlyPath.empty()) {
            std::string name = path ? path : (openFiles.count(fd) ? openFiles[fd] : std::string());
            if (name != onlyPath) return false;
        }
        return ++seen == failAt;
    }
};

inline FaultPlan& CurrentFault() {
    static FaultPlan plan;
    return plan;
}

inline const vorn::FileOps& FaultyOps() {
    static const vorn::FileOps ops = [] {
        vorn::FileOps o = vorn::SystemFileOps();
        o.Open = [](const char* path, int flags, mode_t mode) -> int {
            int fd = vorn::SystemFileOps().Open(path, flags, mode);
            if (fd >= 0) CurrentFault().openFiles[fd] = path;
            if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY) CurrentFault().readOnly.insert(fd);
            return fd;
        };
        o.WriteAt = [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
            if (CurrentFault().Hit(FaultKind::Write, fd)) {
                errno = EIO;
                return -1;
            }
            return vorn::SystemFileOps().WriteAt(fd, b, n, at);
        };
        o.Sync = [](int fd) -> int {
            if (CurrentFault().Hit(FaultKind::Sync, fd)) {
                errno = EIO;
                return -1;
            }
            return vorn::SystemFileOps().Sync(fd);
        };
        o.Close = [](int fd) -> int {
            bool fail = CurrentFault().Hit(FaultKind::Close, fd);
            CurrentFault().openFiles.erase(fd);
            CurrentFault().readOnly.erase(fd);
            int r = vorn::SystemFileOps().Close(fd);
            if (fail) {
                errno = EIO;
                return -1;
            }
            return r;
        };
        o.Rename = [](const char* a, const char* b) -> int {
            if (CurrentFault().Hit(FaultKind::Rename, -1, b)) {
                errno = EXDEV;
                return -1;
            }
            return vorn::SystemFileOps().Rename(a, b);
        };
        o.Truncate = [](int fd, off_t n) -> int {
            if (CurrentFault().Hit(FaultKind::Truncate, fd)) {
                errno = EIO;
                return -1;
            }
            return vorn::SystemFileOps().Truncate(fd, n);
        };
        return o;
    }();
    return ops;
}

// Installs the faulty operations failing call number n of the kind given.
inline void InjectFault(FaultKind kind, int n, const std::string& onlyPath = {}) {
    CurrentFault() = FaultPlan{kind, n, onlyPath, 0, {}, {}};
    vorn::SetFileOpsForTesting(&FaultyOps());
}

inline bool FaultWasHit() { return CurrentFault().failAt != 0 && CurrentFault().seen >= CurrentFault().failAt; }

}  // namespace vorn_test
