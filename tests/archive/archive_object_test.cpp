// The archive object: creating, adding entries, directories, lookup by name,
// writing the table and closing.
#include <zlib.h>

#include "archive.h"
#include "archive_test_support.h"

namespace vorn_test {
namespace {

using vorn::Archive;
using vorn::ArchiveEntry;

// Drives Archive against scratch files and checks the bytes it leaves on disk with Parse, a reader
// that shares no code with the library. A typical case opens an archive, adds entries, closes it
// and then parses the file, because with modes "w" and "r+" the entry table reaches the disk only
// at Close. Positions in memory count from the start of the file, while the table stores them
// minus the 46-byte header, so expected values differ by 46 between the two views. Damaged or
// unusual inputs come from ArchiveWriter, and disk errors from InjectFault, which ScratchTest
// undoes after each test.
class ArchiveObjectTest : public ScratchTest {};

// The expected size is n + n / 10 + 13 with integer division, so 9 gives 9 + 0 + 13 = 22 and 10
// gives 10 + 1 + 13 = 24. The last two cases sit on either side of the 32-bit limit: 3904515711 +
// 390451571 + 13 is exactly 4294967295, and one more byte of input wraps the result to 0.
TEST(CompressionBufferSizeTest, GrowsByATenthPlusThirteenAndWrapsIn32Bits) {
    struct Case {
        uint32_t n, size;
    };
    for (const Case c : {Case{0, 13}, Case{9, 22}, Case{10, 24}, Case{100, 123}, Case{1000, 1113}, Case{22, 37},
                         Case{3904515711u, 4294967295u}, Case{3904515712u, 0u}}) {
        EXPECT_EQ(vorn::CompressionBufferSize(c.n), c.size) << c.n;
    }
}

TEST_F(ArchiveObjectTest, NewObjectAndCreatedArchive) {
    Archive a;
    EXPECT_EQ(a.GetVersion(), 512u);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.WritePosition, 46u);

    const std::string path = PathOf("new.vrn");
    ASSERT_EQ(a.Open(path.c_str(), "w+"), vorn::ArchiveOk);
    EXPECT_EQ(a.Writable, 0) << "w+ leaves the archive to its creator";
    EXPECT_EQ(a.Dirty, 1);
    // Creating an archive already lists one entry, "data". Its record takes 22 bytes: the 4-letter
    // name, its terminating zero, four 32-bit numbers and one flag byte, so any record is its name
    // length plus 18.
    EXPECT_EQ(a.EntryCount, 1u);
    EXPECT_EQ(a.TableLength, 22u);
    EXPECT_EQ(a.WritePosition, 46u);
    ASSERT_EQ(a.Entries.size(), 1u);
    const vorn::StoredEntry& d = a.Entries[0];
    EXPECT_EQ(a.Entries.Name(d), "data");
    EXPECT_EQ(d.CompressedSize, 1097u);
    EXPECT_EQ(d.StoredSize, 1812u);
    EXPECT_EQ(d.UncompressedSize, 1372u);
    EXPECT_EQ(d.Flags, 2);
    EXPECT_EQ(d.Offset, 1372u);
    EXPECT_EQ(a.Close(), 0);
    EXPECT_EQ(ReadFile(path), FromHex(kNewHeaderHex)) << "closing a w+ archive writes no table";
    EXPECT_EQ(a.GetCount(), 1u) << "values stay readable after closing";
}

TEST_F(ArchiveObjectTest, CreatedWithWTheTableIsWrittenOnClose) {
    const std::string path = PathOf("w.vrn");
    {
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "w"), vorn::ArchiveOk);
        EXPECT_EQ(a.Writable, 1);
        EXPECT_EQ(a.Close(), 0);
    }
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    // The same 22 bytes spelled out in little-endian order. The last field is 2E050000, or 1326,
    // which is the in-memory offset 1372 minus 46.
    EXPECT_EQ(p.table, FromHex("646174610049040000140700005C05000002"
                               "2E050000"));
    EXPECT_EQ(p.tableOffset, 0u);
    // The count field holds the number of entries plus 7, so the single "data" entry gives 8.
    EXPECT_EQ(p.countField, 8u);
    EXPECT_EQ(p.tableLength, 22u);
    // With no entry data the table block starts right behind the header: 46 bytes, then two 4-byte
    // lengths, then the compressed table.
    EXPECT_EQ(file.size(), 54u + p.compressedTableLength);
    EXPECT_EQ(file.substr(54), Deflate(p.table)) << "the table is zlib's default-level stream";
    std::string expectedHeader = FromHex(kNewHeaderHex);
    // The header written at creation carries a count of 7; closing changes only the low byte of
    // that field, at position 38.
    expectedHeader[38] = 8;
    EXPECT_EQ(file.substr(0, 46), expectedHeader);

    Archive again;
    ASSERT_EQ(again.Open(path.c_str(), "r"), vorn::ArchiveOk);
    ASSERT_EQ(again.Entries.size(), 1u);
    EXPECT_EQ(again.Entries[0].Offset, 1372u);
    again.Close();
}

