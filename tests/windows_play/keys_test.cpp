#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/modGameLogic.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/image.h"
#include "platform/text.h"
#include "play_fixture.h"
#include "protocol/dispatch.h"
#include "windows/frmMotDePasse.h"
#include "windows/frmTobrel_play.h"

namespace {

using platform::headless::Click;
using platform::headless::DoubleClick;
using platform::headless::KeyUp;

class KeysTest : public PlayTest {};

TEST_F(KeysTest, KeyTableByAccessGuildRankAndQuest) {
  struct Case {
    int key;
    int32_t access;
    int32_t rank;
    int32_t quest;
    platform::PictureBox FrmTobrel::*shown;  // nullptr: no panel
    bool sideWindow;                         // the side window after the key
    const char* line;                        // nullptr: no chat line
    int colour;
  };
  const Case cases[] = {
      {platform::vbKeyF5, 0, 4, 0, &FrmTobrel::picGuildAdmin, true, nullptr, 0},
      {platform::vbKeyF5, 5, 5, 0, &FrmTobrel::picGuildAdmin, true, nullptr, 0},
      {platform::vbKeyF5, 5, 3, 0, nullptr, true, "Seuls les membres accès 4 et 5 peuvent ouvrir ce menu.", 6},
      {platform::vbKeyF5, 0, 0, 1, nullptr, true, "Seuls les membres accès 4 et 5 peuvent ouvrir ce menu.", 6},
      {platform::vbKeyF6, 0, 0, 1, &FrmTobrel::picquete, false, nullptr, 0},
      {platform::vbKeyF6, 3, 4, 0, nullptr, true, "Vous n'avez aucune quête en cours.", 6},
      {platform::vbKeyF6, 0, 0, -1, nullptr, true, nullptr, 0},
      {platform::vbKeyF6, 0, 0, 7, nullptr, true, nullptr, 0},  // outside the quest table
      {platform::vbKeyInsert, 2, 0, 0, nullptr, true, "Aucun jutsu n'est mémorisées !", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " access " + std::to_string(c.access) + " rank " + std::to_string(c.rank) +
                 " quest " + std::to_string(c.quest));
    SetPlayerAccessLevel(kMe, c.access);
    SetPlayerGuildRank(kMe, c.rank);
    Players[kMe].CurrentQuest = c.quest;
    ClearChat();
    form->ClearPic();
    form->fra_fenetre.SetVisible(true);
    form->picInv3.SetVisible(true);
    KeyUp(*form, c.key);
    // Only the guild key and the quest key with a quest clear the panels.
    const bool cleared = c.key == platform::vbKeyF5 || (c.key == platform::vbKeyF6 && c.quest != 0);
    EXPECT_EQ(form->picInv3.Visible(), !cleared);
    for (platform::PictureBox* p : {&form->picGuildAdmin, &form->picquete}) {
      EXPECT_EQ(p->Visible(), c.shown != nullptr && p == &(form->*c.shown)) << p->Name();
    }
    EXPECT_EQ(form->fra_fenetre.Visible(), c.sideWindow);
    if (c.line != nullptr) {
      EXPECT_EQ(LastChatLine(), platform::Utf8ToWin1252(c.line));
      EXPECT_EQ(LastChatColour(), c.colour);
    } else {
      EXPECT_TRUE(ChatLines().empty());
    }
    EXPECT_EQ(Sent(), "");
  }
  Players[kMe].CurrentQuest = 1;
  KeyUp(*form, platform::vbKeyF6);
  EXPECT_EQ(form->quetetxt.Text(), "Tuez dix loups.");
}

TEST_F(KeysTest, FrozenControlsIgnoreEveryKey) {
  SetPlayerGuildRank(kMe, 5);
  ControlsFrozen = true;
  KeyUp(*form, platform::vbKeyF5);
  KeyUp(*form, platform::vbKeyEnd);
  Enter("bonjour");
  ControlsFrozen = false;
  EXPECT_FALSE(form->picGuildAdmin.Visible());
  EXPECT_EQ(Sent(), "");
}

TEST_F(KeysTest, EndTurnsAQuarterClockwiseWhileStanding) {
  const uint8_t expected[] = {3, 1, 2, 0};
  std::string packets;
  for (uint8_t dir : expected) {
    KeyUp(*form, platform::vbKeyEnd);
    EXPECT_EQ(GetPlayerDirection(kMe), dir);
    packets += Packet("playerdir", {std::to_string(dir)});
  }
  EXPECT_EQ(Sent(), packets);
  Players[kMe].Moving = 1;
  KeyUp(*form, platform::vbKeyEnd);
  Players[kMe].Moving = 0;
  Players[kMe].Direction = 9;
  KeyUp(*form, platform::vbKeyEnd);
  EXPECT_EQ(GetPlayerDirection(kMe), 9);
  EXPECT_EQ(Sent(), "");
}

TEST_F(KeysTest, CastingUnderTheFakeClock) {
  platform::FakeClock clock;
  Players[kMe].Spells[2] = 2;
  // Memorising: an empty line refuses, a spell line memorises.
  form->lstSpells.Clear();
  for (int i = 1; i <= SpellSlots; ++i) form->lstSpells.AddItem("x");
  form->lstSpells.SetListIndex(0);
  MemoriseSelectedSpell();
  EXPECT_EQ(LastChatLine(), "Aucune magie à mémoriser !"_cp);
  EXPECT_EQ(form->MemorisedSpellSlot, 0);
  form->lstSpells.SetListIndex(1);
  MemoriseSelectedSpell();
  EXPECT_EQ(LastChatLine(), "Mémorisation de la magie effectuée !"_cp);
  EXPECT_EQ(LastChatColour(), 15);
  EXPECT_EQ(form->MemorisedSpellSlot, 2);

  Players[kMe].AttackTimer = clock.Now() - 2000;
  KeyUp(*form, platform::vbKeyInsert);
  clock.Advance(600);
  ClearChat();
  KeyUp(*form, platform::vbKeyInsert);  // within a second: nothing at all
  EXPECT_TRUE(ChatLines().empty());
  EXPECT_EQ(Sent(), Packet("cast", {"2"}));
  EXPECT_EQ(Players[kMe].Attacking, 1);
  EXPECT_EQ(Players[kMe].CastFreeze, 1);
  EXPECT_EQ(Players[kMe].AttackTimer, clock.Now() - 600);

  clock.Advance(401);
  Players[kMe].Moving = 1;
  KeyUp(*form, platform::vbKeyInsert);
  EXPECT_EQ(LastChatLine(), "Vous ne pouvez lancer de jutsu en marchant !");
  EXPECT_EQ(LastChatColour(), 12);
  CastSelectedSpell();
  EXPECT_EQ(LastChatLine(), "Vous ne pouvez lancer un sort en marchant !");
  Players[kMe].Moving = 0;
  CastSelectedSpell();
  EXPECT_EQ(Sent(), Packet("cast", {"2"}));

  // lblCast on an empty line, and with no line selected.
  clock.Advance(5000);
  form->lstSpells.SetListIndex(0);
  CastSelectedSpell();
  EXPECT_EQ(LastChatLine(), "Aucuns sort ici.");
  form->lstSpells.SetListIndex(-1);
  ClearChat();
  CastSelectedSpell();
  EXPECT_EQ(LastChatLine(), "Aucuns sort ici.");
  MemoriseSelectedSpell();
  EXPECT_EQ(LastChatLine(), "Aucune magie à mémoriser !"_cp);
  EXPECT_EQ(Sent(), "");
}

TEST_F(KeysTest, QuestProposalYesNoAndAbandon) {
  struct Case {
    int answer;
    int32_t questAfter;
    bool accepted;
    std::string sent;
  };
  const Case cases[] = {
      {platform::vbYes, 1, true, Packet("DEMAREQUETE", {"1"})},
      {platform::vbNo, 0, false, Packet("DEMAREQUETE", {"0"})},
  };
  for (const Case& c : cases) {
    Players[kMe].CurrentQuest = 1;
    QuestAccepted = false;
    ShowInfoBox(3, "Aidez-moi !");
    EXPECT_TRUE(form->txtQ.Visible());
    EXPECT_EQ(form->TxtQ2.Text(), "Aidez-moi !");
    responder.Answer(c.answer);
    form->OK.OnClick();
    EXPECT_EQ(responder.Shown().back().prompt, "Voulez-vous faire la quête proposée ?"_cp);
    EXPECT_EQ(responder.Shown().back().title, "Quete");
    EXPECT_EQ(Players[kMe].CurrentQuest, c.questAfter);
    EXPECT_EQ(QuestAccepted, c.accepted);
    EXPECT_FALSE(form->txtQ.Visible());
    EXPECT_EQ(Sent(), c.sent);
  }
  // Accepted already: OK only hides the box.
  Players[kMe].CurrentQuest = 1;
  QuestAccepted = true;
  const size_t boxes = responder.Shown().size();
  ShowInfoBox(0, "x");
  form->OK.OnClick();
  EXPECT_EQ(responder.Shown().size(), boxes);
  EXPECT_FALSE(form->txtQ.Visible());

  form->picquete.SetVisible(true);
  form->artquete.OnClick();
  EXPECT_EQ(Players[kMe].CurrentQuest, 0);
  EXPECT_FALSE(QuestAccepted);
  EXPECT_FALSE(form->picquete.Visible());
  EXPECT_EQ(Sent(), Packet("DEMAREQUETE", {"0"}));
}

TEST_F(KeysTest, GuildPanelsSendTheirRequests) {
  form->lblGuild.SetCaption("Loups");
  form->cmdLeave.OnClick();
  EXPECT_EQ(form->lblGuild.Caption(), "");
  EXPECT_EQ(form->lblRank.Caption(), "0");
  EXPECT_EQ(Sent(), Packet("GUILDLEAVE"));

  form->cmdTrainee.OnClick();  // no name: nothing
  form->txtName.SetText("Bob");
  form->cmdTrainee.OnClick();
  form->cmdMember.OnClick();
  form->cmdDisown.OnClick();
  EXPECT_EQ(Sent(), Packet("GUILDTRAINEE", {"Bob"}) + Packet("GUILDMEMBER", {"Bob"}) + Packet("GUILDDISOWN", {"Bob"}));
  for (const char* access : {"trois", "", "3x"}) {
    form->txtAccess.SetText(access);
    form->cmdAccess.OnClick();
  }
  EXPECT_EQ(Sent(), "");
  form->txtAccess.SetText("3");
  form->cmdAccess.OnClick();
  EXPECT_EQ(Sent(), Packet("GUILDCHANGEACCESS", {"Bob", "3"}));
}

TEST_F(KeysTest, GameScreenLeftClickSearchesTheTile) {
  ViewOriginX = 1;
  ViewOriginY = 0;
  form->picScreen.OnMouseDown(platform::vbRightButton, 0, 38, 31);
  EXPECT_EQ(Sent(), "");
  // (38, 31) on the screen is map pixel (70, 31): tile (2, 0).
  form->picScreen.OnMouseDown(platform::vbLeftButton, 0, 38, 31);
  EXPECT_EQ(Sent(), Packet("search", {"2", "0"}));
  EXPECT_EQ(LastClickedTileX, 2);
  EXPECT_EQ(LastClickedTileY, 0);
  // Beyond the last column: remembered, nothing sent.
  form->picScreen.OnMouseDown(platform::vbLeftButton, 0, 300, 10);
  EXPECT_EQ(LastClickedTileX, 10);
  EXPECT_EQ(Sent(), "");
  ViewOriginX = 0;
}

TEST_F(KeysTest, ScreenshotsTakeTheFirstFreeNumberAndNeverReplace) {
  namespace fs = std::filesystem;
  for (const char* name : {"Screenshot0.bmp", "Screenshot1.bmp"}) std::ofstream(root / name) << "keep";
  KeyUp(*form, platform::vbKeyF11);
  EXPECT_EQ(LastChatLine(), "Votre screenshot est enregistré."_cp);
  EXPECT_EQ(LastChatColour(), 14);
  ASSERT_TRUE(fs::exists(root / "Screenshot2.bmp"));
  const platform::Surface shot = platform::LoadPicture((root / "Screenshot2.bmp").string());
  EXPECT_EQ(shot.Width(), form->Width());
  EXPECT_EQ(shot.Height(), form->Height());
  std::ifstream kept(root / "Screenshot0.bmp");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

  KeyUp(*form, platform::vbKeyF12);
  const platform::Surface area = platform::LoadPicture((root / "Screenshot3.bmp").string());
  EXPECT_EQ(area.Width(), 634);
  EXPECT_EQ(area.Height(), 479);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(root)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4u) << "no temporary file is left behind";
}

