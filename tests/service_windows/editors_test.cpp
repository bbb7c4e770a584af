// The staff editors: the index list and its edit request, the NPC editor and
// the craft editor with their packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_fixture.h"
#include "service_windows/frmCraft.h"
#include "service_windows/frmIndex.h"
#include "service_windows/frmNpcEditor.h"
#include "service_windows/frmStoreCraft.h"
#include "support/game_limits.h"
#include "support/scripted_server.h"

using testsupport::ScriptedServer;

namespace {

// The 48 fields of an "editnpc" (and of a "SAVENPC").
struct NpcFields {
  // Tests name a field by its 1-based place in the packet, while this vector counts from 0: field
  // 16, the behaviour number, is f[15]. The same offset holds for what a test reads back, so
  // sent[15] is that number again.
  std::vector<std::string> f;
  // All 48 fields start as "0", so what is not set below (the two flags, fields 17 and 18, and the
  // ten drops, fields 19 to 48) stays at zero. That adds up as 18 + 10 * 3 = 48.
  explicit NpcFields(int32_t n) : f(48, "0") {
    f[0] = std::to_string(n);
    f[1] = "Garde du port";
    f[2] = "Bonjour";
    f[3] = "12";    // sprite
    f[4] = "30";    // respawn
    f[5] = "0";     // behaviour
    f[6] = "5";     // range
    f[7] = "100";   // strength
    f[8] = "50";    // defence
    f[9] = "7";     // speed
    f[10] = "8";    // magic
    f[11] = "1";    // large sprite
    f[12] = "250";  // max hp
    f[13] = "40";   // exp
    f[14] = "0";    // spawn period
    f[15] = "2";    // behaviour number
  }
  // Takes the 1-based field number and subtracts 1, so 1 is the lowest valid argument; 0 would
  // wrap around in the cast to size_t. It returns the object itself, which lets a case be built as
  // one chained expression.
  NpcFields& Set(int field, std::string v) {
    f[static_cast<size_t>(field - 1)] = std::move(v);
    return *this;
  }
  // Drop k: chance, item, value (fields 16 + 3k ..).
  NpcFields& Drop(int k, int chance, int item, int value) {
    // Drops count from 1. Drop 1 lands in fields 19, 20 and 21, drop 10 in 46, 47 and 48, the last
    // three of the packet.
    Set(16 + 3 * k, std::to_string(chance));
    Set(17 + 3 * k, std::to_string(item));
    return Set(18 + 3 * k, std::to_string(value));
  }
  // The fields go straight to Dispatch, as if the server had just sent them, so opening an editor
  // needs no connection. Tests connect a ScriptedServer when they check what the editor sends.
  void Send() const { Dispatch("editnpc", f); }
};

// The 29 fields of an "editcraft" (and of a "SAVECRAFT").
struct CraftFields {
  std::vector<std::string> f;
  // Nine leading fields and ten pairs of item and quantity make 29. The count in field 7 stays "0"
  // unless a test sets it: Ingredient() fills a slot but does not raise the count.
  explicit CraftFields(int32_t c) : f(29, "0") {
    f[0] = std::to_string(c);
    f[1] = "Potion";
    f[2] = "5";  // level
    f[3] = "2";  // result item
    f[4] = "3";  // quantity
    f[5] = "Soigne";
    f[6] = "0";  // count
    f[7] = "1";  // shown
    f[8] = "0";  // only map
  }
  CraftFields& Set(int field, std::string v) {
    f[static_cast<size_t>(field - 1)] = std::move(v);
    return *this;
  }
  CraftFields& Ingredient(int i, int item, int quantity) {
    // Ingredient 1 takes fields 10 and 11, ingredient 10 takes 28 and 29.
    Set(8 + 2 * i, std::to_string(item));
    return Set(9 + 2 * i, std::to_string(quantity));
  }
  void Send() const { Dispatch("editcraft", f); }
};

// Every field of a record, in one text: equal texts, equal records.
std::string Bytes(const NpcRecord& n) {
  // Takes all 20 characters of the fixed-width name, padding included, so two names that only look
  // alike when trimmed still compare as different.
  std::string s = std::string(n.Name.Data(), 20) + "|" + n.TalkText;
  // The members are widened to int64_t so that fields of different widths fit one list. The braces
  // refuse a narrowing conversion at compile time.
  for (int64_t v : {int64_t{n.Sprite}, int64_t{n.RespawnSeconds}, int64_t{n.Behaviour}, int64_t{n.Range},
                    int64_t{n.Strength}, int64_t{n.Defence}, int64_t{n.Speed}, int64_t{n.Magic}, int64_t{n.LargeSprite},
                    int64_t{n.MaxHp}, int64_t{n.ExpGiven}, int64_t{n.SpawnPeriod}, int64_t{n.BehaviourNumber},
                    int64_t{n.Invincible}, int64_t{n.Flying}})
    s += "|" + std::to_string(v);
  // Drops are indexed from 1, as in the packet, so the loop runs up to and including NpcDropCount.
  for (int k = 1; k <= NpcDropCount; ++k)
    s += "|" + std::to_string(n.Drops[k].Chance) + "," + std::to_string(n.Drops[k].ItemNum) + "," +
         std::to_string(n.Drops[k].ItemValue);
  return s;
}

std::string Bytes(const CraftRecord& c) {
  std::string s = std::string(c.Name.Data(), 20) + "|" + c.Description;
  for (int64_t v : {int64_t{c.LevelRequired}, int64_t{c.ResultItem}, int64_t{c.ResultQuantity},
                    int64_t{c.IngredientCount}, int64_t{c.ShownInShop}, int64_t{c.OnlyMap}})
    s += "|" + std::to_string(v);
  for (int i = 1; i <= CraftIngredientSlots; ++i)
    s += "|" + std::to_string(c.IngredientItem[i]) + "x" + std::to_string(c.IngredientQuantity[i]);
  return s;
}

// What the NPC editor shows, control by control.
std::string Controls(FrmNpcEditor& w) {
  std::string s;
  auto add = [&s](const std::string& v) { s += v + "|"; };
  // These are text boxes, the ones named scrl too: strength and defence are typed, not scrolled.
  // They are therefore read by Text() and not by range and value.
  for (platform::TextBox* t :
       {&w.txtName, &w.txtAttackSay, &w.scrlSTR, &w.scrlDEF, &w.StartHP, &w.ExpGive, &w.txtSpawnSecs, &w.txtChance})
    add(t->Text());
  // The casts to the common base give the list a single element type. Range and value are both
  // recorded, because a bar left with the previous record's maximum would otherwise go unnoticed
  // while its value happened to be right.
  for (platform::ScrollBar* b :
       {static_cast<platform::ScrollBar*>(&w.scrlSprite), static_cast<platform::ScrollBar*>(&w.scrlRange),
        static_cast<platform::ScrollBar*>(&w.scrlSPEED), static_cast<platform::ScrollBar*>(&w.scrlMAGI),
        static_cast<platform::ScrollBar*>(&w.quetenum), static_cast<platform::ScrollBar*>(&w.scrlDropItem),
        static_cast<platform::ScrollBar*>(&w.scrlNum), static_cast<platform::ScrollBar*>(&w.scrlValue)})
    add(std::to_string(b->Min()) + ".." + std::to_string(b->Max()) + "=" + std::to_string(b->Value()));
  for (platform::CheckBox* c : {&w.invi, &w.vol, &w.chkDay, &w.chkNight}) add(std::to_string(c->Value()));
  add(std::to_string(w.cmbBehavior.ListIndex()));
  // The enabled and visible states print as 1 or 0. They belong in the text because invincibility
  // disables the hit points and some behaviours hide the number bar.
  add(std::to_string(w.StartHP.Enabled()) + std::to_string(w.quetenum.Visible()) + w.Label20.Caption());
  for (platform::Label* l : {&w.lblSprite, &w.lblRange, &w.lblSTR, &w.lblDEF, &w.lblSPEED, &w.lblMAGI, &w.lblStartHP,
                             &w.lblExpGiven, &w.lblDropItem, &w.lblNum, &w.lblItemName, &w.lblValue})
    add(l->Caption());
  return s;
}

std::string Controls(FrmCraft& w) {
  std::string s;
  auto add = [&s](const std::string& v) { s += v + "|"; };
  add(w.txtName.Text());
  add(w.txtDesc.Text());
  add(w.txtMap.Text() + std::to_string(w.txtMap.Visible()) + std::to_string(w.lblNoMap.Visible()));
  add(std::to_string(w.Quant.Value()) + "," + std::to_string(w.LevelReq.Value()));
  add(std::to_string(w.CheckActive.Value()) + std::to_string(w.CheckMap.Value()));
  add(w.Label10.Caption() + w.lblLevel.Caption() + w.lblQuant.Caption() + w.QuantReq.Text());
  // Rows of all three parallel lists are added, the item numbers and quantities as well as the
  // readable text, so a leftover row in any of them changes the result.
  for (platform::ListBox* l : {&w.listIngredient, &w.listIdItem, &w.listQuantReq})
    for (int32_t r = 0; r < l->ListCount(); ++r) add(l->List(r));
  return s;
}

// Shared setup for the editor tests. It sizes the tables so that each limit can be hit with small
// numbers: two NPCs, ten items, four quests and eight crafts. The expected maximums and refusals
// in the tests depend on these sizes.
class EditorTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Room for the crafts the shop moves to, and two NPCs.
    GameLimits limits = TableLimits();
    // The quest giver's number bar ends here: tests expect a maximum of 4 and a refusal for quest
    // 9.
    limits.MaxQuests = 4;
    limits.MaxCrafts = 8;
    // The limits must be changed before this call, and the items named after it, because it sizes
    // the tables the names are written to.
    SizeGameTables(limits);
    for (int i = 1; i <= kItems; ++i) Item(i, "Objet" + std::to_string(i));
  }
  // Searches all boxes recorded since the last ResetBoxes, not just the first, because a question
  // may come before the success message. Without a reset, a success from an earlier round would
  // count as well.
  bool SuccessShown(const std::string& text) const {
    for (const auto& b : Boxes())
      if (b.prompt == text) return true;
    return false;
  }
  bool AnyBox() const { return !Boxes().empty(); }
};

