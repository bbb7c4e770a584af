// The NPC shop window and the "trade" packet that opens it: offers, tabs,
// details, icons, the exchange and leave requests, and the repair window
// with its two price rules.
#include <limits>
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/text.h"
#include "protocol/dispatch.h"
#include "service_fixture.h"
#include "service_windows/frmFixItem.h"
#include "service_windows/frmTrade.h"
#include "windows/frmTobrel.h"

namespace {

using platform::headless::Click;
using platform::headless::DoubleClick;
using testsupport::CellColour;
using testsupport::ScriptedServer;

class ShopTest : public ServiceTest {
 protected:
  // The items differ in how their class line is found. A plain item uses its own ClassReq, where
  // -1 means any class and 0 is the first class. A spell scroll uses the ClassReq of the spell
  // named by Param1. Items 6 and 7 point at a spell and a class that do not exist.
  void SetUp() override {
    ServiceTest::SetUp();
    Item(1, "Or", 3, ItemCurrency);
    Item(2, "Epee", 7).ClassReq = -1;
    Item(3, "Parchemin", 8, ItemSpellScroll).Param1 = 1;
    Item(4, "Bouclier", 11);  // ClassReq 0
    Item(5, "Grimoire", 12, ItemSpellScroll).Param1 = 2;
    Item(6, "Etrange", 13, ItemSpellScroll).Param1 = 99;  // no such spell
    Item(7, "Arc", 14).ClassReq = 7;                      // no such class
    Spells[1].ClassReq = 0;
    Spells[2].ClassReq = 1;
    Classes[0].Name = "Guerrier";
    Classes[1].Name = "Mage";
  }
  FrmTrade& Shop() { return frmTrade(); }
};

// Fills a name up to the 20 characters a stored name has. The text must not be longer than 20,
// because the unsigned subtraction would wrap round to a huge count.
std::string Padded(std::string s) { return s + std::string(20 - s.size(), ' '); }

}  // namespace

TEST_F(ShopTest, TradePacketFillsEveryOfferInWireOrderAndOpensTab1) {
  TradePacket p(2, "1", "1");
  // Every offer number is its own field number, so each place is checked.
  for (size_t i = 3; i < p.fields.size(); ++i) p.fields[i] = std::to_string(i + 1);
  p.Send();
  // Offer 1 of tab 1 begins at field 4, right after the shop, the repair flag and the currency.
  // Its four numbers follow in the order asked item, asked amount, given item, given amount.
  EXPECT_EQ(TradeTabs[1].Offers[1].GetItem, 4);
  EXPECT_EQ(TradeTabs[1].Offers[1].GetValue, 5);
  EXPECT_EQ(TradeTabs[1].Offers[1].GiveItem, 6);
  EXPECT_EQ(TradeTabs[1].Offers[1].GiveValue, 7);
  // Tab 2 starts after 3 + 66 * 4 = 267 fields, hence 268. The last offer of tab 6 starts after 3
  // + 395 * 4 = 1583 fields, hence 1584, and ends on the last field of the packet.
  EXPECT_EQ(TradeTabs[2].Offers[1].GetItem, 268);
  EXPECT_EQ(TradeTabs[2].Offers[1].GiveValue, 271);
  EXPECT_EQ(TradeTabs[6].Offers[66].GetItem, 1584);
  EXPECT_EQ(TradeTabs[6].Offers[66].GiveValue, 1587);
  EXPECT_EQ(CurrentShop, 2);
  EXPECT_EQ(TradeTabs[1].Selected, 1);
  EXPECT_EQ(TradeTabs[1].SelectedOffer, 1);
  for (int t = 2; t <= 6; ++t) EXPECT_EQ(TradeTabs[t].Selected, 0);
  FrmTrade& f = Shop();
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.Owner(), &frmTobrel());
  EXPECT_EQ(f.shopType.Left(), f.label[1].Left());
  EXPECT_EQ(f.shopType.Width(), f.label[1].Width());
  EXPECT_EQ(f.RepairCurrency, 1);
}

