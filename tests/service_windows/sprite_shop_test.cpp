// The appearance shop: its zones where the characters stand, the request of
// each, the current appearance refused locally, and the purchase question.
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/text.h"
#include "service_fixture.h"
#include "service_windows/frmsprites.h"
#include "windows/frmTobrel.h"

namespace {

using platform::headless::Click;
using testsupport::ScriptedServer;

class SpriteShopTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // With this number no zone counts as the current appearance, so a test meets the refusal only
    // after setting one of the shop's sprites itself.
    Players[kMe].Sprite = 500;  // none of the shop's
    // The chat starts empty so that a test can expect its line at position 0.
    frmTobrel().txtchat.SetText("");
  }
  std::string Chat() { return frmTobrel().txtchat.Text(); }
};

// The zones in pixels, as the picture places its characters: per row its
// top and, column by column, the label and the sprite it asks for.
struct ExpectedZone {
  int label, left, top, width, height, sprite;
};
// Builds the expected layout from a regular grid and then corrects the few zones that stand off
// it, independently of the positions the form holds.
std::vector<ExpectedZone> ExpectedZones() {
  const int lefts[14] = {40, 88, 136, 192, 248, 296, 352, 408, 456, 512, 568, 624, 672, 728};
  const int tops[5] = {208, 304, 400, 488, 584};
  // Each pair is a label number and its sprite. The last row fills only three pairs; the rest are
  // zero and must not be read as zones.
  const int rows[5][14][2] = {
      {{1, 1},
       {7, 2},
       {12, 3},
       {16, 4},
       {20, 5},
       {24, 6},
       {28, 7},
       {32, 8},
       {36, 9},
       {40, 10},
       {44, 11},
       {48, 12},
       {52, 13},
       {56, 14}},
      {{3, 15},
       {8, 16},
       {13, 17},
       {17, 18},
       {21, 19},
       {25, 20},
       {29, 21},
       {33, 22},
       {37, 23},
       {41, 25},
       {45, 26},
       {49, 27},
       {53, 38},
       {57, 39}},
      {{4, 40},
       {9, 41},
       {14, 43},
       {18, 93},
       {22, 159},
       {26, 160},
       {30, 164},
       {34, 166},
       {38, 171},
       {42, 176},
       {46, 177},
       {50, 181},
       {54, 182},
       {58, 188}},
      {{5, 189},
       {10, 190},
       {15, 192},
       {19, 0},
       {23, 42},
       {27, 44},
       {31, 170},
       {35, 173},
       {39, 174},
       {43, 175},
       {47, 178},
       {51, 179},
       {55, 180},
       {59, 185}},
      {{6, 195}, {11, 201}, {2, 197}},
  };
  std::vector<ExpectedZone> out;
  for (int r = 0; r < 5; ++r) {
    // Four full rows of 14 and a last one of 3 give 59 zones.
    for (int c = 0; c < (r == 4 ? 3 : 14); ++c) {
      const int label = rows[r][c][0];
      // Labels up to 6 are narrower than the others. Row 0, column 1 holds {7, 2}: Label7 at left
      // 88, top 208, 33 wide and 65 high, asking for sprite 2.
      ExpectedZone z{label, lefts[c], tops[r], label <= 6 ? 25 : 33, 65, rows[r][c][1]};
      if (label == 10) z.top = 496;
      // The comma joins both assignments into one statement, so the if governs the two of them.
      // Label15 moves from 136, 488 to 144, 496.
      if (label == 15) z.left = 144, z.top = 496;
      if (label == 2) z.left = 144;
      out.push_back(z);
    }
  }
  return out;
}

}  // namespace

TEST_F(SpriteShopTest, EveryZoneStandsWhereItsCharacterIsAndAsksForItsSprite) {
  ScriptedServer server;
  ConnectTo(server);
  const std::vector<ExpectedZone> zones = ExpectedZones();
  ASSERT_EQ(zones.size(), 59u);
  std::string expected;
  for (const ExpectedZone& z : zones) {
    SCOPED_TRACE("Label" + std::to_string(z.label));
    // An accepted click closes the shop, so it is opened again for each zone, and each opening
    // sends its own 258 ahead of the SETSPRITE.
    Dispatch("frmopen");
    expected += Sent("258");
    Frmsprites& w = frmsprites();
    ASSERT_TRUE(w.Visible());
    EXPECT_EQ(w.Owner(), &frmTobrel());
    platform::Label& label = w.Zone(z.label);
    EXPECT_EQ(label.Name(), "Label" + std::to_string(z.label));
    EXPECT_EQ(label.Left(), z.left);
    EXPECT_EQ(label.Top(), z.top);
    EXPECT_EQ(label.Width(), z.width);
    EXPECT_EQ(label.Height(), z.height);
    // A click in the middle of the character, on the window as it is.
    platform::headless::MouseDown(w, z.left + z.width / 2, z.top + z.height / 2);
    platform::headless::MouseUp(w, z.left + z.width / 2, z.top + z.height / 2);
    EXPECT_FALSE(platform::FormIsLoaded<Frmsprites>());
    expected += Sent("SETSPRITE", {std::to_string(z.sprite)});
  }
  EXPECT_TRUE(server.ExpectBytes(expected));
  EXPECT_NE(Chat().find("Ton apparence viens d'être changée"_cp), std::string::npos);
  EXPECT_TRUE(frmTobrel().Visible());
}

