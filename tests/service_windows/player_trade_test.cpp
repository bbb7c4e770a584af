// The player trade window and its four packets: the lists, offers and
// withdrawals with their refusals, the requests, and the amount box that
// outlives its trade.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "service_fixture.h"
#include "service_windows/frmPlayerTrade.h"
#include "support/game_limits.h"
#include "windows/frmTobrel.h"

namespace {

using platform::headless::Click;
using testsupport::ScriptedServer;

// The helpers are public because the tables of cases hold lambdas that receive the fixture as a
// PlayerTradeTest reference and call them from outside the class. Slots count from 1 throughout,
// as in the inventory table, while the rows of the list boxes count from 0.
class PlayerTradeTest : public ServiceTest {
 public:
  // The inventory has one slot for each kind of answer: slot 1 a currency held 250 times, slot 2
  // empty, slot 3 the worn weapon, slots 4 and 5 plain items, and slot 6 an item number beyond the
  // ten of the table.
  void SetUp() override {
    ServiceTest::SetUp();
    Item(1, "Or", 0, ItemCurrency);
    Item(2, "Epee");
    Item(3, "Bouclier");
    Item(4, "Potion");
    Holds(1, 1, 250);
    Holds(3, 2);
    Holds(4, 3);
    Holds(5, 4);
    Holds(6, 42);  // outside the item table
    // Slots 7 to 14 are eight offerable slots, just enough to fill the eight lines of a trade
    // while slots 4 and 5 stay free for a ninth attempt.
    for (int32_t s = 7; s <= 14; ++s) Holds(s, 4);
    Players[kMe].WornWeaponSlot = 3;
  }
  FrmPlayerTrade& Window() { return frmPlayerTrade(); }
  // Hands out the protected responder of the base class, which the case lambdas could not reach
  // through a PlayerTradeTest reference.
  platform::headless::DialogResponder& Responder() { return *responder; }
  void Open() { Dispatch("pptrading"); }
  void Choose(int32_t slot) { Window().PlayerInv1.SetListIndex(slot - 1); }
  void OfferSlot(int32_t slot) {
    Choose(slot);
    Click(Window().Command3);
  }
  std::vector<std::string> Lines(const platform::ListBox& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
  }
  // A double click on row `row` of a list, where it is on the screen.
  static void DoubleClickRow(platform::ListBox& list, int32_t row) {
    int32_t x = 0, y = 0;
    list.FormPosition(x, y);
    x += 10;
    // Aims at the middle of the row, counted from the first row in view. With an ItemHeight of 16
    // and nothing scrolled, row 3 gives 2 + 48 + 8 = 58 below the top of the list. The row has to
    // be in view, since nothing scrolls to it here.
    y += 2 + (row - list.TopIndex()) * list.ItemHeight + list.ItemHeight / 2;
    platform::Form& form = list.ParentForm();
    // The last argument of MouseDown is the click count, so the sequence is a full single click
    // followed by a second press marked as the double click. The list therefore selects the row
    // before it gets the double click.
    platform::input::MouseDown(form, x, y, platform::vbLeftButton, 0, 1);
    platform::input::MouseUp(form, x, y, platform::vbLeftButton, 0);
    platform::input::MouseDown(form, x, y, platform::vbLeftButton, 0, 2);
    platform::input::MouseUp(form, x, y, platform::vbLeftButton, 0);
  }
  // A free line has no space before the colon ("1: <Aucun>"), while an offered one has ("1 :
  // Potion(1)"). Comparing whole lines thus also tells the two forms apart.
  static std::vector<std::string> FreeLines() {
    std::vector<std::string> out;
    for (int n = 1; n <= 8; ++n) out.push_back(std::to_string(n) + ": <Aucun>");
    return out;
  }
};

}  // namespace

