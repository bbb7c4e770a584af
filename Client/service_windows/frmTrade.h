// The NPC shop window: six tabs of 66 offers (an amount of one item for an
// amount of another), the details of the chosen offer, and the requests to
// the server: the exchange ("traderequest"), the repair window, the leave
// message. The server's "trade" fills TradeTabs and opens it; the server
// decides every exchange (nothing is checked here).
#pragma once

#include <cstdint>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

class FrmTrade : public SkinnedWindow {
 public:
  FrmTrade();

  // picItem(0..65): the icons of the selected tab's offers, 11 a row;
  // picItem(66): the item asked for the selected offer.
  platform::ControlArray<platform::PictureBox> picItem;
  platform::Shape shpSelect{*this, "shpSelect"};  // frame of the selected offer
  platform::ControlArray<platform::Label> label;  // the tabs 1..6
  platform::Shape shopType{*this, "shopType"};    // frame of the selected tab
  platform::Label descName{*this, "descName"};
  platform::Label descQuantity{*this, "descQuantity"};
  platform::Label descStr{*this, "descStr"};
  platform::Label descDef{*this, "descDef"};
  platform::Label descSpeed{*this, "descSpeed"};
  platform::Label descClasse{*this, "descClasse"};
  platform::Label descHp{*this, "descHp"};
  platform::Label descMp{*this, "descMp"};
  platform::Label descSp{*this, "descSp"};
  platform::Label descAExp{*this, "descAExp"};
  platform::Label descAStr{*this, "descAStr"};
  platform::Label descADef{*this, "descADef"};
  platform::Label descAMagi{*this, "descAMagi"};
  platform::Label descASpeed{*this, "descASpeed"};
  platform::Label desc{*this, "desc"};
  platform::Label lblTradeFor{*this, "lblTradeFor"};
  platform::Label lblQuantity{*this, "lblQuantity"};
  platform::Label picFixItems{*this, "picFixItems"};  // repair
  platform::Label lblDeal{*this, "lblDeal"};          // exchange
  platform::Label picCancel{*this, "picCancel"};      // leave the shop
  platform::Label Label7{*this, "Label7"};            // close symbol

  // The item in which the shop charges repairs, 0 when it does not repair
  // ("trade" sets it; the repair window reads it and sends it back).
  int32_t RepairCurrency = 0;

  // Frames offer `offer` (1..66) of tab `tab` (1..6), shows its details (or
  // clears them for an empty place) and redraws the icons. A number outside
  // those ranges raises error 9.
  void ShowShopOffer(int32_t offer, int32_t tab);
  // Empties the details: texts empty, numbers "0".
  void ClearShopOffer();
  // Redraws the icons of the selected tab (none selected: nothing) and the
  // asked item of its selected offer.
  void RefreshOfferIcons();

  // The tab whose Selected is 1 (the first such), 0 when none is.
  static int32_t SelectedTab();

 private:
  void LoadWindow();
  void ChooseTab(int32_t tab);
  void ChooseOffer(int32_t offer);
  void RequestExchange();
  void OpenRepair();
  void LeaveShop();
  void CloseShop();
};

FrmTrade& frmTrade();

// The shop window's procedures, as the protocol calls them.
inline void ShowShopOffer(int32_t offer, int32_t tab) { frmTrade().ShowShopOffer(offer, tab); }
inline void ClearShopOffer() { frmTrade().ClearShopOffer(); }
inline void RefreshOfferIcons() { frmTrade().RefreshOfferIcons(); }

namespace shop_text {
const std::string& CannotRepairTitle();  // "Réparation Impossible !"
const std::string& CannotRepair();       // "Ce magasin ne répare pas les objets !"
const std::string& AnyClass();           // "Toute"
}  // namespace shop_text
