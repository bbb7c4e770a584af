/*
 * Types lines into the game window's chat box, presses Enter and compares the bytes sent to the
 * server with the expected packets. One table runs through prefixes, commands, access levels and
 * signs, and sets up the tile, direction, access level and chat again for each row. The second
 * half places a chest or door with a code next to the player at (5, 5). There the answer to the
 * prompt must be queued before Enter is pressed, because the prompt opens and closes within that
 * key press.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/modChat.h"
#include "engine/modTypes.h"
#include "platform/headless/headless.h"
#include "platform/text.h"
#include "play_fixture.h"

namespace {

class ChatTest : public PlayTest {};

// Tile setups around the player at (5, 5).
enum class Tiles { None, SignAbove, SignAboveFacingDown };

TEST_F(ChatTest, LinesByAccessAndTileAgainstTheBytesSent) {
  // Entry 1 serves the "/rire" rows. Entry 2 is a bare "/", so the last row shows that such a line
  // still goes to "checkcommands" and does not send emoticon 2.
  Emoticons[1].Command = "/rire";
  Emoticons[2].Command = "/";
  // The "/fps" row repeats this number in its expected text.
  FrameRate = 31;
  struct Case {
    const char* line;
    int32_t access;
    Tiles setup;
    std::string sent;
    const char* chatLine;  // nullptr: no chat line written
    int colour;
    bool keepsChatText;  // ChatLineText left as typed
  };
  // Packets are compared byte by byte, so the case of their names counts. Many rows differ in one
  // detail only: "/chatrefus" sends "dchat", but with a blank after it the whole-line match fails,
  // the "/chat" prefix takes the line and "achat" goes out.
  const Case cases[] = {
      // Plain chat and the channel prefixes.
      {"bonjour", 0, Tiles::None, Packet("saymsg", {"bonjour"}), nullptr, 0, false},
      // A blank line is no chat; the key itself asks to pick up.
      {"   ", 0, Tiles::None, Packet("mapgetitem"), nullptr, 0, false},
      {"'a tous", 0, Tiles::None, Packet("broadcastmsg", {"a tous"}), nullptr, 0, false},
      {"'   ", 0, Tiles::None, "", nullptr, 0, false},
      {"-danse", 0, Tiles::None, Packet("emotemsg", {"danse"}), nullptr, 0, false},
      {"*guilde", 0, Tiles::None, Packet("guildemsg", {"guilde"}), nullptr, 0, false},
      {"!Bob salut toi", 0, Tiles::None, Packet("playermsg", {"Bob", "salut toi"}), nullptr, 0, false},
      {"!Bob", 0, Tiles::None, "", "Utiliser : !NomDuJoueur Mon Message", 15, false},
      {"!Bob ", 0, Tiles::None, "", "Utiliser : !NomDuJoueur Mon Message", 15, false},
      // Signs: the line is dropped; facing another way it is chat.
      {"lire", 0, Tiles::SignAbove, "", nullptr, 0, true},
      {"lire", 0, Tiles::SignAboveFacingDown, Packet("saymsg", {"lire"}), nullptr, 0, false},
      // Access 0 rows, prefix, whole line and lower-casing.
      {"/info Bob", 0, Tiles::None, Packet("playerinforequest", {" Bob"}), nullptr, 0, false},
      {"/WHO", 0, Tiles::None, Packet("WHOSONLINE"), nullptr, 0, false},
      {"/enligne", 0, Tiles::None, Packet("WHOSONLINE"), nullptr, 0, false},
      {"/fps", 0, Tiles::None, "", "Votre taux d'images par secondes est de: 31", 13, false},
      {"/event", 0, Tiles::None, Packet("002"), nullptr, 0, false},
      {"/stats", 0, Tiles::None, Packet("getstats"), nullptr, 0, false},
      {"/refresh", 0, Tiles::None, Packet("refresh"), nullptr, 0, false},
      {"/rafraichir", 0, Tiles::None, Packet("refresh"), nullptr, 0, false},
      {"/rafraichir vite", 0, Tiles::None, Packet("checkcommands", {"/rafraichir vite"}), nullptr, 0, false},
      // A whole-line keyword followed by a blank is no longer the whole line:
      // the next row that matches takes it, or the fallback with the line as
      // typed.
      {"/rafraichir ", 0, Tiles::None, Packet("checkcommands", {"/rafraichir "}), nullptr, 0, false},
      {"/RAFRAICHIR", 0, Tiles::None, Packet("refresh"), nullptr, 0, false},
      {"/chatdecline", 0, Tiles::None, Packet("dchat"), nullptr, 0, false},
      {"/chatrefus", 0, Tiles::None, Packet("dchat"), nullptr, 0, false},
      {"/chatrefus ", 0, Tiles::None, Packet("achat"), nullptr, 0, false},
      {"/chatrefusx", 0, Tiles::None, Packet("achat"), nullptr, 0, false},
      {"/chat", 0, Tiles::None, Packet("achat"), nullptr, 0, false},
      {"/trade Bob", 0, Tiles::None, "", nullptr, 0, true},
      {"/echange", 0, Tiles::None, "", nullptr, 0, true},
      {"/accepter", 0, Tiles::None, Packet("ATRADE"), nullptr, 0, false},
      {"/decline", 0, Tiles::None, Packet("DTRADE"), nullptr, 0, false},
      {"/rejoindre", 0, Tiles::None, Packet("JOINPARTY"), nullptr, 0, false},
      {"/quitter", 0, Tiles::None, Packet("LEAVEPARTY"), nullptr, 0, false},
      // Gated rows: below the level the line goes to the fallback.
      {"/daynight", 0, Tiles::None, Packet("checkcommands", {"/daynight"}), nullptr, 0, false},
      {"/journuit", 1, Tiles::None, Packet("GmTime", {"1"}), nullptr, 0, false},
      {"/weather", 1, Tiles::None, "", nullptr, 0, false},
      {"/weather pluie", 1, Tiles::None, Packet("weather", {"1"}), nullptr, 0, false},
      {"/weather NEIGE ", 1, Tiles::None, Packet("weather", {"2"}), nullptr, 0, false},
      {"/weather 3", 1, Tiles::None, Packet("weather", {"3"}), nullptr, 0, false},
      {"/weather grele", 1, Tiles::None, Packet("weather", {"0"}), nullptr, 0, false},
      {"\"a tous", 0, Tiles::None, Packet("saymsg", {"\"a tous"}), nullptr, 0, false},
      {"\"a tous", 1, Tiles::None, Packet("globalmsg", {"a tous"}), nullptr, 0, false},
      {"=staff", 1, Tiles::None, Packet("adminmsg", {"staff"}), nullptr, 0, false},
      {"/loc", 0, Tiles::None, Packet("checkcommands", {"/loc"}), nullptr, 0, false},
      {"/position", 2, Tiles::None, Packet("REQUESTLOCATION"), nullptr, 0, false},
      {"/listecarte", 2, Tiles::None, Packet("mapreport"), nullptr, 0, false},
      {"/setsprite 12", 2, Tiles::None, Packet("SETSPRITE", {"12"}), nullptr, 0, false},
      {"/setsprite", 2, Tiles::None, "", nullptr, 0, false},
      // The player index is the 17th character, the sprite from the 18th.
      {"/setplayersprite3 40", 2, Tiles::None, Packet("SETPLAYERSPRITE", {"3", "40"}), nullptr, 0, false},
      {"/setplayersprite3 400", 2, Tiles::None, "", nullptr, 0, false},
      {"/name Bienvenue", 2, Tiles::None, Packet("SETMOTD", {"Bienvenue"}), nullptr, 0, false},
      {"/motd Salut", 2, Tiles::None, Packet("SETMOTD", {"Salut"}), nullptr, 0, false},
      {"/MOTD Salut", 2, Tiles::None, Packet("checkcommands", {"/MOTD Salut"}), nullptr, 0, false},
      {"/respawn", 2, Tiles::None, Packet("MAPRESPAWN"), nullptr, 0, false},
      {"/rafraichircarte", 2, Tiles::None, Packet("MAPRESPAWN"), nullptr, 0, false},
      {"/banlist", 2, Tiles::None, Packet("BANLIST"), nullptr, 0, false},
      {"/listebannis", 2, Tiles::None, Packet("BANLIST"), nullptr, 0, false},
      {"/BANLIST", 2, Tiles::None, Packet("checkcommands", {"/BANLIST"}), nullptr, 0, false},
      {"/bannir Bob", 2, Tiles::None, Packet("checkcommands", {"/bannir Bob"}), nullptr, 0, false},
      {"/ban", 2, Tiles::None, "", nullptr, 0, true},
      {"/ban ", 2, Tiles::None, "", nullptr, 0, true},
      {"/ban Bob", 2, Tiles::None, Packet("BANPLAYER", {"Bob"}), nullptr, 0, false},
      {"/ban Bob", 1, Tiles::None, Packet("checkcommands", {"/ban Bob"}), nullptr, 0, false},
      {"/setaccess 3 Bob", 4, Tiles::None, Packet("SETACCESS", {"Bob", "3"}), nullptr, 0, false},
      // The level is the 12th character, the name the line from the 14th as
      // it stands, blank or not; a line too short to reach the name sends
      // nothing.
      {"/setaccess 3  ", 4, Tiles::None, Packet("SETACCESS", {" ", "3"}), nullptr, 0, false},
      {"/setaccess 5    ", 4, Tiles::None, Packet("SETACCESS", {"   ", "5"}), nullptr, 0, false},
      {"/setaccess x Bob ", 4, Tiles::None, Packet("SETACCESS", {"Bob ", "0"}), nullptr, 0, false},
      {"/setaccess 42Bob", 4, Tiles::None, Packet("SETACCESS", {"Bob", "4"}), nullptr, 0, false},
      {"/setaccess 3", 4, Tiles::None, "", nullptr, 0, false},
      {"/setaccess 3 ", 4, Tiles::None, "", nullptr, 0, false},
      {"/setaccess 3 Bob", 3, Tiles::None, Packet("checkcommands", {"/setaccess 3 Bob"}), nullptr, 0, false},
      {"/detruirebannis", 4, Tiles::None, Packet("BANDESTROY"), nullptr, 0, false},
      {"/comptelist", 0, Tiles::None, Packet("checkcommands", {"/comptelist"}), nullptr, 0, false},
      {"/COMPTELIST", 1, Tiles::None, Packet("010"), nullptr, 0, false},
      {"/comptelist ", 1, Tiles::None, Packet("checkcommands", {"/comptelist "}), nullptr, 0, false},
      // Emoticons, exact and case-sensitive; "/" alone is never one.
      {"/rire", 0, Tiles::None, Packet("checkemoticons", {"1"}), nullptr, 0, false},
      {" /rire ", 0, Tiles::None, Packet("checkemoticons", {"1"}), nullptr, 0, false},
      {"/RIRE", 0, Tiles::None, Packet("checkcommands", {"/RIRE"}), nullptr, 0, false},
      {"/", 0, Tiles::None, Packet("checkcommands", {"/"}), nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " access " + std::to_string(c.access));
    SetPlayerAccessLevel(kMe, c.access);
    // Wipes the sign an earlier row may have put above the player. Direction 0 then faces that
    // tile again after a row that turned the player down.
    Tile(5, 4) = TileRecord{};
    SetPlayerDirection(kMe, 0);
    if (c.setup != Tiles::None) {
      Tile(5, 4).Attribute = 14;
      Tile(5, 4).Texts.Set(0, "Bienvenue");
      // The blanks around this text are there to be trimmed: the sign window is expected to show
      // "Village" directly after the colon, and nothing of text 0 in that box.
      Tile(5, 4).Texts.Set(2, "  Village  ");
      if (c.setup == Tiles::SignAboveFacingDown) SetPlayerDirection(kMe, 1);
    }
    ClearChat();
    // Hidden by hand before each row, so if the sign window is visible afterwards, this row's
    // Enter opened it.
    form->txtQ.SetVisible(false);
    Enter(c.line);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(form->txtMyTextBox.Text(), "");
    if (c.chatLine != nullptr) {
      EXPECT_EQ(LastChatLine(), c.chatLine);
      EXPECT_EQ(LastChatColour(), c.colour);
    } else {
      EXPECT_TRUE(ChatLines().empty());
    }
    // The input box is emptied in every row, but ChatLineText is not: it keeps the typed line
    // after a sign, "/trade", "/echange" and a "/ban" without a name.
    EXPECT_EQ(ChatLineText, c.keepsChatText ? std::string(c.line) : std::string());
    if (c.setup == Tiles::SignAbove) {
      EXPECT_TRUE(form->txtQ.Visible());
      EXPECT_EQ(form->TxtQ2.Text(), "Il est marqué :Village"_cp);
    }
  }
  // Only "/journuit" at access 1 gets through, and it sends the same 1 in "GmTime". "/daynight" at
  // access 0 goes to the fallback and must not change the mode.
  EXPECT_EQ(NightMode, 1);
}

TEST_F(ChatTest, InventoryCommandShowsThePanel) {
  Enter("/inventaire");
  EXPECT_TRUE(form->picInv3.Visible());
  // The command is handled entirely in the client, so the server hears nothing of it.
  EXPECT_EQ(Sent(), "");
}

TEST_F(ChatTest, ASignOnTheFirstRowIsNeverRead) {
  // On row 1 the sign lies directly above, at y = 0. The sign check leaves that row out, so the
  // line is sent as ordinary chat instead of being dropped.
  SetPlayerTileY(kMe, 1);
  Tile(5, 0).Attribute = 14;
  Tile(5, 0).Texts.Set(0, "Haut");
  Enter("coucou");
  EXPECT_FALSE(form->txtQ.Visible());
  EXPECT_EQ(Sent(), Packet("saymsg", {"coucou"}));
}

class ChestTest : public PlayTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, since the chest is placed on its map and next to its
    // player.
    PlayTest::SetUp();
    Tile(6, 5).Attribute = 22;  // a chest to the right
    Tile(6, 5).Texts.Set(0, "sesame");
    // Value3 holds the item inside the chest; it is expected to be 0 once the item has been taken.
    Tile(6, 5).Value3 = kSword;
    ChatLineText = "x";  // no pick-up request on the Enter below
  }
  // Enter on an empty line.
  void EnterEmpty() {
    form->txtMyTextBox.SetText("");
    platform::headless::PressKey(*form, platform::vbKeyReturn);
  }
  // Enter on a blank line can also ask to pick something up, as the chat table shows. Those
  // packets are cut out here so that the tests compare only what the chest or door sends.
  std::string SentWithoutPickUp() {
    std::string s = Sent();
    const std::string pick = Packet("mapgetitem");
    // Searches from the start again after each removal and stops when none is left, so several
    // requests in a row are all removed.
    for (size_t at; (at = s.find(pick)) != std::string::npos;) s.erase(at, pick.size());
    return s;
  }
};

TEST_F(ChestTest, WrongWordThenTheRightWordOpensTheChest) {
  // The chest's word is "sesame" in small letters, so this answer also shows that upper and lower
  // case are told apart.
  responder.AnswerText("SESAME");
  EnterEmpty();
  // Two boxes come from one Enter: the prompt for the word, then the error message. Nothing is
  // sent and the tile stays closed.
  ASSERT_EQ(responder.Shown().size(), 2u);
  EXPECT_EQ(responder.Shown()[0].prompt, "Veuillez entrer le mot de passe :");
  EXPECT_EQ(responder.Shown()[0].title, "Code");
  EXPECT_EQ(responder.Shown()[1].prompt, "Il sagit d'un mauvais code !");
  EXPECT_EQ(responder.Shown()[1].flags & platform::vbCritical, platform::vbCritical);
  EXPECT_EQ(SentWithoutPickUp(), "");
  EXPECT_EQ(TileOpenFlags(6, 5), 0);

  // Slot 1 is taken, so the sword has to go to the first free slot, number 2.
  Hold(1, kPotion, 1);
  responder.AnswerText("sesame");
  EnterEmpty();
  // "OUVRIRE" carries the tile and comes first. "ACOFFRE" then carries slot 2, item 2, amount 1
  // and durability 50, the same values that the inventory checks below read back from slot 2.
  EXPECT_EQ(SentWithoutPickUp(), Packet("OUVRIRE", {"6", "5"}) + Packet("ACOFFRE", {"2", "2", "1", "50"}));
  EXPECT_EQ(TileOpenFlags(6, 5), 1);
  EXPECT_EQ(GetPlayerInventoryItem(kMe, 2), kSword);
  EXPECT_EQ(GetPlayerInventoryAmount(kMe, 2), 1);
  EXPECT_EQ(GetPlayerInventoryDurability(kMe, 2), 50);
  // The item has left the chest, so it cannot be handed out a second time.
  EXPECT_EQ(Tile(6, 5).Value3, 0);

  // Open now: no prompt any more.
  const size_t boxes = responder.Shown().size();
  // The chest still stands next to the player, but its open flag is set, so the number of boxes
  // must not grow.
  EnterEmpty();
  EXPECT_EQ(responder.Shown().size(), boxes);
}

TEST_F(ChestTest, AFullInventorySendsSlotZeroAndKeepsTheInventory) {
  // Slots count from 1, which leaves 0 free to mean that no slot was found.
  for (int32_t s = 1; s <= InventorySlots; ++s) Hold(s, kPotion, 1);
  responder.AnswerText("sesame");
  EnterEmpty();
  // The chest still opens and "ACOFFRE" is still sent, with slot 0 in front of the same item,
  // amount and durability. The loop after it checks that no potion was overwritten.
  EXPECT_EQ(SentWithoutPickUp(), Packet("OUVRIRE", {"6", "5"}) + Packet("ACOFFRE", {"0", "2", "1", "50"}));
  for (int32_t s = 1; s <= InventorySlots; ++s) EXPECT_EQ(GetPlayerInventoryItem(kMe, s), kPotion);
}

TEST_F(ChestTest, AMapChangeWhileThePromptIsOpenSetsNoFlag) {
  platform::headless::DialogAnswer answer;
  answer.result = platform::vbOK;
  answer.setText = true;
  answer.text = "sesame";
  // The prompt lets the message loop run 50 times before it is answered. That gives the timer
  // below its chance to fire while the box is still open.
  answer.pumpsFirst = 50;
  responder.Add(answer);
  // The player is moved to map 2 while the prompt is open.
  form->quetetimersec.SetInterval(1);
  // Borrows a timer of the game window and replaces its handler, so the map changes from inside
  // the message loop, as it would when a packet moves the player.
  form->quetetimersec.OnTimer = [] { SetPlayerMap(LocalPlayerIndex, 2); };
  form->quetetimersec.SetEnabled(true);
  EnterEmpty();
  // Stopped right after the key press, so the timer cannot move the player again during the
  // checks.
  form->quetetimersec.SetEnabled(false);
  EXPECT_EQ(GetPlayerMap(kMe), 2);
  // The word was right, yet the player now stands on map 2. Neither the flag for (6, 5) nor the
  // opening packet may come from a prompt that belonged to map 1.
  EXPECT_EQ(TileOpenFlags(6, 5), 0);
  EXPECT_EQ(SentWithoutPickUp(), "");
}

TEST_F(ChestTest, DoorsOnlyWhenFacedChestsWhatever) {
  // Removes the chest from SetUp, which would otherwise open its own prompt whichever way the
  // player faces.
  Tile(6, 5) = TileRecord{};
  Tile(4, 5).Attribute = 23;  // a code door to the left
  Tile(4, 5).Texts.Set(0, "porte");
  // Facing up, with the door on the left, Enter must not open a prompt.
  SetPlayerDirection(kMe, 0);
  EnterEmpty();
  EXPECT_TRUE(responder.Shown().empty());
  // Direction 2 faces left, towards the door at (4, 5), and now the same key press asks for the
  // word.
  SetPlayerDirection(kMe, 2);
  responder.AnswerText("porte");
  EnterEmpty();
  // A door holds no item, so only the opening packet is sent and no "ACOFFRE" follows it.
  EXPECT_EQ(SentWithoutPickUp(), Packet("OUVRIRE", {"4", "5"}));
  EXPECT_EQ(TileOpenFlags(4, 5), 1);
}

}  // namespace
