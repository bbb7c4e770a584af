// A rich text box with more lines than it shows (the chat history): a
// vertical scroll bar on its right only then, its arrows, track and thumb
// and the wheel move the lines shown, the lines narrow to leave it room, and
// the layout kept between changes is the one the whole text would get.
#include <algorithm>
#include <string>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"

using namespace platform;
using formstest::CountPixels;
using formstest::Press;

namespace {

// The box: 200 x 100 at (10, 10) on a dark window.
constexpr int32_t kLeft = 10, kTop = 10, kWidth = 200, kHeight = 100;
constexpr int32_t kBarLeft = kLeft + kWidth - 2 - kInnerBarWidth;
constexpr int32_t kBarX = kBarLeft + kInnerBarWidth / 2;
const int32_t kWindowColour = RGB(20, 40, 60);

class FrmHistory : public Form {
 public:
  FrmHistory() : Form("frmHistory") {
    Move(0, 0, 260, 140);
    SetBackColor(kWindowColour);
    rtb.Move(kLeft, kTop, kWidth, kHeight);
    rtb.SetFont(FontInfo{"DejaVu Sans", 12, true});
    rtb.Locked = true;
  }
  RichTextBox rtb{*this, "rtb"};
};

// Line i is drawn in a red of its own, so the pixels tell which lines show.
int32_t LineColour(int i) { return RGB(100 + i, 0, 0); }

// Appends as the chat does: caret to the end, colour, text.
void Append(RichTextBox& box, const std::string& text, int32_t colour) {
  box.SetSelStart(static_cast<int32_t>(box.Text().size()));
  box.SetSelColor(colour);
  box.SetSelText(text);
}

FrmHistory& WithLines(int n) {
  FrmHistory& f = FormInstance<FrmHistory>();
  f.Show();
  f.rtb.SetText("");
  for (int i = 0; i < n; ++i)
    Append(f.rtb, (i > 0 ? "\r\n" : "") + std::string("MMMM ") + std::to_string(i), LineColour(i));
  return f;
}

// The numbers of the first and last lines whose ink shows in the box: fully
// covered pixels keep the line's own colour exactly.
struct Shown {
  int first = -1;
  int last = -1;
};
Shown LinesShown(const Surface& s) {
  Shown shown;
  for (int32_t y = kTop; y < kTop + kHeight; ++y)
    for (int32_t x = kLeft; x < kLeft + kWidth; ++x) {
      const Pixel p = s.GetPixel(x, y);
      if (p == PixelFromRgb(vbBlack)) continue;
      for (int i = 0; i < 100; ++i) {
        if (p != PixelFromRgb(LineColour(i))) continue;
        shown.first = shown.first < 0 ? i : std::min(shown.first, i);
        shown.last = std::max(shown.last, i);
      }
    }
  return shown;
}

}  // namespace

class RichScrollTest : public FormsTest {};

