// Archives of more than a million entries: whatever a merge writes can be
// repacked and merged again, and a merge whose table could not be opened
// again is refused before it writes.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "archive.h"
#include "archive_test_support.h"
#include "vorn.h"

namespace vorn_test {
namespace {

class LargeTableTest : public ScratchTest {
protected:
    static std::string Name(char prefix, uint32_t i) {
        char name[16];
        std::snprintf(name, sizeof name, "%c/%06u", prefix, i);
        return name;
    }
    static std::string Bytes(char prefix, uint32_t i) {
        return std::string{prefix, char(i & 0xFF), char((i >> 8) & 0xFF), char((i >> 16) & 0xFF)};
    }

    // "data", then count entries named prefix + number, each holding its
    // own four bytes, written straight into the file's layout (the table
    // compressed quickly: any zlib stream will do).
    static std::string Build(char prefix, uint32_t count) {
        const std::string head = SerializeRecords({DataDirectory()});
        constexpr size_t kRecord = 8 + 18;  // "p/NNNNNN", its NUL, the fields
        std::string table(head.size() + size_t(count) * kRecord, '\0');
        std::string data(size_t(count) * 4, '\0');
        std::memcpy(table.data(), head.data(), head.size());
        auto le32 = [](char* at, uint32_t v) {
            for (int k = 0; k < 4; ++k) at[k] = char((v >> (8 * k)) & 0xFF);
        };
        for (uint32_t i = 0; i < count; ++i) {
            char* at = table.data() + head.size() + size_t(i) * kRecord;
            at[0] = prefix;
            at[1] = '/';
            for (uint32_t k = 0, n = i; k < 6; ++k, n /= 10) at[7 - k] = char('0' + n % 10);
            le32(at + 9, 4);
            le32(at + 13, 4);
            le32(at + 17, 4);
            at[21] = 1;
            le32(at + 22, i * 4);
            char* bytes = data.data() + size_t(i) * 4;
            bytes[0] = prefix;
            for (int k = 0; k < 3; ++k) bytes[1 + k] = char((i >> (8 * k)) & 0xFF);
        }
        uLongf packedLength = compressBound(table.size());
        std::string packed(packedLength, '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                            reinterpret_cast<const Bytef*>(table.data()), table.size(), Z_BEST_SPEED),
                  Z_OK);
        packed.resize(packedLength);
        ArchiveWriter w;
        w.countField = count + 1 + 7;
        w.data = std::move(data);
        w.table = std::move(table);
        w.compressedTable = std::move(packed);
        return w.Build();
    }

    // Walks the table the library wrote: the one "data", then the entries
    // expected in this order, each with its own bytes. Gives the number of
    // entries that differ.
    static size_t Mismatches(const std::string& file, const std::vector<std::pair<char, uint32_t>>& expected) {
        const uint32_t tableOffset = GetLe32(file, 30);
        const size_t block = size_t(tableOffset) + 46;
        const std::string table = Inflate(file.substr(block + 8, GetLe32(file, block)), GetLe32(file, block + 4));
        size_t at = SerializeRecords({DataDirectory()}).size();
        if (table.compare(0, at, SerializeRecords({DataDirectory()})) != 0) return expected.size() + 1;
        size_t wrong = 0;
        for (const auto& [prefix, i] : expected) {
            const std::string name = Name(prefix, i);
            const size_t nul = at + name.size();
            if (nul + 18 > table.size() || table.compare(at, name.size(), name) != 0 || table[nul] != '\0' ||
                GetLe32(table, nul + 1) != 4 ||
                file.compare(size_t(GetLe32(table, nul + 14)) + 46, 4, Bytes(prefix, i)) != 0) {
                ++wrong;
            }
            at = nul + 18;
        }
        return wrong + (at == table.size() ? 0 : 1);
    }
};

TEST_F(LargeTableTest, AMergeOfMoreThanAMillionEntriesRepacksAndMergesAgain) {
    // Two archives of 600,000 entries merge into one of 1,200,002.
    constexpr uint32_t kHalf = 600000;
    const std::string archive = Put("a.vrn", Build('a', kHalf));
    ASSERT_EQ(VORN_Fusion(Put("b.vrn", Build('b', kHalf)).c_str(), archive.c_str(), nullptr), 1);
    EXPECT_EQ(VORN_GetFileCount(archive.c_str()), int32_t(2 * kHalf + 2));

    // It repacks: every entry once behind one "data", with its own bytes,
    // in the reverse order.
    ASSERT_EQ(VORN_Repack(archive.c_str(), PathOf("a.tmp").c_str(), nullptr), 1);
    std::vector<std::pair<char, uint32_t>> expected;
    expected.reserve(2 * kHalf);
    for (char prefix : {'b', 'a'}) {
        for (uint32_t i = kHalf; i-- > 0;) expected.emplace_back(prefix, i);
    }
    EXPECT_EQ(Mismatches(ReadFile(archive), expected), 0u);

    // And takes a merge again.
    ArchiveWriter small;
    small.Directory("data").File("late", "LATE");
    ASSERT_EQ(VORN_Fusion(Put("c.vrn", small.Build()).c_str(), archive.c_str(), nullptr), 1);
    EXPECT_EQ(VORN_GetFileCount(archive.c_str()), int32_t(2 * kHalf + 3));
}

TEST_F(LargeTableTest, AMergeWhoseTableCouldNotBeOpenedAgainIsRefused) {
    // Few entries with long names: each archive fits, the two merged
    // would not.
    const std::string longName(40000, 'n');
    ArchiveWriter w;
    w.Directory("data");
    for (int i = 0; i < 1000; ++i) w.File(longName + std::to_string(i), "x");
    const std::string bytes = w.Build();
    ASSERT_LT(vorn::EntryTable::Footprint(1001, 1000 * (longName.size() + 3)), vorn::EntryMemoryLimit);
    ASSERT_GT(vorn::EntryTable::Footprint(2002, 2000 * (longName.size() + 3)), vorn::EntryMemoryLimit);
    const std::string path = Put("long.vrn", bytes);
    const std::string other = Put("other.vrn", bytes);
    EXPECT_EQ(VORN_Fusion(other.c_str(), path.c_str(), nullptr), 5);
    EXPECT_TRUE(SameBytes(ReadFile(path), bytes));
    EXPECT_EQ(VORN_GetFileCount(path.c_str()), 1001);
}

}  // namespace
}  // namespace vorn_test
