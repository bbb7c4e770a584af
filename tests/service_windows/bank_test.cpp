// The bank chest: its packets, the boxes, drag and drop between the grids
// with the move throttle, the amount box, the worn slots, the tooltip and
// the close label.
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "service_fixture.h"
#include "service_windows/frmbank.h"
#include "windows/frmTobrel.h"

namespace {

using platform::headless::Click;
using testsupport::CellColour;
using testsupport::ScriptedServer;

constexpr int32_t kGold = 1;   // a currency: stacks
constexpr int32_t kSword = 2;  // a single object
constexpr int32_t kShield = 3;

class BankTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Item(kGold, "Or", 3, ItemCurrency);
    Item(kSword, "Epee", 7);
    Item(kShield, "Bouclier", 11);
    for (InvSlotRecord& s : BankSlots) s = InvSlotRecord{};
    frmTobrel().txtchat.SetText("");
  }
  Frmbank& Bank() { return frmbank(); }
  // The chest as "datacofr" carries it: slot -> (item, amount, durability).
  static std::vector<std::string> Chest(const std::vector<std::vector<int32_t>>& slots) {
    std::vector<std::string> f(90, "0");
    for (const auto& s : slots) {
      for (int i = 0; i < 3; ++i) f[static_cast<size_t>(3 * (s[0] - 1) + i)] = std::to_string(s[1 + i]);
    }
    return f;
  }
  // Opens the bank, lets the first tick allow a move and forgets the
  // opening request.
  void OpenAllowed(ScriptedServer& server) {
    Dispatch("bank");
    ASSERT_TRUE(server.ExpectBytes(Sent("COFFREITEM")));
    Tick();
  }
  void Tick(int64_t ms = 500) {
    clock.Advance(ms);
    platform::DoEvents();
  }
  static void Centre(const platform::PictureBox& box, int32_t& x, int32_t& y) {
    x = box.Left() + 16;
    y = box.Top() + 16;
  }
  // A drag from one box to another (or to a point of the window).
  void Drag(platform::PictureBox& from, int32_t toX, int32_t toY) {
    Frmbank& w = Bank();
    int32_t x = 0, y = 0;
    Centre(from, x, y);
    platform::headless::MouseDown(w, x, y);
    platform::headless::MouseMove(w, (x + toX) / 2, (y + toY) / 2, platform::vbLeftButton);
    platform::headless::MouseMove(w, toX, toY, platform::vbLeftButton);
    platform::headless::MouseUp(w, toX, toY);
  }
  void Drag(platform::PictureBox& from, platform::PictureBox& to) {
    int32_t x = 0, y = 0;
    Centre(to, x, y);
    Drag(from, x, y);
  }
  static std::string AfterMove() { return std::string("COFFREITEM") + '\xED'; }

  platform::FakeClock clock;
};

}  // namespace

