// The cache save's temporary file: nothing already in the maps folder can
// stand in for it, and what a killed save left there goes with the next,
// but nothing else does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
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

// The running kernel's boot id, as our temporary names carry it.
std::string BootId() {
  std::string id;
  for (const char c : ReadFile("/proc/sys/kernel/random/boot_id")) {
    if (c != '-' && c != '\n') id += c;
  }
  return id;
}

// A temporary name of a map save, as the client makes it on host `host`.
std::string OurName(const std::string& target, const std::string& unique, const std::string& host = BootId()) {
  return "." + target + ".KavrenGame-" + host + "-" + unique;
}

// Whether the file system of `folder` makes files without a name.
bool OffersUnnamedFiles(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Whether process `pid` waits in the open of a FIFO for someone at the
// other end.
bool WaitsOnFifo(pid_t pid) {
  std::string where = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
  return where == "wait_for_partner";
}

// A child process of the test's, never left behind: killed and reaped when
// the test ends before it does.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return pid_; }
  // Waits until it ends (or, `untilStopped`, stops); its wait status.
  int Wait(bool untilStopped = false) {
    int status = -1;
    if (pid_ > 0 && ::waitpid(pid_, &status, untilStopped ? WUNTRACED : 0) == pid_ && !WIFSTOPPED(status)) pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// A process that opens `fifo` to write to it, which waits until someone
// opens it to read; once let through it writes "w" and ends.
struct FifoWriter {
  explicit FifoWriter(const fs::path& fifo) : process(Start(fifo)) {
    // Seen waiting where the kernel tells (a bounded look, not a clock).
    for (int look = 0; look < 200000 && process.Pid() > 0 && !waiting; ++look) {
      waiting = WaitsOnFifo(process.Pid());
      if (!waiting) ::sched_yield();
    }
    watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0) ::inotify_add_watch(watch, fifo.c_str(), IN_OPEN);
  }
  ~FifoWriter() {
    if (watch >= 0) ::close(watch);
  }
  static pid_t Start(const fs::path& fifo) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ::_exit(fd >= 0 && ::write(fd, "w", 1) == 1 ? 0 : 1);
    }
    return pid;
  }
  // Whether anybody has opened the FIFO since the writer started waiting.
  bool Opened() const {
    char events[4096];
    return ::read(watch, events, sizeof events) > 0;
  }
  Child process;
  int watch = -1;
  bool waiting = false;
};

// The temporary files of our saves in the folder.
std::vector<std::string> OurFiles(const std::vector<std::string>& entries) {
  std::vector<std::string> ours;
  for (const std::string& name : entries) {
    if (name.find(".KavrenGame-") != std::string::npos) ours.push_back(name);
  }
  return ours;
}

void KillAtNaming(platform::PendingStep step, const std::string&) {
  if (step == platform::PendingStep::Naming) ::kill(::getpid(), SIGKILL);
}

void StopAtNaming(platform::PendingStep step, const std::string&) {
  if (step == platform::PendingStep::Naming) ::raise(SIGSTOP);
}

// Saves map n in a child process that calls `hook` at each step.
pid_t SaveInChild(int32_t n, void (*hook)(platform::PendingStep, const std::string&)) {
  const pid_t child = ::fork();
  if (child == 0) {
    platform::SetPendingStepHook(hook);
    try {
      SaveMapToCache(n);
    } catch (...) {
      ::_exit(98);
    }
    ::_exit(0);
  }
  return child;
}

// Temporary files that have no name unless the test says otherwise.
struct NamedOnly {
  explicit NamedOnly(bool named) { platform::SetUnnamedTemporaryFiles(!named); }
  ~NamedOnly() { platform::SetUnnamedTemporaryFiles(true); }
};

