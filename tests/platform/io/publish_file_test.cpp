// The one way the client writes a file: whole, under a temporary name, then
// published under its own.
#include "platform/publish_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::PendingFile;
using platform::PublishFile;
using platform::PublishMode;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uint32_t Permissions(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the target holds afterwards, by mode and by what had the name
// before; the folder never keeps a temporary file.
TEST(PublishFileTest, ReplacesOrKeepsTheNameAsAsked) {
  struct Case {
    const char* what;
    PublishMode mode;
    std::optional<std::string> before;  // the target's bytes, none: no file
    int result;
    std::string after;
  };
  const Case cases[] = {
      {"replace, name free", PublishMode::Replace, std::nullopt, 0, "new"},
      {"replace, name taken", PublishMode::Replace, "old bytes", 0, "new"},
      {"keep, name free", PublishMode::KeepExisting, std::nullopt, 0, "new"},
      {"keep, name taken", PublishMode::KeepExisting, "old bytes", EEXIST, "old bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder folder;
    const std::string target = folder / "file.dat";
    if (c.before) testsupport::WriteBytes(target, *c.before);
    EXPECT_EQ(PublishFile(target, "new", c.mode), c.result);
    EXPECT_EQ(testsupport::ReadBytes(target), c.after);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"file.dat"});
  }
}

TEST(PublishFileTest, GivesTheAskedPermissionsOrThoseOfANewFile) {
  testsupport::TempFolder folder;
  ASSERT_EQ(PublishFile(folder / "private", "k", PublishMode::KeepExisting, 0600), 0);
  EXPECT_EQ(Permissions(folder / "private"), 0600u);

  const mode_t mask = ::umask(027);
  const int made = PublishFile(folder / "plain", "p", PublishMode::Replace);
  ::umask(mask);
  ASSERT_EQ(made, 0);
  EXPECT_EQ(Permissions(folder / "plain"), 0640u);
}

// A failure says why, and leaves nothing behind: the target keeps its old
// bytes and no temporary file stays in the folder.
TEST(PublishFileTest, AFailureLeavesTheOldFileAndNoTemporaryOne) {
  testsupport::TempFolder folder;
  EXPECT_EQ(PublishFile(folder / "missing/file.dat", "new", PublishMode::Replace), ENOENT);

  // A folder in the target's place cannot be replaced by a file.
  fs::create_directory(folder / "taken");
  EXPECT_EQ(PublishFile(folder / "taken", "new", PublishMode::Replace), EISDIR);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"taken"});

  // A writer that gives up before publishing leaves nothing either.
  testsupport::WriteBytes(folder / "kept.dat", "old");
  {
    PendingFile pending(folder / "kept.dat");
    ASSERT_EQ(pending.Error(), 0);
    ASSERT_TRUE(pending.Write("half"));
    EXPECT_EQ(testsupport::ReadBytes(pending.TemporaryPath()), "half");
  }
  EXPECT_EQ(testsupport::ReadBytes(folder / "kept.dat"), "old");
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"kept.dat", "taken"}));
}

}  // namespace
