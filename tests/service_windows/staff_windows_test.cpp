// The account suspension window with its four answers, the map list with
// "mapreport", the moderator panel and the events panel.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "service_windows/frmBanCompte.h"
#include "service_windows/frmMapReport.h"
#include "service_windows/frmMiniJeux.h"
#include "service_windows/frmVASK.h"
#include "service_windows/staff_access.h"
#include "staff_fixture.h"

namespace {

using platform::headless::Click;

std::vector<std::string> Rows(const platform::ListBox& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
  return out;
}

// --- Account suspension --------------------------------------------------

class SuspensionTest : public StaffTest {
 protected:
  FrmBanCompte& Open() {
    ShowSuspensionWindow();
    EXPECT_TRUE(server.ExpectBytes(Sent("010")));
    return frmBanCompte();
  }
};

TEST_F(SuspensionTest, CreationAsksForTheListOnceAndEmptiesTheTarget) {
  SuspendTargetAccount = "old";
  FrmBanCompte& w = Open();
  EXPECT_EQ(SuspendTargetAccount, "");
  EXPECT_EQ(w.Caption(), "Gestion des comptes ");
  EXPECT_EQ(w.txtCompte.Text(), "Nom de compte/joueur");
  EXPECT_FALSE(w.SuspensionFormShown());
  EXPECT_EQ(w.ListBoxDuree.Text(), "Choisir une durée..."_cp);
  ShowSuspensionWindow();
  EXPECT_TRUE(SentNothing());
  // The list: n is the index of the last name field.
  Dispatch("010", {"4", " alpha ", "beta", "gamma"});
  EXPECT_EQ(Rows(w.listBan), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  Dispatch("010", {"1"});
  EXPECT_TRUE(Rows(w.listBan).empty());
  Dispatch("010", {"2", "solo"});
  EXPECT_EQ(Rows(w.listBan), (std::vector<std::string>{"solo"}));
  // "Vérifier le compte" does nothing.
  Click(w.cmdVerif);
  EXPECT_TRUE(SentNothing());
}

TEST_F(SuspensionTest, CheckThenSuspendTheAccountTheServerNamed) {
  FrmBanCompte& w = Open();
  Click(w.cmdSuspendre);
  EXPECT_TRUE(SentExactly(Sent("008", {"Nom de compte/joueur"})));
  w.txtCompte.SetText("  Bob  ");
  Click(w.cmdSuspendre);
  EXPECT_TRUE(SentExactly(Sent("008", {"Bob"})));
  Dispatch("008", {"bob_account"});
  EXPECT_EQ(SuspendTargetAccount, "bob_account");
  EXPECT_EQ(w.lblInfo.Caption(), "Suspendre bob_account.ini");
  EXPECT_TRUE(w.SuspensionFormShown());
  EXPECT_TRUE(w.lblText01.Visible() && w.txtRaison.Visible() && w.cmdCancel.Visible() && w.ListBoxDuree.Visible());

  // Every duration sends its position; the box edited since changes nothing.
  w.txtCompte.SetText("someone else");
  w.txtRaison.SetText("  triche  ");
  const char* const entries[] = {"24 heures", "48 heures",  "3 jours", "5 jours",
                                 "1 semaine", "2 semaines", "1 mois",  "A vie"};
  for (int d = 0; d < 8; ++d) {
    SCOPED_TRACE(d);
    w.ListBoxDuree.SetListIndex(d);
    EXPECT_EQ(w.ListBoxDuree.List(d), entries[d]);
    Click(w.cmdSubmit);
    EXPECT_TRUE(SentExactly(Sent("009", {"bob_account", std::to_string(d), "triche"})));
  }
  // The answer closes the form and asks for the list again.
  Dispatch("009");
  EXPECT_EQ(w.lblInfo.Caption(), "Compte suspendu avec succès !"_cp);
  EXPECT_FALSE(w.SuspensionFormShown());
  EXPECT_TRUE(SentExactly(Sent("010")));
}

TEST_F(SuspensionTest, RefusalsAndCancel) {
  FrmBanCompte& w = Open();
  w.txtCompte.SetText("Bob");
  Dispatch("008", {"bob"});
  // No duration chosen (text typed into the edit field is not a choice).
  w.ListBoxDuree.SetText("toujours");
  Click(w.cmdSubmit);
  EXPECT_TRUE(SentNothing());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "Merci d'indiquer une durée SVP"_cp);
  EXPECT_TRUE(w.SuspensionFormShown());

  // "Annuler" hides the form and keeps the choices; a new positive answer
  // shows them again.
  w.ListBoxDuree.SetListIndex(7);
  w.txtRaison.SetText("spam");
  Click(w.cmdCancel);
  EXPECT_EQ(w.lblInfo.Caption(), "");
  EXPECT_FALSE(w.SuspensionFormShown());
  EXPECT_EQ(SuspendTargetAccount, "bob");
  Dispatch("008", {"bob"});
  EXPECT_TRUE(w.SuspensionFormShown());
  EXPECT_EQ(w.ListBoxDuree.ListIndex(), 7);
  EXPECT_EQ(w.txtRaison.Text(), "spam");

  // A negative answer names the account that was asked for, even when the
  // box was edited since; "Valider" then has no account and sends nothing.
  w.txtCompte.SetText("Zed");
  Click(w.cmdSuspendre);
  EXPECT_TRUE(SentExactly(Sent("008", {"Zed"})));
  w.txtCompte.SetText("typed later");
  Dispatch("008", {""});
  EXPECT_EQ(w.lblInfo.Caption(), "Impossible de tourver Zed.");
  EXPECT_TRUE(w.SuspensionFormShown());
  ResetBoxes();
  Click(w.cmdSubmit);
  EXPECT_TRUE(SentNothing());
  // ... and says why.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, ban_text::NoAccountFound());

  // "Activer" sends the trimmed box, whatever the form's state.
  w.txtCompte.SetText(" Bob ");
  Click(w.Command1);
  EXPECT_TRUE(SentExactly(Sent("011", {"Bob"})));
  EXPECT_TRUE(w.SuspensionFormShown());
}

TEST_F(SuspensionTest, ReactivationOutcomes) {
  FrmBanCompte& w = Open();
  const struct {
    const char* outcome;
    std::string line;
  } cases[] = {
      {"1", "Le compte bob.ini a été réactivé."_cp},
      {"0", "Le compte bob.ini est introuvable."},
      {" 2 ", "Le compte bob.ini n'est pas suspendu..."},
      {"3", "Le compte bob.ini n'est pas suspendu..."},    // unchanged from the last
      {"1.4", "Le compte bob.ini n'est pas suspendu..."},  // not rounded to 1 first
      {"0.5", "Le compte bob.ini n'est pas suspendu..."},
      {"3000000000", "Le compte bob.ini n'est pas suspendu..."},
      {"0", "Le compte bob.ini est introuvable."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    Dispatch("011", {"bob", c.outcome});
    EXPECT_EQ(w.lblInfo.Caption(), c.line);
    EXPECT_TRUE(SentExactly(Sent("010")));
  }
}

// "Fermer" destroys the window; an answer after it creates the window
// hidden (asking for the list once) and keeps the account it names.
TEST_F(SuspensionTest, AnswerAfterCloseKeepsItsAccount) {
  FrmBanCompte& w = Open();
  Click(w.Command2);
  EXPECT_FALSE(platform::FormIsLoaded<FrmBanCompte>());
  Dispatch("008", {"carol"});
  ASSERT_TRUE(platform::FormIsLoaded<FrmBanCompte>());
  EXPECT_FALSE(frmBanCompte().Visible());
  EXPECT_EQ(SuspendTargetAccount, "carol");
  EXPECT_EQ(frmBanCompte().lblInfo.Caption(), "Suspendre carol.ini");
  EXPECT_TRUE(SentExactly(Sent("010")));
  ShowSuspensionWindow();
  frmBanCompte().ListBoxDuree.SetListIndex(0);
  Click(frmBanCompte().cmdSubmit);
  EXPECT_TRUE(SentExactly(Sent("009", {"carol", "0", ""})));
}

// A list whose count points past the fields, a non-number outcome, or a map
// list shorter than MaxMaps take the dispatcher's error path before anything
// changes. (A map load under way keeps the client from shutting down, so the
// windows can be looked at afterwards.)
TEST_F(SuspensionTest, BadAnswersChangeNothing) {
  FrmBanCompte& w = Open();
  Dispatch("010", {"3", "a", "b"});
  MaxMaps = 3;
  Dispatch("mapreport", {"Un", "Deux", "Trois"});
  EXPECT_TRUE(SentNothing());
  w.lblInfo.SetCaption("before");
  MapLoading = true;
  const struct {
    const char* name;
    std::vector<std::string> fields;
    const char* error;
  } cases[] = {
      {"010", {"5", "x", "y"}, "Subscript out of range"}, {"010", {"2147483647", "x"}, "Subscript out of range"},
      {"011", {"bob", "abc"}, "Type mismatch"},           {"011", {"bob", ""}, "Type mismatch"},
      {"011", {"bob", "1e0"}, "Type mismatch"},           {"mapreport", {"A"}, "Subscript out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBoxes();
    Dispatch(c.name, c.fields);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[0].prompt.find(c.error), std::string::npos) << Boxes()[0].prompt;
  }
  MapLoading = false;
  EXPECT_EQ(Rows(w.listBan), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(w.lblInfo.Caption(), "before");
  EXPECT_EQ(Rows(frmMapReport().lstIndex), (std::vector<std::string>{"1: Un", "2: Deux", "3: Trois"}));
  EXPECT_TRUE(SentNothing());
  EXPECT_TRUE(endCodes.empty());
}

// --- Map list --------------------------------------------------------------

TEST_F(StaffTest, MapListFillsRefillsAndWarps) {
  MaxMaps = 3;
  Dispatch("mapreport", {"  Forêt  "_cp, "Plaine", "Grotte "});
  FrmMapReport& w = frmMapReport();
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.Owner(), &frmTobrel());
  EXPECT_EQ(w.Caption(), "Liste des Cartes");
  EXPECT_EQ(Rows(w.lstIndex), (std::vector<std::string>{"1: Forêt"_cp, "2: Plaine", "3: Grotte"}));
  Dispatch("mapreport", {"A", "B", "C", "ignored"});
  EXPECT_EQ(Rows(w.lstIndex), (std::vector<std::string>{"1: A", "2: B", "3: C"}));

  // A double click with no row sends nothing; on a row, its map number,
  // without noting the map left.
  WarpOriginMap = 77;
  platform::headless::DoubleClick(w.lstIndex);  // below the three rows
  EXPECT_EQ(w.lstIndex.ListIndex(), -1);
  EXPECT_TRUE(SentNothing());
  w.lstIndex.SetListIndex(0);
  w.lstIndex.OnDblClick();
  EXPECT_TRUE(SentExactly(Sent("WARPTO", {"1"})));
  w.lstIndex.SetListIndex(2);
  w.lstIndex.OnDblClick();
  EXPECT_TRUE(SentExactly(Sent("WARPTO", {"3"})));
  EXPECT_EQ(WarpOriginMap, 77);
  EXPECT_TRUE(w.Visible());
}

// --- Moderator panel ---------------------------------------------------------

class ModeratorTest : public StaffTest {
 protected:
  FrmVASK& Open() {
    ShowModeratorPanel();
    return frmVASK();
  }
};

TEST_F(ModeratorTest, LevelZeroRefusesFiveActionsButWarns) {
  SetAccess(0);
  FrmVASK& w = Open();
  w.txtPlayer.SetText("  Bob ");
  for (platform::Label* zone :
       {&w.Label3, &w.Label4, &w.Label5, &w.Label6, &w.Label7, &w.Label1, &w.Label2, &w.Label9}) {
    Click(*zone);
  }
  EXPECT_TRUE(SentExactly(Sent("averto", {"Bob"}) + Sent("averto2", {"Bob"})));
  const std::vector<ChatLine> expected = {
      {"Vous n'êtes pas autorisé à vous téléporter vers des joueurs !"_cp, 12},
      {"Vous n'êtes pas autorisé à téléporter des joueurs vers vous !"_cp, 12},
      {"Vous n'êtes pas autorisé à déconnecter des joueurs !"_cp, 12},
      {"Vous n'êtes pas autorisé à bannir des joueurs !"_cp, 12},
      {"Vous n'êtes pas autorisé à connaitre les informations des joueurs !"_cp, 12},
      {"Choisisez en dessous entre un ou deux avertissement.", 12},
  };
  EXPECT_EQ(ChatLines(), expected);
}

TEST_F(ModeratorTest, ModeratorSendsEveryRequestAndTheBanReminder) {
  SetAccess(1);
  FrmVASK& w = Open();
  w.txtPlayer.SetText("");
  Click(w.Label1);
  w.txtPlayer.SetText(" Bob ");
  for (platform::Label* zone : {&w.Label3, &w.Label4, &w.Label5, &w.Label6, &w.Label7, &w.Label2}) Click(*zone);
  EXPECT_TRUE(SentExactly(Sent("averto", {""}) + Sent("WARPMETO", {"Bob"}) + Sent("WARPTOME", {"Bob"}) +
                          Sent("KICKPLAYER", {"Bob"}) + Sent("BANPLAYER", {"Bob"}) +
                          Sent("PLAYERINFOREQUEST", {"Bob"}) + Sent("averto2", {"Bob"})));
  EXPECT_EQ(ChatLines(),
            (std::vector<ChatLine>{
                {"Vous venez de bannir un joueur, veuillez faire votre rapport sur le forum, merci.", 15}}));
  // Not connected: the ban did not leave, so no reminder.
  ClearChat();
  CloseSocket();
  Click(w.Label6);
  EXPECT_EQ(ChatLines(), (std::vector<ChatLine>{{vask_text::NotReached(), 12}}));

  // The cross hides the panel and keeps the name.
  Click(w.Label8);
  EXPECT_FALSE(frmVASK().Visible());
  ShowModeratorPanel();
  EXPECT_EQ(frmVASK().txtPlayer.Text(), " Bob ");
}

TEST_F(ModeratorTest, LabelOpensByLevelAndThemedPicture) {
  SetAccess(0);
  OpenModeratorPanelFromLabel();
  EXPECT_FALSE(platform::FormIsLoaded<FrmVASK>());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "Votre accès est insuffisant !"_cp);
  SetAccess(1);
  OpenModeratorPanelFromLabel();
  ASSERT_TRUE(platform::FormIsLoaded<FrmVASK>());
  EXPECT_TRUE(frmVASK().Visible());
  // No themed picture: the built-in one, which draws its lines.
  const platform::Picture& builtIn = frmVASK().GetPicture();
  ASSERT_TRUE(builtIn);
  EXPECT_EQ(builtIn->Width(), 302);
  EXPECT_EQ(builtIn->Height(), 305);
  // Each click zone lies over text of the picture.
  FrmVASK& w = frmVASK();
  const platform::Pixel background = builtIn->GetPixel(150, 1);
  for (platform::Label* zone :
       {&w.Label8, &w.Label3, &w.Label4, &w.Label5, &w.Label6, &w.Label7, &w.Label9, &w.Label1, &w.Label2}) {
    int drawn = 0;
    for (int y = zone->Top(); y < zone->Top() + zone->Height(); ++y)
      for (int x = zone->Left(); x < zone->Left() + zone->Width(); ++x) drawn += builtIn->GetPixel(x, y) != background;
    EXPECT_GT(drawn, 15) << zone->Name();
  }
  frmVASK().Unload();

  // A ".bmp" alone is not tried; a GIF and a PNG: the PNG wins.
  const std::string jeu = "Themes/Bleu/Jeu";
  folder.MakeFolder(jeu);
  folder.WriteSheet(jeu + "/VASK.bmp", 1, 1);
  ShowModeratorPanel();
  EXPECT_EQ(frmVASK().GetPicture()->Width(), 302);
  frmVASK().Unload();
  folder.WriteSheet(jeu + "/VASK.png", 2, 1);
  ShowModeratorPanel();
  EXPECT_EQ(frmVASK().GetPicture()->Width(), 64);
}

// --- Events panel ------------------------------------------------------------

class EventsTest : public StaffTest {
 protected:
  void SetUp() override {
    StaffTest::SetUp();
    opened = folder.Root() + "/opened.txt";
    // A stand-in for the browser: records the address it was given.
    const std::string opener = folder.Root() + "/opener.sh";
    folder.WriteFile("opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
    ::chmod(opener.c_str(), 0755);
    platform::SetOpenerProgram(opener);
  }
  void TearDown() override {
    platform::SetOpenerProgram("");
    StaffTest::TearDown();
  }
  std::string Opened() {
    std::string got;
    testsupport::PumpUntil(
        [&] {
          got = folder.ReadFile("opened.txt");
          return !got.empty();
        },
        2000);
    return got;
  }
  std::string opened;
};

TEST_F(EventsTest, EveryButtonsBytesAndWhichClose) {
  const struct {
    platform::CommandButton FrmMiniJeux::*button;
    std::string sent;
    bool closes;
  } cases[] = {
      {&FrmMiniJeux::Command1, Sent("123"), true},
      {&FrmMiniJeux::Command2, Sent("321"), true},
      {&FrmMiniJeux::Command4, Sent("456"), true},
      {&FrmMiniJeux::Command3, Sent("654"), true},
      {&FrmMiniJeux::Command5, Sent("789"), true},
      {&FrmMiniJeux::Command6, Sent("987"), true},
      {&FrmMiniJeux::Command7, Sent("357"), true},
      {&FrmMiniJeux::Command8, Sent("753"), true},
      {&FrmMiniJeux::Command9, Sent("111"), true},
      {&FrmMiniJeux::AddPtsEvent, Sent("001", {" 10 ", "Bob"}), false},
      {&FrmMiniJeux::Command10, Sent("004", {" 10 ", "Bob"}), false},
      {&FrmMiniJeux::Command11, Sent("005", {"Bob"}), false},
  };
  // An address that is not a web page is never handed to the opener.
  folder.WriteFile("Config/Client.ini", "[CONFIG]\r\nScoresZibo=file:///etc/passwd\r\n");
  for (const auto& c : cases) {
    ShowEventsPanel();
    FrmMiniJeux& w = frmMiniJeux();
    EXPECT_EQ(w.NbrPtsEvent.Text(), "");  // a closed panel comes back empty
    w.NbrPtsEvent.SetText(" 10 ");
    w.NamePtsEvent.SetText("  Bob ");
    Click(w.*c.button);
    EXPECT_TRUE(SentExactly(c.sent));
    EXPECT_EQ(!platform::FormIsLoaded<FrmMiniJeux>(), c.closes);
    if (!c.closes) frmMiniJeux().Unload();
  }
  ShowEventsPanel();
  Click(frmMiniJeux().Label3);
  EXPECT_FALSE(platform::FormIsLoaded<FrmMiniJeux>());
  ShowEventsPanel();
  Click(frmMiniJeux().AddPtsEvent);
  EXPECT_TRUE(SentExactly(Sent("001", {"", ""})));
  EXPECT_EQ(folder.ReadFile("opened.txt"), "");
  EXPECT_EQ(frmMiniJeux().Opacity(), 220);
}

TEST_F(EventsTest, ScorePageOpensAfterTheRequest) {
  ShowEventsPanel();
  Click(frmMiniJeux().Command6);
  EXPECT_TRUE(SentExactly(Sent("987")));
  EXPECT_EQ(Opened(), "https://www.kavrengame.fr/ScoresZibo.txt");
}

}  // namespace
