/*
 * Runs the NPC shop window over the shared TradeTabs table, which holds each tab's offers, the
 * Selected flag and the SelectedOffer number. Clicks on tabs and icons write the choice into that
 * table first, then ShowShopOffer fills the detail labels and RefreshOfferIcons redraws from the
 * same table. The order matters because the redraw looks up the selected tab and offer itself
 * instead of receiving them. An exchange sends only the tab and offer numbers, and repairs are
 * handed to the repair window together with the shop's currency.
 */
#include "service_windows/frmTrade.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/frmFixItem.h"
#include "service_windows/item_lookup.h"

namespace shop_text {
const std::string& CannotRepairTitle() { return "Réparation Impossible !"_cp; }
const std::string& CannotRepair() { return "Ce magasin ne répare pas les objets !"_cp; }
const std::string& AnyClass() { return "Toute"_cp; }
}  // namespace shop_text

namespace {

constexpr int32_t kIconBoxes = 66;  // picItem 0..65 are the offers, 66 the asked item

platform::FontInfo Tahoma() { return {"Tahoma", 8.25}; }

// The zero width and height are placeholders: AutoSize fits the label to whatever caption it is
// given later.
void DetailLabel(platform::Label& l, int32_t topTwips) {
  l.SetBackStyle(platform::vbTransparent);
  l.SetForeColor(platform::vbBlack);
  l.SetFont(Tahoma());
  l.AutoSize = true;
  l.Move(Twips(9240), Twips(topTwips), 0, 0);
}

// A colour key of the INI file: its leading digits, 0 when missing; kept
// within 0..255 whatever the file says.
int32_t BareColour(const std::string& file, const char* key) {
  // Both limits are tested before the cast, so a huge value cannot overflow the integer. A value
  // of 300 gives 255, 127.9 gives 127, and a negative one gives 0.
  const double v = platform::Val(ReadIniValue("BARE", key, file));
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<int32_t>(v);
}

std::string Number(int64_t v) { return platform::CStr(v); }

}  // namespace

FrmTrade::FrmTrade() : SkinnedWindow("frmTrade") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  ShowInTaskbar = false;
  SetCaption("Trade");
  SetBackColor(platform::RGB(64, 64, 64));
  Move(0, 0, Twips(10815), Twips(5685));
  CenterOnScreen();

  // Eleven columns by six rows. Box 13, for example, is column 2 of row 1, so it sits at left 270
  // + 1350 = 1620 and top 1005 + 645 = 1650.
  for (int32_t i = 0; i < kIconBoxes; ++i) {
    platform::PictureBox& box = picItem.Add(*this, "picItem", i);
    box.SetBackColor(platform::vbBlack);
    box.Move(Twips(270 + 675 * (i % 11)), Twips(1005 + 645 * (i / 11)), Twips(480), Twips(480));
    // Boxes count from 0 but offers from 1, so box 0 chooses offer 1. The double click passes no
    // number: RequestExchange takes the offer recorded in the table.
    box.OnClick = [this, i] { ChooseOffer(i + 1); };
    box.OnDblClick = [this] { RequestExchange(); };
  }
  platform::PictureBox& asked = picItem.Add(*this, "picItem", kIconBoxes);
  asked.SetBackColor(platform::vbBlack);
  asked.Move(Twips(300), Twips(4980), Twips(480), Twips(480));
  // This box stands for no offer of its own, so it has no single-click handler; a double click
  // requests the selected offer.
  asked.OnDblClick = [this] { RequestExchange(); };

  shpSelect.SetBorderColor(platform::vbRed);
  shpSelect.SetBorderWidth(2);
  // The frame is 45 twips larger than an icon box in both directions, which leaves room for the
  // border once ShowShopOffer shifts it up and left by one.
  shpSelect.Move(0, 0, Twips(525), Twips(525));

  // The tab names are in the picture; the fourth zone lies left of the third.
  static constexpr std::array<std::array<int32_t, 2>, 6> kTabs{
      {{150, 600}, {750, 780}, {2310, 750}, {1470, 885}, {3030, 570}, {3600, 600}}};
  // Each pair is a left edge and a width in twips. Tab 4 reads kTabs[3], so it starts at 1470 and
  // is 885 wide.
  for (int32_t t = 1; t <= TradeTabCount; ++t) {
    platform::Label& tab = label.Add(*this, "label", t);
    PlaceZone(tab, kTabs[t - 1][0], 750, kTabs[t - 1][1], 210);
    tab.OnClick = [this, t] { ChooseTab(t); };
  }
  shopType.Move(label[1].Left(), label[1].Top(), label[1].Width(), label[1].Height());

  const std::array<std::pair<platform::Label*, int32_t>, 14> details{{
      {&descName, 1005},
      {&descQuantity, 1245},
      {&descStr, 1725},
      {&descDef, 1950},
      {&descSpeed, 2175},
      {&descClasse, 2430},
      {&descHp, 2925},
      {&descMp, 3165},
      {&descSp, 3405},
      {&descAExp, 3645},
      {&descAStr, 3885},
      {&descADef, 4125},
      {&descAMagi, 4365},
      {&descASpeed, 4605},
  }};
  for (const auto& [l, top] : details) DetailLabel(*l, top);
  desc.SetBackStyle(platform::vbTransparent);
  desc.SetAlignment(platform::vbCenter);
  desc.WordWrap = true;
  desc.Move(Twips(7920), Twips(4995), Twips(2730), Twips(615));
  lblTradeFor.SetBackStyle(platform::vbTransparent);
  lblTradeFor.AutoSize = true;
  lblTradeFor.Move(Twips(1920), Twips(4995), 0, 0);
  lblQuantity.SetBackStyle(platform::vbTransparent);
  lblQuantity.SetFont(Tahoma());
  lblQuantity.AutoSize = true;
  lblQuantity.Move(Twips(1920), Twips(5235), 0, 0);

  PlaceZone(picFixItems, 5640, 4800, 735, 300);
  PlaceZone(lblDeal, 6360, 4800, 765, 195);
  PlaceZone(picCancel, 7080, 4800, 615, 300);
  PlaceZone(Label7, 10440, 0, 375, 375);

  picFixItems.OnClick = [this] { OpenRepair(); };
  lblDeal.OnClick = [this] { RequestExchange(); };
  // Leaving sends the shop's farewell before closing, while the close symbol goes straight to
  // CloseShop.
  picCancel.OnClick = [this] { LeaveShop(); };
  Label7.OnClick = [this] { CloseShop(); };
  EnableWindowDrag();
  OnLoad = [this] { LoadWindow(); };
}

