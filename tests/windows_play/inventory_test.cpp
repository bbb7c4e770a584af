/*
 * Drives the inventory side of the play window through its event handlers and a few free
 * functions, and checks what the player and the server would see: packets, dialogs, captions,
 * positions and visibility. A test usually fills slots with Hold, queues dialog answers on
 * responder, fires a press, hover or click, then compares Sent() with the expected packets. Sent()
 * hands over only what arrived since the previous call, so a later empty result means that nothing
 * new was sent. Slots count from 1 while the picInv pictures count from 0, so picture 3 is slot 4.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "play_fixture.h"
#include "windows/frmTobrel_equipment.h"
#include "windows/frmTobrel_inventory.h"

namespace {

using platform::headless::Click;
using platform::headless::DoubleClick;

class InventoryTest : public PlayTest {
 protected:
  // A press on slot picture i with the given button.
  void Press(int i, int button) {
    platform::PictureBox& box = form->picInv[i];
    // The handler is called directly, and an unset handler makes the press do nothing, so a test
    // must check an effect to know that the press was handled.
    if (box.OnMouseDown) box.OnMouseDown(button, 0, 1, 1);
  }
};

TEST_F(InventoryTest, DropOfACurrencyAsksHowManyAndSendsTheAnswer) {
  Hold(4, kGold, 250);
  form->Move(40, 30);
  struct Case {
    const char* answer;  // nullptr: the box is cancelled
    std::string sent;
  };
  // Spaces around a number are accepted, but text with trailing letters is refused whole: "12abc"
  // does not drop 12. Cancelling, an empty answer and a word also send nothing.
  const Case cases[] = {
      {"40", Packet("MAPDROPITEM", {"4", "40"})},
      {" 7 ", Packet("MAPDROPITEM", {"4", "7"})},
      {nullptr, ""},
      {"", ""},
      {"beaucoup", ""},
      {"12abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(cancel)");
    if (c.answer != nullptr) {
      responder.AnswerText(c.answer);
    } else {
      responder.Answer(platform::vbCancel);
    }
    Press(3, platform::vbRightButton);
    EXPECT_EQ(SelectedInvSlot, 4);
    EXPECT_EQ(Sent(), c.sent);
    const platform::headless::DialogRecord& box = responder.Shown().back();
    EXPECT_TRUE(box.input);
    EXPECT_EQ(box.prompt, "Combien de Or (250) voulez-vous déposer ?"_cp);
    EXPECT_EQ(box.title, "Déposer des Or"_cp);
    EXPECT_EQ(box.defaultText, "0");
    // The box opens at the form's own corner, which is why the form was moved to (40, 30) first.
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.top, 30);
  }
}

TEST_F(InventoryTest, ATooLargeAmountShowsTheOverflowBoxAndSendsNothing) {
  Hold(2, kGold, 10);
  SelectedInvSlot = 2;
  // This amount is beyond the 32-bit maximum of 2147483647, so it reaches the overflow path rather
  // than the refusal of non-numeric text.
  responder.AnswerText("99999999999");
  DropItems();
  EXPECT_EQ(Sent(), "");
  // The first dialog is the amount box and the second the error. The assertion stops the test here
  // if the second is missing, before index 1 is read.
  ASSERT_EQ(responder.Shown().size(), 2u);
  EXPECT_EQ(responder.Shown()[1].prompt, "Vous voulez déposer une quantitée trop élevée ! Erreur du logiciel."_cp);
  EXPECT_EQ(responder.Shown()[1].title, "Dépassement de Capacités !"_cp);
  EXPECT_EQ(responder.Shown()[1].flags & platform::vbCritical, platform::vbCritical);
}

// An item that is not a currency is dropped at once with amount 0. An empty slot, an unknown item
// number and slot 0 (no selection) neither send a packet nor open a box.
TEST_F(InventoryTest, DropOfOtherItemsAsksNothing) {
  Hold(1, kSword);
  Hold(2, 0);
  Hold(3, 9);  // an item the client does not know
  Press(0, platform::vbRightButton);
  EXPECT_EQ(Sent(), Packet("MAPDROPITEM", {"1", "0"}));
  SelectedInvSlot = 2;
  DropItems();
  SelectedInvSlot = 3;
  DropItems();
  SelectedInvSlot = 0;
  DropItems();
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(responder.Shown().empty());
}

TEST_F(InventoryTest, ASlotThatChangedWhileTheBoxWasOpenIsNotDropped) {
  Hold(5, kGold, 100);
  SelectedInvSlot = 5;
  platform::headless::DialogAnswer answer;
  answer.result = platform::vbOK;
  answer.setText = true;
  answer.text = "10";
  // Lets pending messages be handled while the box is open, before the answer comes back, so the
  // slot changes between the question and the drop.
  answer.pumpsFirst = 50;
  responder.Add(answer);
  // The server moves the gold away while the player types.
  server.SendPacket("playerinvupdate", {"5", "1", "3", "1", "0"});
  // The update must have left the server before the box opens; otherwise the drop could finish
  // while the slot still held gold.
  ASSERT_TRUE(server.WaitSent());
  DropItems();
  // Shows that the update was applied during DropItems, so the empty result below comes from the
  // changed slot and not from a late packet.
  EXPECT_EQ(GetPlayerInventoryItem(kMe, 5), kPotion);
  EXPECT_EQ(Sent(), "");
}

TEST_F(InventoryTest, SelectingFramesTheSlotAndUseSendsOnlyForAKnownItem) {
  Hold(7, kPotion, 1);
  form->picInv3.SetVisible(true);
  form->fra_fenetre.SetVisible(true);
  Press(6, platform::vbLeftButton);
  EXPECT_EQ(SelectedInvSlot, 7);
  // The frame starts one pixel outside the picture on the left and top.
  EXPECT_EQ(form->SelectedItem.Left(), form->picInv[6].Left() - 1);
  EXPECT_EQ(form->SelectedItem.Top(), form->picInv[6].Top() - 1);
  DoubleClick(form->picInv[6]);
  EXPECT_EQ(Sent(), Packet("USEITEM", {"7"}));
  Click(form->lblUseItem);
  EXPECT_EQ(Sent(), Packet("USEITEM", {"7"}));
  Hold(7, 0);
  Click(form->lblUseItem);
  Hold(7, 99);
  Click(form->lblUseItem);
  EXPECT_EQ(Sent(), "");
}

TEST_F(InventoryTest, DescriptionBoxTextsAndHeights) {
  Hold(1, kSword, 0, 30);
  Hold(2, kGold, 250);
  Hold(3, kPotion, 1);
  Hold(4, 9);
  SetPlayerWornWeaponSlot(kMe, 1);
  SetPlayerWornArmorSlot(kMe, 2);  // a stack never gets the worn suffix
  Items[kSword].Description = "Une lame.";
  Items[kSword].StrengthReq = 5;
  Items[kSword].DefenceReq = 6;
  Items[kSword].SpeedReq = 7;
  Items[kSword].AddHp = 1;
  Items[kSword].AddMp = 2;
  Items[kSword].AddSp = 3;
  Items[kSword].AddStrength = 4;
  Items[kSword].AddDefence = 8;
  Items[kSword].AddMagic = 9;
  Items[kSword].AddSpeed = 10;
  Items[kSword].NameColour = platform::RGB(1, 2, 3);
  form->fra_fenetre.Move(700, 500);
  struct Case {
    int picture;
    bool shown;
    const char* name;
    int32_t height;
    const char* wear;
  };
  // Picture 3 holds an unknown item and picture 4 an empty slot, so neither opens the box. The
  // height depends on the item: a stack shows little more than its name, 17 high, while the sword
  // takes 301.
  const Case cases[] = {
      {0, true, "Epee [Équipé]", 301, "Usure : 30/50"},
      {1, true, "Or (250)", 17, "Usure : Ind."},
      {2, true, "Potion", 169, "Usure : Ind."},
      {3, false, "", 0, ""},
      {4, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    // Hidden before each hover, so that a box left open by the previous case cannot pass for a new
    // one.
    form->itmDesc.SetVisible(false);
    form->picInv[c.picture].OnMouseMove(0, 0, 1, 1);
    ASSERT_EQ(form->itmDesc.Visible(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(form->descName.Caption(), platform::Utf8ToWin1252(c.name));
    EXPECT_EQ(form->itmDesc.Height(), c.height);
    // The box sits on top of the side window, its bottom edge at 500: for the sword, 500 - 301
    // gives a top of 199.
    EXPECT_EQ(form->itmDesc.Top(), 500 - c.height);
    EXPECT_EQ(form->itmDesc.Left(), 700);
    EXPECT_EQ(form->Usure.Caption(), c.wear);
  }
  // A side window near the right edge: the box ends at the window's edge.
  form->fra_fenetre.Move(form->Width() - 100, 500);
  // Hovering the sword again also refills the labels checked below, since the last item shown by
  // the loop was the potion.
  form->picInv[0].OnMouseMove(0, 0, 1, 1);
  EXPECT_EQ(form->itmDesc.Left() + form->itmDesc.Width(), form->Width());
  EXPECT_EQ(form->descName.ForeColor(), platform::RGB(1, 2, 3));
  EXPECT_EQ(form->txt_descStr.Caption(), "5");
  EXPECT_EQ(form->txt_descDef.Caption(), "6");
  EXPECT_EQ(form->txt_descSpeed.Caption(), "7");
  EXPECT_EQ(form->descHpMp.Caption(), "PV : 1 - PM : 2 - SP : 3");
  EXPECT_EQ(form->descSD.Caption(), "Force : 4 - Défense : 8"_cp);
  EXPECT_EQ(form->descMS.Caption(), "Magie : 9 - Vitesse : 10");
  EXPECT_EQ(form->desc.Caption(), "Une lame.");
  form->Picture9.OnMouseMove(0, 0, 1, 1);
  EXPECT_FALSE(form->itmDesc.Visible());
}

// Frame 0 follows the weapon slot and frame 3 the shield slot, each starting two pixels outside
// its picture. The other two stay hidden: one slot was never set and the armor slot points at a
// currency.
TEST_F(InventoryTest, WornFramesSurroundTheWornSlots) {
  Hold(2, kSword);
  Hold(5, kPotion);
  Hold(6, kGold, 3);
  SetPlayerWornWeaponSlot(kMe, 2);
  SetPlayerWornShieldSlot(kMe, 5);
  SetPlayerWornArmorSlot(kMe, 6);  // a currency is never worn
  RefreshEquipmentPictures();
  EXPECT_TRUE(form->EquipS[0].Visible());
  EXPECT_EQ(form->EquipS[0].Left(), form->picInv[1].Left() - 2);
  EXPECT_FALSE(form->EquipS[1].Visible());
  EXPECT_FALSE(form->EquipS[2].Visible());
  EXPECT_TRUE(form->EquipS[3].Visible());
  EXPECT_EQ(form->EquipS[3].Top(), form->picInv[4].Top() - 2);
}

TEST_F(InventoryTest, FreeSlotTable) {
  Hold(7, kGold, 5);
  Hold(1, kSword);
  struct Case {
    int32_t item;
    int32_t slot;
  };
  // Gold joins its existing stack in slot 7 although slot 2 is free, while the sword and the
  // potion take the first empty slot. Item numbers 0, -1 and 6 give 0, the result for no slot.
  for (const Case& c : {Case{kGold, 7}, Case{kSword, 2}, Case{kPotion, 2}, Case{0, 0}, Case{-1, 0}, Case{6, 0}}) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(FindFreeInventorySlot(c.item), c.slot);
  }
  // With the grid full, a sword finds no place but gold still stacks in slot 7. Clearing the
  // player's name then makes even that lookup return 0.
  for (int32_t s = 1; s <= InventorySlots; ++s)
    if (GetPlayerInventoryItem(kMe, s) == 0) Hold(s, kPotion, 1);
  EXPECT_EQ(FindFreeInventorySlot(kSword), 0);
  EXPECT_EQ(FindFreeInventorySlot(kGold), 7);
  SetPlayerName(kMe, "");
  EXPECT_EQ(FindFreeInventorySlot(kGold), 0);
}

TEST_F(InventoryTest, MapItemNameTip) {
  WriteIniValue("CONFIG", "NomObjet", "1", platform::AppPath() + "\\Config\\Account.ini");
  MapItems[1] = MapItemRecord{kSword, 1, 0, 3, 4};
  // Shares tile (3, 4) with the sword in entry 1; the lookups and the tip below report this gold.
  MapItems[3] = MapItemRecord{kGold, 70, 0, 3, 4};
  MapItems[2] = MapItemRecord{kPotion, 1, 0, 6, 1};
  MapItems[4] = MapItemRecord{9, 1, 0, 8, 8};  // unknown item
  Items[kGold].NameColour = platform::RGB(9, 9, 9);
  EXPECT_TRUE(MapItemAt(3, 4));
  EXPECT_EQ(MapItemNumAt(3, 4), kGold);
  EXPECT_EQ(MapItemValueAt(3, 4), 70);
  EXPECT_FALSE(MapItemAt(4, 3));
  EXPECT_EQ(MapItemNumAt(4, 3), 0);

  // The origin counts tiles of 32 pixels, so it adds 64 to x and 32 to y before the division by
  // 32.
  ViewOriginX = 2;
  ViewOriginY = 1;
  // Game screen (50, 110) is map pixel (114, 142): tile (3, 4).
  form->picScreen.OnMouseMove(0, 0, 50, 110);
  ASSERT_TRUE(form->ObjNm.Visible());
  EXPECT_EQ(form->OName.Caption(), "Or(70)");
  EXPECT_EQ(form->OName.ForeColor(), platform::RGB(9, 9, 9));
  // The tip is placed 10 pixels right of the pointer and 30 above it: 50 + 10 and 110 - 30.
  EXPECT_EQ(form->ObjNm.Left(), 60);
  EXPECT_EQ(form->ObjNm.Top(), 80);
  EXPECT_EQ(form->OName.Left(), 8);
  EXPECT_EQ(form->ObjNm.Width(), form->OName.Width() + 16);
  // The same tile again: the tip is not recomputed.
  form->ObjNm.SetVisible(false);
  form->picScreen.OnMouseMove(0, 0, 60, 100);
  EXPECT_FALSE(form->ObjNm.Visible());
  // Tile (6, 1) holds a potion: (1).
  form->picScreen.OnMouseMove(0, 0, 130, 10);
  EXPECT_EQ(form->OName.Caption(), "Potion(1)");
  // An unknown item shows no tip.
  form->picScreen.OnMouseMove(0, 0, 200, 230);
  EXPECT_FALSE(form->ObjNm.Visible());
  // Unticked option: no tip.
  WriteIniValue("CONFIG", "NomObjet", "0", platform::AppPath() + "\\Config\\Account.ini");
  // The pointer comes from another tile, so the tip is worked out afresh and the option, not the
  // same-tile shortcut, keeps it hidden.
  form->picScreen.OnMouseMove(0, 0, 50, 110);
  EXPECT_FALSE(form->ObjNm.Visible());
  // The origin is global, so it is put back for the tests that follow.
  ViewOriginX = ViewOriginY = 0;
}

TEST_F(InventoryTest, GridScrollsFourPositions) {
  form->picInv3.SetVisible(true);
  form->fra_fenetre.SetVisible(true);
  const int32_t top = form->Picture9.Top();
  // A step moves the grid by 88 pixels and the fourth press has no effect: 3 * 88 = 264. One step
  // up leaves 176, and the surplus presses up stop at the starting position.
  for (int i = 0; i < 4; ++i) form->Down.OnClick();
  EXPECT_EQ(form->Picture9.Top(), top - 264);
  EXPECT_EQ(form->VScroll1.Value(), 3);
  form->Up.OnClick();
  EXPECT_EQ(form->Picture9.Top(), top - 176);
  for (int i = 0; i < 5; ++i) form->Up.OnClick();
  EXPECT_EQ(form->Picture9.Top(), top);
}

TEST_F(InventoryTest, PlusLabelsSpendPointsAndTheStatLabelsToggle) {
  form->AddStr.OnClick();
  form->AddDef.OnClick();
  form->AddMagi.OnClick();
  form->AddSpeed.OnClick();
  EXPECT_EQ(Sent(), Packet("usestatpoint", {"0"}) + Packet("usestatpoint", {"1"}) + Packet("usestatpoint", {"2"}) +
                        Packet("usestatpoint", {"3"}));
  const bool before = form->lblSTR.Visible();
  form->lblHideStat.OnClick();
  // The starting visibility is read from one label, so this also requires all five to switch
  // together.
  for (const platform::Label* l : {&form->lblSTR, &form->lblDEF, &form->lblMAGI, &form->lblSPEED, &form->lblPoints})
    EXPECT_EQ(l->Visible(), !before);
}

}  // namespace