// --- The index list ---------------------------------------------------------------

TEST_F(EditorTest, IndexListHasOneRowPerNameFromField2ToTheLastIndex) {
  struct Case {
    std::vector<std::string> fields;
    std::vector<std::string> rows;
  };
  // Field 1 is one more than the last index, so "4" announces three names in fields 2 to 4, and
  // "1" announces none even though a field follows. Names are trimmed before the row number is put
  // in front.
  const std::vector<Case> cases = {
      {{"4", " Loup ", "Ours", "  Rat"}, {"1 : Loup", "2 : Ours", "3 : Rat"}},
      {{"1", "ignored"}, {}},
      {{"0"}, {}},
  };
  for (const char* name : {"017", "018"}) {
    for (const Case& c : cases) {
      // The extra row must be gone after the answer, even when the answer lists nothing; this
      // shows that the list is emptied before it is filled.
      frmIndex().IstIndex.AddItem("stale");
      Dispatch(name, c.fields);
      std::vector<std::string> rows;
      for (int32_t r = 0; r < frmIndex().IstIndex.ListCount(); ++r) rows.push_back(frmIndex().IstIndex.List(r));
      EXPECT_EQ(rows, c.rows) << name << " " << c.fields[0];
    }
  }
  EXPECT_TRUE(endCodes.empty());
  EXPECT_FALSE(frmIndex().Visible());  // created hidden by the answer
  // Dispatching the answers alone never chose a kind of list. ShowIndexList does that, and the
  // edit request sends nothing while the caption reads "n/a".
  EXPECT_EQ(frmIndex().LabEditChoose.Caption(), "n/a");
}

// Follows one list of each kind from its opening request through the answer to the edit request,
// and compares raw bytes because the point is the framing. The button handler and
// RequestEditSelectedIndexEntry are both used to trigger the request.
TEST_F(EditorTest, EditRequestIsNameSeparatorNumberEndWithoutClosingSeparator) {
  ScriptedServer server;
  ConnectTo(server);
  ShowIndexList(IndexListKind::NpcList);
  EXPECT_TRUE(server.ExpectBytes(Sent("023")));
  EXPECT_EQ(frmIndex().Command1.Caption(), "Modifier PNJ");
  Dispatch("017", {"4", "A", "B", "C"});
  // Rows count from 0 and entries from 1: row 2 is the third NPC, so the request carries "3".
  frmIndex().IstIndex.SetListIndex(2);
  frmIndex().Command1.OnClick();
  // The zero byte is appended as a single char, since a string literal holding it would be cut
  // there. The end byte follows the number directly, with no separator between them.
  EXPECT_TRUE(server.ExpectBytes(std::string("EDITNPC") + '\0' + "3" + '\xED'));

  ShowIndexList(IndexListKind::CraftList);
  EXPECT_TRUE(server.ExpectBytes(Sent("024")));
  EXPECT_EQ(frmIndex().Command1.Caption(), "Modifier craft");
  Dispatch("018", {"3", "X", "Y"});
  frmIndex().IstIndex.SetListIndex(0);
  RequestEditSelectedIndexEntry();
  EXPECT_TRUE(server.ExpectBytes(std::string("EDITCRAFT") + '\0' + "1" + '\xED'));
  // Asking for an entry does not close the list; the window is still loaded after the request.
  EXPECT_TRUE(frmIndex().IsLoaded());

  // No row chosen, or a list of neither kind: nothing leaves.
  frmIndex().IstIndex.SetListIndex(-1);
  RequestEditSelectedIndexEntry();
  frmIndex().IstIndex.SetListIndex(1);
  frmIndex().LabEditChoose.SetCaption("n/a");
  RequestEditSelectedIndexEntry();
  // One check covers both attempts above: the one with no row chosen and the one with no kind of
  // list.
  EXPECT_TRUE(server.ExpectNothing());
}

// --- The NPC editor ------------------------------------------------------------------

TEST_F(EditorTest, NpcEditorShowsTheSameForAFreshEditorAndOneOpenOnAnotherRecord) {
  struct Case {
    const char* what;
    NpcFields fields;
  };
  // Each case drives a different branch of the fill: invincible and 0 hit points set the hit point
  // box, the spawn period sets the two tick boxes, and the behaviour decides the number bar's
  // range, caption and visibility.
  const std::vector<Case> cases = {
      {"plain", NpcFields(1).Drop(1, 10, 5, 3).Drop(3, 4, 6, 9)},
      {"invincible", NpcFields(1).Set(17, "1").Set(13, "80")},
      {"day only, flying", NpcFields(1).Set(15, "1").Set(18, "-1")},
      {"night only", NpcFields(1).Set(15, "2")},
      {"shopkeeper number 0", NpcFields(1).Set(6, "3").Set(16, "0")},
      {"friendly", NpcFields(1).Set(6, "2").Set(16, "-4")},
      {"name, no hit points", NpcFields(1).Set(13, "0")},
      {"no name, no hit points", NpcFields(1).Set(2, "   ").Set(13, "0")},
  };
  // The other record moves everything a fill could leave behind.
  const NpcFields other =
      NpcFields(2).Set(17, "1").Set(18, "1").Set(15, "2").Set(6, "5").Set(16, "4").Drop(1, 1, 1, 1).Drop(3, 7, 8, 9);
  // Each case is opened twice, first in a newly created window and then over a window showing NPC
  // 2. Equal texts for controls and record mean that nothing of the previous NPC survives the
  // second fill.
  for (const Case& c : cases) {
    if (platform::FormIsLoaded<FrmNpcEditor>()) frmNpcEditor().Unload();
    c.fields.Send();
    const std::string freshControls = Controls(frmNpcEditor());
    const std::string freshRecord = Bytes(Npcs[1]);

    other.Send();
    // Moves the drop controls to the third drop of NPC 2 before the next fill. The drop controls
    // write into the chosen drop as they change, so a fill that set them too early would overwrite
    // that drop, whose item must still be 8.
    frmNpcEditor().scrlDropItem.SetValue(3);
    c.fields.Send();
    EXPECT_EQ(Controls(frmNpcEditor()), freshControls) << c.what;
    EXPECT_EQ(Bytes(Npcs[1]), freshRecord) << c.what;
    EXPECT_EQ(Npcs[2].Drops[3].ItemNum, 8) << c.what << ": the fill wrote into another drop";
    EXPECT_EQ(EditorNpcIndex, 1);
    EXPECT_TRUE(frmNpcEditor().Visible());
  }
  EXPECT_TRUE(endCodes.empty());
  EXPECT_FALSE(AnyBox());
}

// Checks single values the fill derives from the record, where the test before only compares two
// fills with each other. The hit point box is the least direct: it depends on the name and the
// invincible flag as well as on the received maximum.
TEST_F(EditorTest, NpcEditorFillFollowsTheRecord) {
  NpcFields(1).Drop(1, 10, 5, 3).Send();
  FrmNpcEditor& w = frmNpcEditor();
  EXPECT_EQ(w.txtName.Text(), "Garde du port");
  EXPECT_EQ(w.StartHP.Text(), "250");
  // Drop 1 was sent as chance 10, item 5, value 3. The window starts on that drop, so its chance
  // and item show at once, with the item's name taken from the table filled in SetUp.
  EXPECT_EQ(w.txtChance.Text(), "10");
  EXPECT_EQ(w.scrlNum.Value(), 5);
  EXPECT_EQ(w.scrlNum.Max(), kItems);
  EXPECT_EQ(w.lblItemName.Caption(), "Objet5");
  // With behaviour 0 the number is a weapon type and the bar ends at 11. The same bar gets another
  // range and caption for a shopkeeper further down.
  EXPECT_EQ(w.quetenum.Max(), 11);
  EXPECT_EQ(w.Label20.Caption(), "Type d'Arme:");

  // A named NPC with 0 hit points is shown with 1. Without a name the 0 stays, and an invincible
  // NPC shows 0 in a disabled box whatever maximum was received, here 250.
  NpcFields(1).Set(13, "0").Send();
  EXPECT_EQ(frmNpcEditor().StartHP.Text(), "1");
  NpcFields(1).Set(2, "").Set(13, "0").Send();
  EXPECT_EQ(frmNpcEditor().StartHP.Text(), "0");
  NpcFields(1).Set(17, "1").Send();
  EXPECT_EQ(frmNpcEditor().StartHP.Text(), "0");
  EXPECT_FALSE(frmNpcEditor().StartHP.Enabled());

  // The behaviour number is brought into its bar and kept in the record.
  NpcFields(1).Set(6, "0").Set(16, "-3").Send();
  EXPECT_EQ(frmNpcEditor().quetenum.Value(), 0);
  EXPECT_EQ(Npcs[1].BehaviourNumber, 0);
  NpcFields(1).Set(6, "3").Set(16, "0").Send();
  // A shopkeeper's number starts at 1, so the received 0 becomes 1, while for behaviour 0 a
  // received -3 becomes 0.
  EXPECT_EQ(frmNpcEditor().quetenum.Value(), 1);
  EXPECT_EQ(frmNpcEditor().quetenum.Max(), kShops);
  EXPECT_EQ(frmNpcEditor().Label20.Caption(), "Magasin:");
  frmNpcEditor().cmdCancel.OnClick();
  // Cancel does not bring back the received 0: the fill has already stored the 1 in the record.
  EXPECT_EQ(Npcs[1].BehaviourNumber, 1);
}

