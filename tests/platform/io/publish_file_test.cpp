// The one way the client writes a file: whole, under a temporary name, then
// published under its own.
#include "platform/publish_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/file_size_limit.h"
#include "support/links_refused.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::PendingFile;
using platform::PublishFile;
using platform::PublishMode;
using testsupport::RefusedLinks;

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

// The file's identity on its file system, 0 when there is none.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The identity of the file a pending writer's path opens (a name, or the
// /proc path of a file without one).
ino_t PendingInode(const PendingFile& file) {
  struct stat st {};
  return ::stat(file.TemporaryPath().c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether the file system of `folder` makes files without a name.
bool OffersUnnamedFiles(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// The running kernel's boot id, as the temporary names carry it.
std::string BootId() {
  std::string id;
  for (const char c : testsupport::ReadBytes("/proc/sys/kernel/random/boot_id")) {
    if (c != '-' && c != '\n') id += c;
  }
  return id;
}

constexpr const char* kSpare = ".spare";

// Every case runs in five forms: with temporary files that have no name
// where the file system offers them (the default); with named ones only,
// as on a file system that refuses them; and with no name where offered
// but links refused: every link with EPERM, as a FUSE file system or a
// confinement profile refuses them, or with EACCES, as a profile without
// the right to link does; or only the links made through /proc, with
// ENOENT, as a profile that cannot name a file without a name does. The
// last three run in a child process of their own, as a refusal cannot be
// taken back: each case starts with `if (DoneInChild()) return;`.
struct Form {
  const char* name;
  bool unnamed;          // files without a name where the file system offers them
  int linkError;         // what the refused links fail with; 0: none refused
  RefusedLinks refused;  // which links are refused
};
constexpr Form kForms[] = {
    {"Unnamed", true, 0, RefusedLinks::All},
    {"Named", false, 0, RefusedLinks::All},
    {"LinksRefused", true, EPERM, RefusedLinks::All},
    {"LinksRefusedWithEACCES", true, EACCES, RefusedLinks::All},
    {"ProcLinksRefusedWithENOENT", true, ENOENT, RefusedLinks::ThroughProc},
};

class PublishFileTest : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override { platform::SetUnnamedTemporaryFiles(GetParam().unnamed); }
  void TearDown() override {
    platform::SetUnnamedTemporaryFiles(true);
    if (inChild_) testsupport::EndRefusedChild();
    if (LinksRefused()) {
      EXPECT_TRUE(forked_) << "the case never ran with links refused";
    }
  }
  // True in the parent once the case has run in a child with links
  // refused; false where the case is to run.
  bool DoneInChild() {
    if (!LinksRefused()) return false;
    forked_ = true;
    inChild_ = testsupport::ForkWithLinksRefused(GetParam().linkError, GetParam().refused);
    return !inChild_;
  }
  bool LinksRefused() const { return GetParam().linkError != 0; }
  bool Unnamed(const std::string& folder) const { return GetParam().unnamed && OffersUnnamedFiles(folder); }
  // The file a replace takes the name from is kept as the spare by giving
  // it a second name: not where plain links are refused.
  bool KeepsReplaced() const { return !LinksRefused() || GetParam().refused == RefusedLinks::ThroughProc; }
  // The names a folder is left with: `names`, and the spare where it is kept.
  std::vector<std::string> WithSpare(std::vector<std::string> names) const {
    if (KeepsReplaced()) names.insert(names.begin(), kSpare);
    return names;
  }

 private:
  bool forked_ = false;
  bool inChild_ = false;
};

void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

INSTANTIATE_TEST_SUITE_P(Forms, PublishFileTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& form) { return form.param.name; });

// What the target holds afterwards, by mode and by what had the name
// before; the folder never keeps a temporary file.
TEST_P(PublishFileTest, ReplacesOrKeepsTheNameAsAsked) {
  if (DoneInChild()) return;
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

// A file without a name that cannot be linked, for whatever reason but a
// taken name, has its bytes moved to a named file. A replace publishes that
// by a rename, which links nothing: it is saved whatever the link's error
// was. A write that keeps what is there links the named file too: where
// that link is refused as a file system without hard links or a
// confinement profile refuses it, a rename that never replaces gives the
// name; any other error of that link (a missing file, a full disk, a
// failing disk) fails the write, and leaves the target as it was and
// nothing else. The error is the links' alone (a full disk that refuses
// only them): the named file is made, written and flushed, so a replace is
// saved even there; a named file that fails is the next test's. Each write
// runs in a child of its own, so that it starts from a file without a name
// where the file system offers one.
TEST(PublishFileLinkErrorTest, OnlyARefusedLinkIsWorkedAround) {
  struct Case {
    const char* what;
    int error;  // what the refused links give
    RefusedLinks which;
    int replaced;  // what a replace gives
    int kept;      // what a write that keeps what is there gives
  };
  const Case cases[] = {
      {"refused", EPERM, RefusedLinks::All, 0, 0},
      {"refused without the right to link", EACCES, RefusedLinks::All, 0, 0},
      {"refused through /proc only", ENOENT, RefusedLinks::ThroughProc, 0, 0},
      {"not offered by the file system", EOPNOTSUPP, RefusedLinks::All, 0, 0},
      {"not built into the file system", ENOSYS, RefusedLinks::All, 0, 0},
      {"not across mounts", EXDEV, RefusedLinks::All, 0, 0},
      {"no such file", ENOENT, RefusedLinks::All, 0, ENOENT},
      {"no room left", ENOSPC, RefusedLinks::All, 0, ENOSPC},
      {"no quota left", EDQUOT, RefusedLinks::All, 0, EDQUOT},
      {"a failing disk", EIO, RefusedLinks::All, 0, EIO},
  };
  for (const Case& c : cases) {
    for (const PublishMode mode : {PublishMode::Replace, PublishMode::KeepExisting}) {
      const bool replace = mode == PublishMode::Replace;
      SCOPED_TRACE(::testing::Message() << c.what << (replace ? ", replace" : ", keep"));
      const int result = replace ? c.replaced : c.kept;
      testsupport::RunWithLinksRefused(
          [&] {
            testsupport::TempFolder folder;
            testsupport::WriteBytes(folder / "file.dat", "old bytes");
            EXPECT_EQ(PublishFile(folder / (replace ? "file.dat" : "free.dat"), "new", mode), result);
            EXPECT_EQ(testsupport::ReadBytes(folder / "file.dat"), replace && result == 0 ? "new" : "old bytes");
            std::vector<std::string> left = {"file.dat"};
            if (!replace && result == 0) {
              EXPECT_EQ(testsupport::ReadBytes(folder / "free.dat"), "new");
              left.push_back("free.dat");
            }
            EXPECT_EQ(Entries(folder.Path()), left);
          },
          c.error, c.which);
    }
  }
}

// The named file the bytes move to fails as any file may: a disk that takes
// no more once the file without a name is written fails the write with
// that error, the target keeps its old bytes and nothing else stays.
std::optional<testsupport::FileSizeLimit> fullDisk;

void FillTheDiskBeforeTheLink(platform::PendingStep step, const std::string& path) {
  if (step == platform::PendingStep::Naming && path.rfind("/proc/", 0) == 0) fullDisk.emplace(1000);
}

TEST(PublishFileLinkErrorTest, TheNamedFileFailsWithItsOwnError) {
  const std::pair<int, RefusedLinks> refusals[] = {
      {EPERM, RefusedLinks::All}, {EACCES, RefusedLinks::All}, {ENOENT, RefusedLinks::ThroughProc}};
  if (!OffersUnnamedFiles(testsupport::TempFolder().Path())) GTEST_SKIP() << "no files without a name here";
  for (const auto& [error, which] : refusals) {
    SCOPED_TRACE(::testing::Message() << "links refused with errno " << error);
    testsupport::RunWithLinksRefused(
        [&] {
          testsupport::TempFolder folder;
          const std::string target = folder / "file.dat";
          testsupport::WriteBytes(target, "old bytes");
          platform::SetPendingStepHook(FillTheDiskBeforeTheLink);
          const int result = PublishFile(target, std::string(5000, 'n'), PublishMode::Replace);
          platform::SetPendingStepHook(nullptr);
          const bool filled = fullDisk.has_value();
          fullDisk.reset();
          ASSERT_TRUE(filled);
          EXPECT_EQ(result, EFBIG);
          EXPECT_EQ(testsupport::ReadBytes(target), "old bytes");
          EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"file.dat"});
        },
        error, which);
  }
}