TEST_F(PlayerTradeTest, OpeningListsTheInventoryAndEightFreeLinesEach) {
  Open();
  FrmPlayerTrade& w = Window();
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.Owner(), &frmTobrel());
  EXPECT_EQ(Lines(w.Items1), FreeLines());
  EXPECT_EQ(Lines(w.Items2), FreeLines());
  EXPECT_EQ(w.Items1.ListIndex(), 0);
  EXPECT_EQ(w.Etat.Caption(), "En cours...");
  EXPECT_EQ(w.Etat.ForeColor(), platform::vbBlack);
  ASSERT_EQ(w.PlayerInv1.ListCount(), 24);
  EXPECT_EQ(w.PlayerInv1.ListIndex(), 0);
  EXPECT_EQ(w.PlayerInv1.List(0), "1: Or (250)");
  EXPECT_EQ(w.PlayerInv1.List(1), "<Aucun>");
  EXPECT_EQ(w.PlayerInv1.List(2), "3: Epee (worn)");
  EXPECT_EQ(w.PlayerInv1.List(3), "4: Bouclier");
  // Slot 6 does hold something, but its item number 42 is outside the table, so it is listed like
  // an empty slot and no name is looked up.
  EXPECT_EQ(w.PlayerInv1.List(5), "<Aucun>");
  // The command zones can be seen and clicked.
  for (platform::Label* l : {&w.Command3, &w.Command4, &w.Command1, &w.Command5, &w.Label1}) {
    EXPECT_FALSE(l->Caption().empty()) << l->Name();
    EXPECT_EQ(l->BackStyle(), platform::vbOpaque) << l->Name();
  }
  EXPECT_EQ(w.Command1.Width(), 156);
  EXPECT_EQ(w.Command1.Height(), 29);
}

TEST_F(PlayerTradeTest, OfferThenWithdrawalSendTheirExactRequests) {
  ScriptedServer server;
  ConnectTo(server);
  Open();
  FrmPlayerTrade& w = Window();
  // The text is kept because an offer only appends a mark to it, and the withdrawal has to bring
  // back exactly this line.
  const std::string before = w.PlayerInv1.List(4);
  OfferSlot(5);
  // The fields are the trade line, the inventory slot, the item name and the amount. The line is
  // the first free one, hence 1 here and 2 for the next offer.
  EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {"1", "5", "Potion", "1"})));
  EXPECT_EQ(w.Items1.List(0), "1 : Potion(1)");
  EXPECT_EQ(w.PlayerInv1.List(4), before + " [1] **");
  EXPECT_EQ(MyTradeOffers[1].InvSlot, 5);
  EXPECT_EQ(MyTradeOffers[1].Amount, 1);
  // A double click on the inventory line offers it too.
  DoubleClickRow(w.PlayerInv1, 3);
  EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {"2", "4", "Bouclier", "1"})));
  w.Items1.SetListIndex(0);
  Click(w.Command4);
  // A withdrawal uses the same packet name with slot 0 and carries no amount field, so it has
  // three fields where an offer has four.
  EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {"1", "0", ""})));
  EXPECT_EQ(w.Items1.List(0), "1: <Aucun>");
  EXPECT_EQ(w.PlayerInv1.List(4), before);
  EXPECT_EQ(MyTradeOffers[1].InvSlot, 0);
  // The double click on an own line withdraws it.
  DoubleClickRow(w.Items1, 1);
  EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {"2", "0", ""})));
}

TEST_F(PlayerTradeTest, CurrencyOfferAsksTheAmount) {
  ScriptedServer server;
  ConnectTo(server);
  Open();
  FrmPlayerTrade& w = Window();
  // The typed text and the amount sent part ways here: the request and MyTradeOffers carry the
  // rounded 2, while both lists go on showing 2.5 as it was entered.
  responder->AnswerText("2.5");  // rounded half to even: 2
  OfferSlot(1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(Boxes()[0].input);
  EXPECT_EQ(Boxes()[0].prompt, "Combien de Or voulez-vous échanger ?"_cp);
  EXPECT_EQ(Boxes()[0].title, "Echange");
  EXPECT_EQ(Boxes()[0].defaultText, "");
  EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {"1", "1", "Or", "2"})));
  EXPECT_EQ(w.Items1.List(0), "1 : Or [2.5]");
  EXPECT_EQ(w.PlayerInv1.List(0), "1: Or (250)(2.5) **");
  EXPECT_EQ(MyTradeOffers[1].Amount, 2);
  // The whole amount held is accepted.
  w.Items1.SetListIndex(0);
  Click(w.Command4);
  EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {"1", "0", ""})));
  responder->AnswerText("250");
  OfferSlot(1);
  EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {"1", "1", "Or", "250"})));
}

