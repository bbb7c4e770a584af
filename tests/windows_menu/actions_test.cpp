// The six front-end requests: what each hides, says and sends; a server that
// cannot be reached; Escape on the loading window while connecting.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/front_end.h"
#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "menu_fixture.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/text.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

// The title window with its fields filled for every action, the character
// list on its third row (slot 3) and the creation window filled.
void FillEveryField() {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  menu.txtName.SetText("joueur");
  menu.txtPassword.SetText("secret");
  menu.txtname2.SetText("nouveau");
  menu.txtPassword2.SetText("autre");
  // Differs from txtPassword2, so the newfaccountied packet shows which box is sent: this one.
  // SubmitMenuAction sends it without comparing the two; the mismatch refusal belongs to the click
  // on the creation panel.
  menu.txtpassword22.SetText("motdepasse");
  menu.lstChars.Clear();
  for (const char* row : {"A - niveaux 1 - B", "Emplacement libre", "C - niveaux 2 - D"}) menu.lstChars.AddItem(row);
  // Packets carry the row index plus one, so row 2 is expected as "3" in addachara, delimbocharu
  // and usagakarim.
  menu.lstChars.SetListIndex(2);
  FrmNewChar& window = frmNewChar();
  window.txtName.SetText("Perceval");
  window.optMale.SetValue(true);
  window.cmbClass.Clear();
  window.cmbClass.AddItem("Guerrier");
  window.cmbClass.AddItem("Mage");
  // The class travels as its row index, so Mage is "1". With optMale chosen the sex field is "0",
  // which gives {"Perceval", "0", "1", "3"} for addachara: name, sex, class, slot.
  window.cmbClass.SetListIndex(1);
}

// One request with what it must send, say and hide. The sending test uses the whole row; the
// unreachable-server test uses packet only as a trace label, and expects hidden() to be false once
// the request has failed.
struct ActionCase {
  MenuAction action;
  std::string packet;
  std::vector<std::string> fields;
  std::string status;
  std::function<bool()> hidden;  // what the request hid
  // Shows the source again before the request. Several rows share Pic_perso, so without this a
  // later row would find it hidden by an earlier one and hidden() would prove nothing.
  std::function<void()> showSource;
};

std::vector<ActionCase> Actions() {
  // Looks the window up at each call, so the callbacks keep no pointer to a window from when the
  // table was built.
  auto menu = [] { return &frmMainMenu(); };
  return {
      {MenuNewAccount,
       "newfaccountied",
       {"nouveau", "motdepasse"},
       "Connecté, Envoie des informations du compte en cours..."_cp,
       [menu] { return !menu()->Pic_newcompte.Visible(); },
       [menu] { menu()->Pic_newcompte.SetVisible(true); }},
      {MenuLogin,
       "logination",
       {"joueur", "secret", LoginCheckCode, "", LoginClientMarker},
       "Connecté, Envoie de la connexion au compte..."_cp,
       [menu] { return !menu()->Pic_connect.Visible(); },
       [menu] { menu()->Pic_connect.SetVisible(true); }},
      {MenuAskClasses,
       "gatglasses",
       {},
       "Connecté, Recherche des classes disponibles..."_cp,
       [menu] { return !menu()->Pic_perso.Visible(); },
       [menu] { menu()->Pic_perso.SetVisible(true); }},
      {MenuNewCharacter,
       "addachara",
       {"Perceval", "0", "1", "3"},
       "Connecté, envoie des information additionnel du personnages.."_cp,
       [] { return !frmNewChar().Visible(); },
       [] { frmNewChar().Show(); }},
      {MenuDeleteCharacter,
       "delimbocharu",
       {"3"},
       "Connecté, envoie des information sur la requête d'effacement du personnage..."_cp,
       [menu] { return !menu()->Pic_perso.Visible(); },
       [menu] { menu()->Pic_perso.SetVisible(true); }},
      {MenuUseCharacter,
       "usagakarim",
       {"3"},
       "Patience...",
       [menu] { return !menu()->Pic_perso.Visible(); },
       [menu] { menu()->Pic_perso.SetVisible(true); }},
  };
}