// The fill brings the behaviour number to what its row takes: rows 0 and 1
// no negative number, every other row nothing below 1, the rows whose bar is
// hidden too. The record keeps the number so brought, and "Ok" saves it.
TEST_F(EditorTest, BehaviourNumberIsClampedByRowKeptAndSaved) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    int behaviour;
    int received;
    int kept;
    bool barShown;
  };
  // The rows read as behaviour, number received, number kept, bar shown. Behaviours 2 and 4 hide
  // the bar yet follow the same lower limit: -5 becomes 1, and 3 stays 3.
  const std::vector<Case> cases = {
      {0, -3, 0, true}, {1, 0, 0, true},  {1, 7, 7, true},     {2, 0, 1, false}, {2, -5, 1, false},
      {2, 3, 3, false}, {4, 0, 1, false}, {4, -5, 1, false},   {4, 2, 2, false}, {3, 0, 1, true},
      {5, -1, 1, true}, {6, 0, 1, true},  {6, 255, 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("behaviour " + std::to_string(c.behaviour) + " number " + std::to_string(c.received));
    NpcFields(1).Set(6, std::to_string(c.behaviour)).Set(16, std::to_string(c.received)).Send();
    ASSERT_TRUE(platform::FormIsLoaded<FrmNpcEditor>());
    // Checked before "Ok", so the record must hold the new number from the fill alone.
    EXPECT_EQ(Npcs[1].BehaviourNumber, c.kept);
    EXPECT_EQ(frmNpcEditor().quetenum.Value(), c.kept);
    EXPECT_EQ(frmNpcEditor().quetenum.Visible(), c.barShown);
    // Clears the success box of the round before, which would otherwise satisfy the SuccessShown
    // check at the end of this one.
    ResetBoxes();
    frmNpcEditor().cmdOk.OnClick();
    const std::vector<std::string> sent = server.ExpectPacket("SAVENPC");
    ASSERT_EQ(sent.size(), 48u);
    EXPECT_EQ(sent[15], std::to_string(c.kept));
    EXPECT_TRUE(SuccessShown(npc_editor_text::Saved()));
  }
  EXPECT_TRUE(endCodes.empty());
}

// The no-hit-points question reads the hit points as typed; the record
// takes them as a whole number.
TEST_F(EditorTest, NoHitPointsQuestionReadsTheValueAsTyped) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    const char* typed;
    bool asks;
    const char* saved;
  };
  // "-0.4" asks although it is saved as 0, and "0.4" does not ask although it is saved as 0 too:
  // the decision is made before rounding. "0.6" is saved as 1, so the record takes the nearest
  // whole number.
  const std::vector<Case> cases = {
      {"0", true, "0"},    {"-1", true, "-1"},  {"-0.4", true, "0"}, {" 0 ", true, "0"},
      {"0.4", false, "0"}, {"0.6", false, "1"}, {"1", false, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NpcFields(1).Send();
    frmNpcEditor().StartHP.SetText(c.typed);
    ResetBoxes();
    // The answer has to be queued before the click, because the question is put and answered
    // inside OnClick. It is queued only for the values that ask.
    if (c.asks) responder->Answer(platform::vbYes);
    frmNpcEditor().cmdOk.OnClick();
    // Stops the test here if no box came up, since the next line reads the first one.
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes()[0].title == "ATTENTION", c.asks);
    const std::vector<std::string> sent = server.ExpectPacket("SAVENPC");
    ASSERT_EQ(sent.size(), 48u);
    EXPECT_EQ(sent[12], c.saved);
    EXPECT_TRUE(SuccessShown(npc_editor_text::Saved()));
  }
  EXPECT_TRUE(endCodes.empty());
}

// Works the controls one after another in a single open window and checks what each change does at
// once, without "Ok". The steps build on each other: the chance checks, for example, rely on drop
// 3 having been chosen first.
TEST_F(EditorTest, NpcEditorChangeSteps) {
  NpcFields(1).Send();
  FrmNpcEditor& w = frmNpcEditor();
  // The drop controls write into the chosen drop at once.
  w.scrlDropItem.SetValue(3);
  w.scrlNum.SetValue(7);
  w.scrlValue.SetValue(40);
  // The leading number counts and the rest is ignored while typing, so "25 fois" stores 25. "Ok"
  // is stricter and refuses text such as "12x".
  w.txtChance.SetText("25 fois");
  EXPECT_EQ(Npcs[1].Drops[3].ItemNum, 7);
  EXPECT_EQ(Npcs[1].Drops[3].ItemValue, 40);
  EXPECT_EQ(Npcs[1].Drops[3].Chance, 25);
  // A chance too large is never stored.
  w.txtChance.SetText("99999999999");
  // The number does not fit, so the 25 from the step before stays. Text without a number, tried
  // next, does store 0.
  EXPECT_EQ(Npcs[1].Drops[3].Chance, 25);
  w.txtChance.SetText("rien");
  EXPECT_EQ(Npcs[1].Drops[3].Chance, 0);

  // At least one spawn period stays ticked.
  w.chkNight.SetValue(platform::vbUnchecked);
  // A spawn period of 0 starts with both boxes ticked. Night is already off at this point, so
  // unticking day would leave none, and day comes back ticked.
  w.chkDay.SetValue(platform::vbUnchecked);
  EXPECT_EQ(w.chkDay.Value(), platform::vbChecked);

  // Behaviours show or hide the number bar.
  w.cmbBehavior.SetListIndex(5);
  EXPECT_TRUE(w.quetenum.Visible());
  // Row 5 is the quest giver, so the bar ends at the four quests set in SetUp.
  EXPECT_EQ(w.quetenum.Max(), 4);
  w.cmbBehavior.SetListIndex(2);
  EXPECT_FALSE(w.quetenum.Visible());
  EXPECT_FALSE(w.Label20.Visible());

  w.invi.SetValue(platform::vbChecked);
  EXPECT_EQ(w.StartHP.Text(), "0");
  w.invi.SetValue(platform::vbUnchecked);
  // Unticking invincible gives 1 and not the 250 the NPC came with, because ticking it had
  // replaced the text by 0.
  EXPECT_EQ(w.StartHP.Text(), "1");
  EXPECT_TRUE(w.StartHP.Enabled());
}

// Edits some fields, saves, and checks the packet by position. Sent indexes are one below the
// field numbers. The large sprite and the later drops are not edited here and must go out as they
// came in.
TEST_F(EditorTest, SaveNpcSendsFortyEightFieldsWithFramingBytesReplaced) {
  ScriptedServer server;
  ConnectTo(server);
  ShowIndexList(IndexListKind::NpcList);
  // Takes the list request off the server's side first, so that the next packet read is the save
  // itself.
  server.ExpectPacket("023");
  NpcFields fields(2);
  fields.Drop(6, 60, 6, 600).Drop(10, 100, 10, 1000).Set(12, "1").Set(15, "1");
  fields.Send();
  FrmNpcEditor& w = frmNpcEditor();
  // The byte in the middle is the one that ends a packet. Sent as it is, it would cut the save
  // short; it goes out as "?" instead.
  w.txtName.SetText(std::string("A") + '\xED' + "B");
  // Line breaks are no framing bytes and stay as typed.
  w.txtAttackSay.SetText("Salut\r\nl'ami");
  w.scrlSTR.SetText("1000");
  w.vol.SetValue(platform::vbChecked);
  w.cmdOk.OnClick();
  const std::vector<std::string> sent = server.ExpectPacket("SAVENPC");
  ASSERT_EQ(sent.size(), 48u);
  EXPECT_EQ(sent[0], "2");
  EXPECT_EQ(sent[1], "A?B");
  EXPECT_EQ(sent[2], "Salut\r\nl'ami");
  EXPECT_EQ(sent[7], "1000");
  EXPECT_EQ(sent[11], "1");  // large sprite as received
  EXPECT_EQ(sent[14], "1");  // day only
  EXPECT_EQ(sent[16], "0");
  EXPECT_EQ(sent[17], "-1");  // flying
  // Drop 6 is fields 34 to 36, hence indexes 33 to 35. Drop 10 closes the packet at indexes 45 to
  // 47.
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 33, sent.begin() + 36),
            (std::vector<std::string>{"60", "6", "600"}));
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 45, sent.end()), (std::vector<std::string>{"100", "10", "1000"}));
  EXPECT_FALSE(platform::FormIsLoaded<FrmNpcEditor>());
  // The NPC index stays open after a save and only the editor closes. Saving a craft closes its
  // index as well.
  EXPECT_TRUE(platform::FormIsLoaded<FrmIndex>());
  EXPECT_TRUE(SuccessShown(npc_editor_text::Saved()));
  // The record is changed along with the packet, so the client has the new strength without
  // waiting for an answer.
  EXPECT_EQ(Npcs[2].Strength, 1000);
}

// Each case puts one bad text into one box and presses "Ok". The refusal must leave everything
// alone: editor open, record unchanged, exactly one box shown and nothing sent.
TEST_F(EditorTest, NpcOkRefusesTypedNumbersThatDoNotFit) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    // A pointer to member names the box without needing a window, so the table can be built before
    // any editor is open. It is applied to the current window in each round.
    platform::TextBox FrmNpcEditor::*box;
    const char* text;
  };
  const std::vector<Case> cases = {
      {&FrmNpcEditor::scrlSTR, "12x"},
      {&FrmNpcEditor::scrlDEF, ""},
      {&FrmNpcEditor::StartHP, "99999999999"},
      {&FrmNpcEditor::ExpGive, "abc"},
      {&FrmNpcEditor::txtSpawnSecs, "99999999999"},
      {&FrmNpcEditor::txtChance, "5000000000"},
  };
  for (const Case& c : cases) {
    // Refills the window left open by the refused round before, which puts its bad text back to a
    // good value. Only the box under test is then wrong.
    NpcFields(1).Send();
    const std::string before = Bytes(Npcs[1]);
    ResetBoxes();
    (frmNpcEditor().*c.box).SetText(c.text);
    frmNpcEditor().cmdOk.OnClick();
    EXPECT_TRUE(platform::FormIsLoaded<FrmNpcEditor>()) << c.text;
    EXPECT_EQ(Bytes(Npcs[1]), before) << c.text;
    ASSERT_EQ(Boxes().size(), 1u) << c.text;
    EXPECT_FALSE(SuccessShown(npc_editor_text::Saved()));
  }
  EXPECT_TRUE(server.ExpectNothing());
  EXPECT_TRUE(endCodes.empty());
}

