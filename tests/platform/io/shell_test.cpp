// Starting programs and the opener. A small recorder script stands in for
// the started program: it writes the arguments it received (NUL-separated)
// and its working folder beside itself.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pump.h"
#include "platform/shell.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own temporary folder holding the recorder script, which is also installed as
// the opener. StartProgram and OpenAddress can therefore both be checked through the files that
// script leaves behind.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavren-shell-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // The recorder reports its folder with pwd, so symbolic links are resolved here to let the two
    // paths compare equal as text.
    dir_ = fs::canonical(tmpl);
    recorder_ = (dir_ / "recorder").string();
    // The temporary stream closes at the end of this statement, before anything tries to execute
    // the script. The script renames its argument file into place last, so once ".args" exists,
    // both it and ".cwd" are complete.
    std::ofstream(recorder_) << "#!/bin/sh\n"
                                "printf '%s\\0' \"$@\" > \"$0.tmp\"\n"
                                "pwd > \"$0.cwd\"\n"
                                "mv \"$0.tmp\" \"$0.args\"\n";
    ::chmod(recorder_.c_str(), 0755);
    platform::SetOpenerProgram(recorder_);
  }
  void TearDown() override {
    // The opener setting outlives the fixture, so it is cleared before the folder holding the
    // script goes away.
    platform::SetOpenerProgram("");
    fs::remove_all(dir_);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The arguments the recorder got, once it has run (empty when it did not).
  std::vector<std::string> RecordedArgs() {
    const std::string file = recorder_ + ".args";
    auto deadline = std::chrono::steady_clock::now() + 60s;
    // The child runs on its own time, so this polls for up to 60 seconds and keeps the pump
    // running meanwhile.
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
      platform::DoEvents();
      std::this_thread::sleep_for(2ms);
    }
    std::vector<std::string> args;
    std::string all = Read(file), current;
    // Each NUL ends one argument, so empty ones survive: "a", NUL, NUL gives "a" and "". Bytes
    // after the last NUL would be dropped.
    for (char c : all) {
      if (c == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    return args;
  }
  // Looks once without waiting, for tests that expect no start.
  bool RecorderRan() const { return fs::exists(recorder_ + ".args"); }

  fs::path dir_;
  std::string recorder_;
};

// Children of this process that have ended but were not collected.
int ZombieChildren() {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  while (dirent* e = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    // Entries of /proc without a readable stat line, such as those that are not processes, are
    // skipped here.
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may itself hold spaces or ")", so parsing starts
    // after the last one: "42 (a) b) Z 7" yields state Z and parent 7.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
    if (ppid == ::getpid() && state == 'Z') ++count;
  }
  ::closedir(proc);
  return count;
}

// Covers shell metacharacters, a glob, an empty argument, an option lookalike, non-ASCII UTF-8
// bytes and a newline. Splitting, expansion or dropping would make the recorded list differ.
const std::vector<std::string> kAwkwardArgs = {
    "plain",
    "with space",
    "semi;colon",
    "$(touch pwned)",
    "`touch pwned2`",
    "a|b&c>out.txt",
    "quote'\"s",
    "*",
    "",
    "-n",
    "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0",
    "line\nbreak",
};

TEST_F(Shell, StartProgramPassesEachArgumentUnchangedWithoutAShell) {
  ASSERT_TRUE(platform::StartProgram(recorder_, kAwkwardArgs, dir_.string()));
  EXPECT_EQ(RecordedArgs(), kAwkwardArgs);
  EXPECT_EQ(Read(recorder_ + ".cwd"), dir_.string() + "\n");
  // Nothing in the arguments was run or redirected.
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  // The working folder is dir_, so a file made by a command or redirection in the arguments would
  // appear here.
  EXPECT_FALSE(fs::exists(dir_ / "pwned2"));
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(Shell, StartProgramRunsARealProgramAndAPathWithSpaces) {
  const fs::path made = dir_ / "Norv done; $(id) & more";
  ASSERT_TRUE(platform::StartProgram("/usr/bin/touch", {made.string()}));
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(made) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(fs::exists(made));

  // A program whose own path holds spaces and metacharacters.
  const fs::path odd = dir_ / "my updater; rm -rf";
  fs::create_directory(odd);
  fs::copy_file(recorder_, odd / "No rv$(x).sh");
  // The script names its output after its own path, so recorder_ must follow the copy for
  // RecordedArgs to find it.
  recorder_ = (odd / "No rv$(x).sh").string();
  ASSERT_TRUE(platform::StartProgram(recorder_, {"one"}));
  EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"one"});
}