TEST_F(ShopTest, RepairCurrencyFollowsTheLeadingNumbers) {
  struct Case {
    const char* flag;
    const char* currency;
    int32_t kept;
  };
  // The currency is kept only when the flag is exactly 1: with 1.4 it is dropped, so the flag is
  // not rounded. The currency itself is rounded, 7.5 to 8, and a negative one becomes 0.
  const std::vector<Case> cases = {{"1", "0", 0},   {"2", "5", 0},   {"1", "5", 5},
                                   {"1.4", "5", 0}, {"1", "7.5", 8}, {"1", "-3", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.currency);
    TradePacket(1, c.flag, c.currency).Send();
    EXPECT_EQ(Shop().RepairCurrency, c.kept);
  }
}

TEST_F(ShopTest, ShortTradePacketChangesNothingAndTakesTheErrorPath) {
  // A complete packet comes first, to give known values that the short one could overwrite.
  TradePacket(1, "0", "0").Offer(1, 1, 1, 10, 2, 1).Send();
  ASSERT_EQ(TradeTabs[1].Offers[1].GiveItem, 2);
  TradePacket p(3, "1", "4");
  p.Offer(1, 1, 4, 4, 4, 4);
  // The cut leaves the first offer of tab 1 whole, at indexes 3 to 6, with numbers that differ
  // from those stored. Finding the old numbers afterwards therefore shows that the length is
  // checked before the first offer is written.
  p.fields.resize(1000);
  ResetBoxes();
  p.Send();
  EXPECT_EQ(TradeTabs[1].Offers[1].GiveItem, 2);
  EXPECT_EQ(TradeTabs[1].Offers[1].GetValue, 10);
  EXPECT_EQ(CurrentShop, 1);
  EXPECT_EQ(Shop().RepairCurrency, 0);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front().title, "Erreur");
}

TEST_F(ShopTest, DetailsOfTheChosenOffer) {
  Item(2, "Epee", 7).ClassReq = -1;
  ItemRecord& sword = Items[2];
  // Each requirement and bonus gets a different number, so a label wired to the wrong field shows
  // up as a wrong text.
  sword.StrengthReq = 4;
  sword.DefenceReq = 5;
  sword.SpeedReq = 6;
  sword.AddHp = 11;
  sword.AddMp = 12;
  sword.AddSp = 13;
  sword.AddStrength = 14;
  sword.AddDefence = 15;
  sword.AddMagic = 16;
  sword.AddSpeed = 17;
  sword.AddExp = 25;
  sword.NameColour = platform::RGB(0, 0, 200);
  sword.Description = "  Une lame  ";
  Items[1].NameColour = platform::RGB(200, 200, 0);
  // The shop asks for 250 of item 1 and gives 3 of item 2. The desc labels describe the item
  // given, while lblTradeFor and lblQuantity describe what is asked in return.
  TradePacket(1, "0", "0").Offer(1, 1, 1, 250, 2, 3).Send();
  FrmTrade& f = Shop();
  EXPECT_EQ(f.descName.Caption(), "Epee");
  EXPECT_EQ(f.descName.ForeColor(), platform::RGB(0, 0, 200));
  EXPECT_EQ(f.descQuantity.Caption(), "3");
  const std::vector<std::pair<platform::Label*, const char*>> numbers = {
      {&f.descStr, "4"},    {&f.descDef, "5"},     {&f.descSpeed, "6"}, {&f.descHp, "11"},
      {&f.descMp, "12"},    {&f.descSp, "13"},     {&f.descAStr, "14"}, {&f.descADef, "15"},
      {&f.descAMagi, "16"}, {&f.descASpeed, "17"}, {&f.descAExp, "25"}};
  for (const auto& [l, text] : numbers) EXPECT_EQ(l->Caption(), text) << l->Name();
  EXPECT_EQ(f.descClasse.Caption(), "Toute");
  EXPECT_EQ(f.desc.Caption(), "Une lame");
  EXPECT_EQ(f.lblTradeFor.Caption(), "Or");
  EXPECT_EQ(f.lblTradeFor.ForeColor(), platform::RGB(200, 200, 0));
  EXPECT_EQ(f.lblQuantity.Caption(), "250");
}

