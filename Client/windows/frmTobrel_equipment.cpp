/*
 * Rebuilds the worn-item frames from the local player's inventory and worn slot numbers. Nothing
 * is kept between calls, so a caller runs it again after a change.
 */
#include "windows/frmTobrel_equipment.h"

#include "engine/modTypes.h"
#include "windows/frmTobrel.h"

void RefreshEquipmentPictures() {
  FrmTobrel& form = frmTobrel();
  for (int i = 0; i < 4; ++i) form.EquipS[i].SetVisible(false);
  if (!Players.InRange(LocalPlayerIndex)) return;
  const int32_t me = LocalPlayerIndex;
  // Slots count from 1 and pictures from 0, so slot 5 is framed around picInv[4]. A slot matching
  // two worn numbers takes the first in the chain.
  for (int32_t slot = 1; slot <= InventorySlots; ++slot) {
    const int32_t item = GetPlayerInventoryItem(me, slot);
    if (!Items.InRange(item) || Items[item].Type == ItemCurrency) continue;
    int frame = -1;
    if (slot == GetPlayerWornWeaponSlot(me)) {
      frame = 0;
    } else if (slot == GetPlayerWornArmorSlot(me)) {
      frame = 1;
    } else if (slot == GetPlayerWornHelmetSlot(me)) {
      frame = 2;
    } else if (slot == GetPlayerWornShieldSlot(me)) {
      frame = 3;
    }
    if (frame < 0) continue;
    const platform::PictureBox& picture = form.picInv[slot - 1];
    form.EquipS[frame].Move(picture.Left() - 2, picture.Top() - 2);
    form.EquipS[frame].SetVisible(true);
  }
}
