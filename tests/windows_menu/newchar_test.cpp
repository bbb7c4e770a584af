// The character creation window: its preview animation, its way back to
// the title window, and its load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "menu_fixture.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/pump.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"

namespace {

// The fixture's sprite sheet has 12 cells of 32 x 32 a row; with sprites
// two cells high, sprite s starts on row 2s.
int32_t CellShown() { return testsupport::CellIndexOf(frmNewChar().Picpic.Image().GetPixel(0, 0)); }
int32_t CellOf(int32_t sprite, int32_t frame) { return sprite * 2 * 12 + frame; }

std::vector<std::string> TwoClasses(const std::string& maleOfSecond) {
  // Per class: name, seven values, male sprite, female sprite, locked.
  return {"1",    "Guerrier", "1", "1", "1", "1", "1", "1", "1",          "1", "0", "0",
          "Mage", "2",        "2", "2", "2", "2", "2", "2", maleOfSecond, "0", "0"};
}

TEST_F(MenuTest, PreviewAnimatesTheChosenClassAndSex) {
  platform::FakeClock clock;
  std::vector<int32_t> frames;
  std::vector<int32_t> cells;
  // The window starts its timer when it is created.
  FrmNewChar& window = frmNewChar();
  EXPECT_EQ(window.Label3.Caption(), "2.5");
  ASSERT_TRUE(window.GetPicture());
  EXPECT_EQ(window.GetPicture()->GetPixel(30, 300), testsupport::kNewCharPanel);
  Receive("newcharclasses", TwoClasses("1"));  // class 0: male 1, female 0
  auto tick = [&] {
    clock.Advance(250);
    platform::DoEvents();
    frames.push_back(frmNewChar().animi);
    cells.push_back(CellShown());
  };
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 4, 3}));
  EXPECT_EQ(cells, (std::vector<int32_t>{CellOf(1, 1), CellOf(1, 2), CellOf(1, 3), CellOf(1, 4), CellOf(1, 3)}));

  // "Femme" shows from the next tick; another class too.
  window.optFemale.SetValue(true);
  tick();
  EXPECT_EQ(cells.back(), CellOf(0, 4));
  window.optMale.SetValue(true);
  window.cmbClass.SetListIndex(1);
  tick();
  EXPECT_EQ(cells.back(), CellOf(1, 3));
}

TEST_F(MenuTest, PreviewDrawsNothingForAClassOrSpriteOutOfReach) {
  platform::FakeClock clock;
  Receive("newcharclasses", TwoClasses("2000000000"));
  FrmNewChar& window = frmNewChar();
  window.cmbClass.SetListIndex(1);  // class 1, male sprite far beyond the sheet
  auto tick = [&] {
    clock.Advance(250);
    platform::DoEvents();
  };
  window.Picpic.Cls();
  const platform::Pixel blank = window.Picpic.Image().GetPixel(0, 0);
  tick();
  EXPECT_EQ(window.Picpic.Image().GetPixel(0, 0), blank);

  // The class table shrinks under the chosen class: the preview stops.
  Receive("classesdata", {"0", "Seul", "1", "1", "1", "1", "1", "1", "1", "0"});
  EXPECT_EQ(MaxClassIndex, 0);
  EXPECT_EQ(window.SelectedClass(), 1);
  tick();
  tick();
  EXPECT_EQ(window.Picpic.Image().GetPixel(0, 0), blank);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(endCodes.empty());
}

TEST_F(MenuTest, CreationWindowGoesBackToTheCharacterList) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "close zone" : "back zone");
    DropWindows();
    FrmMainMenu& menu = frmMainMenu();
    menu.Show();
    menu.Pic_connect.SetVisible(false);
    // Asking for the classes hid the character list.
    menu.HidePanelForRequest(MainMenuPanel::Characters);
    Receive("newcharclasses", TwoClasses("1"));
    ASSERT_TRUE(frmNewChar().Visible());
    platform::headless::Click(close ? frmNewChar().Label2 : frmNewChar().Label1);
    EXPECT_TRUE(frmMainMenu().Pic_perso.Visible());
    EXPECT_EQ(platform::FormIsLoaded<FrmNewChar>(), !close);
    if (!close) {
      EXPECT_FALSE(frmNewChar().Visible());
    }
  }
}

TEST_F(MenuTest, ClosingTheCreationWindowAfterARefusedNameShowsTheCharacterList) {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  menu.Pic_connect.SetVisible(false);
  menu.HidePanelForRequest(MainMenuPanel::Characters);
  Receive("newcharclasses", TwoClasses("1"));
  // The create request hides the window; the server refuses the name and
  // brings it back.
  menu.HidePanelForRequest(MainMenuPanel::NewCharacterWindow);
  ASSERT_FALSE(frmNewChar().Visible());
  Receive("plainmsg", {"Ce nom est deja pris.", "4"});
  ASSERT_TRUE(frmNewChar().Visible());
  platform::headless::Click(frmNewChar().Label2);
  EXPECT_FALSE(platform::FormIsLoaded<FrmNewChar>());
  EXPECT_TRUE(frmMainMenu().Pic_perso.Visible());
  EXPECT_FALSE(frmMainMenu().Pic_connect.Visible());
}

TEST_F(MenuTest, TitleWindowPassesTheFocusToTheCreationWindow) {
  FrmMainMenu& menu = frmMainMenu();
  menu.Show();
  Receive("newcharclasses", TwoClasses("1"));
  ASSERT_EQ(platform::ActiveForm(), &frmNewChar());
  menu.SetFocus();
  EXPECT_EQ(platform::ActiveForm(), &frmNewChar());
  frmNewChar().Hide();
  menu.SetFocus();
  EXPECT_EQ(platform::ActiveForm(), &menu);
}

}  // namespace