TEST_F(PlayerTradeTest, RefusalsShowTheirTextAndSendNothing) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    const char* what;
    std::function<void(PlayerTradeTest&)> act;
    std::string prompt;
    std::string title;
    int flags;
    // Counts the "updatetradeinv" requests, withdrawals included, that the steps before the
    // refusal send. It stays 0 where the refused step is the first one.
    size_t sends = 0;  // offers and withdrawals that rightly went out first
  };
  // The refusals without a title of their own show the application title. It is set to this same
  // text before the cases run, so a box title can be compared with a known value.
  const std::string app = "Kavren";
  const std::vector<Case> cases = {
      {"worn weapon", [](PlayerTradeTest& t) { t.OfferSlot(3); }, "Tu ne peux échanger un objet équipé!"_cp, app, 0},
      {"slot already on a line",
       [](PlayerTradeTest& t) {
         t.OfferSlot(4);
         t.OfferSlot(4);
       },
       "Vous pouvez échanger cet article seulement une fois !"_cp, app, 0, 1},
      {"slot on a line after an earlier line was freed",
       [](PlayerTradeTest& t) {
         t.OfferSlot(4);
         t.OfferSlot(5);
         t.Window().Items1.SetListIndex(0);
         Click(t.Window().Command4);
         t.OfferSlot(5);
       },
       "Vous pouvez échanger cet article seulement une fois !"_cp, app, 0, 3},
      {"free line withdrawn",
       [](PlayerTradeTest& t) {
         t.Window().Items1.SetListIndex(3);
         Click(t.Window().Command4);
       },
       "Pas d'objet à retirer !"_cp, "Aucun Objets !", platform::vbExclamation},
  };
  // Amount entries of a currency held 250 times.
  const std::vector<std::pair<std::string, bool>> entries = {{"0", false},
                                                             {"", false},
                                                             {"0.5", false},
                                                             {"-3", false},
                                                             {"abc", false},
                                                             {"251", true},
                                                             {"1" + std::string(30, '0'), true},
                                                             {"250.6", true}};
  std::vector<Case> all = cases;
  // The fractional entries fit the rounding seen in the currency test: 0.5 becomes 0 and is too
  // few, and 250.6 becomes 251 and is one more than the 250 held. The entry of 31 digits is far
  // beyond a 32-bit number and must still end in the ordinary refusal.
  for (const auto& [entry, tooMany] : entries) {
    // The pointer from c_str() stays valid because entries lives until the end of the test. The
    // lambda takes its own copy of the text, as it runs only in the later loop, after this loop's
    // bindings are gone.
    all.push_back({entry.c_str(),
                   [entry = entry](PlayerTradeTest& t) {
                     t.Responder().AnswerText(entry);
                     t.OfferSlot(1);
                   },
                   tooMany ? "Nombre supérieur au nombre d'objets dans l'inventaire !"_cp : "Nombre inférieur à 0 !"_cp,
                   app, 0});
  }
  all.push_back({"cancelled box",
                 [](PlayerTradeTest& t) {
                   // Cancelling gets the same refusal as an amount that is too low; there is no
                   // silent way out of the amount box.
                   t.Responder().Answer(platform::vbCancel);
                   t.OfferSlot(1);
                 },
                 "Nombre inférieur à 0 !"_cp, app, 0});
  platform::SetAppTitle("Kavren");
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    // Opening the trade again frees the lines that the previous case filled. Unread bytes and old
    // boxes are dropped next, so the counts below belong to this case alone.
    Open();
    server.TakeUnread();
    ResetBoxes();
    c.act(*this);
    server.WaitSent();
    platform::DoEvents();
    ASSERT_FALSE(Boxes().empty());
    // The last box is the one to check: the currency cases show the amount box first, and the
    // refusal follows it.
    const platform::headless::DialogRecord& box = Boxes().back();
    EXPECT_FALSE(box.input);
    EXPECT_EQ(box.prompt, c.prompt);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.flags, c.flags);
    // The refused step sent nothing: only the rightful requests came before
    // the next one.
    Click(Window().Command5);
    // The request from Command5 serves as an end mark. Bytes arrive in the order sent, so once
    // "qtrade" is there, whatever the case sent before it has arrived too and can be counted
    // without waiting for a silence.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return server.Unread().find(Sent("qtrade")) != std::string::npos; }));
    const std::string unread = server.TakeUnread();
    size_t offers = 0;
    for (size_t at = unread.find("updatetradeinv"); at != std::string::npos;
         at = unread.find("updatetradeinv", at + 1)) {
      ++offers;
    }
    EXPECT_EQ(offers, c.sends);
  }
}

