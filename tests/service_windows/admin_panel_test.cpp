// The administration panel: every command at every access level, the typed
// numbers it refuses, its two server options and their answers, the day and
// night toggle, and its opening and closing.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/text.h"
#include "service_windows/frmBanCompte.h"
#include "service_windows/frmIndex.h"
#include "service_windows/frmMiniJeux.h"
#include "service_windows/frmStoreCraft.h"
#include "service_windows/frmadmin.h"
#include "service_windows/staff_access.h"
#include "staff_fixture.h"

namespace {

using platform::headless::Click;

class AdminPanelTest : public StaffTest {
 protected:
  // Opens the panel and takes its three load requests.
  Frmadmin& Open() {
    ShowAdminPanel();
    EXPECT_TRUE(server.ExpectBytes(Sent("014") + Sent("015") + Sent("022")));
    return frmadmin();
  }
  void Press(platform::CommandButton& button, int page) {
    frmadmin().SSTab1.SetTab(page);
    Click(button);
  }
};

struct CommandCase {
  const char* name;
  int page;
  platform::CommandButton Frmadmin::*button;
  int level;            // -1: no access test
  const char* refusal;  // nullptr: refused silently
  std::string sent;     // the exact bytes when allowed
};

}  // namespace

// Every command at levels 5 down to 0, lowered while the panel stays open:
// at or above its level the exact request, below it its red line (or
// nothing) and no byte at all.
TEST_F(AdminPanelTest, EveryCommandAtEveryAccessLevel) {
  const auto P = Frmadmin::PageCommands;
  const auto D = Frmadmin::PagePlayerData;
  const auto S = Frmadmin::PageServer;
  const std::vector<CommandCase> cases = {
      {"btnWarpMeTo", P, &Frmadmin::btnWarpMeTo, 2, "Vous n'êtes pas autorisé à vous téléporter vers des joueurs !",
       Sent("WARPMETO", {"Bob"})},
      {"btnWarptome", P, &Frmadmin::btnWarptome, 2, "Vous n'êtes pas autorisé à téléporter des joueurs vers vous !",
       Sent("WARPTOME", {"Bob"})},
      {"btnBan", P, &Frmadmin::btnBan, 3, "Vous n'êtes pas autorisé à bannir des joueurs !",
       Sent("BANPLAYER", {"Bob"})},
      {"btnSetAccess", P, &Frmadmin::btnSetAccess, 4, "Vous n'êtes pas autorisé à éditer l'accès des joueurs !",
       Sent("SETACCESS", {"Bob", "4"})},
      {"btnKick", P, &Frmadmin::btnKick, 1, "Vous n'êtes pas autorisé à déconnecter des joueurs !",
       Sent("KICKPLAYER", {"Bob"})},
      {"Command2", P, &Frmadmin::Command2, 3, "Vous n'êtes pas autorisé à connaitre les informations des joueurs !",
       Sent("PLAYERINFOREQUEST", {"Bob"})},
      {"btnLOC", P, &Frmadmin::btnLOC, 2, "Vous n'êtes pas autorisé à localiser des joueurs !",
       Sent("REQUESTLOCATION")},
      {"btnRespawn", P, &Frmadmin::btnRespawn, 2, "Vous n'êtes pas autorisé à réinitialiser des cartes !",
       Sent("MAPRESPAWN")},
      {"btnWarpto", P, &Frmadmin::btnWarpto, 2, "Vous n'êtes pas autorisé à vous téléporter sur des cartes !",
       Sent("WARPTO", {"12"})},
      {"Command15", P, &Frmadmin::Command15, 2,
       "Vous n'êtes pas autorisé à visualiser et à téléporter des joueurs ou vous-même !", Sent("mapreport")},
      {"Command13", P, &Frmadmin::Command13, 2, "Vous n'êtes pas autorisé à changer le temps !", Sent("GmTime", {"1"})},
      {"Command14", P, &Frmadmin::Command14, 3, "Vous n'êtes pas autorisé à éditer le MOTD !",
       Sent("SETMOTD", {"Bienvenue à tous"_cp})},
      {"Command5", D, &Frmadmin::Command5, 3, "Vous n'êtes pas autorisé à éditer la force des joueurs !",
       Sent("SETPLAYERSTR", {"Alice", "7"})},
      {"Command3", D, &Frmadmin::Command3, 3, "Vous n'êtes pas autorisé à éditer la défense des joueurs !",
       Sent("SETPLAYERDEF", {"Alice", "7"})},
      {"Command4", D, &Frmadmin::Command4, 3, "Vous n'êtes pas autorisé à éditer la vitesse des joueurs !",
       Sent("SETPLAYERVIT", {"Alice", "7"})},
      {"Command6", D, &Frmadmin::Command6, 3, "Vous n'êtes pas autorisé à éditer la magie des joueurs !",
       Sent("SETPLAYERMAGI", {"Alice", "7"})},
      {"Command7", D, &Frmadmin::Command7, 3, "Vous n'êtes pas autorisé à éditer les Pk !",
       Sent("SETPLAYERPK", {"Alice", "7"})},
      {"Command8", D, &Frmadmin::Command8, 3, "Vous n'êtes pas autorisé à éditer les niveaux !",
       Sent("SETPLAYERNIVEAU", {"Alice", "7"})},
      {"Command9", D, &Frmadmin::Command9, 3, "Vous n'êtes pas autorisé à éditer l'expérience !",
       Sent("SETPLAYEREXP", {"Alice", "7"})},
      {"Command12", D, &Frmadmin::Command12, 3, "Vous n'êtes pas autorisé à éditer les points des joueurs !",
       Sent("SETPLAYERPOINT", {"Alice", "7"})},
      {"Command10", D, &Frmadmin::Command10, 3, "Vous n'êtes pas autorisé à éditer les Pv des joueurs !",
       Sent("SETPLAYERMAXPV", {"Alice", "7"})},
      {"Command11", D, &Frmadmin::Command11, 3, "Vous n'êtes pas autorisé à éditer les Pm des joueurs !",
       Sent("SETPLAYERMAXPM", {"Alice", "7"})},
      {"cmd_time", D, &Frmadmin::cmd_time, 3, "Vous n'êtes pas autorisé à éditer le temps en jeu des joueurs !",
       Sent("018", {"Alice", "7"})},
      {"cmd_mul_dmg", D, &Frmadmin::cmd_mul_dmg, 3, "Vous n'êtes pas autorisé à éditer cette valeur!",
       Sent("019", {"7"})},
      {"cmd_dev_player_deg", D, &Frmadmin::cmd_dev_player_deg, 3, "Vous n'êtes pas autorisé à éditer cette valeur!",
       Sent("020", {"7"})},
      {"cmd_div_weapon_deg", D, &Frmadmin::cmd_div_weapon_deg, 3, "Vous n'êtes pas autorisé à éditer cette valeur!",
       Sent("021", {"7"})},
      {"btnyname", D, &Frmadmin::btnyname, 2, "Vous n'êtes pas autorisé à éditer le nom des joueurs !",
       Sent("SETNAME", {"Neo"})},
      {"btnname", D, &Frmadmin::btnname, 2, "Vous n'êtes pas autorisé à éditer le nom des joueurs !",
       Sent("SETPLAYERNAME", {"Alice", "Neo"})},
      {"btnSprite", D, &Frmadmin::btnSprite, 2, "Vous n'êtes pas autorisé à éditer le sprite des joueurs !",
       Sent("SETSPRITE", {"9"})},
      {"btnPlayerSprite", D, &Frmadmin::btnPlayerSprite, 2, "Vous n'êtes pas autorisé à éditer le sprite des joueurs !",
       Sent("SETPLAYERSPRITE", {"Alice", "9"})},
      {"Command1", S, &Frmadmin::Command1, 3, "Vous n'êtes pas autorisé à éditer cette valeur!",
       Sent("019", {"2", " 3", "4 ", "5", "6"})},
      {"cmd_restart", S, &Frmadmin::cmd_restart, -1, nullptr, Sent("013")},
      {"Command16", S, &Frmadmin::Command16, 1, "Menu réservé aux administrateur/vask.", Sent("010")},
      {"Command17", S, &Frmadmin::Command17, 2, nullptr, ""},
      {"Command18", S, &Frmadmin::Command18, 2, nullptr, Sent("023")},
      {"Command19", S, &Frmadmin::Command19, 2, nullptr, Sent("024")},
      {"Command20", S, &Frmadmin::Command20, -1, nullptr, Sent("026", {""})},
  };
  Frmadmin& panel = Open();
  panel.txtPlayer.SetText("  Bob ");
  panel.txtAccess.SetText("4");
  panel.txtMap.SetText("12abc");
  panel.motd.SetText(" Bienvenue à tous "_cp);
  panel.txtplayer2.SetText(" Alice ");
  panel.txtValeur.SetText(" 7 ");
  panel.txtName.SetText(" Neo ");
  panel.txtSprite.SetText(" 9");
  panel.MUL_NPC_DEG.SetText("2");
  panel.DIV_PLAYER_DEG.SetText(" 3");
  panel.DIV_WEAPON_DEG.SetText("4 ");
  panel.DIV_SPELL_DEG.SetText("5");
  panel.DIV_DEF_PLAYER.SetText("6");
  for (int level = 5; level >= 0; --level) {
    SetAccess(level);
    for (const CommandCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      ClearChat();
      NightMode = 0;
      Press(frmadmin().*c.button, c.page);
      const bool allowed = level >= c.level;
      EXPECT_TRUE(SentExactly(allowed ? c.sent : ""));
      std::vector<ChatLine> expectedChat;
      if (!allowed && c.refusal != nullptr) expectedChat.push_back({platform::Utf8ToWin1252(c.refusal), 12});
      EXPECT_EQ(ChatLines(), expectedChat);
      EXPECT_EQ(NightMode, c.button == &Frmadmin::Command13 && allowed ? 1 : 0);
      EXPECT_EQ(platform::FormIsLoaded<FrmBanCompte>(), c.button == &Frmadmin::Command16 && allowed);
      EXPECT_EQ(platform::FormIsLoaded<FrmMiniJeux>(), c.button == &Frmadmin::Command17 && allowed);
      const bool indexList = (c.button == &Frmadmin::Command18 || c.button == &Frmadmin::Command19) && allowed;
      EXPECT_EQ(platform::FormIsLoaded<FrmIndex>(), indexList);
      if (indexList) {
        EXPECT_TRUE(frmIndex().Visible());
        EXPECT_EQ(frmIndex().LabEditChoose.Caption(), c.button == &Frmadmin::Command18 ? "PNJ" : "crafts");
        frmIndex().Unload();
      }
      if (platform::FormIsLoaded<FrmBanCompte>()) frmBanCompte().Unload();
      if (platform::FormIsLoaded<FrmMiniJeux>()) frmMiniJeux().Unload();
      EXPECT_EQ(platform::FormIsLoaded<FrmStoreCraft>(), c.button == &Frmadmin::Command20);
      if (platform::FormIsLoaded<FrmStoreCraft>()) frmStoreCraft().Unload();
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

// A number that is not one, or does not fit its field, is refused with a box
// and nothing leaves; the client keeps running.
TEST_F(AdminPanelTest, BadTypedNumbersSendNothing) {
  SetAccess(5);
  Frmadmin& panel = Open();
  panel.txtPlayer.SetText("Bob");
  panel.txtplayer2.SetText("Alice");
  const auto notWhole = admin_text::NotAWholeNumber();
  const auto notByte = admin_text::NotAByte();
  const struct {
    const char* name;
    platform::TextBox Frmadmin::*box;
    platform::CommandButton Frmadmin::*button;
    int page;
    std::vector<std::string> bad;
    std::string prompt;
    std::string title;
  } cases[] = {
      {"SETACCESS",
       &Frmadmin::txtAccess,
       &Frmadmin::btnSetAccess,
       0,
       {"abc", "300", "-1", "2147483648", ""},
       notByte,
       admin_text::BadNumberTitle()},
      {"WARPTO",
       &Frmadmin::txtMap,
       &Frmadmin::btnWarpto,
       0,
       {"abc", "2147483648", ""},
       notWhole,
       admin_text::BadNumberTitle()},
      {"SETSPRITE",
       &Frmadmin::txtSprite,
       &Frmadmin::btnSprite,
       1,
       {"abc", "99999999999"},
       notWhole,
       admin_text::BadNumberTitle()},
      {"SETPLAYERSPRITE",
       &Frmadmin::txtSprite,
       &Frmadmin::btnPlayerSprite,
       1,
       {"abc", "300", "2147483648"},
       notByte,
       admin_text::BadNumberTitle()},
      {"SETPLAYERSTR",
       &Frmadmin::txtValeur,
       &Frmadmin::Command5,
       1,
       {"abc", "12abc", "2147483648"},
       notWhole,
       admin_text::BadNumberTitle()},
      {"SETPLAYERMAXPM",
       &Frmadmin::txtValeur,
       &Frmadmin::Command11,
       1,
       {"abc", "-2147483649"},
       notWhole,
       admin_text::BadNumberTitle()},
      {"SETPLAYERNIVEAU",
       &Frmadmin::txtValeur,
       &Frmadmin::Command8,
       1,
       {"abc", "2147483648"},
       notWhole,
       admin_text::BadNumberTitle()},
      {"SETPLAYEREXP",
       &Frmadmin::txtValeur,
       &Frmadmin::Command9,
       1,
       {"abc", "2147483648", "1e400"},
       "La valeur est trop grande !"_cp,
       "Dépassement de capacités !"_cp},
  };
  for (const auto& c : cases) {
    for (const std::string& text : c.bad) {
      SCOPED_TRACE(std::string(c.name) + " with \"" + text + "\"");
      ResetBoxes();
      (panel.*c.box).SetText(text);
      Press(panel.*c.button, c.page);
      EXPECT_TRUE(SentNothing());
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].prompt, c.prompt);
      EXPECT_EQ(Boxes()[0].title, c.title);
      EXPECT_EQ(Boxes()[0].flags & platform::vbExclamation, platform::vbExclamation);
    }
  }
  EXPECT_TRUE(endCodes.empty());
  // The values just inside the fields still leave, unnarrowed.
  ResetBoxes();
  panel.txtAccess.SetText("255");
  Press(panel.btnSetAccess, 0);
  panel.txtValeur.SetText("9");
  Press(panel.Command8, 1);
  panel.txtValeur.SetText("-3");
  Press(panel.Command8, 1);  // negative levels are the server's to judge
  panel.txtValeur.SetText("2147483647");
  Press(panel.Command9, 1);
  panel.txtMap.SetText("  -4 x");
  Press(panel.btnWarpto, 0);
  EXPECT_TRUE(SentExactly(Sent("SETACCESS", {"Bob", "255"}) + Sent("SETPLAYERNIVEAU", {"Alice", "9"}) +
                          Sent("SETPLAYERNIVEAU", {"Alice", "-3"}) + Sent("SETPLAYEREXP", {"Alice", "2147483647"}) +
                          Sent("WARPTO", {"-4"})));
  EXPECT_TRUE(Boxes().empty());
}

// "Éditer le niveau" sends only a level below the highest one; the value
// compared is the one that would be sent (9.5 goes out as 10), and a level
// at or above it is dropped without a word.
TEST_F(AdminPanelTest, LevelAtOrAboveTheHighestIsDroppedSilently) {
  SetAccess(5);
  Frmadmin& panel = Open();
  panel.txtplayer2.SetText("Alice");
  ASSERT_EQ(MaxLevel, 10);
  const struct {
    const char* typed;
    const char* sent;  // nullptr: nothing leaves
  } cases[] = {
      {"9", "9"}, {" 9.4 ", "9"}, {"-3", "-3"}, {"10", nullptr}, {" 10 ", nullptr}, {"11", nullptr}, {"9.5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ResetBoxes();
    ClearChat();
    panel.txtValeur.SetText(c.typed);
    Press(panel.Command8, 1);
    if (c.sent == nullptr) EXPECT_TRUE(SentNothing());
    else EXPECT_TRUE(SentExactly(Sent("SETPLAYERNIVEAU", {"Alice", c.sent})));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(ChatLines().empty());
  }
}

// The second page's commands that name a player do nothing while their boxes
// are empty; the first page's send an empty name; "Mettre à jour" asks for
// every damage box but counts a space as a value.
TEST_F(AdminPanelTest, PresenceTests) {
  SetAccess(5);
  Frmadmin& panel = Open();
  panel.txtValeur.SetText("5");
  panel.txtName.SetText("Neo");
  panel.txtSprite.SetText("3");
  for (platform::CommandButton* b :
       {&panel.Command5, &panel.Command8, &panel.Command9, &panel.cmd_time, &panel.btnname, &panel.btnPlayerSprite}) {
    SCOPED_TRACE(b->Name());
    panel.txtplayer2.SetText("   ");
    Press(*b, 1);
    EXPECT_TRUE(SentNothing());
  }
  panel.txtplayer2.SetText("Alice");
  panel.txtValeur.SetText(" ");
  for (platform::CommandButton* b : {&panel.Command5, &panel.cmd_mul_dmg, &panel.cmd_dev_player_deg}) {
    SCOPED_TRACE(b->Name());
    Press(*b, 1);
    EXPECT_TRUE(SentNothing());
  }
  EXPECT_TRUE(Boxes().empty());
  Press(panel.btnKick, 0);
  EXPECT_TRUE(SentExactly(Sent("KICKPLAYER", {""})));

  panel.MUL_NPC_DEG.SetText("1");
  panel.DIV_PLAYER_DEG.SetText(" ");
  panel.DIV_WEAPON_DEG.SetText("1");
  panel.DIV_SPELL_DEG.SetText("");
  panel.DIV_DEF_PLAYER.SetText("1");
  Press(panel.Command1, 2);
  EXPECT_TRUE(SentNothing());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, "Merci de renseigner une valeur dans toutes les cases !");
  panel.DIV_SPELL_DEG.SetText("8");
  Press(panel.Command1, 2);
  EXPECT_TRUE(SentExactly(Sent("019", {"1", " ", "1", "8", "1"})));
}

// Typed text can never break the framing: a framing byte in the message of
// the day still gives exactly one packet.
TEST_F(AdminPanelTest, FramingBytesInTypedTextGiveOnePacket) {
  SetAccess(5);
  Frmadmin& panel = Open();
  panel.motd.SetText(std::string("Salut\xED"
                                 "a tous") +
                     '\0' + "FAKE");
  Press(panel.Command14, 0);
  panel.txtplayer2.SetText(
      std::string("Al\xED"
                  "ce"));
  panel.txtValeur.SetText("3\xED");
  Press(panel.cmd_time, 1);
  EXPECT_TRUE(SentExactly(Sent("SETMOTD", {"Salut?a tous"}) + Sent("018", {"Al?ce", "3?"})));
}

// The two options send their state on every change, by a click or by the
// server's answer; an answer that changes nothing sends nothing.
TEST_F(AdminPanelTest, ServerOptionsEchoTheirState) {
  SetAccess(2);
  Frmadmin& panel = Open();
  panel.SSTab1.SetTab(Frmadmin::PageServer);
  Click(panel.cmd_logs);
  Click(panel.cmd_logs);
  Click(panel.cmd_protect);
  EXPECT_TRUE(SentExactly(Sent("016", {"1"}) + Sent("016", {"0"}) + Sent("017", {"1"})));

  Dispatch("014", {"1"});
  EXPECT_EQ(panel.cmd_logs.Value(), platform::vbChecked);
  EXPECT_TRUE(SentExactly(Sent("016", {"1"})));
  Dispatch("014", {" 1 "});
  Dispatch("015", {"1"});
  EXPECT_TRUE(SentNothing());
  Dispatch("015", {"7"});
  Dispatch("014", {"0"});
  EXPECT_TRUE(SentExactly(Sent("017", {"0"}) + Sent("016", {"0"})));

  Dispatch("016", {"1.5", " 2", "", "x", "5"});
  EXPECT_EQ(panel.MUL_NPC_DEG.Text(), "1.5");
  EXPECT_EQ(panel.DIV_PLAYER_DEG.Text(), " 2");
  EXPECT_EQ(panel.DIV_WEAPON_DEG.Text(), "");
  EXPECT_EQ(panel.DIV_SPELL_DEG.Text(), "x");
  EXPECT_EQ(panel.DIV_DEF_PLAYER.Text(), "5");
  EXPECT_TRUE(endCodes.empty());
}

// The option answers compare the number as received: only 1 itself ticks the
// box; 0.6 is not rounded up to 1, and 3000000000 is "off", not an overflow.
TEST_F(AdminPanelTest, OptionAnswersCompareTheNumberUnrounded) {
  Frmadmin& panel = Open();
  const struct {
    const char* field;
    bool ticked;
  } cases[] = {{"1", true},           {"0.6", false}, {"1.0", true},          {"1.4", false}, {"+1", true},
               {"3000000000", false}, {"1", true},    {"-3000000000", false}, {" 1 ", true},  {"0.9999", false}};
  bool ticked = false;
  for (const char* packet : {"014", "015"}) {
    platform::CheckBox& box = std::string(packet) == "014" ? panel.cmd_logs : panel.cmd_protect;
    const char* echo = std::string(packet) == "014" ? "016" : "017";
    ticked = false;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(packet) + " \"" + c.field + "\"");
      Dispatch(packet, {c.field});
      EXPECT_EQ(box.Value(), c.ticked ? platform::vbChecked : platform::vbUnchecked);
      // A change, and only a change, is echoed.
      const std::string expected = c.ticked == ticked ? "" : Sent(echo, {c.ticked ? "1" : "0"});
      EXPECT_TRUE(expected.empty() ? SentNothing() : SentExactly(expected));
      ticked = c.ticked;
    }
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(endCodes.empty());
}

