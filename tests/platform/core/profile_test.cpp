#include "platform/profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "support/allocation_meter.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
using testsupport::AppFolder;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProfileTest, WriteCreatesFileSectionAndKey) {
  AppFolder app;
  std::filesystem::create_directory(app / "Config");
  EXPECT_TRUE(WriteProfileString("CONFIG", "Music", "1", AppPath() + "\\Config\\Account.ini"));
  EXPECT_EQ(ReadBytes(app / "Config/Account.ini"), "[CONFIG]\r\nMusic=1\r\n");
  EXPECT_TRUE(WriteProfileString("CONFIG", "Sound", "0", "Config\\Account.ini"));
  EXPECT_TRUE(WriteProfileString("INFO", "Account", "Aur\xE9lien", "config\\ACCOUNT.ini"));
  EXPECT_EQ(ReadBytes(app / "Config/Account.ini"),
            "[CONFIG]\r\nMusic=1\r\nSound=0\r\n[INFO]\r\nAccount=Aur\xE9lien\r\n");
  EXPECT_EQ(GetProfileString("info", "ACCOUNT", "", "Config\\Account.ini"), "Aur\xE9lien");
  EXPECT_EQ(FolderNames(app / "Config"), std::vector<std::string>{"Account.ini"});  // no temporary left
}

TEST(ProfileTest, ReadingAMissingFileGivesTheDefaultAndCreatesNothing) {
  AppFolder app;
  EXPECT_EQ(GetProfileString("CONFIG", "Debug", "", "Config\\Client.ini"), "");
  EXPECT_EQ(GetProfileString("CONFIG", "Debug", "fallback", "Config\\Client.ini"), "fallback");
  EXPECT_TRUE(FolderNames(app.Path()).empty());
}

TEST(ProfileTest, LookupRules) {
  AppFolder app;
  WriteBytes(app / "Config/Serveur.ini",
             "; servers\r\n"
             "Stray=before any section\r\n"
             "[SERVER0]\r\n"
             "Name=Server 0\r\n"
             "  IP  =  127.0.0.1  \r\n"
             "Port=4000\r\n"
             "Empty=\r\n"
             "Quoted=\"  spaced  \"\r\n"
             "Single='x'\r\n"
             "Half=\"open\r\n"
             "Tab=\tvalue\t\r\n"
             "Inline=5 ; not a comment\r\n"
             ";Port=9999\r\n"
             "oddline without equals\r\n"
             "Port=5000\r\n"
             "[Th\xE8me]\n"
             "Couleur=bleu\n"
             "[SERVER0]\r\n"
             "Late=second section of the same name\r\n"
             "[SERVER1]\r\n"
             "IP=10.0.0.1");
  auto read = [](const char* section, const char* key) {
    return GetProfileString(section, key, "", "Config\\Serveur.ini");
  };
  EXPECT_EQ(read("SERVER0", "PORT"), "4000");  // case-blind, first key wins
  EXPECT_EQ(read("server0", "port"), "4000");
  EXPECT_EQ(read("SERVER0", "IP"), "127.0.0.1");  // blanks around key and value
  EXPECT_EQ(read("SERVER0", "Name"), "Server 0");
  EXPECT_EQ(read("SERVER0", "Empty"), "");
  EXPECT_EQ(GetProfileString("SERVER0", "Empty", "dflt", "Config\\Serveur.ini"), "dflt");
  EXPECT_EQ(read("SERVER0", "Quoted"), "  spaced  ");
  EXPECT_EQ(read("SERVER0", "Single"), "x");
  EXPECT_EQ(read("SERVER0", "Half"), "\"open");
  EXPECT_EQ(read("SERVER0", "Tab"), "value");
  EXPECT_EQ(read("SERVER0", "Inline"), "5 ; not a comment");
  EXPECT_EQ(read("SERVER0", "Stray"), "");
  EXPECT_EQ(read("SERVER0", "oddline without equals"), "");
  EXPECT_EQ(read("SERVER0", "Late"), "");
  EXPECT_EQ(read("TH\xC8ME", "couleur"), "bleu");  // LF-only lines, accented section
  EXPECT_EQ(read("SERVER1", "IP"), "10.0.0.1");    // last line without a line end
  EXPECT_EQ(read("SERVER2", "IP"), "");
  EXPECT_EQ(read("", "IP"), "");
}

