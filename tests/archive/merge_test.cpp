// Merging one archive into another through VORN_Fusion.
#include <fcntl.h>
#include <unistd.h>

#include "archive.h"
#include "archive_test_support.h"
#include "vorn.h"

namespace vorn_test {
namespace {

// The callback takes no argument that could carry a counter, so the count lives in a global. It
// outlasts a single test, which is why SetUp sets it back to 0.
int gCalls = 0;
int32_t CountCall() { return ++gCalls; }

class MergeTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        gCalls = 0;
    }
    // A target as the library itself would have made it: "data" and one file.
    std::string MakeTarget() {
        ArchiveWriter t;
        t.Directory("data").File("own.txt", "OWN!");
        return Put("target.vrn", t.Build());
    }
};

// With these inputs the old table offset is 4, the length of "OWN!". The source's "aaa" goes to 4
// and "bbbbb" to 7, the new table to 12, and the count field becomes 6 + 7 = 13.
TEST_F(MergeTest, AppendsEveryEntryBehindTheTargetsOwn) {
    const std::string target = MakeTarget();
    const std::string before = ReadFile(target);
    const uint32_t oldTableOffset = Parse(before).tableOffset;

    ArchiveWriter s;
    s.Directory("data").File("a", "aaa").Directory("sub").File("b", "bbbbb");
    // The merged record is expected with 3 here, its compressed size, so the 1234 must not be
    // carried over. Directories are the opposite case and keep what they had.
    s.records[1].stored = 1234;  // differs from its compressed size
    const std::string source = Put("source.vrn", s.Build());
    const std::string sourceBytes = ReadFile(source);

    ASSERT_EQ(VORN_Fusion(source.c_str(), target.c_str(), CountCall), 1);
    EXPECT_EQ(gCalls, 4) << "once per source entry, directories included";
    EXPECT_TRUE(SameBytes(ReadFile(source), sourceBytes));

    const std::string file = ReadFile(target);
    ParsedArchive p = Parse(file);
    ASSERT_EQ(p.records.size(), 6u);
    EXPECT_EQ(p.countField, 13u);
    EXPECT_EQ(p.records[0], DataDirectory());
    EXPECT_EQ(p.records[1].name, "own.txt");
    EXPECT_EQ(p.records[2], DataDirectory()) << "no name is looked up: data comes twice";
    EXPECT_EQ(p.records[3], (Record{"a", 3, 3, 6, 1, oldTableOffset}));
    EXPECT_EQ(p.records[4], s.records[2]) << "a directory keeps every field";
    EXPECT_EQ(p.records[5], (Record{"b", 5, 5, 10, 1, oldTableOffset + 3}));
    EXPECT_EQ(file.substr(46, 4), "OWN!");
    EXPECT_EQ(file.substr(46 + oldTableOffset, 8), "aaabbbbb");
    EXPECT_EQ(p.tableOffset, oldTableOffset + 8);
    EXPECT_EQ(VORN_GetFileCount(target.c_str()), 6);
}

// Comparing the bytes is stricter than comparing the entries: a table compressed afresh could list
// the same entries and still differ.
TEST_F(MergeTest, EmptySourceLeavesTheTargetByteForByte) {
    const std::string target = MakeTarget();
    const std::string before = ReadFile(target);
    ArchiveWriter s;
    ASSERT_EQ(VORN_Fusion(Put("s.vrn", s.Build()).c_str(), target.c_str(), CountCall), 1);
    EXPECT_EQ(gCalls, 0);
    EXPECT_TRUE(SameBytes(ReadFile(target), before));
}

// Directories bring no data, so the end of the data doesn't move and the table offset stays the
// same while the entries grow from 2 to 4.
TEST_F(MergeTest, DirectoryOnlySourceWritesTheNewBlockWhereTheOldOneBegan) {
    const std::string target = MakeTarget();
    const uint32_t oldTableOffset = Parse(ReadFile(target)).tableOffset;
    ArchiveWriter s;
    s.Directory("x").Directory("y");
    ASSERT_EQ(VORN_Fusion(Put("s.vrn", s.Build()).c_str(), target.c_str(), nullptr), 1);
    ParsedArchive p = Parse(ReadFile(target));
    EXPECT_EQ(p.tableOffset, oldTableOffset);
    ASSERT_EQ(p.records.size(), 4u);
    EXPECT_EQ(p.records[3].name, "y");
}

