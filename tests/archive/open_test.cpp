// Opening archives and the two reading exports.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "archive.h"
#include "archive_test_support.h"
#include "vorn.h"

namespace vorn_test {
namespace {

using vorn::Archive;

class OpenTest : public ScratchTest {};

// The modification time is compared down to the nanosecond because equal bytes alone would not
// reveal a file that was rewritten with the same content.
TEST_F(OpenTest, ReadingExportsOnAWellFormedArchiveLeaveItUntouched) {
    ArchiveWriter w;
    w.Directory("data").File("a.txt", "alpha").File("b.bin", std::string(300, '\x7f'));
    const std::string bytes = w.Build();
    const std::string path = Put("ok.vrn", bytes);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(VORN_CheckVersion(path.c_str()), 512);
        EXPECT_EQ(VORN_GetFileCount(path.c_str()), 3);  // the directory counts
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_TRUE(SameBytes(ReadFile(path), bytes));
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The stored count is the number of entries plus 7, so one directory is stored as 8 and gives 1,
// and a stored 7 gives 0. An empty table is a valid archive and passes the version check.
TEST_F(OpenTest, CountsOnlyDirectoryAndEmptyTables) {
    ArchiveWriter onlyDir;
    onlyDir.Directory("data");
    EXPECT_EQ(VORN_GetFileCount(Put("dir.vrn", onlyDir.Build()).c_str()), 1);

    ArchiveWriter empty;  // count field 7, valid stream of an empty table
    EXPECT_EQ(VORN_GetFileCount(Put("empty.vrn", empty.Build()).c_str()), 0);
    EXPECT_EQ(VORN_CheckVersion(PathOf("empty.vrn").c_str()), 512);
}

// One damaged file per row; both reading exports must give the same code and
// neither may crash, read past what the file holds or allocate wildly.
struct Damage {
    const char* what;
    // Lambdas without captures convert to this pointer type, so a row must not capture anything.
    // Each image is built when its row runs.
    std::string (*make)();
    // Code 3 stands for a bad header or table position, 2 for a bad version and 4 for a bad table.
    // Where a file has two faults, the expected code fixes the order of the checks.
    int expected;
};

// The three data bytes put the table block at file position 46 + 3 = 49; rows that edit or cut
// this image count from there.
std::string Good() {
    ArchiveWriter w;
    w.Directory("data").File("x", "xyz");
    return w.Build();
}

const Damage kDamages[] = {
    {"empty file", [] { return std::string(); }, 3},
    {"header cut at 20 bytes", [] { return Good().substr(0, 20); }, 3},
    {"header cut at 45 bytes", [] { return Good().substr(0, 45); }, 3},
    {"magic byte 15 not NUL",
     [] {
         // The text takes bytes 0 to 14, so byte 15 is its terminator and belongs to the
         // comparison.
         std::string s = Good();
         s[15] = '!';
         return s;
     },
     3},
    {"magic text wrong",
     [] {
         std::string s = Good();
         s[0] = 'm';
         return s;
     },
     3},
    {"wrong magic and wrong version",
     [] {
         // Expecting 3 and not 2 fixes that the magic is compared before the version.
         ArchiveWriter w;
         w.magic = "Master of Magix";
         w.version = 7;
         return w.Build();
     },
     3},
    {"version 0x201",
     [] {
         ArchiveWriter w;
         w.version = 0x201;
         return w.Build();
     },
     2},
    {"version with bytes swapped",
     [] {
         ArchiveWriter w;
         // This is 512, or 0x00000200, with its four bytes reversed, so a reader that used the
         // wrong byte order would accept it.
         w.version = 0x00020000;
         return w.Build();
     },
     2},
    {"table one past the end",
     [] {
         std::string s = Good();
         std::string f;
         PutLe32(f, uint32_t(s.size() - 46 + 1));
         s.replace(30, 4, f);
         return s;
     },
     3},
    {"table past the end and bad version",
     [] {
         // Both the position and the version are bad; 3 means the position is tested first.
         ArchiveWriter w;
         w.tableOffset = 100000;
         w.version = 1;
         return w.Build();
     },
     3},
    {"table offset that wraps in 32 bits",
     [] {
         ArchiveWriter w;
         // In 32 bits, 0xFFFFFFF0 + 46 gives 30, which lies inside the file. The sum has to be
         // formed in a wider type for the position test to refuse it.
         w.tableOffset = 0xFFFFFFF0u;
         return w.Build();
     },
     3},
    {"table block head cut short",
     [] {
         ArchiveWriter w;
         w.File("x", "xyz");
         std::string s = w.Build();
         // Header, data and 5 of the 8 bytes that hold the block's two lengths. The table's start
         // lies inside the file, so this is a table fault and not a header fault.
         return s.substr(0, 46 + 3 + 5);
     },
     4},
    {"table block at the very end",
     [] {
         ArchiveWriter w;
         w.File("x", "xyz");
         std::string s = w.Build();
         return s.substr(0, 46 + 3);
     },
     4},
    {"compressed table cut short",
     [] {
         std::string s = Good();
         // The lengths in the block head are unchanged, so the declared compressed length now runs
         // 3 bytes past the end of the file.
         return s.substr(0, s.size() - 3);
     },
     4},
    {"compressed length far past the end",
     [] {
         ArchiveWriter w;
         w.Directory("data");
         w.compressedTableLength = 0xFFFFFF00u;
         return w.Build();
     },
     4},
    {"table inflates to more than declared",
     [] {
         ArchiveWriter w;
         w.Directory("data").Directory("more");
         // Two directory records with four-letter names take 22 bytes each, so the stream gives 44
         // bytes where 30 are declared. The reverse, fewer bytes than declared, is accepted.
         w.tableLength = 30;
         return w.Build();
     },
     4},
    {"table not a zlib stream",
     [] {
         ArchiveWriter w;
         w.Directory("data");
         // A zlib stream for deflate needs 8 in the low four bits of its first byte; 'Z' is 0x5A
         // and has 10 there.
         w.compressedTable = std::string(20, 'Z');
         return w.Build();
     },
     4},
    {"count larger than the records",
     [] {
         ArchiveWriter w;
         w.Directory("data");
         // Two entries are claimed and one is present, so the first record parses and the second
         // finds the table at its end.
         w.countField = 7 + 2;
         return w.Build();
     },
     4},
    {"count field below 7",
     [] {
         ArchiveWriter w;
         w.Directory("data");
         // Taking 7 from 3 in unsigned 32-bit arithmetic would give 4,294,967,292 entries, so the
         // field has to be checked before the subtraction or the count bounded after it.
         w.countField = 3;
         return w.Build();
     },
     4},
    {"count of four billion",
     [] {
         ArchiveWriter w;
         w.Directory("data");
         // The count comes to 4,294,967,288, which the table can't hold; memory must not be
         // reserved on the strength of this number alone.
         w.countField = 0xFFFFFFFFu;
         return w.Build();
     },
     4},
    {"name without its terminating zero",
     [] {
         ArchiveWriter w;
         // The empty record is there for the count, which then claims one entry; the table text
         // set below replaces its bytes.
         w.records.push_back(Record{});
         w.table = "no-terminator-anywhere";
         return w.Build();
     },
     4},
    {"record cut short after its name",
     [] {
         ArchiveWriter w;
         w.Directory("data");
         // The whole record is 22 bytes. These 12 hold the name, its zero and 7 of the 17 bytes of
         // fields, so finding the terminator is not enough to accept a record.
         w.table = SerializeRecords({DataDirectory()}).substr(0, 12);
         return w.Build();
     },
     4},
};

TEST_F(OpenTest, DamagedFilesGiveHeaderOrTableCodes) {
    for (const auto& d : kDamages) {
        SCOPED_TRACE(d.what);
        const std::string bytes = d.make();
        const std::string path = Put("damaged.vrn", bytes);
        EXPECT_EQ(VORN_CheckVersion(path.c_str()), d.expected);
        EXPECT_EQ(VORN_GetFileCount(path.c_str()), d.expected);
        EXPECT_TRUE(SameBytes(ReadFile(path), bytes));

        // Opening directly shows the state the exports hide. Entries must be empty even where some
        // records were good before the fault was found, as in the row whose count is too large.
        Archive archive;
        EXPECT_EQ(archive.Open(path.c_str(), "r+"), d.expected);
        EXPECT_EQ(archive.Stream, -1) << "a failed open must leave no file open";
        EXPECT_TRUE(archive.Entries.empty());
    }
}

TEST_F(OpenTest, TableOffsetEqualToLengthPassesThePositionTest) {
    // The block head must still be readable, so a table that starts at the
    // very end is refused as a table fault, not as a header fault.
    ArchiveWriter w;
    w.Directory("data");
    std::string s = w.Build();
    ASSERT_EQ(VORN_CheckVersion(Put("a.vrn", s).c_str()), 512);
    std::string f;
    PutLe32(f, uint32_t(s.size() - 46));
    s.replace(30, 4, f);
    EXPECT_EQ(VORN_CheckVersion(Put("b.vrn", s).c_str()), 4);
    // PutLe32 appends, so f now holds 8 bytes and the new offset is its second half, taken with
    // substr(4) below.
    PutLe32(f, uint32_t(s.size() - 46 + 1));
    s.replace(30, 4, f.substr(4));
    EXPECT_EQ(VORN_CheckVersion(Put("c.vrn", s).c_str()), 3);
}

TEST_F(OpenTest, PathsThatAreNoArchiveFileFailToOpen) {
    ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0755), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here.
    // An open that waited would hang the test instead of giving 5.
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0644), 0);
    const std::string cases[] = {PathOf("missing.vrn"), "", PathOf("folder"), PathOf("fifo")};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(VORN_CheckVersion(path.c_str()), 5);
        EXPECT_EQ(VORN_GetFileCount(path.c_str()), 5);
        EXPECT_EQ(VORN_Repack(path.c_str(), PathOf("tmp").c_str(), nullptr), 5);
    }
    EXPECT_EQ(VORN_CheckVersion(nullptr), 5);
    EXPECT_EQ(VORN_GetFileCount(nullptr), 5);
    EXPECT_EQ(VORN_Fusion(nullptr, nullptr, nullptr), 5);
    EXPECT_EQ(VORN_Repack(nullptr, nullptr, nullptr), 5);
    EXPECT_FALSE(Exists(PathOf("tmp")));
    EXPECT_FALSE(Exists(PathOf("missing.vrn")));

    Archive archive;
    EXPECT_EQ(archive.Open(PathOf("missing.vrn").c_str(), "r"), vorn::ArchiveOpenFailed);
    // Path stays unset after a failed open, so it can't be taken as the name of an archive that is
    // in use.
    EXPECT_FALSE(archive.Path.has_value());
}

