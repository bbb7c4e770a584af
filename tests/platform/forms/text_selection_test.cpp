// A text box's selection as the player sees it: the highlight behind exactly
// the selected characters, which take the highlighted text's colour, in
// single-line, password and multi-line boxes and in rich text boxes, whether
// code or the player made it; the caret where nothing is selected; neither
// while another control has the focus.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"
#include "platform/text.h"

using namespace platform;

namespace {

// Back and fore colours whose blends all have less blue than the highlight
// and the highlighted text, so a pixel with that much blue inside the box
// was drawn by the selection.
constexpr int32_t kBack = RGB(255, 255, 160);
constexpr int32_t kFore = RGB(0, 0, 0);
const FontInfo kFont{"DejaVu Sans", 12};

class FrmSelect : public Form {
 public:
  FrmSelect() : Form("frmSelect") {
    Move(0, 0, 260, 190);
    txt.Move(10, 10, 220, 24);
    area.Move(10, 40, 220, 70);
    area.MultiLine = true;
    rich.Move(10, 115, 220, 70);
    rich.Locked = true;
    for (Control* box : std::vector<Control*>{&txt, &area, &rich}) {
      box->SetFont(kFont);
      box->SetBackColor(kBack);
      box->SetForeColor(kFore);
    }
  }
  TextBox txt{*this, "txt"};
  TextBox area{*this, "area"};
  RichTextBox rich{*this, "rich"};
};

bool Selected(Pixel p) { return PixelBlue(p) >= 215; }

// The rows of `box` (inside its border) that hold selected pixels, each
// with the columns from its first to its last selected pixel.
struct SelectedRow {
  int32_t y, left, right;
};
std::vector<SelectedRow> SelectedRows(const Surface& s, const Control& box) {
  std::vector<SelectedRow> rows;
  for (int32_t y = box.Top() + 2; y < box.Top() + box.Height() - 2; ++y) {
    int32_t left = -1, right = -1;
    for (int32_t x = box.Left() + 2; x < box.Left() + box.Width() - 2; ++x) {
      if (!Selected(s.GetPixel(x, y))) continue;
      if (left < 0) left = x;
      right = x + 1;
    }
    if (left >= 0) rows.push_back({y, left, right});
  }
  return rows;
}

// Pixels of `r` lighter than the highlight: the selected characters' ink in
// the highlighted text's colour (white), whole or blended.
int SelectedInk(const Surface& s, const Rect& r) {
  int n = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) n += Selected(s.GetPixel(x, y)) && PixelRed(s.GetPixel(x, y)) > 0;
  return n;
}

// Pixels of `r` other than the back colour: unselected characters' ink.
int UnselectedInk(const Surface& s, const Rect& r) {
  return r.Width() * r.Height() - formstest::CountPixels(s, r, PixelFromRgb(kBack));
}

// A selected band: the rectangle the rows cover, which must be whole (each
// row from `left` to `right`, every pixel of it selected), with pixels in
// the highlight and the selected characters drawn over it.
struct Band {
  int32_t left, right, top, bottom;
};
std::vector<Band> Bands(const Surface& s, const Control& box) {
  std::vector<Band> bands;
  for (const SelectedRow& row : SelectedRows(s, box)) {
    if (!bands.empty() && bands.back().bottom == row.y && bands.back().left == row.left &&
        bands.back().right == row.right) {
      bands.back().bottom = row.y + 1;
    } else {
      bands.push_back({row.left, row.right, row.y, row.y + 1});
    }
  }
  for (const Band& b : bands) {
    const Rect r{b.left, b.top, b.right, b.bottom};
    EXPECT_GT(formstest::CountPixels(s, r, PixelFromRgb(kHighlightColour)), 0);
    EXPECT_GT(SelectedInk(s, r), 0) << "no selected text drawn";
    int unselected = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) unselected += Selected(s.GetPixel(x, y)) ? 0 : 1;
    EXPECT_EQ(unselected, 0) << "text or caret in the fore colour inside the selection";
  }
  return bands;
}

// Where a character position of a line starting at `lineStart` lies (a
// rich text box draws its text a pixel further in).
int32_t ColumnOf(const Control& box, const std::string& shown, int32_t lineStart, int32_t position) {
  const int32_t inset = dynamic_cast<const RichTextBox*>(&box) != nullptr ? 3 : 2;
  return box.Left() + inset + TextWidthOf(kFont, std::string_view(shown).substr(lineStart, position - lineStart));
}