// Only the directory flag decides whether data is copied. With base 4, "plain" lands at 4 and
// moves the end to 9; "empty" adds nothing, so it and "high" both get offset 9. The copied bytes
// are 5 + 0 + 2 = 7.
TEST_F(MergeTest, EveryEntryThatIsNoDirectoryBringsItsData) {
    const std::string target = MakeTarget();
    const uint32_t base = Parse(ReadFile(target)).tableOffset;
    ArchiveWriter s;
    s.File("plain", "12345", 0)     // neither flag: its bytes are copied all the same
        .File("both", "zz", 3)      // both flags: a directory, no data
        .File("empty", "", 1)       // data flag, nothing to copy
        .File("high", "hh", 0xF1);  // unknown bits ride along
    ASSERT_EQ(VORN_Fusion(Put("s.vrn", s.Build()).c_str(), target.c_str(), nullptr), 1);
    const std::string file = ReadFile(target);
    ParsedArchive p = Parse(file);
    ASSERT_EQ(p.records.size(), 6u);
    EXPECT_EQ(p.records[2], (Record{"plain", 5, 5, 10, 0, base}));
    EXPECT_EQ(p.records[3], s.records[1]);
    EXPECT_EQ(p.records[4], (Record{"empty", 0, 0, 0, 1, base + 5}));
    EXPECT_EQ(p.records[5], (Record{"high", 2, 2, 4, 0xF1, base + 5}));
    EXPECT_EQ(file.substr(46 + base, 7), "12345hh");
}

TEST_F(MergeTest, NamesAreBytesNotPaths) {
    const std::string target = MakeTarget();
    ArchiveWriter s;
    // A lone 0xE9 byte is not valid UTF-8, so any decoding or normalising of names on the way
    // would show up in the last comparison.
    s.File("../escape", "e").File("/abs/olute", "a").File(std::string("caf\xE9"), "c");
    ASSERT_EQ(VORN_Fusion(Put("s.vrn", s.Build()).c_str(), target.c_str(), nullptr), 1);
    ParsedArchive p = Parse(ReadFile(target));
    ASSERT_EQ(p.records.size(), 5u);
    EXPECT_EQ(p.records[2].name, "../escape");
    EXPECT_EQ(p.records[3].name, "/abs/olute");
    EXPECT_EQ(p.records[4].name, "caf\xE9");
    EXPECT_FALSE(Exists(dir_ + "/../escape"));
}

// The three data bytes "AAB" are copied to offset 3, where the old table stood, so the source's
// table has to be in memory before the first write replaces it. Index 4 is the second "a": three
// old entries, then "data" again.
TEST_F(MergeTest, SamePathAsSourceAndTargetListsEveryEntryTwice) {
    ArchiveWriter w;
    w.Directory("data").File("a", "AA").File("b", "B");
    const std::string path = Put("self.vrn", w.Build());
    ASSERT_EQ(VORN_Fusion(path.c_str(), path.c_str(), nullptr), 1);
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    ASSERT_EQ(p.records.size(), 6u);
    EXPECT_EQ(p.records[4].name, "a");
    EXPECT_EQ(file.substr(46, 6), "AABAAB");
}

TEST_F(MergeTest, TargetOrSourceThatDoesNotOpen) {
    ArchiveWriter s;
    s.File("a", "a");
    const std::string source = Put("s.vrn", s.Build());
    ArchiveWriter badVersion;
    badVersion.version = 1;
    ArchiveWriter badTable;
    badTable.compressedTable = "garbage";
    // Each target fails to open for a different reason, version, table or header, yet as a target
    // all of them give 5. The first one, used as a source further down, gives its own code 2.
    const std::string targets[] = {Put("v.vrn", badVersion.Build()), Put("t.vrn", badTable.Build()),
                                   Put("n.vrn", "not an archive at all, just text")};
    for (const auto& target : targets) {
        const std::string before = ReadFile(target);
        EXPECT_EQ(VORN_Fusion(source.c_str(), target.c_str(), CountCall), 5);
        EXPECT_TRUE(SameBytes(ReadFile(target), before));
    }
    EXPECT_EQ(VORN_Fusion(source.c_str(), PathOf("missing.vrn").c_str(), CountCall), 5);
    EXPECT_FALSE(Exists(PathOf("missing.vrn"))) << "a missing target is never created";
    // A directory as target gives the same 5 as a missing file.
    EXPECT_EQ(VORN_Fusion(source.c_str(), dir_.c_str(), CountCall), 5);
    EXPECT_EQ(VORN_Fusion(targets[0].c_str(), MakeTarget().c_str(), CountCall), 2) << "the source's own code";
    EXPECT_EQ(VORN_Fusion(PathOf("nope").c_str(), MakeTarget().c_str(), CountCall), 5);
    EXPECT_EQ(gCalls, 0);
}

