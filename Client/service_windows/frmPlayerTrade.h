// The player-to-player trade window. The server opens it on both clients
// with "pptrading"; each player puts up to 8 inventory slots on offer, sees
// the partner's 8 lines as the server reports them, and confirms
// ("swapitems") or cancels ("qtrade"). The server holds the trade and makes
// the exchange; "qtrade" from the server hides the window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "service_windows/window_frame.h"

class FrmPlayerTrade : public SkinnedWindow {
 public:
  FrmPlayerTrade();

  platform::ListBox PlayerInv1{*this, "PlayerInv1"};  // the 24 inventory slots
  platform::ListBox Items1{*this, "Items1"};          // own offer lines 1..8
  platform::ListBox Items2{*this, "Items2"};          // the partner's lines 1..8
  platform::Label Etat{*this, "Etat"};                // trade state
  platform::Label Command3{*this, "Command3"};        // offer the chosen slot
  platform::Label Command4{*this, "Command4"};        // withdraw the chosen line
  platform::Label Command1{*this, "Command1"};        // confirm ("swapitems")
  platform::Label Command5{*this, "Command5"};        // cancel ("qtrade")
  platform::Label Label1{*this, "Label1"};            // close symbol: cancel too

  // Rebuilds PlayerInv1 from the local player's inventory and selects its
  // first line.
  void FillTradeInventoryList();
  // Both offer lists back to eight free lines (and the tables' lines freed).
  void ResetOfferLists();
  // The server's trade state: 1 accepted, anything else in progress; and the
  // refusal when the trade ends.
  void ShowState(int32_t state);
  void ShowRefused();
  // Counts trades opened and closed: an offer whose amount box outlives its
  // trade is dropped.
  static void TradeChanged();

  // The text of a free line, and of a partner's line.
  static std::string FreeLine(int32_t n);
  static std::string PartnerLine(int32_t n, int32_t invSlot, std::string_view name, int32_t amount);

 private:
  void Offer();
  void Withdraw();
  void Confirm();
  void Cancel();
  std::string InventoryLine(int32_t slot) const;
  // The inventory line of each slot as it was before its offer.
  std::array<std::string, InventorySlots + 1> beforeOffer_;
};

FrmPlayerTrade& frmPlayerTrade();

// FillTradeInventoryList of the trade window.
void FillTradeInventoryList();

namespace trade_text {
const std::string& InProgress();                    // "En cours..."
const std::string& Accepted();                      // "Accepter"
const std::string& Refused();                       // "Refuser"
const std::string& OnlyOnce();                      // "Vous pouvez échanger cet article seulement une fois !"
const std::string& TooFew();                        // "Nombre inférieur à 0 !"
const std::string& TooMany();                       // "Nombre supérieur au nombre d'objets dans l'inventaire !"
const std::string& Worn();                          // "Tu ne peux échanger un objet équipé!"
const std::string& NothingToTake();                 // "Pas d'objet à retirer !"
const std::string& NothingTitle();                  // "Aucun Objets !"
const std::string& AmountTitle();                   // "Echange"
std::string AmountPrompt(const std::string& name);  // "Combien de <name> voulez-vous échanger ?"
}  // namespace trade_text