TEST(ProfileTest, ValuesAreReadCutTo254Characters) {
  AppFolder app;
  const std::string longValue = std::string(254, 'a') + "bcdef";
  ASSERT_TRUE(WriteProfileString("S", "Long", longValue, "t.ini"));
  ASSERT_TRUE(WriteProfileString("S", "Exact", std::string(254, 'z'), "t.ini"));
  EXPECT_EQ(GetProfileString("S", "Long", "", "t.ini"), std::string(254, 'a'));
  EXPECT_EQ(GetProfileString("S", "Exact", "", "t.ini"), std::string(254, 'z'));
  EXPECT_EQ(GetProfileString("S", "Missing", longValue, "t.ini"), std::string(254, 'a'));
  // The file itself keeps the whole value.
  EXPECT_NE(ReadBytes(app / "t.ini").find(longValue), std::string::npos);
}

// The writer changes only the line of its key (or adds lines) and keeps
// every other byte of the file, whatever it holds.
TEST(ProfileTest, WritingKeepsEveryOtherLine) {
  const std::string head =
      "\xEF\xBB\xBF; Fichier de configuration\r\n"
      "\r\n"
      "[CONFIG]\r\n"
      "Music = 1\r\n"
      "Weird line \x01\x02\xFF\r\n"
      "Sound=1\n"  // a line with a bare LF
      "; trailing comment of CONFIG\r\n"
      "\r\n"
      "[INFO]\r\n"
      "Account=Jos\xE9\r\r\n"
      "[CONFIG]\r\n"
      "Sound=second copy\r\n";
  const std::string tail = "[LAST]\r\nNoLineEnd=1";
  const std::string original = head + tail;

  const struct {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
  } cases[] = {
      {"replace keeps the file's spelling of the key and the line end", "config", "SOUND", "0",
       "\xEF\xBB\xBF; Fichier de configuration\r\n\r\n[CONFIG]\r\nMusic = 1\r\nWeird line \x01\x02\xFF\r\n"
       "Sound=0\n; trailing comment of CONFIG\r\n\r\n[INFO]\r\nAccount=Jos\xE9\r\r\n[CONFIG]\r\n"
       "Sound=second copy\r\n" +
           tail},
      {"new key goes after the section's last line, before comments and blanks", "CONFIG", "NPCName", "1",
       "\xEF\xBB\xBF; Fichier de configuration\r\n\r\n[CONFIG]\r\nMusic = 1\r\nWeird line \x01\x02\xFF\r\n"
       "Sound=1\nNPCName=1\r\n; trailing comment of CONFIG\r\n\r\n[INFO]\r\nAccount=Jos\xE9\r\r\n[CONFIG]\r\n"
       "Sound=second copy\r\n" +
           tail},
      {"new section is appended, the last line gets its line end", "UPDATER", "Fin", "0",
       original + "\r\n[UPDATER]\r\nFin=0\r\n"},
      {"key of the last line without a line end", "last", "nolineend", "2", head + "[LAST]\r\nNoLineEnd=2"},
      {"new key after the last line without a line end", "LAST", "Other", "x",
       head + "[LAST]\r\nNoLineEnd=1\r\nOther=x\r\n"},
  };
  for (const auto& c : cases) {
    AppFolder app;
    WriteBytes(app / "Config/Account.ini", original);
    ASSERT_TRUE(WriteProfileString(c.section, c.key, c.value, "Config\\Account.ini")) << c.name;
    EXPECT_EQ(ReadBytes(app / "Config/Account.ini"), c.expected) << c.name;
    EXPECT_EQ(GetProfileString(c.section, c.key, "", "Config\\Account.ini"), c.value) << c.name;
    EXPECT_EQ(FolderNames(app / "Config"), std::vector<std::string>{"Account.ini"}) << c.name;
  }
}

TEST(ProfileTest, WritingToALineFeedFileAndAFirstLineKey) {
  AppFolder app;
  WriteBytes(app / "info.ini", "\xEF\xBB\xBFVersion=0.3\n[VERSION]\nVersion=0.3\n");
  ASSERT_TRUE(WriteProfileString("VERSION", "Version", "0.4", "info.ini"));
  EXPECT_EQ(ReadBytes(app / "info.ini"), "\xEF\xBB\xBFVersion=0.3\n[VERSION]\nVersion=0.4\n");
  ASSERT_TRUE(WriteProfileString("VERSION", "Build", "7", "info.ini"));
  EXPECT_EQ(ReadBytes(app / "info.ini"), "\xEF\xBB\xBFVersion=0.3\n[VERSION]\nVersion=0.4\nBuild=7\r\n");
  EXPECT_EQ(GetProfileString("VERSION", "Version", "", "info.ini"), "0.4");

  // A header on the marked first line keeps the mark when its key is edited.
  WriteBytes(app / "marked.ini", "\xEF\xBB\xBF[A]\r\nk=1\r\n");
  EXPECT_EQ(GetProfileString("A", "k", "", "marked.ini"), "1");
  ASSERT_TRUE(WriteProfileString("A", "k", "2", "marked.ini"));
  EXPECT_EQ(ReadBytes(app / "marked.ini"), "\xEF\xBB\xBF[A]\r\nk=2\r\n");
}