// Covers the question's "no" and the case where it must not appear. Invincible NPCs have 0 hit
// points by rule, so for them the only box is the success message.
TEST_F(EditorTest, NoHitPointsAsksFirstAndNoKeepsTheEditor) {
  ScriptedServer server;
  ConnectTo(server);
  // The name has to be empty here: a named NPC with 0 hit points would be filled in as 1, and the
  // question would never come up.
  NpcFields(1).Set(13, "0").Set(2, "").Send();
  responder->Answer(platform::vbNo);
  frmNpcEditor().cmdOk.OnClick();
  EXPECT_TRUE(platform::FormIsLoaded<FrmNpcEditor>());
  EXPECT_EQ(Boxes().at(0).title, "ATTENTION");
  EXPECT_TRUE(server.ExpectNothing());
  // Invincible: no question, 0 hit points saved.
  NpcFields(1).Set(17, "1").Send();
  ResetBoxes();
  frmNpcEditor().cmdOk.OnClick();
  const std::vector<std::string> sent = server.ExpectPacket("SAVENPC");
  ASSERT_EQ(sent.size(), 48u);
  EXPECT_EQ(sent[12], "0");
  // The flag came in as "1" and goes out as "-1", the form the editor writes for a ticked box.
  EXPECT_EQ(sent[16], "-1");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, npc_editor_text::Saved());
}

// Three kinds of bad packet are told apart by their outcome. Missing fields, numbers that do not
// fit and NPC numbers outside the table take the error path and leave an end code; values outside
// a control only show a box naming it. The record stays unchanged in each round that compares it,
// and no editor opens for a short packet, a refused value or a bad NPC number.
TEST_F(EditorTest, EditNpcPrefixesAndBadValuesLeaveTheRecordAsItWas) {
  NpcFields(1).Drop(2, 3, 4, 5).Send();
  // The window must be closed first, since the checks below take a loaded editor to mean that the
  // bad packet opened one.
  frmNpcEditor().Unload();
  const std::string before = Bytes(Npcs[1]);
  // Differs from the stored record in name, sprite and drop 1, so even a partly stored packet
  // would show up in the comparison.
  const NpcFields good = NpcFields(1).Set(2, "Autre").Set(4, "99").Drop(1, 9, 9, 9);

  // Every prefix: a missing field takes the error path. (47 fields and the
  // closing separator are 48 fields with an empty last one, which reads 0.)
  for (size_t count = 0; count + 1 < good.f.size(); ++count) {
    endCodes.clear();
    Dispatch("editnpc", std::vector<std::string>(good.f.begin(), good.f.begin() + static_cast<long>(count)));
    EXPECT_FALSE(endCodes.empty()) << count << " fields";
    EXPECT_EQ(Bytes(Npcs[1]), before) << count << " fields";
    EXPECT_FALSE(platform::FormIsLoaded<FrmNpcEditor>());
  }
  // A number that does not fit its field: the error path too.
  for (int field = 4; field <= 48; ++field) {
    if (field == 17 || field == 18) continue;  // flags: any number reads
    endCodes.clear();
    NpcFields bad = good;
    // Behaviour and vision range already fail at 256, past the largest byte. The other fields get
    // a number too large for 32 bits.
    bad.Set(field, field == 6 || field == 7 ? "256" : "99999999999");
    bad.Send();
    EXPECT_FALSE(endCodes.empty()) << "field " << field;
    EXPECT_EQ(Bytes(Npcs[1]), before) << "field " << field;
  }
  // A value outside its control: refused by name, the client keeps running.
  struct Case {
    int field;
    const char* value;
    const char* named;
  };
  // Most values lie just past a limit: sprite 1001 over 1000, range 31 over 30, item 11 in a table
  // of ten. Behaviour 7 is one past the last row, 6. Field 20 is the item of drop 1, and field 32,
  // at 17 + 3 * 5, that of drop 5.
  const std::vector<Case> refused = {
      {4, "1001", "Apparence"},
      {7, "31", "Distance de vision"},
      {10, "32001", "Vitesse"},
      {11, "-1", "Magie"},
      {6, "7", "Atitude"},
      {16, "12", "Type d'Arme:"},
      {20, "11", "Numéro"},
      {21, "10001", "Valeur"},
      {32, "-5", "Numéro"},
      // Spawn periods other than 0, 1 and 2 have no state of the two boxes.
      {15, "3", "Apparition"},
      {15, "-1", "Apparition"},
  };
  for (const Case& c : refused) {
    endCodes.clear();
    ResetBoxes();
    NpcFields bad = good;
    bad.Set(c.field, c.value).Send();
    // No end code: these refusals are a message to the user and not a run-time error.
    EXPECT_TRUE(endCodes.empty()) << c.named;
    EXPECT_EQ(Bytes(Npcs[1]), before) << c.named;
    EXPECT_FALSE(platform::FormIsLoaded<FrmNpcEditor>()) << c.named;
    ASSERT_EQ(Boxes().size(), 1u) << c.named;
    // The boxes hold Windows-1252 text while this source is UTF-8, so the name is converted before
    // the search; "Numéro" would not match otherwise.
    EXPECT_NE(Boxes()[0].prompt.find(platform::Utf8ToWin1252(c.named)), std::string::npos) << Boxes()[0].prompt;
  }
  // NPC 0 and one past the table: the error path, no editor.
  for (const char* n : {"0", "3"}) {
    // The table holds NPCs 1 and 2, so 0 and 3 are the nearest numbers outside it.
    endCodes.clear();
    NpcFields bad = good;
    bad.Set(1, n).Send();
    EXPECT_FALSE(endCodes.empty());
    EXPECT_FALSE(platform::FormIsLoaded<FrmNpcEditor>());
  }
}

// The tables can shrink while an editor is open. The window then still holds NPC 2, which is gone,
// so each handler has to check the number before it touches the table.
TEST_F(EditorTest, StaleNpcNumberAfterSmallerTablesWritesNothing) {
  ScriptedServer server;
  ConnectTo(server);
  NpcFields(2).Send();
  SizeGameTables(testsupport::Limits({.players = kPlayers, .items = kItems, .lastX = 3, .lastY = 3, .level = 10}));
  // Read after the tables were made anew, because that is the record the stale window could
  // damage.
  const std::string npc1 = Bytes(Npcs[1]);
  FrmNpcEditor& w = frmNpcEditor();
  // Changing these controls normally writes into the chosen drop. Here it must do nothing and stay
  // silent: the single box counted below comes from "Ok".
  w.scrlNum.SetValue(3);
  w.txtChance.SetText("8");
  w.cmdOk.OnClick();
  EXPECT_EQ(Bytes(Npcs[1]), npc1);
  EXPECT_TRUE(server.ExpectNothing());
  EXPECT_TRUE(platform::FormIsLoaded<FrmNpcEditor>());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, npc_editor_text::NoLongerExists());
  EXPECT_TRUE(endCodes.empty());
}

// No server is connected in this test, so the save cannot go out. The record must keep its old
// name and the window must stay open, so that the typed change is not lost. Both editors are
// checked the same way, each with its own message.
TEST_F(EditorTest, OfflineOkAndValiderChangeNothingAndKeepTheEditorOpen) {
  NpcFields(1).Send();
  const std::string npc = Bytes(Npcs[1]);
  frmNpcEditor().txtName.SetText("Nouveau");
  frmNpcEditor().cmdOk.OnClick();
  EXPECT_EQ(Bytes(Npcs[1]), npc);
  EXPECT_TRUE(platform::FormIsLoaded<FrmNpcEditor>());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, npc_editor_text::Unreachable());

  ResetBoxes();
  CraftFields(3).Ingredient(1, 4, 2).Set(7, "1").Send();
  const std::string craft = Bytes(Crafts[3]);
  frmCraft().txtName.SetText("Autre");
  frmCraft().cmdOK.OnClick();
  EXPECT_EQ(Bytes(Crafts[3]), craft);
  EXPECT_TRUE(platform::FormIsLoaded<FrmCraft>());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].prompt, craft_editor_text::Unreachable());
}

// --- The craft editor -------------------------------------------------------------

TEST_F(EditorTest, CraftEditorShowsTheSameForAFreshEditorAndOneOpenOnAnotherRecipe) {
  struct Case {
    const char* what;
    CraftFields fields;
  };
  // The cases cover the values the fill treats specially: a filled ingredient list, a level and
  // quantity of 0, the tick box for the shop, and the single map that shows or hides its text box.
  const std::vector<Case> cases = {
      {"plain", CraftFields(3)},
      {"three ingredients", CraftFields(3).Set(7, "3").Ingredient(1, 1, 2).Ingredient(2, 5, 1).Ingredient(3, 9, 4)},
      {"level and quantity 0", CraftFields(3).Set(3, "0").Set(5, "0")},
      {"hidden, no map", CraftFields(3).Set(8, "0")},
      {"one map", CraftFields(3).Set(9, "12")},
  };
  const CraftFields other = CraftFields(5).Set(7, "2").Ingredient(1, 2, 2).Ingredient(2, 3, 3).Set(9, "4").Set(8, "0");
  for (const Case& c : cases) {
    if (platform::FormIsLoaded<FrmCraft>()) frmCraft().Unload();
    // The record is emptied before each of the two fills, so both start from the same state and a
    // difference can only come from the window.
    Crafts[3] = CraftRecord{};
    c.fields.Send();
    const std::string freshControls = Controls(frmCraft());
    const std::string freshRecord = Bytes(Crafts[3]);
    other.Send();
    // A quantity typed but not yet added belongs to the recipe being left. Opening another recipe
    // has to put the box back, or the two control texts would differ.
    frmCraft().QuantReq.SetText("4");
    Crafts[3] = CraftRecord{};
    c.fields.Send();
    EXPECT_EQ(Controls(frmCraft()), freshControls) << c.what;
    EXPECT_EQ(Bytes(Crafts[3]), freshRecord) << c.what;
    // The window keeps its own recipe number next to the shared CurrentCraft. They agree right
    // after opening, but the craft shop can move CurrentCraft later on.
    EXPECT_EQ(frmCraft().EditedCraft(), 3);
    EXPECT_EQ(CurrentCraft, 3);
  }
  EXPECT_TRUE(endCodes.empty());
}

