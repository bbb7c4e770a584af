// The title window: its load, the login and account creation, the character
// list's actions, the remembered password, and what each refusal says.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "menu_fixture.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/protect.h"
#include "platform/text.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

using platform::headless::Click;
using testsupport::FramePacket;

std::string LoginBytes(const std::string& name, const std::string& password) {
  return FramePacket("logination", {name, password, LoginCheckCode, "", LoginClientMarker});
}

// From the login panel to the account creation panel, its boxes filled,
// then the click that creates the account.
void CreateAccountAs(const std::string& name, const std::string& password) {
  FrmMainMenu& menu = frmMainMenu();
  Click(menu.lbl_creer);
  menu.txtname2.SetText(name);
  menu.txtPassword2.SetText(password);
  menu.txtpassword22.SetText(password);
  Click(menu.Label1);
}

// The list as "allchars" leaves it: slot 1 used, slot 2 free, slot 3 used.
void ListThreeSlots() {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  menu.Pic_connect.SetVisible(false);
  menu.Pic_perso.SetVisible(true);
  menu.lstChars.Clear();
  menu.lstChars.AddItem("Arthur - niveaux 3 - Guerrier");
  menu.lstChars.AddItem(FreeSlotRow());
  menu.lstChars.AddItem("Morgane - niveaux 9 - Mage");
}

TEST_F(MenuTest, LoadShowsTheLoginPanelWithItsPicturesAndVersion) {
  folder.SetIni("Config/Account.ini", "INFO", "Account", "  joueur ");
  FrmMainMenu& menu = frmMainMenu();
  EXPECT_TRUE(menu.Pic_connect.Visible());
  EXPECT_FALSE(menu.Pic_newcompte.Visible());
  EXPECT_FALSE(menu.Pic_perso.Visible());
  EXPECT_EQ(menu.txtName.Text(), "joueur");
  EXPECT_EQ(menu.txtName.SelLength(), 6);
  EXPECT_EQ(menu.txtPassword.Text(), "");
  EXPECT_EQ(menu.Check2.Value(), platform::vbUnchecked);
  EXPECT_EQ(menu.Label6.Caption(), "2.5");
  ASSERT_TRUE(menu.GetPicture());
  EXPECT_EQ(menu.GetPicture()->GetPixel(200, 320), testsupport::kMenuBackground);
  ASSERT_TRUE(menu.Pic_connect.GetPicture());
  EXPECT_EQ(menu.Pic_connect.GetPicture()->GetPixel(10, 30), testsupport::kLoginPanel);
  ASSERT_TRUE(menu.Pic_newcompte.GetPicture());
  EXPECT_EQ(menu.Pic_newcompte.GetPicture()->GetPixel(10, 30), testsupport::kNewAccountPanel);
  ASSERT_TRUE(menu.Pic_perso.GetPicture());
  EXPECT_EQ(menu.Pic_perso.GetPicture()->GetPixel(10, 100), testsupport::kCharactersPanel);
  // Nothing is read from the old place of the account.
  folder.SetIni("Config/Client.ini", "INFO", "Account", "ailleurs");
  DropWindows();
  EXPECT_EQ(frmMainMenu().txtName.Text(), "joueur");
}

