// Repacking an archive through a temporary file with VORN_Repack.
#include <sys/stat.h>
#include <unistd.h>

#include "archive.h"
#include "archive_test_support.h"
#include "vorn.h"

namespace vorn_test {
namespace {

// Builds small archives in memory with ArchiveWriter, stores them in the scratch folder, repacks
// them there and checks the resulting bytes, records and leftover files. Successful runs are read
// back through Parse, so order, offsets and counts are compared exactly. Refused or failed runs
// are compared with the bytes saved before the call. A result of 1 means the archive was repacked
// and 5 that it was not. The counter below is shared by the tests and tells how often the repack
// called back.
int gCalls = 0;
// Returns the running total, so the repack sees a different nonzero value on each call.
int32_t CountCall() { return ++gCalls; }

class RepackTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // The counter is global, so without this reset the exact totals would depend on which
        // tests ran before.
        gCalls = 0;
    }
};

TEST_F(RepackTest, ReversesTheOrderAndPacksTheDataBehindTheHeader) {
    ArchiveWriter w;
    w.Directory("data").File("A", "aaaa").File("B", "bb").File("C", "cccccc");
    w.data = "garbage-" + w.data;  // unreferenced bytes in front
    // The prefix is 8 bytes long, so each file's offset moves by 8; the directory record has other
    // flags and stays as it is.
    for (auto& r : w.records)
        if (r.flags == 1) r.storedOffset += 8;
    const std::string path = Put("a.vrn", w.Build());
    const std::string temp = PathOf("a.tmp");

    ASSERT_EQ(VORN_Repack(path.c_str(), temp.c_str(), CountCall), 1);
    EXPECT_EQ(gCalls, 4) << "also for the source's own data, which is skipped";
    EXPECT_FALSE(Exists(temp));
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    std::string header = FromHex(kNewHeaderHex);
    EXPECT_EQ(file.substr(0, 30), header.substr(0, 30));
    EXPECT_EQ(p.tableOffset, 12u);
    // The count field holds the number of records plus 7: 4 + 7 = 11 here, and 1 + 7 = 8 for the
    // archive without entries.
    EXPECT_EQ(p.countField, 11u);
    ASSERT_EQ(p.records.size(), 4u);
    EXPECT_EQ(p.records[0], DataDirectory());
    EXPECT_EQ(p.records[1], (Record{"C", 6, 6, 12, 1, 0}));
    EXPECT_EQ(p.records[2], (Record{"B", 2, 2, 4, 1, 6}));
    EXPECT_EQ(p.records[3], (Record{"A", 4, 4, 8, 1, 8}));
    // Data starts at byte 46, and offsets count from there: C takes 0 to 5, B 6 to 7 and A 8 to
    // 11, so the table follows at offset 12.
    EXPECT_EQ(file.substr(46, 12), "ccccccbbaaaa");
    EXPECT_EQ(p.blockEnd, file.size());

    // Each repack reverses the files, so a second one brings back A, B, C. It also shows that the
    // callback may be null.
    ASSERT_EQ(VORN_Repack(path.c_str(), temp.c_str(), nullptr), 1);
    ParsedArchive again = Parse(ReadFile(path));
    ASSERT_EQ(again.records.size(), 4u);
    EXPECT_EQ(again.records[1].name, "A");
    EXPECT_EQ(again.records[3].name, "C");
}

TEST_F(RepackTest, KeepsTheLastEntryOfEachName) {
    ArchiveWriter w;
    w.Directory("data").File("A", "old").File("B", "b").File("A", "newer").File("a", "lower");
    // A file with the name of the data directory is dropped even though it comes last; the
    // directory record still stands first in the result.
    w.File("data", "dropped-data-file");
    const std::string path = Put("d.vrn", w.Build());
    ASSERT_EQ(VORN_Repack(path.c_str(), PathOf("t").c_str(), CountCall), 1);
    // One call for each of the six source records, including the older A and the dropped file.
    EXPECT_EQ(gCalls, 6);
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    ASSERT_EQ(p.records.size(), 4u);
    EXPECT_EQ(p.records[0], DataDirectory());
    EXPECT_EQ(p.records[1], (Record{"a", 5, 5, 10, 1, 0})) << "names differing in case are different";
    EXPECT_EQ(p.records[2], (Record{"A", 5, 5, 10, 1, 5}));
    EXPECT_EQ(p.records[3], (Record{"B", 1, 1, 2, 1, 10}));
    EXPECT_EQ(file.substr(46, 11), "lowernewerb");
    EXPECT_EQ(file.find("dropped"), std::string::npos);
}