TEST_F(BankTest, OpeningAsksForTheChestAndItsContentsAreDrawn) {
  ScriptedServer server;
  ConnectTo(server);
  LoadItemSheet();
  Holds(1, kSword);
  Holds(2, 99);  // outside the item table
  Dispatch("bank");
  Frmbank& w = Bank();
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.Owner(), nullptr);
  EXPECT_EQ(w.Opacity(), 220);
  Dispatch("datacofr", Chest({{1, kGold, 250, 0}, {30, kShield, 1, 40}, {2, 1000, 1, 1}}));
  EXPECT_EQ(BankSlots[1].Amount, 250);
  EXPECT_EQ(BankSlots[30].ItemNum, kShield);
  EXPECT_EQ(BankSlots[30].Durability, 40);
  EXPECT_EQ(w.Picture1[1].Image().GetPixel(16, 16), CellColour(7));
  EXPECT_EQ(w.Picture2[1].Image().GetPixel(16, 16), CellColour(3));
  EXPECT_EQ(w.Picture2[30].Image().GetPixel(0, 0), CellColour(11));
  for (platform::PictureBox* black : {&w.Picture1[2], &w.Picture1[3], &w.Picture2[2], &w.Picture2[3]}) {
    EXPECT_EQ(black->Image().GetPixel(16, 16), platform::MakePixel(0, 0, 0));
  }
  // The grids: inventory box 6 is column 1 of row 1, chest box 7 likewise.
  EXPECT_EQ(w.Picture1[6].Left(), 99);
  EXPECT_EQ(w.Picture1[6].Top(), 133);
  EXPECT_EQ(w.Picture2[7].Left(), 379);
  EXPECT_EQ(w.Picture2[30].Top(), 297);
  EXPECT_TRUE(server.ExpectBytes(std::string("COFFREITEM\0\xED", 12)));
  // A short chest stores nothing and takes the error path.
  ResetBoxes();
  std::vector<std::string> shortChest = Chest({{1, kSword, 1, 1}});
  shortChest.resize(88);
  Dispatch("datacofr", shortChest);
  EXPECT_EQ(BankSlots[1].ItemNum, kGold);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front().title, "Erreur");
}

TEST_F(BankTest, ChestContentsForAClosedWindowLoadItHiddenWhichAsksAgain) {
  ScriptedServer server;
  ConnectTo(server);
  Dispatch("datacofr", Chest({{5, kSword, 1, 3}}));
  ASSERT_TRUE(platform::FormIsLoaded<Frmbank>());
  EXPECT_FALSE(Bank().Visible());
  EXPECT_EQ(BankSlots[5].ItemNum, kSword);
  EXPECT_TRUE(server.ExpectBytes(Sent("COFFREITEM")));
}

TEST_F(BankTest, MovesOfSingleObjectsAndTheThrottle) {
  ScriptedServer server;
  ConnectTo(server);
  Holds(1, kSword, 1, 30);
  Holds(2, kShield, 1, 10);
  Dispatch("bank");
  Dispatch("datacofr", Chest({{4, kShield, 1, 5}}));
  Frmbank& w = Bank();
  Drag(w.Picture1[1], w.Picture2[1]);  // before the first tick: dropped
  Tick(499);
  Drag(w.Picture1[1], w.Picture2[1]);
  Tick(1);
  Drag(w.Picture1[1], w.Picture2[1]);
  Drag(w.Picture1[2], w.Picture2[2]);  // within the same 500 ms: dropped
  Tick();
  Drag(w.Picture2[4], w.Picture1[5]);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(server.ExpectBytes(Sent("COFFREITEM") + Sent("FROMINVTOCOFFRE", {"1", "1", "", "2"}) + AfterMove() +
                                 Sent("FROMCOFFRETOINV", {"4", "5", ""}) + AfterMove()));
  EXPECT_TRUE(server.ExpectNothing(100));
  EXPECT_EQ(w.Shape1.Left(), w.Picture2[4].Left() - 1);
  EXPECT_EQ(w.Shape3.Top(), w.Picture1[5].Top() - 1);
}

