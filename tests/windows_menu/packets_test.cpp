// The server's answers to the front end, handled as they arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/front_end.h"
#include "engine/modDatabase.h"
#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "menu_fixture.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

// Copies the entries in display order, from 0 to ListCount() - 1, so one comparison covers the
// number of rows, their order and their text. An empty list gives an empty vector.
std::vector<std::string> Rows(const platform::ListControl& list) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < list.ListCount(); ++i) rows.push_back(list.List(i));
  return rows;
}

// Fields of one class of "newcharclasses": name, hp, mp, sp, strength,
// defence, speed, magic, male sprite, female sprite, locked.
std::vector<std::string> ClassFields(const std::string& name, int base, int male, int female, int locked) {
  std::vector<std::string> f = {name};
  // The seven values are base + 1 to base + 7, each different, so a label that shows the wrong
  // value fails the test. Base 10 gives 11 to 17; callers keep their bases ten apart, so two
  // classes never share a value.
  for (int i = 1; i <= 7; ++i) f.push_back(std::to_string(base + i));
  f.push_back(std::to_string(male));
  f.push_back(std::to_string(female));
  f.push_back(std::to_string(locked));
  return f;
}

std::vector<std::string> NewCharClasses(const std::vector<std::vector<std::string>>& classes) {
  // The first field is the highest class index, not the number of classes: three classes send "2".
  // At least one class is needed, because size() is unsigned and 0 - 1 would wrap to a huge
  // number.
  std::vector<std::string> fields = {std::to_string(classes.size() - 1)};
  for (const auto& c : classes) fields.insert(fields.end(), c.begin(), c.end());
  return fields;
}

// Reads the labels in the order in which ClassFields writes the values, so a class built with base
// 10 is expected to read 11, 12 and so on up to 17.
std::vector<std::string> ValueLabels() {
  FrmNewChar& w = frmNewChar();
  return {w.lblHP.Caption(),  w.lblMP.Caption(),    w.lblSP.Caption(),  w.lblSTR.Caption(),
          w.lblDEF.Caption(), w.lblSPEED.Caption(), w.lblMAGI.Caption()};
}

TEST_F(MenuTest, AllCharsListsTheThreeSlots) {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  ShowLoadingWindow();
  // Each slot takes three fields: name, class, level. The row puts the level before the class. The
  // second slot has a class and a level but a name of blanks only, so it is the blank name that
  // makes a slot free.
  Receive("allchars", {"Arthur", "Guerrier", "12", "   ", "Mage", "4", "", "", "0"});
  EXPECT_EQ(Rows(menu.lstChars),
            (std::vector<std::string>{"Arthur - niveaux 12 - Guerrier", "Emplacement libre", "Emplacement libre"}));
  EXPECT_EQ(menu.lstChars.ListIndex(), 0);
  EXPECT_TRUE(menu.lstChars.HasFocus());
  EXPECT_TRUE(menu.Pic_perso.Visible());
  EXPECT_FALSE(frmsplash().Visible());

  // Again while the window is hidden: the rows change, the focus cannot go
  // there, and nothing fails.
  menu.Hide();
  // Row 0 was already selected by the first packet. Taking the selection away and moving the focus
  // to txtName makes the checks below depend on the second packet alone.
  menu.lstChars.SetListIndex(-1);
  menu.txtName.SetFocus();
  Receive("allchars", {"A", "B", "1", "C", "D", "2", "E", "F", "3"});
  EXPECT_EQ(Rows(menu.lstChars),
            (std::vector<std::string>{"A - niveaux 1 - B", "C - niveaux 2 - D", "E - niveaux 3 - F"}));
  EXPECT_EQ(menu.lstChars.ListIndex(), 0);
  EXPECT_FALSE(menu.lstChars.HasFocus());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(endCodes.empty());
}