TEST_F(ShopTest, ClassLineOfEachKindOfItem) {
  struct Case {
    const char* what;
    int32_t item;
    std::string classText;
  };
  const std::vector<Case> cases = {
      {"any class", 2, "Toute"},
      {"scroll of a spell for everyone", 3, "Toute"},
      {"class 0 is a class", 4, Padded("Guerrier")},
      {"scroll of a spell for class 1", 5, Padded("Mage")},
      {"scroll of an unknown spell", 6, ""},
      {"unknown class", 7, ""},
  };
  TradePacket p(1, "0", "0");
  // Puts the cases on offers 1 to 6 of the first tab. The icons count from 0, so picItem[i]
  // belongs to offer i + 1, and clicking it brings up the details of case i.
  for (size_t i = 0; i < cases.size(); ++i) p.Offer(1, static_cast<int32_t>(i + 1), 1, 1, cases[i].item, 1);
  p.Send();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    Click(Shop().picItem[static_cast<int>(i)]);
    EXPECT_EQ(Shop().descClasse.Caption(), cases[i].classText);
  }
}

TEST_F(ShopTest, UnknownItemsShowEmptyNamesZerosAndNoIcon) {
  LoadItemSheet();
  ResetBoxes();
  // The first offer has both items past the table, the second asks for a negative item, and the
  // third gives one. All three must open without a box.
  TradePacket(1, "0", "0").Offer(1, 1, 99, 5, 1000, 2).Offer(1, 2, -4, 1, 1, 1).Offer(1, 3, 2, 1, -7, 1).Send();
  EXPECT_TRUE(Boxes().empty());
  FrmTrade& f = Shop();
  EXPECT_EQ(f.descName.Caption(), "");
  EXPECT_EQ(f.descQuantity.Caption(), "2");
  EXPECT_EQ(f.descStr.Caption(), "0");
  EXPECT_EQ(f.descClasse.Caption(), "");
  EXPECT_EQ(f.lblTradeFor.Caption(), "");
  // A black pixel in the middle means that nothing was drawn. Index 66 is the icon of the asked
  // item, which follows the 66 offer icons numbered 0 to 65.
  EXPECT_EQ(f.picItem[0].Image().GetPixel(16, 16), platform::MakePixel(0, 0, 0));
  EXPECT_EQ(f.picItem[66].Image().GetPixel(16, 16), platform::MakePixel(0, 0, 0));
  // A known item asking for an unknown one: its own details, no asked name.
  Click(f.picItem[1]);
  EXPECT_EQ(f.descName.Caption(), "Or");
  EXPECT_EQ(f.lblTradeFor.Caption(), "");
  // A negative given item is an empty place.
  Click(f.picItem[2]);
  EXPECT_EQ(f.descName.Caption(), "");
  EXPECT_EQ(f.descAExp.Caption(), "0");
}

TEST_F(ShopTest, IconsTraceToTheirSheetCells) {
  LoadItemSheet();
  // The sheet has 6 cells in a row, so picture 7 is at 7 / 6 = row 1 and 7 % 6 = column 1, counted
  // from 0. Picture 23 is row 3, column 5, and 24 would need a fifth row that the sheet does not
  // have.
  Items[2].Picture = 7;   // second row, second column
  Items[1].Picture = 23;  // last cell of the 6 x 4 sheet
  Items[4].Picture = 24;  // past the sheet: nothing drawn
  TradePacket(1, "0", "0").Offer(1, 1, 1, 1, 2, 1).Offer(1, 12, 2, 1, 4, 1).Offer(1, 66, 2, 1, 1, 1).Send();
  FrmTrade& f = Shop();
  // The first and the last pixel of the 32 pixel icon are both read. An offset of even one pixel
  // would bring in a neighbouring cell of another colour at one of the two corners.
  for (int corner : {0, 31}) {
    EXPECT_EQ(f.picItem[0].Image().GetPixel(corner, corner), CellColour(7));
    EXPECT_EQ(f.picItem[65].Image().GetPixel(corner, corner), CellColour(23));
    EXPECT_EQ(f.picItem[66].Image().GetPixel(corner, corner), CellColour(23));  // asked: item 1
  }
  EXPECT_EQ(f.picItem[11].Image().GetPixel(16, 16), platform::MakePixel(0, 0, 0));
  EXPECT_EQ(f.picItem[1].Image().GetPixel(16, 16), platform::MakePixel(0, 0, 0));
  // The asked icon follows the chosen offer.
  Click(f.picItem[65]);
  // Offer 66 asks for item 2, whose picture is 7, so the asked icon changes from cell 23 to cell 7
  // when that offer is chosen.
  EXPECT_EQ(f.picItem[66].Image().GetPixel(16, 16), CellColour(7));
  EXPECT_EQ(f.shpSelect.Left(), f.picItem[65].Left() - 1);
  EXPECT_EQ(f.shpSelect.Top(), f.picItem[65].Top() - 1);
}

