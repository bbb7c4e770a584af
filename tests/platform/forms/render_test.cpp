// Rendering: a form paints itself into its surface in one pass, back to
// front, and a picture box keeps what is drawn into it.
#include <algorithm>
#include <memory>
#include <string>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"
#include "platform/vbruntime.h"
#include "support/line_ink.h"

using namespace platform;

namespace {

class FrmPaint : public Form {
 public:
  FrmPaint() : Form("frmPaint") {
    Move(0, 0, 120, 80);
    SetBackColor(RGB(10, 20, 30));
    pic.Move(10, 10, 40, 30);
    pic.SetBackColor(RGB(200, 0, 0));
    lblInPic.Move(0, 0, 10, 10);
    lblInPic.SetBackColor(RGB(0, 200, 0));
    lblUnder.Move(40, 30, 20, 20);  // half under the picture box
    lblUnder.SetBackColor(RGB(255, 255, 0));
    shp.Move(70, 10, 20, 20);
    shp.SetFillStyle(0);
    shp.SetFillColor(RGB(0, 0, 255));
    shp.SetBorderStyle(0);
    lblClear.Move(70, 40, 20, 20);
    lblClear.SetBackStyle(vbTransparent);
  }
  PictureBox pic{*this, "pic"};
  Label lblInPic{pic, "lblInPic"};
  Label lblUnder{*this, "lblUnder"};
  Shape shp{*this, "shp"};
  Label lblClear{*this, "lblClear"};
};

FrmPaint& frmPaint() { return FormInstance<FrmPaint>(); }

Pixel At(int32_t x, int32_t y) { return frmPaint().Render().GetPixel(x, y); }

}  // namespace

class RenderTest : public FormsTest {};

TEST_F(RenderTest, ControlsPaintInZOrderOverTheBackColour) {
  struct Probe {
    int32_t x, y;
    int32_t colour;
    const char* what;
  };
  const Probe probes[] = {
      {2, 2, RGB(10, 20, 30), "form back colour"},
      {20, 20, RGB(200, 0, 0), "picture box"},
      {12, 12, RGB(0, 200, 0), "label inside the picture box"},
      {45, 35, RGB(200, 0, 0), "label part under the picture box"},
      {55, 45, RGB(255, 255, 0), "label part beside it"},
      {80, 20, RGB(0, 0, 255), "filled shape"},
      {80, 50, RGB(10, 20, 30), "transparent label shows the form"},
  };
  for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), PixelFromRgb(p.colour)) << p.what;
  EXPECT_EQ(frmPaint().RenderedSurface().Width(), 120);
}

TEST_F(RenderTest, HiddenControlsAreNotDrawn) {
  frmPaint().pic.SetVisible(false);
  EXPECT_EQ(At(20, 20), PixelFromRgb(RGB(10, 20, 30)));
  EXPECT_EQ(At(12, 12), PixelFromRgb(RGB(10, 20, 30)));  // its children go with it
  EXPECT_EQ(At(45, 35), PixelFromRgb(RGB(255, 255, 0)));
}

TEST_F(RenderTest, PictureBoxKeepsItsDrawingUntilCls) {
  auto& f = frmPaint();
  f.lblInPic.SetVisible(false);
  f.pic.Image().FillRect(Rect::FromSize(0, 0, 5, 5), Color(255, 255, 255));
  EXPECT_EQ(At(12, 12), PixelFromRgb(RGB(255, 255, 255)));
  EXPECT_EQ(At(12, 12), PixelFromRgb(RGB(255, 255, 255)));  // still there on the next frame
  f.pic.SetWidth(60);                                       // growing keeps the drawing
  EXPECT_EQ(f.pic.Image().Width(), 60);
  EXPECT_EQ(At(12, 12), PixelFromRgb(RGB(255, 255, 255)));
  EXPECT_EQ(At(65, 20), PixelFromRgb(RGB(200, 0, 0)));
  f.pic.Cls();
  EXPECT_EQ(At(12, 12), PixelFromRgb(RGB(200, 0, 0)));
}

TEST_F(RenderTest, PicturesOfFormsAndPictureBoxes) {
  auto& f = frmPaint();
  auto background = std::make_shared<Surface>(120, 80);
  background->Fill(Color(1, 2, 3));
  f.SetPicture(background);
  auto art = std::make_shared<Surface>(8, 8);
  art->Fill(Color(9, 9, 9));
  f.pic.SetPicture(art);
  f.lblInPic.SetVisible(false);
  EXPECT_EQ(At(2, 2), PixelFromRgb(RGB(1, 2, 3)));
  EXPECT_EQ(At(12, 12), PixelFromRgb(RGB(9, 9, 9)));
  EXPECT_EQ(At(30, 30), PixelFromRgb(RGB(200, 0, 0)));  // back colour around the picture
}