// "014" and "015" read their field strictly: anything but a number takes the
// dispatcher's error path, and the box keeps its state.
// (A map load under way keeps the client from shutting down, so the panel
// can be looked at after the error.)
TEST_F(AdminPanelTest, StrictOptionFields) {
  Frmadmin& panel = Open();
  MapLoading = true;
  for (const char* packet : {"014", "015"}) {
    for (const char* bad : {"", "abc", "1x", "- 1", "1e3"}) {
      SCOPED_TRACE(std::string(packet) + " \"" + bad + "\"");
      ResetBoxes();
      Dispatch(packet, {bad});
      ASSERT_EQ(Boxes().size(), 2u);
      EXPECT_NE(Boxes()[0].prompt.find("Type mismatch"), std::string::npos) << Boxes()[0].prompt;
    }
  }
  MapLoading = false;
  EXPECT_EQ(panel.cmd_logs.Value(), platform::vbUnchecked);
  EXPECT_EQ(panel.cmd_protect.Value(), platform::vbUnchecked);
  EXPECT_TRUE(SentNothing());
  EXPECT_TRUE(endCodes.empty());
}

// An answer that comes before the panel was opened creates it hidden; its
// load asks for the state first, and the answer's change is echoed.
TEST_F(AdminPanelTest, AnswerCreatesThePanelHidden) {
  Dispatch("014", {"1"});
  ASSERT_TRUE(platform::FormIsLoaded<Frmadmin>());
  EXPECT_FALSE(frmadmin().Visible());
  EXPECT_TRUE(SentExactly(Sent("014") + Sent("015") + Sent("022") + Sent("016", {"1"})));
}

