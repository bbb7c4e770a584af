// The controls' properties and behaviour (painting is in forms_paint.cpp).
// Value setters return at once when nothing changes and fire their event
// last, so a handler that unloads the form never runs into code of ours
// that still uses the control.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/forms_edit.h"
#include "platform/forms_text.h"
#include "platform/text.h"
#include "platform/vbruntime.h"

namespace platform {
namespace {
const char* kSource = "KavrenGame";

// Takes the value in 64 bits, so callers can add a step to an index near the int32_t limits and
// still get a clamped result. lo must not be above hi.
int32_t Clamp32(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); }
}  // namespace

// --- Inner scroll bars -----------------------------------------------------------

int32_t InnerScrollBar::ArrowSize() const { return std::max(0, std::min(Bar.Width(), Bar.Height() / 2)); }

// The thumb's height is the shown share of the track, at least 8 pixels, and its top is First's
// share of the track left over. A bar 16 wide and 132 high has arrows of 16 and room for 100; 40
// lines with 10 shown give a height of 25, and First 15 puts the top 16 + 75 * 15 / 30 = 53 below
// the bar's. An empty rectangle means there is nothing to drag: too little track, or everything
// fits.
Rect InnerScrollBar::Thumb() const {
  const int64_t count = std::max(1, Count);
  const int64_t shown = std::max(1, Shown);
  const int64_t room = std::max(0, Bar.Height() - 2 * ArrowSize());
  if (room < 8 || count <= shown) return Rect{0, 0, 0, 0};
  const int64_t height = std::min(room, std::max<int64_t>(8, room * shown / count));
  const int64_t first = std::clamp<int64_t>(First, 0, count - shown);
  const int64_t top = Bar.Top + ArrowSize() + (room - height) * first / (count - shown);
  return Rect::FromSize(Bar.Left, static_cast<int32_t>(top), Bar.Width(), static_cast<int32_t>(height));
}

// Returns the rows to scroll by: one for an arrow, a page for the track beside the thumb, 0 on the
// thumb. A left press on the thumb also stores how far below its top the pointer took hold, which
// FirstWhileDragged needs so the thumb does not jump. Other presses leave drag as it was.
int32_t InnerScrollBar::Press(int32_t y, bool left, InnerBarDrag& drag) const {
  const int32_t arrow = ArrowSize();
  if (y < Bar.Top + arrow) return -1;
  if (y >= Bar.Bottom - arrow) return 1;
  const Rect thumb = Thumb();
  if (thumb.IsEmpty()) return 0;
  if (y < thumb.Top) return -std::max(1, Page);
  if (y >= thumb.Bottom) return std::max(1, Page);
  if (left) drag = InnerBarDrag{true, y - thumb.Top};
  return 0;
}

// The inverse of Thumb, rounded to the nearest row. For the bar traced there, travel is 75 and
// last is 30: a thumb top wanted 37 pixels along the track gives (37 * 30 * 2 + 75) / 150 = 15,
// the row it was drawn for.
int32_t InnerScrollBar::FirstWhileDragged(int32_t y, const InnerBarDrag& drag) const {
  const Rect thumb = Thumb();
  if (thumb.IsEmpty()) return First;
  // Not negative here: a thumb that is not empty means Count is above Shown.
  const int64_t last = static_cast<int64_t>(Count) - Shown;
  const int64_t travel = std::max<int64_t>(1, Bar.Height() - 2 * ArrowSize() - thumb.Height());
  const int64_t along = static_cast<int64_t>(y) - drag.Grab - (Bar.Top + ArrowSize());
  // The nearest first row for where the thumb's top is wanted.
  return static_cast<int32_t>(std::clamp<int64_t>((along * last * 2 + travel) / (2 * travel), 0, last));
}

InnerScrollBar InnerScrollBar::Moved(int32_t dx, int32_t dy) const {
  InnerScrollBar moved = *this;
  moved.Bar = Rect{Bar.Left + dx, Bar.Top + dy, Bar.Right + dx, Bar.Bottom + dy};
  return moved;
}

// --- Captioned controls and labels ---------------------------------------------

void CaptionedControl::SetCaption(std::string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  // Runs after the new caption is stored, so the hook works with the new text.
  OnCaptionChanged();
  Invalidate();
}

void CaptionedControl::SetAlignment(int alignment) {
  if (alignment < vbLeftJustify || alignment > vbCenter) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(alignment_, alignment);
}

Label::Label(Widget& container, std::string name, int index) : CaptionedControl(container, std::move(name), index) {
  backColor_ = RGB(240, 240, 240);
}

// With WordWrap the width is kept and only the height follows the wrapped lines: 3 lines of 13
// pixels make 39. Without it both sizes come from the caption.
void Label::FitToCaption() {
  if (!AutoSize) return;
  int32_t w = 0, h = 0;
  if (WordWrap) {
    w = width_;
    h = LineHeightOf(font_) * static_cast<int32_t>(LayoutLines(font_, caption_, width_).size());
  } else {
    MeasureTextBlock(font_, caption_, w, h);
    // Wide enough for the ink, too: a last letter's tail may reach past
    // the text's width, and the label would cut it.
    for (const TextLine& line : LayoutLines(font_, caption_, 0)) {
      const std::string_view part(caption_.data() + line.Start, static_cast<size_t>(line.End - line.Start));
      w = std::max(w, TextWidthOf(font_, part) + InkOverhangOf(font_, part));
    }
  }
  Move(left_, top_, w, h);
}

void Label::SetBackStyle(int style) {
  if (style != vbTransparent && style != vbOpaque) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(backStyle_, style);
}

// --- Picture box, frame, image ----------------------------------------------------

PictureBox::PictureBox(Widget& container, std::string name, int index)
    : Control(container, std::move(name), index), image_(std::make_unique<Surface>()) {}

PictureBox::~PictureBox() = default;

// A new size needs a new surface. It is filled with the background, then the part of the old
// drawing that fits is copied to its top left corner: going from 100 by 50 to 120 by 40 keeps 100
// by 40. The picture is painted instead only when the old surface is empty or lost.
void PictureBox::OnGeometryChanged(bool sizeChanged) {
  if (!sizeChanged) return;
  auto fresh = std::make_unique<Surface>(width_, height_);
  fresh->Fill(Color::FromRgb(backColor_));
  if (!image_->IsEmpty() && !image_->IsLost()) {
    fresh->BitBlt(0, 0, std::min(width_, image_->Width()), std::min(height_, image_->Height()), *image_, 0, 0);
  } else if (picture_ && !picture_->IsEmpty()) {
    fresh->BitBlt(0, 0, picture_->Width(), picture_->Height(), *picture_, 0, 0);
  }
  // Replaced last, because the copy above still reads the old surface.
  image_ = std::move(fresh);
}

// A new background colour wipes what was drawn on the box; only the picture is put back.
void PictureBox::OnBackColorChanged() { Cls(); }

// With AutoSize the box takes the picture's size first, and Cls comes last, so the picture is
// painted on a clean background and no earlier drawing stays. Taking the picture away keeps the
// size.
void PictureBox::SetPicture(Picture picture) {
  if (picture_ == picture) return;
  picture_ = std::move(picture);
  if (AutoSize && picture_ && !picture_->IsEmpty()) Move(left_, top_, picture_->Width(), picture_->Height());
  Cls();
}

// The part is given in the box's own coordinates. It is moved to the form's and cut to the box, so
// a part that reaches outside does not repaint the neighbours. For a box at x = 20 that is 50
// wide, a part from 40 to 60 becomes 60 to 70 on the form.
void PictureBox::RefreshDrawing(const Rect& part) {
  // A box that is not shown paints nothing; whatever it hides is not its
  // drawing's concern.
  if (!IsEffectivelyVisible()) return;
  int32_t x = 0, y = 0;
  FormPosition(x, y);
  const Rect box = Rect::FromSize(x, y, width_, height_);
  const Rect area{std::max(box.Left, x + part.Left), std::max(box.Top, y + part.Top),
                  std::min(box.Right, x + part.Right), std::min(box.Bottom, y + part.Bottom)};
  if (area.IsEmpty()) return;
  Backend().FormAreaInvalidated(ParentForm(), area);
}

// Leaves just the background and the picture, dropping everything drawn. An empty or lost surface
// is created again at the box's size first; a box without area has nothing to fill and returns
// without a repaint.
void PictureBox::Cls() {
  if (image_->IsEmpty() || image_->IsLost()) {
    if (width_ > 0 && height_ > 0) image_->Create(width_, height_);
    else return;
  }
  image_->Fill(Color::FromRgb(backColor_));
  if (picture_ && !picture_->IsEmpty()) {
    image_->BitBlt(0, 0, picture_->Width(), picture_->Height(), *picture_, 0, 0);
  }
  Invalidate();
}

Frame::Frame(Widget& container, std::string name, int index) : CaptionedControl(container, std::move(name), index) {}

Image::Image(Widget& container, std::string name, int index) : Control(container, std::move(name), index) {}

// Without Stretch the control takes the picture's size, with it the picture has to fit the
// control. A null or empty picture leaves the size as it was.
void Image::SetPicture(Picture picture) {
  if (picture_ == picture) return;
  picture_ = std::move(picture);
  if (!Stretch && picture_ && !picture_->IsEmpty()) Move(left_, top_, picture_->Width(), picture_->Height());
  Invalidate();
}

