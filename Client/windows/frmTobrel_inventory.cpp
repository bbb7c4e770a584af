/*
 * Runs the inventory grid, the item description box, the name tip of map items and the stat
 * buttons of the game window. WireInventoryEvents connects the controls to the functions here. A
 * mouse press stores the slot in SelectedInvSlot, and using or dropping then works on that shared
 * number rather than on a parameter. Both send a request to the server, then clear slot pictures
 * and refresh the worn frames; the inventory data itself is not changed here. Mouse moves over the
 * game screen take a separate path, from pixel to map tile to name tip.
 */
#include "windows/frmTobrel_inventory.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/ModINI.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "protocol/player_slots.h"
#include "windows/frmTobrel.h"
#include "windows/frmTobrel_equipment.h"

// Last mouse position over the game screen, in pixels. GameScreenMouseMove writes it and
// ShowItemNameTip reads it to place the tip, so it must be set before the tip is shown.
float HoverMouseX = 0;
float HoverMouseY = 0;

namespace {

// The grid moves this far per scroll position, and has four positions.
constexpr int32_t kScrollStep = 88;
constexpr int32_t kLastScrollPosition = 3;
// Description box heights: the name alone, down to the wear line, whole.
// The last two reach the foot of the wear line (top 156, 13 high) and of
// the description (top 188, 113 high): 161 and 249 would cut both.
constexpr int32_t kDescNameOnly = 17;
constexpr int32_t kDescNoText = 169;
constexpr int32_t kDescFull = 301;

// The item the local player holds in a slot, when the client knows it
// (1..MaxItems); 0 otherwise. An unknown item counts as nothing held.
int32_t HeldItem(int32_t slot) {
  // The range checks come before the inventory read, so callers may pass a slot of 0, which is
  // what having nothing selected amounts to, and get 0 back.
  if (!Players.InRange(LocalPlayerIndex) || slot < 1 || slot > InventorySlots) return 0;
  const int32_t n = GetPlayerInventoryItem(LocalPlayerIndex, slot);
  return Items.InRange(n) ? n : 0;
}

// The number must already be known to be in range, for instance from HeldItem, because Items is
// indexed without a check.
std::string ItemName(int32_t n) { return platform::Trim(Items[n].Name.View()); }

// An emptied slot picture: the in-game loop draws the icon again.
void ClearSlotPicture(int32_t slot) {
  if (slot < 1 || slot > InventorySlots) return;
  platform::PictureBox& box = frmTobrel().picInv[slot - 1];
  box.SetPicture(nullptr);
  box.Cls();
}

// Turns the picture index, from 0, into the slot number, from 1, that the rest of the code uses.
// The selection is stored before the button is looked at because DropItems reads it: a right press
// selects the slot and drops from it in one go.
void SelectSlot(int32_t pictureIndex, int button) {
  FrmTobrel& f = frmTobrel();
  SelectedInvSlot = pictureIndex + 1;
  const platform::PictureBox& slot = f.picInv[pictureIndex];
  f.SelectedItem.Move(slot.Left() - 1, slot.Top() - 1);
  if (button == platform::vbLeftButton) {
    RefreshEquipmentPictures();
  } else if (button == platform::vbRightButton) {
    DropItems();
  }
}

void Scroll(int32_t by) {
  PlaySoundEffect("bip.wav");
  FrmTobrel& f = frmTobrel();
  const int32_t position = f.VScroll1.Value();
  // At either end only the sound is played. The test compares with the exact end positions, so it
  // holds the range 0 to 3 only for steps of one.
  if ((by < 0 && position == 0) || (by > 0 && position == kLastScrollPosition)) return;
  f.VScroll1.SetValue(position + by);
  // The grid moves against the scroll direction: going from position 1 to 2 lifts Picture9 by 88
  // pixels. The move is relative, so the bar's value and the grid's top must change together to
  // stay in step.
  f.Picture9.SetTop(f.Picture9.Top() - by * kScrollStep);
}

// n picks the stat: 0 strength, 1 defence, 2 magic, 3 speed, as wired to the four Add labels.
void SendStatPoint(int n) { SendPacket(MakePacket("usestatpoint", n)); }

}  // namespace