TEST_F(RepackTest, CopiesEveryKindOfEntry) {
    ArchiveWriter w;
    w.File("plain", "pp", 0).File("zero", "", 1).File("odd", "oo", 0xF0);
    // Its offset of 900 lies far beyond the few bytes of data, which is harmless because a
    // directory's data is not read.
    Record dir{"dir", 5, 6, 7, 3, 900};
    w.records.push_back(dir);
    w.records[0].stored = 999;
    const std::string path = Put("k.vrn", w.Build());
    ASSERT_EQ(VORN_Repack(path.c_str(), PathOf("t").c_str(), nullptr), 1);
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    // Four source entries plus the data directory, which the repack adds when the source has none.
    ASSERT_EQ(p.records.size(), 5u);
    EXPECT_EQ(p.records[1], dir) << "a directory keeps all its fields";
    EXPECT_EQ(p.records[2], (Record{"odd", 2, 2, 4, 0xF0, 0}));
    // An empty file takes no room, so it shares offset 2 with the entry after it.
    EXPECT_EQ(p.records[3], (Record{"zero", 0, 0, 0, 1, 2}));
    EXPECT_EQ(p.records[4], (Record{"plain", 2, 2, 4, 0, 2})) << "stored size follows the data";
    EXPECT_EQ(file.substr(46, 4), "oopp");
}

TEST_F(RepackTest, ArchiveWithoutEntriesBecomesJustData) {
    ArchiveWriter w;
    const std::string path = Put("e.vrn", w.Build());
    ASSERT_EQ(VORN_Repack(path.c_str(), PathOf("t").c_str(), CountCall), 1);
    EXPECT_EQ(gCalls, 0);
    ParsedArchive p = Parse(ReadFile(path));
    EXPECT_EQ(p.countField, 8u);
    EXPECT_EQ(p.tableOffset, 0u);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0], DataDirectory());
}

TEST_F(RepackTest, AnExistingTemporaryFileIsReplacedAndGone) {
    ArchiveWriter w;
    w.File("x", "x");
    const std::string path = Put("x.vrn", w.Build());
    // Far longer than the repacked archive, so old content would remain if the file were merely
    // overwritten from the start.
    const std::string temp = Put("old.tmp", std::string(10000, 'T'));
    ASSERT_EQ(VORN_Repack(path.c_str(), temp.c_str(), nullptr), 1);
    EXPECT_FALSE(Exists(temp));
    // The added data directory counts as well as x.
    EXPECT_EQ(VORN_GetFileCount(path.c_str()), 2);
}