void FrmTrade::LoadWindow() {
  LoadThemedBackground("\\Jeu\\magasin", kEveryPictureExtension);
  const std::string file = platform::AppPath() + "\\Config\\Ecriture.ini";
  // Missing colour keys count as 0, so without the file's values the tab frame is black.
  shopType.SetBorderColor(platform::RGB(BareColour(file, "R"), BareColour(file, "G"), BareColour(file, "B")));
  RefreshOfferIcons();
}

// Zero lies outside the table's tab numbers, so callers must test for it before using the result
// as an index.
int32_t FrmTrade::SelectedTab() {
  for (int32_t t = 1; t <= TradeTabCount; ++t) {
    if (TradeTabs[t].Selected == 1) return t;
  }
  return 0;
}

void FrmTrade::RefreshOfferIcons() {
  const int32_t tab = SelectedTab();
  if (tab == 0) return;
  // A runtime error while drawing ends the whole pass here and does not reach the click handler or
  // the load that asked for it.
  try {
    for (int32_t n = 1; n <= TradeTabOffers; ++n) {
      const int32_t give = TradeTabs[tab].Offers[n].GiveItem;
      // An empty place is cleared explicitly, otherwise the icon of the previously shown tab would
      // remain in its box.
      if (give > 0) DrawItemIcon(picItem[n - 1], give);
      else picItem[n - 1].Cls();
    }
    // Cleared before the selection is tested, so a tab without a selected offer shows no asked
    // item.
    picItem[kIconBoxes].Cls();
    const int32_t selected = TradeTabs[tab].SelectedOffer;
    if (selected < 1) return;
    const int32_t get = TradeTabs[tab].Offers[selected].GetItem;
    if (get > 0) DrawItemIcon(picItem[kIconBoxes], get);
  } catch (const platform::RuntimeError&) {
    // Icons drawn so far stay; the asked item is not shown.
    picItem[kIconBoxes].Cls();
  }
}

void FrmTrade::ClearShopOffer() {
  // The two amounts, descQuantity and lblQuantity, are blanked with the texts, because a "0" there
  // would read as a real offer amount.
  for (platform::Label* l : {&lblTradeFor, &lblQuantity, &descName, &descQuantity, &descClasse, &desc}) {
    l->SetCaption("");
  }
  for (platform::Label* l : {&descStr, &descDef, &descSpeed, &descAStr, &descADef, &descAMagi, &descASpeed, &descHp,
                             &descMp, &descSp, &descAExp}) {
    l->SetCaption("0");
  }
}