// Checks what the fill derives: a level and quantity of 0 shown as 1, one row per counted
// ingredient, and the request for the item lists. Closing without saving keeps the raised values
// in the record and sends nothing.
TEST_F(EditorTest, CraftEditorFill) {
  ScriptedServer server;
  ConnectTo(server);
  Item(5, "Herbe");
  CraftFields(3).Set(3, "0").Set(5, "0").Set(7, "1").Ingredient(1, 5, 2).Ingredient(2, 6, 6).Send();
  // Opening a recipe sends "025" with its number. Later tests take this packet first, or it would
  // stand in front of the save they look for.
  EXPECT_EQ(server.ExpectPacket("025"), std::vector<std::string>{"3"});
  FrmCraft& w = frmCraft();
  EXPECT_EQ(w.LevelReq.Value(), 1);
  EXPECT_EQ(w.Quant.Value(), 1);
  EXPECT_EQ(w.Label10.Caption(), "1 sur 10");
  // Two slots were sent but the count is 1, so only the first becomes a row.
  ASSERT_EQ(w.listIngredient.ListCount(), 1);
  // The name comes from the item table at its fixed width, hence the blanks before "x". Rows added
  // by hand take the shorter text of the item list.
  EXPECT_EQ(w.listIngredient.List(0), "# 5 : Herbe                x 2");
  w.Command4.OnClick();
  EXPECT_FALSE(platform::FormIsLoaded<FrmCraft>());
  EXPECT_EQ(Crafts[3].LevelRequired, 1);
  EXPECT_EQ(Crafts[3].ResultQuantity, 1);
  EXPECT_TRUE(server.ExpectNothing());
}

// Each case breaks one limit that the window's controls set, and the message must name that
// control. The record is compared as well, because the check has to come before anything is
// stored.
TEST_F(EditorTest, CraftRecipesTheEditorCannotShowAreRefusedByName) {
  struct Case {
    CraftFields fields;
    const char* named;
  };
  // The limits are 1500 for the level, 10 for the quantity, the ten items of the table and ten
  // ingredients. An ingredient is named by its slot: in the sixth case the first one is fine and
  // the second is reported.
  const std::vector<Case> cases = {
      {CraftFields(2).Set(3, "1501"), "Niveau requis"},
      {CraftFields(2).Set(5, "11"), "Quantité"},
      {CraftFields(2).Set(4, "11"), "Objet"},
      {CraftFields(2).Set(7, "11"), "Nombre d'ingrédients"},
      {CraftFields(2).Set(7, "1").Ingredient(1, -1, 1), "Ingrédient 1"},
      {CraftFields(2).Set(7, "2").Ingredient(1, 1, 1).Ingredient(2, 11, 1), "Ingrédient 2"},
      {CraftFields(2).Set(8, "2"), "Afficher dans le magasin de craft"},
  };
  const std::string before = Bytes(Crafts[2]);
  for (const Case& c : cases) {
    ResetBoxes();
    c.fields.Send();
    EXPECT_FALSE(platform::FormIsLoaded<FrmCraft>()) << c.named;
    EXPECT_EQ(Bytes(Crafts[2]), before) << c.named;
    ASSERT_EQ(Boxes().size(), 1u) << c.named;
    EXPECT_NE(Boxes()[0].prompt.find(platform::Utf8ToWin1252(c.named)), std::string::npos) << Boxes()[0].prompt;
  }
  // A missing field or a byte out of range: the error path, the recipe kept.
  CraftFields(2).Set(5, "300").Send();
  // 300 does not fit a byte, so the packet fails while it is being read. The 11 above fits a byte
  // and is only refused afterwards, by name and without an end code.
  EXPECT_FALSE(endCodes.empty());
  EXPECT_EQ(Bytes(Crafts[2]), before);
}

// Follows the three parallel lists (text, item number, quantity) through adding and removing. A
// row must be added to or removed from all three together, or the numbers would belong to the
// wrong ingredient from there on.
TEST_F(EditorTest, AddingAndRemovingIngredients) {
  CraftFields(3).Send();
  // Field 1 is the number of names plus 2, so "5" brings three items. Field 2 is the recipe whose
  // result item gets selected, and 0 stands for none.
  Dispatch("019", {"5", "0", "Bois", "Fer", "Herbe"});
  FrmCraft& w = frmCraft();
  // A quantity below 1 as typed, or no number, is refused.
  for (const char* typed : {"0", "-2", "0.6", "0.99", "3abc", "", "99999999999"}) {
    ResetBoxes();
    w.cmbIngredient.SetListIndex(1);
    w.QuantReq.SetText(typed);
    w.Command1.OnClick();
    EXPECT_EQ(w.listIngredient.ListCount(), 0) << typed;
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, craft_editor_text::MinimumQuantity()) << typed;
  }
  // A row takes the item chosen (0 when none is) and the quantity as typed.
  struct Case {
    int32_t chosen;
    const char* typed;
    const char* row;
    const char* item;
  };
  // Row r of the combo box is item r + 1, and no choice gives item 0 and an empty name. The
  // quantity is stored exactly as typed: " 4 " keeps its blanks and "1.4" its fraction, and
  // becomes a whole number only on saving.
  const std::vector<Case> cases = {
      {0, "2", "# 1 : Bois x 2", "1"},
      {-1, "3", "#  x 3", "0"},
      {1, "1.4", "# 2 : Fer x 1.4", "2"},
      {2, " 4 ", "# 3 : Herbe x  4 ", "3"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int32_t r = static_cast<int32_t>(i);
    SCOPED_TRACE(c.row);
    ResetBoxes();
    w.cmbIngredient.SetListIndex(c.chosen);
    w.QuantReq.SetText(c.typed);
    w.Command1.OnClick();
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(w.listIngredient.ListCount(), r + 1);
    EXPECT_EQ(w.listIngredient.List(r), c.row);
    EXPECT_EQ(w.listIdItem.List(r), c.item);
    EXPECT_EQ(w.listQuantReq.List(r), c.typed);
    // Adding a row puts the quantity box back to "1", which is why the loop that fills up the list
    // below need not type one.
    EXPECT_EQ(w.QuantReq.Text(), "1");
  }
  EXPECT_EQ(w.Label10.Caption(), "4 sur 10");
  // Removing the second row removes its number and quantity.
  w.listIngredient.SetListIndex(1);
  w.Command2.OnClick();
  EXPECT_EQ(w.Label10.Caption(), "3 sur 10");
  // The items were 1, 0, 2, 3. Without the second row the third moves up, so index 1 now holds
  // item 2 with its quantity 1.4.
  EXPECT_EQ(w.listIdItem.List(1), "2");
  EXPECT_EQ(w.listQuantReq.List(1), "1.4");
  // No row chosen: nothing removed.
  w.listIngredient.SetListIndex(-1);
  w.Command2.OnClick();
  EXPECT_EQ(w.listIngredient.ListCount(), 3);
  // The eleventh row is refused.
  for (int i = 0; i < 7; ++i) {
    // Seven more rows on top of the three left make exactly ten, the limit.
    w.cmbIngredient.SetListIndex(0);
    w.Command1.OnClick();
  }
  ResetBoxes();
  w.Command1.OnClick();
  EXPECT_EQ(w.listIngredient.ListCount(), 10);
  EXPECT_EQ(Boxes().at(0).prompt, craft_editor_text::LimitReached());
}

// The single-map option is ticked only for a map above 0; "Valider" asks
// nothing and saves the number typed in it.
TEST_F(EditorTest, SingleMapOptionFollowsTheMapAndSavesWhatIsTyped) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    const char* received;
    bool ticked;        // after the fill
    const char* typed;  // ticked and typed before "Valider"; nullptr: untouched
    const char* saved;
  };
  // Left untouched, a received -1 is saved as 0, because the option is unticked and an unticked
  // option saves 0. A typed -3 is saved as it stands, and "4.5" goes out as 4.
  const std::vector<Case> cases = {
      {"-1", false, nullptr, "0"}, {"-2147483648", false, nullptr, "0"},
      {"0", false, nullptr, "0"},  {"6", true, nullptr, "6"},
      {"0", false, "-3", "-3"},    {"-1", false, "-3", "-3"},
      {"6", true, "4.5", "4"},     {"6", true, "-7", "-7"},
      {"6", true, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.received) + " " + (c.typed ? c.typed : "untouched"));
    ResetBoxes();
    CraftFields(3).Set(9, c.received).Send();
    server.ExpectPacket("025");
    ASSERT_TRUE(platform::FormIsLoaded<FrmCraft>());
    FrmCraft& w = frmCraft();
    EXPECT_EQ(w.CheckMap.Value() == platform::vbChecked, c.ticked);
    EXPECT_EQ(w.txtMap.Visible(), c.ticked);
    if (c.typed != nullptr) {
      // Ticked before typing, because the text counts only with the option on. For the cases that
      // arrive with map 6 it is ticked already.
      w.CheckMap.SetValue(platform::vbChecked);
      w.txtMap.SetText(c.typed);
    }
    w.cmdOK.OnClick();
    const std::vector<std::string> sent = server.ExpectPacket("SAVECRAFT");
    ASSERT_EQ(sent.size(), 29u);
    EXPECT_EQ(sent[8], c.saved);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, craft_editor_text::Saved());
  }
  EXPECT_TRUE(endCodes.empty());
}

