/*
 * Opens the craft shop window, filters the crafts listed for a map and passes a received recipe on
 * to the shop.
 */
#include "protocol/handlers_craftshop.h"

#include <cstdint>

#include "protocol/handlers_definitions.h"
#include "service_windows/frmStoreCraft.h"
#include "windows/frmTobrel.h"

void HandleOpenCraftStore(const PacketFields&) { frmStoreCraft().Show(platform::vbModeless, &frmTobrel()); }

void HandleCraftList(const PacketFields& fields) {
  const int64_t last = fields.Long(1);
  const int32_t map = fields.Long(2);
  FrmStoreCraft& window = frmStoreCraft();  // loads it hidden on first use
  // With last = 10 the blocks start at fields 3 and 7; the 64-bit j cannot overflow when last is
  // huge.
  for (int64_t j = 3; j <= last; j += 4) {
    const int32_t shown = fields.Long(j + 2);
    const int32_t onlyMap = fields.Long(j + 3);
    if (shown != 1) continue;
    if (onlyMap == 0 || (onlyMap > 0 && onlyMap == map)) window.listCraft.AddItem(fields.Text(j));
  }
}

void HandleCraftRecipe(const PacketFields& fields) { ShowCraftRecipe(StoreCraftDefinition(fields)); }