// --- Shape and line -------------------------------------------------------------

Shape::Shape(Widget& container, std::string name, int index) : Control(container, std::move(name), index) {
  backColor_ = vbWhite;
}

// Refused values raise before anything is stored, so a failed call leaves the shape as it was. The
// setters below keep the same order.
void Shape::SetShape(int kind) {
  if (kind < vbShapeRectangle || kind > vbShapeRoundedSquare) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(shape_, kind);
}

void Shape::SetBorderColor(int32_t colour) { SetProperty(borderColor_, colour); }

void Shape::SetBorderWidth(int width) {
  if (width < 1) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(borderWidth_, width);
}

void Shape::SetBorderStyle(int style) {
  if (style < 0 || style > 6) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(borderStyle_, style);
}

void Shape::SetFillColor(int32_t colour) { SetProperty(fillColor_, colour); }

void Shape::SetFillStyle(int style) {
  if (style < 0 || style > 7) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(fillStyle_, style);
}

void Shape::SetBackStyle(int style) {
  if (style != vbTransparent && style != vbOpaque) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(backStyle_, style);
}

Line::Line(Widget& container, std::string name, int index) : Control(container, std::move(name), index) {}

// The points are kept in the order given, while the box is always made from the smaller
// coordinates. The + 1 counts both end pixels: (10, 5) to (4, 5) gives a box at (4, 5), 7 wide and
// 1 high, so a level or upright line still has an area.
void Line::SetPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 == x1_ && y1 == y1_ && x2 == x2_ && y2 == y2_) return;
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  // The bounding box, so hit tests and containers see the line's extent.
  Move(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
  // Needed even when the box stays the same: going from (0, 0)-(9, 9) to (0, 9)-(9, 0) only flips
  // the diagonal.
  Invalidate();
}

// Shifts both ends by the way from the present corner to the wanted one, so length and slope stay.
// SetPoints then derives the box, which keeps points and box in step.
void Line::MoveCorner(int32_t left, int32_t top) {
  const int32_t dx = left - left_, dy = top - top_;
  SetPoints(x1_ + dx, y1_ + dy, x2_ + dx, y2_ + dy);
}

void Line::SetBorderColor(int32_t colour) { SetProperty(borderColor_, colour); }

void Line::SetBorderWidth(int width) {
  if (width < 1) Raise(ErrInvalidPropertyValue, kSource);
  SetProperty(borderWidth_, width);
}

// --- Buttons ----------------------------------------------------------------------

CommandButton::CommandButton(Widget& container, std::string name, int index)
    : CaptionedControl(container, std::move(name), index) {
  alignment_ = vbCenter;
}

// The base class runs first and may change keyCode through the reference, so the test sees what it
// left. The key is cleared before the click, since nothing may be touched once a click handler has
// run.
void CommandButton::HandleKeyDown(int& keyCode, int shift) {
  Widget::HandleKeyDown(keyCode, shift);
  if (keyCode == vbKeySpace || keyCode == vbKeyReturn) {
    keyCode = 0;
    HandleClick();
  }
}

CheckBox::CheckBox(Widget& container, std::string name, int index)
    : CaptionedControl(container, std::move(name), index) {}

// Setting the value in code fires OnClick just as a user's click does. A handler that sets the
// same value again stops at the equality test, so it does not call itself without end.
void CheckBox::SetValue(int value) {
  if (value < vbUnchecked || value > vbGrayed) Raise(ErrInvalidPropertyValue, kSource);
  if (value_ == value) return;
  value_ = value;
  Invalidate();
  Fire(OnClick);
}

// A grayed box becomes checked on a click; only a checked one becomes unchecked.
void CheckBox::HandleClick() { SetValue(value_ == vbChecked ? vbUnchecked : vbChecked); }

void CheckBox::HandleKeyDown(int& keyCode, int shift) {
  Widget::HandleKeyDown(keyCode, shift);
  if (keyCode == vbKeySpace) {
    keyCode = 0;
    HandleClick();
  }
}

OptionButton::OptionButton(Widget& container, std::string name, int index)
    : CaptionedControl(container, std::move(name), index) {}

// Clearing a button touches that button alone and fires nothing. Choosing one goes on to clear the
// others in its container and then fires its OnClick once.
void OptionButton::SetValue(bool value) {
  if (value_ == value) return;
  value_ = value;
  Invalidate();
  if (!value) return;
  // One choice per container: the others clear without events.
  for (Control* sibling : Container().Children()) {
    if (sibling == this) continue;
    // Asked of each control whatever its type, so no cast is needed here.
    sibling->OtherOptionChosen();
  }
  Fire(OnClick);
}

// A click on the button already chosen finds the value true and fires nothing.
void OptionButton::HandleClick() { SetValue(true); }

void OptionButton::HandleKeyDown(int& keyCode, int shift) {
  Widget::HandleKeyDown(keyCode, shift);
  if (keyCode == vbKeySpace) {
    keyCode = 0;
    HandleClick();
  }
}

// --- Editable text (text and rich text boxes) -----------------------------------------

void EditBox::SetSelLength(int32_t length) {
  if (length < 0) Raise(ErrInvalidPropertyValue, kSource);
  // The selection cannot reach past the text: with 10 characters and selStart_ 7, a length of 5
  // becomes 3.
  selLength_ = std::min<int32_t>(length, static_cast<int32_t>(text_.size()) - selStart_);
  caretAtStart_ = false;
  Invalidate();
}

std::string EditBox::SelText() const {
  return text_.substr(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_));
}

// The 4 pixels are the margins above and below: a height of 54 with lines of 13 shows 3. At least
// one line is reported, so page steps never become 0.
int32_t EditBox::VisibleLines() const { return std::max(1, (height_ - 4) / std::max(1, LineHeightOf(font_))); }

Rect EditBox::ThumbRect() const { return HasScrollBar() ? Bar().Thumb() : Rect{0, 0, 0, 0}; }

// One mask character stands for one byte of text, so a position means the same in the shown string
// and in text_.
std::string EditBox::Shown() const { return Mask() != 0 ? std::string(text_.size(), Mask()) : text_; }

// The anchor is the end that stays, the caret the end that moves, and caretAtStart_ remembers
// which way round they lie. Select(8, 3) stores start 3, length 5 and the caret at the start. Both
// ends are clamped to the text, and an unchanged selection causes neither SelectionMoved nor a
// repaint.
void EditBox::Select(int32_t anchor, int32_t caret) {
  const int32_t size = static_cast<int32_t>(text_.size());
  anchor = std::clamp(anchor, 0, size);
  caret = std::clamp(caret, 0, size);
  const int32_t start = std::min(anchor, caret);
  const int32_t length = std::abs(caret - anchor);
  const bool atStart = caret < anchor;
  if (start == selStart_ && length == selLength_ && atStart == caretAtStart_) return;
  selStart_ = start;
  selLength_ = length;
  caretAtStart_ = atStart;
  SelectionMoved();
  Invalidate();
}

// All typing, pasting and deleting goes through here. The selected characters are about to be
// replaced, so they count as free room: a limit of 10 with 10 characters and 3 selected leaves
// room for 3. When none of the new text fits, the selection stays untouched, but an empty text
// passes, because that is how deleting is done. A limit of 0 or less is no limit.
void EditBox::TypeText(std::string_view with) {
  const int32_t limit = TypingLimit();
  if (limit > 0) {
    const int64_t room = static_cast<int64_t>(limit) - (static_cast<int64_t>(text_.size()) - selLength_);
    const std::string_view fits = edit::CutToRoom(with, room);
    if (fits.empty() && !with.empty()) return;
    with = fits;
  }
  ReplaceSelection(with);
}

// A cut is a copy followed by typing nothing over the selection. In a locked box a cut does not
// even copy, while a plain copy still works.
void EditBox::CopySelection(bool cut) {
  // A password never leaves its box.
  if (Mask() != 0 || selLength_ == 0) return;
  if (cut && Locked) return;
  SetClipboardText(SelText());
  if (cut) TypeText("");
}

// An empty clipboard ends it before the selection is touched, so pasting nothing deletes nothing.
// The text goes through TypeText and so obeys the typing limit; OnPaste fires even if that let
// none of it in.
void EditBox::Paste() {
  if (Locked) return;
  const std::string clipboard = ClipboardText();
  if (clipboard.empty()) return;
  TypeText(edit::PastedText(clipboard, IsMultiLine()));
  Fire(OnPaste);
}