TEST_F(BankTest, RefusedMovesKeepTheWornItemAndSendNothing) {
  ScriptedServer server;
  ConnectTo(server);
  Holds(1, kSword, 1, 30);
  Holds(3, kGold, 10);
  SetPlayerWornWeaponSlot(kMe, 1);
  SetPlayerWornHelmetSlot(kMe, 3);
  OpenAllowed(server);
  Dispatch("datacofr", Chest({{1, kSword, 1, 5}, {2, kShield, 1, 5}, {3, kGold, 4, 0}}));
  Frmbank& w = Bank();
  struct Case {
    const char* what;
    platform::PictureBox* from;
    platform::PictureBox* to;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"worn sword on the same single object", &w.Picture1[1], &w.Picture2[1],
       "Il y a déja un objet dans le slot 1 du coffre."_cp},
      {"worn sword on another item", &w.Picture1[1], &w.Picture2[2],
       "Il y a déja un objet dans le slot 2 du coffre."_cp},
      {"gold on a shield", &w.Picture1[3], &w.Picture2[2], "Il y a déja un objet dans le slot 2 du coffre."_cp},
      {"empty inventory slot", &w.Picture1[4], &w.Picture2[5], "Il n'y a Aucun objet dans le slot 4 de l'inventaire."},
      {"empty chest slot", &w.Picture2[6], &w.Picture1[6], "Il n'y a aucun objet dans le slot 6 du coffre."},
      {"shield on the sword", &w.Picture2[2], &w.Picture1[1],
       "Il y a déja un objet dans le slot 1 de l'inventaire."_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetBoxes();
    Drag(*c.from, *c.to);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, c.message);
    EXPECT_EQ(Boxes()[0].title, "Erreur");
    EXPECT_EQ(Boxes()[0].flags & platform::vbCritical, platform::vbCritical);
    EXPECT_TRUE(w.MoveAllowed);
  }
  EXPECT_EQ(GetPlayerWornWeaponSlot(kMe), 1);
  EXPECT_EQ(GetPlayerWornHelmetSlot(kMe), 3);
  EXPECT_TRUE(server.ExpectNothing(100));
  // Into a free slot the sword goes, and only then stops being worn.
  Drag(w.Picture1[1], w.Picture2[9]);
  EXPECT_EQ(GetPlayerWornWeaponSlot(kMe), 0);
  EXPECT_EQ(GetPlayerWornHelmetSlot(kMe), 3);
  EXPECT_TRUE(server.ExpectBytes(Sent("FROMINVTOCOFFRE", {"1", "9", "", "2"}) + AfterMove()));
}

// The amount is checked as the number typed and, once accepted, leaves
// exactly as typed: the server reads it.
TEST_F(BankTest, AmountBoxChecksTheNumberTypedAndSendsItAsTyped) {
  ScriptedServer server;
  ConnectTo(server);
  Holds(2, kGold, 50);
  OpenAllowed(server);
  Dispatch("datacofr", Chest({{3, kGold, 7, 0}}));
  Frmbank& w = Bank();
  struct Case {
    const char* typed;
    const char* sent;     // nullptr: nothing sent
    std::string message;  // empty: no box after the amount box
  };
  const std::vector<Case> cases = {
      {"abc", nullptr, "Entrez un nombre s'il vous plait."},
      {"", nullptr, "Entrez un nombre s'il vous plait."},
      {"12abc", nullptr, "Entrez un nombre s'il vous plait."},
      {"1 2", nullptr, "Entrez un nombre s'il vous plait."},
      {"51", nullptr, "Valeur supérieur au nombre d'objet."_cp},
      {"50.4", nullptr, "Valeur supérieur au nombre d'objet."_cp},  // above what is held, as typed
      {"1e12", nullptr, "Valeur supérieur au nombre d'objet."_cp},
      {"0", nullptr, ""},
      {"-4", nullptr, ""},
      {"-0.5", nullptr, ""},
      {"0.4", "0.4", ""},  // above 0 as typed
      {" 12 ", " 12 ", ""},
      {" 12.5 ", " 12.5 ", ""},
      {"+050", "+050", ""},
      {"50", "50", ""},  // exactly what is held
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ResetBoxes();
    responder->AnswerText(c.typed);
    Drag(w.Picture1[2], w.Picture2[3]);
    ASSERT_GE(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].input);
    EXPECT_EQ(Boxes()[0].prompt, "Combiens d'objet(s) voulez-vous métre dans le coffre?"_cp);
    EXPECT_EQ(Boxes()[0].title, "Demande");
    EXPECT_EQ(Boxes()[0].defaultText, "");
    if (c.message.empty()) {
      EXPECT_EQ(Boxes().size(), 1u);
    } else {
      ASSERT_EQ(Boxes().size(), 2u);
      EXPECT_EQ(Boxes()[1].prompt, c.message);
    }
    if (c.sent != nullptr) {
      expected += Sent("FROMINVTOCOFFRE", {"2", "3", c.sent, "1"}) + AfterMove();
      Tick();
    }
  }
  // Out of the chest: its own texts, the chest's amount as the bound.
  ResetBoxes();
  responder->AnswerText("8");
  Drag(w.Picture2[3], w.Picture1[2]);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].prompt, "Combiens d'objet(s) voulez-vous mettre dans le coffre ?");
  EXPECT_EQ(Boxes()[1].prompt, "Valeur supérieur au nombre d'objets ."_cp);
  responder->AnswerText(" 07 ");
  Drag(w.Picture2[3], w.Picture1[2]);
  expected += Sent("FROMCOFFRETOINV", {"3", "2", " 07 "}) + AfterMove();
  EXPECT_TRUE(server.ExpectBytes(expected));
}

