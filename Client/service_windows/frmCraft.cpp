#include "service_windows/frmCraft.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/frmIndex.h"
#include "service_windows/window_frame.h"

namespace craft_editor_text {
const std::string& Saved() { return "Mise à jour du CRAFT effectuée !"_cp; }
const std::string& LimitReached() { return "Nombre limite d'ingrédient atteint!"_cp; }
const std::string& MinimumQuantity() { return "La quantité minimale est de 1"_cp; }
const std::string& Unreachable() { return "Le serveur n'a pas pu être joint : le craft n'a pas été enregistré."_cp; }
}  // namespace craft_editor_text

namespace {

constexpr int32_t kMaxIngredientRows = 10;
constexpr int32_t kMaxLevel = 1500;
constexpr int32_t kMaxQuantity = 10;

void Place(platform::Widget& w, int32_t left, int32_t top, int32_t width, int32_t height) {
  w.Move(Twips(left), Twips(top), Twips(width), Twips(height));
}

void LabelAt(platform::Label& label, const std::string& text, int32_t left, int32_t top) {
  label.SetBackStyle(platform::vbTransparent);
  label.SetCaption(text);
  Place(label, left, top, 1440, 255);
}

// The field that does not fit, its value and the range of its control.
std::string OutOfRange(std::string_view field, int64_t value, int64_t lo, int64_t hi) {
  return platform::Utf8ToWin1252(field) + " vaut " + platform::CStr(value) + ", hors des limites " +
         platform::CStr(lo) + " à "_cp + platform::CStr(hi) + ".";
}

void Refuse(const std::string& message) { platform::MsgBox(message, platform::vbOKOnly | platform::vbExclamation); }

// Fills start from a window as created; a fill begun later (a recipe handled
// while the item lists were asked for) wins.
uint64_t fillGeneration = 0;

}  // namespace