// The editor must save the recipe it opened and not the one CurrentCraft points to by then. Recipe
// 3 is opened, the shop moves on to recipe 7, and the packet still has to carry 3 along with the
// edits made after the move.
TEST_F(EditorTest, SaveCraftSendsTwentyNineFieldsForTheCraftOpenedEvenAfterTheShopMoved) {
  ScriptedServer server;
  ConnectTo(server);
  ShowIndexList(IndexListKind::CraftList);
  server.ExpectPacket("024");
  CraftFields(3).Set(7, "3").Ingredient(1, 1, 2).Ingredient(2, 2, 3).Ingredient(3, 4, 5).Set(9, "6").Send();
  server.ExpectPacket("025");
  Dispatch("019", {"5", "3", "Bois", "Fer", "Herbe"});
  // Recipe 3 has result item 2, which is row 1 of the list.
  EXPECT_EQ(frmCraft().cmbItem.ListIndex(), 1);
  // The craft shop shows recipe 7 meanwhile.
  Dispatch("021", CraftFields(7).f);
  server.ExpectPacket("026");  // the shop's own opening request
  ASSERT_EQ(CurrentCraft, 7);
  FrmCraft& w = frmCraft();
  // The zero byte separates fields in a packet. The name is cut there, so "Po" goes out and the
  // fields after it keep their places.
  w.txtName.SetText(std::string("Po") + '\0' + "x");
  w.listIngredient.SetListIndex(1);
  // Removes 2 x 3 from the middle, leaving 1 x 2 and 4 x 5. The last pair moves up into slot 2.
  w.Command2.OnClick();
  w.CheckMap.SetValue(platform::vbUnchecked);
  // Unticking also resets the number: the box held 6 from the packet.
  EXPECT_EQ(w.txtMap.Text(), "0");
  w.cmdOK.OnClick();
  const std::vector<std::string> sent = server.ExpectPacket("SAVECRAFT");
  ASSERT_EQ(sent.size(), 29u);
  EXPECT_EQ(sent[0], "3");
  EXPECT_EQ(sent[1], "Po");
  EXPECT_EQ(sent[3], "2");  // result item: the second row
  EXPECT_EQ(sent[6], "2");  // two ingredients left
  EXPECT_EQ(sent[7], "1");  // the name's change ticked "shown"
  EXPECT_EQ(sent[8], "0");  // map option unticked
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 9, sent.begin() + 15),
            (std::vector<std::string>{"1", "2", "4", "5", "4", "5"}));  // the third slot keeps its old values
  EXPECT_FALSE(platform::FormIsLoaded<FrmCraft>());
  // Unlike after an NPC save, the index list closes together with the editor.
  EXPECT_FALSE(platform::FormIsLoaded<FrmIndex>());
  CraftRecord emptied;
  // The name is assigned an empty text explicitly because Bytes compares all 20 characters, so the
  // filler has to match as well.
  emptied.Name = "";
  EXPECT_EQ(Bytes(Crafts[3]), Bytes(emptied));
  EXPECT_TRUE(SuccessShown(craft_editor_text::Saved()));
}

// Sends one list after another to the same window and checks that rows never pile up. The selected
// row comes from the result item of the recipe named in field 2.
TEST_F(EditorTest, ItemListsEndWithExactlyTheNewRows) {
  Crafts[2].ResultItem = 2;
  Crafts[4].ResultItem = 9;
  Dispatch("019", {"4", "0", " Bois ", "Fer"});
  FrmCraft& w = frmCraft();
  ASSERT_EQ(w.cmbItem.ListCount(), 2);
  EXPECT_EQ(w.cmbItem.List(0), "1 : Bois");
  // Each row carries its item number as data, one above the row index.
  EXPECT_EQ(w.cmbItem.ItemData(1), 2);
  EXPECT_EQ(w.cmbIngredient.List(1), "2 : Fer");
  EXPECT_EQ(w.cmbItem.ListIndex(), -1);
  Dispatch("019", {"5", "2", "A", "B", "C"});
  // Recipe 2 makes item 2, so the second row is selected.
  EXPECT_EQ(w.cmbItem.ListIndex(), 1);
  // A shorter list replaces both whole; a preselected row it lacks selects nothing.
  Dispatch("019", {"3", "4", "Seul"});
  EXPECT_EQ(w.cmbItem.ListCount(), 1);
  EXPECT_EQ(w.cmbIngredient.ListCount(), 1);
  EXPECT_EQ(w.cmbIngredient.List(0), "1 : Seul");
  // Recipe 4 makes item 9 but the new list has one row, so the selection is cleared and the row
  // chosen before is not kept.
  EXPECT_EQ(w.cmbItem.ListIndex(), -1);
  EXPECT_TRUE(endCodes.empty());
  // A count past the fields: the error path, the lists as they were.
  Dispatch("019", {"9", "0", "X"});
  EXPECT_FALSE(endCodes.empty());
}

// --- Round trip: open, then save untouched -------------------------------------

// Field by field, so that a failure names the field.
void ExpectFieldsAsReceived(const std::vector<std::string>& sent, const std::vector<std::string>& received) {
  EXPECT_EQ(sent.size(), received.size());
  // Stops at the shorter of the two, so a packet of the wrong length still reports its differing
  // fields without reading past the end.
  for (size_t i = 0; i < std::min(sent.size(), received.size()); ++i)
    EXPECT_EQ(sent[i], received[i]) << "field " << i + 1;
}

// Every field of the definition comes back as it was received. (Flags come
// as -1 or 0, as the editor sends them; the editor's own changes told by its
// fill, a name-less or hit-point-less NPC and a level or quantity of 0, are
// tested apart.)
TEST_F(EditorTest, NpcOpenedAndSavedUntouchedSendsEveryFieldAsReceived) {
  ScriptedServer server;
  ConnectTo(server);
  // Exactly 20 characters, the full width of the name, with a blank inside: nothing may be cut
  // off, padded or trimmed.
  const std::string twenty = "ABCDEFGHIJ KLMNOPQRS";
  // The first two cases sit on the ends of each range. The second has 0 hit points but is
  // invincible, so the 0 survives and no question comes. Drops 6 and 10 carry numbers such as -1
  // and 2147483647 that fit no item, and must still come back, although an item of -5 in drop 5 is
  // refused.
  const std::vector<NpcFields> cases = {
      NpcFields(1)
          .Set(2, twenty)
          .Set(3, "")
          .Set(4, "0")
          .Set(5, "-2147483648")
          .Set(6, "0")
          .Set(7, "0")
          .Set(8, "-2147483648")
          .Set(9, "2147483647")
          .Set(10, "0")
          .Set(11, "0")
          .Set(12, "-5")
          .Set(13, "2147483647")
          .Set(14, "-2147483648")
          .Set(15, "0")
          .Set(16, "0")
          .Set(17, "0")
          .Set(18, "0")
          .Drop(1, -2147483648, 0, 0)
          .Drop(2, 2147483647, kItems, 10000)
          .Drop(5, 0, 1, 1)
          .Drop(6, 2147483647, 2147483647, -2147483648)
          .Drop(10, -1, -1, -1),
      NpcFields(2)
          .Set(2, "A")
          .Set(3, platform::Utf8ToWin1252("Salut\r\nl'ami, à bientôt"))
          .Set(4, "1000")
          .Set(5, "2147483647")
          .Set(6, "1")
          .Set(7, "30")
          .Set(10, "32000")
          .Set(11, "32000")
          .Set(12, "2147483647")
          .Set(13, "0")
          .Set(14, "2147483647")
          .Set(15, "1")
          .Set(16, "11")
          .Set(17, "-1")
          .Set(18, "-1")
          .Drop(3, 7, 9, 9999),
      NpcFields(1).Set(6, "3").Set(16, "3").Set(15, "2").Set(13, "-7"),  // shopkeeper of the last shop
      NpcFields(2).Set(6, "5").Set(16, "4"),                             // quest giver, last quest
      NpcFields(1).Set(6, "6").Set(16, "255"),                           // scripted, last case
      NpcFields(2).Set(6, "2").Set(16, "1"),                             // friendly: the bar hidden
      NpcFields(1).Set(6, "4").Set(16, "4"),                             // guard
  };
  for (const NpcFields& c : cases) {
    SCOPED_TRACE(c.f[0] + " " + c.f[1] + " behaviour " + c.f[5]);
    c.Send();
    ASSERT_TRUE(platform::FormIsLoaded<FrmNpcEditor>());
    ResetBoxes();
    // A maximum below 1 asks first (yes: keep it).
    if (c.f[12].front() == '-') responder->Answer(platform::vbYes);
    frmNpcEditor().cmdOk.OnClick();
    ExpectFieldsAsReceived(server.ExpectPacket("SAVENPC"), c.f);
    EXPECT_TRUE(SuccessShown(npc_editor_text::Saved()));
  }
  EXPECT_TRUE(endCodes.empty());
}

// The same round trip for crafts. Opening one also sends "025", and the answering item list
// arrives before the save, so the preselection of the result item must not alter it either.
TEST_F(EditorTest, CraftOpenedAndSavedUntouchedSendsEveryFieldAsReceived) {
  ScriptedServer server;
  ConnectTo(server);
  // The first field is the number of names plus 2. The second is left open here and gets the
  // recipe's number in each round.
  std::vector<std::string> itemList = {std::to_string(kItems + 2), ""};
  for (int i = 1; i <= kItems; ++i) itemList.push_back("Objet" + std::to_string(i));
  std::vector<CraftFields> cases = {
      CraftFields(3)
          .Set(2, "ABCDEFGHIJ KLMNOPQRS")
          .Set(3, "1")
          .Set(4, "0")
          .Set(5, "1")
          .Set(6, "")
          .Set(8, "0")
          .Set(9, "0"),
      CraftFields(5)
          .Set(2, "B")
          .Set(3, "1500")
          .Set(4, std::to_string(kItems))
          .Set(5, "10")
          .Set(6, platform::Utf8ToWin1252("Deux lignes\r\net des accents : éèà"))
          .Set(8, "1")
          .Set(9, "2147483647"),
      CraftFields(3).Set(8, "0").Set(9, "1").Set(4, "1"),
  };
  // Every ingredient slot used, with the extreme quantities.
  CraftFields full = CraftFields(5).Set(7, "10");
  // Odd slots get quantities near the lowest 32-bit number (slot 1 gets -2147483647) and even
  // slots the highest one. The quantities sit in the list as text in between, so this shows that
  // none is lost on the way.
  for (int i = 1; i <= 10; ++i) full.Ingredient(i, i, i % 2 == 0 ? 2147483647 : -2147483648 + i);
  cases.push_back(full);
  // Slots after the count keep what was sent.
  cases.push_back(CraftFields(3)
                      .Set(7, "2")
                      .Ingredient(1, 4, 1)
                      .Ingredient(2, 5, 0)
                      .Ingredient(3, 2147483647, -9)
                      .Ingredient(10, -1, 7));
  for (const CraftFields& c : cases) {
    SCOPED_TRACE(c.f[0] + " " + c.f[1]);
    c.Send();
    EXPECT_EQ(server.ExpectPacket("025"), std::vector<std::string>{c.f[0]});
    std::vector<std::string> lists = itemList;
    // Each round answers for its own recipe, so the row of its result item is the one selected.
    lists[1] = c.f[0];
    Dispatch("019", lists);
    ASSERT_TRUE(platform::FormIsLoaded<FrmCraft>());
    ResetBoxes();
    frmCraft().cmdOK.OnClick();
    ExpectFieldsAsReceived(server.ExpectPacket("SAVECRAFT"), c.f);
    EXPECT_TRUE(SuccessShown(craft_editor_text::Saved()));
  }
  EXPECT_TRUE(endCodes.empty());
}

