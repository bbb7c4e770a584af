/*
 * Checks reading and writing of INI settings, the lookup of files in the program folder, and the
 * tables of default settings. Paths go in with backslashes, as the client spells them, while the
 * tests inspect the same files through std::filesystem under the fixture's folder. Reading never
 * reports a failure, it just gives an empty text; writing returns whether it worked and logs the
 * reason if not. The defaults are checked first as a list and then through the files written from
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "platform/log.h"
#include "engine_fixture.h"
#include "platform/paths.h"

using enginetest::EngineTest;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace {

// The application path has no trailing separator, so one is added here. The engine has to resolve
// the backslashes itself for the file to land in the folder the tests look in.
std::string Ini(const std::string& relative) { return platform::AppPath() + "\\" + relative; }

}  // namespace

TEST_F(EngineTest, MissingFileSectionOrKeyReadsEmptyAndCreatesNothing) {
  EXPECT_EQ(ReadIniValue("CONFIG", "Debug", Ini("Config\\Client.ini")), "");
  // Looking up a setting must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Config" / "Client.ini"));

  // A key with nothing after the equals sign reads the same as an absent one, so callers cannot
  // tell the two apart.
  WriteFile(Folder() / "Config" / "Client.ini", "[CONFIG]\r\nDebug=\r\nVersion=0.4\r\n");
  EXPECT_EQ(ReadIniValue("CONFIG", "Debug", Ini("Config\\Client.ini")), "");
  EXPECT_EQ(ReadIniValue("CONFIG", "Absent", Ini("Config\\Client.ini")), "");
  EXPECT_EQ(ReadIniValue("AUTRE", "Version", Ini("Config\\Client.ini")), "");
  // This read shows that the file is parsed at all, and that the value comes back without the
  // carriage return of its line ending.
  EXPECT_EQ(ReadIniValue("CONFIG", "Version", Ini("Config\\Client.ini")), "0.4");
}

TEST_F(EngineTest, WrittenValuesReadBackWithoutRegardToCase) {
  WriteIniValue("SERVER0", "Port", "4000", Ini("Config\\Serveur.ini"));
  // Both the section and the key are asked for in another case than they were written in.
  EXPECT_EQ(ReadIniValue("server0", "PORT", Ini("Config\\Serveur.ini")), "4000");
  // Values come back as stored: spaces inside kept, Windows-1252 bytes intact.
  WriteIniValue("SERVER0", "Name", "Serveur de l'\xC9t\xE9", Ini("Config\\Serveur.ini"));
  EXPECT_EQ(ReadIniValue("SERVER0", "Name", Ini("Config\\Serveur.ini")), "Serveur de l'\xC9t\xE9");
}

TEST_F(EngineTest, LongValuesAreReadCutTo254) {
  // 300 characters go in and the first 254 come back, with no error to tell the caller about the
  // lost 46.
  WriteIniValue("INFO", "Account", std::string(300, 'a'), Ini("Config\\Client.ini"));
  EXPECT_EQ(ReadIniValue("INFO", "Account", Ini("Config\\Client.ini")), std::string(254, 'a'));
}

TEST_F(EngineTest, FileExistsInAppFolderFindsOrdinaryFilesOnly) {
  WriteFile(Folder() / "Maps" / "map4.zqm", "x");
  WriteFile(Folder() / "Maps" / ".cache", "x");
  // A folder that looks like an image file, so a check of the name alone would wrongly find it.
  std::filesystem::create_directories(Folder() / "GFX" / "items.png");

  EXPECT_TRUE(FileExistsInAppFolder("maps\\map4.zqm"));  // the folder matched without regard to case
  // A leading backslash still means the program folder, not the root of the disk.
  EXPECT_TRUE(FileExistsInAppFolder("\\Maps\\map4.zqm"));
  EXPECT_FALSE(FileExistsInAppFolder("maps\\map5.zqm"));
  EXPECT_FALSE(FileExistsInAppFolder("Maps"));            // a folder
  EXPECT_FALSE(FileExistsInAppFolder("GFX\\items.png"));  // a folder with a file's name
  EXPECT_FALSE(FileExistsInAppFolder("Maps\\.cache"));    // hidden
  EXPECT_FALSE(FileExistsInAppFolder(""));
}

// Needs no fixture, since it only reads the table and touches no file.
TEST(IniSettingsTest, DefaultsAreListedInWritingOrder) {
  std::vector<std::string> keys;
  for (const IniSetting& s : IniDefaults(IniDefaultWhen::AccountFileMissing)) {
    keys.push_back(std::string(s.File) + "|" + std::string(s.Section) + "|" + std::string(s.Key) + "=" +
                   std::string(s.Default));
  }
  const std::vector<std::string> expected = {
      "Config\\Client.ini|INFO|Account=",
      "Config\\Client.ini|INFO|Password=",
      "Config\\Client.ini|CONFIG|WebSite=" + std::string(DefaultWebSite),
      "Config\\Client.ini|CONFIG|Version=0.4",
      "Config\\Client.ini|CREDIT|CreditLine1=",
      "Config\\Client.ini|CREDIT|CreditLine2=",
      "Config\\Client.ini|CREDIT|CreditLine3=",
      "Config\\Client.ini|CREDIT|CreditLine4=",
      "Config\\Client.ini|CREDIT|CreditLine5=",
      "Config\\Client.ini|CREDIT|CreditLine6=",
      "Config\\Client.ini|CREDIT|CreditLine7=",
      "Config\\Client.ini|CREDIT|CreditLine8=",
      "Config\\Client.ini|CREDIT|CreditLine9=",
      "Config\\Client.ini|CREDIT|CreditLine10=",
      "Config\\Client.ini|CREDIT|CreditLine11=",
      "Config\\Account.ini|CONFIG|SpeechBubbles=1",
      "Config\\Account.ini|CONFIG|NpcBar=1",
      "Config\\Account.ini|CONFIG|NPCName=1",
      "Config\\Account.ini|CONFIG|NPCDamage=1",
      "Config\\Account.ini|CONFIG|PlayerBar=1",
      "Config\\Account.ini|CONFIG|PlayerName=1",
      "Config\\Account.ini|CONFIG|PlayerDamage=1",
      "Config\\Account.ini|CONFIG|MapGrid=1",
      "Config\\Account.ini|CONFIG|Music=1",
      "Config\\Account.ini|CONFIG|Sound=1",
      "Config\\Account.ini|CONFIG|AutoScroll=1",
  };
  // Comparing whole vectors makes an added, missing or moved entry fail, not just a changed value.
  EXPECT_EQ(keys, expected);

  std::vector<std::string> server;
  for (const IniSetting& s : IniDefaults(IniDefaultWhen::ServerFileMissing)) {
    // The file name is left out of these lines; the next test covers it by reading the values back
    // from Serveur.ini.
    server.push_back(std::string(s.Section) + "|" + std::string(s.Key) + "=" + std::string(s.Default));
  }
  EXPECT_EQ(server, (std::vector<std::string>{"SERVER0|Name=Server 0", "SERVER0|IP=127.0.0.1", "SERVER0|Port=4000"}));
  EXPECT_TRUE(IniDefaults(IniDefaultWhen::Never).empty());
}

TEST_F(EngineTest, WritingDefaultsCreatesTheFiles) {
  WriteIniDefaults(IniDefaultWhen::AccountFileMissing);
  WriteIniDefaults(IniDefaultWhen::ServerFileMissing);
  EXPECT_EQ(ReadIniValue("CONFIG", "Version", Ini("Config\\Client.ini")), "0.4");
  EXPECT_EQ(ReadIniValue("CONFIG", "WebSite", Ini("Config\\Client.ini")), DefaultWebSite);
  EXPECT_EQ(ReadIniValue("CONFIG", "AutoScroll", Ini("Config\\Account.ini")), "1");
  EXPECT_EQ(ReadIniValue("SERVER0", "IP", Ini("Config\\Serveur.ini")), "127.0.0.1");
  // Keys come in the order written.
  const std::string account = ReadFile(Folder() / "Config" / "Account.ini");
  // Compares where each key first appears in the raw text, since reading values back would not
  // show their order.
  EXPECT_LT(account.find("SpeechBubbles"), account.find("MapGrid"));
  EXPECT_LT(account.find("MapGrid"), account.find("AutoScroll"));
}

// A setting that cannot be written leaves the client running; the caller
// learns it (so that nothing says "saved") and the log names the file and
// the system's reason.
TEST_F(EngineTest, FailedWritesAreReportedAndLoggedWithTheFileAndReason) {
  // The problem log outlives a single test, so it is emptied first for the count of one below to
  // hold.
  platform::ClearLoggedProblems();
  const std::string missingFolder = Ini("Absent\\Client.ini");
  // The Absent folder is never created, and writing a setting does not create it either, so the
  // write has to fail.
  EXPECT_FALSE(WriteIniValue("CONFIG", "Music", "1", missingFolder));
  // An ASSERT stops the test here if the log is empty, before the next line indexes into it.
  ASSERT_EQ(platform::LoggedProblems().size(), 1u);
  EXPECT_EQ(platform::LoggedProblems()[0],
            "cannot save the setting [CONFIG] Music in " + missingFolder + ": No such file or directory");

  EXPECT_TRUE(WriteIniValue("CONFIG", "Music", "1", Ini("Config\\Client.ini")));
  // The count is still one: a write that succeeds logs nothing and leaves the earlier entry in
  // place.
  EXPECT_EQ(platform::LoggedProblems().size(), 1u);
}