// Clipboard keys are tried first, then Delete, then the keys that move the caret. The order
// matters for Shift+Delete, which is a cut only while something is selected and otherwise falls
// through to Delete.
void EditBox::HandleKeyDown(int& keyCode, int shift) {
  Widget::HandleKeyDown(keyCode, shift);
  switch (edit::CommandOfKey(keyCode, shift)) {
    case edit::Command::Copy: CopySelection(false); return;
    case edit::Command::Cut:
      // Shift+Delete with nothing selected deletes as Delete does.
      if (selLength_ > 0) {
        CopySelection(true);
        return;
      }
      break;
    case edit::Command::Paste: Paste(); return;
    default: break;
  }
  const int32_t length = static_cast<int32_t>(text_.size());
  if (keyCode == vbKeyDelete) {
    if (Locked) return;
    // With no selection the next character is selected, and typing nothing over it removes it. At
    // the end of the text nothing gets selected and nothing goes.
    if (selLength_ == 0 && selStart_ < length) Select(selStart_, edit::StepRight(text_, selStart_));
    TypeText("");
    return;
  }
  if (!edit::IsCaretKey(keyCode) || CaretKeys == CaretKeyUse::None) return;
  // Where an arrow only moves the caret, Shift with it moves as the arrow
  // alone does.
  const bool arrow = keyCode != vbKeyHome && keyCode != vbKeyEnd;
  const int held = CaretKeys == CaretKeyUse::ArrowsMove && arrow ? shift & ~vbShiftMask : shift;
  int32_t to = 0;
  if (!CaretKeyTarget(keyCode, held, to)) return;
  // A key held against the end of the text (an arrow key held to walk in
  // the game, with the chat line focused) moves nothing: nothing to paint.
  Select((held & vbShiftMask) != 0 ? Anchor() : to, to);
}

// Commands are tried before the Locked test, so selecting all and copying work in a locked box;
// cut and paste look at Locked themselves.
void EditBox::HandleKeyPress(int& keyAscii) {
  Widget::HandleKeyPress(keyAscii);
  if (keyAscii <= 0 || keyAscii > 255) return;
  switch (edit::CommandOfCharacter(keyAscii)) {
    case edit::Command::SelectAll: Select(0, static_cast<int32_t>(text_.size())); return;
    case edit::Command::Copy: CopySelection(false); return;
    case edit::Command::Cut: CopySelection(true); return;
    case edit::Command::Paste: Paste(); return;
    default: break;
  }
  if (Locked) return;
  if (keyAscii == vbKeyBack) {
    // Backspace extends an empty selection one step to the left and then deletes it, the mirror of
    // Delete. At position 0 there is nothing to take.
    if (selLength_ == 0 && selStart_ > 0) Select(selStart_, edit::StepLeft(text_, selStart_));
    TypeText("");
    return;
  }
  // A line break is stored as two characters. A one-line box ignores Enter instead of inserting
  // something it cannot show.
  if (keyAscii == vbKeyReturn) {
    if (IsMultiLine()) TypeText("\r\n");
    return;
  }
  if (keyAscii < 32) return;  // other control characters insert nothing
  // Codes from 128 to 255 become a single byte of text through this cast.
  const char c = static_cast<char>(keyAscii);
  TypeText(std::string_view(&c, 1));
}

void EditBox::HandleMouseDown(int button, int shift, int x, int y) {
  Widget::HandleMouseDown(button, shift, x, y);
  // A press on the bar never moves the caret. When it takes hold of the thumb, Press returns 0 and
  // fills thumbDrag_, so the scroll is by nothing and HandleMouseMove does the rest.
  if (HasScrollBar() && x >= width_ - 2 - kInnerBarWidth) {
    ScrollLines(Bar().Press(y, button == vbLeftButton, thumbDrag_));
    return;
  }
  if (button != vbLeftButton) return;
  const TextHit hit = HitAt(x, y);
  // The second press of a double click selects the word under the pointer. selecting_ is turned
  // off, or the slightest move before the release would replace the word by a selection up to the
  // pointer.
  if (input::PressIsSecondOfDoubleClick()) {
    int32_t from = 0, to = 0;
    edit::WordAround(Shown(), hit.Line.Start, hit.Line.End, hit.Under, from, to);
    Select(from, to);
    selecting_ = false;
    return;
  }
  // Without Shift both ends are the pressed position, which only places the caret and becomes the
  // anchor of a drag. With Shift the old anchor stays and the selection reaches to the pointer.
  Select((shift & vbShiftMask) != 0 ? Anchor() : hit.Position, hit.Position);
  selecting_ = true;
}

void EditBox::HandleMouseMove(int button, int shift, int x, int y) {
  Widget::HandleMouseMove(button, shift, x, y);
  // The bar answers with the first line wanted and ScrollLines takes a step, so the present top
  // line is subtracted. A thumb drag ends here and does not select text.
  if (thumbDrag_.Active) {
    // Without a bar every line shows: the thumb moves nothing.
    ScrollLines(Bar().FirstWhileDragged(y, thumbDrag_) - TopLine());
    return;
  }
  if (!selecting_ || (button & vbLeftButton) == 0) return;
  Select(Anchor(), HitAt(x, y).Position);
}

// The drag state is cleared before the base class runs, so nothing of the box is needed after its
// handling.
void EditBox::HandleMouseUp(int button, int shift, int x, int y) {
  thumbDrag_.Active = false;
  if (button == vbLeftButton) selecting_ = false;
  Widget::HandleMouseUp(button, shift, x, y);
}

// --- Text box ------------------------------------------------------------------------

TextBox::TextBox(Widget& container, std::string name, int index) : EditBox(container, std::move(name), index) {
  backColor_ = vbWhite;
}

// New text puts caret and view back at the start. Equal text leaves both where they are and fires
// nothing.
void TextBox::SetText(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  selStart_ = 0;
  selLength_ = 0;
  caretAtStart_ = false;
  topLine_ = 0;
  Invalidate();
  Fire(OnChange);
}

// A negative start raises, one past the end is moved to the end. The selection collapses, so a
// caller who wants a range sets the start first and the length after it.
void TextBox::SetSelStart(int32_t start) {
  if (start < 0) Raise(ErrInvalidPropertyValue, kSource);
  selStart_ = std::min<int32_t>(start, static_cast<int32_t>(text_.size()));
  selLength_ = 0;
  caretAtStart_ = false;
  Invalidate();
}

// Text already in the box is not cut to the new limit.
void TextBox::SetMaxLength(int32_t length) {
  if (length < 0) Raise(ErrInvalidPropertyValue, kSource);
  maxLength_ = length;
}

// The result is compared with the old text, so typing a letter over the same letter moves the
// caret without an OnChange. In "abcd" with "bc" selected, typing "X" gives "aXd" with the caret
// at 2, just after what was put in.
void TextBox::ReplaceSelection(std::string_view with) {
  std::string updated = text_;
  updated.replace(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_), with);
  const int32_t caret = selStart_ + static_cast<int32_t>(with.size());
  const bool changed = updated != text_;
  text_ = std::move(updated);
  selStart_ = caret;
  selLength_ = 0;
  caretAtStart_ = false;
  BringCaretIntoView();
  Invalidate();
  if (changed) Fire(OnChange);
}

std::vector<TextLine> TextBox::Lines(const std::string& shown) const {
  return LayoutLines(font_, shown, TextWidthForLines());
}

// Width 0 asks for lines that are not wrapped, as in a label without WordWrap. A multi-line box
// loses 2 pixels on each side and the bar's width where it has one.
int32_t TextBox::TextWidthForLines() const {
  if (!MultiLine) return 0;
  return width_ - 4 - (VerticalScrollBar ? kTextBoxBarWidth : 0);
}

int32_t TextBox::LineCount() const { return static_cast<int32_t>(Lines(Shown()).size()); }

int32_t TextBox::CaretLine() const { return static_cast<int32_t>(edit::LineOf(Lines(Shown()), Caret())); }

size_t TextBox::FirstShownLine(const std::vector<TextLine>& lines) const {
  const int64_t rows = VisibleLines();
  if (HasScrollBar()) {
    return static_cast<size_t>(
        std::clamp<int64_t>(topLine_, 0, std::max<int64_t>(0, static_cast<int64_t>(lines.size()) - rows)));
  }
  // Without a bar the lines shown end with the caret's.
  const int64_t caretLine = static_cast<int64_t>(edit::LineOf(lines, Caret()));
  return static_cast<size_t>(caretLine >= rows ? caretLine - rows + 1 : 0);
}

LinePlace TextBox::Place() const {
  // The lines of a multi-line box start inside its margin; a one-line box
  // places its line as its font's ink needs.
  if (MultiLine) return LinePlace{2, 2, height_ - 2};
  return PlaceOneLine(font_, height_, BorderStyle != 0);
}

// A line is placed by one text position and the x at which that position is drawn. A centred line
// is hung from its start, a right-aligned one from its end, and a left-aligned one from its start
// or, when the caret would leave the box, from the caret.
PlacedLine TextBox::PlaceLine(const std::vector<TextLine>& lines, const std::string& shown, size_t line,
                              int32_t left) const {
  const TextLine& l = lines[line];
  if (Alignment == vbCenter) {
    const std::string_view part(shown.data() + l.Start, static_cast<size_t>(l.End - l.Start));
    return PlacedLine(font_, shown, l, l.Start, left + (width_ - TextWidthOf(font_, part)) / 2);
  }
  if (Alignment == vbRightJustify) return PlacedLine(font_, shown, l, l.End, left + width_ - 2);
  // The caret's line slides left as far as keeps the caret inside the box:
  // a caret further than width - 6 from the line's start then stands at the
  // box's right edge. The line is measured only that far from its start.
  const int32_t caret = Caret();
  if (line == edit::LineOf(lines, caret) && caret >= l.Start) {
    const int32_t to = std::min(caret, l.End);
    int64_t at = 0;
    const int32_t past = PlacedLine(font_, shown, l, l.Start, 0).FirstAtOrAfter(width_ - 5, at);
    // In a box 100 wide a caret 150 pixels from the line's start is drawn at x = 96, which puts
    // the start of the line at -54, out of sight.
    if (at >= width_ - 5 && past <= to) return PlacedLine(font_, shown, l, to, left + width_ - 4);
  }
  return PlacedLine(font_, shown, l, l.Start, left + 2);
}