TEST_F(RepackTest, KeepsThePermissionsOfTheArchive) {
    ArchiveWriter w;
    w.File("x", "x");
    const std::string path = Put("p.vrn", w.Build());
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(VORN_Repack(path.c_str(), PathOf("t").c_str(), nullptr), 1);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask removes the file type bits and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(RepackTest, RefusedRequestsLeaveTheArchiveUnchanged) {
    ArchiveWriter w;
    // The duplicate A ensures that a repack carried out by mistake would change the bytes.
    w.Directory("data").File("A", "aaaa").File("A", "bbbb");
    const std::string bytes = w.Build();
    const std::string path = Put("r.vrn", bytes);
    ASSERT_EQ(::symlink(path.c_str(), PathOf("link").c_str()), 0);
    ASSERT_EQ(::link(path.c_str(), PathOf("hard").c_str()), 0);
    ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string temp;
    };
    const Case cases[] = {
        {"the archive's own path", path},
        {"the same file by another spelling", dir_ + "/./r.vrn"},
        {"a symbolic link to it", PathOf("link")},
        {"a hard link to it", PathOf("hard")},
        {"a folder that does not exist", PathOf("no/such/t")},
        {"a folder", PathOf("folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VORN_Repack(path.c_str(), c.temp.c_str(), CountCall), 5);
        EXPECT_TRUE(SameBytes(ReadFile(path), bytes));
    }
    EXPECT_EQ(VORN_Repack(path.c_str(), nullptr, CountCall), 5);
    EXPECT_TRUE(SameBytes(ReadFile(path), bytes));
    // Covers all the refusals above: each came before the first callback.
    EXPECT_EQ(gCalls, 0);
    EXPECT_EQ(VORN_Repack(PathOf("missing").c_str(), PathOf("t").c_str(), nullptr), 5);
    EXPECT_FALSE(Exists(PathOf("t")));

    // VORN_Repack takes no open mode, so the read-only case goes through the class itself.
    vorn::Archive readOnly;
    ASSERT_EQ(readOnly.Open(path.c_str(), "r"), vorn::ArchiveOk);
    EXPECT_EQ(readOnly.RepackTo(PathOf("t").c_str(), nullptr), vorn::ArchiveNotWritable);
    readOnly.Close();
    EXPECT_FALSE(Exists(PathOf("t")));
}

TEST_F(RepackTest, DataTheFileCannotSupplyIsRefusedBeforeAnythingIsWritten) {
    ArchiveWriter w;
    w.File("ok", "12345678");
    // Asks for 100 bytes from offset 4 while the data holds only 8.
    w.records.push_back(Record{"short", 100, 100, 0, 1, 4});
    const std::string bytes = w.Build();
    const std::string path = Put("s.vrn", bytes);
    EXPECT_EQ(VORN_Repack(path.c_str(), PathOf("t").c_str(), CountCall), 5);
    EXPECT_TRUE(SameBytes(ReadFile(path), bytes));
    EXPECT_FALSE(Exists(PathOf("t")));
    EXPECT_EQ(gCalls, 0);

    // A damaged entry hidden behind a later one of the same name is never
    // copied, so it does not stop the repack.
    w.File("short", "fine");
    ASSERT_EQ(VORN_Repack(Put("h.vrn", w.Build()).c_str(), PathOf("t").c_str(), nullptr), 1);
    EXPECT_EQ(VORN_GetFileCount(PathOf("h.vrn").c_str()), 3);
}

TEST_F(RepackTest, AFailureAtAnyStepLeavesTheArchiveByteForByte) {
    ArchiveWriter w;
    w.Directory("data").File("big", std::string(3 << 20, 'B'));
    // Only 30 names for 40 files: small0 to small9 occur twice, and the later copy wins. With big
    // and the data directory that leaves 32 records.
    for (int i = 0; i < 40; ++i) w.File("small" + std::to_string(i % 30), std::string(200, char('a' + i % 26)));
    const std::string bytes = w.Build();
    const std::string path = Put("f.vrn", bytes);
    const std::string temp = PathOf("f.tmp");
    for (FaultKind kind :
         {FaultKind::Write, FaultKind::Sync, FaultKind::Close, FaultKind::Rename, FaultKind::Truncate}) {
        int hits = 0;
        // Fails the first call of this kind, then the second, and so on; the loop ends once a
        // repack finishes with fewer than n such calls.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " call " << n);
            InjectFault(kind, n);
            int32_t result = VORN_Repack(path.c_str(), temp.c_str(), nullptr);
            bool hit = FaultWasHit();
            // Done before the checks, so that VORN_GetFileCount does not run into the injected
            // fault.
            vorn::SetFileOpsForTesting(nullptr);
            if (!hit) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(VORN_GetFileCount(path.c_str()), 32);
                // The repack succeeded and changed the archive, so the original is put back for
                // the next kind.
                WriteFile(path, bytes);
                break;
            }
            ++hits;
            EXPECT_FALSE(Exists(temp));
            if (result == 1) {
                // Only the closing of the already replaced archive may fail
                // without harm: the new file is complete by then.
                ASSERT_EQ(kind, FaultKind::Close);
                EXPECT_EQ(VORN_GetFileCount(path.c_str()), 32);
                WriteFile(path, bytes);
                continue;
            }
            EXPECT_EQ(result, 5);
            // Stops the test at once, since later rounds start from this same file.
            ASSERT_TRUE(SameBytes(ReadFile(path), bytes));
        }
        // Without this, a kind the repack never calls would pass on its first round untested.
        EXPECT_GE(hits, 1);
    }
}

}  // namespace
}  // namespace vorn_test
