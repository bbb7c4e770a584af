#include "protocol/handlers_bank.h"

#include <array>

#include "engine/modTypes.h"
#include "service_windows/frmbank.h"

void HandleBank(const PacketFields&) { frmbank().Show(); }

void HandleBankContents(const PacketFields& fields) {
  constexpr int32_t kChestSlots = 30;
  // Every slot is read before the chest changes: a short or hostile packet
  // takes the error path with the chest whole, not half rewritten. The
  // client goes on after that error while a map is loading.
  std::array<InvSlotRecord, kChestSlots> chest{};
  for (int32_t k = 1; k <= kChestSlots; ++k) {
    InvSlotRecord& slot = chest[static_cast<size_t>(k - 1)];
    slot.ItemNum = fields.Long(3 * k - 2);
    slot.Amount = fields.Long(3 * k - 1);
    slot.Durability = fields.Long(3 * k);
  }
  for (int32_t k = 1; k <= kChestSlots; ++k) BankSlots[k] = chest[static_cast<size_t>(k - 1)];
  frmbank().ActPic();
}