// Asks for an amount only for a currency; other items are requested with amount 0. The slot is
// copied first, so a new selection made while the input box is open does not redirect the drop.
void DropItems() {
  const int32_t slot = SelectedInvSlot;
  if (slot <= 0) return;
  const int32_t n = HeldItem(slot);
  if (n > 0) {
    if (Items[n].Type == ItemCurrency) {
      const std::string name = ItemName(n);
      const int32_t held = GetPlayerInventoryAmount(LocalPlayerIndex, slot);
      FrmTobrel& f = frmTobrel();
      const std::string answer =
          platform::InputBoxAt("Combien de "_cp + name + " (" + platform::CStr(held) + ") voulez-vous déposer ?"_cp,
                               "Déposer des "_cp + name, "0", f.Left(), f.Top());
      // An answer that is not a number sends nothing and falls through to the redraw below. A
      // number that does not convert to a 32-bit whole number shows the error and leaves at once,
      // without the redraw.
      if (platform::IsNumeric(answer)) {
        const std::optional<int32_t> amount = platform::WholeNumberOf(answer);
        if (!amount) {
          platform::MsgBox("Vous voulez déposer une quantitée trop élevée ! Erreur du logiciel."_cp,
                           platform::vbCritical, "Dépassement de Capacités !"_cp);
          return;
        }
        // The box let packets run: the slot may have changed meanwhile, and
        // the amount was asked for what it held then.
        if (HeldItem(slot) == n) RequestDropItem(platform::CStr(slot), *amount);
      }
    } else {
      RequestDropItem(platform::CStr(slot), 0);
    }
  }
  ClearSlotPicture(slot);
  RefreshEquipmentPictures();
}

// Takes the slot from SelectedInvSlot, so a selection must come first. With no selection or an
// empty slot, nothing is sent or redrawn.
void UseSelectedItem() {
  const int32_t slot = SelectedInvSlot;
  if (HeldItem(slot) == 0) return;
  RequestUseItem(slot);
  // Every slot that holds an item is drawn again by the in-game loop.
  for (int32_t s = 1; s <= InventorySlots; ++s) {
    if (HeldItem(s) > 0) ClearSlotPicture(s);
  }
  RefreshEquipmentPictures();
}

void ShowItemDescription(int32_t pictureIndex) {
  FrmTobrel& f = frmTobrel();
  const int32_t slot = pictureIndex + 1;
  const int32_t n = HeldItem(slot);
  if (n == 0) {
    f.itmDesc.SetVisible(false);
    return;
  }
  const ItemRecord& item = Items[n];
  const int32_t me = LocalPlayerIndex;
  const bool currency = item.Type == ItemCurrency;
  const std::string text = platform::Trim(item.Description.View());
  // The labels are not hidden one by one: the box is cut to a height that leaves out the lower
  // lines. A currency without a description shows its name only, while one with a description gets
  // the full box.
  const int32_t height = text.empty() ? (currency ? kDescNameOnly : kDescNoText) : kDescFull;
  // Over the side window, its left edge on the side window's; a side window
  // close to the right edge leaves the box ending at the window's edge.
  const int32_t left = std::max(0, std::min(f.fra_fenetre.Left(), f.Width() - f.itmDesc.Width()));
  // The top is set back by the height, so the box always stands on the side window's upper edge
  // whatever its size: with that edge at 400, a full box starts at 99 and a name-only box at 383.
  f.itmDesc.Move(left, f.fra_fenetre.Top() - height, f.itmDesc.Width(), height);

  std::string name = ItemName(n);
  if (currency) {
    name += " (" + platform::CStr(GetPlayerInventoryAmount(me, slot)) + ")";
  } else if (slot == GetPlayerWornWeaponSlot(me) || slot == GetPlayerWornArmorSlot(me) ||
             slot == GetPlayerWornHelmetSlot(me) || slot == GetPlayerWornShieldSlot(me)) {
    name += " [Équipé]"_cp;
  }
  f.descName.SetCaption(name);
  f.descName.SetForeColor(item.NameColour);
  f.txt_descStr.SetCaption(platform::CStr(item.StrengthReq));
  f.txt_descDef.SetCaption(platform::CStr(item.DefenceReq));
  f.txt_descSpeed.SetCaption(platform::CStr(item.SpeedReq));
  f.descHpMp.SetCaption("PV : " + platform::CStr(item.AddHp) + " - PM : " + platform::CStr(item.AddMp) +
                        " - SP : " + platform::CStr(item.AddSp));
  f.descSD.SetCaption("Force : " + platform::CStr(item.AddStrength) + " - Défense : "_cp +
                      platform::CStr(item.AddDefence));
  f.descMS.SetCaption("Magie : " + platform::CStr(item.AddMagic) + " - Vitesse : " + platform::CStr(item.AddSpeed));
  // Param1 serves as the maximum of the wear line. At zero or below there is no maximum to show,
  // and the fixed text is used instead.
  f.Usure.SetCaption(item.Param1 > 0 ? "Usure : " + platform::CStr(GetPlayerInventoryDurability(me, slot)) + "/" +
                                           platform::CStr(item.Param1)
                                     : std::string("Usure : Ind."));
  f.desc.SetCaption(text);
  f.itmDesc.SetVisible(true);
}

