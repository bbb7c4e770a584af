// The craft shop: the recipes a workshop offers on this map, one recipe
// shown on request (the item it makes, its description, level and
// ingredients) and the craft request. The server holds the recipes and does
// the crafting: "frmopencraftstore" opens the window, its load asks for the
// list ("026", answered by "020"), a row asks for one recipe ("027",
// answered by "021") and the craft button asks for the recipe shown ("028").
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

class FrmStoreCraft : public SkinnedWindow {
 public:
  FrmStoreCraft();

  platform::Label Label1{*this, "Label1"};  // the welcome caption
  platform::ListBox listCraft{*this, "listCraft"};
  platform::TextBox txtDesc{*this, "txtDesc"};
  platform::TextBox listIngredient{*this, "listIngredient"};
  platform::ControlArray<platform::PictureBox> picItem;  // picItem(1): the result's icon
  platform::Label lblName{*this, "lblName"};
  platform::Label lblReqlvl{*this, "lblReqlvl"};
  platform::Label Label6{*this, "Label6"};  // craft button
  platform::Label Label7{*this, "Label7"};  // close button
  platform::Label Label2{*this, "Label2"};  // close symbol

  // Shows recipe n of Crafts and makes it the current craft (CurrentCraft,
  // which the craft editor shares). A number outside 1..MaxCrafts raises
  // error 9. Item numbers outside the table show an empty name and no icon;
  // more than ten ingredients show the ten rows the record holds.
  void ShowCraftRecipe(int32_t n);

  // The recipe this window has shown since it loaded, 0 for none.
  int32_t ShownCraft() const { return shownCraft_; }

 private:
  void LoadWindow();
  void CraftChosen();
  void RequestCraft();
  int32_t shownCraft_ = 0;
};

FrmStoreCraft& frmStoreCraft();

inline void ShowCraftRecipe(int32_t n) { frmStoreCraft().ShowCraftRecipe(n); }

namespace craft_text {
const std::string& Welcome();        // the workshop's caption
const std::string& LevelRequired();  // "Niveau requis : "
}  // namespace craft_text