TEST_F(MenuTest, PlainMessageShowsWhatItsCodeNames) {
  struct Case {
    int code;
    const char* panel;  // "" none
    bool menuShown;
    bool newCharShown;
  };
  // Codes 1, 2, 3 and 5 lead to the title window with one panel, code 4 to the creation window
  // without the title window, and codes 6 and 9 to neither of them.
  const std::vector<Case> cases = {
      {1, "Pic_newcompte", true, false},
      {2, "Pic_connect", true, false},
      {3, "Pic_perso", true, false},
      {4, "", false, true},
      {5, "Pic_perso", true, false},
      {6, "", false, false},
      {9, "", false, false},
  };
  for (const Case& c : cases) {
    for (bool playing : {false, true}) {
      SCOPED_TRACE("code " + std::to_string(c.code) + (playing ? " while playing" : ""));
      // Every combination of code and game state starts from dropped windows and an empty dialog
      // log. Without this, a panel left by the row before could pass for this one's, and the count
      // of exactly one box would be wrong.
      DropWindows();
      platform::headless::ClearDialogLog();
      FrmMainMenu& menu = frmMainMenu();
      // The login panel is hidden by hand, so code 2 has to show it itself and the other codes
      // must leave it hidden.
      menu.Pic_connect.SetVisible(false);
      if (playing) frmTobrel().Show();
      ShowLoadingWindow();
      Receive("plainmsg", {"Nom déjà pris."_cp, std::to_string(c.code)});
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].prompt, "Nom déjà pris."_cp);
      EXPECT_EQ(Boxes()[0].title, "Kavren");
      EXPECT_FALSE(frmsplash().Visible());
      // Code 6 is the one row that keeps the game window on show, and only if it was open before.
      // Code 9 also shows no menu, yet it hides the game window.
      EXPECT_EQ(frmTobrel().Visible(), playing && c.code == 6);
      EXPECT_EQ(frmMainMenu().Visible(), c.menuShown);
      EXPECT_EQ(frmMainMenu().Pic_newcompte.Visible(), std::string(c.panel) == "Pic_newcompte");
      EXPECT_EQ(frmMainMenu().Pic_connect.Visible(), std::string(c.panel) == "Pic_connect");
      EXPECT_EQ(frmMainMenu().Pic_perso.Visible(), std::string(c.panel) == "Pic_perso");
      // The loaded check comes first, so frmNewChar() is not called at all when the window does
      // not exist.
      EXPECT_EQ(platform::FormIsLoaded<FrmNewChar>() && frmNewChar().Visible(), c.newCharShown);
      EXPECT_TRUE(endCodes.empty());
    }
  }
}

TEST_F(MenuTest, LoginOkResetsAndWidensTheBarEachTime) {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  // The second pass starts from what the first one left behind. The index changes from 7 to 8, so
  // a value kept from the first login would be noticed.
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    menu.Pic_perso.SetVisible(true);
    // A bar of 9000 stands for earlier progress. The packet must bring it back to 2255 in both
    // passes instead of adding to it.
    frmsplash().SetProgressTwips(9000);
    Receive("loginok", {std::to_string(7 + time)});
    EXPECT_EQ(LocalPlayerIndex, 7 + time);
    EXPECT_TRUE(frmsplash().Visible());
    EXPECT_EQ(frmsplash().ProgressTwips(), 2255);
    EXPECT_EQ(frmsplash().lblStatus.Caption(), "Réception des données en cours..."_cp);
    EXPECT_FALSE(menu.Pic_perso.Visible());
  }
  // Escape from here brings the character list back.
  platform::headless::PressKey(frmsplash(), platform::vbKeyEscape);
  EXPECT_TRUE(frmMainMenu().Pic_perso.Visible());
}