TEST_F(ShopTest, TabsOffersAndTheExchangeRequest) {
  ScriptedServer server;
  ConnectTo(server);
  TradePacket p(1, "0", "0");
  p.Offer(1, 1, 1, 1, 2, 1).Offer(4, 1, 1, 1, 2, 1).Offer(4, 5, 1, 1, 4, 1);
  p.Send();
  FrmTrade& f = Shop();
  // The zone at left 1470 twips is tab 4, although it is the third from the left.
  ASSERT_LT(f.label[4].Left(), f.label[3].Left());
  Click(f.label[4]);
  EXPECT_EQ(TradeTabs[4].Selected, 1);
  EXPECT_EQ(TradeTabs[1].Selected, 0);
  EXPECT_EQ(f.shopType.Left(), f.label[4].Left());
  EXPECT_EQ(f.shopType.Width(), f.label[4].Width());
  Click(f.lblDeal);
  // The request carries the tab and the offer, both counted from 1. No offer was clicked on tab 4
  // yet, so this 1 comes from the change of tab.
  EXPECT_TRUE(server.ExpectBytes(Sent("traderequest", {"4", "1"})));
  Click(f.picItem[4]);
  EXPECT_EQ(f.descName.Caption(), "Bouclier");
  // A double click on the asked item's icon asks for the offer selected.
  DoubleClick(f.picItem[66]);
  EXPECT_TRUE(server.ExpectBytes(Sent("traderequest", {"4", "5"})));
  // Changing tabs always selects the first offer.
  Click(f.label[1]);
  // Offer 5 was the last one chosen on tab 4, so coming back to 1 shows that the old choice is not
  // remembered.
  Click(f.label[4]);
  EXPECT_EQ(TradeTabs[4].SelectedOffer, 1);
  // An empty place: the frame moves there, the details clear, nothing goes.
  Click(f.picItem[30]);
  EXPECT_EQ(f.shpSelect.Left(), f.picItem[30].Left() - 1);
  EXPECT_EQ(f.descName.Caption(), "");
  EXPECT_EQ(f.descStr.Caption(), "0");
  // Both ways of asking are tried on the empty place. The next request expected is the one for
  // offer 1, made by the double click further down.
  Click(f.lblDeal);
  DoubleClick(f.picItem[30]);
  // A double click on an offer chooses it, then asks for it.
  DoubleClick(f.picItem[0]);
  EXPECT_TRUE(server.ExpectBytes(Sent("traderequest", {"4", "1"})));
}

TEST_F(ShopTest, EmptyFirstPlaceOpensWithClearedDetails) {
  // Offer 1 is left at zeros and only offer 2 is filled. Opening still selects the first place and
  // does not look for the first one in use.
  TradePacket(1, "0", "0").Offer(1, 2, 1, 1, 2, 1).Send();
  FrmTrade& f = Shop();
  EXPECT_EQ(f.descName.Caption(), "");
  EXPECT_EQ(f.desc.Caption(), "");
  EXPECT_EQ(f.descAExp.Caption(), "0");
  EXPECT_EQ(f.shpSelect.Left(), f.picItem[0].Left() - 1);
}