// Returns the slot a new item would go into, or 0 when the grid is full, the item is unknown or
// the player slot is not in use. A currency joins the slot that already holds it: if slot 5 has it
// and slot 2 is empty, the result is 5, while another kind of item gets 2.
int32_t FindFreeInventorySlot(int32_t itemNum) {
  if (!IsPlayerSlotUsed(LocalPlayerIndex) || itemNum <= 0 || itemNum > MaxItems || !Items.InRange(itemNum)) return 0;
  const int32_t me = LocalPlayerIndex;
  if (Items[itemNum].Type == ItemCurrency) {
    for (int32_t s = 1; s <= InventorySlots; ++s) {
      if (GetPlayerInventoryItem(me, s) == itemNum) return s;
    }
  }
  for (int32_t s = 1; s <= InventorySlots; ++s) {
    if (GetPlayerInventoryItem(me, s) <= 0) return s;
  }
  return 0;
}

namespace {

// The index of the last map item entry on the tile, 0 when none.
int32_t LastMapItemAt(int32_t x, int32_t y) {
  int32_t found = 0;
  if (MaxMapItems <= 0) return 0;
  // The loop runs on after a match, so with entries 3 and 7 on the same tile the result is 7.
  // Entries count from 1, which leaves 0 free to mean none.
  for (int32_t i = 1; i <= MaxMapItems && MapItems.InRange(i); ++i) {
    const MapItemRecord& m = MapItems[i];
    if (m.ItemNum > 0 && m.TileX == x && m.TileY == y) found = i;
  }
  return found;
}

}  // namespace

bool MapItemAt(int32_t x, int32_t y) { return LastMapItemAt(x, y) > 0; }
// Item number and amount are both looked up through LastMapItemAt, so for one tile they describe
// the same entry even when several items lie there.
int32_t MapItemNumAt(int32_t x, int32_t y) {
  const int32_t i = LastMapItemAt(x, y);
  return i > 0 ? MapItems[i].ItemNum : 0;
}
int32_t MapItemValueAt(int32_t x, int32_t y) {
  const int32_t i = LastMapItemAt(x, y);
  return i > 0 ? MapItems[i].Amount : 0;
}

// The option is read from the INI file on each call, so a change takes effect at the next tip, at
// the cost of a file lookup. A value that reads as 0 hides the tip.
void ShowItemNameTip(int32_t x, int32_t y) {
  FrmTobrel& f = frmTobrel();
  const std::string option = ReadIniValue("CONFIG", "NomObjet", platform::AppPath() + "\\Config\\Account.ini");
  const int32_t n = MapItemNumAt(x, y);
  // An item the client does not know shows no name.
  if (platform::Val(option) == 0 || !MapItemAt(x, y) || !Items.InRange(n)) {
    f.ObjNm.SetVisible(false);
    return;
  }
  const ItemRecord& item = Items[n];
  const int64_t count = item.Type == ItemCurrency ? MapItemValueAt(x, y) : 1;
  f.OName.SetCaption(ItemName(n) + "(" + platform::CStr(count) + ")");
  f.OName.SetForeColor(item.NameColour);
  // The fallback keeps the divisions below from dividing by zero. At 15 twips per pixel the inset
  // is 120 / 15 = 8 pixels, and the tip is 240 / 15 = 16 pixels wider than the name, 8 on each
  // side.
  const int32_t twips = f.TwipsPerPixelY > 0 ? f.TwipsPerPixelY : 15;
  const int32_t inset = 120 / twips;
  f.OName.SetLeft(inset);
  f.ObjNm.Move(static_cast<int32_t>(HoverMouseX) + 10, static_cast<int32_t>(HoverMouseY) - 30,
               f.OName.Width() + 240 / twips, f.ObjNm.Height());
  f.ObjNm.SetVisible(true);
}