TEST_F(MenuTest, ClassListsAreFilteredAndReplaced) {
  ShowLoadingWindow();
  // Class 0 locked: the list starts with class 1, whose values show.
  Receive("newcharclasses", NewCharClasses({ClassFields("Ninja", 0, 1, 2, 1), ClassFields("Guerrier", 10, 3, 4, 0),
                                            ClassFields("Mage", 20, 5, 6, 0)}));
  FrmNewChar& window = frmNewChar();
  EXPECT_TRUE(window.Visible());
  EXPECT_FALSE(frmsplash().Visible());
  EXPECT_EQ(Rows(window.cmbClass), (std::vector<std::string>{"Guerrier", "Mage"}));
  EXPECT_EQ(window.cmbClass.ListIndex(), 0);
  // Row numbers and class numbers part ways once a class is filtered out: row 0 is class 1 here,
  // and row 1 is class 2 further down.
  EXPECT_EQ(window.SelectedClass(), 1);
  EXPECT_EQ(ValueLabels(), (std::vector<std::string>{"11", "12", "13", "14", "15", "16", "17"}));
  EXPECT_EQ(MaxClassIndex, 2);
  EXPECT_EQ(Classes[2].FemaleSprite, 6);
  // The preview is 32 pixels times the sprite height factor: 2 gives 64, and the factor of 3 set
  // below gives 96. Picture4 stays 4 pixels taller than the preview it goes with.
  EXPECT_EQ(window.Picpic.Height(), 64);
  EXPECT_EQ(window.Picture4.Height(), 68);
  window.cmbClass.SetListIndex(1);
  EXPECT_EQ(window.SelectedClass(), 2);
  EXPECT_EQ(ValueLabels()[0], "21");

  // Two classes of one name: the lower index is shown. Taller sprites.
  SpriteHeightFactor = 3;
  Receive("newcharclasses", NewCharClasses({ClassFields("Archer", 30, 7, 8, 0), ClassFields("Archer", 40, 9, 9, 0)}));
  EXPECT_EQ(Rows(window.cmbClass), (std::vector<std::string>{"Archer", "Archer"}));
  window.cmbClass.SetListIndex(1);
  EXPECT_EQ(window.SelectedClass(), 0);
  EXPECT_EQ(window.Picpic.Height(), 96);
  // The table shrinks with the packet: three classes before, now only indexes 0 and 1.
  EXPECT_EQ(Classes.UBound(), 1);

  // Every class locked: nothing to choose, and no error.
  Receive("newcharclasses", NewCharClasses({ClassFields("Secret", 50, 1, 1, 1)}));
  // With no row left there is nothing to select, so the index must be -1 and not the 0 that the
  // earlier packets set.
  EXPECT_EQ(window.cmbClass.ListCount(), 0);
  EXPECT_EQ(window.cmbClass.ListIndex(), -1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(endCodes.empty());

  // "classesdata" replaces the table without sprites and shows nothing.
  window.Hide();
  // Here a class takes nine fields, the name, seven values and the locked flag, because the two
  // sprite fields are left out. The leading "1" is again the highest index, so two classes follow.
  Receive("classesdata", {"1", "Paladin", "1", "2", "3", "4", "5", "6", "7", "0", "Voleur", "8", "9", "10", "11", "12",
                          "13", "14", "1"});
  EXPECT_EQ(MaxClassIndex, 1);
  EXPECT_EQ(platform::Trim(Classes[1].Name.View()), "Voleur");
  EXPECT_EQ(Classes[1].Magic, 14);
  EXPECT_EQ(Classes[1].Locked, 1);
  // Class 0 had male sprite 1 in the packet before. Reading 0 shows that the old entry was
  // replaced and not just partly overwritten.
  EXPECT_EQ(Classes[0].MaleSprite, 0);
  EXPECT_FALSE(frmNewChar().Visible());
  // The list was emptied by the locked class above. It stays empty although two classes arrived,
  // since this packet fills the table only.
  EXPECT_EQ(frmNewChar().cmbClass.ListCount(), 0);

  // A class index beyond a byte is the dispatcher's error, which ends the
  // client.
  EXPECT_TRUE(Ends([&] { Receive("classesdata", {"256"}); }));
  EXPECT_FALSE(Boxes().empty());
}

TEST_F(MenuTest, AlertShowsTheTitleWindowThenTheMessageThenEnds) {
  frmTobrel().Show();
  ShowLoadingWindow();
  bool menuShownUnderTheBox = false;
  bool othersHiddenUnderTheBox = false;
  responder->Answer(platform::vbOK, 2);
  EveryPump([&] {
    // Samples the windows only while the single box is open: its result is 0 until it is answered.
    // Each pump overwrites both flags, so they end with the state seen last under the box.
    if (Boxes().size() != 1 || Boxes()[0].result != 0) return;
    menuShownUnderTheBox = frmMainMenu().Visible();
    othersHiddenUnderTheBox = !frmTobrel().Visible() && !frmsplash().Visible();
  });
  EXPECT_TRUE(Ends([&] { Receive("alertmsg", {"Vous avez été banni."_cp}); }));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "Vous avez été banni."_cp);
  EXPECT_EQ(Boxes()[0].title, "Kavren");
  EXPECT_TRUE(menuShownUnderTheBox);
  EXPECT_TRUE(othersHiddenUnderTheBox);
  // The vector holds every exit code, so this also checks that the client ended just once.
  EXPECT_EQ(endCodes, std::vector<int>{0});
  EXPECT_EQ(ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"), "0");
}

TEST_F(MenuTest, AlertDuringAMapTransferLeavesTheTitleWindowWhoseCloseZoneEnds) {
  frmTobrel().Show();
  // This flag is what sets the case apart from the test before: while a map is being received, the
  // same packet shows the title window but does not end the client.
  MapLoading = true;
  EXPECT_FALSE(Ends([&] { Receive("alertmsg", {"Serveur en maintenance."}); }));
  EXPECT_TRUE(frmMainMenu().Visible());
  EXPECT_FALSE(frmTobrel().Visible());
  EXPECT_TRUE(endCodes.empty());
  // No end was recorded up to here, so the single exit code checked next belongs to this click.
  // The click also has to clear MapLoading.
  EXPECT_TRUE(Ends([] { platform::headless::Click(frmMainMenu().Label7); }));
  EXPECT_EQ(endCodes, std::vector<int>{0});
  EXPECT_FALSE(MapLoading);
}

TEST_F(MenuTest, InGameRunsTheGameUntilTheServerHangsUp) {
  frmMainMenu().Show();
  ShowLoadingWindow();
  MaxMapX = 4;
  MaxMapY = 4;
  ASSERT_TRUE(OpenConnection());
  ASSERT_TRUE(server.WaitForClient());
  bool playing = false;
  EveryPump([&] {
    if (!SessionActive || !platform::FormIsLoaded<FrmTobrel>()) return;
    // The flag latches: one pump in which every condition holds is enough, and later pumps, when
    // the windows are closing, cannot take it back.
    playing = playing || (frmTobrel().Visible() && frmTobrel().picScreen.Visible() && !frmMainMenu().Visible() &&
                          !frmsplash().Visible() && DirectDrawObject.Created);
  });
  // A second "ingame" inside the game changes nothing; then the server goes.
  server.Delay(100);
  // The server's steps are queued beforehand because the Receive("ingame") below runs the whole
  // game and comes back only at the end. The delays leave the game time to run before the second
  // packet and again before the hang-up.
  server.SendPacket("ingame");
  server.Delay(100);
  server.CloseClient();
  EXPECT_TRUE(Ends([&] { Receive("ingame", {}); }));
  EXPECT_TRUE(playing);
  EXPECT_EQ(endCodes, std::vector<int>{0});
  // A hang-up inside the game ends the client without a message, unlike one during the map
  // transfer, which the next test covers.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"), "0");
}

// After the login the loading window waits on "Réception des données en
// cours..." while the server sends the tables and the map. A server that
// leaves in the middle of the map never sends the rest: the player is told
// and finds the title window's login panel again, and the map's cache file
// is left exactly as it was.
TEST_F(MenuTest, ServerLeavingDuringTheMapTransferAfterLoginReturnsToTheTitle) {
  // Used twice: received directly here, before a map is filled in and saved to the cache, and then
  // sent by the server as part of the login.
  const std::vector<std::string> maxinfo = {"Kavren", "10", "10", "10", "1",  "1", "2",
                                            "10",     "4",  "4",  "1",  "99", "1", "1"};
  Receive("maxinfo", maxinfo);
  Maps[1].Name = "Ancienne carte";
  Maps[1].VersionNumber = 3;
  SaveMapToCache(1);
  // The bytes of the cache file are kept so that the last part of the test can show that the
  // half-received map never reached it.
  const std::string cached = folder.ReadFile("Maps/map1.zqm");
  ASSERT_FALSE(cached.empty());

  frmMainMenu().Show();
  SubmitMenuAction(MenuUseCharacter);
  ASSERT_FALSE(server.ExpectPacket("usagakarim").empty());
  server.SendPacket("loginok", {"1"});
  server.SendPacket("maxinfo", maxinfo);
  server.SendPacket("checkformap", {"1", "4"});
  // The cache holds version 3 of map 1 while the server announces 4, so the client has to answer
  // "yes" and ask for the map.
  ASSERT_EQ(server.ExpectPacket("needmap"), std::vector<std::string>{"yes"});
  EXPECT_TRUE(frmsplash().Visible());
  EXPECT_EQ(frmsplash().lblStatus.Caption(), "Réception des données en cours..."_cp);

  server.SendPacket("mapdatas", {"1", "Nouvelle carte", "4", "0", "0", "0", "0", "0", "Aucune", "1", "2", "2", "0"});
  // Half of the tiles, then the server goes.
  const std::string tiles = testsupport::FramePacket("maptiles", std::vector<std::string>(34 * 25, "0"));
  // The packet has 850 fields, 34 for each of the 25 tiles of a map whose coordinates run from 0
  // to 4. Sending half of its bytes leaves it unfinished, so the client can never handle it as a
  // whole.
  server.Send(tiles.substr(0, tiles.size() / 2));
  server.CloseClient();
  ASSERT_TRUE(testsupport::PumpUntil([] { return !Boxes().empty(); }));

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "La connexion avec le serveur a été perdue. Veuillez vous reconnecter."_cp);
  EXPECT_EQ(Boxes()[0].title, "Kavren");
  EXPECT_FALSE(frmsplash().Visible());
  EXPECT_TRUE(frmMainMenu().Visible());
  EXPECT_TRUE(frmMainMenu().Pic_connect.Visible());
  EXPECT_FALSE(frmMainMenu().Pic_perso.Visible());
  // The flag must not outlive the transfer. If it stayed set, a later "alertmsg" would be treated
  // as arriving during a map load and would not end the client.
  EXPECT_FALSE(MapLoading);
  EXPECT_TRUE(endCodes.empty());
  EXPECT_EQ(folder.ReadFile("Maps/map1.zqm"), cached);

  // The login panel works again: a new login reaches the server.
  frmMainMenu().txtName.SetText("demo");
  frmMainMenu().txtPassword.SetText("demo");
  platform::headless::Click(frmMainMenu().picConnect);
  EXPECT_FALSE(server.ExpectPacket("logination").empty());
}