// Name lengths 255 and 256 lie on both sides of what one byte can count, and an empty name is
// legal. Sizes, flags and offsets are taken over without a check against the file: none of these
// records has any data behind it, and the archive still opens. Ranges are refused later, when a
// merge needs the data.
TEST_F(OpenTest, RecordsComeIntoMemoryAsStored) {
    ArchiveWriter w;
    w.records = {
        Record{"", 1, 2, 3, 0xFC, 0},
        Record{std::string(255, 'a'), 10, 20, 30, 1, 5},
        Record{std::string(256, 'b'), 11, 21, 31, 2, 0xFFFFFFF0u},
        Record{std::string(1000, 'c'), 12, 22, 32, 0x83, 7},
        Record{"last", 0, 0, 0, 0, 0},
    };
    Archive a;
    ASSERT_EQ(a.Open(Put("r.vrn", w.Build()).c_str(), "r"), vorn::ArchiveOk);
    ASSERT_EQ(a.Entries.size(), w.records.size());
    EXPECT_EQ(a.EntryCount, 5u);
    EXPECT_EQ(a.TableLength, SerializeRecords(w.records).size());
    for (size_t i = 0; i < w.records.size(); ++i) {
        const auto& e = a.Entries[i];
        const auto& r = w.records[i];
        EXPECT_EQ(a.Entries.Name(e), r.name);
        EXPECT_EQ(e.CompressedSize, r.compressed);
        EXPECT_EQ(e.StoredSize, r.stored);
        EXPECT_EQ(e.UncompressedSize, r.uncompressed);
        EXPECT_EQ(e.Flags, r.flags);
        // Offsets in memory count from the start of the file, 46 more than stored, in 32-bit
        // arithmetic: 0xFFFFFFF0 becomes 30.
        EXPECT_EQ(e.Offset, uint32_t(r.storedOffset + 46));
    }
    EXPECT_EQ(a.Entries[0].Offset, 46u);
    EXPECT_EQ(a.Writable, 0);
    EXPECT_EQ(a.Close(), 0);
}