TEST_P(PublishFileTest, GivesTheAskedPermissionsOrThoseOfANewFile) {
  if (DoneInChild()) return;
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
TEST_P(PublishFileTest, AFailureLeavesTheOldFileAndNoTemporaryOne) {
  if (DoneInChild()) return;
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

// While it is written the file has no name where the file system offers
// that, and otherwise one no other program makes: the target's, the
// client's tag, the running kernel's boot id and a unique part. Whole, it
// has the target's name and nothing else is left. Once a link has been
// refused, the process gives its files a name from the start.
TEST_P(PublishFileTest, TheTemporaryFileHasNoNameOrOneNoOtherProgramMakes) {
  if (DoneInChild()) return;
  testsupport::TempFolder folder;
  const std::string target = folder / "file.dat";
  const std::string prefix = ".file.dat.KavrenGame-" + BootId() + "-";
  ASSERT_EQ(prefix.size(), 10u + 11u + 32u + 1u);
  bool linkRefused = false;
  for (const PublishMode mode : {PublishMode::KeepExisting, PublishMode::Replace}) {
    SCOPED_TRACE(mode == PublishMode::Replace ? "replace" : "keep");
    PendingFile pending(target);
    ASSERT_EQ(pending.Error(), 0);
    ASSERT_TRUE(pending.Write("bytes"));
    EXPECT_EQ(testsupport::ReadBytes(pending.TemporaryPath()), "bytes");
    std::vector<std::string> during = Entries(folder.Path());
    during.erase(std::remove(during.begin(), during.end(), "file.dat"), during.end());
    if (Unnamed(folder.Path()) && !linkRefused) {
      EXPECT_TRUE(during.empty()) << during.front();
    } else {
      ASSERT_EQ(during.size(), 1u);
      EXPECT_EQ(during[0].substr(0, prefix.size()), prefix);
      const std::string unique = during[0].substr(std::min(prefix.size(), during[0].size()));
      EXPECT_EQ(unique.size(), 12u) << during[0];
      EXPECT_EQ(unique.find_first_not_of("0123456789abcdef"), std::string::npos) << during[0];
    }
    EXPECT_EQ(pending.Publish(mode), 0);
    EXPECT_EQ(testsupport::ReadBytes(target), "bytes");
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"file.dat"});
    linkRefused = LinksRefused();
  }
}

