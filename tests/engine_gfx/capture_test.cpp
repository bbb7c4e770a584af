/*
 * Takes pictures of a form, whole or as a client rectangle, saves one as a bitmap, and sets a
 * form's opacity and colour key. The form under test has a plain background and a box whose pixels
 * depend on their coordinates, so a shifted or cropped capture shows up as a wrong pixel. The
 * comparison runs in steps: capture against the rendered form, then the file read back against the
 * capture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/modSCapture.h"
#include "engine/transparence.h"
#include "gfx_fixture.h"
#include "platform/forms.h"
#include "platform/image.h"
#include "platform/vbruntime.h"
#include "test_backend.h"

namespace {

using platform::Pixel;
using platform::Surface;

// A window of 200 x 100 with the box at (50, 40): inside the box, window pixel (x, y) shows
// pattern pixel (x - 50, y - 40).
class CaptureForm : public platform::Form {
 public:
  CaptureForm() : platform::Form("frmCapture") {
    Move(0, 0, 200, 100);
    SetBackColor(platform::RGB(10, 20, 30));
    pic.Move(50, 40, 40, 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) pic.Image().SetPixel(x, y, gfxtest::PatternPixel(x, y, 0));
  }
  platform::PictureBox pic{*this, "pic"};
};

class EngineCaptureTest : public ::testing::Test {
 protected:
  gfxtest::ProgramFolder folder;
  gfxtest::BackendScope scope;
};

TEST_F(EngineCaptureTest, TheWholeWindowIsCapturedFromItsRenderedPixels) {
  CaptureForm& form = platform::FormInstance<CaptureForm>();
  platform::Picture picture = CaptureWholeForm(form);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->Width(), 200);
  ASSERT_EQ(picture->Height(), 100);
  const Surface& shown = form.RenderedSurface();
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(picture->GetPixel(x, y), shown.GetPixel(x, y)) << x << "," << y;
  EXPECT_EQ(picture->GetPixel(0, 0), platform::MakePixel(10, 20, 30));
  // 53 - 50 = 3 and 44 - 40 = 4.
  EXPECT_EQ(picture->GetPixel(53, 44), gfxtest::PatternPixel(3, 4, 0));
}

TEST_F(EngineCaptureTest, AClientRectangleKeepsItsSizeAndIsBlackOutsideTheWindow) {
  CaptureForm& form = platform::FormInstance<CaptureForm>();
  // Picture pixel (x, y) is window pixel (x + 8, y + 6), so the window covers only 200 - 8 = 192
  // columns and 100 - 6 = 94 rows of the picture.
  platform::Picture picture = CaptureFormClient(form, 8, 6, 634, 479);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 634);
  EXPECT_EQ(picture->Height(), 479);
  EXPECT_EQ(picture->GetPixel(0, 0), platform::MakePixel(10, 20, 30));
  // (43 + 8, 35 + 6) is window pixel (51, 41), one pixel in from the box's corner each way.
  EXPECT_EQ(picture->GetPixel(43, 35), gfxtest::PatternPixel(1, 1, 0));
  EXPECT_EQ(picture->GetPixel(191, 93), platform::MakePixel(10, 20, 30));  // the window's last pixel
  EXPECT_EQ(picture->GetPixel(192, 0), 0u);
  EXPECT_EQ(picture->GetPixel(0, 94), 0u);
  EXPECT_EQ(picture->GetPixel(633, 478), 0u);

  // A rectangle without width gives no picture at all, not an empty one.
  EXPECT_EQ(CaptureFormClient(form, 0, 0, 0, 10), nullptr);
}

TEST_F(EngineCaptureTest, AScreenshotIsSavedAsABitmapOfTheCapturedPixels) {
  CaptureForm& form = platform::FormInstance<CaptureForm>();
  platform::Picture picture = CaptureWholeForm(form);
  ASSERT_NE(picture, nullptr);
  const std::string path = platform::AppPath() + "\\Screenshot0.bmp";
  SavePictureAsBitmap(picture, path);

  FILE* f = std::fopen((folder.Root() / "Screenshot0.bmp").string().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char magic[2] = {0, 0};
  ASSERT_EQ(std::fread(magic, 1, 2, f), 2u);
  std::fclose(f);
  EXPECT_EQ(std::string(magic, 2), "BM");

  Surface back = platform::LoadPicture(path);
  ASSERT_EQ(back.Width(), 200);
  ASSERT_EQ(back.Height(), 100);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(back.GetPixel(x, y), picture->GetPixel(x, y));

  // Unlike the null that a failed capture returns, saving a null picture raises an error.
  EXPECT_THROW(SavePictureAsBitmap(nullptr, platform::AppPath() + "\\none.bmp"), platform::RuntimeError);
}

TEST_F(EngineCaptureTest, TranslucencyIsRecordedOnTheForm) {
  CaptureForm& form = platform::FormInstance<CaptureForm>();
  EXPECT_EQ(form.Opacity(), 255);
  EXPECT_FALSE(form.HasColourKey());

  EXPECT_TRUE(SetFormTranslucency(form, SkinWindowAlpha, SkinWindowColourKey));
  EXPECT_EQ(form.Opacity(), 220);
  EXPECT_TRUE(form.HasColourKey());
  EXPECT_EQ(form.ColourKey(), platform::RGB(255, 150, 150));

  // A later call replaces the earlier setting.
  EXPECT_TRUE(SetFormTranslucency(form, 128, platform::RGB(0, 255, 0)));
  EXPECT_EQ(form.Opacity(), 128);
  EXPECT_EQ(form.ColourKey(), platform::RGB(0, 255, 0));

  // An opacity the display cannot take changes nothing.
  for (int32_t bad : {-1, 256, 1000}) {
    // The key passed here differs from the one in force, so a refused call that still stored its
    // key would be noticed.
    EXPECT_FALSE(SetFormTranslucency(form, bad, SkinWindowColourKey));
    EXPECT_EQ(form.Opacity(), 128);
    EXPECT_EQ(form.ColourKey(), platform::RGB(0, 255, 0));
  }
}

}  // namespace