TEST_F(PlayerTradeTest, NinthOfferEmptySlotAndNoSelectionDoNothing) {
  ScriptedServer server;
  ConnectTo(server);
  Open();
  FrmPlayerTrade& w = Window();
  for (int32_t s = 7; s <= 14; ++s) {
    OfferSlot(s);
    EXPECT_TRUE(server.ExpectBytes(Sent("updatetradeinv", {std::to_string(s - 6), std::to_string(s), "Potion", "1"})));
  }
  ResetBoxes();
  const auto lines = Lines(w.Items1);
  OfferSlot(5);  // a ninth offer
  OfferSlot(2);  // an empty slot
  OfferSlot(6);  // an item outside the table
  // Index -1 means that no row is chosen. Both buttons have to check for it before they turn the
  // row into a slot or line number.
  w.PlayerInv1.SetListIndex(-1);
  Click(w.Command3);
  w.Items1.SetListIndex(-1);
  Click(w.Command4);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Lines(w.Items1), lines);
  // "swapitems" carries the eight lines' slots.
  Click(w.Command1);
  EXPECT_TRUE(server.ExpectBytes(Sent("swapitems", {"7", "8", "9", "10", "11", "12", "13", "14"})));
}

TEST_F(PlayerTradeTest, ConfirmCarriesEightSlotsAndCancelOnlyAsks) {
  ScriptedServer server;
  ConnectTo(server);
  Open();
  FrmPlayerTrade& w = Window();
  for (int32_t s : {4, 5, 7}) OfferSlot(s);
  w.Items1.SetListIndex(1);
  Click(w.Command4);
  EXPECT_TRUE(server.ExpectBytes(
      Sent("updatetradeinv", {"1", "4", "Bouclier", "1"}) + Sent("updatetradeinv", {"2", "5", "Potion", "1"}) +
      Sent("updatetradeinv", {"3", "7", "Potion", "1"}) + Sent("updatetradeinv", {"2", "0", ""})));
  Click(w.Command1);
  EXPECT_TRUE(server.ExpectBytes(Sent("swapitems", {"4", "0", "7", "0", "0", "0", "0", "0"})));
  EXPECT_EQ(w.Items1.List(1), "2: <Aucun>");
  Click(w.Command5);
  EXPECT_TRUE(server.ExpectBytes(Sent("qtrade")));
  Click(w.Label1);
  EXPECT_TRUE(server.ExpectBytes(Sent("qtrade")));
  // Asking to leave does not close the window. It stays until the server's own "qtrade" comes in,
  // which the next test dispatches.
  EXPECT_TRUE(w.Visible());
}

TEST_F(PlayerTradeTest, PartnerLinesStateAndEndOfTrade) {
  Open();
  FrmPlayerTrade& w = Window();
  struct Case {
    std::vector<std::string> fields;
    int row;
    std::string line;
  };
  // The rows cover the forms of a partner line: an amount of 0 is left out of the text, spaces
  // around the name are trimmed for display, and a slot of 0 or below frees the line whatever name
  // and amount come with it.
  const std::vector<Case> cases = {{{"2", "5", "Potion", "0"}, 1, "2 : Potion"},
                                   {{"3", "7", " Or ", "250"}, 2, "3 : Or(250)"},
                                   {{"2", "0", "", "0"}, 1, "2: <Aucun>"},
                                   {{"8", "-1", "Arc", "3"}, 7, "8: <Aucun>"}};
  for (const Case& c : cases) {
    Dispatch("updatetradeitem", c.fields);
    EXPECT_EQ(w.Items2.List(c.row), c.line);
  }
  // The table keeps the name as it arrived, with its spaces; the trimming seen above is done for
  // the list text alone.
  EXPECT_EQ(PartnerTradeOffers[3].Name, " Or ");
  EXPECT_EQ(PartnerTradeOffers[3].InvSlot, 7);
  EXPECT_EQ(PartnerTradeOffers[3].Amount, 250);

  // The state is rounded before it is compared with 1: 1.4 becomes 1 and counts as accepted, 0.5
  // becomes 0 and does not. A 2 is not accepted either, so the test is for exactly 1 and not for
  // anything above 0.
  const std::vector<std::pair<std::string, bool>> states = {
      {"1", true}, {"0", false}, {"1.4", true}, {"0.5", false}, {"2", false}};
  for (const auto& [state, accepted] : states) {
    Dispatch("trading", {state});
    EXPECT_EQ(w.Etat.Caption(), accepted ? "Accepter" : "En cours...") << state;
    EXPECT_EQ(w.Etat.ForeColor(), accepted ? platform::RGB(0, 255, 0) : platform::vbBlack) << state;
  }

  // An offer of our own is put up first so that the end of the trade has an entry to clear on both
  // sides. No server is connected here, yet the line is filled.
  OfferSlot(4);
  Dispatch("qtrade");
  EXPECT_FALSE(w.Visible());
  EXPECT_TRUE(platform::FormIsLoaded<FrmPlayerTrade>());
  EXPECT_EQ(w.Etat.Caption(), "Refuser");
  EXPECT_EQ(w.Etat.ForeColor(), platform::RGB(255, 0, 0));
  EXPECT_EQ(MyTradeOffers[1].InvSlot, 0);
  EXPECT_EQ(PartnerTradeOffers[3].InvSlot, 0);
  EXPECT_EQ(w.Items1.List(0), "1 : Bouclier(1)");  // the lines stay until the next trade
  // The slot is emptied between the two trades, so the last check shows that opening reads the
  // inventory again.
  Holds(4, 0);
  Open();
  EXPECT_EQ(Lines(w.Items1), FreeLines());
  EXPECT_EQ(Lines(w.Items2), FreeLines());
  EXPECT_EQ(w.PlayerInv1.List(3), "<Aucun>");
}