TEST_F(Shell, ProgramsThatCannotStartAreFailures) {
  std::ofstream(dir_ / "not-executable") << "#!/bin/sh\n";
  struct Case {
    const char* name;
    std::string path;
    std::string folder;
  } cases[] = {
      {"missing", (dir_ / "Norv.exe").string(), ""},
      {"empty path", "", ""},
      {"a folder", dir_.string(), ""},
      {"not executable", (dir_ / "not-executable").string(), ""},
      {"bare name is not searched in PATH", "touch", dir_.string()},
      {"missing working folder", recorder_, (dir_ / "nowhere").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(platform::StartProgram(c.path, {"x"}, c.folder));
  }
  EXPECT_FALSE(RecorderRan());
}

TEST_F(Shell, OpenAddressHandsTheWholeTextToTheOpenerAsOneArgument) {
  const std::string address = "http://example.com/score page?x=1&y=$(id);z=`id`|w";
  ASSERT_TRUE(platform::OpenAddress(address, dir_.string()));
  EXPECT_EQ(RecordedArgs(), std::vector<std::string>{address});
  EXPECT_EQ(Read(recorder_ + ".cwd"), dir_.string() + "\n");
}

TEST_F(Shell, OpenAddressRefusesTextThatWouldReadAsAnOption) {
  EXPECT_FALSE(platform::OpenAddress(""));
  EXPECT_FALSE(platform::OpenAddress("--help"));
  EXPECT_FALSE(platform::OpenAddress("-"));
  // Gives a wrongly started opener some pump turns to show itself before the check.
  for (int i = 0; i < 20; ++i) platform::DoEvents();
  EXPECT_FALSE(RecorderRan());

  platform::SetOpenerProgram((dir_ / "no-such-opener").string());
  EXPECT_FALSE(platform::OpenAddress("http://example.com/"));
}

TEST_F(Shell, TheOpenerComesFromTheSetterThenTheEnvironment) {
  // An empty setting hands the choice to KAVREN_OPENER; with that unset too, "xdg-open" is the
  // fallback.
  platform::SetOpenerProgram("");
  ::setenv("KAVREN_OPENER", recorder_.c_str(), 1);
  EXPECT_EQ(platform::OpenerProgram(), recorder_);
  ASSERT_TRUE(platform::OpenAddress("docs/readme.txt"));
  EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"docs/readme.txt"});
  ::unsetenv("KAVREN_OPENER");
  EXPECT_EQ(platform::OpenerProgram(), "xdg-open");
  platform::SetOpenerProgram("/opt/opener");
  EXPECT_EQ(platform::OpenerProgram(), "/opt/opener");
}

TEST_F(Shell, FinishedChildrenAreCollectedByThePump) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform::StartProgram("/usr/bin/touch", {(dir_ / "f").string()}));
  auto deadline = std::chrono::steady_clock::now() + 60s;
  bool clean = false;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    platform::DoEvents();
    // No zombies would also be true while the children are still running, so the touched file must
    // exist as well, proving that at least one got to work.
    if (ZombieChildren() == 0 && fs::exists(dir_ / "f")) {
      clean = true;
      break;
    }
  }
  EXPECT_TRUE(clean);
}

}  // namespace