// The editor keeps its own result item until the player picks another row:
// the item lists may come after "Valider", list fewer items, or select from
// a craft table the craft shop emptied in between.
TEST_F(EditorTest, CraftResultItemSurvivesLateOrShortItemLists) {
  ScriptedServer server;
  ConnectTo(server);
  const std::vector<std::string> threeItems = {"5", "3", "Bois", "Fer", "Herbe"};
  struct Case {
    const char* what;
    int32_t resultItem;
    std::function<void()> between;  // after "editcraft", before "Valider"
    int32_t shownRow;               // the row of cmbItem shown before "Valider"
    const char* sent;
  };
  // Rows count from 0, so row 1 is item 2. In the first two cases no row is selected and the item
  // received still goes out. In the two with an emptied table the record no longer has the item,
  // so it can only come from the window. A row picked by the player replaces it.
  const std::vector<Case> cases = {
      {"Valider before the lists", 2, [] {}, -1, "2"},
      {"lists shorter than the result item", 7,
       [] {
         Dispatch("019", {"4", "3", "Bois", "Fer"});
       },
       -1, "7"},
      {"craft table emptied by the craft shop", 2,
       [&] {
         ClearCraftRecords();
         Dispatch("019", threeItems);
       },
       1, "2"},
      {"lists first, then the shop empties the table", 3,
       [&] {
         Dispatch("019", threeItems);
         ClearCraftRecords();
       },
       2, "3"},
      {"the player picks another row", 2,
       [&] {
         Dispatch("019", threeItems);
         frmCraft().cmbItem.SetListIndex(0);
       },
       0, "1"},
      {"a later list after the player's pick", 2,
       [&] {
         Dispatch("019", threeItems);
         frmCraft().cmbItem.SetListIndex(2);
         // The second list names the same recipe, whose record still says item 2. The pick of row
         // 2, item 3, must win over it.
         Dispatch("019", threeItems);
       },
       2, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A save closes the editor, so each round opens a new one and no pick is carried over.
    CraftFields(3).Set(4, std::to_string(c.resultItem)).Send();
    server.ExpectPacket("025");
    c.between();
    // Compares the selected row before saving, which keeps what is shown apart from what is sent:
    // in two cases the row is -1 and the item is still 2 or 7.
    EXPECT_EQ(frmCraft().cmbItem.ListIndex(), c.shownRow);
    frmCraft().cmdOK.OnClick();
    const std::vector<std::string> sent = server.ExpectPacket("SAVECRAFT");
    ASSERT_EQ(sent.size(), 29u);
    EXPECT_EQ(sent[3], c.sent);
  }
  EXPECT_TRUE(endCodes.empty());
}

// --- Round trip: change, save, open what was saved ----------------------------

// Whatever an editor saves, the server may send back as it is: the editor
// opens it again and, saved untouched, sends the very same fields.
TEST_F(EditorTest, WhatAnEditorSavesItOpensAgain) {
  ScriptedServer server;
  ConnectTo(server);
  enum class Editor { Npc, Craft };
  // Fifteen names for a table of ten items.
  std::vector<std::string> lists = {"17", "3"};
  // The "17" in front is these fifteen names plus 2. The names past the tenth have no item in the
  // table and must not become rows.
  for (int i = 1; i <= 15; ++i) lists.push_back("Objet" + std::to_string(i));
  struct Case {
    const char* what;
    Editor editor;
    std::vector<std::string> fields;                        // "editnpc" or "editcraft"
    std::function<void()> change;                           // in the open window
    // Only the fields the case is about, by 1-based number. The rest of the packet is checked by
    // the second round, which compares all the fields.
    std::vector<std::pair<int, std::string>> saved;         // field number, value saved
    std::vector<std::pair<int, std::string>> resaved = {};  // what the fill of the saved one changes
  };
  // The behaviour cases change the row while a number is set. Scripter 200 keeps its 200 as
  // friendly, where the bar is hidden, but a friendly 0 or -5 is raised to 1. The saved number
  // must lie in the range of the new behaviour, or the second opening would refuse it.
  const std::vector<Case> cases = {
      {"scripter 200 made friendly",
       Editor::Npc,
       NpcFields(1).Set(6, "6").Set(16, "200").f,
       [] { frmNpcEditor().cmbBehavior.SetListIndex(2); },
       {{6, "2"}, {16, "200"}}},
      {"quest giver made guard",
       Editor::Npc,
       NpcFields(1).Set(6, "5").Set(16, "3").f,
       [] { frmNpcEditor().cmbBehavior.SetListIndex(4); },
       {{6, "4"}, {16, "3"}}},
      {"friendly sent with 200", Editor::Npc, NpcFields(2).Set(6, "2").Set(16, "200").f, [] {}, {{16, "200"}}},
      {"guard sent with 0", Editor::Npc, NpcFields(2).Set(6, "4").Set(16, "0").f, [] {}, {{16, "1"}}},
      {"friendly sent with -5", Editor::Npc, NpcFields(2).Set(6, "2").Set(16, "-5").f, [] {}, {{16, "1"}}},
      {"scripter 200 moved to 100, then made friendly",
       Editor::Npc,
       NpcFields(1).Set(6, "6").Set(16, "200").f,
       [] {
         frmNpcEditor().quetenum.SetValue(100);
         frmNpcEditor().cmbBehavior.SetListIndex(2);
       },
       {{6, "2"}, {16, "100"}}},
      {"friendly made quest giver of the last quest",
       Editor::Npc,
       NpcFields(1).Set(6, "2").Set(16, "3").f,
       [] {
         // The behaviour goes first: it gives the bar its quest range of 1 to 4, and only then is
         // the value 4 its last position.
         frmNpcEditor().cmbBehavior.SetListIndex(5);
         frmNpcEditor().quetenum.SetValue(4);
       },
       {{6, "5"}, {16, "4"}}},
      {"second drop set to the last item",
       Editor::Npc,
       NpcFields(1).f,
       [] {
         // Choosing drop 2 first directs the next two changes there. Its item and value are fields
         // 23 and 24, by 17 + 3 * 2 and 18 + 3 * 2.
         frmNpcEditor().scrlDropItem.SetValue(2);
         frmNpcEditor().scrlNum.SetValue(kItems);
         frmNpcEditor().scrlValue.SetValue(10000);
       },
       {{23, std::to_string(kItems)}, {24, "10000"}}},
      // Opened again, a map below 1 leaves the option unticked, so it saves 0.
      {"one map typed -3",
       Editor::Craft,
       CraftFields(3).f,
       [] {
         frmCraft().CheckMap.SetValue(platform::vbChecked);
         frmCraft().txtMap.SetText("-3");
       },
       {{9, "-3"}},
       {{9, "0"}}},
      {"ingredient added with none chosen, quantity typed 1.6",
       Editor::Craft,
       CraftFields(3).f,
       [] {
         frmCraft().cmbIngredient.SetListIndex(-1);
         // The row keeps "1.6" as typed and the save rounds it to 2. With no item chosen the
         // ingredient is saved as item 0, which the editor must accept when it opens the recipe
         // again.
         frmCraft().QuantReq.SetText("1.6");
         frmCraft().Command1.OnClick();
       },
       {{7, "1"}, {10, "0"}, {11, "2"}}},
      {"one map typed 7",
       Editor::Craft,
       CraftFields(3).f,
       [] {
         frmCraft().CheckMap.SetValue(platform::vbChecked);
         frmCraft().txtMap.SetText("7");
       },
       {{9, "7"}}},
      {"one map ticked with 0",
       Editor::Craft,
       CraftFields(3).Set(9, "5").f,
       [] { frmCraft().txtMap.SetText("0"); },
       {{9, "0"}}},
      {"last item of the table as ingredient and result",
       Editor::Craft,
       CraftFields(3).f,
       [] {
         FrmCraft& w = frmCraft();
         // Only the items of the table can be picked.
         EXPECT_EQ(w.cmbIngredient.ListCount(), kItems);
         EXPECT_EQ(w.cmbItem.ListCount(), kItems);
         // The last row, index 9, is item 10, the highest number an opened recipe may hold.
         w.cmbIngredient.SetListIndex(kItems - 1);
         w.QuantReq.SetText("2");
         w.Command1.OnClick();
         w.cmbItem.SetListIndex(kItems - 1);
       },
       {{4, std::to_string(kItems)}, {7, "1"}, {10, std::to_string(kItems)}, {11, "2"}}},
      {"level and quantity at their ends",
       Editor::Craft,
       CraftFields(3).f,
       [] {
         frmCraft().LevelReq.SetValue(1500);
         frmCraft().Quant.SetValue(10);
       },
       {{3, "1500"}, {5, "10"}}},
  };
  // Opens either editor the way the server would. For a craft it also takes the "025" request and
  // answers it with the item lists, so that the save that follows is the next packet. It tells
  // whether the window is really open.
  const auto open = [&](Editor editor, const std::vector<std::string>& fields) {
    Dispatch(editor == Editor::Npc ? "editnpc" : "editcraft", fields);
    if (editor == Editor::Craft) {
      EXPECT_EQ(server.ExpectPacket("025"), std::vector<std::string>{fields[0]});
      std::vector<std::string> answer = lists;
      answer[1] = fields[0];
      Dispatch("019", answer);
    }
    return editor == Editor::Npc ? platform::FormIsLoaded<FrmNpcEditor>() : platform::FormIsLoaded<FrmCraft>();
  };
  const auto save = [&](Editor editor) {
    // Clears the boxes first, so that the success looked for afterwards belongs to this save.
    ResetBoxes();
    if (editor == Editor::Npc) frmNpcEditor().cmdOk.OnClick();
    else frmCraft().cmdOK.OnClick();
  };
  const auto packet = [](Editor editor) { return editor == Editor::Npc ? "SAVENPC" : "SAVECRAFT"; };
  const auto savedBox = [](Editor editor) {
    return editor == Editor::Npc ? npc_editor_text::Saved() : craft_editor_text::Saved();
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(open(c.editor, c.fields));
    c.change();
    save(c.editor);
    const std::vector<std::string> saved = server.ExpectPacket(packet(c.editor));
    ASSERT_EQ(saved.size(), c.editor == Editor::Npc ? 48u : 29u);
    for (const auto& [field, value] : c.saved)
      EXPECT_EQ(saved[static_cast<size_t>(field - 1)], value) << "field " << field;
    EXPECT_TRUE(SuccessShown(savedBox(c.editor)));

    ResetBoxes();
    // The first packet is fed back unchanged. If the editor refuses it, the failure shows the
    // refusal's own text, which names the field.
    ASSERT_TRUE(open(c.editor, saved)) << (Boxes().empty() ? std::string() : Boxes()[0].prompt);
    EXPECT_TRUE(Boxes().empty());
    save(c.editor);
    // The second save must equal the first apart from the fields the fill is known to change: a
    // map of -3 opens unticked and comes back as 0.
    std::vector<std::string> resaved = saved;
    for (const auto& [field, value] : c.resaved) resaved[static_cast<size_t>(field - 1)] = value;
    ExpectFieldsAsReceived(server.ExpectPacket(packet(c.editor)), resaved);
  }
  EXPECT_TRUE(endCodes.empty());
}

// The refusals read as whole sentences in the window's own characters.
TEST_F(EditorTest, RefusalPromptsReadWhole) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* prompt;  // as the source spells it
  };
  // Whole sentences are compared, so the control's name, the value and both limits must be right.
  // The quest case keeps the colon of "Numéro de quête:", since the name is the caption shown
  // beside the bar.
  const std::vector<Case> cases = {
      {"NPC sprite past its bar", [] { NpcFields(1).Set(4, "1001").Send(); },
       "Ce PNJ ne peut pas être ouvert dans l'éditeur : Apparence vaut 1001, hors des limites 0 à 1000."},
      {"NPC quest past the table", [] { NpcFields(1).Set(6, "5").Set(16, "9").Send(); },
       "Ce PNJ ne peut pas être ouvert dans l'éditeur : Numéro de quête: vaut 9, hors des limites 1 à 4."},
      {"craft level past its bar", [] { CraftFields(2).Set(3, "1501").Send(); },
       "Ce craft ne peut pas être ouvert dans l'éditeur : Niveau requis vaut 1501, hors des limites 1 à 1500."},
      {"craft ingredient row that is no number",
       [&] {
         CraftFields(3).Send();
         server.ExpectPacket("025");
         // The rows are put straight into the two number lists, because the add button writes only
         // whole item numbers. The save must then refuse the text and name the ingredient.
         frmCraft().listIdItem.AddItem("x");
         frmCraft().listQuantReq.AddItem("1");
         frmCraft().cmdOK.OnClick();
       },
       "L'ingrédient 1 n'a pas un nombre entier valable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetBoxes();
    c.act();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, platform::Utf8ToWin1252(c.prompt));
  }
  // Also proves that the save with the bad ingredient sent nothing; its "025" was taken off above.
  EXPECT_TRUE(server.ExpectNothing());
}

