// The cache save's temporary file: nothing already in the maps folder can
// stand in for it, and what a killed save left there goes with the next.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "engine_fixture.h"
#include "platform/publish_file.h"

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

// A client killed while it saved left its temporary file, and when the save
// had taken the spare, one as large as a map: the next save of the folder
// removes them. It removes nothing else: not what a live save holds, in
// this process or in another, nor anything that is not a map save's own.
TEST_F(MapCacheSaveTest, TheNextSaveRemovesLeftoversThatNoLiveSaveHolds) {
  const fs::path maps = Folder() / "Maps";
  const fs::path outside = Folder() / "outside.txt";
  WriteFile(outside, "not a map");
  WriteFile(maps / ".map3.zqm.k1LLed", std::string(4096, 'h'));
  WriteFile(maps / ".MAP12.ZQM.Sp4re0", std::string(20000, 's'));
  // Names that are not a map save's temporary files, and things no save
  // makes under one.
  std::vector<std::string> kept = {".map3.zqm.tmp", ".map3.zqm.ab-cd!", ".Account.ini.Ab12Cd", ".mapx.zqm.Ab12Cd",
                                   "map4.zqm"};
  for (const std::string& name : kept) WriteFile(maps / name, "kept");
  fs::create_symlink(outside, maps / ".map4.zqm.L1nk00");
  ASSERT_EQ(::mkfifo((maps / ".map5.zqm.F1f000").c_str(), 0600), 0);
  fs::create_directory(maps / ".map6.zqm.D1r000");
  kept.insert(kept.end(), {".map4.zqm.L1nk00", ".map5.zqm.F1f000", ".map6.zqm.D1r000"});

  // A save of map 7 under way in this process...
  platform::PendingFile live((maps / "map7.zqm").string());
  ASSERT_TRUE(live.Write("live"));
  kept.push_back(fs::path(live.TemporaryPath()).filename().string());
  // ... and one of map 8 in another, which names its temporary file and
  // then waits for the word to publish it.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    platform::PendingFile other((maps / "map8.zqm").string());
    const std::string name = fs::path(other.TemporaryPath()).filename().string();
    bool ok = other.Write("other") && ::write(ready[1], name.data(), name.size()) == ssize_t(name.size());
    ::close(ready[1]);
    char word = 0;
    ok = ok && ::read(go[0], &word, 1) == 1;
    ::_exit(ok ? other.Publish(platform::PublishMode::Replace) : 99);
  }
  ASSERT_GT(child, 0);
  ::close(ready[1]);
  ::close(go[0]);
  std::string otherName;
  char c = 0;
  while (::read(ready[0], &c, 1) == 1) otherName += c;
  ::close(ready[0]);
  ASSERT_FALSE(otherName.empty());
  kept.push_back(otherName);

  Maps[1].Name = "Carte";
  SaveMapToCache(1);

  std::vector<std::string> expected = kept;
  expected.push_back("map1.zqm");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(ReadFile(maps / "map1.zqm"), EncodeMapRecord(Maps[1]));
  EXPECT_EQ(ReadFile(outside), "not a map");

  // Both live saves end as if nothing had happened beside them.
  EXPECT_EQ(live.Publish(platform::PublishMode::Replace), 0);
  EXPECT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(maps / "map7.zqm"), "live");
  EXPECT_EQ(ReadFile(maps / "map8.zqm"), "other");
}

}  // namespace
