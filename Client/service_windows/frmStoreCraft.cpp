#include "service_windows/frmStoreCraft.h"

#include <algorithm>
#include <string>

#include "engine/modTypes.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/item_lookup.h"

namespace craft_text {
const std::string& Welcome() {
  return "Bienvenue dans mon atelier de fabrication ! Ici, je peux te fabriquer toute sorte d'objet si tu me "
         "rapporte les matériaux nécéssaires. "_cp;
}
const std::string& LevelRequired() {
  static const std::string text = "Niveau requis : ";
  return text;
}
}  // namespace craft_text

namespace {

platform::FontInfo Arial(bool bold = false) { return {"Arial", 9.75, bold}; }

// An item's name as its record stores it (the 20 characters, trailing
// spaces included); empty for a number outside the table.
std::string StoredItemName(int32_t n) {
  const ItemRecord* item = FindItem(n);
  return item != nullptr ? item->Name.Str() : std::string();
}

}  // namespace

FrmStoreCraft::FrmStoreCraft() : SkinnedWindow("frmStoreCraft") {
  BorderStyle = platform::vbBSNone;
  ShowInTaskbar = false;
  SetCaption("Magasin de crafts");
  Move(0, 0, Twips(9030), Twips(4890));
  CenterOnScreen();

  Label1.SetBackStyle(platform::vbTransparent);
  Label1.SetForeColor(platform::vbWhite);
  Label1.SetFont(Arial());
  Label1.WordWrap = true;
  Label1.Move(Twips(240), Twips(360), Twips(6615), Twips(615));
  Label1.SetCaption(craft_text::Welcome());

  listCraft.SetFont(Arial());
  listCraft.Move(Twips(240), Twips(1440), Twips(4215), Twips(2190));

  // A long description and a recipe of up to ten ingredients overfill these
  // boxes: each gets a vertical scroll bar so that no line is out of reach.
  txtDesc.MultiLine = true;
  txtDesc.VerticalScrollBar = true;
  txtDesc.Locked = true;
  txtDesc.BorderStyle = 0;
  txtDesc.SetBackColor(platform::vbWhite);
  txtDesc.SetFont(Arial());
  txtDesc.Move(Twips(5040), Twips(1460), Twips(3615), Twips(965));

  listIngredient.MultiLine = true;
  listIngredient.VerticalScrollBar = true;
  listIngredient.Locked = true;
  listIngredient.BorderStyle = 0;
  listIngredient.SetFont(Arial());
  listIngredient.Move(Twips(5040), Twips(3000), Twips(3735), Twips(855));

  platform::PictureBox& icon = picItem.Add(*this, "picItem", 1);
  icon.SetBackColor(platform::vbBlack);
  icon.Move(Twips(360), Twips(4080), 32, 32);

  for (platform::Label* l : {&lblName, &lblReqlvl}) {
    l->SetBackStyle(platform::vbTransparent);
    l->SetFont(Arial(true));
  }
  lblName.Move(Twips(1080), Twips(4080), Twips(2775), Twips(255));
  lblReqlvl.Move(Twips(1080), Twips(4320), Twips(2655), Twips(255));

  PlaceZone(Label6, 5400, 4320, 1215, 375);
  PlaceZone(Label7, 7080, 4320, 1095, 375);
  PlaceZone(Label2, 8760, 0, 255, 255);

  // The workshop cannot be dragged: no mouse handlers on its surface.
  listCraft.OnClick = [this] { CraftChosen(); };
  Label6.OnClick = [this] { RequestCraft(); };
  Label7.OnClick = [this] { Unload(); };
  Label2.OnClick = [this] { Unload(); };
  OnLoad = [this] { LoadWindow(); };
}

void FrmStoreCraft::LoadWindow() {
  LoadThemedBackground("\\Jeu\\CraftStore", kEveryPictureExtension);
  SendPacket(MakePacket("026", ""));
}

void FrmStoreCraft::CraftChosen() {
  const int32_t row = listCraft.ListIndex();
  if (row < 0) return;
  const std::string name = listCraft.List(row);
  // The answer "021" brings the one recipe asked for; the others are read
  // again from the server when they are needed.
  ClearCraftRecords();
  SendPacket(MakePacket("027", name));
}

void FrmStoreCraft::RequestCraft() {
  // Only what this window shows may be crafted: a number left by the craft
  // editor, or by nothing at all, is not the player's choice.
  if (shownCraft_ == 0) return;
  SendPacket(MakePacket("028", shownCraft_));
}

void FrmStoreCraft::ShowCraftRecipe(int32_t n) {
  const CraftRecord craft = Crafts[n];  // a copy: nothing below may outlive a change of the table
  CurrentCraft = n;
  shownCraft_ = n;
  listIngredient.SetText("");
  lblName.SetCaption(StoredItemName(craft.ResultItem));
  txtDesc.SetText(craft.Description);
  lblReqlvl.SetCaption(craft_text::LevelRequired() + platform::CStr(craft.LevelRequired));
  const int32_t rows = std::min<int32_t>(craft.IngredientCount, CraftIngredientSlots);
  std::string lines;
  for (int32_t i = 1; i <= rows; ++i) {
    lines +=
        "- " + StoredItemName(craft.IngredientItem[i]) + " x " + platform::CStr(craft.IngredientQuantity[i]) + "\r\n";
  }
  listIngredient.SetText(lines);
  DrawItemIcon(picItem[1], craft.ResultItem);
}

FrmStoreCraft& frmStoreCraft() { return platform::FormInstance<FrmStoreCraft>(); }