TextHit TextBox::HitAt(int32_t x, int32_t y) const {
  const std::string shown = Shown();
  const std::vector<TextLine> lines = Lines(shown);
  TextHit hit;
  if (lines.empty()) return hit;
  const int32_t lineHeight = std::max(1, LineHeightOf(font_));
  const int32_t top = Place().Top;
  // Integer division rounds towards zero, so points above the first line are worked out apart to
  // round down. With top 2 and lines of 13 pixels, y = 1 is row -1 and not row 0.
  const int64_t row = (static_cast<int64_t>(y) - top) >= 0 ? (static_cast<int64_t>(y) - top) / lineHeight
                                                           : -((top - static_cast<int64_t>(y) - 1) / lineHeight) - 1;
  // A pointer dragged above or below the box gives rows that are not shown. They are clamped to
  // the whole text, not to the view, so a selection can grow beyond what is visible.
  const size_t line = static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(FirstShownLine(lines)) + row, 0,
                                                              static_cast<int64_t>(lines.size()) - 1));
  hit.Line = lines[line];
  const PlacedLine placed = PlaceLine(lines, shown, line, 0);
  hit.Position = placed.PositionAt(x);
  // The nearest position may lie right of the pointer: the character under
  // it is then the one before.
  hit.Under = hit.Position;
  if (hit.Position > hit.Line.Start && placed.XOf(hit.Position) > x) --hit.Under;
  return hit;
}

// The view stops at the last full page: 20 lines with 5 visible allow a top line of 15 at most. A
// step that changes nothing asks for no repaint.
void TextBox::ScrollLines(int32_t delta) {
  const int32_t maxTop = std::max(0, LineCount() - VisibleLines());
  const int32_t top = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(topLine_) + delta, 0, maxTop));
  if (top == topLine_) return;
  topLine_ = top;
  Invalidate();
}

void TextBox::HandleMouseWheel(int rows) {
  if (HasScrollBar()) ScrollLines(rows);
}

void TextBox::BringCaretIntoView() {
  if (!HasScrollBar()) return;
  const int32_t caret = CaretLine();
  if (caret < topLine_) topLine_ = caret;
  if (caret >= topLine_ + VisibleLines()) topLine_ = caret - VisibleLines() + 1;
}

// Describes the box to the shared caret code through two measuring functions. They measure the
// shown text, so in a password box the caret moves by the mask's widths. The layout refers to
// locals of this method and must not be kept beyond the call.
bool TextBox::CaretKeyTarget(int keyCode, int shift, int32_t& to) const {
  const std::string shown = Shown();
  const std::vector<TextLine> lines = Lines(shown);
  edit::CaretLayout layout;
  layout.text = shown;
  layout.lines = &lines;
  layout.multiLine = MultiLine;
  layout.xOf = [&](const TextLine& line, int32_t position) {
    return TextWidthOf(font_, std::string_view(shown).substr(static_cast<size_t>(line.Start),
                                                             static_cast<size_t>(position - line.Start)));
  };
  layout.positionAt = [&](const TextLine& line, int32_t x) {
    return line.Start + CaretFromPoint(font_,
                                       std::string_view(shown).substr(static_cast<size_t>(line.Start),
                                                                      static_cast<size_t>(line.End - line.Start)),
                                       x);
  };
  return edit::CaretTarget(layout, keyCode, shift, selStart_, selLength_, Caret(), to);
}

// Built anew on each call from the present size, lines and top line, so there is no second copy of
// the scroll state to keep in step.
InnerScrollBar TextBox::Bar() const {
  const int32_t rows = VisibleLines();
  return InnerScrollBar{Rect{width_ - 2 - kInnerBarWidth, 2, width_ - 2, height_ - 2}, LineCount(), rows, topLine_,
                        rows};
}

// --- Rich text box -----------------------------------------------------------------------

RichTextBox::RichTextBox(Widget& container, std::string name, int index) : EditBox(container, std::move(name), index) {
  backColor_ = vbWhite;
  insertColour_ = foreColor_;
}

// colours_ holds one colour for each byte of text_, and each change must keep the two the same
// length. Clearing laidOut_ makes the next Settle break the lines again; clearing followCaret_
// leaves the view at the start.
void RichTextBox::SetText(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  colours_.assign(text_.size(), foreColor_);
  selStart_ = 0;
  selLength_ = 0;
  caretAtStart_ = false;
  insertColour_ = foreColor_;
  laidOut_ = false;
  viewStart_ = 0;
  followCaret_ = false;
  Invalidate();
  Fire(OnChange);
}

void RichTextBox::SetSelStart(int32_t start) {
  if (start < 0) Raise(ErrInvalidPropertyValue, kSource);
  selStart_ = std::min<int32_t>(start, static_cast<int32_t>(text_.size()));
  selLength_ = 0;
  caretAtStart_ = false;
  // Typing at the caret continues the colour of the character before it.
  insertColour_ = selStart_ > 0 ? colours_[static_cast<size_t>(selStart_ - 1)] : foreColor_;
  // Only a request: the scrolling waits for the next Settle, which has the line breaks.
  followCaret_ = true;
  Invalidate();
}

// A selection of several colours answers with the colour of its first character.
int32_t RichTextBox::SelColor() const {
  if (selLength_ > 0) return colours_[static_cast<size_t>(selStart_)];
  return insertColour_;
}

// Colours the selected characters and also sets the colour for text typed next; without a
// selection only the latter happens.
void RichTextBox::SetSelColor(int32_t colour) {
  insertColour_ = colour;
  for (int32_t i = selStart_; i < selStart_ + selLength_; ++i) colours_[static_cast<size_t>(i)] = colour;
  Invalidate();
}

int32_t RichTextBox::ColorAt(int32_t position) const {
  if (position < 0 || position >= static_cast<int32_t>(text_.size())) Raise(ErrInvalidPropertyIndex, kSource);
  return colours_[static_cast<size_t>(position)];
}

// Changes text, colours, line breaks, view and caret together and fires OnChange last, so a
// handler finds them in agreement. start and length must describe a range inside the text.
void RichTextBox::Replace(int32_t start, int32_t length, std::string_view with, int32_t colour) {
  const bool changed = length > 0 || !with.empty();
  const int32_t added = static_cast<int32_t>(with.size());
  const int32_t delta = added - length;
  text_.replace(static_cast<size_t>(start), static_cast<size_t>(length), with);
  colours_.erase(colours_.begin() + start, colours_.begin() + start + length);
  colours_.insert(colours_.begin() + start, with.size(), colour);
  if (laidOut_ && changed) {
    // Lay out again only the paragraphs the change touched; the lines after
    // them keep their breaks and move with their text.
    const std::string_view text(text_);
    // Finds the paragraphs touched. In "ab\ncd\nef", replacing the "d" at 4 by "XY" gives first =
    // 3, end = 6 and delta = 1. lines_ still describes the old text, so end is taken back to
    // oldEnd = 5, and the search picks the line that starts at 3. The line that started at 6 is
    // only moved, to 7.
    const size_t before = start > 0 ? text.rfind('\n', static_cast<size_t>(start - 1)) : std::string_view::npos;
    const int32_t first = before == std::string_view::npos ? 0 : static_cast<int32_t>(before + 1);
    const size_t after = text.find('\n', static_cast<size_t>(start + added));
    const int32_t end =
        after == std::string_view::npos ? static_cast<int32_t>(text.size()) : static_cast<int32_t>(after);
    const int32_t oldEnd = end - delta;
    auto byStart = [](const TextLine& line, int32_t position) { return line.Start < position; };
    const auto from = std::lower_bound(lines_.begin(), lines_.end(), first, byStart);
    const auto to = std::lower_bound(from, lines_.end(), oldEnd + 1, byStart);
    for (auto it = to; it != lines_.end(); ++it) {
      it->Start += delta;
      it->End += delta;
    }
    std::vector<TextLine> fresh;
    // The inserted text may hold breaks of its own, so the span is wrapped one paragraph at a
    // time. The test for the end follows the wrapping, so an empty paragraph gets its turn too.
    for (int32_t p = first;;) {
      const size_t breakAt = text.find('\n', static_cast<size_t>(p));
      const int32_t e = breakAt == std::string_view::npos || static_cast<int32_t>(breakAt) > end
                            ? end
                            : static_cast<int32_t>(breakAt);
      // Uses the width of the last layout so that new and kept lines agree; whether the bar
      // changes that width is for Settle to decide.
      WrapParagraph(font_, text, p, e, layoutWidth_, fresh);
      if (e >= end) break;
      p = e + 1;
    }
    const auto at = lines_.erase(from, to);
    lines_.insert(at, fresh.begin(), fresh.end());
  }
  // The view keeps showing the text it showed.
  if (viewStart_ >= start + length) viewStart_ += delta;
  else if (viewStart_ > start) viewStart_ = start;
  selStart_ = start + added;
  selLength_ = 0;
  caretAtStart_ = false;
  insertColour_ = colour;
  followCaret_ = true;
  Invalidate();
  if (changed) Fire(OnChange);
}