TEST_F(BankTest, AnAnswerAfterTheChestChangedUnderTheBoxIsCheckedAgain) {
  ScriptedServer server;
  ConnectTo(server);
  Holds(2, kGold, 50);
  Holds(5, kGold, 50);
  SetPlayerWornShieldSlot(kMe, 2);
  OpenAllowed(server);
  Frmbank& w = Bank();
  // While the box is open a "datacofr" fills the target slot.
  platform::PostEvent([] { Dispatch("datacofr", BankTest::Chest({{4, kShield, 1, 1}})); });
  platform::headless::DialogAnswer answer;
  answer.result = platform::vbOK;
  answer.setText = true;
  answer.text = "10";
  answer.pumpsFirst = 1;
  responder->Add(answer);
  Drag(w.Picture1[2], w.Picture2[4]);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].prompt, "Il y a déja un objet dans le slot 4 du coffre."_cp);
  EXPECT_EQ(GetPlayerWornShieldSlot(kMe), 2);
  // The inventory slot emptied under the box: refused as empty.
  ResetBoxes();
  answer.text = "3";
  responder->Add(answer);
  platform::PostEvent([this] { Holds(5, 0, 0); });
  Drag(w.Picture1[5], w.Picture2[6]);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].prompt, "Il n'y a Aucun objet dans le slot 5 de l'inventaire.");
  EXPECT_TRUE(server.ExpectNothing(100));
}

TEST_F(BankTest, DragsThatEndElsewhereMoveNothingAndTheNextDragStartsAfresh) {
  ScriptedServer server;
  ConnectTo(server);
  Holds(3, kSword, 1, 5);
  OpenAllowed(server);
  Dispatch("datacofr", Chest({{2, kShield, 1, 5}}));
  Frmbank& w = Bank();
  int32_t endings = 0;
  auto endOf = w.Picture2[2].OnEndDrag;
  w.Picture2[2].OnEndDrag = [&, endOf] {
    ++endings;
    endOf();
  };
  Drag(w.Picture2[2], -20, 40);  // released outside the window
  EXPECT_EQ(endings, 1);
  EXPECT_FALSE(w.DragFromChest);
  Drag(w.Picture2[2], w.OK.Left() + 5, w.OK.Top() + 5);  // on another control
  Drag(w.Picture2[2], 300, 20);                          // on the background
  EXPECT_EQ(endings, 3);
  // Within one grid nothing moves.
  Drag(w.Picture1[3], w.Picture1[4]);
  Drag(w.Picture2[2], w.Picture2[5]);
  EXPECT_FALSE(w.DragFromInv || w.DragFromChest);
  EXPECT_TRUE(server.ExpectNothing(100));
  EXPECT_TRUE(Boxes().empty());
  // The next drag records its own origin: chest 2 into inventory 7.
  Drag(w.Picture2[2], w.Picture1[7]);
  EXPECT_TRUE(server.ExpectBytes(Sent("FROMCOFFRETOINV", {"2", "7", ""}) + AfterMove()));
}