TEST_F(SpriteShopTest, CurrentAppearanceGivesTheRedLineAndSendsNothing) {
  ScriptedServer server;
  ConnectTo(server);
  // Sprite 0 is tested as well because it is a real appearance here and must be refused like any
  // other when it is already worn.
  for (int32_t sprite : {7, 0}) {  // Label28 asks for 7, Label19 for 0
    SCOPED_TRACE(sprite);
    Players[kMe].Sprite = sprite;
    frmTobrel().txtchat.SetText("");
    Dispatch("frmopen");
    Click(frmsprites().Zone(sprite == 7 ? 28 : 19));
    EXPECT_TRUE(frmsprites().Visible());
    const std::string line = "Tu as déjà cette apparence."_cp;
    // This stops the test before the colour check, which is only meaningful when the line starts
    // at position 0.
    ASSERT_EQ(Chat().find(line), 0u);
    EXPECT_EQ(frmTobrel().txtchat.ColorAt(0), platform::QBColor(12));
    // A refused click leaves the shop open. Without this unload the next frmopen would find it
    // loaded and send no 258.
    frmsprites().Unload();
  }
  // Another zone then leaves with its yellow line.
  frmTobrel().txtchat.SetText("");
  Dispatch("frmopen");
  Click(frmsprites().Zone(1));
  ASSERT_EQ(Chat().find("Ton apparence viens d'être changée"_cp), 0u);
  EXPECT_EQ(frmTobrel().txtchat.ColorAt(0), platform::QBColor(14));
  // Three openings but a single SETSPRITE: the two refused clicks sent nothing.
  EXPECT_TRUE(server.ExpectBytes(Sent("258") + Sent("258") + Sent("258") + Sent("SETSPRITE", {"1"})));
}

TEST_F(SpriteShopTest, OpeningTwiceLoadsOnceAndClosingSendsNothing) {
  ScriptedServer server;
  ConnectTo(server);
  Dispatch("frmopen");
  // The form is already loaded, so this second packet adds no 258 to the expected bytes.
  Dispatch("frmopen");
  Frmsprites& w = frmsprites();
  EXPECT_FALSE(w.GetPicture());  // no picture: the zones still work
  // Outside every zone nothing happens.
  platform::headless::MouseDown(w, 10, 10);
  platform::headless::MouseUp(w, 10, 10);
  // The rightmost zones end at 728 + 33 = 761, so 780 is beyond them all; the earlier point, 10,
  // 10, lies above and left of the first one.
  platform::headless::MouseDown(w, 780, 300);
  platform::headless::MouseUp(w, 780, 300);
  EXPECT_TRUE(platform::FormIsLoaded<Frmsprites>());
  Click(w.labfermer);
  EXPECT_FALSE(platform::FormIsLoaded<Frmsprites>());
  Dispatch("frmopen");
  platform::headless::CloseBox(frmsprites());
  EXPECT_FALSE(platform::FormIsLoaded<Frmsprites>());
  // A picture in the fixed folder is shown, whatever the theme.
  folder.WritePlainPicture("Themes/Thème_v2.5/Jeu/apparence.png", 792, 673, platform::MakePixel(1, 2, 3));
  Dispatch("frmopen");
  ASSERT_TRUE(frmsprites().GetPicture());
  Click(frmsprites().Zone(7));
  // Four frmopen packets gave three openings, and neither way of closing left a trace between
  // them.
  EXPECT_TRUE(server.ExpectBytes(Sent("258") + Sent("258") + Sent("258") + Sent("SETSPRITE", {"2"})));
}

TEST_F(SpriteShopTest, PurchaseIsConfirmedOnlyForTheFlag1) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    const char* flag;
    bool asks;
    // Used only when the question is asked.
    int answer;
    bool sends;
  };
  // Any flag other than "1" buys at once, without a question. "1.4" shows that the flag is not
  // rounded to 1 before the comparison.
  const std::vector<Case> cases = {{"1", true, platform::vbYes, true},
                                   {"1", true, platform::vbNo, false},
                                   {"0", false, 0, true},
                                   {"2", false, 0, true},
                                   {"1.4", false, 0, true}};
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    ResetBoxes();
    // The answer is prepared before the packet is dispatched, because the box is shown and
    // answered while the packet is being handled.
    if (c.asks) responder->Answer(c.answer);
    Dispatch("spritechange", {c.flag});
    // The count is asserted first so that reading the first box below cannot go past an empty
    // list.
    ASSERT_EQ(Boxes().size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(Boxes()[0].prompt, "Êtes-vous sur de vouloir acheter ce sprite?"_cp);
      EXPECT_EQ(Boxes()[0].title, "Achat de Sprite");
      EXPECT_EQ(Boxes()[0].flags, platform::vbYesNo);
    }
    // Only the answer No adds nothing, so the five cases leave four buysprite packets.
    if (c.sends) expected += Sent("buysprite");
  }
  // The next request comes right after: nothing else went out.
  Dispatch("frmopen");
  EXPECT_TRUE(server.ExpectBytes(expected + Sent("258")));
}
