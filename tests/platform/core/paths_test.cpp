#include "platform/paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/text.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
using testsupport::AppFolder;
using testsupport::WriteBytes;

TEST(AppPathTest, DefaultsToTheExecutableFolder) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(ResolvePath(""), exe);
  EXPECT_EQ(AppPath().back() == '/', false);
  {
    AppFolder app;
    EXPECT_EQ(AppPath(), app.Path());
    SetAppPath(app.Path() + "///");
    EXPECT_EQ(AppPath(), app.Path());  // no trailing separator
  }
  EXPECT_EQ(ResolvePath(""), exe);
}

TEST(ResolvePathTest, MatchesExistingComponentsCaseBlind) {
  AppFolder app;
  WriteBytes(app / "Config/Client.ini", "x");
  WriteBytes(app / "Th\xC3\xA8mes/Th\xC3\xA8me_v2.5/Jeu/magasin.gif", "x");  // UTF-8 "Thèmes/Thème_v2.5"
  const std::string ini = app / "Config/Client.ini";
  const struct {
    std::string client;
    std::string disk;
  } cases[] = {
      {"Config\\Client.ini", ini},
      {"CONFIG\\client.INI", ini},
      {AppPath() + "\\Config\\Client.ini", ini},
      {AppPath() + "\\config\\CLIENT.ini", ini},
      {AppPath() + "/Config/Client.ini", ini},
      {"config//client.ini\\", ini},
      {".\\Config\\.\\Client.ini", ini},
      // Windows-1252 game text matches UTF-8 names on disk, accents case-blind.
      {AppPath() + "\\TH\xC8MES\\th\xE8me_V2.5\\jeu\\Magasin.GIF",
       app / "Th\xC3\xA8mes/Th\xC3\xA8me_v2.5/Jeu/magasin.gif"},
      // Missing components keep the given spelling, converted for the disk.
      {"config\\New\\F\xE9"
       "e.ini",
       app / "Config/New/F\xC3\xA9"
             "e.ini"},
      {"Maps\\map1.zqm", app / "Maps/map1.zqm"},
      {"", app.Path()},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.client), c.disk) << c.client;
}

TEST(ResolvePathTest, ProgramFolderWithNonAsciiName) {
  testsupport::TempFolder root;
  const std::string saved = ResolvePath("");
  for (const std::string name : {"Jeu \xC3\xA9t\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87"}) {  // "Jeu été", Chinese
    const std::string disk = root / name;
    WriteBytes(disk + "/Config/Client.ini", "[CONFIG]\r\nDebug=1\r\n");
    SetAppPath(disk);
    // AppPath() is game text: é becomes one byte, Chinese becomes "?"; either
    // way a path built from it resolves into the real folder.
    EXPECT_EQ(AppPath(), root.Path() + "/" + Utf8ToWin1252(name));
    EXPECT_EQ(ResolvePath(AppPath() + "\\config\\client.ini"), disk + "/Config/Client.ini");
    EXPECT_TRUE(FileExists(AppPath() + "\\Config\\Client.ini"));
  }
  SetAppPath(saved);
}

TEST(ResolvePathTest, ExactSpellingWinsThenTheLowestName) {
  AppFolder app;
  WriteBytes(app / "a.txt", "lower");
  WriteBytes(app / "A.TXT", "upper");
  EXPECT_EQ(ResolvePath("a.txt"), app / "a.txt");
  EXPECT_EQ(ResolvePath("A.TXT"), app / "A.TXT");
  EXPECT_EQ(ResolvePath("A.txt"), app / "A.TXT");  // 'A' sorts before 'a'
}

TEST(ResolvePathTest, StaysInsideTheProgramFolder) {
  AppFolder app;
  WriteBytes(app / "Music/song.mid", "x");
  EXPECT_EQ(ResolvePath("Music\\..\\..\\..\\etc\\passwd"), app / "etc/passwd");
  EXPECT_EQ(ResolvePath("..\\x"), app / "x");
  EXPECT_EQ(ResolvePath("Music\\sub\\..\\song.mid"), app / "Music/song.mid");
}

TEST(ResolvePathTest, NamesThatAreNotUtf8AreIgnored) {
  AppFolder app;
  WriteBytes(app / "\xE9t\xE9.txt", "latin-1 name on disk");
  // The client's "été.txt" is looked for as UTF-8; the Latin-1 name is not it.
  EXPECT_EQ(ResolvePath("\xC9T\xC9.txt"), app / "\xC3\x89T\xC3\x89.txt");
  EXPECT_FALSE(FileExists("\xC9T\xC9.txt"));
}

TEST(ResolvePathTest, AbsolutePathsOutsideTheProgramFolder) {
  AppFolder app;
  testsupport::TempFolder other;
  WriteBytes(other / "Data/File.txt", "x");
  EXPECT_EQ(ResolvePath(other.Path() + "/data/FILE.txt"), other / "Data/File.txt");
  // A folder whose name merely starts like the program folder is not under it.
  EXPECT_EQ(ResolvePath(AppPath() + "x\\y"), app.Path() + "x/y");
}

TEST(FileTest, ExistsAndMakeFolder) {
  AppFolder app;
  WriteBytes(app / "GFX/Tiles0.png", "x");
  EXPECT_TRUE(FileExists("gfx\\tiles0.PNG"));
  EXPECT_TRUE(FileExists(AppPath() + "\\GFX\\Tiles0.png"));
  EXPECT_FALSE(FileExists("GFX"));  // a folder is not a file
  EXPECT_FALSE(FileExists("GFX\\Tiles1.png"));
  EXPECT_TRUE(FolderExists("gfx"));
  EXPECT_FALSE(FolderExists("GFX\\Tiles0.png"));
  EXPECT_FALSE(FolderExists("Maps"));

  EXPECT_TRUE(MakeFolder("Maps"));
  EXPECT_TRUE(std::filesystem::is_directory(app / "Maps"));
  EXPECT_TRUE(MakeFolder("maps\\Cache\\Deep"));  // reuses "Maps"
  EXPECT_TRUE(std::filesystem::is_directory(app / "Maps/Cache/Deep"));
  EXPECT_FALSE(std::filesystem::exists(app / "maps"));
  EXPECT_TRUE(MakeFolder("GFX"));               // already there
  EXPECT_FALSE(MakeFolder("GFX\\Tiles0.png"));  // a file is in the way
}

}  // namespace
