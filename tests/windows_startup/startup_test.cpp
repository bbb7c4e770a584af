// Main: settings written at a first start, display options, the error box,
// the start-up log, tile sheets, folders and theme colours.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "protocol/client_tcp.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "startup_fixture.h"
#include "windows/frmServerChooser.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

using testsupport::FixtureLayout;

// Builds the text a settings or log file should hold. The last line gets its CR LF too, so {"a",
// "b"} gives "a\r\nb\r\n" and an empty list gives an empty string.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// True when a line of the log holds `text`.
bool Logged(const std::string& text) {
  for (const std::string& line : platform::LoggedProblems()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Takes the option boxes in one fixed order, so that two snapshots can be compared element by
// element. A box added to the panel has to be added here as well to be covered.
std::vector<int> OptionValues() {
  FrmTobrel& game = frmTobrel();
  std::vector<int> values;
  for (platform::CheckBox* box : {&game.chkbubblebar, &game.chknpcbar, &game.chknpcname, &game.chkplayerbar,
                                  &game.chkplayername, &game.chknpcdamage, &game.chkplayerdamage, &game.chkmusic,
                                  &game.chksound, &game.chkAutoScroll, &game.chknobj}) {
    values.push_back(box->Value());
  }
  return values;
}

// Leaving Account.ini out is what makes this a first start. Both files are compared as whole
// texts, so a default that is added, dropped or moved fails the test, not just a wrong value.
TEST_F(StartupTest, FirstStartWritesTheDefaultSettingsInOrder) {
  FixtureLayout layout;
  layout.accountIni = false;
  folder.LayOut(layout);
  NoServers();
  // Taken before Main runs; afterwards there would be no untouched state left to compare with.
  const std::vector<int> designed = OptionValues();

  EXPECT_FALSE(RunMain());
  EXPECT_TRUE(Boxes().empty());

  std::vector<std::string> client = {"[CONFIG]",    "Debug=0", "WebSite=" + std::string(DefaultWebSite),
                                     "Version=0.4", "[INFO]",  "Account=",
                                     "Password=",   "[CREDIT]"};
  for (int i = 1; i <= 11; ++i) client.push_back("CreditLine" + std::to_string(i) + "=");
  EXPECT_EQ(folder.ReadFile("Config/Client.ini"), Crlf(client));
  EXPECT_EQ(folder.ReadFile("Config/Account.ini"),
            Crlf({"[CONFIG]", "SpeechBubbles=1", "NpcBar=1", "NPCName=1", "NPCDamage=1", "PlayerBar=1", "PlayerName=1",
                  "PlayerDamage=1", "MapGrid=1", "Music=1", "Sound=1", "AutoScroll=1"}));
  // The boxes keep their designed states on a first start.
  EXPECT_EQ(OptionValues(), designed);
  EXPECT_EQ(frmsplash().ProgressTwips(), 255 + 1600);
  EXPECT_FALSE(frmsplash().Visible());
  EXPECT_EQ(SoundVolume, 100);
  EXPECT_EQ(MusicVolume, 100);
}

TEST_F(StartupTest, MissingServerListGetsTheDefaultServer) {
  folder.LayOut({.servers = {}});
  // The same address is expected in the [SERVER0] entry written by the start, and being the
  // loopback address it keeps the chooser's attempt on this machine.
  folder.SetIni("Config/IpConfig.ini", "IPCONFIG", "IP", "127.0.0.1");
  // (The chooser then tries 127.0.0.1:4000 for up to 3 s.)
  EXPECT_FALSE(RunMain());
  EXPECT_EQ(folder.ReadFile("Config/Serveur.ini"), Crlf({"[SERVER0]", "Name=Server 0", "IP=127.0.0.1", "Port=4000"}));
}

TEST_F(StartupTest, ExistingAccountIniSetsTheOptionBoxes) {
  folder.LayOut();
  NoServers();
  // The five values cover the ways a box is read: plain "0" and "1", "2" kept as the third check
  // state, " 0 " read in spite of its blanks, and an empty NomObjet taken as 0. An empty NpcBar,
  // by contrast, is an error (see the BadValues table).
  folder.SetIni("Config/Account.ini", "CONFIG", "NPCDamage", "0");
  folder.SetIni("Config/Account.ini", "CONFIG", "PlayerDamage", "1");
  folder.SetIni("Config/Account.ini", "CONFIG", "Music", "2");
  folder.SetIni("Config/Account.ini", "CONFIG", "AutoScroll", " 0 ");
  folder.SetIni("Config/Account.ini", "CONFIG", "NomObjet", "");
  const std::string clientBefore = folder.ReadFile("Config/Client.ini");

  EXPECT_FALSE(RunMain());
  EXPECT_TRUE(Boxes().empty());
  FrmTobrel& game = frmTobrel();
  EXPECT_EQ(game.chknpcdamage.Value(), 0);
  EXPECT_EQ(game.chkplayerdamage.Value(), 1);
  EXPECT_EQ(game.chkmusic.Value(), 2);
  EXPECT_EQ(game.chkAutoScroll.Value(), 0);
  EXPECT_EQ(game.chkbubblebar.Value(), 1);
  EXPECT_EQ(game.chknobj.Value(), 0);  // empty reads as 0
  // Client.ini is left alone when Account.ini exists.
  EXPECT_EQ(folder.ReadFile("Config/Client.ini"), clientBefore);
}

// One value to spoil in one settings file, with the error it must bring. The file is relative to
// the program folder, and number is the one shown in the box.
struct BadSetting {
  const char* file;
  const char* section;
  const char* key;
  const char* value;
  int number;
  // Null means that only the number and the fixed start and end of the message are checked; cause
  // is then not read and may be null too.
  const char* description;
  const char* cause;  // how the description names the file, key and value
};

// Each row gets its own fixture object, so program folder, dialog log and end codes start anew for
// every bad value.
class StartupErrorTest : public StartupTest, public ::testing::WithParamInterface<BadSetting> {};

// A bad value must end the program from inside Main, after one box and a complete shutdown. The
// prompt is checked in pieces: the fixed head with the number, the description followed by the
// program path, the cause just before the source, and the fixed tail.
TEST_P(StartupErrorTest, ShowsOneErrorBoxThenShutsDown) {
  const BadSetting& bad = GetParam();
  folder.LayOut();
  NoServers();
  folder.SetIni(bad.file, bad.section, bad.key, bad.value);

  EXPECT_TRUE(RunMain());
  // Must be fatal: front() on an empty log is undefined behaviour.
  ASSERT_EQ(Boxes().size(), 1u);
  const auto& box = Boxes().front();
  EXPECT_EQ(box.title, "Erreur");
  EXPECT_EQ(box.flags, platform::vbCritical);
  const std::string head = "Une erreur d'initialisation du logiciel s'est produite (Numéro de l'erreur : "_cp +
                           std::to_string(bad.number) + " Description : ";
  const std::string tail = "). Si le problème persiste veuillez contacter un administrateur."_cp;
  EXPECT_EQ(box.prompt.substr(0, head.size()), head);
  if (bad.description != nullptr) {
    const std::string description = std::string(bad.description) + " (" + platform::AppPath();
    EXPECT_EQ(box.prompt.substr(head.size(), description.size()), description);
    EXPECT_NE(box.prompt.find(std::string(bad.cause) + ") Source : "), std::string::npos) << box.prompt;
    // The log says the same.
    EXPECT_TRUE(Logged(bad.cause));
  }
  // Guards the subtraction below. With a prompt shorter than the tail the unsigned offset would
  // wrap round and substr would throw.
  ASSERT_GE(box.prompt.size(), tail.size());
  EXPECT_EQ(box.prompt.substr(box.prompt.size() - tail.size()), tail);
  EXPECT_EQ(endCodes, std::vector<int>{0});
  // The shutdown ran: it writes the updater's flag.
  EXPECT_EQ(ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"), "0");
}

// The rows cover a missing value, text in place of a number, a number the check box refuses (3,
// error 380) and two overflows. 256 is one more than a byte can hold, and 40000 is above 32767,
// the largest signed 16-bit number.
INSTANTIATE_TEST_SUITE_P(
    BadValues, StartupErrorTest,
    ::testing::Values(BadSetting{"Config/Account.ini", "CONFIG", "NpcBar", "", 13, "Type mismatch",
                                 "\\Config\\Account.ini [CONFIG] NpcBar: no value"},
                      BadSetting{"Config/Account.ini", "CONFIG", "Sound", "oui", 13, "Type mismatch",
                                 "\\Config\\Account.ini [CONFIG] Sound: the value \"oui\" is not a number"},
                      BadSetting{"Config/Account.ini", "CONFIG", "PlayerBar", "3", 380, nullptr, nullptr},
                      BadSetting{"Config/Client.ini", "CONFIG", "Debug", "256", 6, "Overflow",
                                 "\\Config\\Client.ini [CONFIG] Debug: the value \"256\" is out of range"},
                      BadSetting{"Themes/Bleu/Couleur.ini", "FOND", "V", "40000", 6, "Overflow",
                                 "\\Couleur.ini [FOND] V: the value \"40000\" is out of range"}));

TEST_F(StartupTest, ErrorBoxNamesNumberDescriptionAndSource) {
  folder.LayOut();
  NoServers();
  folder.SetIni("Config/Account.ini", "CONFIG", "NpcBar", "x");
  EXPECT_TRUE(RunMain());
  ASSERT_EQ(Boxes().size(), 1u);
  // A suffix on one of several adjacent literals applies to the whole joined literal, so the _cp
  // after "Type mismatch (" also covers the accented text before it. The same goes for the last
  // group.
  EXPECT_EQ(Boxes()[0].prompt,
            "Une erreur d'initialisation du logiciel s'est produite (Numéro de l'erreur : 13 Description : "
            "Type mismatch ("_cp +
                platform::AppPath() +
                "\\Config\\Account.ini [CONFIG] NpcBar: the value \"x\" is not a number) Source : Main). Si le "
                "problème persiste veuillez contacter un administrateur."_cp);
}

// Files that cannot be read or written name themselves and the system's
// reason in the error's description, so that the player can tell what to
// fix.
TEST_F(StartupTest, FileErrorsNameTheFileAndTheSystemsReason) {
  struct Case {
    const char* label;
    // Runs after LayOut and NoServers, so it damages a folder that is otherwise complete and the
    // error can only come from this one change.
    std::function<void(testsupport::FixtureFolder&)> spoil;
    int number;
    std::string description;
    // The name expected after "Source : ". Main is the default; the row about the server's port
    // overrides it, because that error is reported from the chooser.
    const char* source = "Main";
  };
  // In the second row 200u << 20 is 200 * 1048576 = 209715200 bytes, well over the limit of
  // 16777216 (16 * 1048576). The message must give both figures, so changing the limit means
  // changing this text.
  const Case cases[] = {
      {"port out of range in the server list",
       [](testsupport::FixtureFolder& f) {
         // NoServers has left a list without any server, so these two lines put back a single one
         // whose port no 32-bit integer can hold.
         f.SetIni("Config/Serveur.ini", "SERVER0", "IP", "127.0.0.1");
         f.SetIni("Config/Serveur.ini", "SERVER0", "PORT", "99999999999");
       },
       6,
       "Overflow (" + platform::AppPath() +
           "\\Config\\Serveur.ini [SERVER0] PORT: the value \"99999999999\" is out of range)",
       "frmServerChooser"},
      {"200 MB Account.ini",
       [](testsupport::FixtureFolder& f) { std::filesystem::resize_file(f.PathOf("Config/Account.ini"), 200u << 20); },
       13,
       "Type mismatch (" + platform::AppPath() +
           "\\Config\\Account.ini [CONFIG] SpeechBubbles: the file holds 209715200 bytes, more than the 16777216 a "
           "settings file may hold)"},
      // A program folder where the settings folder cannot be made (a file
      // of its name is in the way; a read-only folder gives its own reason).
      {"settings folder that cannot be made",
       [](testsupport::FixtureFolder& f) {
         // The folder has to go first, since a file cannot be created under the name of an
         // existing folder. The expected reason goes through strerror and so follows the system's
         // own wording.
         std::filesystem::remove_all(f.PathOf("Config"));
         f.WriteFile("Config", "not a folder");
       },
       76, "Path not found (" + platform::AppPath() + "\\Config: " + std::strerror(ENOTDIR) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rounds share one fixture. Without clearing the log and laying the folder out again, the
    // box and the damage of one case would carry over into the next.
    platform::headless::ClearDialogLog();
    folder.LayOut();
    NoServers();
    c.spoil(folder);
    EXPECT_TRUE(RunMain());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].prompt.find(" : " + std::to_string(c.number) + " Description : " + c.description +
                                     " Source : " + c.source + ")"),
              std::string::npos)
        << Boxes()[0].prompt;
    EXPECT_TRUE(Logged(c.description));
  }
}

// Comparing the whole file pins the order of the start-up steps as well as their wording. The
// second start must append, which gives sixteen lines.
TEST_F(StartupTest, DebugLogGetsEightQuotedLinesPerStart) {
  folder.LayOut({.debugLog = true});
  NoServers();
  const std::string eight =
      Crlf({"\"Initialisation client\"", "\"Initialisation Fmod.dll\"", "\"Chargement des curseurs\"",
            "\"Chargement des Tilsets\"", "\"Initialisation DirectX\"", "\"Vérification des dossiers\""_cp,
            "\"Chargement Account.ini / Client.ini\"", "\"Chargement Couleurs.ini\""});
  EXPECT_FALSE(RunMain());
  EXPECT_EQ(folder.ReadFile("Logs.txt"), eight);
  // The log only grows.
  EXPECT_FALSE(RunMain());
  EXPECT_EQ(folder.ReadFile("Logs.txt"), eight + eight);
}

// Of the values tried, "2" does not count as on, and neither an empty value nor text stops the
// start. The rounds share a folder, so a log written by one of them would also fail the later
// ones.
TEST_F(StartupTest, NoLogUnlessDebugIsOne) {
  folder.LayOut();
  NoServers();
  for (const char* value : {"0", "", "2", "oui"}) {
    folder.SetIni("Config/Client.ini", "CONFIG", "Debug", value);
    EXPECT_FALSE(RunMain()) << value;
    EXPECT_FALSE(folder.Exists("Logs.txt")) << value;
  }
}

TEST_F(StartupTest, StatusLineShowsTheFolderCheck) {
  folder.LayOut();
  NoServers();
  EXPECT_FALSE(RunMain());
  // Read after Main has returned, so this is the last text put in the label. The debug log shows
  // two more steps after the folder check; neither may change the caption.
  EXPECT_EQ(frmsplash().lblStatus.Caption(), "Vérification des dossiers..."_cp);
}

// present holds the numbers n of the Tiles<n>.png files to create; expected is the last sheet
// number the start should settle on.
struct SheetCase {
  std::vector<int> present;
  int expected;
};

class TileSheetTest : public StartupTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(TileSheetTest, CountsSheetsUpToTheFirstGap) {
  // Neither sheets nor pictures come from the layout, so the files written below are the only ones
  // the count can find.
  folder.LayOut({.tileSheets = 0, .pictures = false});
  NoServers();
  for (int n : GetParam().present) folder.WriteSheet("GFX/Tiles" + std::to_string(n) + ".png", 1, 1);
  EXPECT_FALSE(RunMain());
  EXPECT_EQ(LastTileSheet, GetParam().expected);
  EXPECT_EQ(TileSheetSurfaces.LBound(), 0);
  // The arrays start at 0, so an expected 0 still leaves one slot, whether Tiles0.png exists or
  // there is no sheet at all.
  EXPECT_EQ(TileSheetSurfaces.UBound(), GetParam().expected);
  EXPECT_EQ(TileSheetLoaded.UBound(), GetParam().expected);
}

// Both ends are included: Range(0, 21) gives 22 numbers. With from above to the result is empty.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// Counting starts at 0 and stops at the first gap: without sheet 4, sheet 5 is not reached and the
// result is 3, and {1, 2} gives 0 because sheet 0 is missing. Sheets 0 to 21 give 20, the highest
// number the count goes to.
INSTANTIATE_TEST_SUITE_P(Sheets, TileSheetTest,
                         ::testing::Values(SheetCase{{0, 1, 2, 3, 5}, 3}, SheetCase{{}, 0}, SheetCase{{1, 2}, 0},
                                           SheetCase{Range(0, 21), 20}, SheetCase{{0}, 0}));

TEST_F(StartupTest, CreatesMissingFoldersAndRespectsFilesAndCase) {
  folder.LayOut({.pictures = false, .sounds = false});
  NoServers();
  folder.Remove("Maps");
  folder.Remove("Music");
  folder.Remove("SFX");
  folder.MakeFolder("maps");                  // present in another case
  folder.WriteFile("Music", "not a folder");  // a file of that name counts as present
  EXPECT_FALSE(RunMain());
  namespace fs = std::filesystem;
  // Holds only on a file system that tells upper from lower case; elsewhere "Maps" would find the
  // "maps" made above.
  EXPECT_FALSE(fs::exists(folder.PathOf("Maps")));
  EXPECT_TRUE(fs::is_regular_file(folder.PathOf("Music")));
  for (const char* name : {"GFX", "SFX", "Flashs", "Videos"}) {
    EXPECT_TRUE(fs::is_directory(folder.PathOf(name))) << name;
  }
}

TEST_F(StartupTest, ThemeColoursReachPanelsBoxesAndLoadingWindow) {
  folder.LayOut();
  NoServers();
  // Only the red part is changed, so green and blue keep their 110 and 210 in the check at the
  // end. A value over 255 is cut down here, while 40000 in the BadValues table is an overflow
  // error.
  folder.SetIni("Themes/Bleu/Couleur.ini", "BARE", "R", "300");
  EXPECT_FALSE(RunMain());
  const int32_t panel = platform::RGB(214, 226, 240);
  FrmTobrel& game = frmTobrel();
  for (platform::Widget* w :
       std::vector<platform::Widget*>{&game.Picture9, &game.Picture8, &game.picInv3, &game.itmDesc, &game.picWhosOnline,
                                      &game.picGuildAdmin, &game.picGuild, &game.picEquip, &game.picPlayerSpells,
                                      &game.picOptions, &game.chknobj, &game.chkmusic, &game.chkbubblebar}) {
    EXPECT_EQ(w->BackColor(), panel);
  }
  EXPECT_EQ(frmsplash().BackColor(), panel);
  EXPECT_EQ(frmsplash().Shape1.FillColor(), platform::RGB(255, 110, 210));  // 300 counts as 255
}

TEST_F(StartupTest, EscapeOnTheLoadingWindowAbandonsAStalledTransfer) {
  folder.LayOut();
  NoServers();
  EXPECT_FALSE(RunMain());
  testsupport::ScriptedServer server;
  frmTobrel().Socket.RemoteHost = testsupport::ScriptedServer::kHost;
  frmTobrel().Socket.RemotePort = server.Port();
  ASSERT_TRUE(OpenConnection());
  ASSERT_TRUE(server.WaitForClient());
  // The flags are set by hand to imitate a session stuck in a transfer. MapLoading matters most:
  // ShutdownClient does nothing while it is set, so if Escape left it on, the player could not
  // quit afterwards.
  MapLoading = true;
  SessionActive = true;
  ConnectAttemptActive = true;
  frmsplash().Show();
  platform::headless::PressKey(frmsplash(), platform::vbKeyEscape);
  EXPECT_FALSE(IsSocketConnected());
  EXPECT_FALSE(MapLoading);
  EXPECT_FALSE(SessionActive);
  EXPECT_FALSE(ConnectAttemptActive);
  EXPECT_FALSE(platform::FormIsLoaded<FrmSplash>());
  // Seen from the server's side, which shows that the connection was really closed and not merely
  // marked as closed in the client.
  EXPECT_TRUE(server.WaitForClientClose());
  // The player can quit afterwards.
  EXPECT_TRUE(Ends([] { ShutdownClient(); }));
}

TEST_F(StartupTest, OtherKeysOnTheLoadingWindowDoNothing) {
  folder.LayOut();
  NoServers();
  EXPECT_FALSE(RunMain());
  frmsplash().Show();
  platform::headless::PressKey(frmsplash(), platform::vbKeyA);
  EXPECT_TRUE(platform::FormIsLoaded<FrmSplash>());
}

// The wildcard is not expanded: "*.mid" would match song.mid, yet the answer is false. The name
// starting with a dot counts as hidden, and a folder is not taken for a file.
TEST_F(StartupTest, FileExistsAtPathTakesOrdinaryFilesOnly) {
  folder.WriteFile("Music/song.mid", "x");
  folder.WriteFile("Music/.hidden.mid", "x");
  const std::string base = platform::AppPath();
  EXPECT_TRUE(FileExistsAtPath(base + "\\Music\\song.mid"));
  EXPECT_FALSE(FileExistsAtPath(base + "\\Music\\.hidden.mid"));
  EXPECT_FALSE(FileExistsAtPath(base + "\\Music"));
  EXPECT_FALSE(FileExistsAtPath(base + "\\Music\\*.mid"));
  EXPECT_FALSE(FileExistsAtPath(""));
}

}  // namespace

namespace {

TEST_F(StartupTest, CursorFilesBecomeTheGameWindowsCursorIcoWinning) {
  folder.LayOut();
  NoServers();
  const platform::Pixel red = platform::MakePixel(255, 0, 0);
  const platform::Pixel blue = platform::MakePixel(0, 0, 255);
  folder.WriteIcon("GFX/curseur.cur", 32, red, true);
  EXPECT_FALSE(RunMain());
  ASSERT_TRUE(frmTobrel().MouseIcon);
  EXPECT_EQ(frmTobrel().MousePointer(), platform::vbCustom);
  // The mask drops the top byte, so only the three colour bytes are compared.
  EXPECT_EQ(frmTobrel().MouseIcon->GetPixel(5, 5) & 0xFFFFFF, red);

  // The .cur file is still there for this second start, so a blue pixel shows that the .ico is
  // preferred and not just the only file left.
  folder.WriteIcon("GFX/curseur.ico", 32, blue, false);
  EXPECT_FALSE(RunMain());
  ASSERT_TRUE(frmTobrel().MouseIcon);
  EXPECT_EQ(frmTobrel().MouseIcon->GetPixel(5, 5) & 0xFFFFFF, blue);
}

TEST_F(StartupTest, NoCursorFileKeepsTheDefaultPointerAndDamagedOneIsAnError) {
  folder.LayOut();
  NoServers();
  EXPECT_FALSE(RunMain());
  EXPECT_FALSE(frmTobrel().MouseIcon);
  EXPECT_NE(frmTobrel().MousePointer(), platform::vbCustom);

  folder.WriteFile("GFX/curseur.cur", "not a cursor");
  // The damaged file is the only change since the first start, which passed, so the single box
  // must come from it. A missing cursor is normal; an unreadable one ends the start.
  EXPECT_TRUE(RunMain());
  ASSERT_EQ(Boxes().size(), 1u);
  // The blanks on both sides make sure that 481 is the whole number and not part of a longer one.
  EXPECT_NE(Boxes()[0].prompt.find(" : 481 "), std::string::npos) << Boxes()[0].prompt;
}

TEST_F(StartupTest, ShutdownReleasesGraphicsAndMusicThenEnds) {
  folder.LayOut();
  NoServers();
  EXPECT_FALSE(RunMain());
  // Graphics and a playing stream are set up first, because the release checks below would prove
  // nothing if there were nothing to release.
  StartGraphics();
  ASSERT_TRUE(DirectDrawObject.Created);
  ASSERT_FALSE(SpritesSurface.IsEmpty());
  PlayMusic("theme.wav");
  ASSERT_NE(CurrentStream, 0);
  // From here on the log holds only what the shutdown itself does.
  platform::ClearSoundCallLog();

  // Nothing at all while a map is loading.
  MapLoading = true;
  // False means that ShutdownClient came back without ending the program. The objects still in use
  // and the missing Updater.ini show that it stopped before its first step.
  EXPECT_FALSE(Ends([] { ShutdownClient(); }));
  EXPECT_TRUE(DirectDrawObject.Created);
  EXPECT_NE(CurrentStream, 0);
  EXPECT_FALSE(folder.Exists("Config/Updater.ini"));

  MapLoading = false;
  EXPECT_TRUE(Ends([] { ShutdownClient(); }));
  EXPECT_FALSE(DirectDrawObject.Created);
  EXPECT_TRUE(SpritesSurface.IsEmpty());
  EXPECT_EQ(CurrentStream, 0);
  std::vector<std::string> actions;
  for (const platform::SoundCall& call : platform::SoundCallLog()) actions.push_back(call.action);
  // The order counts: the stream is stopped before it is closed.
  EXPECT_EQ(actions, (std::vector<std::string>{"StopStream", "CloseStream"}));
  EXPECT_EQ(folder.ReadFile("Config/Updater.ini"), "[UPDATER]\r\nFin=0\r\n");
}

}  // namespace
