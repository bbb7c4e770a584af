// Archives whose tables lie about their sizes, and targets far larger than
// what a merge touches: every export answers as before and stays within the
// library's memory budget, measured call by call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "archive.h"
#include "archive_test_support.h"
#include "memory_peak.h"
#include "vorn.h"

namespace vorn_test {
namespace {

// Gives the exported calls archives with false or oversized tables, or targets with long tails,
// and checks the result, the peak memory and that a failed merge leaves the target's bytes as they
// were. Most calls go through ExpectWithinBudget, which holds them to kBudget; the last test
// measures for itself against a tighter limit. DeflateWithZeros and WriteSparse make huge inputs
// without holding them whole, and ReadAt looks at parts of files too long to load. Tests that
// inject a write fault set it before the merge and restore the file operations before they read
// the target back.
constexpr uint64_t kBudget = uint64_t{256} << 20;
// One more than a 32-bit number can hold, hence the 64-bit type.
constexpr uint64_t kFourGiB = uint64_t{1} << 32;

// The zlib stream of prefix followed by zeroCount zero bytes, made in pieces.
std::string DeflateWithZeros(const std::string& prefix, uint64_t zeroCount) {
    // Zeroed fields make zlib use its own allocation functions; deflateInit reads them.
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    std::string out;
    std::string piece(1 << 20, '\0');
    std::string buffer(1 << 16, '\0');
    auto run = [&](const std::string& in, size_t length, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs.avail_in = static_cast<uInt>(length);
        int status = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zs.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&zs, flush);
            // A full output buffer may mean that more output is pending, so deflate is called
            // again. When finishing, the loop goes on until zlib reports the end of the stream.
            out.append(buffer.data(), buffer.size() - zs.avail_out);
        } while (zs.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    };
    run(prefix, prefix.size(), Z_NO_FLUSH);
    for (uint64_t left = zeroCount; left > 0;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        run(piece, n, Z_NO_FLUSH);
        left -= n;
    }
    // No input is left; this call only flushes what zlib still holds and writes the stream's end.
    run(piece, 0, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

// Writes bytes at the given positions of a file of the given length; what
// lies between them is a hole.
void WriteSparse(const std::string& path, uint64_t length, const std::vector<std::pair<uint64_t, std::string>>& parts) {
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Setting the length first makes the whole file a hole that reads as zeros, so only the parts
    // take up disk space.
    ASSERT_EQ(::ftruncate(fd, off_t(length)), 0);
    for (const auto& [at, bytes] : parts) {
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
    }
    ::close(fd);
}

std::string ReadAt(const std::string& path, uint64_t at, size_t count) {
    std::string bytes(count, '\0');
    int fd = ::open(path.c_str(), O_RDONLY);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // one.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, bytes.data(), count, off_t(at)), ssize_t(count));
    ::close(fd);
    return bytes;
}

uint64_t FileLength(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // This is the length with holes included, not the space used on disk.
    return uint64_t(info.st_size);
}

class HostileTableTest : public ScratchTest {
protected:
    // Runs one export and checks its result and its peak memory.
    void ExpectWithinBudget(const char* what, const std::function<int32_t()>& call, int32_t expected) {
        SCOPED_TRACE(what);
        // The result and the peak come from the same single run, so a call that changes its files
        // is not repeated.
        PeakUse use = MeasurePeak(call);
        EXPECT_EQ(use.result, expected);
        EXPECT_LT(use.bytes, kBudget) << "peak " << (use.bytes >> 20) << " MiB";
    }

    // The target holds two records, "data" and "own.txt"; the counts expected after a merge build
    // on that.
    std::string MakeTarget() {
        ArchiveWriter t;
        t.Directory("data").File("own.txt", "OWN!");
        return Put("target.vrn", t.Build());
    }
};

TEST_F(HostileTableTest, TablesThatLieAboutTheirSizesAreAnsweredWithinTheBudget) {
    // One directory record, then 300 MiB of zeros that no record needs.
    ArchiveWriter lone;
    lone.Directory("lone");
    const std::string record = SerializeRecords(lone.records);
    const uint64_t padding = uint64_t(300) << 20;
    const std::string padded = DeflateWithZeros(record, padding);

    struct Case {
        const char* name;
        std::function<std::string()> make;
        int32_t version;
        int32_t count;
    };
    // The cases share lone by reference and change it only when their make runs, in the order of
    // the list. Each one that uses lone therefore sets both the compressed table and its declared
    // length.
    const std::vector<Case> cases = {
        {"a 4 GiB sparse file whose table claims nearly all of it",
         [&] {
             ArchiveWriter w;
             std::string head = w.Build().substr(0, 46);
             std::string block;
             // Everything behind the 46-byte header and these two 4-byte fields: 4294967296 - 46 -
             // 8 = 4294967242, so the claimed table ends exactly where the file does.
             PutLe32(block, uint32_t(kFourGiB - 46 - 8));
             PutLe32(block, 0xFFFFFFFFu);
             // The length 4 must be given, since the literal contains zero bytes and would
             // otherwise end after its first one.
             head.replace(38, 4, std::string("\x08\0\0\0", 4));
             const std::string path = PathOf("sparse.vrn");
             WriteSparse(path, kFourGiB, {{0, head}, {46, block}});
             return path;
         },
         4, 4},
        {"a table that inflates far beyond what its one entry needs",
         [&] {
             lone.compressedTable = padded;
             // The declared length is true here: the record plus 314572800 bytes of padding. The
             // archive is therefore valid and must be answered as one with a single entry.
             lone.tableLength = uint32_t(record.size() + padding);
             return Put("padded.vrn", lone.Build());
         },
         512, 1},
        {"a table that inflates past the length it declares",
         [&] {
             lone.compressedTable = padded;
             // The same stream as in the case before, but now it gives far more than the 1000
             // bytes declared, and the archive is refused.
             lone.tableLength = 1000;
             return Put("longer.vrn", lone.Build());
         },
         4, 4},
        {"a count that the declared table cannot hold",
         [&] {
             ArchiveWriter w;
             w.Directory("data");
             w.countField = 0xFFFFFFF0u;
             return Put("count.vrn", w.Build());
         },
         4, 4},
        {"a declared table length far beyond what the stream can give",
         [&] {
             ArchiveWriter w;
             w.Directory("data");
             // Here the stream ends long before the declared 4294967280 bytes, yet it holds the
             // one record that is counted, so the archive is accepted.
             w.tableLength = 0xFFFFFFF0u;
             return Put("claim.vrn", w.Build());
         },
         512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        ExpectWithinBudget(
            "version", [&] { return VORN_CheckVersion(path.c_str()); }, c.version);
        ExpectWithinBudget(
            "count", [&] { return VORN_GetFileCount(path.c_str()); }, c.count);
        const std::string target = MakeTarget();
        const std::string before = ReadFile(target);
        // A source that passes the version check must merge with result 1; a refused one must give
        // the merge the same error code.
        const int32_t merged = c.version == 512 ? 1 : c.version;
        ExpectWithinBudget(
            "merge", [&] { return VORN_Fusion(path.c_str(), target.c_str(), nullptr); }, merged);
        if (merged == 1) {
            // Two records of the target and one of the source.
            EXPECT_EQ(VORN_GetFileCount(target.c_str()), 3);
        } else {
            EXPECT_TRUE(SameBytes(ReadFile(target), before));
        }
    }

    // Repacking the padded archive keeps its one entry beside "data".
    lone.compressedTable = padded;
    // Set again because the case with the short length left 1000 in lone.
    lone.tableLength = uint32_t(record.size() + padding);
    const std::string path = Put("repack.vrn", lone.Build());
    const std::string temp = PathOf("repack.tmp");
    ExpectWithinBudget(
        "repack", [&] { return VORN_Repack(path.c_str(), temp.c_str(), nullptr); }, 1);
    EXPECT_EQ(VORN_GetFileCount(path.c_str()), 2);
}

TEST_F(HostileTableTest, MillionsOfGenuineRecordsAreCountedButNotHeldForAMerge) {
    // Three million 18-byte records (an empty name and zero fields): a 54 MB
    // table that compresses to little, more entries than one call may hold,
    // but a count is only a count.
    const uint32_t records = 3000000;
    // Guards the test's premise: if the limit were raised above what these records need, the
    // merges below would no longer be refused for their size.
    ASSERT_GT(vorn::EntryTable::Footprint(records, 0), vorn::EntryMemoryLimit);
    std::string table(size_t(records) * 18, '\0');
    ArchiveWriter w;
    // The stored field is 7 higher than the number of records: 3000007 here, while the count
    // reported below is 3000000.
    w.countField = records + 7;
    w.table = table;
    const std::string path = Put("many.vrn", w.Build());
    table.clear();
    // clear() alone keeps the capacity; this asks for the 54 MB back before the calls are
    // measured.
    table.shrink_to_fit();

    ExpectWithinBudget(
        "version", [&] { return VORN_CheckVersion(path.c_str()); }, 512);
    ExpectWithinBudget(
        "count", [&] { return VORN_GetFileCount(path.c_str()); }, int32_t(records));
    const std::string target = MakeTarget();
    const std::string before = ReadFile(target);
    // The same file that was just counted is refused as a source, because a merge has to hold the
    // entries and a count does not.
    ExpectWithinBudget(
        "merge", [&] { return VORN_Fusion(path.c_str(), target.c_str(), nullptr); }, 5);
    EXPECT_TRUE(SameBytes(ReadFile(target), before));
    // As the target of a merge it cannot be opened either, and stays as it was.
    ArchiveWriter s;
    s.File("x", "x");
    const std::string source = Put("s.vrn", s.Build());
    const std::string manyBefore = ReadFile(path);
    ExpectWithinBudget(
        "merge into", [&] { return VORN_Fusion(source.c_str(), path.c_str(), nullptr); }, 5);
    EXPECT_TRUE(SameBytes(ReadFile(path), manyBefore));
}

TEST_F(HostileTableTest, AMergeIntoATargetWithAHugeTailKeepsOnlyWhatItOverwrites) {
    // A well-formed target followed by a 4 GiB hole and a last byte.
    ArchiveWriter t;
    t.Directory("data").File("own.txt", "OWN!");
    const std::string archive = t.Build();
    const uint64_t length = archive.size() + kFourGiB;
    const std::string target = PathOf("tail.vrn");
    // WriteSparse truncates the file first, so each call gives a fresh target whatever the last
    // merge did to it. The "Z" in the last byte shows whether the far end was touched.
    auto makeTarget = [&] { WriteSparse(target, length, {{0, archive}, {length - 1, "Z"}}); };
    ArchiveWriter s;
    s.Directory("data").File("new.bin", std::string(5000, 'n'));
    const std::string source = Put("s.vrn", s.Build());

    makeTarget();
    ExpectWithinBudget(
        "merge", [&] { return VORN_Fusion(source.c_str(), target.c_str(), nullptr); }, 1);
    // Two records from each side; the second "data" is kept, not folded into the first.
    EXPECT_EQ(VORN_GetFileCount(target.c_str()), 4);
    // The new entry and table fit into the hole behind the old archive, so the file must neither
    // grow nor be cut after the new table.
    EXPECT_EQ(FileLength(target), length);
    EXPECT_EQ(ReadAt(target, length - 1, 1), "Z");

    // A write that fails half way puts back what was overwritten.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        makeTarget();
        InjectFault(FaultKind::Write, n, target);
        ExpectWithinBudget(
            "failing merge", [&] { return VORN_Fusion(source.c_str(), target.c_str(), nullptr); }, 5);
        // Without this, a merge that failed for some other reason could pass for the injected
        // fault.
        ASSERT_TRUE(FaultWasHit());
        vorn::SetFileOpsForTesting(nullptr);
        EXPECT_EQ(FileLength(target), length);
        // The 16 KiB behind the archive cover the place where the 5000-byte entry and the new
        // table go. They were a hole and must read as zeros again.
        EXPECT_TRUE(SameBytes(ReadAt(target, 0, archive.size() + (16 << 10)), archive + std::string(16 << 10, '\0')));
        EXPECT_EQ(ReadAt(target, length - 1, 1), "Z");
        EXPECT_EQ(VORN_GetFileCount(target.c_str()), 2);
    }
}

TEST_F(HostileTableTest, ALargeOverwrittenRegionIsKeptOnDiskAndPutBackOnFailure) {
    // The copied entry (6 MB) runs over 8 MB of bytes behind the target's
    // table, more than is kept in memory.
    std::mt19937 random(27);
    std::string tail(8 << 20, '\0');
    for (char& c : tail) c = static_cast<char>(random());
    ArchiveWriter t;
    t.Directory("data").File("own.txt", "OWN!");
    t.trailer = tail;
    const std::string original = t.Build();
    std::string big(6 << 20, '\0');
    for (char& c : big) c = static_cast<char>(random());
    ArchiveWriter s;
    s.File("big.bin", big).File("small.txt", "small");
    const std::string source = Put("s.vrn", s.Build());
    const std::string target = PathOf("t.vrn");

    int hits = 0;
    // Fails the first write, then the second, and so on, until n is past the last write of a merge
    // and the merge succeeds; that run ends the loop.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Each round needs the untouched target, as the faulted merge before it may have written
        // to it.
        WriteFile(target, original);
        InjectFault(FaultKind::Write, n, target);
        PeakUse use = MeasurePeak([&] { return VORN_Fusion(source.c_str(), target.c_str(), nullptr); });
        const bool hit = FaultWasHit();
        vorn::SetFileOpsForTesting(nullptr);
        // Copying goes through bounded pieces; the overwritten bytes are not
        // held in memory.
        EXPECT_LT(use.bytes, uint64_t(6) << 20);
        if (!hit) {
            EXPECT_EQ(use.result, 1);
            ParsedArchive merged = Parse(ReadFile(target));
            ASSERT_EQ(merged.records.size(), 4u);
            EXPECT_EQ(merged.records[2].name, "big.bin");
            // Stored offsets count from the end of the 46-byte header, so the header is added to
            // get the place in the file.
            EXPECT_EQ(ReadAt(target, merged.records[2].storedOffset + 46, big.size()), big);
            break;
        }
        ++hits;
        EXPECT_EQ(use.result, 5);
        ASSERT_TRUE(SameBytes(ReadFile(target), original));
    }
    // Makes sure that the loop tried at least six different points of failure and did not end
    // after a few.
    EXPECT_GE(hits, 6);
}

}  // namespace
}  // namespace vorn_test
