/*
 * Keeps the player's own offer in step in three places: the MyTradeOffers table, the rows of
 * Items1 and the server, which is told of each change with "updatetradeinv".
 * FillTradeInventoryList builds one row per inventory slot, Offer marks a row and fills an offer
 * line, Withdraw undoes both, and Confirm sends the slots on offer. Slots and lines count from 1
 * while list rows count from 0, so row and number always differ by one. ResetOfferLists has to run
 * before rows of the offer lists are rewritten, because Offer and Withdraw replace rows and never
 * add them.
 */
#include "service_windows/frmPlayerTrade.h"

#include <cmath>
#include <string>

#include "engine/modTypes.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/item_lookup.h"

namespace trade_text {
const std::string& InProgress() { return "En cours..."_cp; }
const std::string& Accepted() { return "Accepter"_cp; }
const std::string& Refused() { return "Refuser"_cp; }
const std::string& OnlyOnce() { return "Vous pouvez échanger cet article seulement une fois !"_cp; }
const std::string& TooFew() { return "Nombre inférieur à 0 !"_cp; }
const std::string& TooMany() { return "Nombre supérieur au nombre d'objets dans l'inventaire !"_cp; }
const std::string& Worn() { return "Tu ne peux échanger un objet équipé!"_cp; }
const std::string& NothingToTake() { return "Pas d'objet à retirer !"_cp; }
const std::string& NothingTitle() { return "Aucun Objets !"_cp; }
const std::string& AmountTitle() { return "Echange"_cp; }
std::string AmountPrompt(const std::string& name) { return "Combien de "_cp + name + " voulez-vous échanger ?"_cp; }
}  // namespace trade_text

namespace {

// Bumped whenever a trade opens or ends.
uint64_t tradeGeneration = 0;

platform::FontInfo Tahoma() { return {"Tahoma", 8.25}; }

void PlaceList(platform::ListBox& list, int32_t left, int32_t top, int32_t width, int32_t height) {
  list.Move(Twips(left), Twips(top), Twips(width), Twips(height));
  list.SetBackColor(platform::vbWhite);
  list.SetForeColor(platform::vbBlack);
  list.SetFont(Tahoma());
}

// The window has no picture to draw its buttons, so they are drawn here,
// plainly, at their design places and sizes.
void PlaceButton(platform::Label& button, int32_t left, int32_t top, int32_t width, int32_t height,
                 const std::string& caption) {
  // AutoSize goes off before the size is set, so that the caption set at the end cannot shrink the
  // button to its text.
  button.AutoSize = false;
  button.Move(Twips(left), Twips(top), Twips(width), Twips(height));
  KeepInsideContainer(button);
  button.SetFont(Tahoma());
  button.SetBackStyle(platform::vbOpaque);
  button.SetBackColor(platform::RGB(225, 225, 225));
  button.BorderStyle = 1;
  button.SetAlignment(platform::vbCenter);
  button.SetCaption(caption);
}

// Both callers check LocalPlayerKnown first, since the slots are read through LocalPlayerIndex.
bool IsWornSlot(int32_t slot) {
  return slot == GetPlayerWornArmorSlot(LocalPlayerIndex) || slot == GetPlayerWornWeaponSlot(LocalPlayerIndex) ||
         slot == GetPlayerWornHelmetSlot(LocalPlayerIndex) || slot == GetPlayerWornShieldSlot(LocalPlayerIndex);
}

// Slots asked about start at 1, so a free line, which holds 0, never matches.
bool IsOffered(int32_t slot) {
  for (const TradeSlotRecord& line : MyTradeOffers) {
    if (line.InvSlot == slot) return true;
  }
  return false;
}

int32_t FirstFreeLine() {
  for (int32_t n = 1; n <= TradeLineCount; ++n) {
    if (MyTradeOffers[n].InvSlot <= 0) return n;
  }
  return 0;
}

// An item number the trade can offer (inside the item table).
bool Tradable(int32_t item) { return item >= 1 && item <= MaxItems; }

}  // namespace