// The file replaced is kept under the spare's name, and the next replace
// writes over it: the target gets exactly the new bytes (a longer spare
// loses its tail, a shorter one grows) in the storage the spare had, with
// the mode of a new file, and the file it replaces becomes the spare (not
// where links are refused: it goes, and no spare is left).
TEST_P(PublishFileTest, AReplaceWritesOverTheSpareAndKeepsTheFileItReplaces) {
  if (DoneInChild()) return;
  struct Case {
    const char* what;
    std::optional<std::string> spare;  // the spare's bytes, none: no spare
    mode_t spareMode;
  };
  const Case cases[] = {
      {"no spare yet", std::nullopt, 0},
      {"a longer spare", std::string(10000, 's'), 0644},
      {"a shorter spare", "s", 0644},
      {"an empty spare", "", 0644},
      {"a private spare", "secret spare", 0600},
  };
  const std::string fresh = "fresh " + std::string(5000, 'f');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder folder;
    const std::string target = folder / "file.dat";
    const std::string spare = folder / kSpare;
    testsupport::WriteBytes(target, "old bytes");
    const ino_t old = Inode(target);
    if (c.spare) {
      testsupport::WriteBytes(spare, *c.spare);
      ASSERT_EQ(::chmod(spare.c_str(), c.spareMode), 0);
    }
    const ino_t spareBefore = Inode(spare);

    const mode_t mask = ::umask(022);
    const int result = PublishFile(target, fresh, PublishMode::Replace, std::nullopt, kSpare);
    ::umask(mask);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(testsupport::ReadBytes(target), fresh);
    EXPECT_EQ(Permissions(target), 0644u);
    if (c.spare) {
      EXPECT_EQ(Inode(target), spareBefore);
    }
    if (KeepsReplaced()) {
      EXPECT_EQ(Inode(spare), old);
      EXPECT_EQ(testsupport::ReadBytes(spare), "old bytes");
    }
    EXPECT_EQ(Entries(folder.Path()), WithSpare({"file.dat"}));

    // And again: the two files trade places, each whole.
    ASSERT_EQ(PublishFile(target, "third", PublishMode::Replace, std::nullopt, kSpare), 0);
    EXPECT_EQ(testsupport::ReadBytes(target), "third");
    if (KeepsReplaced()) {
      EXPECT_EQ(Inode(target), old);
      EXPECT_EQ(testsupport::ReadBytes(spare), fresh);
    }
    EXPECT_EQ(Entries(folder.Path()), WithSpare({"file.dat"}));
  }
}