TEST(ProfileTest, RefusesNamesAndValuesThatWouldBreakTheFile) {
  AppFolder app;
  const std::string original = "[A]\r\nk=1\r\n";
  WriteBytes(app / "a.ini", original);
  const struct {
    std::string section, key, value;
  } refused[] = {
      {"A", "k", "1\r\n[B]\r\nx=2"},
      {"A", "k", "a\nb"},
      {"A", "k", std::string("a\0b", 3)},
      {"A", "k=j", "1"},
      {"A", "", "1"},
      {"", "k", "1"},
      {"A]", "k", "1"},
      {"A", "[k", "1"},
      {"A", ";k", "1"},
      {"A\n", "k", "1"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(WriteProfileString(r.section, r.key, r.value, "a.ini")) << r.section << "/" << r.key;
    EXPECT_EQ(ReadBytes(app / "a.ini"), original);
  }
}

TEST(ProfileTest, UnreadableFilesReadAsMissingAndAreNeverReplaced) {
  AppFolder app;
  // A folder in the file's place.
  std::filesystem::create_directories(app / "Config/Client.ini");
  EXPECT_EQ(GetProfileString("CONFIG", "Debug", "", "Config\\Client.ini"), "");
  EXPECT_FALSE(WriteProfileString("CONFIG", "Debug", "1", "Config\\Client.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(app / "Config/Client.ini"));

  // A pipe in the file's place must not block the reader.
  ASSERT_EQ(::mkfifo((app / "pipe.ini").c_str(), 0644), 0);
  EXPECT_EQ(GetProfileString("A", "k", "d", "pipe.ini"), "d");
  EXPECT_FALSE(WriteProfileString("A", "k", "1", "pipe.ini"));

  // No read permission (root reads anyway, so only checked for other users).
  WriteBytes(app / "locked.ini", "[A]\r\nk=secret\r\n");
  ::chmod((app / "locked.ini").c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(GetProfileString("A", "k", "", "locked.ini"), "");
    EXPECT_FALSE(WriteProfileString("A", "k", "new", "locked.ini"));
    ::chmod((app / "locked.ini").c_str(), 0644);
    EXPECT_EQ(ReadBytes(app / "locked.ini"), "[A]\r\nk=secret\r\n");

    WriteBytes(app / "readonly.ini", "[A]\r\nk=1\r\n");
    ::chmod((app / "readonly.ini").c_str(), 0444);
    EXPECT_EQ(GetProfileString("A", "k", "", "readonly.ini"), "1");
    EXPECT_FALSE(WriteProfileString("A", "k", "2", "readonly.ini"));
    EXPECT_EQ(ReadBytes(app / "readonly.ini"), "[A]\r\nk=1\r\n");
  }

  // A missing folder: the write fails and creates nothing.
  EXPECT_FALSE(WriteProfileString("A", "k", "1", "NoSuchFolder\\x.ini"));
  EXPECT_FALSE(std::filesystem::exists(app / "NoSuchFolder"));
}

TEST(ProfileTest, BinaryJunkNeverCrashesAndIsKept) {
  AppFolder app;
  std::mt19937 random(1234);
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>(random() & 0xFF));
  junk += "\n[R]\nkey=found\n";  // a readable tail after the junk
  WriteBytes(app / "junk.ini", junk);
  EXPECT_EQ(GetProfileString("nothing", "here", "", "junk.ini"), "");
  EXPECT_EQ(GetProfileString("R", "key", "", "junk.ini"), "found");
  ASSERT_TRUE(WriteProfileString("NEW", "k", "v", "junk.ini"));
  EXPECT_EQ(ReadBytes(app / "junk.ini"), junk + "[NEW]\r\nk=v\r\n");

  // Every prefix of a file, cut anywhere, reads without harm.
  const std::string ini = "[A]\r\nkey = \"v\"\r\n[B]\nx=1";
  for (size_t n = 0; n <= ini.size(); ++n) {
    WriteBytes(app / "cut.ini", ini.substr(0, n));
    std::string v = GetProfileString("A", "key", "", "cut.ini");
    EXPECT_TRUE(v.empty() || v == "v" || v == "\"" || v == "\"v") << n;
  }
}

TEST(ProfileTest, KeepsModeAndWritesThroughLinks) {
  AppFolder app;
  WriteBytes(app / "real.ini", "[A]\r\nk=1\r\n");
  ::chmod((app / "real.ini").c_str(), 0640);
  std::filesystem::create_symlink("real.ini", app / "link.ini");
  ASSERT_TRUE(WriteProfileString("A", "k", "2", "LINK.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(app / "link.ini"));
  EXPECT_EQ(ReadBytes(app / "real.ini"), "[A]\r\nk=2\r\n");
  struct stat st;
  ASSERT_EQ(::stat((app / "real.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ProfileTest, EmptyValuesAreWrittenAndReadAsTheDefault) {
  AppFolder app;
  ASSERT_TRUE(WriteProfileString("INFO", "Account", "", "c.ini"));
  ASSERT_TRUE(WriteProfileString("INFO", "Password", "", "c.ini"));
  EXPECT_EQ(ReadBytes(app / "c.ini"), "[INFO]\r\nAccount=\r\nPassword=\r\n");
  EXPECT_EQ(GetProfileString("INFO", "Account", "", "c.ini"), "");
  ASSERT_TRUE(WriteProfileString("INFO", "Account", "Bob", "c.ini"));
  ASSERT_TRUE(WriteProfileString("INFO", "Account", "", "c.ini"));
  EXPECT_EQ(ReadBytes(app / "c.ini"), "[INFO]\r\nAccount=\r\nPassword=\r\n");
}

// The new version is a new file renamed into place: a reader holding the
// old file (here a second link to it) never sees a half-written one.
TEST(ProfileTest, TheFileIsReplacedWhole) {
  AppFolder app;
  const std::string original = "[A]\r\nk=1\r\n";
  WriteBytes(app / "a.ini", original);
  std::filesystem::create_hard_link(app / "a.ini", app / "snapshot");
  ASSERT_TRUE(WriteProfileString("A", "k", "2", "a.ini"));
  EXPECT_EQ(ReadBytes(app / "snapshot"), original);
  EXPECT_EQ(ReadBytes(app / "a.ini"), "[A]\r\nk=2\r\n");

  if (::geteuid() != 0) {
    // A folder that cannot take the new file: the old file stays whole and
    // no temporary is left behind.
    ::chmod(app.Path().c_str(), 0555);
    EXPECT_FALSE(WriteProfileString("A", "k", "3", "a.ini"));
    ::chmod(app.Path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(app / "a.ini"), "[A]\r\nk=2\r\n");
    EXPECT_EQ(FolderNames(app.Path()), (std::vector<std::string>{"a.ini", "snapshot"}));
  }
}

TEST(ProfileTest, WriteOfTheSameValueLeavesTheFileAlone) {
  AppFolder app;
  WriteBytes(app / "a.ini", "[A]\r\nk=1\r\n");
  struct stat st1, st2;
  ::stat((app / "a.ini").c_str(), &st1);
  ASSERT_TRUE(WriteProfileString("a", "K", "1", "a.ini"));
  ::stat((app / "a.ini").c_str(), &st2);
  EXPECT_EQ(st1.st_ino, st2.st_ino);  // not replaced
  EXPECT_EQ(ReadBytes(app / "a.ini"), "[A]\r\nk=1\r\n");
}

// Files at the size cap: a read goes through the file once, a chunk at a
// time, and a write holds the file and its new version, whatever the file
// holds. (The cap is 16 MiB; a settings file is a few hundred bytes.)
TEST(ProfileTest, FilesAtTheCapCostAFewTimesTheirSizeAtMost) {
  AppFolder app;
  constexpr size_t kCap = size_t{16} << 20;
  struct Case {
    const char* label;
    std::string body;  // between the section line and the key line
  };
  const Case cases[] = {
      {"empty lines", std::string(kCap - 64, '\n')},
      {"one long line", std::string(kCap - 64, 'x')},
      {"short keys",
       [] {
         std::string b;
         b.reserve(kCap);
         for (int i = 0; b.size() < kCap - 64; ++i) b += std::to_string(i) + "=\n";
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string content = "[A]\r\n" + c.body + "\r\nlast=found\r\n";
    ASSERT_LT(content.size(), kCap);
    WriteBytes(app / "big.ini", content);
    const int64_t size = static_cast<int64_t>(content.size());

    std::string value;
    const auto read = testsupport::MeasureAllocations([&] { value = GetProfileString("a", "LAST", "", "big.ini"); });
    EXPECT_EQ(value, "found");
    EXPECT_LE(read.peakGrowth, 3 * size);

    bool written = false;
    std::string reason;
    const auto write =
        testsupport::MeasureAllocations([&] { written = WriteProfileString("A", "added", "1", "big.ini", &reason); });
    ASSERT_TRUE(written) << reason;
    EXPECT_LE(write.peakGrowth, 3 * size);
    EXPECT_EQ(GetProfileString("A", "added", "", "big.ini"), "1");
    RecordProperty(std::string(c.label) + " read/write peak bytes",
                   std::to_string(read.peakGrowth) + " / " + std::to_string(write.peakGrowth));
  }

  // Lines cut by the reader's chunks read as whole lines: a line end, a key
  // and an old Macintosh end across the 64 KiB boundary.
  const std::string head = "[S]\r\n";
  const std::string pad = ";" + std::string(65536 - 1 - head.size() - 1, 'p');
  WriteBytes(app / "edges.ini", head + pad + "\r\nk=v\r\n");  // "\r" last of the chunk, "\n" first of the next
  EXPECT_EQ(GetProfileString("S", "k", "", "edges.ini"), "v");
  WriteBytes(app / "edges.ini", head + pad + "\rk=mac\r");
  EXPECT_EQ(GetProfileString("S", "k", "", "edges.ini"), "mac");
  WriteBytes(app / "edges.ini", head + std::string(65520, ';') + "\r\nstraddling=whole\r\n");
  EXPECT_EQ(GetProfileString("S", "straddling", "", "edges.ini"), "whole");
  // The peaks above were checked only when measured.
  SKIP_WITHOUT_ALLOCATION_METER();
}

// What makes a file unreadable, and why a write failed, is said in words.
TEST(ProfileTest, ProblemsAndFailedWritesGiveTheSystemsReason) {
  AppFolder app;
  WriteBytes(app / "ok.ini", "[A]\r\nk=1\r\n");
  EXPECT_EQ(ProfileFileProblem("ok.ini"), "");
  EXPECT_EQ(ProfileFileProblem("missing.ini"), "");

  // 200 MB of settings (sparse): read as empty, never replaced, and said why.
  WriteBytes(app / "huge.ini", "[CONFIG]\r\nMusic=1\r\n");
  std::filesystem::resize_file(app / "huge.ini", 200u << 20);
  EXPECT_EQ(GetProfileString("CONFIG", "Music", "", "huge.ini"), "");
  EXPECT_NE(ProfileFileProblem("huge.ini").find("209715200 bytes"), std::string::npos)
      << ProfileFileProblem("huge.ini");
  std::string reason;
  EXPECT_FALSE(WriteProfileString("CONFIG", "Music", "0", "huge.ini", &reason));
  EXPECT_NE(reason.find("209715200 bytes"), std::string::npos) << reason;
  EXPECT_EQ(std::filesystem::file_size(app / "huge.ini"), 200u << 20);

  // A write that would take a file past the cap keeps it readable.
  WriteBytes(app / "full.ini", "[A]\r\n" + std::string((size_t{16} << 20) - 8, '\n'));
  EXPECT_FALSE(WriteProfileString("A", "key", "value", "full.ini", &reason));
  EXPECT_NE(reason.find("would grow past"), std::string::npos) << reason;
  EXPECT_EQ(std::filesystem::file_size(app / "full.ini"), (size_t{16} << 20) - 3);

  std::filesystem::create_directories(app / "folder.ini");
  EXPECT_EQ(ProfileFileProblem("folder.ini"), "not a regular file");

  EXPECT_FALSE(WriteProfileString("A", "k", "1", "NoSuchFolder\\x.ini", &reason));
  EXPECT_EQ(reason, std::strerror(ENOENT));

  // A disk that takes no more: the write fails with the system's reason and
  // the old file stays whole.
  WriteBytes(app / "ok.ini", "[A]\r\nk=1\r\n");
  bool written = true;
  {
    const testsupport::FileSizeLimit full(4);
    written = WriteProfileString("A", "k", "2", "ok.ini", &reason);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(reason, std::strerror(EFBIG));
  EXPECT_EQ(ReadBytes(app / "ok.ini"), "[A]\r\nk=1\r\n");
  EXPECT_EQ(FolderNames(app.Path()), (std::vector<std::string>{"folder.ini", "full.ini", "huge.ini", "ok.ini"}));
}

}  // namespace
