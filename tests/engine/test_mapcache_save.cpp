// The cache save's temporary file: nothing already in the maps folder can
// stand in for it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "engine_fixture.h"

using enginetest::EngineTest;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace {

namespace fs = std::filesystem;

class MapCacheSaveTest : public EngineTest {
 protected:
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder() / "Maps")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MapCacheSaveTest, AFifoOrALinkAtTheOldTemporaryNameIsNeverOpened) {
  const fs::path maps = Folder() / "Maps";
  const fs::path outside = Folder() / "outside.txt";
  WriteFile(outside, "not a map");
  // A reader-less FIFO blocked the save for good when the temporary file
  // had this fixed name; a link would have sent the bytes elsewhere.
  ASSERT_EQ(::mkfifo((maps / "map1.zqm.tmp").c_str(), 0600), 0);
  fs::create_symlink(outside, maps / "map2.zqm.tmp");
  fs::create_symlink(outside, maps / "map3.zqm.tmp-XXXXXX");

  for (int32_t n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    Maps[n].Name = "Carte";
    Maps[n].VersionNumber = 40 + n;
    SaveMapToCache(n);
    const std::string saved = ReadFile(maps / ("map" + std::to_string(n) + ".zqm"));
    EXPECT_EQ(saved, EncodeMapRecord(Maps[n]));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(maps / ("map" + std::to_string(n) + ".zqm"))));
  }
  EXPECT_EQ(ReadFile(outside), "not a map");
  EXPECT_TRUE(fs::is_fifo(maps / "map1.zqm.tmp"));
  // Nothing of the save is left beside the files.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"map1.zqm", "map1.zqm.tmp", "map2.zqm", "map2.zqm.tmp", "map3.zqm",
                                                 "map3.zqm.tmp-XXXXXX"}));
}

TEST_F(MapCacheSaveTest, TheSavedFileGetsTheUsualModeAndReplacesALinkNotItsTarget) {
  const fs::path maps = Folder() / "Maps";
  const fs::path outside = Folder() / "outside.zqm";
  WriteFile(outside, "not a map");
  fs::create_symlink(outside, maps / "map1.zqm");
  const mode_t mask = ::umask(022);
  SaveMapToCache(1);
  ::umask(mask);
  EXPECT_EQ(ReadFile(outside), "not a map");
  struct stat st {};
  ASSERT_EQ(::lstat((maps / "map1.zqm").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
