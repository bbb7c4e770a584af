#include "protocol/handlers_trade.h"

#include <array>
#include <string>

#include "engine/modTypes.h"
#include "platform/vbruntime.h"
#include "platform/forms.h"
#include "protocol/client_tcp.h"
#include "service_windows/frmPlayerTrade.h"
#include "service_windows/frmsprites.h"
#include "service_windows/frmTrade.h"
#include "windows/frmTobrel.h"

void HandleTrade(const PacketFields& fields) {
  const int32_t shop = fields.Long(1);
  // The repair tests look at the leading number before any rounding.
  const bool repairs = platform::Val(fields.View(2)) == 1 && platform::Val(fields.View(3)) > 0;
  const int32_t currency = repairs ? fields.Long(3) : 0;
  // Every offer is read before the shop changes: a short or hostile packet
  // takes the error path with the last shop whole, not half rewritten. The
  // client goes on after that error while a map is loading.
  std::array<TradeTabRecord, TradeTabCount> tabs{};
  int64_t f = 4;
  for (TradeTabRecord& tab : tabs) {
    for (TradeOfferRecord& offer : tab.Offers) {
      offer.GetItem = fields.Long(f);
      offer.GetValue = fields.Long(f + 1);
      offer.GiveItem = fields.Long(f + 2);
      offer.GiveValue = fields.Long(f + 3);
      f += 4;
    }
  }

  FrmTrade& window = frmTrade();  // loads it on first use
  window.RepairCurrency = currency;
  for (int32_t t = 1; t <= TradeTabCount; ++t) {
    TradeTabs[t].Offers = tabs[static_cast<size_t>(t - 1)].Offers;
    TradeTabs[t].Selected = 0;
  }
  TradeTabs[1].Selected = 1;
  const platform::Label& first = window.label[1];
  window.shopType.Move(first.Left(), first.Top(), first.Width(), first.Height());
  TradeTabs[1].SelectedOffer = 1;
  CurrentShop = shop;
  window.ShowShopOffer(1, 1);
  window.Show(platform::vbModeless, &frmTobrel());
}

void HandlePlayerTrading(const PacketFields&) {
  FrmPlayerTrade::TradeChanged();
  FrmPlayerTrade& window = frmPlayerTrade();
  window.ResetOfferLists();
  window.Items1.SetListIndex(0);
  window.ShowState(0);
  window.FillTradeInventoryList();
  window.Show(platform::vbModeless, &frmTobrel());
}

void HandleUpdateTradeItem(const PacketFields& fields) {
  const int32_t line = fields.Long(1);
  const int32_t slot = fields.Long(2);
  const std::string name = fields.Text(3);
  const int32_t amount = fields.Long(4);
  // The window first: its first load empties both offer tables, which must
  // not take the line stored here with it.
  FrmPlayerTrade& window = frmPlayerTrade();
  TradeSlotRecord& partner = PartnerTradeOffers[line];
  partner.InvSlot = slot;
  partner.Name = name;
  partner.Amount = amount;
  window.Items2.SetList(line - 1, FrmPlayerTrade::PartnerLine(line, slot, name, amount));
}

void HandleTrading(const PacketFields& fields) { frmPlayerTrade().ShowState(fields.Long(1)); }

void HandleQuitTrade(const PacketFields&) {
  FrmPlayerTrade::TradeChanged();
  for (int32_t n = 1; n <= TradeLineCount; ++n) {
    for (TradeSlotRecord* line : {&MyTradeOffers[n], &PartnerTradeOffers[n]}) {
      line->InvSlot = 0;
      line->Name.clear();
    }
  }
  FrmPlayerTrade& window = frmPlayerTrade();
  window.ShowRefused();
  window.Hide();
}

void HandleOpenSpriteShop(const PacketFields&) { frmsprites().Show(platform::vbModeless, &frmTobrel()); }

void HandleSpriteChange(const PacketFields& fields) {
  // The leading number, before any rounding, decides.
  if (platform::Val(fields.View(1)) == 1) {
    const int answer = platform::MsgBox(sprite_text::BuyQuestion(), platform::vbYesNo, sprite_text::BuyTitle());
    if (answer != platform::vbYes) return;
  }
  SendPacket(MakePacket("buysprite"));
}
