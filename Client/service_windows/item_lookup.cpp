/*
 * Turns numbers that may be out of range into records, names and icons; the finders return a
 * pointer into the engine's tables or nullptr, and the name and icon helpers build on FindItem.
 */
#include "service_windows/item_lookup.h"

#include "engine/modDirectX.h"

bool LocalPlayerKnown() { return LocalPlayerIndex >= 1 && Players.InRange(LocalPlayerIndex); }

const ItemRecord* FindItem(int32_t n) { return Items.InRange(n) && n >= 1 ? &Items[n] : nullptr; }
const SpellRecord* FindSpell(int32_t n) { return Spells.InRange(n) && n >= 1 ? &Spells[n] : nullptr; }
// Unlike items and spells, number 0 passes here when the table's range includes it.
const ClassRecord* FindClass(int32_t n) { return Classes.InRange(n) ? &Classes[n] : nullptr; }

std::string ItemNameOf(int32_t n) {
  const ItemRecord* item = FindItem(n);
  return item != nullptr ? platform::Trim(item->Name.View()) : std::string();
}

void DrawItemIcon(platform::PictureBox& box, int32_t itemNum) {
  box.Cls();
  const ItemRecord* item = FindItem(itemNum);
  if (item == nullptr || item->Picture < 0) return;
  // Picture 14 gives column 2 and row 2, so the cell starts at x 64, y 64.
  const int64_t x = static_cast<int64_t>(item->Picture % 6) * 32;
  const int64_t y = static_cast<int64_t>(item->Picture / 6) * 32;
  if (x + 32 > ItemsSurface.Width() || y + 32 > ItemsSurface.Height()) return;
  CopySurfaceToPicture(ItemsSurface, box, static_cast<int32_t>(x), static_cast<int32_t>(y));
}