// F1 opens the panel from level 2, F3 the suspension window from level 1;
// "Fermer le panneau" hides the panel (no new requests on F1), the close box
// destroys it (the next F1 asks again).
TEST_F(AdminPanelTest, OpenersAndClosing) {
  const struct {
    int level;
    bool admin;
    bool suspension;
    std::vector<ChatLine> chat;
  } cases[] = {
      {0, false, false, {{"Menu réservé aux administrateur/vask."_cp, 12}}},
      {1, false, true, {}},
      {2, true, true, {}},
      {5, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    SetAccess(c.level);
    ClearChat();
    platform::headless::KeyUp(frmTobrel(), platform::vbKeyF1);
    platform::headless::KeyUp(frmTobrel(), platform::vbKeyF3);
    EXPECT_EQ(platform::FormIsLoaded<Frmadmin>() && frmadmin().Visible(), c.admin);
    EXPECT_EQ(platform::FormIsLoaded<FrmBanCompte>() && frmBanCompte().Visible(), c.suspension);
    std::string expected = c.admin ? Sent("014") + Sent("015") + Sent("022") : "";
    if (c.suspension) expected += Sent("010");
    EXPECT_TRUE(SentExactly(expected));
    EXPECT_EQ(ChatLines(), c.chat);
    EXPECT_EQ(OpenStaffWindowForChatLine("/ComptEList"), c.level >= 1);
    EXPECT_FALSE(OpenStaffWindowForChatLine("/comptelist now"));
    EXPECT_TRUE(SentNothing());  // already open: shown again, not created
    if (platform::FormIsLoaded<Frmadmin>()) frmadmin().Unload();
    if (platform::FormIsLoaded<FrmBanCompte>()) frmBanCompte().Unload();
  }
  SetAccess(2);
  Frmadmin& panel = Open();
  EXPECT_EQ(panel.SSTab1.Tab(), Frmadmin::PageServer);
  panel.txtPlayer.SetText("Bob");
  Click(panel.btnclose);
  EXPECT_FALSE(panel.Visible());
  platform::headless::KeyUp(frmTobrel(), platform::vbKeyF1);
  EXPECT_TRUE(frmadmin().Visible());
  EXPECT_EQ(frmadmin().txtPlayer.Text(), "Bob");
  EXPECT_TRUE(SentNothing());
  platform::headless::CloseBox(frmadmin());
  EXPECT_FALSE(platform::FormIsLoaded<Frmadmin>());
  Open();
  EXPECT_EQ(frmadmin().txtPlayer.Text(), "");
}

// "Jour / Nuit" flips the night at once and reports each state.
TEST_F(AdminPanelTest, DayNightToggle) {
  SetAccess(2);
  Frmadmin& panel = Open();
  Press(panel.Command13, 0);
  EXPECT_EQ(NightMode, 1);
  Press(panel.Command13, 0);
  EXPECT_EQ(NightMode, 0);
  EXPECT_TRUE(SentExactly(Sent("GmTime", {"1"}) + Sent("GmTime", {"0"})));
}

TEST_F(AdminPanelTest, HelpPageWordForWord) {
  Frmadmin& panel = Open();
  EXPECT_EQ(
      panel.txtAdvice.Text(),
      "er d'indiquer le nom de la cible (Nom du joueur) avant \r\nd'appliquer une commande qui a pour but d'éditer "
      "les \r\ndonnées d'un autre joueur que vous-même.\r\n"_cp);
  EXPECT_TRUE(panel.txtAdvice.Locked);
  // The legend: its title, its line and one line per level, drawn in the
  // white picture.
  EXPECT_EQ(panel.lblLegendTitle.Caption(), "Les accès.."_cp);
  EXPECT_EQ(panel.lblLegendIntro.Caption(), "Voici les différents niveau d'accès possible :"_cp);
  ASSERT_EQ(panel.lblLegend.Count(), 6u);
  EXPECT_EQ(panel.lblLegend[0].Caption(), "0 : Joueur - Compte normal [+0]");
  EXPECT_EQ(panel.lblLegend[5].Caption(), "5 : Administrateur en chef - Compte supérieur [+5]"_cp);
  panel.SSTab1.SetTab(Frmadmin::PageHelp);
  const platform::Surface& shown = panel.Render();
  int32_t left = 0, top = 0;
  panel.picLegend.FormPosition(left, top);
  int dark = 0;
  for (int y = top; y < top + panel.picLegend.Height(); ++y)
    for (int x = left; x < left + panel.picLegend.Width(); ++x)
      dark += shown.GetPixel(x, y) == platform::MakePixel(0, 0, 0) ? 1 : 0;
  EXPECT_GT(dark, 100);
}
