// Entry data pass through bounded copy windows in both directions (merging
// walks the table forwards, repacking backwards); every byte must arrive.
#include "archive_test_support.h"
#include "vorn.h"

namespace vorn_test {
namespace {

// Builds an archive of 120 generated entries, merges it into a small target or repacks it, and
// compares each entry's stored bytes with the copy kept in contents_. MakeSource appends to
// contents_ in entry order while it builds, so each test calls it once, before comparing. The
// tests then turn a record's index back into an entry number: forwards after a merge, backwards
// after a repack.
class CopyIntegrityTest : public ScratchTest {
protected:
    // Entries of uneven sizes, some far larger than a copy window, with
    // bytes that differ by entry and by position.
    ArchiveWriter MakeSource() {
        ArchiveWriter w;
        w.Directory("data");
        uint32_t seed = 12345;
        for (int i = 0; i < 120; ++i) {
            // Entries 5, 42, 79 and 116 are over 1 MiB (entry 5 has 1048576 + 20495 bytes); the
            // others have at most 97 * 150 = 14550, and entry 0 is empty.
            size_t size = (i % 37 == 5) ? (1u << 20) + 4099u * i : 97u * ((i * 7919) % 151);
            std::string bytes(size, '\0');
            for (auto& c : bytes) {
                seed = seed * 1103515245u + 12345u;
                c = static_cast<char>(seed >> 16);
            }
            w.File("entry/" + std::to_string(i), bytes);
            contents_.push_back(bytes);
        }
        return w;
    }

    static std::string DataOf(const std::string& file, const Record& r) {
        return file.substr(size_t(r.storedOffset) + 46, r.compressed);
    }

    std::vector<std::string> contents_;
};

TEST_F(CopyIntegrityTest, MergedEntriesKeepEveryByte) {
    const std::string source = Put("s.vrn", MakeSource().Build());
    ArchiveWriter t;
    t.Directory("data");
    const std::string target = Put("t.vrn", t.Build());
    ASSERT_EQ(VORN_Fusion(source.c_str(), target.c_str(), nullptr), 1);
    const std::string file = ReadFile(target);
    ParsedArchive p = Parse(file);
    // Both "data" directories stay, the target's and the source's, so entry i is record i + 2.
    ASSERT_EQ(p.records.size(), contents_.size() + 2);
    for (size_t i = 0; i < contents_.size(); ++i) {
        EXPECT_TRUE(SameBytes(DataOf(file, p.records[i + 2]), contents_[i])) << "entry " << i;
    }
}

TEST_F(CopyIntegrityTest, RepackedEntriesKeepEveryByte) {
    const std::string path = Put("r.vrn", MakeSource().Build());
    ASSERT_EQ(VORN_Repack(path.c_str(), PathOf("tmp").c_str(), nullptr), 1);
    const std::string file = ReadFile(path);
    ParsedArchive p = Parse(file);
    ASSERT_EQ(p.records.size(), contents_.size() + 1);
    size_t expectedOffset = 0;
    for (size_t k = 1; k < p.records.size(); ++k) {
        const size_t i = contents_.size() - k;  // reversed order
        EXPECT_EQ(p.records[k].name, "entry/" + std::to_string(i));
        EXPECT_EQ(p.records[k].storedOffset, expectedOffset);
        EXPECT_TRUE(SameBytes(DataOf(file, p.records[k]), contents_[i])) << "entry " << i;
        // Offsets must follow on without gaps, so the running sum ends at the table's own offset.
        expectedOffset += contents_[i].size();
    }
    EXPECT_EQ(p.tableOffset, expectedOffset);
}

}  // namespace
}  // namespace vorn_test
