// A throw-away program folder and small game tables for the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/modTypes.h"
#include "platform/paths.h"
#include "support/game_limits.h"

namespace enginetest {

// Tests use player slots and map numbers up to 3 and expect map 99 to lie outside the table, so
// those two counts cannot drop below 3.
inline GameLimits SmallLimits() {
  return testsupport::Limits({.players = 4,
                              .items = 5,
                              .npcs = 6,
                              .shops = 2,
                              .spells = 3,
                              .maps = 3,
                              .mapItems = 7,
                              .emoticons = 2,
                              .level = 99,
                              .quests = 2,
                              .crafts = 2});
}

// Binary mode keeps CRLF pairs and bytes above 127 as they are on disk. A file that cannot be
// opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content, and the stream's destructor flushes the bytes before the caller
// reads them back. The parent folder must exist: a failed open is silent.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets its own program folder with a Maps and a Config folder, and
// freshly sized tables.
class EngineTest : public ::testing::Test {
 protected:
  // The application path, the two flags and the tables are globals that outlive a test, so each is
  // set again here.
  void SetUp() override {
    std::random_device rd;
    // Two random draws keep test processes running at the same time out of each other's folders.
    folder_ =
        std::filesystem::temp_directory_path() / ("kavren-engine-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(folder_ / "Maps");
    std::filesystem::create_directories(folder_ / "Config");
    platform::SetAppPath(folder_.string());
    MapLoading = false;
    LocalPlayerIndex = 1;
    SizeGameTables(SmallLimits());
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::filesystem::remove_all(folder_, ec);
  }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace enginetest

// Runs `statement` and checks that it raises a RuntimeError with `number`.
#define EXPECT_RUNTIME_ERROR(statement, number)                                 \
  do {                                                                          \
    try {                                                                       \
      statement;                                                                \
      ADD_FAILURE() << "no run-time error from " #statement;                    \
    } catch (const platform::RuntimeError& e) {                                 \
      EXPECT_EQ(e.Number(), (number)) << #statement << ": " << e.Description(); \
    }                                                                           \
  } while (0)