FrmPlayerTrade::FrmPlayerTrade() : SkinnedWindow("frmPlayerTrade") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  SetCaption("Commerce");
  Move(Twips(1200), Twips(1200), Twips(8190), Twips(6855));

  PlaceList(PlayerInv1, 240, 1680, 3135, 1590);
  PlaceList(Items1, 4680, 1680, 3015, 1590);
  PlaceList(Items2, 360, 4680, 7455, 1200);
  Etat.SetBackStyle(platform::vbTransparent);
  Etat.SetForeColor(platform::vbBlack);
  Etat.Move(Twips(2280), Twips(4320), Twips(975), Twips(255));
  Etat.SetCaption(trade_text::InProgress());

  PlaceButton(Command3, 120, 3360, 1635, 435, "Proposer");
  PlaceButton(Command4, 4560, 3360, 1035, 435, "Retirer");
  PlaceButton(Command1, 4995, 5880, 2340, 435, "Accepter l'échange"_cp);
  PlaceButton(Command5, 240, 5880, 2355, 435, "Annuler l'échange"_cp);
  // The design box of the close button ends at 7680 + 615 = 8295 twips, past the window's width of
  // 8190; PlaceButton calls KeepInsideContainer after placing it.
  PlaceButton(Label1, 7680, 0, 615, 375, "X");

  Command3.OnClick = [this] { Offer(); };
  PlayerInv1.OnDblClick = [this] { Offer(); };
  Command4.OnClick = [this] { Withdraw(); };
  Items1.OnDblClick = [this] { Withdraw(); };
  Command1.OnClick = [this] { Confirm(); };
  Command5.OnClick = [this] { Cancel(); };
  Label1.OnClick = [this] { Cancel(); };
  EnableWindowDrag();
  // Both offer lists always hold their eight lines, so a partner's line that
  // comes before the trade opens has a row to go to.
  OnLoad = [this] { ResetOfferLists(); };
}

std::string FrmPlayerTrade::FreeLine(int32_t n) { return platform::CStr(n) + ": <Aucun>"; }

std::string FrmPlayerTrade::PartnerLine(int32_t n, int32_t invSlot, std::string_view name, int32_t amount) {
  if (invSlot <= 0) return FreeLine(n);
  std::string line = platform::CStr(n) + " : " + platform::Trim(name);
  if (amount > 0) line += "(" + platform::CStr(amount) + ")";
  return line;
}

// Any change of the counter is enough: Offer compares only for equality with the value it noted
// before its amount box.
void FrmPlayerTrade::TradeChanged() { ++tradeGeneration; }

// Clears the tables and the rows together, so that line n of a table and row n - 1 of its list
// both say "free". InvSlot alone decides whether a line is free; Amount is left as it was and
// means nothing on a free line.
void FrmPlayerTrade::ResetOfferLists() {
  Items1.Clear();
  Items2.Clear();
  for (int32_t n = 1; n <= TradeLineCount; ++n) {
    for (TradeSlotRecord* line : {&MyTradeOffers[n], &PartnerTradeOffers[n]}) {
      line->InvSlot = 0;
      line->Name.clear();
    }
    Items1.AddItem(FreeLine(n));
    Items2.AddItem(FreeLine(n));
  }
}

// An empty slot still yields a text, so the list keeps one row per slot and the row number stays
// usable as slot - 1. Slot 4 holding 120 of a currency named "Or" reads "4: Or (120)".
std::string FrmPlayerTrade::InventoryLine(int32_t slot) const {
  if (!LocalPlayerKnown()) return "<Aucun>";
  const int32_t item = GetPlayerInventoryItem(LocalPlayerIndex, slot);
  if (!Tradable(item)) return "<Aucun>";
  const ItemRecord& record = Items[item];
  std::string line = platform::CStr(slot) + ": " + platform::Trim(record.Name.View());
  if (record.Type == ItemCurrency) {
    line += " (" + platform::CStr(GetPlayerInventoryAmount(LocalPlayerIndex, slot)) + ")";
  } else if (IsWornSlot(slot)) {
    line += " (worn)";
  }
  return line;
}

void FrmPlayerTrade::FillTradeInventoryList() {
  PlayerInv1.Clear();
  for (int32_t s = 1; s <= InventorySlots; ++s) PlayerInv1.AddItem(InventoryLine(s));
  PlayerInv1.SetListIndex(0);
}

// The colour is set in both branches because the label keeps the green or red of an earlier state.
void FrmPlayerTrade::ShowState(int32_t state) {
  if (state == 1) {
    Etat.SetCaption(trade_text::Accepted());
    Etat.SetForeColor(platform::RGB(0, 255, 0));
  } else {
    Etat.SetCaption(trade_text::InProgress());
    Etat.SetForeColor(platform::vbBlack);
  }
}

void FrmPlayerTrade::ShowRefused() {
  Etat.SetCaption(trade_text::Refused());
  Etat.SetForeColor(platform::RGB(255, 0, 0));
}