// The box being dragged shows as an outline of its size under the pointer,
// over the other boxes, until the drag ends.
TEST_F(BankTest, ADraggedBoxShowsItsOutlineUnderThePointerUntilTheDragEnds) {
  ScriptedServer server;
  ConnectTo(server);
  Holds(3, kSword, 1, 5);
  OpenAllowed(server);
  Frmbank& w = Bank();
  int32_t x = 0, y = 0;
  Centre(w.Picture1[3], x, y);
  platform::headless::MouseDown(w, x, y);
  int32_t tx = 0, ty = 0;
  Centre(w.Picture2[8], tx, ty);
  tx += 5;  // off the box's own place
  ty += 3;
  platform::headless::MouseMove(w, tx, ty, platform::vbLeftButton);
  const platform::Surface dragging = w.Render().Clone();
  platform::headless::MouseUp(w, -20, 40);  // outside the window: nothing moves
  const platform::Surface after = w.Render().Clone();
  // Grabbed at its centre: a 32 x 32 border centred on the pointer.
  const int32_t t = platform::input::kDragOutlineThickness;
  const int32_t left = tx - 16, top = ty - 16;
  int64_t wrong = 0;
  for (int32_t py = 0; py < w.Height(); ++py) {
    for (int32_t px = 0; px < w.Width(); ++px) {
      const bool inBox = px >= left && px < left + 32 && py >= top && py < top + 32;
      const bool inInner = px >= left + t && px < left + 32 - t && py >= top + t && py < top + 32 - t;
      const bool differs = dragging.GetPixel(px, py) != after.GetPixel(px, py);
      if (differs != (inBox && !inInner)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(dragging.GetPixel(left, top), platform::MakePixel(255, 255, 255));  // the empty black box inverted
  EXPECT_EQ(after.GetPixel(left, top), platform::MakePixel(0, 0, 0));
  EXPECT_FALSE(w.DragFromInv || w.DragFromChest);
  EXPECT_TRUE(server.ExpectNothing(100));
}

TEST_F(BankTest, UnknownItemsAreSingleObjectsWithoutName) {
  ScriptedServer server;
  ConnectTo(server);
  Holds(1, kGold, 5);
  OpenAllowed(server);
  Dispatch("datacofr", Chest({{1, 99, 5, 0}, {2, -3, 1, 1}}));
  Frmbank& w = Bank();
  // Its tooltip names nothing; a negative number shows no tooltip.
  platform::headless::MouseMove(w, w.Picture2[1].Left() + 3, w.Picture2[1].Top() + 3);
  EXPECT_TRUE(w.picture3.Visible());
  EXPECT_EQ(w.nom.Caption(), "Nom : ");
  w.picture3.SetVisible(false);
  platform::headless::MouseMove(w, w.Picture2[2].Left() + 3, w.Picture2[2].Top() + 3);
  EXPECT_FALSE(w.picture3.Visible());
  // Taken out without an amount box: the server decides how many.
  Drag(w.Picture2[1], w.Picture1[4]);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(server.ExpectBytes(Sent("FROMCOFFRETOINV", {"1", "4", ""}) + AfterMove()));
}

TEST_F(BankTest, TooltipShowsTheItemUnderThePointerUntilTheBackgroundHidesIt) {
  Holds(6, kSword, 0, 0);
  Dispatch("bank");
  Dispatch("datacofr", Chest({{8, kShield, 3, 12}}));
  Frmbank& w = Bank();
  platform::headless::MouseMove(w, w.Picture1[6].Left() + 5, w.Picture1[6].Top() + 5);
  ASSERT_TRUE(w.picture3.Visible());
  EXPECT_EQ(w.picture3.Left(), w.Picture1[6].Left() - 40);
  EXPECT_EQ(w.picture3.Top(), w.Picture1[6].Top() + 32);
  EXPECT_EQ(w.nom.Caption(), "Nom : Epee");
  EXPECT_EQ(w.nb.Caption(), "Nombre : 1");
  EXPECT_EQ(w.dur.Caption(), "Durabilité : Ind."_cp);
  platform::headless::MouseMove(w, w.Picture2[8].Left() + 5, w.Picture2[8].Top() + 5);
  EXPECT_EQ(w.picture3.Left(), w.Picture2[8].Left() - 89);
  EXPECT_EQ(w.nom.Caption(), "Nom : Bouclier");
  EXPECT_EQ(w.nb.Caption(), "Nombre : 3");
  EXPECT_EQ(w.dur.Caption(), "Durabilité : 12"_cp);
  // An empty box leaves it; the background hides it.
  platform::headless::MouseMove(w, w.Picture1[1].Left() + 5, w.Picture1[1].Top() + 5);
  EXPECT_TRUE(w.picture3.Visible());
  platform::headless::MouseMove(w, 300, 20);
  EXPECT_FALSE(w.picture3.Visible());
}

// Over any box of either grid, with a name longer than the tooltip: the
// tooltip is drawn above the boxes, stays inside the window, keeps every
// line inside itself and never covers the box it describes.
TEST_F(BankTest, TooltipStaysInTheWindowAboveTheBoxesAndOffTheBoxItDescribes) {
  Item(kSword, "Lame des anciens rois du Nord", 7);
  for (int32_t s = 1; s <= 24; ++s) Holds(s, kSword, 1, 0);
  std::vector<std::vector<int32_t>> chest;
  for (int32_t s = 1; s <= 30; ++s) chest.push_back({s, kSword, 1, 10});
  Dispatch("bank");
  Dispatch("datacofr", Chest(chest));
  Frmbank& w = Bank();
  const auto inside = [](const platform::Widget& inner, int32_t width, int32_t height) {
    return inner.Left() >= 0 && inner.Top() >= 0 && inner.Left() + inner.Width() <= width &&
           inner.Top() + inner.Height() <= height;
  };
  for (const bool inChest : {false, true}) {
    for (int32_t k = 1; k <= (inChest ? 30 : 24); ++k) {
      SCOPED_TRACE((inChest ? "chest box " : "inventory box ") + std::to_string(k));
      const platform::PictureBox& box = inChest ? w.Picture2[k] : w.Picture1[k];
      platform::headless::MouseMove(w, box.Left() + 5, box.Top() + 5);
      const platform::PictureBox& tip = w.picture3;
      ASSERT_TRUE(tip.Visible());
      EXPECT_EQ(w.Children().back(), &tip);
      EXPECT_TRUE(inside(tip, w.Width(), w.Height()));
      for (const platform::Label* line : {&w.nom, &w.nb, &w.dur}) {
        EXPECT_TRUE(inside(*line, tip.Width(), tip.Height())) << line->Name();
      }
      const bool apart = tip.Left() >= box.Left() + box.Width() || tip.Left() + tip.Width() <= box.Left() ||
                         tip.Top() >= box.Top() + box.Height() || tip.Top() + tip.Height() <= box.Top();
      EXPECT_TRUE(apart);
    }
  }
}

TEST_F(BankTest, OkSaysTheChestIsSavedAndCloses) {
  ScriptedServer server;
  ConnectTo(server);
  frmTobrel().txtQ.SetVisible(true);
  Dispatch("bank");
  Click(Bank().OK);
  EXPECT_FALSE(platform::FormIsLoaded<Frmbank>());
  EXPECT_FALSE(frmTobrel().txtQ.Visible());
  EXPECT_NE(frmTobrel().txtchat.Text().find("L'inventaire de votre coffre est enregistré."_cp), std::string::npos);
  // Opening again asks again.
  Dispatch("bank");
  EXPECT_TRUE(server.ExpectBytes(Sent("COFFREITEM") + Sent("COFFREITEM")));
  EXPECT_TRUE(server.ExpectNothing(100));
}
