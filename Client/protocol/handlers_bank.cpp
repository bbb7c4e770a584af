#include "protocol/handlers_bank.h"

#include <array>

#include "engine/modTypes.h"
#include "service_windows/frmbank.h"

void HandleBank(const PacketFields&) { frmbank().Show(); }

void HandleBankContents(const PacketFields& fields) {
  constexpr int32_t kChestSlots = 30;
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