TEST_F(MenuTest, EachActionHidesItsSourceSaysWhatItDoesAndSends) {
  FillEveryField();
  for (const ActionCase& c : Actions()) {
    SCOPED_TRACE(c.packet);
    c.showSource();
    PlayMusic("intro.mp3");
    // A value other than the 255 expected below, so that check cannot pass on progress left by the
    // previous case.
    frmsplash().SetProgressTwips(4000);
    SubmitMenuAction(c.action);
    EXPECT_EQ(server.ExpectPacket(c.packet), c.fields);
    EXPECT_TRUE(ConnectAttemptActive);
    EXPECT_TRUE(frmsplash().Visible());
    EXPECT_EQ(platform::ActiveForm(), &frmsplash());
    EXPECT_EQ(frmsplash().ProgressTwips(), 255);
    EXPECT_EQ(frmsplash().lblStatus.Caption(), c.status);
    EXPECT_TRUE(c.hidden());
    // Only playing stops the title music.
    EXPECT_EQ(CurrentMusicName, c.action == MenuUseCharacter ? "" : "intro.mp3");
  }
  // Connected once; every later request went out at once on that connection.
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_TRUE(Boxes().empty());

  // No row selected: slot 0.
  frmMainMenu().lstChars.SetListIndex(-1);
  // The same index-plus-one rule without a selection: -1 + 1 gives "0", and the request is still
  // sent.
  SubmitMenuAction(MenuUseCharacter);
  EXPECT_EQ(server.ExpectPacket("usagakarim"), std::vector<std::string>{"0"});
}

TEST_F(MenuTest, UnreachableServerGivesOneBoxAfter3000MsAndTheSourceBack) {
  FillEveryField();
  frmTobrel().Socket.RemotePort = ClosedPort();
  platform::FakeClock clock;
  // Fake time moves 7 ms per turn of the message loop, so the test does not really wait: 429 turns
  // make 3003 ms, the first step past the 3000 ms limit.
  EveryPump([&clock] { clock.Advance(7); });
  for (const ActionCase& c : Actions()) {
    SCOPED_TRACE(c.packet);
    // The log is emptied for each case, so the count of one below covers this request alone.
    platform::headless::ClearDialogLog();
    c.showSource();
    const int64_t start = clock.Now();
    SubmitMenuAction(c.action);
    EXPECT_GT(clock.Now() - start, 3000);
    // Fatal on a mismatch, because the next lines index the first box.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, Unavailable());
    EXPECT_EQ(Boxes()[0].title, "Kavren");
    EXPECT_TRUE(frmMainMenu().Visible());
    EXPECT_FALSE(frmsplash().Visible());
    // The player is not left without a panel.
    EXPECT_FALSE(c.hidden());
  }
}

// Giving up differs from a timeout in that no box appears, but it ends in the same place: the
// title window with the login panel back, no loading window and no connection.
TEST_F(MenuTest, EscapeWhileConnectingAbandonsQuietly) {
  FillEveryField();
  frmMainMenu().Pic_connect.SetVisible(true);
  frmTobrel().Socket.RemotePort = ClosedPort();
  platform::FakeClock clock;
  const int64_t start = clock.Now();
  bool pressed = false;
  bool splashHadTheFocus = false;
  // The key has to be posted from inside the message loop, since SubmitMenuAction returns only
  // when the attempt is over. The results go into locals that are checked after it returns.
  EveryPump([&] {
    clock.Advance(7);
    // Half-way through the wait, the player presses Escape where the
    // keyboard is: on the loading window, which took the focus.
    if (!pressed && clock.Now() - start > 1500 && platform::FormIsLoaded<FrmSplash>()) {
      // Set so that later turns post no second Escape. With steps of 7 ms, the press comes at 1505
      // ms at the earliest.
      pressed = true;
      splashHadTheFocus = platform::ActiveForm() == &frmsplash();
      platform::headless::PostKey(*platform::ActiveForm(), platform::vbKeyEscape);
    }
  });
  SubmitMenuAction(MenuLogin);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(splashHadTheFocus);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(ConnectAttemptActive);
  // Asks whether the window is loaded instead of calling frmsplash(), which would load it afresh
  // and defeat the check.
  EXPECT_FALSE(platform::FormIsLoaded<FrmSplash>());
  EXPECT_TRUE(frmMainMenu().Visible());
  EXPECT_TRUE(frmMainMenu().Pic_connect.Visible());
  EXPECT_FALSE(IsSocketConnected());
}

TEST_F(MenuTest, EnterGameShowsTheGameWindowAndStartsTheGraphics) {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  // The loading window and the music are both put in place first, so the checks that EnterGame
  // removes them have something to detect.
  ShowLoadingWindow();
  PlayMusic("intro.mp3");
  // The map limits are set before EnterGame, so they are in place when it creates the graphics
  // checked below.
  MaxMapX = 9;
  MaxMapY = 7;
  EnterGame();
  EXPECT_EQ(CurrentMusicName, "");
  EXPECT_TRUE(frmTobrel().Visible());
  EXPECT_TRUE(frmTobrel().picScreen.Visible());
  EXPECT_FALSE(frmMainMenu().Visible());
  EXPECT_FALSE(frmsplash().Visible());
  EXPECT_TRUE(DirectDrawObject.Created);
  EXPECT_EQ(BackBuffer.Width(), 320);
  EXPECT_FALSE(SpritesSurface.IsEmpty());
  // The fixture's TearDown has no such call, so the test itself releases what EnterGame created.
  ReleaseGraphics();
}

}  // namespace