TEST_F(ShopTest, LeavingSendsTheUnwrittenFarewellAsAnEmptyText) {
  ScriptedServer server;
  ConnectTo(server);
  // Shop 1 has a farewell text that nothing ever wrote; shop 3 is MaxShops.
  TradePacket(kShops, "1", "1").Send();
  Click(Shop().picFixItems);
  ASSERT_TRUE(platform::FormIsLoaded<FrmFixItem>());
  // Leaving the shop takes the repair window with it, since that window works on the shop's
  // currency.
  Click(Shop().picCancel);
  EXPECT_FALSE(platform::FormIsLoaded<FrmTrade>());
  EXPECT_FALSE(platform::FormIsLoaded<FrmFixItem>());
  TradePacket(1, "0", "0").Send();
  Click(Shop().picCancel);
  // Checked after both shops were left, and for a single farewell, the one of shop 1. None is
  // awaited for shop 3, the last of the table.
  EXPECT_TRUE(server.ExpectBytes(Sent("playermsg", {std::to_string(kMe), ""})));
  // A written text goes as the record holds it.
  Shops[1].FarewellText = "Au revoir";
  TradePacket(1, "0", "0").Send();
  Click(Shop().picCancel);
  // The 9 letters and 91 spaces make up the 100 characters of the stored text; it is sent with its
  // padding and not trimmed.
  EXPECT_TRUE(server.ExpectBytes(Sent("playermsg", {std::to_string(kMe), "Au revoir" + std::string(91, ' ')})));
  // The close symbol sends nothing.
  TradePacket(1, "0", "0").Send();
  Click(Shop().Label7);
  EXPECT_FALSE(platform::FormIsLoaded<FrmTrade>());
  TradePacket(1, "0", "0").Offer(1, 1, 1, 1, 2, 1).Send();
  // After the close symbol there is nothing to wait for, so a known request is sent next and
  // serves as the bytes to expect.
  Click(Shop().lblDeal);
  EXPECT_TRUE(server.ExpectBytes(Sent("traderequest", {"1", "1"})));
}

TEST_F(ShopTest, TabFrameColourComesFromTheSettings) {
  struct Case {
    const char* r;
    const char* g;
    const char* b;
    int32_t colour;
  };
  // Each part is read from its leading digits and then held within 0..255: -40 becomes 0, 300
  // becomes 255 and "12abc" becomes 12. "1e9" gives 1 because reading stops at the letter. A
  // missing file gives black.
  const std::vector<Case> cases = {{"255", "0", "0", platform::RGB(255, 0, 0)},
                                   {nullptr, nullptr, nullptr, platform::RGB(0, 0, 0)},
                                   {"-40", "300", "12abc", platform::RGB(0, 255, 12)},
                                   {"1e9", "x", " 7", platform::RGB(1, 0, 7)},  // no exponent
                                   {"1000000000", "0", "0", platform::RGB(255, 0, 0)}};
  for (const Case& c : cases) {
    folder.RemoveIni("Config/Ecriture.ini");
    if (c.r != nullptr) {
      folder.SetIni("Config/Ecriture.ini", "BARE", "R", c.r);
      folder.SetIni("Config/Ecriture.ini", "BARE", "G", c.g);
      folder.SetIni("Config/Ecriture.ini", "BARE", "B", c.b);
    }
    ResetBoxes();
    TradePacket(1, "0", "0").Send();
    EXPECT_EQ(Shop().shopType.BorderColor(), c.colour) << (c.r ? c.r : "missing");
    EXPECT_TRUE(Boxes().empty());
    // The window is unloaded so that the next round loads it anew with that round's settings.
    Shop().Unload();
  }
}

TEST_F(ShopTest, RepairButtonNeedsACurrencyWithinTheItems) {
  for (const char* tag : {"0", "11"}) {  // MaxItems is 10
    SCOPED_TRACE(tag);
    ResetBoxes();
    TradePacket(1, "1", tag).Send();
    Click(Shop().picFixItems);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, "Ce magasin ne répare pas les objets !"_cp);
    EXPECT_EQ(Boxes()[0].title, "Réparation Impossible !"_cp);
    EXPECT_EQ(Boxes()[0].flags, platform::vbExclamation);
    EXPECT_FALSE(platform::FormIsLoaded<FrmFixItem>());
  }
  // A currency numbered like the last item, 10, is still accepted by the button. The price rows
  // further down treat an inventory item of that same number differently and show 0 for it.
  TradePacket(1, "1", "10").Send();
  Click(Shop().picFixItems);
  ASSERT_TRUE(platform::FormIsLoaded<FrmFixItem>());
  EXPECT_TRUE(frmFixItem().Visible());
}

// --- The repair window ------------------------------------------------------------