// Brings the delayed layout up to date: line breaks, whether the bar shows, and the first line in
// view, in that order, since each depends on the one before. Queries such as LineCount and HitAt
// call it first, so the setters can just mark what is stale. It does no more than a few
// comparisons when a long text is already laid out.
void RichTextBox::Settle() const {
  const int32_t rows = VisibleLines();
  // 3 pixels stay free on each side of the text; HitAt takes off the same 3.
  const int32_t wide = width_ - 6;
  const int32_t narrow = wide - kInnerBarWidth;
  auto layOut = [&](int32_t width) {
    lines_ = LayoutLines(font_, text_, width);
    layoutWidth_ = width;
    layoutFont_ = font_;
    laidOut_ = true;
  };
  if (!laidOut_ || layoutWidth_ != (barShown_ ? narrow : wide) || !(layoutFont_ == font_))
    layOut(barShown_ ? narrow : wide);
  if (!barShown_ && static_cast<int64_t>(lines_.size()) > rows) {
    barShown_ = true;
    // The bar takes its width from the text, so the lines have to be broken again.
    layOut(narrow);
  } else if (barShown_ && static_cast<int64_t>(lines_.size()) <= 4 * int64_t{rows} + 4) {
    // Few lines: would they all fit at the full width, without the bar?
    std::vector<TextLine> full = LayoutLines(font_, text_, wide);
    // The full-width lines decide, not the narrow ones: in a box of 10 rows, 11 narrow lines may
    // be only 10 wide ones, and then the bar goes. A text of more than 4 * 10 + 4 = 44 narrow
    // lines is not tried, which spares it a second layout on each call.
    if (static_cast<int64_t>(full.size()) <= rows) {
      barShown_ = false;
      lines_ = std::move(full);
      layoutWidth_ = wide;
    }
  }
  const int32_t count = static_cast<int32_t>(lines_.size());
  int32_t top = LineOf(viewStart_);
  // Scrolls just far enough to show the caret's line, once for each request, so a later scroll
  // away from the caret is not pulled back.
  if (followCaret_) {
    const int32_t caret = LineOf(selStart_);
    if (caret < top) top = caret;
    else if (caret >= top + rows) top = caret - rows + 1;
    followCaret_ = false;
  }
  top = std::clamp(top, 0, std::max(0, count - rows));
  // The view is kept as a text position at the start of a line. A line number would point at other
  // text once the lines are broken differently.
  viewStart_ = count > 0 ? lines_[static_cast<size_t>(top)].Start : 0;
}

// A binary search, so lines_ must be up to date and ordered by start. It does not call Settle
// itself, because Settle uses it. Without lines it returns 0.
int32_t RichTextBox::LineOf(int32_t position) const {
  // The last line that starts at or before the position.
  auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                [](int32_t p, const TextLine& line) { return p < line.Start; });
  return std::max<int32_t>(0, static_cast<int32_t>(after - lines_.begin()) - 1);
}

int32_t RichTextBox::LineCount() const {
  Settle();
  return static_cast<int32_t>(lines_.size());
}

int32_t RichTextBox::TopLine() const {
  Settle();
  return LineOf(viewStart_);
}

bool RichTextBox::HasScrollBar() const {
  Settle();
  return barShown_;
}

// Steps in line numbers and turns the result back into a text position. At either end the position
// stays the same and no repaint is asked for.
void RichTextBox::ScrollLines(int32_t delta) {
  Settle();
  const int32_t count = static_cast<int32_t>(lines_.size());
  const int32_t top = Clamp32(static_cast<int64_t>(LineOf(viewStart_)) + delta, 0, std::max(0, count - VisibleLines()));
  const int32_t start = count > 0 ? lines_[static_cast<size_t>(top)].Start : 0;
  if (start == viewStart_) return;
  viewStart_ = start;
  Invalidate();
}

int32_t RichTextBox::ViewStart() const {
  Settle();
  return viewStart_;
}

void RichTextBox::SetViewStart(int32_t position) {
  Settle();
  viewStart_ = std::clamp<int32_t>(position, 0, static_cast<int32_t>(text_.size()));
  followCaret_ = false;
  Settle();  // from the start of its line, and no further than the last page
  Invalidate();
}

InnerScrollBar RichTextBox::Bar() const {
  const int32_t rows = VisibleLines();
  return InnerScrollBar{Rect{width_ - 2 - kInnerBarWidth, 2, width_ - 2, height_ - 2}, LineCount(), rows, TopLine(),
                        rows};
}

// Measures each run of one colour by itself and adds up the widths: "ab" in red and "cd" in blue
// count as two pieces. The line's start gives 0.
int32_t RichTextBox::XInLine(const TextLine& line, int32_t position) const {
  int32_t x = 0;
  for (int32_t runStart = line.Start; runStart < position;) {
    int32_t runEnd = runStart + 1;
    const int32_t colour = colours_[static_cast<size_t>(runStart)];
    while (runEnd < position && colours_[static_cast<size_t>(runEnd)] == colour) ++runEnd;
    x += TextWidthOf(
        font_, std::string_view(text_).substr(static_cast<size_t>(runStart), static_cast<size_t>(runEnd - runStart)));
    runStart = runEnd;
  }
  return x;
}

// Picks the nearer edge of the character at x. With edges at 0, 10 and 20 and x = 14 the search
// finds the edge at 20; 14 - 10 is less than 20 - 14, so the position before it is returned. A tie
// goes to the right.
int32_t RichTextBox::PositionInLine(const TextLine& line, int32_t x) const {
  if (x <= 0) return line.Start;
  // The first position drawn at least x from the line's left, found by
  // halving (the line only grows to the right), or the one before it.
  int32_t low = line.Start + 1, high = line.End + 1;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (XInLine(line, mid) >= x) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  // Reached when x lies beyond the last character, and for an empty line, where the search has
  // nothing to halve.
  if (low > line.End) return line.End;
  return (x - XInLine(line, low - 1)) < (XInLine(line, low) - x) ? low - 1 : low;
}

TextHit RichTextBox::HitAt(int32_t x, int32_t y) const {
  Settle();
  TextHit hit;
  if (lines_.empty()) return hit;
  const int32_t lineHeight = std::max(1, LineHeightOf(font_));
  const int64_t from = static_cast<int64_t>(y) - 2;
  // Rounds down above the first line, as TextBox::HitAt does: y = 1 gives from = -1 and row -1.
  const int64_t row = from >= 0 ? from / lineHeight : -((-from - 1) / lineHeight) - 1;
  const size_t line = static_cast<size_t>(
      std::clamp<int64_t>(static_cast<int64_t>(LineOf(viewStart_)) + row, 0, static_cast<int64_t>(lines_.size()) - 1));
  hit.Line = lines_[line];
  const int32_t along = x - 3;
  hit.Position = PositionInLine(hit.Line, along);
  hit.Under = hit.Position;
  if (hit.Position > hit.Line.Start && XInLine(hit.Line, hit.Position) > along) --hit.Under;
  return hit;
}

// Typing goes on in the colour of the first selected character or, without a selection, of the one
// before the caret. At the start of the text there is none, so the box's own colour is used.
void RichTextBox::SelectionMoved() {
  if (selLength_ > 0) {
    insertColour_ = colours_[static_cast<size_t>(selStart_)];
  } else {
    insertColour_ = selStart_ > 0 ? colours_[static_cast<size_t>(selStart_ - 1)] : foreColor_;
  }
  followCaret_ = true;
}

bool RichTextBox::CaretKeyTarget(int keyCode, int shift, int32_t& to) const {
  // The layout points straight at lines_, which may be out of date after a change of text, font or
  // size.
  Settle();
  edit::CaretLayout layout;
  layout.text = text_;
  layout.lines = &lines_;
  layout.multiLine = true;
  layout.xOf = [this](const TextLine& line, int32_t position) { return XInLine(line, position); };
  layout.positionAt = [this](const TextLine& line, int32_t x) { return PositionInLine(line, x); };
  return edit::CaretTarget(layout, keyCode, shift, selStart_, selLength_, Caret(), to);
}

// --- Lists ---------------------------------------------------------------------------------

void ListControl::CheckIndex(int32_t index) const {
  if (index < 0 || index >= ListCount()) Raise(ErrInvalidPropertyIndex, kSource);
}