TEST_F(ArchiveObjectTest, RoundTripOfRawCompressedAndDirectoryEntries) {
    const std::string path = PathOf("rt.vrn");
    const std::string payload(5000, 'p');
    {
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "w"), vorn::ArchiveOk);
        // The stored size of 999 is wrong on purpose, to show that raw mode replaces it, while the
        // uncompressed size of 77 is kept as given although only 3 bytes are passed.
        ArchiveEntry raw{"raw.bin", 3, 999, 77, 1, 0};
        ASSERT_EQ(a.AddEntry(raw, "abc", 1), vorn::ArchiveOk);
        EXPECT_EQ(raw.Offset, 46u);
        EXPECT_EQ(raw.StoredSize, 3u) << "raw mode sets the stored size to the compressed size";
        EXPECT_EQ(raw.UncompressedSize, 77u);

        ArchiveEntry packed{"packed.txt", 0, 0, uint32_t(payload.size()), 1, 0};
        ASSERT_EQ(a.AddEntry(packed, payload.data(), 0), vorn::ArchiveOk);
        EXPECT_EQ(packed.Offset, 49u);
        EXPECT_EQ(packed.CompressedSize, packed.StoredSize);
        EXPECT_LT(packed.CompressedSize, 100u);

        ArchiveEntry empty{"empty", 0, 0, 0, 0, 0};
        ASSERT_EQ(a.AddEntry(empty, nullptr, 0), vorn::ArchiveOk);
        EXPECT_EQ(empty.CompressedSize, 8u) << "zlib's stream of nothing";

        ArchiveEntry zeroRaw{"zero", 0, 5, 0, 0, 0};
        uint32_t before = a.WritePosition;
        ASSERT_EQ(a.AddEntry(zeroRaw, nullptr, 1), vorn::ArchiveOk);
        EXPECT_EQ(zeroRaw.Offset, before);
        EXPECT_EQ(a.WritePosition, before);

        ASSERT_EQ(a.AddDirectory("sub"), vorn::ArchiveOk);
        // Flags 3 include the directory bit 2, so the data pointer is ignored even in raw mode and
        // the caller's offset of 1234 is kept instead of being replaced by the write position.
        ArchiveEntry both{"both", 4, 4, 4, 3, 1234};
        ASSERT_EQ(a.AddEntry(both, "ignored", 1), vorn::ArchiveOk);
        EXPECT_EQ(a.WritePosition, before) << "directory entries write no data";
        EXPECT_EQ(a.EntryCount, 7u);
        EXPECT_EQ(a.Close(), 0);
    }
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    ASSERT_EQ(p.records.size(), 7u);
    EXPECT_EQ(p.countField, 14u);
    EXPECT_EQ(p.records[0], DataDirectory());
    EXPECT_EQ(p.records[1], (Record{"raw.bin", 3, 3, 77, 1, 0}));
    EXPECT_EQ(file.substr(46, 3), "abc");
    const Record& packed = p.records[2];
    EXPECT_EQ(Inflate(file.substr(46 + packed.storedOffset, packed.compressed), payload.size()), payload);
    EXPECT_EQ(p.records[5].name, "sub");
    EXPECT_EQ(p.records[6], (Record{"both", 4, 4, 4, 3, 1234 - 46}));
    // The table follows the last data byte: 3 raw bytes, the packed text and the 8-byte empty
    // stream. The zero-length raw entry and both directories add nothing.
    EXPECT_EQ(p.tableOffset + 46u, 46u + 3 + packed.compressed + 8);
    EXPECT_EQ(p.blockEnd, file.size());

    EXPECT_EQ(VORN_GetFileCount(path.c_str()), 7);
}