class RepairTest : public ShopTest {
 protected:
  // Opens the shop with currency item 1 ("Or") and the repair window.
  FrmFixItem& OpenRepair() {
    // Shop 1 gets repair flag 1 and currency 1, the pair that lets the repair button open its
    // window. The fixture's items must be in place, because the price line shows the name of item
    // 1.
    TradePacket(1, "1", "1").Send();
    Click(Shop().picFixItems);
    return frmFixItem();
  }
  // Chooses the line of `slot` with the mouse through the drop-down list.
  static void ChooseSlot(FrmFixItem& w, int32_t slot) {
    if (!w.cmbItem.DroppedDown()) Click(w.cmbItem);
    // Scrolls the wanted line to the top of the drop-down list, so the click can aim at the middle
    // of the first row whatever the slot. Slot 6 is list index 5.
    w.cmbItem.SetTopIndex(slot - 1);
    const platform::Rect r = w.cmbItem.DropRect();
    platform::headless::MouseDown(w, r.Left + 10, r.Top + 1 + w.cmbItem.ItemHeight / 2);
    platform::headless::MouseUp(w, r.Left + 10, r.Top + 1 + w.cmbItem.ItemHeight / 2);
  }
  static void Scroll(FrmFixItem& w) {
    if (!w.cmbItem.DroppedDown()) Click(w.cmbItem);
    const platform::Rect r = w.cmbItem.DropRect();
    // The wheel turns one way when the list stands at its first line and the other way from
    // anywhere else. The tests use this to bring up the second price, as the list has to be open
    // for it.
    platform::input::MouseWheel(w, r.Left + 5, r.Top + 5, w.cmbItem.TopIndex() == 0 ? 1 : -1);
  }
  const std::string kOr = Padded("Or");
};

TEST_F(RepairTest, LinesOfTheInventoryAndThePriceOfSlot1AtOpening) {
  // Param1 serves as the full durability of the axe. With 3 left in slot 3, a price taken from
  // that line would not be 0.
  Item(8, "Hache", 1).Param1 = 10;
  Holds(3, 8, 1, 3);
  Holds(4, 10, 1, 3);  // MaxItems itself
  Holds(5, 42, 1, 3);  // not an item
  FrmFixItem& w = OpenRepair();
  ASSERT_EQ(w.cmbItem.ListCount(), 24);
  EXPECT_EQ(w.cmbItem.List(0), "Slot inutilisé !"_cp);
  EXPECT_EQ(w.cmbItem.List(2), "3 : Hache");
  EXPECT_EQ(w.cmbItem.List(4), "5 : ");
  // No line is chosen at opening, yet a price is already shown. It belongs to slot 1, which is
  // empty here, and so it is 0.
  EXPECT_EQ(w.cmbItem.ListIndex(), -1);
  EXPECT_EQ(w.txt_Label2.Caption(), "0 " + kOr);
  // The repair button pressed again keeps one line a slot.
  Click(Shop().picFixItems);
  EXPECT_EQ(w.cmbItem.ListCount(), 24);
}

