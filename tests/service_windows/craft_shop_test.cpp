// The craft shop and its packets: the opening and its list request, the list
// filtered by map, the recipe request of a row, the recipe shown line by
// line, the craft request of the recipe shown, and hostile recipes.
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "service_fixture.h"
#include "service_windows/frmStoreCraft.h"
#include "windows/frmTobrel.h"

namespace {

using platform::headless::Click;
using testsupport::CellColour;
using testsupport::ScriptedServer;

// The 29 fields of a recipe in the craft layout, every ingredient 0.
struct RecipePacket {
  std::vector<std::string> fields;
  RecipePacket(int32_t craft, int32_t level, int32_t result, std::string description, int32_t count) : fields(29, "0") {
    fields[0] = std::to_string(craft);
    fields[1] = "Recette";
    fields[2] = std::to_string(level);
    fields[3] = std::to_string(result);
    fields[4] = "1";
    fields[5] = std::move(description);
    fields[6] = std::to_string(count);
  }
  RecipePacket& Ingredient(int32_t i, int32_t item, int32_t quantity) {
    fields[static_cast<size_t>(8 + 2 * i - 1)] = std::to_string(item);
    fields[static_cast<size_t>(9 + 2 * i - 1)] = std::to_string(quantity);
    return *this;
  }
  void Send() const { Dispatch("021", fields); }
};

class CraftShopTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Item(1, "Bois", 7);
    Item(2, "Fer", 2);
    Item(3, "Hache de bucheron", 23);
  }
  FrmStoreCraft& Shop() { return frmStoreCraft(); }
  // A "020" for map 12 with the given blocks (name, shown, map).
  static std::vector<std::string> CraftList(const std::vector<std::vector<std::string>>& blocks) {
    std::vector<std::string> f = {std::to_string(2 + 4 * blocks.size()), "12"};
    for (const auto& b : blocks) f.insert(f.end(), {b[0], "ignoré", b[1], b[2]});
    return f;
  }
  // A click on row `row` of a list, where it is on the screen.
  static void ClickRow(platform::ListBox& list, int32_t row) {
    int32_t x = 0, y = 0;
    list.FormPosition(x, y);
    x += 10;
    y += 2 + (row - list.TopIndex()) * list.ItemHeight + list.ItemHeight / 2;
    platform::headless::MouseDown(list.ParentForm(), x, y);
    platform::headless::MouseUp(list.ParentForm(), x, y);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < Shop().listCraft.ListCount(); ++i) rows.push_back(Shop().listCraft.List(i));
    return rows;
  }
};

std::string Padded(std::string s) { return s + std::string(20 - s.size(), ' '); }

}  // namespace

TEST_F(CraftShopTest, OpeningLoadsOnceAndAsksForTheListWithOneEmptyField) {
  ScriptedServer server;
  ConnectTo(server);
  Dispatch("frmopencraftstore");
  EXPECT_TRUE(Shop().Visible());
  EXPECT_EQ(Shop().Owner(), &frmTobrel());
  Dispatch("020", CraftList({{"Hache", "1", "0"}}));
  Dispatch("frmopencraftstore");  // already open: nothing sent, list kept
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_TRUE(server.ExpectBytes(std::string("026\0\0\xED", 6)));
  EXPECT_TRUE(server.ExpectNothing(100));
  // Each close button unloads it; opening again starts empty and asks again.
  for (bool symbol : {false, true}) {
    Click(symbol ? Shop().Label2 : Shop().Label7);
    EXPECT_FALSE(platform::FormIsLoaded<FrmStoreCraft>());
    Dispatch("frmopencraftstore");
    EXPECT_EQ(Shop().listCraft.ListCount(), 0);
    EXPECT_TRUE(server.ExpectBytes(Sent("026", {""})));
  }
}