// The declared length is an upper limit and not an exact size. TableLength takes what the stream
// really gave, 22 bytes for the one "data" record, and a buffer can't simply be sized from the
// declared value, which reaches almost 4 GiB here.
TEST_F(OpenTest, TableShorterThanDeclaredSucceedsWithTheTrueLength) {
    ArchiveWriter w;
    w.Directory("data");
    const uint32_t packed = uint32_t(Deflate(SerializeRecords(w.records)).size());
    // However far the declared length lies beyond what the stream can give,
    // even past any ratio deflate can reach, the table opens.
    for (uint32_t declared : {500u, packed * 1032u + 65u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(declared);
        w.tableLength = declared;
        const std::string path = Put("s.vrn", w.Build());
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "r"), vorn::ArchiveOk);
        EXPECT_EQ(a.TableLength, 22u);
        EXPECT_EQ(a.Close(), 0);
        EXPECT_EQ(VORN_CheckVersion(path.c_str()), 512);
        EXPECT_EQ(VORN_GetFileCount(path.c_str()), 1);
    }
}

TEST_F(OpenTest, ModesSetWritableAsTheyShould) {
    ArchiveWriter w;
    w.Directory("data");
    const std::string path = Put("m.vrn", w.Build());
    struct Case {
        const char* mode;
        int writable;
    };
    for (const Case c : {Case{"r", 0}, Case{"r+", 1}, Case{"a+", 1}, Case{"rb", 0}}) {
        SCOPED_TRACE(c.mode);
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), c.mode), vorn::ArchiveOk);
        EXPECT_EQ(a.Writable, c.writable);
        // The write position starts right behind the header in every mode, "a+" included, and not
        // at the end of the file.
        EXPECT_EQ(a.WritePosition, 46u);
        EXPECT_EQ(a.Close(), 0);
    }
    EXPECT_TRUE(SameBytes(ReadFile(path), w.Build())) << "closing an unchanged archive writes nothing";
}