// Whatever else has the spare's name is never written through: its bytes,
// and every other name it has, stay as they were, and the replace makes a
// fresh file.
TEST_P(PublishFileTest, ASpareThatIsNotOursAloneIsNeverWrittenThrough) {
  if (DoneInChild()) return;
  struct Case {
    const char* what;
    void (*place)(const testsupport::TempFolder& folder, const std::string& spare);
    bool spareNameFreed;  // the thing at the spare's name is gone afterwards
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const testsupport::TempFolder& folder, const std::string& spare) {
         fs::create_symlink(folder / "other", spare);
       },
       true},
      {"a second name of a file elsewhere",
       [](const testsupport::TempFolder& folder, const std::string& spare) {
         ASSERT_TRUE(testsupport::MakeSecondName(folder / "other", spare));
       },
       true},
      {"a FIFO",
       [](const testsupport::TempFolder&, const std::string& spare) { ASSERT_EQ(::mkfifo(spare.c_str(), 0600), 0); },
       true},
      {"a folder", [](const testsupport::TempFolder&, const std::string& spare) { fs::create_directory(spare); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder folder;
    const std::string target = folder / "file.dat";
    const std::string spare = folder / kSpare;
    testsupport::WriteBytes(folder / "other", "someone else's");
    testsupport::WriteBytes(target, "old bytes");
    c.place(folder, spare);

    ASSERT_EQ(PublishFile(target, "new", PublishMode::Replace, std::nullopt, kSpare), 0);
    EXPECT_EQ(testsupport::ReadBytes(target), "new");
    EXPECT_EQ(testsupport::ReadBytes(folder / "other"), "someone else's");
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    if (!c.spareNameFreed) {
      EXPECT_TRUE(fs::is_directory(spare));
    } else if (KeepsReplaced()) {
      // The name was taken from the stranger, and the replaced file kept there.
      EXPECT_EQ(testsupport::ReadBytes(spare), "old bytes");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(spare)));
    }
  }
}

// A reader who opened the file before it was replaced reads it whole for as
// long as he holds it, however many replaces follow.
TEST_P(PublishFileTest, ASpareSomeoneStillReadsIsLeftAsItWas) {
  if (DoneInChild()) return;
  testsupport::TempFolder folder;
  const std::string target = folder / "file.dat";
  const std::string old = "old bytes " + std::string(3000, 'o');
  testsupport::WriteBytes(target, old);
  const int reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const char* bytes : {"second", "third", "fourth"}) {
    ASSERT_EQ(PublishFile(target, bytes, PublishMode::Replace, std::nullopt, kSpare), 0);
    EXPECT_EQ(testsupport::ReadBytes(target), bytes);
  }
  std::string seen(old.size() + 1, '\0');
  const ssize_t got = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  ASSERT_GE(got, 0);
  seen.resize(static_cast<size_t>(got));
  EXPECT_EQ(seen, old);
}

// Two writers at once: only one of them gets the spare.
TEST_P(PublishFileTest, TwoWritersNeverShareTheSpare) {
  if (DoneInChild()) return;
  testsupport::TempFolder folder;
  const std::string target = folder / "file.dat";
  testsupport::WriteBytes(folder / kSpare, "spare");
  const ino_t spare = Inode(folder / kSpare);
  PendingFile first(target, std::nullopt, kSpare);
  PendingFile second(target, std::nullopt, kSpare);
  ASSERT_EQ(first.Error(), 0);
  ASSERT_EQ(second.Error(), 0);
  EXPECT_EQ(PendingInode(first), spare);
  EXPECT_NE(PendingInode(second), spare);
  ASSERT_TRUE(first.Write("one"));
  ASSERT_TRUE(second.Write("two"));
  EXPECT_EQ(first.Publish(PublishMode::Replace), 0);
  EXPECT_EQ(second.Publish(PublishMode::Replace), 0);
  EXPECT_EQ(testsupport::ReadBytes(target), "two");
  if (KeepsReplaced()) {
    EXPECT_EQ(testsupport::ReadBytes(folder / kSpare), "one");
  }
  EXPECT_EQ(Entries(folder.Path()), WithSpare({"file.dat"}));
}