TEST_F(ArchiveObjectTest, AddingToAnOpenedArchiveOverwritesItsOldTableBlock) {
    ArchiveWriter w;
    w.Directory("data").File("a", "AAAA");
    const std::string path = Put("o.vrn", w.Build());
    {
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "r+"), vorn::ArchiveOk);
        // The four data bytes fill positions 46 to 49, so writing resumes at 50, where the old
        // table block begins. The new entry's bytes replace that block, and Close puts a new one
        // behind them.
        EXPECT_EQ(a.WritePosition, 50u);
        ArchiveEntry e{"b", 2, 0, 2, 1, 0};
        ASSERT_EQ(a.AddEntry(e, "BB", 1), vorn::ArchiveOk);
        EXPECT_EQ(e.Offset, 50u);
        EXPECT_EQ(a.Close(), 0);
    }
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    EXPECT_EQ(file.substr(46, 6), "AAAABB");
    EXPECT_EQ(p.tableOffset, 6u);
    ASSERT_EQ(p.records.size(), 3u);
    EXPECT_EQ(p.records[2], (Record{"b", 2, 2, 2, 1, 4}));
}

TEST_F(ArchiveObjectTest, AddingOnlyDirectoriesKeepsTheOldTailBehindAShorterBlock) {
    ArchiveWriter w;
    // Multiplying by 7919 varies the names, so that the original table does not compress down to
    // almost nothing and stays longer than its replacement.
    for (int i = 0; i < 40; ++i) w.File("entry-with-a-longish-name-" + std::to_string(i * 7919), "x");
    const std::string original = w.Build();
    const std::string path = Put("t.vrn", original);
    {
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "r+"), vorn::ArchiveOk);
        a.Entries.Release();  // make the table much shorter
        // EntryCount is held apart from Entries, so emptying the list needs both to be reset.
        a.EntryCount = 0;
        ASSERT_EQ(a.AddDirectory("data"), vorn::ArchiveOk);
        ASSERT_EQ(a.AddDirectory("d"), vorn::ArchiveOk);
        EXPECT_EQ(a.Close(), 0);
    }
    const std::string file = ReadFile(path);
    EXPECT_EQ(file.size(), original.size()) << "the file is never shortened";
    ParsedArchive p = Parse(file);
    // Forty one-byte files put the table at offset 40, and directories do not move it. The new
    // block therefore starts where the old one did, and the old bytes beyond its end remain.
    EXPECT_EQ(p.tableOffset, 40u);
    EXPECT_EQ(p.records.size(), 2u);
    EXPECT_EQ(file.substr(p.blockEnd), original.substr(p.blockEnd));
}

TEST_F(ArchiveObjectTest, DirectoriesAndLookupByName) {
    Archive a;
    ASSERT_EQ(a.Open(PathOf("d.vrn").c_str(), "w+"), vorn::ArchiveOk);
    EXPECT_EQ(a.FindEntry("data", 0), &a.Entries[0]);
    const uint32_t length = a.TableLength;
    // Creation leaves Dirty set, so it is cleared here to make visible that a refused name does
    // not set it again.
    a.Dirty = 0;
    EXPECT_EQ(a.AddDirectory(nullptr), vorn::ArchiveBadName);
    EXPECT_EQ(a.AddDirectory(""), vorn::ArchiveBadName);
    EXPECT_EQ(a.EntryCount, 1u);
    EXPECT_EQ(a.TableLength, length);
    EXPECT_EQ(a.Dirty, 0);

    char name[] = "Dup";
    ASSERT_EQ(a.AddDirectory(name), vorn::ArchiveOk);
    name[0] = 'X';  // the entry holds its own copy
    ASSERT_EQ(a.AddDirectory("Dup"), vorn::ArchiveOk);
    ArchiveEntry file{"dup", 1, 1, 1, 1, 0};
    ASSERT_EQ(a.AddEntry(file, "z", 1), vorn::ArchiveOk);
    EXPECT_EQ(a.Entries.Name(1), "Dup");
    // The "data" record of 22 bytes plus three records with 3-letter names, 21 bytes each, makes
    // 85.
    EXPECT_EQ(a.TableLength, 22u + 3 * (3 + 18));

    EXPECT_EQ(a.FindEntry("Dup", 0), &a.Entries[1]);
    // With duplicates, a second argument of 0 finds the first match and 1 finds the last. Both
    // compare case, otherwise the later "dup" would be returned here.
    EXPECT_EQ(a.FindEntry("Dup", 1), &a.Entries[2]);
    EXPECT_EQ(a.FindEntry("dup", 0), &a.Entries[3]);
    EXPECT_EQ(a.FindEntry("data", 1), &a.Entries[0]);
    for (const char* miss : {"dat", "data2", "Data", "DUP", ""}) EXPECT_EQ(a.FindEntry(miss, 0), nullptr) << miss;
    EXPECT_EQ(a.FindEntry(nullptr, 0), nullptr);
    EXPECT_EQ(a.FindEntry(nullptr, 1), nullptr);
    a.Close();

    Archive none;
    EXPECT_EQ(none.FindEntry("data", 0), nullptr);
    EXPECT_EQ(none.FindEntry("data", 1), nullptr);
}