TEST_F(KeysTest, AScreenshotThatCannotBeWrittenSaysSoInRed) {
  namespace fs = std::filesystem;
  // The program folder is gone: nothing can be written there (a folder
  // without write permission would not stop the root user the tests run as).
  const fs::path gone = root / "gone";
  platform::SetAppPath(gone.string());
  KeyUp(*form, platform::vbKeyF11);
  EXPECT_NE(LastChatLine(), "Votre screenshot est enregistré."_cp);
  EXPECT_EQ(LastChatColour(), 12);
  EXPECT_FALSE(fs::exists(gone));
  platform::SetAppPath(root.string());
}

TEST_F(KeysTest, BitmapBytesAreBottomUpBgrWithPaddedRows) {
  platform::Surface s(3, 2);
  s.SetPixel(0, 0, platform::MakePixel(1, 2, 3));
  s.SetPixel(2, 1, platform::MakePixel(7, 8, 9));
  const std::string bmp = EncodeBitmap(s);
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Row 1 (the bottom one) comes first; its third pixel is 9, 8, 7.
  EXPECT_EQ(bmp.substr(54 + 6, 3), std::string("\x09\x08\x07", 3));
  EXPECT_EQ(bmp.substr(54 + 12, 3), std::string("\x03\x02\x01", 3));
  EXPECT_EQ(bmp.substr(54 + 9, 3), std::string(3, '\0'));
}

