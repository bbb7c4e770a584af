// The craft recipe editor of the staff: filled from Crafts(c) when the server
// sends a whole recipe ("editcraft"), with the item lists asked for at once
// ("025", answered by "019"); "Valider" writes it back and uploads it
// ("SAVECRAFT"). The editor keeps the number and a copy of the recipe it was
// opened on, so the craft shop moving CurrentCraft or emptying the table
// meanwhile changes nothing of what is saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/modTypes.h"
#include "platform/forms.h"

class FrmCraft : public platform::Form {
 public:
  FrmCraft();

  platform::Frame fraGeneral{*this, "fraGeneral"};          // "Général"
  platform::Frame fraIngredients{*this, "fraIngredients"};  // "Ingrédients"
  platform::Label lblNameCaption{*this, "lblNameCaption"};
  platform::TextBox txtName{*this, "txtName"};
  platform::Label lblItemCaption{*this, "lblItemCaption"};
  platform::ComboBox cmbItem{*this, "cmbItem", -1, platform::vbComboDropdownList};
  platform::Label lblQuantCaption{*this, "lblQuantCaption"};
  platform::HScrollBar Quant{*this, "Quant"};
  platform::Label lblQuant{*this, "lblQuant"};
  platform::Label lblLevelCaption{*this, "lblLevelCaption"};
  platform::HScrollBar LevelReq{*this, "LevelReq"};
  platform::Label lblLevel{*this, "lblLevel"};
  platform::Label lblDescCaption{*this, "lblDescCaption"};
  platform::TextBox txtDesc{*this, "txtDesc"};  // multi-line, scrolls
  platform::CheckBox CheckActive{*this, "CheckActive"};
  platform::CheckBox CheckMap{*this, "CheckMap"};
  platform::Label lblNoMap{*this, "lblNoMap"};
  platform::TextBox txtMap{*this, "txtMap"};
  platform::Label lblListCaption{*this, "lblListCaption"};
  platform::ListBox listIngredient{*this, "listIngredient"};
  platform::ListBox listIdItem{*this, "listIdItem"};      // hidden: item numbers
  platform::ListBox listQuantReq{*this, "listQuantReq"};  // hidden: quantities
  platform::Label Label10{*this, "Label10"};              // "n sur 10"
  platform::Label lblIngredientCaption{*this, "lblIngredientCaption"};
  platform::ComboBox cmbIngredient{*this, "cmbIngredient", -1, platform::vbComboDropdownList};
  platform::Label Label4{*this, "Label4"};  // "Quantité :"
  platform::TextBox QuantReq{*this, "QuantReq"};
  platform::Label Label9{*this, "Label9"};
  platform::CommandButton Command1{*this, "Command1"};  // "Ajouter"
  platform::CommandButton Command2{*this, "Command2"};  // "Supprimer"
  platform::CommandButton cmdOK{*this, "cmdOK"};        // "Valider"
  platform::CommandButton Command4{*this, "Command4"};  // "Annuler"

  // The craft this editor was opened on (0 before any fill) and its copy of
  // the recipe; its result item changes only when the player picks a row
  // of cmbItem.
  int32_t EditedCraft() const { return craft_; }
  const CraftRecord& Recipe() const { return recipe_; }

  // "019": both item lists become exactly `names` (row r is item r + 1,
  // "r + 1 : name" trimmed), without the names past MaxItems; then, when
  // `selectedItem` names a row, cmbItem selects it.
  void FillItemLists(const std::vector<std::string_view>& names, int32_t selectedItem);

  void AddIngredient();     // "Ajouter"
  void RemoveIngredient();  // "Supprimer"

 private:
  friend void OpenCraftEditor(int32_t c);
  void MapOptionClicked();
  void ShowIngredientCount();
  int32_t craft_ = 0;
  CraftRecord recipe_;
  bool fillingLists_ = false;  // "019" selecting a row is not the player's choice
};

FrmCraft& frmCraft();

// Why the editor cannot show this recipe unchanged (a value outside the
// range of its control), naming the field; nothing when it can. Level and
// quantity 0 count as the 1 the editor makes of them.
std::optional<std::string> CraftEditorRefusal(const CraftRecord& craft);

// Opens the editor on Crafts(c), starting from its state at creation: makes
// c the current craft, asks for the item lists ("025"), raises a level and a
// result quantity of 0 to 1 in the record, fills the window and shows it. A
// recipe the editor cannot show unchanged is refused with a message naming
// the field, and no editor opens.
void OpenCraftEditor(int32_t c);

// "Valider": writes the window into Crafts(c) and uploads it ("SAVECRAFT",
// after which the local record is empty until the server sends it again),
// closes the editor and the index list and confirms. A number that does not
// fit, a craft no longer in the table or a server that cannot be reached is
// refused with a message; the record stays and the editor stays open. True
// when the recipe left.
bool SaveCraftFromEditor(int32_t c);

namespace craft_editor_text {
const std::string& Saved();            // "Mise à jour du CRAFT effectuée !"
const std::string& LimitReached();     // "Nombre limite d'ingrédient atteint!"
const std::string& MinimumQuantity();  // "La quantité minimale est de 1"
const std::string& Unreachable();      // the server could not be reached
}  // namespace craft_editor_text