// Opening again on the same object keeps the entries already there and adds the new ones, so
// Entries holds 2 + 1 = 3. EntryCount and Path describe the latest file alone, so EntryCount must
// not be used as the size of Entries.
TEST_F(OpenTest, SecondOpenAppendsTheNewFilesEntries) {
    ArchiveWriter first, second;
    first.File("one", "1").File("two", "22");
    second.Directory("data");
    Archive a;
    ASSERT_EQ(a.Open(Put("1.vrn", first.Build()).c_str(), "r"), vorn::ArchiveOk);
    a.Close();
    ASSERT_EQ(a.Open(Put("2.vrn", second.Build()).c_str(), "a+"), vorn::ArchiveOk);
    ASSERT_EQ(a.Entries.size(), 3u);
    EXPECT_EQ(a.Entries.Name(2), "data");
    EXPECT_EQ(a.EntryCount, 1u);
    EXPECT_EQ(*a.Path, PathOf("2.vrn"));
    a.Close();
}

TEST_F(OpenTest, ManyFailedOpensLeaveNoDescriptorBehind) {
    ArchiveWriter bad;
    bad.version = 3;
    const std::string path = Put("v.vrn", bad.Build());
    // POSIX open returns the lowest free descriptor. One that a failed open left behind would take
    // this number, and the second probe would get a higher one.
    int before = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(before, 0);
    ::close(before);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(VORN_CheckVersion(path.c_str()), 2);
    int after = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(after, before);
    ::close(after);
}

TEST_F(OpenTest, ReadingExportsRunConcurrently) {
    ArchiveWriter w;
    w.Directory("data");
    for (int i = 0; i < 50; ++i) w.File("f" + std::to_string(i), std::string(i, 'q'));
    const std::string bytes = w.Build();
    const std::string path = Put("c.vrn", bytes);
    std::vector<std::thread> threads;
    // The threads count failures in an atomic and the check comes after the join, which keeps the
    // result to one assertion instead of up to 400.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // 51 is "data" plus the 50 files, the first of which is empty.
                if (VORN_GetFileCount(path.c_str()) != 51 || VORN_CheckVersion(path.c_str()) != 512) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(SameBytes(ReadFile(path), bytes));
}

}  // namespace
}  // namespace vorn_test