// A part of the window painted again over the last whole render shows what
// a whole render shows there: under a picture box's drawing the window's own
// back colour and picture are left out, and only where the drawing covers
// the whole part.
TEST_F(RenderTest, APartPaintedAgainEqualsAWholeRender) {
  struct Case {
    const char* what;
    void (*change)(FrmPaint&);
    Rect part;
  };
  const Case cases[] = {
      {"new drawing, inside the box, a label over it", [](FrmPaint& f) { f.pic.Image().Fill(Color(7, 8, 9)); },
       Rect{10, 10, 50, 40}},
      {"new drawing, the part reaching past the box", [](FrmPaint& f) { f.pic.Image().Fill(Color(7, 8, 9)); },
       Rect{30, 20, 70, 60}},
      {"box hidden", [](FrmPaint& f) { f.pic.SetVisible(false); }, Rect{10, 10, 50, 40}},
      {"box moved away", [](FrmPaint& f) { f.pic.Move(60, 45, 40, 30); }, Rect{10, 10, 50, 40}},
      {"box narrowed", [](FrmPaint& f) { f.pic.SetWidth(20); }, Rect{10, 10, 50, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrmPaint& f = frmPaint();
    auto background = std::make_shared<Surface>(120, 80);
    background->Fill(Color(1, 2, 3));
    background->FillRect(Rect{0, 0, 60, 40}, Color(4, 5, 6));
    f.SetPicture(background);
    f.pic.Image().Fill(Color(90, 91, 92));
    f.Render();
    c.change(f);
    Surface part(120, 80);
    ASSERT_EQ(part.BitBlt(0, 0, 120, 80, f.RenderArea(c.part), 0, 0), DrawResult::Ok);
    const Surface& whole = f.Render();
    for (int32_t y = c.part.Top; y < c.part.Bottom; ++y) {
      for (int32_t x = c.part.Left; x < c.part.Right; ++x)
        ASSERT_EQ(part.GetPixel(x, y), whole.GetPixel(x, y)) << x << "," << y;
    }
    f.Unload();
  }
}

TEST_F(RenderTest, ScreenSizeAndCentring) {
  EXPECT_EQ(ScreenWidth(), 1024);
  EXPECT_EQ(ScreenHeight(), 768);
  headless::SetScreenSize(800, 600);
  frmPaint().CenterOnScreen();
  EXPECT_EQ(frmPaint().Left(), (800 - 120) / 2);
  EXPECT_EQ(frmPaint().Top(), (600 - 80) / 2);
  headless::SetScreenSize(1024, 768);
}

TEST_F(RenderTest, TranslucencyIsRecordedOnTheForm) {
  frmPaint().SetTranslucency(220, true, RGB(255, 150, 150));
  EXPECT_EQ(frmPaint().Opacity(), 220);
  EXPECT_TRUE(frmPaint().HasColourKey());
  EXPECT_EQ(frmPaint().ColourKey(), RGB(255, 150, 150));
  EXPECT_THROW(frmPaint().SetTranslucency(256, false, 0), RuntimeError);
}

TEST_F(RenderTest, RichTextBoxShowsTheRowsEndingAtTheCaret) {
  struct FrmChat : Form {
    FrmChat() : Form("frmChat") {
      Move(0, 0, 300, 120);
      rtb.Move(0, 0, 300, 100);
      rtb.SetFont(FontInfo{"DejaVu Sans", 12, true});
    }
    RichTextBox rtb{*this, "rtb"};
  };
  auto& f = FormInstance<FrmChat>();
  const int32_t old = RGB(0, 160, 0), recent = RGB(200, 0, 200);
  for (int i = 0; i < 60; ++i) {
    f.rtb.SetSelStart(static_cast<int32_t>(f.rtb.Text().size()));
    f.rtb.SetSelColor(i < 50 ? old : recent);
    f.rtb.SetSelText("MMMM WWWW " + std::to_string(i) + "\r\n");
  }
  auto count = [&](int32_t colour) {
    const Surface& s = f.Render();
    int n = 0;
    for (int32_t y = 0; y < s.Height(); ++y)
      for (int32_t x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) == PixelFromRgb(colour) ? 1 : 0;
    return n;
  };
  // The caret at the end: only the last lines are in view.
  EXPECT_GT(count(recent), 0);
  EXPECT_EQ(count(old), 0);
  // The caret at the start: the first lines.
  f.rtb.SetSelStart(0);
  EXPECT_GT(count(old), 0);
  EXPECT_EQ(count(recent), 0);
}

TEST_F(RenderTest, TransparentTextBoxesShowWhatLiesBehind) {
  struct FrmBar : Form {
    FrmBar() : Form("frmBar") {
      Move(0, 0, 100, 50);
      SetBackColor(RGB(40, 50, 60));
      txt.Move(0, 0, 50, 20);
      txt.BorderStyle = 0;
      rtb.Move(50, 0, 50, 40);
      rtb.BorderStyle = 0;
    }
    TextBox txt{*this, "txt"};
    RichTextBox rtb{*this, "rtb"};
  };
  auto& f = FormInstance<FrmBar>();
  EXPECT_EQ(f.Render().GetPixel(10, 10), PixelFromRgb(vbWhite));
  EXPECT_EQ(f.Render().GetPixel(70, 30), PixelFromRgb(vbWhite));
  f.txt.Transparent = true;
  f.rtb.Transparent = true;
  EXPECT_EQ(f.Render().GetPixel(10, 10), PixelFromRgb(RGB(40, 50, 60)));
  EXPECT_EQ(f.Render().GetPixel(70, 30), PixelFromRgb(RGB(40, 50, 60)));
}

namespace {

// An editor laid out on the window itself, with frames around groups: as
// the NPC and craft editors are built.
class FrmFramed : public Form {
 public:
  FrmFramed() : Form("frmFramed") {
    Move(0, 0, 200, 120);
    fraLeft.Move(5, 5, 90, 100);
    fraLeft.SetBackColor(RGB(230, 230, 230));
    fraInner.Move(10, 50, 70, 40);
    fraInner.SetBackColor(RGB(200, 200, 255));
    lblName.Move(15, 25, 40, 12);
    lblName.SetBackColor(RGB(255, 0, 0));
    lblDeep.Move(20, 60, 30, 12);
    lblDeep.SetBackColor(RGB(0, 160, 0));
    lblAcross.Move(80, 25, 40, 12);  // partly outside the frame
    lblAcross.SetBackColor(RGB(0, 0, 255));
    lneLeft.SetPoints(15, 45, 60, 45);
    lneLeft.SetBorderColor(RGB(255, 0, 255));
  }
  Frame fraLeft{*this, "fraLeft"};
  Frame fraInner{*this, "fraInner"};
  Label lblName{*this, "lblName"};
  Label lblDeep{*this, "lblDeep"};
  Label lblAcross{*this, "lblAcross"};
  Line lneLeft{*this, "lneLeft"};
};

}  // namespace

TEST_F(RenderTest, ControlsLyingInAFrameAreDrawnInItOverItsBackground) {
  auto& f = FormInstance<FrmFramed>();
  // On the window, under the frames, the labels do not show.
  EXPECT_NE(f.Render().GetPixel(30, 30), PixelFromRgb(RGB(255, 0, 0)));
  PlaceControlsInFrames(f);
  EXPECT_EQ(&f.lblName.Container(), &f.fraLeft);
  EXPECT_EQ(&f.fraInner.Container(), &f.fraLeft);
  EXPECT_EQ(&f.lblDeep.Container(), &f.fraInner);
  EXPECT_EQ(&f.lneLeft.Container(), &f.fraLeft);
  EXPECT_EQ(&f.lblAcross.Container(), static_cast<Widget*>(&f));
  // Same place on the window, drawn over the frames' backgrounds.
  int32_t x = 0, y = 0;
  f.lblDeep.FormPosition(x, y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 60);
  const Surface& s = f.Render();
  EXPECT_EQ(s.GetPixel(30, 30), PixelFromRgb(RGB(255, 0, 0)));
  EXPECT_EQ(s.GetPixel(25, 65), PixelFromRgb(RGB(0, 160, 0)));
  EXPECT_EQ(s.GetPixel(40, 45), PixelFromRgb(RGB(255, 0, 255)));
  EXPECT_EQ(s.GetPixel(60, 80), PixelFromRgb(RGB(200, 200, 255)));
  EXPECT_EQ(s.GetPixel(110, 30), PixelFromRgb(RGB(0, 0, 255)));
  // A click finds the label in the frame.
  EXPECT_EQ(&input::HitTest(f, 30, 30), &f.lblName);
  // Hidden with its frame.
  f.fraLeft.SetVisible(false);
  EXPECT_EQ(f.Render().GetPixel(30, 30), PixelFromRgb(f.BackColor()));
  EXPECT_FALSE(f.lblName.IsEffectivelyVisible());
}

TEST_F(RenderTest, AControlCannotMoveToAnotherWindowOrIntoItself) {
  auto& f = FormInstance<FrmFramed>();
  auto& other = frmPaint();
  EXPECT_THROW(f.lblName.SetContainer(other), RuntimeError);
  PlaceControlsInFrames(f);
  EXPECT_THROW(f.fraLeft.SetContainer(f.fraInner), RuntimeError);
  EXPECT_THROW(f.fraInner.SetContainer(f.fraInner), RuntimeError);
  f.lblName.SetContainer(f);  // back on the window, same spot
  EXPECT_EQ(f.lblName.Left(), 15);
  EXPECT_EQ(f.lblName.Top(), 25);
}

TEST_F(RenderTest, AControlWithNoFontOfItsOwnTakesItsWindowsFont) {
  auto& f = FormInstance<FrmFramed>();
  PlaceControlsInFrames(f);
  FontInfo own;
  own.Name = "Arial";
  own.Size = 12;
  f.lblAcross.SetFont(own);
  FontInfo small;
  small.Name = "Tahoma";
  small.Size = 6.75;
  f.SetFont(small);
  EXPECT_EQ(f.lblName.Font(), small);  // in a frame too
  EXPECT_EQ(f.lblDeep.Font(), small);
  EXPECT_EQ(f.fraLeft.Font(), small);
  EXPECT_EQ(f.lblAcross.Font(), own);  // its own stays
  // Made later, a control starts in its container's font; setting one part
  // of its font makes the whole its own.
  Label later(f.fraInner, "lblLater");
  EXPECT_EQ(later.Font(), small);
  later.SetFontBold(true);
  f.SetFontSize(10);
  EXPECT_EQ(f.lblName.Font().Size, 10);
  EXPECT_EQ(later.Font().Size, 6.75);
  EXPECT_TRUE(later.Font().Bold);
  // And it is drawn in it: the caption is as wide as that font makes it.
  f.lblName.SetCaption("Nom du Joueur");
  f.lblName.AutoSize = true;
  f.lblName.FitToCaption();
  EXPECT_EQ(f.lblName.Width(), TextWidthOf(f.Font(), "Nom du Joueur"));
}

// A one-line box holding every printable character of the game's character
// set, from too short for the font's ink to roomy, with and without a
// border: wherever the rows inside the border hold that ink, every glyph is
// drawn whole (accents above capitals, tails below the line) and, with a
// row to spare, off the box's edges; a roomy box keeps its line's cell
// centred, as boxes always had it.
TEST_F(RenderTest, AOneLineBoxDrawsEveryCharacterWholeWhereItsRowsHoldTheInk) {
  std::string charset;
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    charset.push_back(static_cast<char>(b));
  }
  struct FrmLine : Form {
    FrmLine() : Form("frmLine") { Move(0, 0, 2400, 60); }
    TextBox line{*this, "line"};
  };
  auto& f = FormInstance<FrmLine>();
  f.line.SetText(charset);
  // The first row of `r` holding a pixel that is not white.
  auto firstInkRow = [](const Surface& s, const Rect& r) {
    int32_t y = r.Top;
    while (y < r.Bottom &&
           formstest::CountPixels(s, Rect{r.Left, y, r.Right, y + 1}, PixelFromRgb(vbWhite)) == r.Width())
      ++y;
    return y;
  };
  for (const FontInfo& font : {FontInfo{}, FontInfo{"Tahoma", 9.75}, FontInfo{"Fixedsys", 9}, FontInfo{"Arial", 12}}) {
    f.line.SetFont(font);
    const int32_t ink = testsupport::CharacterSetInkHeight(font);
    const int32_t cell = LineHeightOf(font);
    const int32_t width = TextWidthOf(font, charset) + 8;
    Surface alone;
    alone.Create(width, 2 * cell);
    alone.Fill(Color(255, 255, 255));
    DrawTextClipped(alone, 0, 0, charset, font, vbBlack, alone.Bounds());
    const int32_t inkBelowCellTop = firstInkRow(alone, alone.Bounds());
    for (const int border : {0, 1}) {
      f.line.BorderStyle = border;
      const int32_t frame = border != 0 ? 2 : 0;
      const int32_t roomy = std::max(ink, cell) + 2 * frame + 6;
      for (int32_t height : {ink + 2 * frame - 1, ink + 2 * frame, ink + 2 * frame + 1, ink + 2 * frame + 2, roomy}) {
        SCOPED_TRACE(font.Name + " " + std::to_string(font.Size) + ", border " + std::to_string(border) + ", " +
                     std::to_string(height) + " px");
        f.line.Move(0, 0, width, height);
        const std::string cut = testsupport::OneLineTextCut(f.line);
        if (height - 2 * frame < ink) {
          EXPECT_NE(cut, "") << "more ink than rows, and nothing found cut";
          continue;
        }
        EXPECT_EQ(cut, "");
        if (height == roomy) {
          EXPECT_EQ(firstInkRow(f.Render(), Rect{2, frame, width - 2, height - frame}),
                    (height - cell) / 2 + inkBelowCellTop);
        }
      }
    }
  }
}
