// Where links are refused (a confinement profile, a file system without
// hard links), all of them or those made through /proc, the client's saves
// write what they write elsewhere.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "engine/ModINI.h"
#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "engine_fixture.h"
#include "platform/paths.h"
#include "support/links_refused.h"
#include "support/temp_folder.h"

using enginetest::EngineTest;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace {

namespace fs = std::filesystem;

// Every file under `folder` (by its path there) with its bytes and mode.
std::map<std::string, std::pair<std::string, mode_t>> Files(const fs::path& folder) {
  std::map<std::string, std::pair<std::string, mode_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory()) continue;
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    files[fs::relative(e.path(), folder).string()] = {ReadFile(e.path()), st.st_mode};
  }
  return files;
}

// The map cache's saves (a fresh file, over a longer one, over the spare,
// and again over a file saved before) and the settings writer's (a missing
// file's defaults, then one key changed in a private file), in the program
// folder `root`.
void SaveEverything(const fs::path& root) {
  platform::SetAppPath(root.string());
  fs::create_directories(root / "Maps");
  fs::create_directories(root / "Config");
  for (int32_t n = 1; n <= 3; ++n) {
    Maps[n].Name = "Carte " + std::to_string(n);
    Maps[n].MusicFile = "theme" + std::to_string(n) + ".ogg";
    Maps[n].VersionNumber = 10 + n;
    Maps[n].Tiles(n % 2, 1).Texts.Set(0, "Panneau");
  }
  SaveMapToCache(1);
  WriteFile(root / "Maps" / "map2.zqm", std::string(100000, 'x'));
  SaveMapToCache(2);
  WriteFile(root / "Maps" / ".spare.zqm", std::string(50000, 's'));
  SaveMapToCache(3);
  Maps[1].VersionNumber = 20;
  SaveMapToCache(1);

  WriteIniDefaults(IniDefaultWhen::AccountFileMissing);
  const std::string account = platform::AppPath() + "\\Config\\Account.ini";
  ::chmod((root / "Config" / "Account.ini").c_str(), 0600);
  WriteIniValue("CONFIG", "Music", "0", account);
}

// Refused as a file system without hard links or a confinement profile
// refuses them (EPERM), as a profile without the right to link does
// (EACCES), or only through /proc, as a profile that cannot name a file
// without a name does (ENOENT).
TEST_F(EngineTest, WhereLinksAreRefusedTheSavesWriteTheSameFiles) {
  struct Refusal {
    int error;
    testsupport::RefusedLinks which;
  };
  const Refusal refusals[] = {{EPERM, testsupport::RefusedLinks::All},
                              {EACCES, testsupport::RefusedLinks::All},
                              {ENOENT, testsupport::RefusedLinks::ThroughProc}};
  // Every save makes its new files with the same umask.
  const auto withUmask = [](auto save) {
    const mode_t mask = ::umask(022);
    save();
    ::umask(mask);
  };
  withUmask([&] { SaveEverything(Folder()); });
  const auto saved = Files(Folder());
  ASSERT_EQ(saved.count("Maps/map1.zqm"), 1u);
  EXPECT_EQ(saved.at("Maps/map1.zqm").first, EncodeMapRecord(Maps[1]));
  EXPECT_EQ(saved.at("Config/Account.ini").second & 07777, 0600u);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(::testing::Message() << "links refused with errno " << r.error);
    testsupport::TempFolder refused;
    withUmask([&] { testsupport::RunWithLinksRefused([&] { SaveEverything(refused.Path()); }, r.error, r.which); });
    // The file a save replaces is kept as the spare by a second name: not
    // where plain links are refused.
    auto expected = saved;
    if (r.which == testsupport::RefusedLinks::All) {
      EXPECT_EQ(expected.erase("Maps/.spare.zqm"), 1u);
    }
    EXPECT_EQ(Files(refused.Path()), expected);
  }
}

}  // namespace
