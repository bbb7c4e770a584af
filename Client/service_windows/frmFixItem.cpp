#include "service_windows/frmFixItem.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/frmTrade.h"
#include "service_windows/item_lookup.h"

namespace repair_text {
const std::string& UnusedSlot() { return "Slot inutilisé !"_cp; }
}  // namespace repair_text

namespace {

constexpr int64_t kMaxPrice = std::numeric_limits<int32_t>::max();

// What both rules need of a slot; false when no price can be worked out
// (no item, the item numbered MaxItems or above, a negative durability).
bool RepairBasis(int32_t slot, const ItemRecord*& item, int64_t& missing) {
  if (!LocalPlayerKnown()) return false;
  const int32_t itemNum = GetPlayerInventoryItem(LocalPlayerIndex, slot);
  const int32_t durability = GetPlayerInventoryDurability(LocalPlayerIndex, slot);
  if (itemNum <= 0 || itemNum >= MaxItems || durability < 0) return false;
  item = FindItem(itemNum);
  if (item == nullptr || item->Param1 < 0) return false;
  missing = static_cast<int64_t>(item->Param1) - durability;
  return true;
}

int64_t Bounded(int64_t price) { return price < 1 ? 1 : (price > kMaxPrice ? kMaxPrice : price); }

}  // namespace

FrmFixItem::FrmFixItem() : SkinnedWindow("frmFixItem") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  ShowInTaskbar = false;
  SetCaption("Réparer un objet"_cp);
  SetBackColor(platform::RGB(224, 224, 224));
  Move(0, 0, Twips(4965), Twips(5835));
  CenterOnScreen();

  Label1.SetBackStyle(platform::vbTransparent);
  Label1.SetFont(platform::FontInfo{"Arial", 8.25});
  Label1.AutoSize = true;
  Label1.Move(Twips(720), Twips(1680), 0, 0);
  Label1.SetCaption("Sélectionnez l'objet à réparer :"_cp);

  cmbItem.Move(Twips(720), Twips(1935), Twips(3465), Twips(300));
  cmbItem.SetBackColor(platform::vbWhite);
  cmbItem.SetForeColor(platform::vbBlack);
  cmbItem.SetFont(platform::FontInfo{"Verdana", 6.75, true});

  Label2.SetBackStyle(platform::vbTransparent);
  Label2.SetFont(platform::FontInfo{"Arial", 8.25});
  // 360 x 180 twips cut "Prix :" onto a second line that is not shown: the
  // caption takes the size of its text at the same place.
  Label2.AutoSize = true;
  Label2.Move(Twips(720), Twips(2280), Twips(360), Twips(180));
  Label2.SetCaption("Prix :");
  txt_Label2.SetBackStyle(platform::vbTransparent);
  txt_Label2.SetFont(platform::FontInfo{"Arial", 8.25});
  txt_Label2.AutoSize = true;
  txt_Label2.Move(Twips(1110), Twips(2280), 0, 0);
  txt_Label2.SetCaption("0");

  PlaceZone(chkFix, 1920, 5280, 1155, 450);
  PlaceZone(picCancel, 4650, 0, 315, 330);

  cmbItem.OnClick = [this] { LineChosen(); };
  cmbItem.OnScroll = [this] { ListScrolled(); };
  chkFix.OnClick = [this] { RequestRepair(); };
  picCancel.OnClick = [this] { CloseWindow(); };
  EnableWindowDrag();
  OnLoad = [this] { LoadWindow(); };
}

void FrmFixItem::LoadWindow() {
  LoadThemedBackground("\\Jeu\\reparer", kEveryPictureExtension);
  const std::string file = platform::AppPath() + "\\Config\\Ecriture.ini";
  // A setting that is missing or unusable keeps the designed font.
  const std::string face = platform::Trim(ReadIniValue("POLICE", "Police", file));
  if (!face.empty()) Label1.SetFontName(face);
  const double size = platform::Val(ReadIniValue("POLICE", "PoliceSize", file));
  if (size > 0 && size <= 1638) Label1.SetFontSize(size);
}

int32_t FrmFixItem::Currency() const {
  // The shop may have changed its currency since (a new "trade").
  if (platform::FormIsLoaded<FrmTrade>()) return frmTrade().RepairCurrency;
  return openedCurrency_;
}

void FrmFixItem::OpenFor(int32_t currency) {
  openedCurrency_ = currency;
  cmbItem.Clear();
  for (int32_t s = 1; s <= InventorySlots; ++s) {
    const int32_t item = LocalPlayerKnown() ? GetPlayerInventoryItem(LocalPlayerIndex, s) : 0;
    if (item <= 0) {
      cmbItem.AddItem(repair_text::UnusedSlot());
    } else {
      cmbItem.AddItem(platform::CStr(s) + " : " + ItemNameOf(item));
    }
  }
  ShowPrice(PriceFirstRule(1));
  Show();
}

int64_t FrmFixItem::PriceFirstRule(int32_t slot) {
  const ItemRecord* item = nullptr;
  int64_t missing = 0;
  if (!RepairBasis(slot, item, missing)) return 0;
  return Bounded(missing / 2);
}

int64_t FrmFixItem::PriceSecondRule(int32_t slot) {
  const ItemRecord* item = nullptr;
  int64_t missing = 0;
  if (!RepairBasis(slot, item, missing)) return 0;
  // Rounded half to even (the default rounding mode), then halved.
  const double weighted = std::nearbyint(static_cast<double>(item->Param2) / 5.0 * static_cast<double>(missing));
  return Bounded(static_cast<int64_t>(weighted) / 2);
}

void FrmFixItem::ShowPrice(int64_t price) {
  // A currency that is no longer an item names nothing.
  const ItemRecord* currency = FindItem(Currency());
  const std::string name = currency != nullptr ? currency->Name.Str() : std::string();
  txt_Label2.SetCaption(platform::CStr(price) + " " + name);
}

void FrmFixItem::LineChosen() {
  const int32_t line = cmbItem.ListIndex();
  if (line < 0) return;
  ShowPrice(PriceFirstRule(line + 1));
}

void FrmFixItem::ListScrolled() {
  const int32_t line = cmbItem.ListIndex();
  if (line < 0) return;
  ShowPrice(PriceSecondRule(line + 1));
}

void FrmFixItem::RequestRepair() {
  const int32_t line = cmbItem.ListIndex();
  if (line < 0) return;  // no slot chosen: there is nothing to repair
  SendPacket(MakePacket("fixitem", line + 1, Currency()));
  Unload();
}

void FrmFixItem::CloseWindow() {
  Unload();
  if (platform::FormIsLoaded<FrmTrade>() && frmTrade().Visible()) frmTrade().Show();
}

FrmFixItem& frmFixItem() { return platform::FormInstance<FrmFixItem>(); }