// Only displays: it does not record the choice. Callers set Selected and SelectedOffer beforehand,
// since the redraw at the end relies on them and not on these arguments.
void FrmTrade::ShowShopOffer(int32_t offer, int32_t tab) {
  const TradeOfferRecord o = TradeTabs[tab].Offers[offer];
  platform::PictureBox& box = picItem[offer - 1];
  shpSelect.Move(box.Left() - 1, box.Top() - 1);
  if (o.GiveItem <= 0) {
    ClearShopOffer();
    RefreshOfferIcons();
    return;
  }
  // An item the client does not know shows an empty name and zeros.
  static const ItemRecord kUnknown{};
  const ItemRecord* found = FindItem(o.GiveItem);
  const ItemRecord& item = found != nullptr ? *found : kUnknown;
  descName.SetCaption(found != nullptr ? platform::Trim(item.Name.View()) : std::string());
  // For an unknown item the previous colour stays, which does not show because the name is empty.
  if (found != nullptr) descName.SetForeColor(item.NameColour);
  descQuantity.SetCaption(Number(o.GiveValue));
  descStr.SetCaption(Number(item.StrengthReq));
  descDef.SetCaption(Number(item.DefenceReq));
  descSpeed.SetCaption(Number(item.SpeedReq));

  // The classes that may use it: a spell scroll asks its spell.
  std::string classText;
  // The two records mark "any class" differently: a spell uses 0, an item uses -1. An item with
  // ClassReq 0 is therefore looked up as class 0. An unknown spell or class leaves the text blank.
  if (found != nullptr) {
    int32_t classNum = 0;
    bool any = false;
    bool known = true;
    if (item.Type == ItemSpellScroll) {
      const SpellRecord* spell = FindSpell(item.Param1);
      known = spell != nullptr;
      if (known) {
        any = spell->ClassReq == 0;
        classNum = spell->ClassReq;
      }
    } else {
      any = item.ClassReq == -1;
      classNum = item.ClassReq;
    }
    if (known && any) {
      classText = shop_text::AnyClass();
    } else if (known) {
      const ClassRecord* cls = FindClass(classNum);
      if (cls != nullptr) classText = cls->Name.Str();  // as stored, not trimmed
    }
  }
  descClasse.SetCaption(classText);
  descAStr.SetCaption(Number(item.AddStrength));
  descADef.SetCaption(Number(item.AddDefence));
  descAMagi.SetCaption(Number(item.AddMagic));
  descASpeed.SetCaption(Number(item.AddSpeed));
  descHp.SetCaption(Number(item.AddHp));
  descMp.SetCaption(Number(item.AddMp));
  descSp.SetCaption(Number(item.AddSp));
  descAExp.SetCaption(Number(item.AddExp));
  desc.SetCaption(found != nullptr ? platform::Trim(item.Description.View()) : std::string());

  const ItemRecord* asked = FindItem(o.GetItem);
  lblTradeFor.SetCaption(asked != nullptr ? platform::Trim(asked->Name.View()) : std::string());
  if (asked != nullptr) lblTradeFor.SetForeColor(asked->NameColour);
  // The asked amount is shown even when the asked item is unknown and its name is blank.
  lblQuantity.SetCaption(Number(o.GetValue));
  RefreshOfferIcons();
}

void FrmTrade::ChooseTab(int32_t tab) {
  // Clearing every flag before setting one keeps a single tab selected, as SelectedTab would
  // otherwise return the lowest flagged one.
  for (TradeTabRecord& t : TradeTabs) t.Selected = 0;
  TradeTabs[tab].Selected = 1;
  const platform::Label& zone = label[tab];
  // The frame keeps its own top because all tab zones share one row; only the left edge and the
  // size change.
  shopType.Move(zone.Left(), shopType.Top(), zone.Width(), zone.Height());
  // Changing tab always returns to its first offer, whatever was chosen there before.
  TradeTabs[tab].SelectedOffer = 1;
  ShowShopOffer(1, tab);
}

void FrmTrade::ChooseOffer(int32_t offer) {
  const int32_t tab = SelectedTab();
  if (tab == 0) return;
  // Stored before showing, so that the redraw picks the asked item of the new offer and not of the
  // old one.
  TradeTabs[tab].SelectedOffer = offer;
  ShowShopOffer(offer, tab);
}

void FrmTrade::RequestExchange() {
  const int32_t tab = SelectedTab();
  if (tab == 0) return;
  const int32_t offer = TradeTabs[tab].SelectedOffer;
  // The range test must precede the table access below, since SelectedOffer may still be 0 when
  // nothing was chosen.
  if (offer < 1 || offer > TradeTabOffers) return;
  // An empty place sends nothing.
  if (TradeTabs[tab].Offers[offer].GiveItem < 1) return;
  // The server checks what the player owns and answers.
  SendPacket(MakePacket("traderequest", tab, offer));
}

void FrmTrade::OpenRepair() {
  // The currency is an item number, so 0 and anything above MaxItems mean that this shop does not
  // repair.
  if (RepairCurrency < 1 || RepairCurrency > MaxItems) {
    platform::MsgBox(shop_text::CannotRepair(), platform::vbExclamation | platform::vbOKOnly,
                     shop_text::CannotRepairTitle());
    return;
  }
  frmFixItem().OpenFor(RepairCurrency);
}

void FrmTrade::LeaveShop() {
  if (CurrentShop >= 1 && CurrentShop < MaxShops) {
    // A copy: sending lets packets run, which may re-create the tables.
    const std::string farewell = Shops[CurrentShop].FarewellText.Str();
    // The farewell travels as a private chat addressed to the player's own index.
    SendPrivateChat(farewell, platform::CStr(LocalPlayerIndex));
  }
  CloseShop();
}

void FrmTrade::CloseShop() {
  // The repair window works with this shop's currency, so it must not outlast the shop. The loaded
  // test avoids touching a form that was never opened.
  if (platform::FormIsLoaded<FrmFixItem>()) frmFixItem().Unload();
  Unload();
}

FrmTrade& frmTrade() { return platform::FormInstance<FrmTrade>(); }