void GameScreenMouseMove(float x, float y) {
  FrmTobrel& f = frmTobrel();
  // The view origin is in tiles of 32 pixels. With ViewOriginX at 10 and the mouse at 50, the map
  // pixel is 50 + 320 = 370, which is tile 11.
  const int64_t px = std::llround(static_cast<double>(x) + static_cast<double>(ViewOriginX) * 32);
  const int64_t py = std::llround(static_cast<double>(y) + static_cast<double>(ViewOriginY) * 32);
  const int64_t tx = px / 32;
  const int64_t ty = py / 32;
  HoverMouseX = x;
  HoverMouseY = y;
  // Moves within one tile stop here, which spares the INI read and the map item search on each
  // mouse event. The position above is stored regardless, but the tip stays where it was placed on
  // entering the tile.
  if (tx == f.LastHoverTileX && ty == f.LastHoverTileY) return;
  f.LastHoverTileX = static_cast<int32_t>(tx);
  f.LastHoverTileY = static_cast<int32_t>(ty);
  ShowItemNameTip(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
}

// The handlers keep a reference to the form, so it must outlive them. The slot index is captured
// by value, as the loop variable is gone by the time a handler runs.
void WireInventoryEvents(FrmTobrel& f) {
  for (int i = 0; i < InventorySlots; ++i) {
    platform::PictureBox& slot = f.picInv[i];
    slot.OnMouseDown = [i](int button, int, int, int) { SelectSlot(i, button); };
    // No index is passed: the double click relies on the mouse press before it having selected
    // this slot.
    slot.OnDblClick = [] { UseSelectedItem(); };
    slot.OnMouseMove = [i](int, int, int, int) { ShowItemDescription(i); };
  }
  f.lblUseItem.OnClick = [] { UseSelectedItem(); };
  f.lblDropItem.OnClick = [] { DropItems(); };
  f.Up.OnClick = [] { Scroll(-1); };
  f.Down.OnClick = [] { Scroll(1); };

  // The description box goes when the mouse leaves the slots or it is clicked.
  const auto hide = [&f] { f.itmDesc.SetVisible(false); };
  f.OnMouseMove = [hide](int, int, int, int) { hide(); };
  f.Picture9.OnMouseMove = [hide](int, int, int, int) { hide(); };
  f.itmDesc.OnClick = hide;
  for (platform::Label* l :
       {&f.descName, &f.Label5, &f.descStr, &f.txt_descStr, &f.descSpeed, &f.txt_descSpeed, &f.descDef, &f.txt_descDef,
        &f.Label15, &f.descHpMp, &f.descSD, &f.descMS, &f.Usure, &f.Label10, &f.desc}) {
    l->OnClick = hide;
  }

  f.AddStr.OnClick = [] { SendStatPoint(0); };
  f.AddDef.OnClick = [] { SendStatPoint(1); };
  f.AddMagi.OnClick = [] { SendStatPoint(2); };
  f.AddSpeed.OnClick = [] { SendStatPoint(3); };
  f.lblHideStat.OnClick = [&f] {
    PlaySoundEffect("bip.wav");
    // The strength label alone decides for all five, so they end up in the same state even if they
    // differed before.
    const bool show = !f.lblSTR.Visible();
    for (platform::Label* l : {&f.lblSTR, &f.lblDEF, &f.lblMAGI, &f.lblSPEED, &f.lblPoints}) l->SetVisible(show);
  };

  f.picScreen.OnMouseMove = [](int, int, int x, int y) {
    GameScreenMouseMove(static_cast<float>(x), static_cast<float>(y));
  };
}