// Two writers of one folder, each doing what the map cache's save does:
// clearing away abandoned temporary files, then replacing its file.
bool OwnKind(std::string_view name) { return name == "a.dat" || name == "b.dat"; }

int Save(const testsupport::TempFolder& folder, const std::string& name, const std::string& bytes) {
  platform::RemoveAbandonedTemporaryFiles(folder.Path(), OwnKind);
  return PublishFile(folder / name, bytes, PublishMode::Replace, std::nullopt, kSpare);
}

// The second writer, run whole when the first reaches `step`.
struct Second {
  const testsupport::TempFolder* folder = nullptr;
  platform::PendingStep step{};
  std::string name;
  int result = -1;
  bool ran = false;
};
Second second;

void RunSecond(platform::PendingStep step, const std::string&) {
  if (second.ran || step != second.step) return;
  second.ran = true;
  second.result = Save(*second.folder, second.name, "second");
}

// Two writers at once, the second running whole at each point where it can
// meet the first's temporary file: just made, just taken from the spare
// (both not yet held), and written and flushed, just before it is named.
// The locks belong to the open files, so the second meets the first as a
// second process would. Neither loses its bytes, and nothing but the two
// files and the spare is left.
TEST_P(PublishFileTest, TwoWritersAtOnceLoseNothingAndLeaveNothing) {
  if (DoneInChild()) return;
  using platform::PendingStep;
  const std::pair<PendingStep, const char*> steps[] = {{PendingStep::Made, "just made"},
                                                       {PendingStep::SpareTaken, "just taken from the spare"},
                                                       {PendingStep::Naming, "about to be named"}};
  for (const auto& [step, when] : steps) {
    for (const std::string other : {"a.dat", "b.dat"}) {
      SCOPED_TRACE(::testing::Message() << "the first's file " << when << ", the second writes " << other);
      testsupport::TempFolder folder;
      testsupport::WriteBytes(folder / "a.dat", "old a");
      testsupport::WriteBytes(folder / kSpare, std::string(3000, 's'));
      second = Second{&folder, step, other};
      platform::SetPendingStepHook(RunSecond);
      const int first = Save(folder, "a.dat", "first");
      platform::SetPendingStepHook(nullptr);
      ASSERT_TRUE(second.ran);
      EXPECT_EQ(first, 0);
      EXPECT_EQ(second.result, 0);
      EXPECT_EQ(testsupport::ReadBytes(folder / "a.dat"), "first");
      std::vector<std::string> expected = {"a.dat"};
      if (other == "b.dat") {
        EXPECT_EQ(testsupport::ReadBytes(folder / "b.dat"), "second");
        expected.push_back("b.dat");
      }
      EXPECT_EQ(Entries(folder.Path()), WithSpare(expected));
    }
  }
}

// A disk that takes no more while the spare is written over: the error is
// reported, the target keeps its old bytes and nothing else stays.
TEST_P(PublishFileTest, AFailedWriteOverTheSpareLeavesTheOldFile) {
  if (DoneInChild()) return;
  testsupport::TempFolder folder;
  const std::string target = folder / "file.dat";
  testsupport::WriteBytes(target, "old bytes");
  testsupport::WriteBytes(folder / kSpare, std::string(100, 's'));
  int result = 0;
  {
    const testsupport::FileSizeLimit full(1000);
    result = PublishFile(target, std::string(5000, 'n'), PublishMode::Replace, std::nullopt, kSpare);
  }
  EXPECT_EQ(result, EFBIG);
  EXPECT_EQ(testsupport::ReadBytes(target), "old bytes");
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"file.dat"});
}

}  // namespace
