// The skinned window frame: the themed background by extension order, the
// shared drag with its re-centring, and its end when the window goes.
#include <map>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/text.h"
#include "service_fixture.h"
#include "service_windows/window_frame.h"

namespace {

using platform::headless::MouseDown;
using platform::headless::MouseMove;
using platform::headless::MouseUp;

class FrmSkin : public SkinnedWindow {
 public:
  FrmSkin() : SkinnedWindow("frmSkin") {
    BorderStyle = platform::vbBSNone;
    Move(100, 100, 200, 150);
    picInside.Move(150, 100, 40, 40);
    txtName.Move(10, 120, 100, 20);
    SelectAllOnFocus(txtName);
    EnableWindowDrag();
  }
  platform::PictureBox picInside{*this, "picInside"};
  platform::TextBox txtName{*this, "txtName"};
};
FrmSkin& frmSkin() { return platform::FormInstance<FrmSkin>(); }

class FrmOther : public SkinnedWindow {
 public:
  FrmOther() : SkinnedWindow("frmOther") {
    Move(500, 100, 100, 100);
    EnableWindowDrag();
  }
};
FrmOther& frmOther() { return platform::FormInstance<FrmOther>(); }

class FrameTest : public ServiceTest {};

const platform::Pixel kGif = platform::MakePixel(10, 200, 10);
const platform::Pixel kJpg = platform::MakePixel(20, 20, 200);
const platform::Pixel kPng = platform::MakePixel(200, 30, 30);
const platform::Pixel kBmp = platform::MakePixel(90, 90, 90);

}  // namespace

TEST_F(FrameTest, ThemedPictureIsTheLastExtensionThatLoads) {
  // JPEG is lossy: its colour is only checked to be none of the others.
  struct Case {
    const char* what;
    std::vector<std::string> good;     // extensions written as plain pictures
    std::vector<std::string> damaged;  // extensions written as junk
    bool withBmp;
    platform::Pixel expected;  // 0: no picture
  };
  const std::vector<Case> cases = {
      {"png and bmp: bmp", {".png", ".bmp"}, {}, true, kBmp},
      {"gif alone", {".gif"}, {}, true, kGif},
      {"every one: bmp", {".gif", ".jpg", ".png", ".bmp"}, {}, true, kBmp},
      {"damaged bmp keeps the png", {".png"}, {".bmp"}, true, kPng},
      {"damaged alone: nothing", {}, {".png"}, true, 0},
      {"none", {}, {}, true, 0},
      {"bmp never tried without it", {".png", ".bmp"}, {}, false, kPng},
  };
  const std::map<std::string, platform::Pixel> colourOf = {
      {".gif", kGif}, {".jpg", kJpg}, {".png", kPng}, {".bmp", kBmp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {".gif", ".jpg", ".png", ".bmp"})
      folder.Remove(std::string("Themes/Bleu/Jeu/magasin") + ext);
    for (const std::string& ext : c.good)
      folder.WritePlainPicture("Themes/Bleu/Jeu/magasin" + ext, 8, 8, colourOf.at(ext));
    for (const std::string& ext : c.damaged) folder.WriteFile("Themes/Bleu/Jeu/magasin" + ext, "not a picture");
    const platform::Picture picture = c.withBmp ? FindThemedPicture("\\Jeu\\magasin", kEveryPictureExtension)
                                                : FindThemedPicture("\\Jeu\\magasin", kPictureExtensionsWithoutBmp);
    if (c.expected == 0) {
      EXPECT_FALSE(picture);
      continue;
    }
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetPixel(4, 4), c.expected);
  }
  // A window whose picture is found shows it; one without keeps its colour.
  FrmSkin& f = frmSkin();
  EXPECT_FALSE(f.LoadThemedBackground("\\Jeu\\absent", kEveryPictureExtension));
  EXPECT_FALSE(f.GetPicture());
  EXPECT_TRUE(f.LoadThemedBackground("\\Jeu\\magasin", kEveryPictureExtension));
  EXPECT_TRUE(f.GetPicture());
  // A fixed path does not follow the theme.
  folder.WritePlainPicture("Themes/Thème_v2.5/Jeu/apparence.png", 4, 4, kPng);
  const platform::Picture fixed = LoadFixedPicture("\\Themes\\Thème_v2.5\\Jeu\\apparence.png"_cp);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->GetPixel(1, 1), kPng);
  EXPECT_FALSE(LoadFixedPicture("\\Themes\\Thème_v2.5\\Jeu\\absent.png"_cp));
}