namespace {

std::optional<std::string> FieldOutsideItsControl(const CraftRecord& craft) {
  const int32_t level = craft.LevelRequired == 0 ? 1 : craft.LevelRequired;
  if (level < 1 || level > kMaxLevel) return OutOfRange("Niveau requis", level, 1, kMaxLevel);
  const int32_t quantity = craft.ResultQuantity == 0 ? 1 : craft.ResultQuantity;
  if (quantity > kMaxQuantity) return OutOfRange("Quantité", quantity, 1, kMaxQuantity);
  if (craft.ResultItem != 0 && !Items.InRange(craft.ResultItem))
    return OutOfRange("Objet", craft.ResultItem, 1, MaxItems);
  if (craft.ShownInShop != 0 && craft.ShownInShop != 1)
    return OutOfRange("Afficher dans le magasin de craft", craft.ShownInShop, 0, 1);
  if (craft.IngredientCount > kMaxIngredientRows)
    return OutOfRange("Nombre d'ingrédients", craft.IngredientCount, 0, kMaxIngredientRows);
  // Item 0 is what "Ajouter" gives a row when no ingredient is chosen.
  for (int32_t i = 1; i <= craft.IngredientCount; ++i) {
    if (craft.IngredientItem[i] != 0 && !Items.InRange(craft.IngredientItem[i]))
      return OutOfRange("Ingrédient " + platform::CStr(i), craft.IngredientItem[i], 1, MaxItems);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CraftEditorRefusal(const CraftRecord& craft) {
  std::optional<std::string> field = FieldOutsideItsControl(craft);
  if (!field) return std::nullopt;
  return "Ce craft ne peut pas être ouvert dans l'éditeur : "_cp + *field;
}

FrmCraft::FrmCraft() : platform::Form("frmCraft") {
  BorderStyle = platform::vbFixedSingle;
  SetCaption("Editeur de Craft");
  Move(0, 0, Twips(9240), Twips(6240));
  CenterOnScreen();

  fraGeneral.SetCaption("Général"_cp);
  Place(fraGeneral, 120, 120, 4440, 5400);
  fraIngredients.SetCaption("Ingrédients"_cp);
  Place(fraIngredients, 4680, 120, 4440, 5400);
  fraGeneral.ZOrder(1);
  fraIngredients.ZOrder(1);

  LabelAt(lblNameCaption, "Nom :", 240, 390);
  Place(txtName, 1680, 360, 2760, 285);
  LabelAt(lblItemCaption, "Objet :", 240, 750);
  Place(cmbItem, 1680, 720, 2760, 315);
  LabelAt(lblQuantCaption, "Quantité :"_cp, 240, 1110);
  Place(Quant, 1680, 1080, 2160, 255);
  Place(lblQuant, 3900, 1110, 540, 255);
  Quant.SetMin(1);
  Quant.SetMax(kMaxQuantity);
  LabelAt(lblLevelCaption, "Niveau requis :", 240, 1470);
  Place(LevelReq, 1680, 1440, 2160, 255);
  Place(lblLevel, 3900, 1470, 540, 255);
  LevelReq.SetMin(1);
  LevelReq.SetMax(kMaxLevel);
  lblQuant.SetCaption("1");
  lblLevel.SetCaption("1");
  LabelAt(lblDescCaption, "Description :", 240, 1830);
  txtDesc.MultiLine = true;
  txtDesc.VerticalScrollBar = true;
  Place(txtDesc, 240, 2100, 4200, 1575);
  CheckActive.SetCaption("Afficher dans le magasin de craft");
  Place(CheckActive, 240, 3840, 4200, 285);
  CheckMap.SetCaption("Afficher le craft sur une seule map");
  Place(CheckMap, 240, 4200, 4200, 285);
  LabelAt(lblNoMap, "N° de map :"_cp, 240, 4590);
  Place(txtMap, 1680, 4560, 1440, 285);
  lblNoMap.SetVisible(false);
  txtMap.SetVisible(false);

  LabelAt(lblListCaption, "Liste des ingrédients :"_cp, 4800, 390);
  lblListCaption.SetWidth(Twips(2400));
  Place(listIngredient, 4800, 660, 4200, 2175);
  Place(listIdItem, 4800, 660, 600, 600);
  Place(listQuantReq, 5400, 660, 600, 600);
  listIdItem.SetVisible(false);
  listQuantReq.SetVisible(false);
  Place(Label10, 7560, 390, 1440, 255);
  Label10.SetCaption("0 sur 10");
  LabelAt(lblIngredientCaption, "Ingrédient :"_cp, 4800, 3030);
  Place(cmbIngredient, 6000, 3000, 3000, 315);
  LabelAt(Label4, "Quantité :"_cp, 4800, 3390);
  Place(QuantReq, 6000, 3360, 1200, 285);
  QuantReq.SetText("1");
  Place(Label9, 7320, 3390, 1680, 255);
  Label9.SetCaption("1");
  Command1.SetCaption("Ajouter");
  Place(Command1, 4800, 3840, 2040, 375);
  Command2.SetCaption("Supprimer");
  Place(Command2, 6960, 3840, 2040, 375);
  cmdOK.SetCaption("Valider");
  Place(cmdOK, 4800, 5640, 2040, 375);
  Command4.SetCaption("Annuler");
  Place(Command4, 6960, 5640, 2040, 375);
  // What lies in a frame is drawn in it, over its background.
  platform::PlaceControlsInFrames(*this);

  LevelReq.OnChange = LevelReq.OnScroll = [this] { lblLevel.SetCaption(platform::CStr(LevelReq.Value())); };
  Quant.OnChange = Quant.OnScroll = [this] { lblQuant.SetCaption(platform::CStr(Quant.Value())); };
  QuantReq.OnChange = [this] { Label9.SetCaption(QuantReq.Text()); };
  txtName.OnChange = [this] { CheckActive.SetValue(platform::vbChecked); };
  // Only a row the player picks replaces the recipe's own result item: the
  // lists may come late, list fewer items, or select from a craft table the
  // craft shop emptied meanwhile.
  cmbItem.OnClick = [this] {
    if (!fillingLists_ && cmbItem.ListIndex() >= 0) recipe_.ResultItem = cmbItem.ListIndex() + 1;
  };
  CheckMap.OnClick = [this] { MapOptionClicked(); };
  Command1.OnClick = [this] { AddIngredient(); };
  Command2.OnClick = [this] { RemoveIngredient(); };
  cmdOK.OnClick = [this] { SaveCraftFromEditor(craft_); };
  Command4.OnClick = [this] { Unload(); };
  Label4.OnClick = [this] {
    platform::MsgBox(platform::CStr(cmbItem.ListIndex()));
    platform::MsgBox(platform::CStr(cmbItem.ListCount()));
  };
}

FrmCraft& frmCraft() { return platform::FormInstance<FrmCraft>(); }

void FrmCraft::FillItemLists(const std::vector<std::string_view>& listed, int32_t selectedItem) {
  // Only items of the item table can be chosen: a recipe naming another
  // could never be opened again.
  const std::vector<std::string_view> names(
      listed.begin(),
      listed.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(listed.size(), std::max(0, MaxItems))));
  // Both lists are rebuilt whole: no row of an earlier, longer list stays.
  // The rows' storage is reused, so a long list refilled costs one pass.
  std::vector<std::string> rows = cmbItem.TakeItems();
  std::vector<std::string> ingredients = cmbIngredient.TakeItems();
  rows.resize(names.size());
  ingredients.resize(names.size());
  std::vector<int32_t> data(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    size_t b = 0, e = name.size();
    while (b < e && name[b] == ' ') ++b;
    while (e > b && name[e - 1] == ' ') --e;
    data[i] = static_cast<int32_t>(i + 1);
    const std::string number = platform::CStr(data[i]);
    std::string& row = rows[i];
    row.clear();
    row.reserve(number.size() + 3 + (e - b));
    row.append(number).append(" : ").append(name.substr(b, e - b));
    ingredients[i].assign(rows[i]);
  }
  fillingLists_ = true;
  cmbIngredient.SetItems(std::move(ingredients));
  cmbItem.SetItems(std::move(rows), std::move(data));
  if (selectedItem >= 1 && selectedItem <= cmbItem.ListCount()) cmbItem.SetListIndex(selectedItem - 1);
  fillingLists_ = false;
}

void FrmCraft::MapOptionClicked() {
  if (CheckMap.Value() == platform::vbChecked) {
    lblNoMap.SetVisible(true);
    txtMap.SetVisible(true);
  } else {
    lblNoMap.SetVisible(false);
    txtMap.SetText("0");
    txtMap.SetVisible(false);
  }
}

void FrmCraft::ShowIngredientCount() { Label10.SetCaption(platform::CStr(listIngredient.ListCount()) + " sur 10"); }

void FrmCraft::AddIngredient() {
  if (listIngredient.ListCount() >= kMaxIngredientRows) return Refuse(craft_editor_text::LimitReached());
  // The quantity is held against 1 as typed (0.6 is too little) and kept as
  // typed; "Valider" rounds it. A text that is no whole number in range is
  // refused the same way, so that "Valider" can always read the row.
  const std::string typed = QuantReq.Text();
  const std::optional<double> quantity = platform::NumericValue(typed);
  if (!quantity || *quantity < 1 || !platform::WholeNumberOf(typed))
    return Refuse(craft_editor_text::MinimumQuantity());
  // No ingredient chosen: a row for item 0.
  const int32_t chosen = cmbIngredient.ListIndex();
  const std::string name = chosen >= 0 ? cmbIngredient.List(chosen) : std::string();
  listIngredient.AddItem("# " + name + " x " + typed);
  listIdItem.AddItem(platform::CStr(chosen < 0 ? 0 : chosen + 1));
  listQuantReq.AddItem(typed);
  ShowIngredientCount();
  QuantReq.SetText("1");
}

void FrmCraft::RemoveIngredient() {
  const int32_t row = listIngredient.ListIndex();
  if (row < 0) return;  // nothing chosen, nothing to remove
  listIdItem.RemoveItem(row);
  listQuantReq.RemoveItem(row);
  listIngredient.RemoveItem(row);
  ShowIngredientCount();
}

void OpenCraftEditor(int32_t c) {
  if (!Crafts.InRange(c)) platform::Raise(platform::ErrSubscript);
  if (std::optional<std::string> refusal = CraftEditorRefusal(Crafts[c])) return Refuse(*refusal);
  // A recipe shown before must leave nothing behind (rows, the map option).
  if (platform::FormIsLoaded<FrmCraft>()) frmCraft().Unload();
  const uint64_t generation = ++fillGeneration;
  CurrentCraft = c;  // the craft shop follows the craft last opened
  CraftRecord craft = Crafts[c];
  if (craft.LevelRequired == 0) craft.LevelRequired = 1;
  if (craft.ResultQuantity == 0) craft.ResultQuantity = 1;
  Crafts[c].LevelRequired = craft.LevelRequired;
  Crafts[c].ResultQuantity = craft.ResultQuantity;
  // Known before the lists are asked for: an answer handled during the
  // send selects this recipe's result item.
  frmCraft().craft_ = c;
  frmCraft().recipe_ = craft;
  SendPacket(MakePacket("025", c));
  // The item lists may have been handled meanwhile (kept), or another
  // recipe opened (it wins).
  if (generation != fillGeneration || !platform::FormIsLoaded<FrmCraft>()) return;
  FrmCraft& w = frmCraft();
  w.craft_ = c;
  w.recipe_ = craft;
  w.txtName.SetText(platform::Trim(craft.Name.View()));
  w.Quant.SetValue(craft.ResultQuantity);
  w.LevelReq.SetValue(craft.LevelRequired);
  w.txtDesc.SetText(platform::Trim(craft.Description));
  w.lblLevel.SetCaption(platform::CStr(craft.LevelRequired));
  w.lblQuant.SetCaption(platform::CStr(craft.ResultQuantity));
  w.Label10.SetCaption(platform::CStr(craft.IngredientCount) + " sur 10");
  for (int32_t i = 1; i <= craft.IngredientCount; ++i) {
    const int32_t item = craft.IngredientItem[i];
    const std::string quantity = platform::CStr(craft.IngredientQuantity[i]);
    const std::string name = Items.InRange(item) ? Items[item].Name.Str() : std::string();
    w.listIngredient.AddItem("# " + platform::CStr(item) + " : " + name + " x " + quantity);
    w.listIdItem.AddItem(platform::CStr(item));
    w.listQuantReq.AddItem(quantity);
  }
  if (craft.ShownInShop == 1) w.CheckActive.SetValue(platform::vbChecked);
  if (craft.ShownInShop == 0) w.CheckActive.SetValue(platform::vbUnchecked);
  if (craft.OnlyMap > 0) {
    w.CheckMap.SetValue(platform::vbChecked);
    w.lblNoMap.SetVisible(true);
    w.txtMap.SetVisible(true);
    w.txtMap.SetText(platform::CStr(craft.OnlyMap));
  }
  w.Show();
}

bool SaveCraftFromEditor(int32_t c) {
  FrmCraft& w = frmCraft();
  if (!Crafts.InRange(c)) {
    Refuse("Ce craft n'existe plus dans la liste du serveur : il n'a pas été enregistré."_cp);
    return false;
  }
  int32_t onlyMap = 0;
  if (w.CheckMap.Value() == platform::vbChecked) {
    const std::optional<int32_t> map = platform::WholeNumberOf(w.txtMap.Text());
    if (!map) {
      Refuse("Le numéro de map n'est pas un nombre entier valable."_cp);
      return false;
    }
    onlyMap = *map;
  }
  CraftRecord craft = w.Recipe();
  const int32_t rows = w.listIdItem.ListCount();
  for (int32_t r = 0; r < rows; ++r) {
    const std::optional<int32_t> item = platform::WholeNumberOf(w.listIdItem.List(r));
    const std::optional<int32_t> quantity = platform::WholeNumberOf(w.listQuantReq.List(r));
    if (!item || !quantity) {
      Refuse("L'ingrédient "_cp + platform::CStr(r + 1) + " n'a pas un nombre entier valable."_cp);
      return false;
    }
    craft.IngredientItem[r + 1] = *item;
    craft.IngredientQuantity[r + 1] = *quantity;
  }
  const std::string name = platform::Trim(w.txtName.Text()).empty() ? std::string("Sans nom") : w.txtName.Text();
  craft.Name = name;
  craft.LevelRequired = w.LevelReq.Value();
  craft.ResultQuantity = static_cast<uint8_t>(w.Quant.Value());
  craft.Description = w.txtDesc.Text();
  craft.IngredientCount = static_cast<uint8_t>(rows);
  craft.ShownInShop = w.CheckActive.Value() == platform::vbChecked ? 1 : 0;
  craft.OnlyMap = onlyMap;
  // Never save what the editor would refuse to open again (a table shrunk
  // since the item lists came).
  if (std::optional<std::string> field = FieldOutsideItsControl(craft)) {
    Refuse("Ce craft ne peut pas être enregistré : "_cp + *field);
    return false;
  }

  // Saved only when it can leave: offline the record and the editor stay.
  if (!IsSocketConnected()) {
    Refuse(craft_editor_text::Unreachable());
    return false;
  }
  Crafts[c] = std::move(craft);
  UploadCraftDefinition(c);
  // Sending let packets run: another recipe may have opened an editor of
  // its own meanwhile, which stays.
  if (platform::FormIsLoaded<FrmCraft>() && &frmCraft() == &w) w.Unload();
  if (platform::FormIsLoaded<FrmIndex>()) frmIndex().Unload();
  platform::MsgBox(craft_editor_text::Saved(), platform::vbOKOnly);
  return true;
}