TEST_F(KeysTest, PasswordPromptSendsTheMaskedWordAndHides) {
  server.SendPacket("frmopen2");
  ASSERT_TRUE(testsupport::PumpUntil([] { return frmMotDePasse().Visible(); }));
  FrmMotDePasse& p = frmMotDePasse();
  EXPECT_EQ(p.Owner(), form);
  EXPECT_NE(p.txtpass.PasswordChar, 0);
  EXPECT_EQ(p.Opacity(), 220);
  EXPECT_EQ(p.ColourKey(), platform::RGB(255, 150, 150));
  p.txtpass.SetText("s3cret");
  p.labconfirmer.OnClick();
  EXPECT_EQ(Sent(), Packet("pass", {"s3cret"}));
  EXPECT_FALSE(p.Visible());
  EXPECT_EQ(p.txtpass.Text(), "");
  server.SendPacket("frmopen2");
  EXPECT_TRUE(testsupport::PumpUntil([] { return frmMotDePasse().Visible(); }));
}

TEST_F(KeysTest, SpellAndOnlineListPackets) {
  std::vector<std::string> fields(SpellSlots, "0");
  fields[0] = "2";
  fields[2] = "1";
  server.SendPacket("spells", fields);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return form->lstSpells.ListCount() == SpellSlots; }));
  EXPECT_TRUE(form->picPlayerSpells.Visible());
  EXPECT_EQ(form->lstSpells.List(0), "1: Feu");
  EXPECT_EQ(form->lstSpells.List(1), "<Emplacement de sort libre>");
  EXPECT_EQ(form->lstSpells.List(2), "3: Soin");
  EXPECT_EQ(form->lstSpells.ListIndex(), 0);
  EXPECT_EQ(Players[kMe].Spells[1], 2);

  server.SendPacket("onlinelist", {"2", " Ana ", "x", "Bob", "y"});
  ASSERT_TRUE(testsupport::PumpUntil([&] { return form->lstOnline.ListCount() == 2; }));
  EXPECT_EQ(form->lstOnline.List(0), "Ana");
  EXPECT_EQ(form->lstOnline.List(1), "Bob");
  server.SendPacket("onlinelist", {"0"});
  EXPECT_TRUE(testsupport::PumpUntil([&] { return form->lstOnline.ListCount() == 0; }));

  // Before a character is chosen the list still fills and nothing fails.
  LocalPlayerIndex = 0;
  fields[2] = "2";
  server.SendPacket("spells", fields);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return form->lstSpells.List(2) == "3: Feu"; }));
  EXPECT_EQ(form->lstSpells.ListCount(), SpellSlots);
  EXPECT_EQ(Players[kMe].Spells[3], 1);
}