TEST_F(FrameTest, AnyButtonDragsAndKeepsThePressedPointUnderThePointer) {
  for (int button : {platform::vbLeftButton, platform::vbRightButton, platform::vbMiddleButton}) {
    SCOPED_TRACE(button);
    FrmSkin& f = frmSkin();
    f.Show();
    f.Move(100, 100);
    MouseDown(f, 60, 10, button);
    EXPECT_TRUE(WindowDragActive);
    EXPECT_TRUE(IsDraggingWindow(f));
    EXPECT_EQ(WindowDragOriginX, 60);
    EXPECT_EQ(WindowDragOriginY, 10);
    // The pointer went 20 right and 5 up: so does the window. The next move
    // is seen relative to the window where it now stands.
    MouseMove(f, 80, 5, button);
    EXPECT_EQ(f.Left(), 120);
    EXPECT_EQ(f.Top(), 95);
    MouseMove(f, 50, 30, button);
    EXPECT_EQ(f.Left(), 110);
    EXPECT_EQ(f.Top(), 115);
    MouseUp(f, 50, 30, button);
    EXPECT_FALSE(WindowDragActive);
    EXPECT_EQ(WindowDragOriginX, 0);
    EXPECT_EQ(WindowDragOriginY, 0);
    MouseMove(f, 90, 90, button);
    EXPECT_EQ(f.Left(), 110);
    f.Unload();
  }
}

TEST_F(FrameTest, PressOnAControlDoesNotDrag) {
  FrmSkin& f = frmSkin();
  f.Show();
  MouseDown(f, 160, 110);
  EXPECT_FALSE(WindowDragActive);
  MouseMove(f, 190, 140, platform::vbLeftButton);
  EXPECT_EQ(f.Left(), 100);
  MouseUp(f, 190, 140);
}

TEST_F(FrameTest, MoveWithoutAButtonEndsALostDragWithoutMoving) {
  FrmSkin& f = frmSkin();
  f.Show();
  MouseDown(f, 60, 10);
  // The release went to another program: the next move holds no button.
  MouseMove(f, 90, 40, 0);
  EXPECT_FALSE(WindowDragActive);
  EXPECT_EQ(f.Left(), 100);
  EXPECT_EQ(f.Top(), 100);
  MouseMove(f, 10, 10, platform::vbLeftButton);
  EXPECT_EQ(f.Left(), 100);
}

TEST_F(FrameTest, ReleaseHandledDuringTheMoveStopsTheMove) {
  FrmSkin& f = frmSkin();
  f.Show();
  MouseDown(f, 60, 10);
  // The release is waiting when the move lets messages run.
  platform::headless::PostMouseUp(f, 60, 10);
  MouseMove(f, 90, 40, platform::vbLeftButton);
  EXPECT_FALSE(WindowDragActive);
  EXPECT_EQ(f.Left(), 100);
}

TEST_F(FrameTest, WindowPastTheRightOrBottomEdgeComesBackToTheCentre) {
  struct Case {
    int32_t left, top;
    int32_t expectLeft, expectTop;
  };
  // Screen 1024 x 768: the centre is (512, 384). Exactly at the edge, or past
  // the left or top edge, the window stays.
  const std::vector<Case> cases = {
      {1025, 100, 512, 384}, {100, 769, 512, 384}, {1024, 768, 1024, 768}, {-150, -90, -150, -90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    FrmSkin& f = frmSkin();
    f.Show();
    f.Move(c.left, c.top);
    MouseMove(f, 5, 5, 0);  // a pointer passing over, no button
    EXPECT_EQ(f.Left(), c.expectLeft);
    EXPECT_EQ(f.Top(), c.expectTop);
  }
  // A drag that ends past the edge is brought back by the same move.
  FrmSkin& f = frmSkin();
  f.Move(1000, 100);
  MouseDown(f, 10, 10);
  MouseMove(f, 50, 10, platform::vbLeftButton);
  EXPECT_EQ(f.Left(), 512);
  EXPECT_EQ(f.Top(), 384);
}

TEST_F(FrameTest, HidingOrUnloadingTheDraggedWindowEndsTheDrag) {
  FrmSkin& f = frmSkin();
  f.Show();
  FrmOther& other = frmOther();
  other.Show();
  MouseDown(f, 60, 10);
  // Another window going leaves the drag alone.
  other.Hide();
  EXPECT_TRUE(WindowDragActive);
  f.Hide();
  EXPECT_FALSE(WindowDragActive);
  EXPECT_EQ(WindowDragOriginX, 0);
  MouseUp(f, 60, 10);

  FrmSkin& again = frmSkin();
  again.Show();
  MouseDown(again, 30, 30);
  ASSERT_TRUE(WindowDragActive);
  again.Unload();
  EXPECT_FALSE(WindowDragActive);
  // The next window to be pressed starts a drag of its own.
  MouseDown(other, 10, 10);
  EXPECT_TRUE(IsDraggingWindow(other));
  MouseUp(other, 10, 10);
}

TEST_F(FrameTest, TextBoxSelectsItsWholeTextWhenFocused) {
  FrmSkin& f = frmSkin();
  f.Show();
  f.txtName.SetText("Arwen");
  f.txtName.SetSelStart(2);
  f.picInside.SetFocus();
  f.txtName.SetFocus();
  EXPECT_EQ(f.txtName.SelStart(), 0);
  EXPECT_EQ(f.txtName.SelLength(), 5);
  EXPECT_EQ(f.txtName.SelText(), "Arwen");
}