// The clean-up before a save removes what our own saves left, and nothing
// that is not ours, whatever its age and whether or not anyone holds it:
// another program's temporary files (which an earlier clean-up took for
// ours, so that their rename failed), a FIFO with a writer waiting on it
// (never opened: the writer stays waiting), our names from another host
// (whose locks this one may not see) and what no save makes.
TEST_F(MapCacheSaveTest, TheNextSaveRemovesOnlyWhatOurOwnSavesLeft) {
  const fs::path maps = Folder() / "Maps";
  const std::string boot = BootId();
  ASSERT_EQ(boot.size(), 32u);
  std::string otherHost = boot;
  otherHost[0] = otherHost[0] == '0' ? '1' : '0';
  WriteFile(Folder() / "outside.txt", "not a map");

  // Left by our saves, killed (the second had taken the spare): they go.
  const std::string leftovers[] = {OurName("map3.zqm", "0123456789ab"), OurName("MAP12.ZQM", "00000000abcd")};
  WriteFile(maps / leftovers[0], std::string(4096, 'h'));
  WriteFile(maps / leftovers[1], std::string(20000, 's'));

  struct Kept {
    const char* what;
    std::string name;
  };
  std::vector<Kept> files = {
      {"the player's own copy", ".map3.zqm.backup"},
      {"another program's temporary file", ".map9.zqm.AbC123"},
      {"another program's temporary file, a day old", ".map9.zqm.XyZ789"},
      {"our name, made on another host or before this one started", OurName("map3.zqm", "0123456789ab", otherHost)},
      {"our name for a file that is not a map", OurName("Account.ini", "0123456789ab")},
      {"our name for a file that is not a map", OurName("mapx.zqm", "0123456789ab")},
      {"our name with a unique part we never make", OurName("map3.zqm", "0123456789AB")},
      {"a cache file", "map4.zqm"},
  };
  for (const Kept& k : files) WriteFile(maps / k.name, std::string("kept: ") + k.what);
  const timespec dayOld[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (maps / ".map9.zqm.XyZ789").c_str(), dayOld, 0), 0);

  // A save of an earlier build under way: a name as mkstemp makes it, open,
  // no lock.
  std::string earlier = (maps / ".map8.zqm.XXXXXX").string();
  const int earlierFd = ::mkstemp(earlier.data());
  ASSERT_GE(earlierFd, 0);
  ASSERT_EQ(::write(earlierFd, "earlier", 7), 7);
  files.push_back({"an earlier build's save under way", fs::path(earlier).filename().string()});

  // A sync tool's file, held open by another process (no lock), renamed
  // into place when the tool has written it all.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  Child sync(::fork());
  if (sync.Pid() == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    const std::string part = (maps / ".map2.zqm.Sy7c01").string();
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, "part one, ", 10) == 10 && ::write(ready[1], "r", 1) == 1;
    char word = 0;
    ok = ok && ::read(go[0], &word, 1) == 1 && ::write(fd, "part two", 8) == 8 && ::close(fd) == 0;
    ::_exit(ok && ::rename(part.c_str(), (maps / "map2.zqm").c_str()) == 0 ? 0 : 1);
  }
  ASSERT_GT(sync.Pid(), 0);
  ::close(ready[1]);
  ::close(go[0]);
  char word = 0;
  ASSERT_EQ(::read(ready[0], &word, 1), 1);
  ::close(ready[0]);

  // Things no save makes, under our names and under names like another
  // program's; a FIFO with a writer waiting on it under each.
  std::vector<std::string> others = {OurName("map4.zqm", "00000000001c"), OurName("map6.zqm", "00000000d1e0"),
                                     OurName("map5.zqm", "00000000f1f0"), ".map5.zqm.F1f000"};
  fs::create_symlink(Folder() / "outside.txt", maps / others[0]);
  fs::create_directory(maps / others[1]);
  ASSERT_EQ(::mkfifo((maps / others[2]).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((maps / others[3]).c_str(), 0600), 0);
  FifoWriter ourFifo(maps / others[2]);
  FifoWriter theirFifo(maps / others[3]);
  ASSERT_GT(ourFifo.process.Pid(), 0);
  ASSERT_GT(theirFifo.process.Pid(), 0);
  ASSERT_GE(ourFifo.watch, 0) << "no inotify watch to see the FIFOs opened";
  ASSERT_GE(theirFifo.watch, 0) << "no inotify watch to see the FIFOs opened";

  Maps[1].Name = "Carte";
  SaveMapToCache(1);

  EXPECT_EQ(ReadFile(maps / "map1.zqm"), EncodeMapRecord(Maps[1]));
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"map1.zqm", ".map2.zqm.Sy7c01"});
  for (const Kept& k : files) expected.push_back(k.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
  for (const Kept& k : files) {
    SCOPED_TRACE(k.what);
    if (k.name == fs::path(earlier).filename().string()) continue;
    EXPECT_EQ(ReadFile(maps / k.name), std::string("kept: ") + k.what);
  }
  EXPECT_EQ(ReadFile(Folder() / "outside.txt"), "not a map");
  for (const FifoWriter* writer : {&ourFifo, &theirFifo}) {
    EXPECT_FALSE(writer->Opened());
    if (writer->waiting) {
      EXPECT_TRUE(WaitsOnFifo(writer->process.Pid()));
    }
  }

  // Everyone else ends as if the save had not happened beside them.
  EXPECT_EQ(::rename(earlier.c_str(), (maps / "map8.zqm").c_str()), 0);
  ::close(earlierFd);
  EXPECT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  int status = sync.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(maps / "map2.zqm"), "part one, part two");
  for (const std::string& fifo : {others[2], others[3]}) {
    SCOPED_TRACE(fifo);
    const int reader = ::open((maps / fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    status = (fifo == others[2] ? ourFifo : theirFifo).process.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char got = 0;
    EXPECT_EQ(::read(reader, &got, 1), 1);
    EXPECT_EQ(got, 'w');
    ::close(reader);
  }
}

// A save killed once its file is whole, just before it is named, leaves the
// old cache file whole and, where its file had a name, that file: the next
// save of the folder removes it. A file without a name leaves nothing.
TEST_F(MapCacheSaveTest, ASaveKilledJustBeforeNamingLeavesWhatTheNextSaveRemoves) {
  const fs::path maps = Folder() / "Maps";
  struct Case {
    const char* what;
    bool spare;  // a spare is there to be taken
    bool named;  // files without a name are refused
  };
  const Case cases[] = {
      {"over the spare", true, false},
      {"a fresh file, named", false, true},
      {"a fresh file, without a name where offered", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Entries()) fs::remove(maps / name);
    Maps[2].Name = "Avant";
    Maps[2].VersionNumber = 1;
    SaveMapToCache(2);
    const std::string before = EncodeMapRecord(Maps[2]);
    if (c.spare) WriteFile(maps / ".spare.zqm", std::string(30000, 's'));

    const NamedOnly form(c.named);
    Maps[2].Name = "Pendant";
    Maps[2].VersionNumber = 2;
    const std::string during = EncodeMapRecord(Maps[2]);
    Child child(SaveInChild(2, KillAtNaming));
    ASSERT_GT(child.Pid(), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_EQ(ReadFile(maps / "map2.zqm"), before);
    const std::vector<std::string> left = OurFiles(Entries());
    if (!c.spare && !c.named && OffersUnnamedFiles(maps)) {
      EXPECT_TRUE(left.empty());
    } else {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].substr(0, OurName("map2.zqm", "").size()), OurName("map2.zqm", ""));
      EXPECT_EQ(ReadFile(maps / left[0]), during);
    }

    Maps[1].Name = "Suivante";
    SaveMapToCache(1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"map1.zqm", "map2.zqm"}));
    EXPECT_EQ(ReadFile(maps / "map1.zqm"), EncodeMapRecord(Maps[1]));
    EXPECT_EQ(ReadFile(maps / "map2.zqm"), before);
  }
}