// The range checks must cover the whole source before anything is copied. The wrapping case
// matters most: 0xFFFFFFF0 + 46 is 30 in 32 bits, a position inside the source file, so comparing
// the wrapped sum with the file length would let it through.
TEST_F(MergeTest, DataRangesOutsideTheSourceAreRefusedBeforeWriting) {
    struct Case {
        const char* what;
        Record record;
    };
    const Case cases[] = {
        {"offset past the end", Record{"far", 4, 4, 4, 1, 100000}},
        {"size past the end", Record{"long", 100000, 100000, 0, 1, 0}},
        {"size of four gigabytes", Record{"huge", 0xFFFFFFFFu, 0, 0, 0, 0}},
        {"offset that wraps", Record{"wrap", 4, 4, 4, 1, 0xFFFFFFF0u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = MakeTarget();
        const std::string before = ReadFile(target);
        ArchiveWriter s;
        // A good entry comes first, so a merge that checked each entry just before copying it
        // would already have written 8 bytes and called the callback once.
        s.File("fine", "12345678");
        s.records.push_back(c.record);
        gCalls = 0;
        EXPECT_EQ(VORN_Fusion(Put("s.vrn", s.Build()).c_str(), target.c_str(), CountCall), 5);
        EXPECT_TRUE(SameBytes(ReadFile(target), before));
        EXPECT_EQ(gCalls, 0);
    }
}

TEST_F(MergeTest, AFailedWriteAnywhereLeavesTheTargetAsItWas) {
    // Big enough for several buffered writes, plus many small entries.
    ArchiveWriter s;
    s.Directory("data").File("big", std::string(3 << 20, 'B'));
    for (int i = 0; i < 50; ++i) s.File("small" + std::to_string(i), std::string(100, char('a' + i % 26)));
    const std::string source = Put("s.vrn", s.Build());
    for (FaultKind kind : {FaultKind::Write, FaultKind::Close}) {
        int hits = 0;
        // Round n makes the nth operation of this kind fail, on a fresh target each time, so every
        // point of failure is visited in turn. The loop ends at the first n the merge never
        // reaches, where it must succeed.
        for (int n = 1;; ++n) {
            const std::string target = MakeTarget();
            const std::string before = ReadFile(target);
            InjectFault(kind, n, target);
            int32_t result = VORN_Fusion(source.c_str(), target.c_str(), nullptr);
            bool hit = FaultWasHit();
            // The fault has to be removed before the checks below, because they go through the
            // library again.
            vorn::SetFileOpsForTesting(nullptr);
            if (!hit) {
                EXPECT_EQ(result, 1);
                // Two entries of the target's own plus 52 from the source: "data", "big" and 50
                // small ones.
                EXPECT_EQ(VORN_GetFileCount(target.c_str()), 54);
                break;
            }
            ++hits;
            SCOPED_TRACE(n);
            EXPECT_EQ(result, 5);
            EXPECT_TRUE(SameBytes(ReadFile(target), before));
            // The count shows that the restored file still opens, beyond having the same bytes.
            EXPECT_EQ(VORN_GetFileCount(target.c_str()), 2);
        }
        // Without a lower bound the test would pass even if no fault was ever hit, with the loop
        // ending at n = 1.
        EXPECT_GE(hits, kind == FaultKind::Write ? 5 : 1);
    }
}

TEST_F(MergeTest, SizesPastFourGigabytesAreRefusedBeforeWriting) {
    // A sparse target whose table block sits just below 4 GiB.
    const std::string target = PathOf("sparse.vrn");
    ArchiveWriter t;
    t.Directory("data");
    // The block starts at file position 0xFFFFFF00, 256 bytes below 4 GiB. Adding 512 bytes of
    // data would move the table offset to 4,294,967,506, which no longer fits its 32-bit field.
    const uint32_t tableOffset = 0xFFFFFF00u - 46;
    t.tableOffset = tableOffset;
    std::string bytes = t.Build();
    // The writer puts the block right behind the 46-byte header, as there is no data, so the image
    // is split there and the block written far out. The gap between is a hole that takes no disk
    // space on file systems with sparse files.
    std::string head = bytes.substr(0, 46);
    std::string block = bytes.substr(46);
    int fd = ::open(target.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), off_t(tableOffset) + 46), ssize_t(block.size()));
    ::close(fd);
    // Shows that the target opens as it is, so the 5 below comes from the merge and not from a bad
    // target.
    ASSERT_EQ(VORN_GetFileCount(target.c_str()), 1);

    ArchiveWriter s;
    s.File("push", std::string(512, 'p'));
    EXPECT_EQ(VORN_Fusion(Put("s.vrn", s.Build()).c_str(), target.c_str(), nullptr), 5);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The length and the block at the end are compared instead of the whole content, since reading
    // the file in full would take almost 4 GiB of memory.
    EXPECT_EQ(uint64_t(info.st_size), uint64_t(tableOffset) + 46 + block.size());
    std::string tail(block.size(), '\0');
    fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_EQ(::pread(fd, tail.data(), tail.size(), off_t(tableOffset) + 46), ssize_t(tail.size()));
    ::close(fd);
    EXPECT_EQ(tail, block);
    EXPECT_EQ(VORN_GetFileCount(target.c_str()), 1);
}

}  // namespace
}  // namespace vorn_test