// Index -1 lets the list choose the place: the end or, when Sorted, behind the items that compare
// equal without regard to case, so equal items stay in the order they were added. The search
// relies on the items being in order already. An explicit index is obeyed even in a sorted list
// and may be one past the last item.
void ListControl::AddItem(std::string item, int32_t index) {
  int32_t at;
  if (index == -1) {
    if (Sorted) {
      auto it = std::upper_bound(items_.begin(), items_.end(), item,
                                 [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
      at = static_cast<int32_t>(it - items_.begin());
    } else {
      at = ListCount();
    }
  } else {
    if (index < 0 || index > ListCount()) Raise(ErrInvalidPropertyIndex, kSource);
    at = index;
  }
  items_.insert(items_.begin() + at, std::move(item));
  // itemData_ runs parallel to items_, so both change at the same index.
  itemData_.insert(itemData_.begin() + at, 0);
  newIndex_ = at;
  // Keeps the same item selected: with item 2 chosen, an insertion at 2 moves it to 3. The choice
  // itself has not changed, so no event fires.
  if (listIndex_ >= at) ++listIndex_;
  Invalidate();
}

void ListControl::RemoveItem(int32_t index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  itemData_.erase(itemData_.begin() + index);
  // Removing the chosen item leaves nothing chosen, without an OnClick. Removing one above it
  // shifts the index so that the same item stays chosen.
  if (listIndex_ == index) {
    listIndex_ = -1;
    SelectionChanged();
  } else if (listIndex_ > index) {
    --listIndex_;
  }
  // The upper bound is held at 0 for a list that has just become empty, since clamp needs its
  // bounds in order.
  topIndex_ = std::clamp(topIndex_, 0, std::max(0, ListCount() - 1));
  newIndex_ = -1;
  Invalidate();
}

void ListControl::Clear() {
  items_.clear();
  itemData_.clear();
  listIndex_ = -1;
  topIndex_ = 0;
  newIndex_ = -1;
  SelectionChanged();
  Invalidate();
}

// Both checks come before anything is stored, so a refused call leaves the list as it was. Empty
// data gives each item 0. The second check exists because items are counted and indexed in
// int32_t. The items keep the order given, also when Sorted is set.
void ListControl::SetItems(std::vector<std::string> items, std::vector<int32_t> data) {
  if (!data.empty() && data.size() != items.size()) Raise(ErrInvalidPropertyValue, kSource);
  if (items.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) Raise(ErrInvalidPropertyValue, kSource);
  data.resize(items.size(), 0);
  items_ = std::move(items);
  itemData_ = std::move(data);
  listIndex_ = -1;
  topIndex_ = 0;
  // The last item counts as the newest; an empty list gives -1.
  newIndex_ = ListCount() - 1;
  SelectionChanged();
  Invalidate();
}

// Moves the strings out without copying them and leaves an empty list with nothing chosen. The
// item data is dropped.
std::vector<std::string> ListControl::TakeItems() {
  std::vector<std::string> items = std::move(items_);
  items_.clear();
  Clear();
  return items;
}

const std::string& ListControl::List(int32_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void ListControl::SetList(int32_t index, std::string item) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)] = std::move(item);
  // The chosen item has a new text, which a combo box has to show in its edit part.
  if (index == listIndex_) SelectionChanged();
  Invalidate();
}

int32_t ListControl::ItemData(int32_t index) const {
  CheckIndex(index);
  return itemData_[static_cast<size_t>(index)];
}

void ListControl::SetItemData(int32_t index, int32_t data) {
  CheckIndex(index);
  itemData_[static_cast<size_t>(index)] = data;
}

// The base class can only scroll up to a row, since it does not know how many rows show. ListBox
// adds the lower end.
void ListControl::BringRowIntoView(int32_t row) {
  if (row < topIndex_) topIndex_ = row;
}

void ListBox::BringRowIntoView(int32_t row) {
  ListControl::BringRowIntoView(row);
  const int32_t rows = std::max(1, VisibleRows());
  // Makes the row the last one shown: with 5 rows, row 12 gives a top of 8.
  if (row >= topIndex_ + rows) topIndex_ = row - rows + 1;
}

// An index of -1 clears the choice. Changes made in code fire OnClick as well. SelectionChanged
// comes before the event, so a handler of a combo box already reads the new text.
void ListControl::SetListIndex(int32_t index) {
  if (index < -1 || index >= ListCount()) Raise(ErrInvalidPropertyValue, kSource);
  if (listIndex_ == index) return;
  listIndex_ = index;
  if (index >= 0) BringRowIntoView(index);
  SelectionChanged();
  Invalidate();
  Fire(OnClick);
}

// A click on the row already chosen still fires OnClick, which SetListIndex would not do. The
// second press of a double click on it is left out, so that a double click gives one OnClick.
void ListControl::ChooseRowByUser(int32_t row) {
  if (row != listIndex_) {
    SetListIndex(row);
    return;
  }
  if (input::PressIsSecondOfDoubleClick()) return;
  Fire(OnClick);
}

// Indices outside the list are clamped, not refused. The last item may be the top one here, while
// ListBox::ScrollRows stops at the last full page.
void ListControl::SetTopIndex(int32_t index) {
  const int32_t clamped = std::clamp(index, 0, std::max(0, ListCount() - 1));
  SetProperty(topIndex_, clamped);
}

ListBox::ListBox(Widget& container, std::string name, int index) : ListControl(container, std::move(name), index) {
  backColor_ = vbWhite;
}

// Counts whole rows only. It can be 0, for a very low box or an ItemHeight of 0, so callers raise
// it to 1 before using it as a page.
int32_t ListBox::VisibleRows() const { return ItemHeight > 0 ? std::max(0, (height_ - 4) / ItemHeight) : 0; }

void ListBox::ScrollRows(int32_t delta) {
  const int32_t maxTop = std::max(0, ListCount() - std::max(1, VisibleRows()));
  SetTopIndex(Clamp32(static_cast<int64_t>(topIndex_) + delta, 0, maxTop));
}

InnerScrollBar ListBox::Bar() const {
  const int32_t rows = std::max(1, VisibleRows());
  return InnerScrollBar{Rect{width_ - 2 - kInnerBarWidth, 2, width_ - 2, height_ - 2}, ListCount(), rows, topIndex_,
                        rows};
}

Rect ListBox::ThumbRect() const { return HasScrollBar() ? Bar().Thumb() : Rect{0, 0, 0, 0}; }

void ListBox::HandleMouseDown(int button, int shift, int x, int y) {
  Widget::HandleMouseDown(button, shift, x, y);
  if (HasScrollBar() && x >= width_ - 2 - kInnerBarWidth) {
    ScrollRows(Bar().Press(y, button == vbLeftButton, thumbDrag_));
    return;
  }
  // A press on the top border is left out before the division: (1 - 2) / 16 rounds to 0 and would
  // choose the first row. Presses below the last item fail the range test.
  if (ItemHeight <= 0 || y < 2) return;
  const int64_t row = static_cast<int64_t>(topIndex_) + (y - 2) / ItemHeight;
  if (row >= 0 && row < ListCount()) ChooseRowByUser(static_cast<int32_t>(row));
}

void ListBox::HandleMouseMove(int button, int shift, int x, int y) {
  Widget::HandleMouseMove(button, shift, x, y);
  // The bar is asked for again because items may have been removed while the thumb was held.
  if (!thumbDrag_.Active || !HasScrollBar()) return;
  ScrollRows(Bar().FirstWhileDragged(y, thumbDrag_) - topIndex_);
}

void ListBox::HandleMouseUp(int button, int shift, int x, int y) {
  thumbDrag_.Active = false;
  Widget::HandleMouseUp(button, shift, x, y);
}

void ListBox::HandleKeyDown(int& keyCode, int shift) {
  Widget::HandleKeyDown(keyCode, shift);
  if (ListCount() == 0) return;
  const int32_t last = ListCount() - 1;
  const int32_t page = std::max(1, VisibleRows());
  // With nothing chosen this is -1, so Down goes to item 0, Page Down with a page of 5 to item 4,
  // and Up to -2, which the clamp below turns into 0.
  int64_t target = listIndex_;
  switch (keyCode) {
    case vbKeyUp: target = listIndex_ - 1; break;
    case vbKeyDown: target = listIndex_ + 1; break;
    case vbKeyPageUp: target = listIndex_ - page; break;
    case vbKeyPageDown: target = listIndex_ + page; break;
    case vbKeyHome: target = 0; break;
    case vbKeyEnd: target = last; break;
    default: return;
  }
  SetListIndex(Clamp32(target, 0, last));
}

// --- Combo box -------------------------------------------------------------------------------

ComboBox::ComboBox(Widget& container, std::string name, int index, int style)
    : ListControl(container, std::move(name), index), style_(style) {
  if (style < vbComboDropdown || style > vbComboDropdownList) Raise(ErrInvalidPropertyValue, kSource);
  backColor_ = vbWhite;
}

// The text follows the list: the chosen item's text, or none when nothing is chosen.
void ComboBox::SelectionChanged() {
  if (listIndex_ >= 0) {
    text_ = items_[static_cast<size_t>(listIndex_)];
  } else {
    text_.clear();
  }
}

// A list-only box takes just the text of one of its items, in any case, and chooses that item;
// other text raises. Empty text is accepted there while nothing is chosen. In the other styles the
// text is free, and the list follows it with an exact match.
void ComboBox::SetText(std::string text) {
  if (style_ == vbComboDropdownList) {
    if (text.empty() && listIndex_ == -1) return;
    for (int32_t i = 0; i < ListCount(); ++i) {
      if (EqualsNoCase(items_[static_cast<size_t>(i)], text)) {
        SetListIndex(i);
        return;
      }
    }
    Raise(ErrTextReadOnly, kSource);
  }
  if (text_ == text) return;
  text_ = std::move(text);
  // Set directly, not through SetListIndex, whose SelectionChanged would overwrite the text just
  // stored and which fires OnClick instead of OnChange.
  listIndex_ = -1;
  for (int32_t i = 0; i < ListCount(); ++i) {
    if (items_[static_cast<size_t>(i)] == text_) {
      listIndex_ = i;
      break;
    }
  }
  Invalidate();
  Fire(OnChange);
}