TEST_F(RepairTest, PriceLinesByBothRules) {
  struct Case {
    const char* what;
    int32_t max, durability, param2;
    int32_t item;
    std::string first, second;
  };
  const int32_t kTop = std::numeric_limits<int32_t>::max();
  // The first prices fit half of the lost durability, cut down: 10 - 3 = 7 gives 3. The second fit
  // the loss times param2 divided by 10: 7 * 10 / 10 = 7, held at the largest 32-bit number. With
  // valid numbers the price is at least 1, even with nothing lost; negative ones give 0.
  const std::vector<Case> cases = {
      {"3 of 10", 10, 3, 10, 8, "3", "7"},
      {"full durability", 10, 10, 10, 8, "1", "1"},
      {"above the maximum", 10, 12, 10, 8, "1", "1"},
      {"no second parameter", 10, 3, 0, 8, "3", "1"},
      {"largest durability", kTop, 0, 5, 8, "1073741823", "1073741823"},
      {"weighted past 32 bits", kTop, 0, kTop, 8, "1073741823", "2147483647"},
      {"negative durability", 10, -1, 10, 8, "0", "0"},
      {"negative maximum", -10, 3, 10, 8, "0", "0"},
      {"item numbered MaxItems", 10, 3, 10, 10, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemRecord& item = Item(c.item, "Hache", 1);
    item.Param1 = c.max;
    item.Param2 = c.param2;
    Holds(6, c.item, 1, c.durability);
    FrmFixItem& w = OpenRepair();
    ChooseSlot(w, 6);
    ASSERT_EQ(w.cmbItem.ListIndex(), 5);
    EXPECT_EQ(w.txt_Label2.Caption(), c.first + " " + kOr);
    // Turning the wheel over the open list switches the label to the second price without changing
    // the chosen line.
    Scroll(w);
    EXPECT_EQ(w.txt_Label2.Caption(), c.second + " " + kOr);
    // Choosing the line again shows the first rule's price again.
    ChooseSlot(w, 6);
    EXPECT_EQ(w.txt_Label2.Caption(), c.first + " " + kOr);
    // Unloading makes the next round build its lines from the item and durability of that case.
    w.Unload();
  }
}

TEST_F(RepairTest, RepairRequestNeedsAChosenLine) {
  ScriptedServer server;
  ConnectTo(server);
  Item(8, "Hache", 1).Param1 = 10;
  Holds(6, 8, 1, 3);
  FrmFixItem& w = OpenRepair();
  Click(w.chkFix);  // nothing chosen: nothing sent, the window stays
  // Scrolling with no line chosen must leave the price at 0, although slot 6 holds a damaged item.
  Scroll(w);
  EXPECT_EQ(w.txt_Label2.Caption(), "0 " + kOr);
  ASSERT_TRUE(platform::FormIsLoaded<FrmFixItem>());
  ChooseSlot(w, 6);
  Click(w.chkFix);
  // The request carries the slot, counted from 1, and the currency item. Sending it closes the
  // repair window, while the shop stays open.
  EXPECT_TRUE(server.ExpectBytes(Sent("fixitem", {"6", "1"})));
  EXPECT_FALSE(platform::FormIsLoaded<FrmFixItem>());
  EXPECT_TRUE(platform::FormIsLoaded<FrmTrade>());
}

TEST_F(RepairTest, CurrencyChangedWhileOpenIsWhatTheRequestCarries) {
  ScriptedServer server;
  ConnectTo(server);
  Item(8, "Hache", 1).Param1 = 10;
  Holds(2, 8, 1, 3);
  FrmFixItem& w = OpenRepair();
  // A new "trade" for a shop that does not repair.
  TradePacket(1, "0", "0").Send();
  ChooseSlot(w, 2);
  EXPECT_EQ(w.txt_Label2.Caption(), "3 ");
  Click(w.chkFix);
  EXPECT_TRUE(server.ExpectBytes(Sent("fixitem", {"2", "0"})));
}

TEST_F(RepairTest, CloseSymbolLeavesTheShopOpenAndActive) {
  FrmFixItem& w = OpenRepair();
  // The repair window has to be the active one first; otherwise the shop being active at the end
  // would not show that closing handed the focus back.
  ASSERT_EQ(platform::ActiveForm(), &w);
  Click(w.picCancel);
  EXPECT_FALSE(platform::FormIsLoaded<FrmFixItem>());
  EXPECT_TRUE(Shop().Visible());
  EXPECT_EQ(platform::ActiveForm(), &Shop());
}

TEST_F(RepairTest, CaptionFontFromTheSettingsOrTheDesignOne) {
  folder.SetIni("Config/Ecriture.ini", "POLICE", "Police", "Georgia");
  folder.SetIni("Config/Ecriture.ini", "POLICE", "PoliceSize", "12");
  FrmFixItem& w = OpenRepair();
  EXPECT_EQ(w.Label1.Font().Name, "Georgia");
  EXPECT_EQ(w.Label1.Font().Size, 12);
  // The second label stays on Arial, so the setting reaches Label1 and not the whole window.
  EXPECT_EQ(w.Label2.Font().Name, "Arial");
  // The settings are changed with the window unloaded, so opening it again has to read them anew.
  // A size that is not a number then falls back to the design size of 8.25.
  w.Unload();
  folder.SetIni("Config/Ecriture.ini", "POLICE", "Police", "");
  folder.SetIni("Config/Ecriture.ini", "POLICE", "PoliceSize", "grand");
  FrmFixItem& again = OpenRepair();
  EXPECT_EQ(again.Label1.Font().Name, "Arial");
  EXPECT_EQ(again.Label1.Font().Size, 8.25);
}