TEST_F(MenuTest, MusicSettingAtLoad) {
  struct Case {
    const char* value;
    int box;
    const char* playing;
    const char* written;
  };
  const std::vector<Case> cases = {
      {"1", platform::vbChecked, "intro.mp3", "1"},
      {"0", platform::vbUnchecked, "", "0"},
      {"", platform::vbUnchecked, "", ""},
      {"2", platform::vbGrayed, "intro.mp3", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DropWindows();
    StopMusic();
    folder.SetIni("Config/Client.ini", "CONFIG", "Music", c.value);
    FrmMainMenu& menu = frmMainMenu();
    EXPECT_EQ(menu.Check1.Value(), c.box);
    EXPECT_EQ(CurrentMusicName, c.playing);
    EXPECT_EQ(ReadIniValue("CONFIG", "Music", platform::AppPath() + "\\Config\\Client.ini"), c.written);
  }
  // A value the box cannot hold is an error of the load, not a ticked box.
  for (const char* bad : {"5", "-1", "99999999999"}) {
    SCOPED_TRACE(bad);
    DropWindows();
    StopMusic();
    folder.SetIni("Config/Client.ini", "CONFIG", "Music", bad);
    EXPECT_THROW(frmMainMenu(), platform::RuntimeError);
    EXPECT_EQ(CurrentMusicName, "");
    EXPECT_EQ(ReadIniValue("CONFIG", "Music", platform::AppPath() + "\\Config\\Client.ini"), bad);
  }
}

TEST_F(MenuTest, LoginSendsTrimmedNameAndPasswordWithBothCheckCodes) {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  menu.txtName.SetText(" abc ");
  menu.txtPassword.SetText("  xyz");
  Click(menu.picConnect);
  EXPECT_TRUE(server.ExpectBytes(LoginBytes("abc", "xyz")));
  EXPECT_TRUE(server.ExpectNothing(50));
  EXPECT_TRUE(frmsplash().Visible());
  EXPECT_EQ(frmsplash().lblStatus.Caption(), "Connecté, Envoie de la connexion au compte..."_cp);
  EXPECT_FALSE(frmMainMenu().Pic_connect.Visible());
  EXPECT_TRUE(Boxes().empty());
  // The account as typed; no password remembered with the box unticked.
  EXPECT_NE(folder.ReadFile("Config/Account.ini").find("Account= abc \r\n"), std::string::npos);
  EXPECT_NE(folder.ReadFile("Config/Account.ini").find("Password=\r\n"), std::string::npos);

  // Enter in the password box logs in as well (and types nothing).
  DropWindows();
  server.TakeUnread();
  FrmMainMenu& again = frmMainMenu();
  again.Show();
  again.txtName.SetText("abc");
  again.txtPassword.SetText("xyz");
  platform::headless::PressKey(again, platform::vbKeyReturn);  // no box has the focus: nothing
  EXPECT_TRUE(server.ExpectNothing(50));
  again.txtPassword.SetFocus();
  platform::headless::PressKey(again, platform::vbKeyReturn);
  EXPECT_TRUE(server.ExpectBytes(LoginBytes("abc", "xyz")));
}

TEST_F(MenuTest, RememberedPasswordIsSealedAndReadBack) {
  auto login = [&](const std::string& password, bool remember) {
    FrmMainMenu& menu = frmMainMenu();
    menu.Show();
    menu.txtName.SetText("joueur");
    menu.txtPassword.SetText(password);
    menu.Check2.SetValue(remember ? platform::vbChecked : platform::vbUnchecked);
    Click(menu.picConnect);
    EXPECT_TRUE(server.ExpectBytes(LoginBytes("joueur", password)));
    CloseSocket();
  };

  // Ticked: the value is sealed and holds no clear password.
  login("secret42", true);
  const std::string sealed = AccountIni("Password");
  EXPECT_EQ(sealed.rfind(std::string(platform::kProtectedPrefix), 0), 0u) << sealed;
  EXPECT_EQ(folder.ReadFile("Config/Account.ini").find("secret42"), std::string::npos);
  DropWindows();
  EXPECT_EQ(frmMainMenu().txtPassword.Text(), "secret42");
  EXPECT_EQ(frmMainMenu().Check2.Value(), platform::vbChecked);

  // A value that no longer opens reads as empty.
  std::string tampered = sealed;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  folder.SetIni("Config/Account.ini", "INFO", "Password", tampered);
  DropWindows();
  EXPECT_EQ(frmMainMenu().txtPassword.Text(), "");
  EXPECT_EQ(frmMainMenu().Check2.Value(), platform::vbUnchecked);

  // A password an older client stored in clear is still taken.
  folder.SetIni("Config/Account.ini", "INFO", "Password", "ancien");
  DropWindows();
  EXPECT_EQ(frmMainMenu().txtPassword.Text(), "ancien");
  EXPECT_EQ(frmMainMenu().Check2.Value(), platform::vbChecked);

  // Unticked: an empty value, and the next start shows nothing.
  login("ancien", false);
  EXPECT_EQ(AccountIni("Password"), "");
  DropWindows();
  EXPECT_EQ(frmMainMenu().txtPassword.Text(), "");
  EXPECT_EQ(frmMainMenu().Check2.Value(), platform::vbUnchecked);

  // When the password cannot be sealed (no place for the user's key),
  // nothing is kept, never the clear text.
  folder.WriteFile("not-a-folder", "x");
  setenv("XDG_CONFIG_HOME", folder.PathOf("not-a-folder").c_str(), 1);
  DropWindows();
  login("secret42", true);
  EXPECT_EQ(AccountIni("Password"), "");
  EXPECT_EQ(folder.ReadFile("Config/Account.ini").find("secret42"), std::string::npos);
}

// Every refusal: its box, word for word, and nothing sent.
TEST_F(MenuTest, RefusalsSayWhyAndSendNothing) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> boxes;  // prompts, in order
    std::string title;               // of the last box
    std::function<void()> after;
    int answer = 0;  // the button the box is answered with (0: its default)
  };
  auto loginWith = [](const std::string& name, const std::string& password) {
    return [name, password] {
      FrmMainMenu& menu = frmMainMenu();
      menu.Show();
      menu.txtName.SetText(name);
      menu.txtPassword.SetText(password);
      Click(menu.picConnect);
    };
  };
  auto createWith = [](const std::string& name, const std::string& password, const std::string& again) {
    return [name, password, again] {
      FrmMainMenu& menu = frmMainMenu();
      menu.Show();
      Click(menu.lbl_creer);
      EXPECT_TRUE(menu.Pic_newcompte.Visible());
      EXPECT_FALSE(menu.Pic_connect.Visible());
      menu.txtname2.SetText(name);
      menu.txtPassword2.SetText(password);
      menu.txtpassword22.SetText(again);
      Click(menu.Label1);
    };
  };
  auto characterWith = [this](int row, platform::Label FrmMainMenu::*zone) {
    return [this, row, zone] {
      ListThreeSlots();
      server.TakeUnread();
      frmMainMenu().lstChars.SetListIndex(row);
      Click(frmMainMenu().*zone);
    };
  };
  auto newCharacterNamed = [](const std::string& name) {
    return [name] {
      FrmNewChar& window = frmNewChar();
      window.Show();
      window.txtName.SetText(name);
      Click(window.picAddChar);
    };
  };
  const std::string shortLogin = "Votre nom et votre mot de passe doivent contenir plus de 3 caractéres"_cp;
  const std::string shortAccount = "Votre nom et mot de passe doit contenir plus de 3 caractères."_cp;
  const std::string noCharacter = "Il n'y a pas de personnage à cette emplacement!"_cp;
  const std::vector<Case> cases = {
      {"empty login", loginWith("  ", "secret"), {}, "", nullptr},
      {"login name of 2", loginWith("ab", "abc"), {shortLogin}, "KavrenGame", nullptr},
      {"login password of 2", loginWith("abc", " ab "), {shortLogin}, "KavrenGame", nullptr},
      {"mismatch before length",
       createWith("joueur", "ab", "cd"),
       {"Le mot de passe ne correspond pas!"},
       "KavrenGame",
       nullptr},
      {"account name of 2", createWith("ab", "abc", "abc"), {shortAccount}, "KavrenGame", nullptr},
      {"accent in a new account",
       createWith("Héloïse"_cp, "abcd", "abcd"),
       {"Vous ne pouvez pas utiliser des accents dans votre noms."},
       "Kavren",
       [] { EXPECT_EQ(frmMainMenu().txtname2.Text(), ""); }},
      {"play a free slot", characterWith(1, &FrmMainMenu::picUseChar), {noCharacter}, "KavrenGame", nullptr},
      {"delete a free slot", characterWith(1, &FrmMainMenu::picDelChar), {noCharacter}, "KavrenGame", nullptr},
      {"new on a used slot",
       characterWith(0, &FrmMainMenu::picNewChar),
       {"Il y a déjà un personnage à cette emplacement!"_cp},
       "KavrenGame",
       nullptr},
      {"delete answered No",
       characterWith(2, &FrmMainMenu::picDelChar),
       {"Es-tu certains de vouloir éffacer ce personnage?"_cp},
       "Kavren",
       nullptr,
       platform::vbNo},
      // One press and release: the press answers, the release is no click.
      {"character name of 2",
       newCharacterNamed("ab"),
       {"Le nom de votre personnage doit contenir plus de trois lettres."},
       "KavrenGame",
       nullptr},
      {"accent in a character name",
       newCharacterNamed("Zoé"_cp),
       {"Vous ne pouvez utiliser de carateres spéciales dans votre nom."_cp},
       "Kavren",
       [] { EXPECT_EQ(frmNewChar().txtName.Text(), ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropWindows();
    CloseSocket();
    platform::headless::ClearDialogLog();
    responder.reset();
    responder = std::make_unique<platform::headless::DialogResponder>();
    if (c.answer != 0) responder->Answer(c.answer);
    const int connections = server.ConnectionCount();
    c.act();
    std::vector<std::string> prompts;
    for (const auto& box : Boxes()) prompts.push_back(box.prompt);
    EXPECT_EQ(prompts, c.boxes);
    if (!Boxes().empty()) {
      EXPECT_EQ(Boxes().back().title, c.title);
    }
    if (c.after) c.after();
    EXPECT_EQ(server.ConnectionCount(), connections);
    EXPECT_TRUE(server.ExpectNothing(20));
  }
}

TEST_F(MenuTest, AccountAndCharacterRequestsCarryTheirExactBytes) {
  // Account creation: the name and the second password box, trimmed.
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  Click(menu.lbl_creer);
  menu.txtname2.SetText(" nouveau ");
  menu.txtPassword2.SetText("motdepasse");
  menu.txtpassword22.SetText(" motdepasse ");
  Click(menu.Label1);
  EXPECT_TRUE(server.ExpectBytes(FramePacket("newfaccountied", {"nouveau", "motdepasse"})));
  EXPECT_FALSE(frmMainMenu().Pic_newcompte.Visible());

  // The server lists the characters; play the third.
  server.SendPacket("allchars", {"Arthur", "Guerrier", "3", "", "", "0", "Morgane", "Mage", "9"});
  ASSERT_TRUE(testsupport::PumpUntil([] { return frmMainMenu().lstChars.ListCount() == 3; }));
  frmMainMenu().lstChars.SetListIndex(2);
  Click(frmMainMenu().picUseChar);
  EXPECT_TRUE(server.ExpectBytes(FramePacket("usagakarim", {"3"})));

  // Enter on a row plays it too; deletion asks first.
  frmMainMenu().Pic_perso.SetVisible(true);
  frmMainMenu().lstChars.SetListIndex(0);
  frmMainMenu().lstChars.SetFocus();
  platform::headless::PressKey(frmMainMenu(), platform::vbKeyReturn);
  EXPECT_TRUE(server.ExpectBytes(FramePacket("usagakarim", {"1"})));
  frmMainMenu().Pic_perso.SetVisible(true);
  responder->Answer(platform::vbYes);
  Click(frmMainMenu().picDelChar);
  EXPECT_TRUE(server.ExpectBytes(FramePacket("delimbocharu", {"1"})));

  // A new character in the free slot: the class list, then the creation.
  frmMainMenu().Pic_perso.SetVisible(true);
  frmMainMenu().lstChars.SetListIndex(1);
  Click(frmMainMenu().picNewChar);
  EXPECT_TRUE(server.ExpectBytes(FramePacket("gatglasses")));
  server.SendPacket("newcharclasses", {"2",        "Ninja", "10", "5", "0", "3", "3", "3", "3", "1", "2", "1",
                                       "Guerrier", "20",    "2",  "0", "6", "5", "2", "1", "1", "2", "0", "Mage",
                                       "12",       "15",    "0",  "2", "2", "3", "8", "3", "4", "0"});
  ASSERT_TRUE(testsupport::PumpUntil([] { return platform::FormIsLoaded<FrmNewChar>() && frmNewChar().Visible(); }));
  FrmNewChar& window = frmNewChar();
  window.txtName.SetText(" Lancelot ");
  Click(window.optFemale);
  window.cmbClass.SetListIndex(1);
  Click(window.picAddChar);
  // One press and release sends one request.
  EXPECT_TRUE(server.ExpectBytes(FramePacket("addachara", {"Lancelot", "1", "1", "2"})));
  EXPECT_TRUE(server.ExpectNothing(100));
  EXPECT_FALSE(frmNewChar().Visible());
  EXPECT_EQ(frmsplash().lblStatus.Caption(), "Connecté, envoie des information additionnel du personnages.."_cp);
  // The only box was the deletion's question.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "Es-tu certains de vouloir éffacer ce personnage?"_cp);
  EXPECT_EQ(Boxes()[0].flags, platform::vbYesNo);
}

TEST_F(MenuTest, PanelsSwitchAndBackToLoginClosesTheConnection) {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  Click(menu.lbl_creer);
  EXPECT_TRUE(menu.Pic_newcompte.Visible());
  EXPECT_FALSE(menu.Pic_connect.Visible());
  Click(menu.Label3);
  EXPECT_FALSE(menu.Pic_newcompte.Visible());
  EXPECT_TRUE(menu.Pic_connect.Visible());

  ASSERT_TRUE(OpenConnection());
  ASSERT_TRUE(server.WaitForClient());
  menu.Pic_connect.SetVisible(false);
  menu.Pic_perso.SetVisible(true);
  Click(menu.Label2);
  EXPECT_TRUE(menu.Pic_connect.Visible());
  EXPECT_FALSE(menu.Pic_perso.Visible());
  EXPECT_FALSE(IsSocketConnected());
  EXPECT_TRUE(server.WaitForClientClose());

  // Music zones.
  folder.WriteWav("Music/mainmenu.mp3", 40, 300);
  Click(menu.Music_on);
  EXPECT_EQ(CurrentMusicName, "mainmenu.mp3");
  folder.WriteFile("Music/mainmenu.mid", "MThd");
  Click(menu.Music_off);
  EXPECT_EQ(CurrentMusicName, "");
  Click(menu.Music_on);
  EXPECT_EQ(CurrentMusicName, "mainmenu.mid");
  Click(menu.Label9);
  EXPECT_EQ(menu.WindowState(), platform::vbMinimized);
}

TEST_F(MenuTest, CloseZoneAndCloseBoxAlwaysEndTheClient) {
  for (int viaCloseBox = 0; viaCloseBox < 2; ++viaCloseBox) {
    SCOPED_TRACE(viaCloseBox ? "close box" : "Label7");
    DropWindows();
    endCodes.clear();
    FrmMainMenu& menu = frmMainMenu();
    menu.Show();
    // A transfer left unfinished by the server must not keep the player in.
    MapLoading = true;
    EXPECT_TRUE(Ends([&] {
      if (viaCloseBox) {
        platform::headless::CloseBox(menu);
      } else {
        Click(menu.Label7);
      }
    }));
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_FALSE(MapLoading);
    EXPECT_EQ(ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"), "0");
  }
}

// The panel of the title window shown now, by name ("" when none, "several"
// when more than one).
std::string ShownPanel() {
  FrmMainMenu& menu = frmMainMenu();
  std::string shown;
  for (auto [panel, name] :
       {std::pair{&menu.Pic_connect, "Pic_connect"}, std::pair{&menu.Pic_newcompte, "Pic_newcompte"},
        std::pair{&menu.Pic_perso, "Pic_perso"}}) {
    if (!panel->Visible()) continue;
    shown = shown.empty() ? name : "several";
  }
  return shown;
}

// Where every panel's own picture shows, clear of its controls, in the
// window's pixels.
constexpr int32_t kPanelSpotX = main_menu_layout::Panel.left + 10;
constexpr int32_t kPanelSpotY = main_menu_layout::Panel.top + 100;

// The server's refusal can come while the request is still being sent (the
// send lets messages run): its handler shows the panel the player goes on
// with and the box. After OK, that panel is still there, drawn, and it
// works; nothing hides it behind the player's back.
TEST_F(MenuTest, AnAnswerInsideTheSendLeavesTheFrontEndOnItsPanel) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* request;
    std::vector<std::string> answer;  // "plainmsg" fields
    const char* panel;                // the panel shown after; "" none
    platform::Pixel colour;           // its picture
    bool creationWindow;              // the character creation window shown after
    bool hangUp = false;              // the server leaves right after its answer
  };
  // A hang-up right after the answer is seen while the answer's box is
  // open, so the request finds its connection gone once the box is closed.
  bool awaitHangUp = false;
  EveryPump([&awaitHangUp] {
    if (!awaitHangUp || Boxes().empty() || Boxes().back().result != 0) return;
    awaitHangUp = false;
    testsupport::PumpUntil([] { return !IsSocketConnected(); });
  });
  const auto createAccount = [] { CreateAccountAs("Arthur", "secret"); };
  const auto logIn = [] {
    FrmMainMenu& menu = frmMainMenu();
    menu.txtName.SetText("Arthur");
    menu.txtPassword.SetText("mauvais");
    Click(menu.picConnect);
  };
  const auto onRow = [](int row, platform::Label FrmMainMenu::*zone) {
    return [row, zone] {
      ListThreeSlots();
      frmMainMenu().lstChars.SetListIndex(row);
      Click(frmMainMenu().*zone);
    };
  };
  const auto createCharacter = [] {
    ListThreeSlots();
    frmMainMenu().lstChars.SetListIndex(1);
    frmMainMenu().Pic_perso.SetVisible(false);
    FrmNewChar& window = frmNewChar();
    window.Show();
    window.txtName.SetText("Lancelot");
    Click(window.picAddChar);
  };
  const std::vector<Case> cases = {
      {"account name taken",
       createAccount,
       "newfaccountied",
       {"Ce compte existe déjà."_cp, "1"},
       "Pic_newcompte",
       testsupport::kNewAccountPanel,
       false},
      {"account created",
       createAccount,
       "newfaccountied",
       {"Votre compte a été créé."_cp, "2"},
       "Pic_connect",
       testsupport::kLoginPanel,
       false},
      {"wrong password",
       logIn,
       "logination",
       {"Mot de passe incorrect.", "2"},
       "Pic_connect",
       testsupport::kLoginPanel,
       false},
      {"no class to choose",
       onRow(1, &FrmMainMenu::picNewChar),
       "gatglasses",
       {"Aucune classe disponible.", "3"},
       "Pic_perso",
       testsupport::kCharactersPanel,
       false},
      {"character name taken",
       createCharacter,
       "addachara",
       {"Ce nom est déjà pris."_cp, "4"},
       "",
       platform::Pixel{},
       true},
      {"character kept",
       onRow(0, &FrmMainMenu::picDelChar),
       "delimbocharu",
       {"Impossible.", "5"},
       "Pic_perso",
       testsupport::kCharactersPanel,
       false},
      {"character refused",
       onRow(2, &FrmMainMenu::picUseChar),
       "usagakarim",
       {"Personnage bloqué."_cp, "3"},
       "Pic_perso",
       testsupport::kCharactersPanel,
       false},
      // The request then reports the server as unavailable and gives back
      // what it hid, only where the answer showed nothing.
      {"character refused, back to login, then a hang-up",
       onRow(2, &FrmMainMenu::picUseChar),
       "usagakarim",
       {"Ce compte est déjà connecté."_cp, "2"},
       "Pic_connect",
       testsupport::kLoginPanel,
       false,
       true},
      {"character name refused, back to the list, then a hang-up",
       createCharacter,
       "addachara",
       {"Nom interdit.", "3"},
       "Pic_perso",
       testsupport::kCharactersPanel,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropWindows();
    platform::headless::ClearDialogLog();
    frmMainMenu().Show();
    ASSERT_TRUE(OpenConnection());
    ASSERT_TRUE(server.WaitForClient());
    server.TakeUnread();
    // The answer waits in the client's socket before the request leaves, so
    // the send finds it.
    server.Gate();
    server.SendPacket("plainmsg", c.answer);
    if (c.hangUp) {
      server.Gate();
      server.CloseClient();
    }
    ASSERT_TRUE(server.OpenGateAndDeliver());
    if (c.hangUp) server.OpenGate();
    if (std::string(c.request) == "delimbocharu") responder->Answer(platform::vbYes);
    if (c.hangUp) responder->Answer(platform::vbOK, 1);
    awaitHangUp = c.hangUp;

    c.act();
    // Handled inside the request: its box has come and gone already.
    std::vector<std::string> prompts;
    for (const platform::headless::DialogRecord& box : Boxes()) prompts.push_back(box.prompt);
    if (c.hangUp) {
      EXPECT_EQ(prompts, (std::vector<std::string>{c.answer[0], Unavailable()}));
    } else {
      ASSERT_FALSE(prompts.empty());
      EXPECT_EQ(prompts.back(), c.answer[0]);
      server.ExpectPacket(c.request);
    }

    FrmMainMenu& menu = frmMainMenu();
    EXPECT_TRUE(menu.Visible());
    EXPECT_FALSE(frmsplash().Visible());
    EXPECT_EQ(ShownPanel(), c.panel);
    EXPECT_EQ(platform::FormIsLoaded<FrmNewChar>() && frmNewChar().Visible(), c.creationWindow);
    if (*c.panel != '\0') {
      EXPECT_EQ(menu.Render().GetPixel(kPanelSpotX, kPanelSpotY), c.colour);
    }
    CloseSocket();
  }
}

// An account creation that cannot be sent (no server, or the player gives
// up waiting) is back on its panel, as every other request is.
TEST_F(MenuTest, AnAccountCreationThatCannotBeSentKeepsItsPanel) {
  platform::FakeClock clock;
  bool escape = false;
  int64_t start = 0;
  EveryPump([&] {
    clock.Advance(7);
    if (escape && clock.Now() - start > 1500 && platform::FormIsLoaded<FrmSplash>() && frmsplash().Visible()) {
      escape = false;
      platform::headless::PostKey(frmsplash(), platform::vbKeyEscape);
    }
  });
  for (bool giveUp : {false, true}) {
    SCOPED_TRACE(giveUp ? "Escape" : "no server");
    DropWindows();
    frmTobrel().Socket.RemotePort = ClosedPort();
    platform::headless::ClearDialogLog();
    frmMainMenu().Show();
    escape = giveUp;
    start = clock.Now();
    CreateAccountAs("Arthur", "secret");
    EXPECT_EQ(Boxes().size(), giveUp ? 0u : 1u);
    EXPECT_TRUE(frmMainMenu().Visible());
    EXPECT_EQ(ShownPanel(), "Pic_newcompte");
    EXPECT_EQ(frmMainMenu().Render().GetPixel(kPanelSpotX, kPanelSpotY), testsupport::kNewAccountPanel);
    // The boxes still hold what was typed: the player tries again at once.
    EXPECT_EQ(frmMainMenu().txtname2.Text(), "Arthur");
  }
}

}  // namespace