void ComboBox::SetDroppedDown(bool open) {
  if (style_ == vbComboSimple) open = false;  // its list is always shown
  if (dropped_ == open) return;
  dropped_ = open;
  thumbDrag_.Active = false;
  Form& form = ParentForm();
  if (open) {
    // Opens with the chosen item in sight, at the top unless that would leave empty rows below:
    // with 20 items, 8 rows and item 15 chosen, the top is 12.
    if (listIndex_ >= 0) topIndex_ = std::max(0, std::min(listIndex_, ListCount() - DropRows));
    form.SetOpenDropDown(this);
  } else if (form.OpenDropDown() == this) {
    // Cleared only while the form still names this box, so closing it does not take away another
    // box's open list.
    form.SetOpenDropDown(nullptr);
  }
  Invalidate();
}

// In form coordinates, directly under the box. An empty list still gets one row. The 2 pixels are
// the border: 8 rows of 16 make a height of 130.
Rect ComboBox::DropRect() const {
  int32_t x = 0, y = 0;
  FormPosition(x, y);
  const int32_t rows = std::max(1, std::min(DropRows, ListCount()));
  return Rect::FromSize(x, y + height_, width_, rows * ItemHeight + 2);
}

bool ComboBox::DropHasScrollBar() const { return DropRows > 0 && ListCount() > DropRows; }

// Stops at the last full page and fires OnScroll only when the top row has really changed.
void ComboBox::ScrollDropDown(int32_t delta) {
  const int32_t maxTop = std::max(0, ListCount() - std::max(1, DropRows));
  const int32_t top = Clamp32(static_cast<int64_t>(topIndex_) + delta, 0, maxTop);
  if (top == topIndex_) return;
  topIndex_ = top;
  Invalidate();
  Fire(OnScroll);
}

// In form coordinates, like the drop-down list itself. A press beside the thumb moves one row less
// than a page, so one row of the old page stays in view.
InnerScrollBar ComboBox::DropBar() const {
  const Rect r = DropRect();
  const int32_t shown = std::max(1, std::min(DropRows, ListCount()));
  return InnerScrollBar{Rect{r.Right - kInnerBarWidth, r.Top, r.Right, r.Bottom}, ListCount(), shown, topIndex_,
                        std::max(1, DropRows - 1)};
}

// A press on the bar scrolls and leaves the list open. A press elsewhere closes it first and
// chooses last, because choosing fires an event. The rectangle is taken before the list closes.
void ComboBox::ClickDropDown(int32_t formX, int32_t formY) {
  const Rect r = DropRect();
  if (DropHasScrollBar() && formX >= r.Right - kInnerBarWidth) {
    ScrollDropDown(DropBar().Press(formY, true, thumbDrag_));
    return;
  }
  SetDroppedDown(false);
  if (ItemHeight <= 0) return;
  // The 1 is the list's top border: with rows of 16, a press 20 below the list's top is (20 - 1) /
  // 16, one row below topIndex_.
  const int64_t row = static_cast<int64_t>(topIndex_) + (formY - r.Top - 1) / ItemHeight;
  if (row >= 0 && row < ListCount()) ChooseRowByUser(static_cast<int32_t>(row));
}

void ComboBox::DragDropThumb(int32_t formY) {
  if (!thumbDrag_.Active) return;
  ScrollDropDown(DropBar().FirstWhileDragged(formY, thumbDrag_) - topIndex_);
}

Rect ComboBox::DropThumbRect() const { return DropBar().Thumb(); }

void ComboBox::HandleMouseDown(int button, int shift, int x, int y) {
  Widget::HandleMouseDown(button, shift, x, y);
  if (style_ == vbComboSimple) {
    if (y >= EditHeight && ItemHeight > 0) {
      // A simple box has its list under the edit part, so the rows are counted from there.
      const int64_t row = static_cast<int64_t>(topIndex_) + (y - EditHeight - 1) / ItemHeight;
      if (row >= 0 && row < ListCount()) ChooseRowByUser(static_cast<int32_t>(row));
    }
    return;
  }
  // The drop-down list opens from the arrow, and from anywhere on a list-only box.
  if (style_ == vbComboDropdownList || x >= width_ - EditHeight) SetDroppedDown(!dropped_);
}

void ComboBox::HandleKeyDown(int& keyCode, int shift) {
  Widget::HandleKeyDown(keyCode, shift);
  if (keyCode == vbKeyF4 || (keyCode == vbKeyDown && (shift & vbAltMask) != 0)) {
    SetDroppedDown(!dropped_);
    return;
  }
  // Enter and Escape close an open list and leave the choice as it is. Escape is cleared as well,
  // so after closing the list it means nothing more to the caller.
  if (keyCode == vbKeyReturn && dropped_) {
    SetDroppedDown(false);
    return;
  }
  if (keyCode == vbKeyEscape && dropped_) {
    keyCode = 0;
    SetDroppedDown(false);
    return;
  }
  if (ListCount() == 0) return;
  // With nothing chosen both Up and Down lead to item 0.
  if (keyCode == vbKeyUp) SetListIndex(std::max(0, listIndex_ - 1));
  else if (keyCode == vbKeyDown) SetListIndex(std::min(ListCount() - 1, listIndex_ + 1));
}

void ComboBox::HandleKeyPress(int& keyAscii) {
  Widget::HandleKeyPress(keyAscii);
  if (keyAscii <= 0 || keyAscii > 255) return;
  if (style_ == vbComboDropdownList) {
    // A letter chooses the next item that begins with it.
    if (keyAscii < 32 || ListCount() == 0) return;
    const char wanted = Win1252Upper(static_cast<char>(keyAscii));
    for (int32_t step = 1; step <= ListCount(); ++step) {
      // Starts after the chosen item and comes to it last, so pressing the same letter again walks
      // through the items that begin with it. With 5 items and item 3 chosen the order is 4, 0, 1,
      // 2, 3; with none chosen it starts at 0.
      const int32_t i = (std::max(listIndex_, -1) + step) % ListCount();
      const std::string& item = items_[static_cast<size_t>(i)];
      if (!item.empty() && Win1252Upper(item[0]) == wanted) {
        SetListIndex(i);
        return;
      }
    }
    return;
  }
  // Typing adds at the end of the text and Backspace takes from there. The change is made on a
  // copy and handed to SetText, which finds the matching item, repaints and fires OnChange.
  std::string updated = text_;
  if (keyAscii == vbKeyBack) {
    if (updated.empty()) return;
    updated.pop_back();
  } else if (keyAscii >= 32) {
    updated.push_back(static_cast<char>(keyAscii));
  } else {
    return;
  }
  SetText(std::move(updated));
}

// --- Scroll bars ------------------------------------------------------------------------------

ScrollBar::ScrollBar(Widget& container, std::string name, bool vertical, int index)
    : Control(container, std::move(name), index), vertical_(vertical) {}

namespace {
// The range of a signed 16-bit number.
void CheckScrollRange(int32_t v) {
  if (v < -32768 || v > 32767) Raise(ErrInvalidPropertyValue, kSource);
}
}  // namespace

// end is min_ or max_ itself, so it is stored first and Lo and Hi already describe the new range.
// With Min 0 and value 80, setting Max to 50 moves the value to 50 and fires OnChange; otherwise
// no event fires.
void ScrollBar::SetRangeEnd(int32_t& end, int32_t v) {
  CheckScrollRange(v);
  if (end == v) return;
  end = v;
  Invalidate();
  // A value left outside the new range moves inside it, as a user's change.
  const int32_t clamped = std::clamp(value_, Lo(), Hi());
  if (clamped != value_) {
    value_ = clamped;
    Fire(OnChange);
  }
}

void ScrollBar::SetMin(int32_t v) { SetRangeEnd(min_, v); }
void ScrollBar::SetMax(int32_t v) { SetRangeEnd(max_, v); }

// A value outside the range raises when set in code. Step clamps before it calls this, so keys and
// arrows stop at the ends without an error.
void ScrollBar::SetValue(int32_t v) {
  if (v < Lo() || v > Hi()) Raise(ErrInvalidPropertyValue, kSource);
  if (value_ == v) return;
  value_ = v;
  Invalidate();
  Fire(OnChange);
}

void ScrollBar::SetSmallChange(int32_t v) {
  if (v < 0 || v > 32767) Raise(ErrInvalidPropertyValue, kSource);
  smallChange_ = v;
}

void ScrollBar::SetLargeChange(int32_t v) {
  if (v < 0 || v > 32767) Raise(ErrInvalidPropertyValue, kSource);
  largeChange_ = v;
}

// A positive delta goes towards Max, even when Max is the smaller number: with Min 100 and Max 0,
// a step of 5 takes the value from 60 to 55.
void ScrollBar::Step(int64_t delta) {
  const int64_t towardsMax = min_ <= max_ ? delta : -delta;
  SetValue(Clamp32(static_cast<int64_t>(value_) + towardsMax, Lo(), Hi()));
}

int32_t ScrollBar::ArrowSize() const {
  const int32_t length = vertical_ ? height_ : width_;
  const int32_t thickness = vertical_ ? width_ : height_;
  return std::max(0, std::min(thickness, length / 2));
}