// Where the first line of a box starts, from its top: a rich text box's
// inside its margin, a one-line text box's where the box places it.
int32_t FirstLineTop(const Control& box) {
  if (const auto* t = dynamic_cast<const TextBox*>(&box); t != nullptr && !t->MultiLine)
    return PlaceOneLine(t->Font(), t->Height(), t->BorderStyle != 0).Top;
  return 2;
}

// Pixels of one column of the box in the fore colour.
int ForeInColumn(const Surface& s, const Control& box, int32_t x) {
  return formstest::CountPixels(s, Rect{x, box.Top() + 2, x + 1, box.Top() + box.Height() - 2}, PixelFromRgb(kFore));
}

}  // namespace

class TextSelectionTest : public FormsTest {};

TEST_F(TextSelectionTest, SelectedCharactersOfASingleLineShowInTheHighlight) {
  struct Case {
    const char* name;
    std::string text;
    char passwordChar;
    int32_t start, length;
  };
  const Case cases[] = {
      {"part of the text", "HIJKLMNO", 0, 2, 3},
      {"the whole text, as the focus selects it", "HIJKLMNO", 0, 0, 8},
      {"masked characters", "secret", '*', 1, 4},
      {"a whole password", "secret", '*', 0, 6},
  };
  FrmSelect& f = FormInstance<FrmSelect>();
  f.Show();
  f.txt.SetFocus();
  const int32_t lineHeight = LineHeightOf(kFont);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.txt.PasswordChar = c.passwordChar;
    f.txt.SetText(c.text);
    f.txt.SetSelStart(c.start);
    f.txt.SetSelLength(c.length);
    const Surface& s = f.Render();
    const std::string shown = c.passwordChar != 0 ? std::string(c.text.size(), c.passwordChar) : c.text;
    const std::vector<Band> bands = Bands(s, f.txt);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].left, ColumnOf(f.txt, shown, 0, c.start));
    EXPECT_EQ(bands[0].right, ColumnOf(f.txt, shown, 0, c.start + c.length));
    EXPECT_EQ(bands[0].bottom - bands[0].top, lineHeight);
    // The characters left unselected keep the fore colour.
    const bool partial = c.length < static_cast<int32_t>(c.text.size());
    const int ink =
        UnselectedInk(s, Rect{f.txt.Left() + 2, bands[0].top, bands[0].left, bands[0].bottom}) +
        UnselectedInk(s, Rect{bands[0].right, bands[0].top, f.txt.Left() + f.txt.Width() - 2, bands[0].bottom});
    EXPECT_EQ(ink > 0, partial);
  }
}

TEST_F(TextSelectionTest, ASelectionAcrossLinesHighlightsEachLinesPart) {
  FrmSelect& f = FormInstance<FrmSelect>();
  f.Show();
  const std::string text = "HIJ\r\nKLMNO";
  f.area.SetText(text);
  f.area.SetFocus();
  f.area.SetSelStart(1);
  f.area.SetSelLength(6);  // "IJ", the line break, "KL"
  const Surface& s = f.Render();
  const int32_t lineHeight = LineHeightOf(kFont);
  const std::vector<Band> bands = Bands(s, f.area);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ((std::vector<int32_t>{bands[0].left, bands[0].right, bands[0].top, bands[0].bottom}),
            (std::vector<int32_t>{ColumnOf(f.area, text, 0, 1), ColumnOf(f.area, text, 0, 3), f.area.Top() + 2,
                                  f.area.Top() + 2 + lineHeight}));
  EXPECT_EQ((std::vector<int32_t>{bands[1].left, bands[1].right, bands[1].top, bands[1].bottom}),
            (std::vector<int32_t>{ColumnOf(f.area, text, 5, 5), ColumnOf(f.area, text, 5, 7),
                                  f.area.Top() + 2 + lineHeight, f.area.Top() + 2 + 2 * lineHeight}));
}

TEST_F(TextSelectionTest, TheCaretShowsWhereNothingIsSelectedAndOnlyWithTheFocus) {
  FrmSelect& f = FormInstance<FrmSelect>();
  f.Show();
  f.txt.SetText("HIJKLMNO");
  f.txt.SetFocus();
  f.txt.SetSelStart(2);
  const int32_t caret = ColumnOf(f.txt, f.txt.Text(), 0, 2);
  const int32_t lineHeight = LineHeightOf(kFont);
  EXPECT_TRUE(SelectedRows(f.Render(), f.txt).empty());
  EXPECT_GE(ForeInColumn(f.Render(), f.txt, caret), lineHeight);

  // With the focus elsewhere, neither the caret nor a selection shows.
  f.txt.SetSelLength(3);
  f.area.SetFocus();
  EXPECT_TRUE(SelectedRows(f.Render(), f.txt).empty());
  EXPECT_LT(ForeInColumn(f.Render(), f.txt, caret), lineHeight);
  // Back in the box, the selection shows and hides the caret.
  f.txt.SetFocus();
  EXPECT_EQ(Bands(f.Render(), f.txt).size(), 1u);
  EXPECT_LT(ForeInColumn(f.Render(), f.txt, caret), lineHeight);
}