TEST_F(PlayerTradeTest, HostilePartnerLinesLeaveTheClientRunning) {
  // Before any trade: the window is made, hidden, with its eight lines.
  Dispatch("updatetradeitem", {"4", "2", "Epee", "1"});
  ASSERT_TRUE(platform::FormIsLoaded<FrmPlayerTrade>());
  EXPECT_FALSE(Window().Visible());
  EXPECT_EQ(Window().Items2.List(3), "4 : Epee(1)");
  // The window's first load emptied the tables before the line was stored:
  // the table holds what the list shows.
  EXPECT_EQ(PartnerTradeOffers[4].InvSlot, 2);
  EXPECT_EQ(PartnerTradeOffers[4].Name, "Epee");
  EXPECT_EQ(PartnerTradeOffers[4].Amount, 1);
  EXPECT_TRUE(Boxes().empty());
  // A state for a trade that was never opened is taken quietly as well, because the window already
  // exists at this point.
  Dispatch("trading", {"1"});
  EXPECT_TRUE(Boxes().empty());
  // A line outside 1..8 is the dispatcher's error, nothing stored.
  Dispatch("updatetradeitem", {"9", "2", "Epee", "1"});
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front().title, "Erreur");
}

TEST_F(PlayerTradeTest, AmountBoxThatOutlivesItsTradeSendsNothing) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    const char* what;
    // Runs while the amount box is open and changes what the offer was based on. The answer of 100
    // is valid for the slot as it was, so it is the changed trade, slot or table that must stop
    // the offer.
    std::function<void()> meanwhile;
  };
  const std::vector<Case> cases = {
      {"trade closed and opened again",
       [] {
         Dispatch("qtrade");
         Dispatch("pptrading");
       }},
      {"trade closed", [] { Dispatch("qtrade"); }},
      {"another item in the slot", [this] { Holds(1, 4, 250); }},
      {"tables sized again",
       [] { SizeGameTables(testsupport::Limits({.players = 3, .items = 2, .lastX = 2, .lastY = 2})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectTo(server);
    server.TakeUnread();
    Open();
    // The event is queued before the click, so it is already waiting when the amount box opens and
    // starts handling events.
    platform::PostEvent(c.meanwhile);
    responder->AnswerText("100", 2);
    OfferSlot(1);
    ASSERT_EQ(Boxes().size(), 1u);  // the amount box, and no refusal after it
    EXPECT_TRUE(Boxes()[0].input);
    FrmPlayerTrade& w = Window();
    EXPECT_EQ(Lines(w.Items1), FreeLines());
    EXPECT_EQ(MyTradeOffers[1].InvSlot, 0);
    Click(w.Command5);
    EXPECT_TRUE(server.ExpectBytes(Sent("qtrade")));
    // Run by hand so that the next case starts with full tables, a closed socket and a new
    // responder; the last case leaves tables for two items. After the final round the framework
    // calls TearDown once more, which matches the SetUp here.
    TearDown();
    SetUp();
  }
}