// Puts the chosen slot on the first free line. Every refusal returns before the lists, the table
// or the server are touched, so an offer is made whole or not at all. A currency asks for an
// amount; any other item goes as 1.
void FrmPlayerTrade::Offer() {
  const int32_t chosen = PlayerInv1.ListIndex();
  if (chosen < 0 || !LocalPlayerKnown()) return;
  const int32_t slot = chosen + 1;
  const int32_t item = GetPlayerInventoryItem(LocalPlayerIndex, slot);
  if (!Tradable(item)) return;
  if (IsOffered(slot)) {
    platform::MsgBox(trade_text::OnlyOnce());
    return;
  }
  int32_t line = FirstFreeLine();
  if (line == 0) return;
  const std::string name = platform::Trim(Items[item].Name.View());
  int32_t amount = 1;
  std::string shownAmount;
  if (Items[item].Type == ItemCurrency) {
    // Noted before the box opens, because the trade can end and another begin while the player
    // types.
    const uint64_t generation = tradeGeneration;
    const std::string entry = platform::InputBox(trade_text::AmountPrompt(name), trade_text::AmountTitle(), "");
    // Packets ran while the box was open: the offer stands only for the same
    // trade and the same item, on a line still free.
    if (!IsLoaded() || generation != tradeGeneration || !LocalPlayerKnown()) return;
    if (GetPlayerInventoryItem(LocalPlayerIndex, slot) != item || IsOffered(slot)) return;
    line = FirstFreeLine();
    if (line == 0) return;
    // Rounded first, so that 0.5 is not an offer of 0; compared as a number,
    // so that a huge entry is refused rather than converted.
    const double wanted = std::nearbyint(platform::Val(entry));
    // Written as a negation so that a value that is not a number is refused too. With the usual
    // rounding, 0.4 and 0.5 become 0 and stop here, while 1.5 becomes 2.
    if (!(wanted > 0)) {
      platform::MsgBox(trade_text::TooFew());
      return;
    }
    if (wanted > GetPlayerInventoryAmount(LocalPlayerIndex, slot)) {
      platform::MsgBox(trade_text::TooMany());
      return;
    }
    // The conversion cannot overflow: the value is above 0 and no larger than the amount held.
    amount = static_cast<int32_t>(wanted);
    shownAmount = entry;
    // Saved before the row gets its "**" mark, since Withdraw puts this very text back. The array
    // is indexed by slot, not by row.
    beforeOffer_[static_cast<size_t>(slot)] = PlayerInv1.List(chosen);
    PlayerInv1.SetList(chosen, PlayerInv1.List(chosen) + "(" + entry + ") **");
    Items1.SetList(line - 1, platform::CStr(line) + " : " + name + " [" + entry + "]");
  } else {
    if (IsWornSlot(slot)) {
      platform::MsgBox(trade_text::Worn());
      return;
    }
    beforeOffer_[static_cast<size_t>(slot)] = PlayerInv1.List(chosen);
    PlayerInv1.SetList(chosen, PlayerInv1.List(chosen) + " [1] **");
    Items1.SetList(line - 1, platform::CStr(line) + " : " + name + "(1)");
  }
  TradeSlotRecord& offer = MyTradeOffers[line];
  offer.InvSlot = slot;
  offer.Name = name;
  offer.Amount = amount;
  // The table is filled before sending, so a later Offer already sees this slot as taken without
  // waiting for an answer.
  SendPacket(MakePacket("updatetradeinv", line, slot, name, amount));
}

// Undoes one offer line: the inventory row gets its saved text back, then the line becomes free in
// the list, in the table and on the server.
void FrmPlayerTrade::Withdraw() {
  const int32_t chosen = Items1.ListIndex();
  if (chosen < 0) return;
  const int32_t line = chosen + 1;
  const int32_t slot = MyTradeOffers[line].InvSlot;
  if (slot <= 0) {
    platform::MsgBox(trade_text::NothingToTake(), platform::vbExclamation, trade_text::NothingTitle());
    return;
  }
  // The first test keeps the index inside beforeOffer_, the second keeps the row inside the list
  // as it is now filled.
  if (slot <= InventorySlots && slot - 1 < PlayerInv1.ListCount()) {
    PlayerInv1.SetList(slot - 1, beforeOffer_[static_cast<size_t>(slot)]);
  }
  Items1.SetList(chosen, FreeLine(line));
  MyTradeOffers[line].InvSlot = 0;
  MyTradeOffers[line].Name.clear();
  // Slot 0 with an empty name is how a freed line is reported; no amount follows.
  SendPacket(MakePacket("updatetradeinv", line, "0", ""));
}

// Sends slot numbers only, in line order. Free lines go as 0, so the position of each number still
// tells its line.
void FrmPlayerTrade::Confirm() {
  PacketBuilder packet("swapitems");
  for (const TradeSlotRecord& line : MyTradeOffers) packet.Number(line.InvSlot);
  SendPacket(std::move(packet).Finish());
}

// Changes nothing locally: the offers and lists stay until the trade is ended or reset elsewhere.
void FrmPlayerTrade::Cancel() { SendPacket(MakePacket("qtrade")); }

FrmPlayerTrade& frmPlayerTrade() { return platform::FormInstance<FrmPlayerTrade>(); }

void FillTradeInventoryList() { frmPlayerTrade().FillTradeInventoryList(); }