// Typing after a click anywhere in the game window: the window sees each
// key first. A character goes to the chat line whatever control the click
// left the focus on (an inventory slot, a list, a button, the chat history,
// nothing at all), unless that control is a box the player writes in; Enter
// then sends the line.
TEST_F(KeysTest, TypedCharactersReachTheChatLineWhateverHasTheFocus) {
  struct Case {
    const char* what;
    std::function<platform::Control&()> clicked;
    bool ownBox = false;      // the clicked control keeps what is typed
    bool closePanel = false;  // its panel then closes under the focus
  };
  FrmTobrel& f = *form;
  const std::vector<Case> cases = {
      {"inventory slot", [&f]() -> platform::Control& { return f.picInv[0]; }},
      {"inventory slot, panel closed", [&f]() -> platform::Control& { return f.picInv[4]; }, false, true},
      {"spell list", [&f]() -> platform::Control& { return f.lstSpells; }},
      {"guild button", [&f]() -> platform::Control& { return f.cmdTrainee; }},
      {"option box", [&f]() -> platform::Control& { return f.chkplayername; }},
      {"scroll bar", [&f]() -> platform::Control& { return f.scrlBltText; }},
      {"chat history", [&f]() -> platform::Control& { return f.txtchat; }},
      {"NPC text", [&f]() -> platform::Control& { return f.TxtQ2; }},
      {"quest log", [&f]() -> platform::Control& { return f.quetetxt; }},
      {"the map", [&f]() -> platform::Control& { return f.picScreen; }},
      {"chat line", [&f]() -> platform::Control& { return f.txtMyTextBox; }},
      {"guild name box", [&f]() -> platform::Control& { return f.txtName; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.ClearPic();
    f.fra_fenetre.SetVisible(true);
    f.picOptions.SetVisible(false);
    f.txtQ.SetVisible(false);
    f.txtMyTextBox.SetText("");
    f.txtName.SetText("");
    ChatLineText.clear();
    platform::Control& target = c.clicked();
    // The panel that holds it.
    for (platform::Widget* w = target.Parent(); w != nullptr; w = w->Parent()) w->SetVisible(true);
    Click(target);
    // The map hands the focus to the chat line.
    EXPECT_TRUE(&target == &f.picScreen ? f.txtMyTextBox.HasFocus() : target.HasFocus());
    if (c.closePanel) {
      f.picInv3.SetVisible(false);
      EXPECT_EQ(f.ActiveControl(), nullptr);
    }
    (void)Sent();  // what the click itself sent (the map's search)

    platform::headless::TypeText(f, "Salutx");
    platform::headless::PressKey(f, platform::vbKeyBack);
    if (c.ownBox) {
      EXPECT_EQ(f.txtName.Text(), "Salut");
      EXPECT_EQ(f.txtMyTextBox.Text(), "");
      EXPECT_TRUE(target.HasFocus());
      continue;
    }
    EXPECT_EQ(f.txtMyTextBox.Text(), "Salut");
    EXPECT_TRUE(f.txtMyTextBox.HasFocus());
    platform::headless::PressKey(f, platform::vbKeyReturn);
    EXPECT_EQ(Sent(), Packet("saymsg", {"Salut"}));
    EXPECT_EQ(f.txtMyTextBox.Text(), "");
  }
}

// The focused control still gets its own keys after the window has seen
// them: the space bar ticks a box (and types nothing), an arrow moves a
// list's selection while it walks.
TEST_F(KeysTest, TheFocusedControlKeepsItsOwnKeys) {
  FrmTobrel& f = *form;
  f.picOptions.SetVisible(true);
  Click(f.chkplayername);
  const int ticked = f.chkplayername.Value();
  platform::headless::PressKey(f, platform::vbKeySpace);
  EXPECT_NE(f.chkplayername.Value(), ticked);
  EXPECT_EQ(f.txtMyTextBox.Text(), "");
  EXPECT_TRUE(f.chkplayername.HasFocus());
  platform::headless::TypeText(f, "a");
  EXPECT_EQ(f.txtMyTextBox.Text(), "a");

  f.picOptions.SetVisible(false);
  f.ClearPic();
  f.fra_fenetre.SetVisible(true);
  f.picPlayerSpells.SetVisible(true);
  for (const char* row : {"1: Feu", "2: Soin"}) f.lstSpells.AddItem(row);
  f.lstSpells.SetListIndex(0);
  Click(f.lstSpells);
  f.lstSpells.SetListIndex(0);
  platform::headless::KeyDown(f, platform::vbKeyDown);
  EXPECT_EQ(f.lstSpells.ListIndex(), 1);
  EXPECT_TRUE(KeyDownHeld);
  platform::headless::KeyUp(f, platform::vbKeyDown);
  EXPECT_FALSE(KeyDownHeld);
}

// The clipboard keys in the chat line: the window still sees each key
// first, so Ctrl keeps its attack flag, the Insert key casts and the End
// key turns as they do alone; the line itself copies, cuts and pastes, and
// nothing is sent until Enter. Pressed with another control focused, a
// paste goes to the chat line, as a typed character would.
TEST_F(KeysTest, ClipboardKeysEditTheChatLineAndSendNothing) {
  using platform::vbCtrlMask;
  using platform::vbShiftMask;
  struct Step {
    int key;
    int shift;
    const char* typed;
  };
  struct Case {
    const char* what;
    bool onInventorySlot;  // the keys are pressed with an inventory slot focused
    std::vector<Step> steps;
    std::string line;       // the chat line after
    std::string clipboard;  // the clipboard after
    std::string sent;
    std::string chatAdded;  // the chat history's new last line, if any
  };
  FrmTobrel& f = *form;
  const std::string refusal = "Aucun jutsu n'est mémorisées !"_cp;
  const std::vector<Case> cases = {
      {"Ctrl+A and Ctrl+C copy the line",
       false,
       {{'A', vbCtrlMask, nullptr}, {'C', vbCtrlMask, nullptr}},
       "Bonjour",
       "Bonjour",
       "",
       ""},
      {"Ctrl+X cuts the line", false, {{'A', vbCtrlMask, nullptr}, {'X', vbCtrlMask, nullptr}}, "", "Bonjour", "", ""},
      {"Ctrl+V pastes, Enter sends the line",
       false,
       {{'V', vbCtrlMask, nullptr}, {platform::vbKeyReturn, 0, nullptr}},
       "",
       " tout le monde",
       Packet("saymsg", {"Bonjour tout le monde"}),
       ""},
      {"Shift+Home selects, typing replaces",
       false,
       {{platform::vbKeyHome, vbShiftMask, nullptr}, {0, 0, "Salut"}},
       "Salut",
       " tout le monde",
       "",
       ""},
      {"Shift+Delete cuts",
       false,
       {{platform::vbKeyHome, vbShiftMask, nullptr}, {platform::vbKeyDelete, vbShiftMask, nullptr}},
       "",
       "Bonjour",
       "",
       ""},
      {"Shift+Insert pastes, and Insert casts as alone",
       false,
       {{platform::vbKeyInsert, vbShiftMask, nullptr}},
       "Bonjour tout le monde",
       " tout le monde",
       "",
       refusal},
      {"Ctrl+Insert copies, and Insert casts as alone",
       false,
       {{'A', vbCtrlMask, nullptr}, {platform::vbKeyInsert, vbCtrlMask, nullptr}},
       "Bonjour",
       "Bonjour",
       "",
       refusal},
      {"Shift+End selects, and End turns as alone",
       false,
       {{platform::vbKeyHome, 0, nullptr}, {platform::vbKeyEnd, vbShiftMask, nullptr}},
       "Bonjour",
       " tout le monde",
       Packet("playerdir", {"3"}),
       ""},
      {"Ctrl+V on an inventory slot pastes into the chat line",
       true,
       {{'V', vbCtrlMask, nullptr}},
       "Bonjour tout le monde",
       " tout le monde",
       "",
       ""},
      {"Shift+Insert on an inventory slot pastes into the chat line, and Insert casts as alone",
       true,
       {{platform::vbKeyInsert, vbShiftMask, nullptr}},
       "Bonjour tout le monde",
       " tout le monde",
       "",
       refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPlayerDirection(kMe, 0);
    ClearChat();
    f.txtMyTextBox.SetText("Bonjour");
    f.txtMyTextBox.SetFocus();
    f.txtMyTextBox.SetSelStart(7);
    if (c.onInventorySlot) {
      f.ClearPic();
      f.fra_fenetre.SetVisible(true);
      f.picInv3.SetVisible(true);
      Click(f.picInv[0]);
      ASSERT_TRUE(f.picInv[0].HasFocus());
    }
    platform::SetClipboardText(" tout le monde");
    (void)Sent();
    for (const Step& step : c.steps) {
      if (step.typed != nullptr) {
        platform::headless::TypeText(f, step.typed);
        continue;
      }
      // The modifiers go down first, as the player presses them: Ctrl is
      // the attack key while it is held.
      if ((step.shift & vbCtrlMask) != 0) {
        platform::headless::KeyDown(f, platform::vbKeyControl, vbCtrlMask);
        EXPECT_TRUE(KeyCtrlHeld);
      }
      if ((step.shift & vbShiftMask) != 0) platform::headless::KeyDown(f, platform::vbKeyShift, step.shift);
      platform::headless::PressKey(f, step.key, step.shift);
      if ((step.shift & vbShiftMask) != 0) KeyUp(f, platform::vbKeyShift, step.shift & ~vbShiftMask);
      if ((step.shift & vbCtrlMask) != 0) KeyUp(f, platform::vbKeyControl, 0);
      EXPECT_FALSE(KeyCtrlHeld);
    }
    EXPECT_EQ(f.txtMyTextBox.Text(), c.line);
    EXPECT_EQ(platform::ClipboardText(), c.clipboard);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(LastChatLine(), c.chatAdded);
  }
}

// The keys that move the player, pressed while he types: each still walks
// or runs, and in the chat line it only moves the caret, so what was typed
// stays whole and the next character goes in at the caret.
TEST_F(KeysTest, RunningWhileTypingKeepsTheChatLineWhole) {
  using platform::vbCtrlMask;
  using platform::vbShiftMask;
  constexpr int kLeft = platform::vbKeyLeft, kRight = platform::vbKeyRight;
  constexpr int kUp = platform::vbKeyUp, kDown = platform::vbKeyDown;
  struct Case {
    const char* what;
    int held;  // the modifiers held through the arrows
    std::vector<int> keys;
    std::string sent;  // the line Enter sends after "!" is typed
  };
  const std::vector<Case> cases = {
      {"five steps run to the left", vbShiftMask, {kLeft, kLeft, kLeft, kLeft, kLeft}, "Bonjour a! tous"},
      {"a run to the left and back",
       vbShiftMask,
       {kLeft, kLeft, kLeft, kLeft, kLeft, kRight, kRight},
       "Bonjour a t!ous"},
      {"a run with Ctrl held", vbShiftMask | vbCtrlMask, {kLeft, kLeft}, "Bonjour a to!us"},
      {"a run up and down", vbShiftMask, {kUp, kDown, kDown}, "Bonjour a tous!"},
      {"a walk to the left", 0, {kLeft, kLeft, kLeft, kLeft, kLeft}, "Bonjour a! tous"},
  };
  FrmTobrel& f = *form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.txtMyTextBox.SetText("");
    f.txtMyTextBox.SetFocus();
    platform::headless::TypeText(f, "Bonjour a tous");
    if ((c.held & vbCtrlMask) != 0) platform::headless::KeyDown(f, platform::vbKeyControl, vbCtrlMask);
    if ((c.held & vbShiftMask) != 0) platform::headless::KeyDown(f, platform::vbKeyShift, c.held);
    for (const int key : c.keys) {
      platform::headless::KeyDown(f, key, c.held);
      EXPECT_TRUE(AnyDirectionHeld());
      EXPECT_EQ(KeyShiftHeld, (c.held & vbShiftMask) != 0);
      KeyUp(f, key, c.held);
    }
    EXPECT_EQ(f.txtMyTextBox.SelLength(), 0);
    if ((c.held & vbShiftMask) != 0) KeyUp(f, platform::vbKeyShift, c.held & ~vbShiftMask);
    if ((c.held & vbCtrlMask) != 0) KeyUp(f, platform::vbKeyControl, 0);
    (void)Sent();
    platform::headless::TypeText(f, "!");
    platform::headless::PressKey(f, platform::vbKeyReturn);
    EXPECT_EQ(Sent(), Packet("saymsg", {c.sent}));
  }
}

// Enter picks up only while the line, as last seen, is empty. A typed key
// is seen before it edits the line, so the line seen lags one key behind;
// a paste is seen with the pasted text in place, wherever the focus was.
TEST_F(KeysTest, EnterAfterAPastedLineSendsItAndPicksNothingUp) {
  using platform::vbCtrlMask;
  using platform::vbShiftMask;
  struct Case {
    const char* what;
    bool onInventorySlot;
    int key, shift;  // the paste, or 0 to type "a"
    std::string sent;
  };
  const std::string line = "Coucou à tous"_cp;
  const std::vector<Case> cases = {
      {"Ctrl+V", false, 'V', vbCtrlMask, Packet("saymsg", {line})},
      {"Shift+Insert", false, platform::vbKeyInsert, vbShiftMask, Packet("saymsg", {line})},
      {"Ctrl+V after a click on an inventory slot", true, 'V', vbCtrlMask, Packet("saymsg", {line})},
      {"Shift+Insert after a click on an inventory slot", true, platform::vbKeyInsert, vbShiftMask,
       Packet("saymsg", {line})},
      {"one key typed", false, 0, 0, Packet("mapgetitem") + Packet("saymsg", {"a"})},
  };
  FrmTobrel& f = *form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.txtMyTextBox.SetText("");
    f.txtMyTextBox.SetFocus();
    ChatLineText.clear();
    Players[kMe].PickUpTick = 0;
    if (c.onInventorySlot) {
      f.ClearPic();
      f.fra_fenetre.SetVisible(true);
      f.picInv3.SetVisible(true);
      Click(f.picInv[0]);
      ASSERT_TRUE(f.picInv[0].HasFocus());
    }
    platform::SetClipboardText(line);
    (void)Sent();
    if (c.key == 0) {
      platform::headless::TypeText(f, "a");
    } else {
      const int modifier = c.shift == vbCtrlMask ? platform::vbKeyControl : platform::vbKeyShift;
      platform::headless::KeyDown(f, modifier, c.shift);
      platform::headless::PressKey(f, c.key, c.shift);
      KeyUp(f, modifier, 0);
      EXPECT_EQ(f.txtMyTextBox.Text(), line);
    }
    (void)Sent();
    platform::headless::PressKey(f, platform::vbKeyReturn);
    EXPECT_EQ(Sent(), c.sent);
  }
}

}  // namespace