TEST_F(ArchiveObjectTest, StoredOffsetsAndFlagsRoundTripUnchanged) {
    ArchiveWriter w;
    // Adding 46 to 0xFFFFFFD2 gives exactly 2^32, which becomes 0 in memory; subtracting 46 on
    // writing wraps back to the stored value. The flags 0xF2 and 0x42 carry extra bits that must
    // survive as well.
    w.records = {Record{"wrap", 0, 0, 0, 2, 0xFFFFFFD2u}, Record{"top", 0, 0, 0, 0xF2, 0xFFFFFFFFu},
                 Record{std::string(300, 'n'), 0, 7, 9, 0x42, 0}};
    const std::string path = Put("w.vrn", w.Build());
    {
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "r+"), vorn::ArchiveOk);
        EXPECT_EQ(a.Entries[0].Offset, 0u) << "the in-memory position wraps";
        ASSERT_EQ(a.AddDirectory("new"), vorn::ArchiveOk);
        EXPECT_EQ(a.Close(), 0);
    }
    ParsedArchive p = Parse(ReadFile(path));
    ASSERT_EQ(p.records.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p.records[i], w.records[i]);
}

TEST_F(ArchiveObjectTest, WritingTheTableTwiceWritesTheSameBytes) {
    const std::string path = PathOf("twice.vrn");
    Archive a;
    ASSERT_EQ(a.Open(path.c_str(), "w+"), vorn::ArchiveOk);
    ArchiveEntry e{"e", 3, 0, 3, 1, 0};
    ASSERT_EQ(a.AddEntry(e, "eee", 1), vorn::ArchiveOk);
    // Mode "w+" writes no table on Close, so the test calls WriteTable itself. The second call
    // must land on the same position, which means that writing the table may not advance where it
    // goes.
    ASSERT_EQ(a.WriteTable(), vorn::ArchiveOk);
    EXPECT_EQ(a.Dirty, 0);
    const std::string first = ReadFile(path);
    ASSERT_EQ(a.WriteTable(), vorn::ArchiveOk);
    EXPECT_TRUE(SameBytes(ReadFile(path), first));
    EXPECT_EQ(a.Close(), 0);
    EXPECT_EQ(Parse(first).records.size(), 2u);
}

TEST_F(ArchiveObjectTest, WriteAndCloseErrorsAreReported) {
    // Entry data and the table that the disk refuses are reported, never
    // counted as written.
    const std::string path = PathOf("e.vrn");
    {
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "w"), vorn::ArchiveOk);
        ArchiveEntry big{"big", uint32_t(2 << 20), 0, 0, 1, 0};
        std::string bytes(big.CompressedSize, 'b');
        // Only the first write after this call fails. The table written by Close succeeds, which
        // is why Close returns 0 and the file lists just "data".
        InjectFault(FaultKind::Write, 1);
        EXPECT_EQ(a.AddEntry(big, bytes.data(), 1), vorn::ArchiveOpenFailed);
        EXPECT_EQ(a.EntryCount, 1u) << "the refused entry is not listed";
        EXPECT_EQ(a.WritePosition, 46u);
        EXPECT_EQ(a.Close(), 0);
        EXPECT_EQ(VORN_GetFileCount(path.c_str()), 1);
    }
    for (FaultKind kind : {FaultKind::Write, FaultKind::Close}) {
        Archive a;
        ASSERT_EQ(a.Open(path.c_str(), "r+"), vorn::ArchiveOk);
        ASSERT_EQ(a.AddDirectory("d"), vorn::ArchiveOk);
        // Injected after Open and AddDirectory, so that the failing call is one that Close makes.
        // The second pass reopens the same file, so the write refused in the first pass must leave
        // it readable.
        InjectFault(kind, 1);
        EXPECT_EQ(a.Close(), -1);
        EXPECT_TRUE(FaultWasHit());
        // The descriptor is given up even when closing reports an error.
        EXPECT_EQ(a.Stream, -1);
        vorn::SetFileOpsForTesting(nullptr);
    }
}

TEST_F(ArchiveObjectTest, ClosingWithoutAFileDoesNothing) {
    Archive a;
    EXPECT_EQ(a.Close(), -1);
    EXPECT_EQ(a.Open(PathOf("missing").c_str(), "r"), vorn::ArchiveOpenFailed);
    EXPECT_EQ(a.Close(), -1);
}

}  // namespace
}  // namespace vorn_test