TEST_F(CraftShopTest, ListKeepsShownCraftsOfEveryMapAndOfThePacketsMapAndAppends) {
  Dispatch("020", CraftList({{"Hache", "1", "0"},
                             {"Epee", "1", "12"},
                             {"Arc", "1", "5"},
                             {"Cache", "0", "0"},
                             {"Cache 12", "0", "12"},
                             {"Moins", "1", "-12"},
                             {" Bouclier ", "1.4", "11.6"}}));
  EXPECT_FALSE(Shop().Visible());  // a list for a closed shop loads it hidden
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Hache", "Epee", " Bouclier "}));
  Dispatch("020", CraftList({{"Marteau", "1", "0"}}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Hache", "Epee", " Bouclier ", "Marteau"}));
  // n points past the fields received: the dispatcher's error path, and the
  // rows read before stay.
  ResetBoxes();
  std::vector<std::string> shortList = CraftList({{"Scie", "1", "0"}});
  shortList[0] = "10";
  Dispatch("020", shortList);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front().title, "Erreur");
}

TEST_F(CraftShopTest, RowClickEmptiesTheCraftTableAndAsksForTheRowEachTime) {
  ScriptedServer server;
  ConnectTo(server);
  Dispatch("frmopencraftstore");
  Dispatch("020", CraftList({{"Hache", "1", "0"}, {" Epee  ", "1", "12"}}));
  RecipePacket(2, 5, 3, "Coupe", 1).Ingredient(1, 1, 3).Send();
  ASSERT_EQ(Crafts[2].ResultItem, 3);
  ClickRow(Shop().listCraft, 1);
  EXPECT_EQ(Crafts[2].ResultItem, 0);
  EXPECT_EQ(Crafts[2].Name, Padded(""));
  Crafts[2].ResultItem = 3;
  ClickRow(Shop().listCraft, 1);  // the same row again
  EXPECT_EQ(Crafts[2].ResultItem, 0);
  EXPECT_TRUE(server.ExpectBytes(Sent("026", {""}) + Sent("027", {" Epee  "}) + Sent("027", {" Epee  "})));
}

TEST_F(CraftShopTest, RecipeIsShownLineByLineAndTheCraftButtonAsksForIt) {
  ScriptedServer server;
  ConnectTo(server);
  LoadItemSheet();
  Dispatch("frmopencraftstore");
  RecipePacket(2, 5, 3, "Une hache solide", 2).Ingredient(1, 1, 3).Ingredient(2, 2, 12).Ingredient(3, 2, 99).Send();
  FrmStoreCraft& f = Shop();
  EXPECT_EQ(CurrentCraft, 2);
  EXPECT_EQ(f.lblName.Caption(), Padded("Hache de bucheron"));
  EXPECT_EQ(f.txtDesc.Text(), "Une hache solide");
  EXPECT_EQ(f.lblReqlvl.Caption(), "Niveau requis : 5");
  // Names with the trailing spaces of their 20 characters; every line ends
  // with CR LF; the third pair lies past the count.
  EXPECT_EQ(f.listIngredient.Text(), "- Bois" + std::string(16, ' ') + " x 3\r\n- " + Padded("Fer") + " x 12\r\n");
  for (int corner : {0, 31}) EXPECT_EQ(f.picItem[1].Image().GetPixel(corner, corner), CellColour(23));
  Click(f.Label6);
  Click(f.Label6);
  EXPECT_TRUE(f.Visible());
  // A recipe with no ingredient empties the box; a later one replaces it.
  RecipePacket(1, 0, 1, "", 0).Send();
  EXPECT_EQ(f.listIngredient.Text(), "");
  EXPECT_EQ(f.lblReqlvl.Caption(), "Niveau requis : 0");
  EXPECT_EQ(f.picItem[1].Image().GetPixel(16, 16), CellColour(7));
  Click(f.Label6);
  EXPECT_TRUE(server.ExpectBytes(Sent("026", {""}) + Sent("028", {"2"}) + Sent("028", {"2"}) + Sent("028", {"1"})));
}

TEST_F(CraftShopTest, CraftButtonSendsNothingUntilThisWindowShowsARecipe) {
  ScriptedServer server;
  ConnectTo(server);
  for (int32_t held : {0, 3}) {  // at start-up, and left by the craft editor
    SCOPED_TRACE(held);
    CurrentCraft = held;
    Dispatch("frmopencraftstore");
    Click(Shop().Label6);
    EXPECT_EQ(CurrentCraft, held);
    Click(Shop().Label2);
  }
  // The recipe shown here is sent even after the editor moved CurrentCraft;
  // the editor still finds the shop's choice while nothing else set it.
  Dispatch("frmopencraftstore");
  RecipePacket(2, 1, 1, "", 0).Send();
  EXPECT_EQ(CurrentCraft, 2);
  CurrentCraft = 3;
  Click(Shop().Label6);
  EXPECT_TRUE(server.ExpectBytes(Sent("026", {""}) + Sent("026", {""}) + Sent("026", {""}) + Sent("028", {"2"})));
  EXPECT_TRUE(server.ExpectNothing(100));
}

TEST_F(CraftShopTest, HostileRecipes) {
  LoadItemSheet();
  // Unknown result and ingredient items: empty names, a black icon, no box.
  RecipePacket(1, 2, 99, "x", 3).Ingredient(1, -1, 1).Ingredient(2, 1000, 2).Ingredient(3, 1, 5).Send();
  FrmStoreCraft& f = Shop();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(f.lblName.Caption(), "");
  EXPECT_EQ(f.listIngredient.Text(), "-  x 1\r\n-  x 2\r\n- " + Padded("Bois") + " x 5\r\n");
  EXPECT_EQ(f.picItem[1].Image().GetPixel(16, 16), platform::MakePixel(0, 0, 0));
  // A count above ten shows the ten rows the recipe holds.
  RecipePacket many(1, 2, 1, "x", 255);
  for (int32_t i = 1; i <= 10; ++i) many.Ingredient(i, 2, i);
  many.Send();
  std::string ten;
  for (int32_t i = 1; i <= 10; ++i) ten += "- " + Padded("Fer") + " x " + std::to_string(i) + "\r\n";
  EXPECT_EQ(f.listIngredient.Text(), ten);
  EXPECT_EQ(CurrentCraft, 1);

  // Packets that cannot be read whole store nothing and show nothing (the
  // error path then ends the client, which unloads the windows).
  struct Case {
    const char* what;
    size_t field;  // 0-based index into the 29 fields, or 29 to cut the packet
    const char* value;
  };
  const std::vector<Case> cases = {
      {"craft 0", 0, "0"},
      {"craft past the table", 0, "4"},
      {"count past a byte", 6, "256"},
      {"negative result quantity", 4, "-1"},
      {"last quantity past 32 bits", 28, "2147483648"},
      {"short packet", 29, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetBoxes();
    RecipePacket p(2, 9, 3, "changé", 1);
    if (c.field == 29) {
      p.fields.resize(27);  // the closing separator reads as an empty 29th field
    } else {
      p.fields[c.field] = c.value;
    }
    p.Send();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().front().title, "Erreur");
    EXPECT_EQ(Crafts[2].LevelRequired, 0);
    EXPECT_EQ(Crafts[2].ResultItem, 0);
    EXPECT_EQ(CurrentCraft, 1);
  }
}

TEST_F(CraftShopTest, RecipeAndCraftUpdateStoreTheSameRecord) {
  RecipePacket p(3, 40, 5, "Une description", 2);
  p.fields[1] = "Nom de recette trop long";
  p.fields[4] = "1";
  p.fields[7] = "1";
  p.fields[8] = "12";
  p.Ingredient(1, 7, 3).Ingredient(2, 8, 1).Ingredient(10, 9, 4);
  Dispatch("updatecraft", p.fields);
  const CraftRecord updated = Crafts[3];
  Crafts[3] = CraftRecord{};
  p.Send();
  const CraftRecord& shown = Crafts[3];
  EXPECT_EQ(shown.Name, updated.Name);
  EXPECT_EQ(shown.Name, "Nom de recette trop ");
  EXPECT_EQ(shown.Description, updated.Description);
  for (auto [a, b] : {std::pair{shown.LevelRequired, updated.LevelRequired},
                      {shown.ResultItem, updated.ResultItem},
                      {shown.OnlyMap, updated.OnlyMap},
                      {int32_t{shown.ResultQuantity}, int32_t{updated.ResultQuantity}},
                      {int32_t{shown.IngredientCount}, int32_t{updated.IngredientCount}},
                      {int32_t{shown.ShownInShop}, int32_t{updated.ShownInShop}}}) {
    EXPECT_EQ(a, b);
  }
  for (int32_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(shown.IngredientItem[i], updated.IngredientItem[i]);
    EXPECT_EQ(shown.IngredientQuantity[i], updated.IngredientQuantity[i]);
  }
  EXPECT_EQ(shown.IngredientItem[10], 9);
  EXPECT_EQ(shown.OnlyMap, 12);
}