// What the player selects shows as what code selects does: Shift+Home in a
// text box, a drag over the text, Shift+Down and a double click in a locked
// rich text box (the chat history), whose caret shows too while it has the
// focus.
TEST_F(TextSelectionTest, SelectionsThePlayerMakesShowInTheHighlight) {
  const int32_t lineHeight = LineHeightOf(kFont);
  const std::string single = "HIJKLMNO";
  const std::string chat = "HIJ KLM\r\nNOP QRS\r\n";
  struct Expected {
    int32_t lineStart, from, to, row;
  };
  struct Case {
    const char* what;
    std::function<Control&(FrmSelect&)> make;
    std::vector<Expected> bands;
  };
  auto pointOf = [&](const Control& box, const std::string& text, int32_t lineStart, int32_t row, int32_t p) {
    return std::pair<int32_t, int32_t>{ColumnOf(box, text, lineStart, p) + 1,
                                       box.Top() + FirstLineTop(box) + row * lineHeight + lineHeight / 2};
  };
  const std::vector<Case> cases = {
      {"Shift+Home in a text box",
       [&](FrmSelect& f) -> Control& {
         f.txt.SetText(single);
         f.txt.SetFocus();
         f.txt.SetSelStart(5);
         headless::PressKey(f, vbKeyHome, vbShiftMask);
         return f.txt;
       },
       {{0, 0, 5, 0}}},
      {"a drag in a text box",
       [&](FrmSelect& f) -> Control& {
         f.txt.SetText(single);
         const auto from = pointOf(f.txt, single, 0, 0, 2);
         const auto to = pointOf(f.txt, single, 0, 0, 6);
         headless::MouseDown(f, from.first - 1, from.second);
         headless::MouseMove(f, to.first - 1, to.second, vbLeftButton);
         headless::MouseUp(f, to.first - 1, to.second);
         return f.txt;
       },
       {{0, 2, 6, 0}}},
      {"Shift+Down in the chat history",
       [&](FrmSelect& f) -> Control& {
         f.rich.SetText(chat);
         f.rich.SetFocus();
         f.rich.SetSelStart(1);
         headless::PressKey(f, vbKeyDown, vbShiftMask);
         return f.rich;
       },
       {{0, 1, 7, 0}, {9, 9, 10, 1}}},
      {"a double click in the chat history",
       [&](FrmSelect& f) -> Control& {
         f.rich.SetText(chat);
         const auto at = pointOf(f.rich, chat, 9, 1, 13);
         input::MouseDown(f, at.first, at.second, vbLeftButton, 0, 1);
         input::MouseUp(f, at.first, at.second, vbLeftButton, 0);
         input::MouseDown(f, at.first, at.second, vbLeftButton, 0, 2);
         input::MouseUp(f, at.first, at.second, vbLeftButton, 0);
         return f.rich;
       },
       {{9, 13, 16, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrmSelect& f = FormInstance<FrmSelect>();
    f.Show();
    Control& box = c.make(f);
    const std::string text = dynamic_cast<RichTextBox*>(&box) != nullptr ? f.rich.Text() : f.txt.Text();
    const Surface& s = f.Render();
    const std::vector<Band> bands = Bands(s, box);
    ASSERT_EQ(bands.size(), c.bands.size());
    const int32_t firstRow = box.Top() + FirstLineTop(box);
    for (size_t i = 0; i < bands.size(); ++i) {
      const Expected& e = c.bands[i];
      EXPECT_EQ(bands[i].left, ColumnOf(box, text, e.lineStart, e.from));
      EXPECT_EQ(bands[i].right, ColumnOf(box, text, e.lineStart, e.to));
      EXPECT_EQ(bands[i].top, firstRow + e.row * lineHeight);
      EXPECT_EQ(bands[i].bottom, firstRow + (e.row + 1) * lineHeight);
    }
    f.Unload();
  }
}

TEST_F(TextSelectionTest, TheChatHistoryShowsItsCaretOnlyWithTheFocus) {
  FrmSelect& f = FormInstance<FrmSelect>();
  f.Show();
  f.rich.SetText("HIJKLMNO");
  f.rich.SetFocus();
  f.rich.SetSelStart(3);
  const int32_t caret = ColumnOf(f.rich, f.rich.Text(), 0, 3);
  const int32_t lineHeight = LineHeightOf(kFont);
  EXPECT_GE(ForeInColumn(f.Render(), f.rich, caret), lineHeight);
  f.txt.SetFocus();
  EXPECT_LT(ForeInColumn(f.Render(), f.rich, caret), lineHeight);
}

namespace {

// The rows of `r` holding pixels that `ink` says yes to: [first, last + 1),
// or {0, 0} when none.
std::pair<int32_t, int32_t> InkRows(const Surface& s, const Rect& r, const std::function<bool(Pixel)>& ink) {
  int32_t first = -1, end = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x)
      if (ink(s.GetPixel(x, y))) {
        if (first < 0) first = y;
        end = y + 1;
        break;
      }
  return first < 0 ? std::pair<int32_t, int32_t>{0, 0} : std::pair<int32_t, int32_t>{first, end};
}

// How many rows a text covers drawn where nothing clips it.
int32_t WholeInkHeight(const FontInfo& font, const std::string& text) {
  Surface sheet;
  const int32_t cell = LineHeightOf(font);
  sheet.Create(TextWidthOf(font, text) + 2 * cell, 3 * cell);
  sheet.Fill(Color(0, 0, 0));
  DrawTextClipped(sheet, cell, cell, text, font, vbWhite, sheet.Bounds());
  const auto [first, end] = InkRows(sheet, sheet.Bounds(), [](Pixel p) { return p != 0; });
  return end - first;
}

}  // namespace

// The chat line's box is 17 pixels tall, shorter than the line of a font
// such as "Fixedsys" that Ecriture.ini may name: the selection, the caret
// and a click go where the box draws its text, accents and all.
TEST_F(TextSelectionTest, InABoxShorterThanItsLineSelectionCaretAndClicksFollowTheText) {
  struct FrmChat : Form {
    FrmChat() : Form("frmChat") {
      Move(0, 0, 400, 40);
      line.Move(4, 10, 371, 17);
      line.BorderStyle = 0;
      line.SetFont(FontInfo{"Fixedsys", 9});
      line.SetBackColor(kBack);
      line.SetForeColor(kFore);
    }
    TextBox line{*this, "line"};
  };
  FrmChat& f = FormInstance<FrmChat>();
  f.Show();
  const std::string text = "Élodie_du_Nord gçpq"_cp;
  f.line.SetText(text);
  f.line.SetFocus();
  const FontInfo& font = f.line.Font();
  const Rect box = Rect::FromSize(f.line.Left(), f.line.Top(), f.line.Width(), f.line.Height());
  ASSERT_GT(LineHeightOf(font), box.Height());

  // The selected capital drawn whole in the highlight, its accent included.
  f.line.SetSelLength(1);
  const int32_t capitalRight = box.Left + 2 + TextWidthOf(font, text.substr(0, 1));
  const auto [selectedTop, selectedEnd] = InkRows(f.Render(), Rect{box.Left + 2, box.Top, capitalRight, box.Bottom},
                                                  [](Pixel p) { return Selected(p) && PixelRed(p) > 0; });
  EXPECT_EQ(selectedEnd - selectedTop, WholeInkHeight(font, text.substr(0, 1)));

  // The caret stands beside every row the text inks.
  f.line.SetSelStart(0);
  const Surface& s = f.Render();
  const auto [caretTop, caretEnd] = InkRows(s, Rect{box.Left + 2, box.Top, box.Left + 3, box.Bottom},
                                            [](Pixel p) { return p == PixelFromRgb(kFore); });
  const auto [textTop, textEnd] = InkRows(s, Rect{box.Left + 3, box.Top, box.Right - 2, box.Bottom},
                                          [](Pixel p) { return p != PixelFromRgb(kBack); });
  EXPECT_EQ(textEnd - textTop, WholeInkHeight(font, text));
  EXPECT_LE(caretTop, textTop);
  EXPECT_GE(caretEnd, textEnd);

  // A click on the box's top row, where only accents stand, takes the
  // character under it.
  const int32_t x = box.Left + 2 + TextWidthOf(font, text.substr(0, 1)) + 1;
  headless::MouseDown(f, x, box.Top);
  headless::MouseUp(f, x, box.Top);
  EXPECT_EQ(f.line.SelStart(), 1);
  EXPECT_EQ(f.line.SelLength(), 0);
}