// A hang-up matters only while a login or "play" request waits for its
// answer; once the answer came, or for the other requests, the loading
// window's own Escape is the way back.
TEST_F(MenuTest, HangUpReturnsToTheTitleOnlyWhileALoginOrPlayWaits) {
  struct Case {
    const char* name;
    MenuAction action;
    const char* request;
    std::vector<std::string> answer;  // name then fields; empty: no answer
    bool told;
  };
  const std::vector<Case> cases = {
      {"login unanswered", MenuLogin, "logination", {}, true},
      {"login answered with the list",
       MenuLogin,
       "logination",
       {"allchars", "A", "Guerrier", "3", "", "", "0", "", "", "0"},
       false},
      {"play refused", MenuUseCharacter, "usagakarim", {"plainmsg", "Non", "3"}, false},
      {"play unanswered", MenuUseCharacter, "usagakarim", {}, true},
      {"class list unanswered", MenuAskClasses, "gatglasses", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::ClearDialogLog();
    frmMainMenu().Show();
    SubmitMenuAction(c.action);
    server.ExpectPacket(c.request);
    // HasFailure covers the whole test so far, so a request that failed to arrive stops the test
    // here, and so does a failed check in an earlier row.
    ASSERT_FALSE(::testing::Test::HasFailure());
    if (!c.answer.empty()) {
      // The first entry names the packet and the rest are its fields. The check for an empty
      // answer above keeps begin() + 1 within the vector.
      server.SendPacket(c.answer[0], std::vector<std::string>(c.answer.begin() + 1, c.answer.end()));
      ASSERT_TRUE(server.WaitSent());
      // Waits until the answer has been handled, which shows by the loading window going away.
      // Hanging up sooner could catch the request still waiting and turn the row into its
      // opposite.
      ASSERT_TRUE(testsupport::PumpUntil([] { return !frmsplash().Visible(); }));
    }
    // The refused "play" has already shown a box for its "plainmsg", so only the boxes added after
    // this point count as news of the hang-up.
    const size_t boxesBefore = Boxes().size();
    server.CloseClient();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsSocketConnected(); }));
    // Pumps on after the socket is seen closed, so that a box arriving late would still be counted
    // in the rows that expect none.
    testsupport::PumpFor(50);
    const size_t told = Boxes().size() - boxesBefore;
    EXPECT_EQ(told, c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(Boxes().back().prompt, "La connexion avec le serveur a été perdue. Veuillez vous reconnecter."_cp);
      EXPECT_FALSE(frmsplash().Visible());
      EXPECT_TRUE(frmMainMenu().Pic_connect.Visible());
    }
    EXPECT_TRUE(endCodes.empty());
    // Leaves the next row without a connection and without windows, so that it makes its own
    // request from the start.
    CloseSocket();
    DropWindows();
  }
}

}  // namespace