// A "maxinfo" handled while a save is being sent re-creates every table,
// smaller: the save ends normally, no run-time error, nothing indexed anew.
TEST_F(EditorTest, MaxInfoDuringEachSave) {
  ScriptedServer server;
  ConnectTo(server);
  const std::vector<std::string> smaller = {
      "Kavren", std::to_string(kPlayers), "2", "1", "1", "1", "1", "1", "3", "3", "1", "10", "1", "1"};
  struct Case {
    const char* what;
    std::function<void()> open, save;
    const char* packet;
    const std::string* saved;
  };
  // NPC 2 and craft 3 are chosen because neither exists in the smaller tables. An index used again
  // after the send would be out of range.
  const std::vector<Case> cases = {
      {"SAVENPC", [] { NpcFields(2).Send(); }, [] { frmNpcEditor().cmdOk.OnClick(); }, "SAVENPC",
       &npc_editor_text::Saved()},
      {"SAVECRAFT",
       [&] {
         CraftFields(3).Send();
         server.ExpectPacket("025");
       },
       [] { frmCraft().cmdOK.OnClick(); }, "SAVECRAFT", &craft_editor_text::Saved()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    endCodes.clear();  // what the last round's tear-down ended
    // Connects again in each round, because the tear-down at the end of the loop resets the
    // fixture.
    ConnectTo(server);
    c.open();
    ResetBoxes();
    // A posted event does not run here. It waits until events are handled, which happens during
    // the send in the save below, so the tables shrink in the middle of it.
    platform::PostEvent([&] { Dispatch("maxinfo", smaller); });
    c.save();
    EXPECT_EQ(server.ExpectPacket(c.packet).size(), std::string(c.packet) == "SAVENPC" ? 48u : 29u);
    EXPECT_EQ(MaxCrafts, 1);  // the sizing did run inside the send
    // Run-time errors show a box titled "Erreur", so none may carry that title even though the
    // save itself succeeds.
    for (const auto& box : Boxes()) EXPECT_NE(box.title, "Erreur") << box.prompt;
    EXPECT_TRUE(SuccessShown(*c.saved));
    EXPECT_TRUE(endCodes.empty());
    // The fixture is torn down and set up by hand to get the larger tables back for the next
    // round. The last SetUp is matched by the TearDown that the test framework runs itself.
    TearDown();
    SetUp();
  }
}

TEST_F(EditorTest, CraftEditorCaption) {
  CraftFields(3).Send();
  EXPECT_EQ(frmCraft().Caption(), "Editeur de Craft");
}

}  // namespace

namespace {

// Adds nothing to the base; it groups the random packets under a test name of their own, so they
// can be run or left out by filter.
class EditorHostileTest : public EditorTest {};

// Random hostile editor packets: each either works, is refused with a box
// naming a field, or takes the dispatcher's error path; none ends the
// client another way, and the craft editor never holds more than ten rows.
TEST_F(EditorHostileTest, RandomFieldsNeverEscapeTheDispatcher) {
  const std::vector<std::string> names = {"editnpc", "editcraft", "017", "018", "019"};
  // Values around the places where reading changes its mind: the ends of a byte and of a 32-bit
  // number, fractions, an exponent, leading blanks, plain text, and a text far longer than a name.
  const std::vector<std::string> values = {
      "",    "-1",  "0",   "1",          "2",          "3",           "7",     "10",  "11", "1.5",
      "0.5", "255", "256", "2147483647", "2147483648", "-2147483649", "1e300", "abc", " 4", std::string(300, 'x')};
  // A fixed seed gives the same packets on each run, so a failure can be repeated. The generator
  // is used with a plain remainder because the library's distributions may give different numbers
  // elsewhere.
  std::mt19937 random(4321);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 400; ++round) {
    const std::string& name = names[pick(names.size())];
    // Half of the packets have the full length, 48, 29 or 12 fields, so that their values are
    // reached. The others have 0 to 11 and mostly fail on a missing field.
    const size_t count = pick(2) == 0 ? (name == "editnpc" ? 48 : name == "editcraft" ? 29 : 12) : pick(12);
    std::vector<std::string> fields(count);
    for (std::string& f : fields) f = values[pick(values.size())];
    // Mostly entries that exist, so the checks after the decoding run.
    if (!fields.empty() && pick(3) != 0) fields[0] = std::to_string(1 + pick(2));
    SCOPED_TRACE(name + " with " + std::to_string(count) + " fields");
    ASSERT_NO_THROW(Dispatch(name, fields));
    if (platform::FormIsLoaded<FrmCraft>()) {
      ASSERT_LE(frmCraft().listIngredient.ListCount(), 10);
      // The number list must grow and shrink together with the visible one, even after a packet
      // that was refused halfway.
      ASSERT_EQ(frmCraft().listIdItem.ListCount(), frmCraft().listIngredient.ListCount());
    }
  }
  size_t errors = 0;
  // The boxes of all 400 rounds are still there, since nothing resets them. Each must be an error
  // pair or a refusal by one of the editors.
  for (size_t i = 0; i < Boxes().size(); ++i) {
    const auto& box = Boxes()[i];
    if (box.title == "Erreur") {
      ++errors;
      // An error shows two boxes in a row, the second beginning with "Last data send :". Both are
      // checked here and the extra step of i skips the second, which is not a refusal.
      ASSERT_LT(i + 1, Boxes().size());
      EXPECT_EQ(Boxes()[i + 1].prompt.rfind("Last data send :", 0), 0u);
      ++i;
      continue;
    }
    EXPECT_NE(box.prompt.find("ne peut pas être ouvert dans l'éditeur"_cp), std::string::npos) << box.prompt;
  }
  // Makes sure the error path was taken at least once; without it the loop above could pass with
  // no error to look at.
  EXPECT_GT(errors, 0u);
}

}  // namespace
