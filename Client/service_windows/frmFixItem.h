// The repair window: the local player's 24 inventory slots, an estimated
// repair price in the open shop's currency, and the request "fixitem". It is
// opened by the shop window's repair button and closed with the shop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

class FrmFixItem : public SkinnedWindow {
 public:
  FrmFixItem();

  platform::Label Label1{*this, "Label1"};  // "Sélectionnez l'objet à réparer :"
  platform::ComboBox cmbItem{*this, "cmbItem", -1, platform::vbComboDropdownList};
  platform::Label Label2{*this, "Label2"};          // "Prix :"
  platform::Label txt_Label2{*this, "txt_Label2"};  // the price line
  platform::Label chkFix{*this, "chkFix"};          // repair button
  platform::Label picCancel{*this, "picCancel"};    // close symbol

  // Fills the list with one line per inventory slot (replacing what it
  // held), shows the price of slot 1 and shows the window. `currency` is
  // the item in which the open shop charges repairs.
  void OpenFor(int32_t currency);

  // The two price estimates of a slot (the server charges what it decides):
  // the first halves the durability missing, the second weighs it by the
  // item's second parameter. Never below 1, never above 2,147,483,647;
  // 0 when no price can be worked out.
  static int64_t PriceFirstRule(int32_t slot);
  static int64_t PriceSecondRule(int32_t slot);

 private:
  void LoadWindow();
  int32_t Currency() const;
  void ShowPrice(int64_t price);
  void LineChosen();
  void ListScrolled();
  void RequestRepair();
  void CloseWindow();
  int32_t openedCurrency_ = 0;
};

FrmFixItem& frmFixItem();

namespace repair_text {
const std::string& UnusedSlot();  // "Slot inutilisé !"
}  // namespace repair_text