TEST_F(RichScrollTest, TheBarShowsOnlyWhenTheLinesOverflowAndTheTextMakesRoomForIt) {
  const Pixel black = PixelFromRgb(vbBlack);
  const Rect upArrow = Rect::FromSize(kBarLeft, kTop + 2, kInnerBarWidth, kInnerBarWidth);
  const Rect downArrow = Rect::FromSize(kBarLeft, kTop + kHeight - 2 - kInnerBarWidth, kInnerBarWidth, kInnerBarWidth);
  const Rect barColumn = Rect::FromSize(kBarLeft, kTop + 2, kInnerBarWidth, kHeight - 4);
  FrmHistory& f = WithLines(0);
  EXPECT_FALSE(f.rtb.HasScrollBar());
  EXPECT_EQ(CountPixels(f.Render(), upArrow, black), 0);
  // A first line as wide as fits without the bar but not beside it.
  const int32_t wide = kWidth - 6;
  std::string word = "M";
  while (TextWidthOf(f.rtb.Font(), word + "M") <= wide) word += "M";
  ASSERT_GT(TextWidthOf(f.rtb.Font(), word), wide - kInnerBarWidth);
  const int32_t rows = f.rtb.VisibleLines();
  ASSERT_GE(rows, 3);
  for (int more = 0; more <= rows + 1; ++more) {
    for (const bool transparent : {false, true}) {
      SCOPED_TRACE(testing::Message() << 1 + more << " lines, transparent " << transparent);
      f.rtb.SetText("");
      Append(f.rtb, word, LineColour(99));
      for (int i = 0; i < more; ++i) Append(f.rtb, "\r\nMMMM " + std::to_string(i), LineColour(i));
      f.rtb.SetSelStart(0);
      f.rtb.Transparent = transparent;
      const bool bar = 1 + more > rows;
      EXPECT_EQ(f.rtb.HasScrollBar(), bar);
      EXPECT_EQ(f.rtb.ThumbRect().IsEmpty(), !bar);
      // Beside the bar the wide line wraps: a line more.
      EXPECT_EQ(f.rtb.LineCount(), 1 + more + (bar ? 1 : 0));
      const Surface& s = f.Render();
      EXPECT_EQ(CountPixels(s, upArrow, black) >= 6, bar);
      EXPECT_EQ(CountPixels(s, downArrow, black) >= 6, bar);
      EXPECT_EQ(CountPixels(s, barColumn, PixelFromRgb(LineColour(99))) > 0, !bar);
      // A transparent box shows the window between its lines; its bar is
      // drawn whole over it.
      EXPECT_EQ(s.GetPixel(kLeft + 150, kTop + kHeight - 3) == PixelFromRgb(kWindowColour), transparent);
      if (bar) {
        EXPECT_NE(s.GetPixel(kBarX, kTop + kHeight / 2), PixelFromRgb(kWindowColour));
      }
    }
  }
}

TEST_F(RichScrollTest, ArrowsTrackWheelAndThumbMoveTheLinesShown) {
  FrmHistory& f = WithLines(60);
  RichTextBox& box = f.rtb;
  const int32_t rows = box.VisibleLines();
  // The caret at the end of an addition: the last lines show.
  EXPECT_EQ(LinesShown(f.Render()).last, 59);
  EXPECT_EQ(box.TopLine(), 60 - rows);
  box.SetSelStart(0);
  const int32_t caret = box.SelStart();
  auto expectTop = [&](int32_t line) {
    EXPECT_EQ(box.TopLine(), line);
    const Shown shown = LinesShown(f.Render());
    EXPECT_EQ(shown.first, line);
    EXPECT_EQ(shown.last, line + rows - 1);
  };
  expectTop(0);
  Press(f, kBarX, kTop + kHeight - 4);  // lower arrow
  expectTop(1);
  Press(f, kBarX, kTop + 4);  // upper arrow
  expectTop(0);
  Press(f, kBarX, kTop + box.ThumbRect().Bottom + 2);  // the track below the thumb: a page
  expectTop(rows);
  Press(f, kBarX, kTop + box.ThumbRect().Top - 2);  // above it: back a page
  expectTop(0);
  input::MouseWheel(f, kLeft + 20, kTop + 20, 3);
  expectTop(3);
  input::MouseWheel(f, kLeft + 20, kTop + 20, 1000);  // stops at the last page
  expectTop(60 - rows);
  input::MouseWheel(f, kLeft + 20, kTop + 20, -1000);
  expectTop(0);

  // The thumb follows the pointer while held, to either end and half way.
  const Rect thumb = box.ThumbRect();
  const int32_t grab = kTop + thumb.Top + 2;
  headless::MouseDown(f, kBarX, grab);
  expectTop(0);  // pressing the thumb does not page
  headless::MouseMove(f, kBarX, grab + 300, vbLeftButton);
  expectTop(60 - rows);
  headless::MouseMove(f, kBarX, grab - 300, vbLeftButton);
  expectTop(0);
  const int32_t travel = kHeight - 4 - 2 * kInnerBarWidth - thumb.Height();
  headless::MouseMove(f, kBarX, grab + travel / 2, vbLeftButton);
  EXPECT_NEAR(box.TopLine(), (60 - rows) / 2, 1);
  headless::MouseUp(f, kBarX, grab + travel / 2);
  const int32_t kept = box.TopLine();
  headless::MouseMove(f, kBarX, grab + 300);  // released: no longer follows
  expectTop(kept);
  // The thumb is drawn where the lines shown put it.
  const Surface& s = f.Render();
  const Rect drawn = box.ThumbRect();
  EXPECT_EQ(s.GetPixel(kLeft + drawn.Left + 4, kTop + drawn.Top + drawn.Height() / 2),
            PixelFromRgb(RGB(240, 240, 240)));
  EXPECT_EQ(s.GetPixel(kLeft + drawn.Left + 4, kTop + drawn.Top - 3), PixelFromRgb(RGB(225, 225, 225)));
  // Scrolling never moved the caret or changed the text.
  EXPECT_EQ(box.SelStart(), caret);

  // The view can be put back after the caret moved; the caret brings its
  // line into view again when it moves.
  const int32_t view = box.ViewStart();
  box.SetSelStart(static_cast<int32_t>(box.Text().size()));
  expectTop(60 - rows);
  box.SetSelStart(caret);
  box.SetViewStart(view);
  expectTop(kept);
  EXPECT_EQ(box.SelStart(), caret);
}