// The thumb has a fixed size, the bar's thickness but at least 8 and no longer than the track. A
// vertical bar 16 wide and 132 high has a track of 100 and a thumb of 16, so 84 pixels to move in;
// value 50 of 0 to 100 puts it at 16 + 42 = 58.
Rect ScrollBar::ThumbRect() const {
  const int32_t length = vertical_ ? height_ : width_;
  const int32_t thickness = vertical_ ? width_ : height_;
  const int32_t arrow = ArrowSize();
  const int32_t track = std::max(0, length - 2 * arrow);
  const int32_t thumb = std::min(track, std::max(8, thickness));
  int64_t pos = arrow;
  const int64_t range = static_cast<int64_t>(Hi()) - Lo();
  if (range > 0) {
    // How far along from Min (Min may be the larger end).
    const int64_t fromMin = min_ <= max_ ? static_cast<int64_t>(value_) - min_ : static_cast<int64_t>(min_) - value_;
    pos += fromMin * (track - thumb) / range;
  }
  return vertical_ ? Rect::FromSize(0, static_cast<int32_t>(pos), thickness, thumb)
                   : Rect::FromSize(static_cast<int32_t>(pos), 0, thumb, thickness);
}

// The inverse of ThumbRect, for the place where the thumb should start. In the bar traced there 58
// is an offset of 42, and (42 * 100 + 42) / 84 gives 50; the added half of span rounds to the
// nearest value. Without room to move, the value stays as it is.
int32_t ScrollBar::ValueAt(int32_t along) const {
  const int32_t length = vertical_ ? height_ : width_;
  const int32_t thickness = vertical_ ? width_ : height_;
  const int32_t arrow = ArrowSize();
  const int32_t track = std::max(0, length - 2 * arrow);
  const int32_t thumb = std::min(track, std::max(8, thickness));
  const int64_t span = track - thumb;
  const int64_t range = static_cast<int64_t>(Hi()) - Lo();
  if (span <= 0 || range <= 0) return value_;
  const int64_t offset = std::clamp<int64_t>(along - arrow, 0, span);
  const int64_t fromMin = (offset * range + span / 2) / span;
  return min_ <= max_ ? Clamp32(min_ + fromMin, Lo(), Hi()) : Clamp32(min_ - fromMin, Lo(), Hi());
}

// Takes values from ValueAt, which keeps them in range, so there is no check here. During a drag
// OnScroll fires for each new value and OnChange waits for the release.
void ScrollBar::SetValueFromUser(int32_t v, bool scrolling) {
  if (value_ == v) return;
  value_ = v;
  Invalidate();
  Fire(scrolling ? OnScroll : OnChange);
}

void ScrollBar::HandleMouseDown(int button, int shift, int x, int y) {
  Widget::HandleMouseDown(button, shift, x, y);
  if (button != vbLeftButton) return;
  const int32_t length = vertical_ ? height_ : width_;
  const int32_t along = vertical_ ? y : x;
  const int32_t arrow = ArrowSize();
  const Rect thumb = ThumbRect();
  const int32_t thumbStart = vertical_ ? thumb.Top : thumb.Left;
  const int32_t thumbEnd = vertical_ ? thumb.Bottom : thumb.Right;
  if (along < arrow) {
    Step(-smallChange_);
  } else if (along >= length - arrow) {
    Step(smallChange_);
  } else if (along >= thumbStart && along < thumbEnd) {
    draggingThumb_ = true;
    // Stores the grip within the thumb plus the arrow's length, which HandleMouseMove adds back. A
    // press at 60 on a thumb that starts at 58 stores 2 + 16 = 18; moving to 70 then asks for the
    // value at 70 - 18 + 16 = 68.
    dragOffset_ = along - thumbStart + arrow;
    dragStartValue_ = value_;
  } else if (along < thumbStart) {
    Step(-largeChange_);
  } else {
    Step(largeChange_);
  }
}

void ScrollBar::HandleMouseMove(int button, int shift, int x, int y) {
  Widget::HandleMouseMove(button, shift, x, y);
  if (!draggingThumb_) return;
  const int32_t along = vertical_ ? y : x;
  SetValueFromUser(ValueAt(along - dragOffset_ + ArrowSize()), true);
}

void ScrollBar::HandleMouseUp(int button, int shift, int x, int y) {
  Widget::HandleMouseUp(button, shift, x, y);
  if (!draggingThumb_) return;
  draggingThumb_ = false;
  // The whole drag counts as one change. A thumb brought back to where it started fires no
  // OnChange, although OnScroll fired on the way.
  if (value_ != dragStartValue_) Fire(OnChange);
}

// Only the arrow keys along the bar's own direction work. Home and End go to Min and Max,
// whichever of them is the larger number.
void ScrollBar::HandleKeyDown(int& keyCode, int shift) {
  Widget::HandleKeyDown(keyCode, shift);
  const bool backwards = vertical_ ? keyCode == vbKeyUp : keyCode == vbKeyLeft;
  const bool forwards = vertical_ ? keyCode == vbKeyDown : keyCode == vbKeyRight;
  if (backwards) Step(-smallChange_);
  else if (forwards) Step(smallChange_);
  else if (keyCode == vbKeyPageUp) Step(-largeChange_);
  else if (keyCode == vbKeyPageDown) Step(largeChange_);
  else if (keyCode == vbKeyHome) SetValue(min_);
  else if (keyCode == vbKeyEnd) SetValue(max_);
}

// --- Timer ---------------------------------------------------------------------------------------

TimerControl::TimerControl(Widget& container, std::string name, int index)
    : Control(container, std::move(name), index) {
  visible_ = false;  // never drawn nor hit
  // The function keeps a pointer to this control, which holds because timer_ is its member and
  // ends with it.
  timer_.OnTimer = [this] { Fire(OnTimer); };
}

void TimerControl::SetInterval(int32_t ms) {
  if (ms < 0) Raise(ErrInvalidPropertyValue, kSource);
  timer_.SetInterval(ms);
}

// --- Tabbed pages ------------------------------------------------------------------------------

class TabControl::PageWidget : public Control {
 public:
  using Control::Control;
  // A page has no look of its own and paints only the controls on it.
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override { PaintChildren(target, x, y, clip); }
};

TabControl::TabControl(Widget& container, std::string name, int tabs, int index)
    : Control(container, std::move(name), index), tabs_(0) {
  // Starts from no tabs at all, so creating pages and refusing a count below 1 happen in one
  // place.
  SetTabs(tabs);
}

TabControl::~TabControl() = default;

void TabControl::CheckTab(int tab) const {
  if (tab < 0 || tab >= static_cast<int>(pages_.size()) || tab >= tabs_) Raise(ErrInvalidPropertyIndex, kSource);
}

// Pages are only ever added: a smaller count hides the ones above it, and their controls and
// captions come back when it grows again. Going from 5 tabs to 3 with tab 4 open opens tab 2,
// without an OnTabClick.
void TabControl::SetTabs(int count) {
  if (count < 1) Raise(ErrInvalidPropertyValue, kSource);
  while (static_cast<int>(pages_.size()) < count) {
    pages_.push_back(std::make_unique<PageWidget>(*this, Name() + ".Page", static_cast<int>(pages_.size())));
    captions_.push_back("Tab " + std::to_string(pages_.size() - 1));
  }
  tabs_ = count;
  if (tab_ >= tabs_) tab_ = tabs_ - 1;
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->SetVisible(static_cast<int>(i) == tab_);
  // New pages have no place yet, so all are laid out as after a change of size.
  OnGeometryChanged(true);
  Invalidate();
}

void TabControl::SetTab(int tab) {
  if (tab < 0 || tab >= tabs_) Raise(ErrInvalidPropertyValue, kSource);
  if (tab_ == tab) return;
  // Kept for the event, which tells its handler the tab that was left.
  const int previous = tab_;
  tab_ = tab;
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->SetVisible(static_cast<int>(i) == tab_);
  Invalidate();
  Fire(OnTabClick, previous);
}

const std::string& TabControl::TabCaption(int tab) const {
  CheckTab(tab);
  return captions_[static_cast<size_t>(tab)];
}

void TabControl::SetTabCaption(int tab, std::string caption) {
  CheckTab(tab);
  captions_[static_cast<size_t>(tab)] = std::move(caption);
  Invalidate();
}

Widget& TabControl::Page(int tab) {
  CheckTab(tab);
  return *pages_[static_cast<size_t>(tab)];
}

// Hidden pages are moved too, so a page is in place when its tab is chosen. With TabHeight 20, a
// control of 200 by 150 gives pages of 196 by 126; a control too small gives them no area instead
// of a negative one.
void TabControl::OnGeometryChanged(bool) {
  for (auto& page : pages_) {
    page->Move(2, TabHeight + 2, std::max(0, width_ - 4), std::max(0, height_ - TabHeight - 4));
  }
}

void TabControl::HandleMouseDown(int button, int shift, int x, int y) {
  Widget::HandleMouseDown(button, shift, x, y);
  if (button != vbLeftButton || y < 0 || y >= TabHeight || tabs_ <= 0 || width_ <= 0) return;
  // The tabs share the width equally: 300 pixels with 4 tabs and x = 160 give 640 / 300, tab 2.
  // The product is taken in 64 bits so it cannot overflow.
  const int tab = static_cast<int>(static_cast<int64_t>(x) * tabs_ / width_);
  if (tab >= 0 && tab < tabs_) SetTab(tab);
}

}  // namespace platform
