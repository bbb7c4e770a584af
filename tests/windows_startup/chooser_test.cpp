// The server chooser's probe against scripted servers, the "serverresults"
// answer with its version check and updater start, and the quit paths.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modMain.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "startup_fixture.h"
#include "windows/frmMainMenu.h"
#include "windows/frmSand.h"
#include "windows/frmServerChooser.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

using testsupport::FixtureLayout;
using testsupport::FixtureServer;
using testsupport::ScriptedServer;

// Reads the Fin value from the current program folder. An ending through the client's own shutdown
// is recognised by "0" here, while a start of the updater leaves no such file at all.
std::string UpdaterFlag() { return ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"); }

// Follows the plain path from probe to welcome window: the folder and the server both say 2.5, so
// no update starts, and the count 12 from the answer must reach the label.
TEST_F(StartupTest, OneServerOnlineShowsItsPlayerCount) {
  ScriptedServer server;
  folder.LayOut({.servers = {{"Kavren", ScriptedServer::kHost, server.Port()}}, .version = "2.5"});
  AnswerServerResults(server, 12, "2.5");

  // False means that the program did not end during start-up; the tests that expect an exit get
  // true and find a code in endCodes.
  EXPECT_FALSE(RunMain());
  // The field is the server's position in the list, counted from 0; the test with two servers sees
  // "1" at the second.
  EXPECT_EQ(server.ExpectPacket("serverresults"), std::vector<std::string>{"0"});
  EXPECT_EQ(server.ExpectPacket("verifclient"), std::vector<std::string>{std::to_string(ClientCheckCode)});
  // Start-up asks for the sprite settings once the chooser is done.
  EXPECT_EQ(server.ExpectPacket("PICVALUE"), std::vector<std::string>{});

  FrmServerChooser& chooser = frmServerChooser();
  EXPECT_TRUE(chooser.Visible());
  EXPECT_TRUE(chooser.lab_ON.Visible());
  EXPECT_EQ(chooser.lab_ON.Caption(), "Serveur en ligne !");
  EXPECT_FALSE(chooser.lab_off.Visible());
  EXPECT_FALSE(chooser.Label3.Visible());
  EXPECT_EQ(chooser.lab_info.Caption(), "Actuellement, 12 joueur(s) connecté(s)."_cp);
  EXPECT_TRUE(chooser.LabelOk.Enabled());
  // The flag is down once the answer has been handled, which is what separates a finished probe
  // from one still waiting.
  EXPECT_FALSE(AwaitingServerAnswer);
  EXPECT_EQ(chooser.Opacity(), 220);
  EXPECT_EQ(chooser.ColourKey(), platform::RGB(255, 150, 150));
  ASSERT_TRUE(chooser.GetPicture());
  // One pixel is enough to tell that the window carries the fixture's own picture. The assertion
  // before it stops the test if there is no picture to read.
  EXPECT_EQ(chooser.GetPicture()->GetPixel(150, 40), testsupport::kChooserPanel);
  EXPECT_TRUE(Boxes().empty());

  // OK points the socket at the first server and shows the welcome window.
  platform::headless::Click(chooser.LabelOk);
  // OK has unloaded the chooser, so the test asks by type and no longer uses the reference taken
  // above.
  EXPECT_FALSE(platform::FormIsLoaded<FrmServerChooser>());
  EXPECT_TRUE(frmSand().Visible());
  ASSERT_TRUE(frmSand().GetPicture());
  EXPECT_EQ(frmSand().GetPicture()->GetPixel(24, 24), testsupport::kWelcomePanel);
  // Beside the title window, not hidden behind it.
  const FrmSand& sand = frmSand();
  const FrmMainMenu& menu = frmMainMenu();
  // Compares vertical extents only: one window has to end before the other begins, so a shared
  // edge already counts as a failure.
  EXPECT_TRUE(sand.Top() + sand.Height() < menu.Top() || sand.Top() > menu.Top() + menu.Height())
      << sand.Top() << "+" << sand.Height() << " against " << menu.Top() << "+" << menu.Height();
  // Centred with whole-number division: on a screen 1024 wide, a window 401 wide would stand at
  // 311.
  EXPECT_EQ(sand.Left(), (platform::ScreenWidth() - sand.Width()) / 2);
  EXPECT_EQ(frmTobrel().Socket.RemoteHost, ScriptedServer::kHost);
  EXPECT_EQ(frmTobrel().Socket.RemotePort, server.Port());
  // OK stores the address and port but leaves the socket unconnected.
  EXPECT_FALSE(IsSocketConnected());
  EXPECT_TRUE(endCodes.empty());
}

// The servers are probed in list order and share one set of labels. The first answer turns the
// online label on, and the second server's failure then replaces only the information text.
TEST_F(StartupTest, SecondServerOfflineWritesRetryOverTheFirstAnswer) {
  ScriptedServer server;
  const int32_t closed = ClosedPort();
  folder.LayOut({.servers = {{"A", ScriptedServer::kHost, server.Port()}, {"B", ScriptedServer::kHost, closed}}});
  AnswerServerResults(server, 7, "2.5");

  EXPECT_FALSE(RunMain());
  EXPECT_EQ(server.ExpectPacket("serverresults"), std::vector<std::string>{"0"});
  FrmServerChooser& chooser = frmServerChooser();
  EXPECT_TRUE(chooser.lab_ON.Visible());
  EXPECT_FALSE(chooser.lab_off.Visible());
  // The offline caption is written even though its label stays hidden behind the first server's
  // success.
  EXPECT_EQ(chooser.lab_off.Caption(), "Serveur hors-ligne...");
  EXPECT_EQ(chooser.lab_info.Caption(), "Merci de ré-essayer plus tard."_cp);

  // OK still goes to the first server.
  platform::headless::Click(chooser.LabelOk);
  EXPECT_TRUE(frmSand().Visible());
  EXPECT_EQ(frmTobrel().Socket.RemotePort, server.Port());
}

// The folder says 2.4 and the server 2.5, so the client announces the update, starts the updater
// and ends with code 0 inside RunMain.
TEST_F(StartupTest, VersionMismatchStartsTheUpdaterAndEnds) {
  ScriptedServer server;
  folder.LayOut({.servers = {{"Kavren", ScriptedServer::kHost, server.Port()}}, .version = "2.4"});
  // The shell creates the file before pwd writes to it: the whole line
  // appears under its name at once.
  folder.WriteScript("Norv", "pwd > norv-ran.tmp && mv norv-ran.tmp norv-ran.txt");
  AnswerServerResults(server, 3, "2.5");

  EXPECT_TRUE(RunMain());
  EXPECT_EQ(endCodes, std::vector<int>{0});
  // Stops here if the count is wrong, because the next lines index the list.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "Une nouvelle mise à jour est disponible !\r\nLancement de l'updater..."_cp);
  EXPECT_EQ(Boxes()[0].flags, platform::vbOKOnly);
  EXPECT_EQ(server.ExpectPacket("serverresults"), std::vector<std::string>{"0"});
  EXPECT_EQ(server.ExpectPacket("verifclient"), std::vector<std::string>{std::to_string(ClientCheckCode)});
  // The updater ran in the program folder; the client's own shutdown did not.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kPatienceMs);
  // The updater is a process of its own and may still be running when RunMain returns, so its file
  // is polled every 10 ms until the deadline.
  while (!folder.Exists("norv-ran.txt") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(folder.Exists("norv-ran.txt"));
  // The path is made canonical because the temporary folder may be reached through a symbolic
  // link, and pwd closes its line with a newline.
  EXPECT_EQ(folder.ReadFile("norv-ran.txt"), std::filesystem::canonical(folder.Root()).string() + "\n");
  // The client's own shutdown would have left its flag in this file, so its absence shows that
  // this exit went another way.
  EXPECT_FALSE(folder.Exists("Config/Updater.ini"));
  // The program ended while the answer was still being handled, so the flag was never lowered.
  EXPECT_TRUE(AwaitingServerAnswer);
}

// No updater script is written here, so the start fails after the notice. Two error boxes follow
// it, and the client ends through its ordinary shutdown, which leaves the flag "0".
TEST_F(StartupTest, VersionMismatchWithoutUpdaterIsAnError) {
  ScriptedServer server;
  folder.LayOut({.servers = {{"Kavren", ScriptedServer::kHost, server.Port()}}, .version = ""});
  AnswerServerResults(server, 3, "2.5");

  EXPECT_TRUE(RunMain());
  ASSERT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(Boxes()[1].title, "Erreur");
  // Error 53 is Visual Basic's "File not found". The surrounding spaces keep the search from
  // matching a longer number such as 530.
  EXPECT_NE(Boxes()[1].prompt.find(" : 53 "), std::string::npos) << Boxes()[1].prompt;
  // The last box names the packet whose handling failed.
  EXPECT_NE(Boxes()[2].prompt.find("serverresults"), std::string::npos) << Boxes()[2].prompt;
  EXPECT_EQ(UpdaterFlag(), "0");
}

TEST_F(StartupTest, QuitLabelEndsTheClientWhileWaitingForAnAnswer) {
  ScriptedServer server;  // accepts, never answers
  folder.LayOut({.servers = {{"Mute", ScriptedServer::kHost, server.Port()}}});
  // The packet-end byte shows that a whole request has arrived, so the click falls while the
  // client is waiting for the answer.
  WhenReady([&server] { return server.Unread().find('\xED') != std::string::npos; },
            [] {
              // A transfer left unfinished must not keep the player in.
              MapLoading = true;
              platform::headless::Click(frmServerChooser().Label2);
            });
  EXPECT_TRUE(RunMain());
  EXPECT_EQ(endCodes, std::vector<int>{0});
  EXPECT_EQ(UpdaterFlag(), "0");
  // Quitting has to lower the flag that was raised just before the click.
  EXPECT_FALSE(MapLoading);
}

// With no server online the first OK only apologises and the second one ends the client, so the
// chooser must remember the first click.
TEST_F(StartupTest, OkTwiceWithNoServerOnlineEndsTheClient) {
  folder.LayOut();
  NoServers();
  EXPECT_FALSE(RunMain());
  FrmServerChooser& chooser = frmServerChooser();
  // Without [SERVER0] the probe ends at once and nothing is written.
  EXPECT_TRUE(chooser.Label3.Visible());
  EXPECT_TRUE(chooser.lab_off.Visible());
  EXPECT_EQ(chooser.lab_off.Caption(), "");

  // The OK zone shows the hand and sounds before it acts.
  EXPECT_EQ(chooser.LabelOk.MousePointer(), platform::vbHandPointer);
  // Raised before both clicks, so the second one has to end the client although a transfer seems
  // to be under way.
  MapLoading = true;
  // Emptied so that a sound found below belongs to this click and not to start-up.
  platform::ClearSoundCallLog();
  EXPECT_FALSE(Ends([&] { platform::headless::Click(chooser.LabelOk); }));
  EXPECT_EQ(chooser.lab_info.Caption(), "Désolé mais le serveur est actuellement hors-ligne."_cp);
  bool bip = false;
  for (const platform::SoundCall& call : platform::SoundCallLog()) {
    // Compares the end of the path only, so the folder the sound was loaded from does not matter.
    bip = bip || (call.action == "PlaySample" && call.file.ends_with("bip.wav"));
  }
  EXPECT_TRUE(bip);
  EXPECT_TRUE(endCodes.empty());
  EXPECT_TRUE(Ends([&] { platform::headless::Click(chooser.LabelOk); }));
  EXPECT_EQ(endCodes, std::vector<int>{0});
}

// Nothing listens on the port, so the only probe fails and no earlier answer leaves the online
// label showing. OK is enabled again even so.
TEST_F(StartupTest, UnreachableServerLeavesTheChooserOffline) {
  folder.LayOut({.servers = {{"Down", ScriptedServer::kHost, ClosedPort()}}});
  EXPECT_FALSE(RunMain());
  FrmServerChooser& chooser = frmServerChooser();
  EXPECT_TRUE(chooser.lab_off.Visible());
  EXPECT_FALSE(chooser.lab_ON.Visible());
  EXPECT_EQ(chooser.lab_off.Caption(), "Serveur hors-ligne...");
  EXPECT_EQ(chooser.lab_info.Caption(), "Merci de ré-essayer plus tard."_cp);
  EXPECT_TRUE(chooser.LabelOk.Enabled());
}

// The server accepts and reads the request, then closes. The close itself has to end the wait, or
// RunMain would go on expecting an answer.
TEST_F(StartupTest, ServerThatHangsUpDoesNotKeepTheChooserWaiting) {
  ScriptedServer server;
  folder.LayOut({.servers = {{"Rude", ScriptedServer::kHost, server.Port()}}});
  // Hanging up only after the complete request makes the close hit the wait for an answer and not
  // the connecting stage.
  WhenReady([&server] { return server.Unread().find('\xED') != std::string::npos; },
            [&server] { server.CloseClient(); });
  EXPECT_FALSE(RunMain());
  FrmServerChooser& chooser = frmServerChooser();
  EXPECT_FALSE(AwaitingServerAnswer);
  EXPECT_TRUE(chooser.LabelOk.Enabled());
  EXPECT_TRUE(chooser.lab_off.Visible());
  EXPECT_EQ(chooser.lab_info.Caption(), "Merci de ré-essayer plus tard."_cp);
}

// The second server takes the request and hangs up without answering. The
// chooser goes on as if it had never answered: no box, no title window until
// OK, and OK still leads to the first server, where the login then goes.
TEST_F(StartupTest, ServerHangingUpDuringTheProbeLeavesTheChooserInCharge) {
  ScriptedServer first;
  ScriptedServer rude;
  folder.LayOut({.servers = {{"A", ScriptedServer::kHost, first.Port()}, {"B", ScriptedServer::kHost, rude.Port()}}});
  AnswerServerResults(first, 4, "2.5");
  WhenReady([&rude] { return rude.Unread().find('\xED') != std::string::npos; }, [&rude] { rude.CloseClient(); });
  // Whatever the probe does, the title window stays away until OK.
  bool titleSeenEarly = false;
  // Runs while events are pumped, so it also catches a title window that appears briefly and is
  // gone before RunMain returns. The loaded check comes first because calling the form's accessor
  // would load it.
  const platform::EventSourceId watch = platform::AddEventSource([&titleSeenEarly] {
    const bool title = platform::FormIsLoaded<FrmMainMenu>() && frmMainMenu().Visible();
    titleSeenEarly = titleSeenEarly || (title && platform::FormIsLoaded<FrmServerChooser>());
  });

  EXPECT_FALSE(RunMain());
  // Waits for the closing to finish and then pumps another 100 ms, so that a late reaction to the
  // hang-up happens before the checks.
  ASSERT_TRUE(rude.WaitForClientClose());
  testsupport::PumpFor(100);
  // The watcher refers to a local variable and must be gone before this test returns.
  platform::RemoveEventSource(watch);
  EXPECT_FALSE(titleSeenEarly);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(platform::FormIsLoaded<FrmMainMenu>() && frmMainMenu().Visible());
  FrmServerChooser& chooser = frmServerChooser();
  EXPECT_TRUE(chooser.Visible());
  EXPECT_TRUE(chooser.LabelOk.Enabled());
  // The online label is left from the first server's answer, while the text below it comes from
  // the second server's failure.
  EXPECT_TRUE(chooser.lab_ON.Visible());
  EXPECT_EQ(chooser.lab_info.Caption(), "Merci de ré-essayer plus tard."_cp);
  EXPECT_EQ(first.ExpectPacket("serverresults"), std::vector<std::string>{"0"});
  EXPECT_FALSE(first.ExpectPacket("verifclient").empty());
  EXPECT_EQ(rude.ExpectPacket("serverresults"), std::vector<std::string>{"1"});

  platform::headless::Click(chooser.LabelOk);
  EXPECT_TRUE(frmMainMenu().Visible());
  EXPECT_TRUE(Boxes().empty());
  frmMainMenu().txtName.SetText("demo");
  frmMainMenu().txtPassword.SetText("secret");
  platform::headless::Click(frmMainMenu().picConnect);
  const std::vector<std::string> login = first.ExpectPacket("logination");
  ASSERT_FALSE(login.empty());
  EXPECT_EQ(login[0], "demo");
  // The single connection is the probe's; a login sent to this server would have made it two.
  EXPECT_EQ(rude.ConnectionCount(), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(endCodes.empty());
}

// After the probe the connection stays open until OK is pressed, so the server can cut it here.
// The close must lower the flag, after which an ordinary shutdown is expected to end the program.
TEST_F(StartupTest, DroppedConnectionClearsAStaleMapLoadingFlag) {
  ScriptedServer server;
  folder.LayOut({.servers = {{"Kavren", ScriptedServer::kHost, server.Port()}}});
  AnswerServerResults(server, 1, "2.5");
  EXPECT_FALSE(RunMain());
  ASSERT_TRUE(IsSocketConnected());
  MapLoading = true;     // a transfer under way...
  server.CloseClient();  // ...cut off by the server
  // True means the flag fell while events were pumped; false would mean that the patience ran out.
  EXPECT_TRUE(testsupport::PumpUntil([] { return !MapLoading; }));
  EXPECT_TRUE(Ends([] { ShutdownClient(); }));
}

// In the game, the server hangs up in the middle of a map change. The
// player is thanked while the loading window says the game data goes, and
// only after the box does the client end.
TEST_F(StartupTest, AHangUpDuringAMapChangeInTheGameThanksThePlayerThenEnds) {
  ScriptedServer server;
  folder.LayOut({.servers = {{"Kavren", ScriptedServer::kHost, server.Port()}}});
  AnswerServerResults(server, 1, "2.5");
  EXPECT_FALSE(RunMain());
  ASSERT_TRUE(IsSocketConnected());
  server.SendPacket("loginok", {"1"});
  server.SendPacket("maxinfo", {"Kavren", "10", "10", "10", "1", "1", "2", "10", "4", "4", "1", "99", "1", "1"});
  server.SendPacket("ingame");
  // The map change comes once the game runs (packets that arrived with
  // "ingame" would wait for its loop to end).
  server.Gate();
  server.SendPacket("checkformap", {"1", "4"});
  server.SendPacket("mapdatas", {"1", "Nouvelle carte", "4", "0", "0", "0", "0", "0", "Aucune", "1", "2", "2", "0"});
  // The two hooks run in sequence: the first releases the held map packets once the session is
  // active, the second hangs up only when those packets have raised MapLoading. Closing earlier
  // would test a different moment.
  WhenReady([] { return SessionActive; }, [&server] { server.OpenGate(); });
  WhenReady([] { return SessionActive && MapLoading; }, [&server] { server.CloseClient(); });
  // What the player sees while the box is open.
  responder->Answer(platform::vbOK, 5);
  // The starting values are the opposite of what is expected, so a hook that never ran cannot pass
  // for a good result.
  struct AtTheBox {
    bool seen = false;
    bool running = false;
    bool gameShown = true;
    std::string status;
  } atTheBox;
  // A result of 0 marks a box that is still open. The state is copied at that moment because it
  // has changed by the time the client has ended.
  WhenReady([] { return !Boxes().empty() && Boxes().back().result == 0; },
            [this, &atTheBox] {
              atTheBox.seen = true;
              // No exit code yet means that the client is still running behind the box.
              atTheBox.running = endCodes.empty();
              atTheBox.gameShown = frmTobrel().Visible();
              atTheBox.status = frmsplash().lblStatus.Caption();
            });
  // The condition is never true, so this only pumps events until the client ends or the patience
  // runs out; Ends tells which of the two happened.
  EXPECT_TRUE(Ends([] { testsupport::PumpUntil([] { return false; }); }));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "Merci d'avoir joué à Kavren !"_cp);
  EXPECT_EQ(Boxes()[0].title, "Kavren");
  EXPECT_EQ(Boxes()[0].flags, platform::vbOKOnly);
  EXPECT_EQ(Boxes()[0].result, platform::vbOK);
  ASSERT_TRUE(atTheBox.seen);
  EXPECT_TRUE(atTheBox.running);
  EXPECT_FALSE(atTheBox.gameShown);
  EXPECT_EQ(atTheBox.status, "Destruction des données de jeu..."_cp);
  EXPECT_EQ(endCodes, std::vector<int>{0});
  EXPECT_EQ(UpdaterFlag(), "0");
}

// The window moves by the distance between press and pointer: from (60, 10) to (80, 5) is 20 to
// the right and 5 up.
TEST_F(StartupTest, ChooserIsDraggedWithTheMouse) {
  folder.LayOut();
  NoServers();
  EXPECT_FALSE(RunMain());
  FrmServerChooser& chooser = frmServerChooser();
  const int32_t left = chooser.Left();
  const int32_t top = chooser.Top();
  platform::headless::MouseDown(chooser, 60, 10);
  EXPECT_TRUE(WindowDragActive);
  platform::headless::MouseMove(chooser, 80, 5, platform::vbLeftButton);
  EXPECT_EQ(chooser.Left(), left + 20);
  EXPECT_EQ(chooser.Top(), top - 5);
  platform::headless::MouseUp(chooser, 80, 5);
  EXPECT_FALSE(WindowDragActive);
  // The button is up, so this move must change nothing; a drag still active would shift the window
  // 50 to the left of where it stands.
  platform::headless::MouseMove(chooser, 10, 10, 0);
  EXPECT_EQ(chooser.Left(), left + 20);
}

}  // namespace