// However the text was changed, the lines kept between paints are those the
// whole text laid out afresh gets: appending, dropping the oldest lines,
// inserting and deleting in the middle, across line breaks, typing.
TEST_F(RichScrollTest, TheLayoutKeptAcrossChangesIsTheFreshOne) {
  FrmHistory& f = WithLines(30);
  RichTextBox& box = f.rtb;
  box.Locked = false;
  struct Edit {
    const char* what;
    int32_t start;  // < 0: from the end
    int32_t length;
    std::string with;
  };
  const std::string longLine = "un long message qui ne tient pas sur une seule ligne de la boite";
  const Edit edits[] = {
      {"append a wrapped line", -1, 0, "\r\n" + longLine},
      {"drop the oldest lines", 0, 40, ""},
      {"insert a paragraph inside a line", 12, 0, "x\r\ny " + longLine + "\r\nz"},
      {"delete across line breaks", 5, 30, ""},
      {"join the last two lines", -20, 5, ""},
      {"empty lines at the end", -1, 0, "\r\n\r\n\r\n"},
      {"replace everything but one character", 1, -1, "\r\n" + longLine},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    const int32_t size = static_cast<int32_t>(box.Text().size());
    const int32_t start = e.start < 0 ? size + e.start + 1 : e.start;
    box.SetSelStart(std::max(0, start));
    box.SetSelLength(e.length < 0 ? size : e.length);
    box.SetSelText(e.with);
    RichTextBox fresh(f, "fresh");
    fresh.Move(kLeft, kTop, kWidth, kHeight);
    fresh.SetFont(box.Font());
    fresh.SetText(box.Text());
    ASSERT_EQ(box.LineCount(), fresh.LineCount());
    ASSERT_EQ(box.HasScrollBar(), fresh.HasScrollBar());
    // Page by page, the two show the same lines.
    for (int32_t line = 0; line < fresh.LineCount(); line += 2) {
      box.ScrollLines(line - box.TopLine());
      fresh.ScrollLines(line - fresh.TopLine());
      ASSERT_EQ(box.ViewStart(), fresh.ViewStart()) << line;
    }
    fresh.SetVisible(false);
  }
  // Typing and deleting with the keys go through the same change.
  box.SetFocus();
  box.SetSelStart(3);
  headless::TypeText(f, "abc");
  headless::PressKey(f, vbKeyReturn);
  headless::PressKey(f, vbKeyBack);
  headless::PressKey(f, vbKeyDelete);
  RichTextBox fresh(f, "fresh2");
  fresh.Move(kLeft, kTop, kWidth, kHeight);
  fresh.SetFont(box.Font());
  fresh.SetText(box.Text());
  EXPECT_EQ(box.LineCount(), fresh.LineCount());
}