// Saves under way, in this process and in another, keep their files through
// another save's clean-up and end as if nothing had happened beside them.
TEST_F(MapCacheSaveTest, LiveSavesKeepTheirFiles) {
  const fs::path maps = Folder() / "Maps";
  const NamedOnly form(true);
  WriteFile(maps / ".spare.zqm", std::string(30000, 's'));
  // A save of map 2 in another process, stopped just before it names its
  // file (the spare it took)...
  Maps[2].Name = "Autre";
  Child child(SaveInChild(2, StopAtNaming));
  ASSERT_GT(child.Pid(), 0);
  int status = child.Wait(true);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  const std::vector<std::string> childs = OurFiles(Entries());
  ASSERT_EQ(childs.size(), 1u);
  // ... and one of map 7 in this one.
  platform::PendingFile live((maps / "map7.zqm").string());
  ASSERT_TRUE(live.Write("live"));
  const std::string liveName = fs::path(live.TemporaryPath()).filename().string();

  Maps[1].Name = "Carte";
  SaveMapToCache(1);

  std::vector<std::string> expected = {"map1.zqm", childs[0], liveName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(ReadFile(maps / "map1.zqm"), EncodeMapRecord(Maps[1]));

  EXPECT_EQ(live.Publish(platform::PublishMode::Replace), 0);
  ASSERT_EQ(::kill(child.Pid(), SIGCONT), 0);
  status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(maps / "map7.zqm"), "live");
  EXPECT_EQ(ReadFile(maps / "map2.zqm"), EncodeMapRecord(Maps[2]));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"map1.zqm", "map2.zqm", "map7.zqm"}));
}

}  // namespace
