// Forms and controls: the client's windows as C++ classes.
//
// A form is a class deriving from platform::Form whose controls are members
// built in its constructor (geometry in pixels, relative to the control's
// container). Each form is one global instance reached through a function of
// its name:
//
//   class FrmTobrel : public platform::Form {
//    public:
//     FrmTobrel();                                   // builds the layout
//     platform::PictureBox picScreen{*this, "picScreen"};
//     platform::Label lblName{picScreen, "lblName"}; // inside picScreen
//   };
//   inline FrmTobrel& frmTobrel() { return platform::FormInstance<FrmTobrel>(); }
//
// The first use creates the form hidden and runs its OnLoad; Unload()
// destroys it and the next use creates a fresh one. A form whose handler is
// still running when it is unloaded stays alive (unloaded, hidden, out of
// the form list) until that handler returns, so `Unload` from inside the
// form's own events is safe; code should reach a form again through its
// accessor after unloading it.
//
// Properties are getters and setters. A setter returns at once when the value
// does not change; the value setters (check box, option button, list index,
// text, scroll value, tab) fire the same event as a user's change, and only
// on a change. Events are std::function members; empty ones are skipped.
// Coordinates and sizes are pixels everywhere (mouse positions are relative
// to the control that receives them).
//
// Text is Windows-1252 game text in std::string, one byte a character.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pump.h"
#include "platform/surface.h"
#include "platform/vbruntime.h"

namespace platform {

class Form;
class Control;
class PlacedLine;

// Error numbers of controls are in vbruntime.h (ErrorNumber), so every error
// box describes them.
constexpr int ErrCannotFocus = ErrInvalidCall;

// --- Constants --------------------------------------------------------------

// Colour values are the client's Long colours (RGB() of surface.h,
// 0x00BBGGRR).
enum ColourConstant : int32_t {
  vbBlack = 0x000000,
  vbRed = 0x0000FF,
  vbGreen = 0x00FF00,
  vbYellow = 0x00FFFF,
  vbBlue = 0xFF0000,
  vbMagenta = 0xFF00FF,
  vbCyan = 0xFFFF00,
  vbWhite = 0xFFFFFF,
};
// The desktop's selection colours (the system's highlight and highlighted
// text): behind and on a list's chosen row and a text box's selected
// characters.
constexpr int32_t kHighlightColour = RGB(0, 120, 215);
constexpr int32_t kHighlightTextColour = vbWhite;
// The 16-colour palette the chat and the texts use (QBColor 0..15); any other
// index raises error 5.
int32_t QBColor(int index);

// Mouse buttons and shift state as event arguments.
enum MouseButtonMask : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum ShiftMask : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

// Key codes of key events and KeyIsDown (letters and digits are their
// upper-case character codes).
enum KeyCode : int {
  vbKeyBack = 8,
  vbKeyTab = 9,
  vbKeyReturn = 13,
  vbKeyShift = 16,
  vbKeyControl = 17,
  vbKeyMenu = 18,
  vbKeyPause = 19,
  vbKeyEscape = 27,
  vbKeySpace = 32,
  vbKeyPageUp = 33,
  vbKeyPageDown = 34,
  vbKeyEnd = 35,
  vbKeyHome = 36,
  vbKeyLeft = 37,
  vbKeyUp = 38,
  vbKeyRight = 39,
  vbKeyDown = 40,
  vbKeySnapshot = 44,
  vbKeyInsert = 45,
  vbKeyDelete = 46,
  vbKey0 = 48,
  vbKeyA = 65,
  vbKeyNumpad0 = 96,
  vbKeyF1 = 112,
  vbKeyF2,
  vbKeyF3,
  vbKeyF4,
  vbKeyF5,
  vbKeyF6,
  vbKeyF7,
  vbKeyF8,
  vbKeyF9,
  vbKeyF10,
  vbKeyF11,
  vbKeyF12,
};

enum MousePointerKind : int {
  vbDefault = 0,
  vbArrow = 1,
  vbCrosshair = 2,
  vbIbeam = 3,
  vbSizeAll = 15,
  vbHourglass = 11,
  vbNoDrop = 12,
  vbArrowHourglass = 13,
  vbArrowQuestion = 14,
  vbCustom = 99,        // the form's or control's MouseIcon picture
  vbHandPointer = 100,  // the system's hand
};

enum ShowMode : int { vbModeless = 0, vbModal = 1 };
enum WindowStateKind : int { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };
enum CheckValue : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };
enum AlignmentKind : int { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };
enum DragModeKind : int { vbManual = 0, vbAutomatic = 1 };
enum DragOverState : int { vbEnter = 0, vbLeave = 1, vbOver = 2 };
enum BackStyleKind : int { vbTransparent = 0, vbOpaque = 1 };
// Why a form is being unloaded (QueryUnload's second argument).
enum UnloadMode : int { vbFormControlMenu = 0, vbFormCode = 1, vbAppWindows = 2, vbAppTaskManager = 3 };
// Form border styles: 0 none (borderless), 1 fixed single, 2 sizable,
// 3 fixed dialog, 4 fixed tool window, 5 sizable tool window.
enum FormBorderStyle : int {
  vbBSNone = 0,
  vbFixedSingle = 1,
  vbSizable = 2,
  vbFixedDialog = 3,
  vbFixedToolWindow = 4,
  vbSizableToolWindow = 5
};
// Shapes.
enum ShapeKind : int {
  vbShapeRectangle = 0,
  vbShapeSquare = 1,
  vbShapeOval = 2,
  vbShapeCircle = 3,
  vbShapeRoundedRectangle = 4,
  vbShapeRoundedSquare = 5
};
// Combo box styles.
enum ComboStyle : int { vbComboDropdown = 0, vbComboSimple = 1, vbComboDropdownList = 2 };

// Message box buttons, icons and default button (added together), and
// the answers.
enum MsgBoxFlags : int {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  vbDefaultButton1 = 0,
  vbDefaultButton2 = 256,
  vbDefaultButton3 = 512,
  vbApplicationModal = 0,
  vbSystemModal = 4096,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// A control's or form's font, by face name (matched by the font module).
struct FontInfo {
  std::string Name = "MS Sans Serif";
  double Size = 8.25;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  friend bool operator==(const FontInfo&, const FontInfo&) = default;
};

// A loaded picture (the image module decodes files into surfaces). Shared,
// because the client hands one picture to several controls.
using Picture = std::shared_ptr<const Surface>;

// --- Widget: what forms and controls have in common ------------------------

class Widget {
 public:
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // A number unique for the run, never reused (posted input finds its
  // target by it, so a destroyed target is noticed).
  uint64_t Id() const { return id_; }
  virtual Form& ParentForm() = 0;
  // The container this widget lies in; nullptr for a form.
  virtual Widget* Parent() const { return nullptr; }
  // Position of the widget's top-left corner in form coordinates (a form's
  // own is 0, 0).
  void FormPosition(int32_t& x, int32_t& y) const;

  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The inner drawing area; in pixels it is the whole widget.
  int32_t ScaleWidth() const { return width_; }
  int32_t ScaleHeight() const { return height_; }
  void SetLeft(int32_t v) { Move(v, top_, width_, height_); }
  void SetTop(int32_t v) { Move(left_, v, width_, height_); }
  void SetWidth(int32_t v) { Move(left_, top_, v, height_); }
  void SetHeight(int32_t v) { Move(left_, top_, width_, v); }
  void Move(int32_t left, int32_t top) { Move(left, top, width_, height_); }
  // A negative width or height raises error 380.
  void Move(int32_t left, int32_t top, int32_t width, int32_t height);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool on);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);

  int32_t BackColor() const { return backColor_; }
  void SetBackColor(int32_t colour);
  int32_t ForeColor() const { return foreColor_; }
  void SetForeColor(int32_t colour);
  // A control given no font of its own takes its container's, and follows
  // it when the container's font changes; setting any part of its font makes
  // the font its own.
  const FontInfo& Font() const { return font_; }
  void SetFont(const FontInfo& font);
  void SetFontName(std::string name);
  void SetFontSize(double size);  // size <= 0 raises error 380
  void SetFontBold(bool bold);
  void SetFontItalic(bool italic);
  int MousePointer() const { return mousePointer_; }
  void SetMousePointer(int pointer);
  // The picture shown for MousePointer vbCustom.
  Picture MouseIcon;

  std::string Tag;
  std::string ToolTipText;

  // Containers hold their children in z-order, back to front.
  const std::vector<Control*>& Children() const { return children_; }

  // Marks the form for repainting (the display backend repaints it; the
  // form's surface is rendered again by Form::Render).
  void Refresh();

  // Events (empty ones are skipped). Mouse positions are relative to the
  // receiving widget; keyCode and keyAscii are passed by reference: setting
  // them to 0 swallows the key. keyAscii is a Windows-1252 code, 0..255.
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void(int button, int shift, int x, int y)> OnMouseDown;
  std::function<void(int button, int shift, int x, int y)> OnMouseMove;
  std::function<void(int button, int shift, int x, int y)> OnMouseUp;
  std::function<void(int& keyCode, int shift)> OnKeyDown;
  std::function<void(int& keyCode, int shift)> OnKeyUp;
  std::function<void(int& keyAscii)> OnKeyPress;
  std::function<void()> OnGotFocus;
  std::function<void()> OnLostFocus;
  // Drag and drop inside a form. A control whose DragMode is vbAutomatic
  // starts a drag when the left button goes down on it (it then gets no
  // mouse events and no click for that press) and keeps the pointer. The
  // source gets OnDragOver (vbEnter) at once; then, as the pointer moves,
  // the widget under it gets vbEnter, vbOver, and vbLeave when the pointer
  // goes to another one. The release drops the drag on the widget under the
  // pointer (the form for its free surface); a release outside the form
  // drops it nowhere. Either way the source then gets OnEndDrag. Positions
  // are relative to the receiving widget. While the drag lasts the form
  // draws an inverted outline of the source's size over everything, at the
  // pointer, offset as the source was grabbed (gone when the drag ends, the
  // form is hidden or the source destroyed).
  std::function<void(Control& source, int x, int y, int state)> OnDragOver;
  std::function<void(Control& source, int x, int y)> OnDragDrop;

  // Input hooks the form's dispatcher calls (the backends reach them through
  // the delivery functions of forms_backend.h). They run the control's own
  // behaviour (a check box toggles, a text box inserts) and fire the events.
  virtual void HandleMouseDown(int button, int shift, int x, int y);
  virtual void HandleMouseMove(int button, int shift, int x, int y);
  virtual void HandleMouseUp(int button, int shift, int x, int y);
  // A press and release inside the widget, with the left button.
  virtual void HandleClick();
  virtual void HandleDblClick();
  virtual void HandleKeyDown(int& keyCode, int shift);
  virtual void HandleKeyUp(int& keyCode, int shift);
  virtual void HandleKeyPress(int& keyAscii);
  // The mouse wheel over the widget, by `rows` (negative: up).
  virtual void HandleMouseWheel(int /*rows*/) {}
  // Whether input aimed at this widget reaches it (a hidden or disabled
  // control swallows it; the delivery checks the form's own state).
  virtual bool AcceptsInput() const { return true; }

  // Painting: the widget draws itself at (x, y) of the target, clipped to
  // `clip`; containers then draw their children. One pass, back to front.
  virtual void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip);

 protected:
  Widget();
  void Invalidate();
  // Stores a property and repaints; an unchanged value does nothing.
  template <class Field, class Value>
  void SetProperty(Field& field, const Value& value) {
    if (field == value) return;
    field = value;
    Invalidate();
  }
  // Runs an event with the owning form kept alive until it returns.
  template <class... Args, class... Given>
  void Fire(const std::function<void(Args...)>& event, Given&&... args);
  virtual void OnGeometryChanged(bool /*sizeChanged*/) {}
  virtual void OnBackColorChanged() {}
  virtual void OnFontChanged() {}
  // Paints the children of this container, graphical ones (labels, shapes,
  // lines, images) below the others as the client's layouts expect.
  void PaintChildren(Surface& target, int32_t x, int32_t y, const Rect& clip);
  // Gives this widget's font to the children that have none of their own.
  void PassFontToChildren();

  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  int32_t backColor_ = RGB(240, 240, 240);
  int32_t foreColor_ = vbBlack;
  FontInfo font_;
  bool ownFont_ = false;
  int mousePointer_ = vbDefault;
  std::vector<Control*> children_;

 private:
  friend class Control;
  friend class Form;
  uint64_t id_;
};

// --- Control ----------------------------------------------------------------

class Control : public Widget {
 public:
  // `container` is the form, a frame, a picture box or a tab page. `index`
  // is the element's number in a control array, -1 for a single control.
  Control(Widget& container, std::string name, int index = -1);
  ~Control() override;

  const std::string& Name() const { return name_; }
  int Index() const { return index_; }
  Widget& Container() const { return *container_; }
  Widget* Parent() const override { return container_; }
  Form& ParentForm() override { return *form_; }

  // 0 brings the control to the front of its container, 1 sends it back.
  void ZOrder(int position = 0);
  // Moves the control into another container of its form (a frame, a
  // picture box), in front of that container's children, where it stays on
  // the same spot of the form: its Left and Top become relative to the new
  // container. A container of another form, the control itself or one of
  // its own children raises error 380.
  void SetContainer(Widget& container);
  // Gives the keyboard focus; raises error 5 when the control cannot take it
  // (hidden, disabled, in a hidden container, or a kind without focus).
  void SetFocus();
  bool HasFocus() const;
  virtual bool CanTakeFocus() const { return false; }
  // Whether the Tab key stops at this control (in creation order).
  bool TabStop = true;
  // vbAutomatic: a left press starts a drag (see OnDragOver).
  int DragMode = vbManual;
  // The drag this control started has ended, dropped or not.
  std::function<void()> OnEndDrag;
  // Labels, shapes, lines and images: drawn below the other controls of their
  // container and never focused.
  virtual bool IsGraphical() const { return false; }
  // Enter and Tab normally act on the form (the Default button, the next
  // control); a control that uses the key itself keeps it.
  virtual bool KeepsKey(int /*keyCode*/) const { return false; }
  // Whether a key on the form (Enter, Escape) clicks this control.
  virtual bool ClickedByFormKey(int /*keyCode*/) const { return false; }
  // A frame drawn around a group of controls: PlaceControlsInFrames moves
  // the controls lying inside it into it.
  virtual bool GroupsControlsInside() const { return false; }
  // Another option button of the same container was chosen.
  virtual void OtherOptionChosen() {}
  // The part of the target the control may draw on, given its container's
  // clip and its own box there: the box, unless it draws past it.
  virtual Rect PaintClip(const Rect& containerClip, const Rect& box) const;
  // Moves the top-left corner to (left, top) of the container, keeping the
  // size.
  virtual void MoveCorner(int32_t left, int32_t top) { Move(left, top); }
  // Visible and enabled here and in every container up to the form.
  bool IsEffectivelyVisible() const;
  bool IsEffectivelyEnabled() const;
  bool AcceptsInput() const override { return IsEffectivelyVisible() && IsEffectivelyEnabled(); }

  void SetVisible(bool on) override;

 private:
  Widget* container_;
  Form* form_;
  std::string name_;
  int index_;
};

// A control with a Caption (labels, frames, buttons, check and option boxes).
class CaptionedControl : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  int Alignment() const { return alignment_; }
  void SetAlignment(int alignment);  // 0..2, else error 380

 protected:
  virtual void OnCaptionChanged() {}
  std::string caption_;
  int alignment_ = vbLeftJustify;
};

class Label : public CaptionedControl {
 public:
  Label(Widget& container, std::string name, int index = -1);
  bool IsGraphical() const override { return true; }
  int BackStyle() const { return backStyle_; }
  void SetBackStyle(int style);  // vbTransparent or vbOpaque, else error 380
  // AutoSize: the label takes the size of its caption (set it before the
  // caption); with WordWrap the width stays and the height follows the
  // wrapped lines.
  bool AutoSize = false;
  bool WordWrap = false;
  int BorderStyle = 0;  // 0 none, 1 fixed single
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
  // Applies AutoSize now.
  void FitToCaption();

 private:
  void OnFontChanged() override { FitToCaption(); }
  void OnCaptionChanged() override { FitToCaption(); }
  int backStyle_ = vbOpaque;
};

class PictureBox : public Control {
 public:
  PictureBox(Widget& container, std::string name, int index = -1);
  ~PictureBox() override;
  bool CanTakeFocus() const override { return true; }
  // The persistent drawing surface, always the box's size: what is drawn
  // into it stays until Cls or a new picture. Resizing keeps the top-left
  // part of the drawing.
  Surface& Image() { return *image_; }
  const Picture& GetPicture() const { return picture_; }
  // Draws the picture at the top-left corner of the box (over the back
  // colour); an empty picture leaves the back colour.
  void SetPicture(Picture picture);
  // Clears the drawing to the back colour and the picture.
  void Cls();
  // Only `part` of the drawing (box coordinates) changed, nothing else of
  // the form: the display paints that part of the window again, with what
  // lies over it, instead of the whole window.
  void RefreshDrawing(const Rect& part);
  int BorderStyle = 0;
  // The box takes the size of each new picture.
  bool AutoSize = false;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;

 private:
  void OnGeometryChanged(bool sizeChanged) override;
  void OnBackColorChanged() override;
  std::unique_ptr<Surface> image_;
  Picture picture_;
};

class Frame : public CaptionedControl {
 public:
  Frame(Widget& container, std::string name, int index = -1);
  bool GroupsControlsInside() const override { return true; }
  int BorderStyle = 1;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
};

class Image : public Control {
 public:
  Image(Widget& container, std::string name, int index = -1);
  bool IsGraphical() const override { return true; }
  const Picture& GetPicture() const { return picture_; }
  void SetPicture(Picture picture);
  // Stretch: the picture fills the control; otherwise the control takes the
  // picture's size when the picture is set.
  bool Stretch = false;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;

 private:
  Picture picture_;
};

class Shape : public Control {
 public:
  Shape(Widget& container, std::string name, int index = -1);
  bool IsGraphical() const override { return true; }
  int ShapeKind() const { return shape_; }
  void SetShape(int kind);  // 0..5, else error 380
  int32_t BorderColor() const { return borderColor_; }
  void SetBorderColor(int32_t colour);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);  // >= 1, else error 380
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);  // 0 transparent, 1 solid (others drawn solid)
  int32_t FillColor() const { return fillColor_; }
  void SetFillColor(int32_t colour);
  int FillStyle() const { return fillStyle_; }
  void SetFillStyle(int style);  // 0 solid, 1 transparent (others drawn solid)
  int BackStyle() const { return backStyle_; }
  void SetBackStyle(int style);
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;

 private:
  int shape_ = vbShapeRectangle;
  int32_t borderColor_ = vbBlack;
  int borderWidth_ = 1;
  int borderStyle_ = 1;
  int32_t fillColor_ = vbBlack;
  int fillStyle_ = 1;
  int backStyle_ = vbTransparent;
};

class Line : public Control {
 public:
  Line(Widget& container, std::string name, int index = -1);
  bool IsGraphical() const override { return true; }
  // A thick line draws past its bounding box: it keeps its container's clip.
  Rect PaintClip(const Rect& containerClip, const Rect&) const override { return containerClip; }
  // The points are the line's geometry: they move with it.
  void MoveCorner(int32_t left, int32_t top) override;
  int32_t X1() const { return x1_; }
  int32_t Y1() const { return y1_; }
  int32_t X2() const { return x2_; }
  int32_t Y2() const { return y2_; }
  void SetPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  int32_t BorderColor() const { return borderColor_; }
  void SetBorderColor(int32_t colour);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);  // >= 1, else error 380
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;

 private:
  int32_t x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  int32_t borderColor_ = vbBlack;
  int borderWidth_ = 1;
};

class CommandButton : public CaptionedControl {
 public:
  CommandButton(Widget& container, std::string name, int index = -1);
  bool CanTakeFocus() const override { return true; }
  // Enter on the form clicks the Default button, Escape the Cancel button.
  bool Default = false;
  bool Cancel = false;
  bool KeepsKey(int keyCode) const override { return keyCode == vbKeyReturn; }
  bool ClickedByFormKey(int keyCode) const override {
    return (keyCode == vbKeyReturn && Default) || (keyCode == vbKeyEscape && Cancel);
  }
  void HandleKeyDown(int& keyCode, int shift) override;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
};

class CheckBox : public CaptionedControl {
 public:
  CheckBox(Widget& container, std::string name, int index = -1);
  bool CanTakeFocus() const override { return true; }
  int Value() const { return value_; }
  // 0 unchecked, 1 checked, 2 grayed (else error 380). Fires OnClick when
  // the value changes, from code as from a click.
  void SetValue(int value);
  void HandleClick() override;
  void HandleKeyDown(int& keyCode, int shift) override;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;

 private:
  int value_ = vbUnchecked;
};

class OptionButton : public CaptionedControl {
 public:
  OptionButton(Widget& container, std::string name, int index = -1);
  bool CanTakeFocus() const override { return true; }
  bool Value() const { return value_; }
  // Selecting one clears the other option buttons of the same container
  // (without their events) and fires OnClick; only on a change.
  void SetValue(bool value);
  // Cleared without an event.
  void OtherOptionChosen() override { value_ = false; }
  void HandleClick() override;
  void HandleKeyDown(int& keyCode, int shift) override;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;

 private:
  bool value_ = false;
};

// Width in pixels of the vertical scroll bar a control draws inside itself.
inline constexpr int32_t kInnerBarWidth = 16;
inline constexpr int32_t kTextBoxBarWidth = kInnerBarWidth;

// The thumb of an inner scroll bar held by the pointer: where it was
// pressed, from its top.
struct InnerBarDrag {
  bool Active = false;
  int32_t Grab = 0;
};

// A vertical scroll bar that a control draws inside itself (a multi-line
// text box, a list box, an open drop-down list): an arrow button at each
// end and between them a track whose thumb is as long as the share of the
// rows shown. Rows are the control's lines or items. Text boxes, list boxes
// and drop-down lists all place, hit and drag their bar through this.
struct InnerScrollBar {
  Rect Bar;           // the whole bar, arrows included
  int32_t Count = 0;  // rows in all
  int32_t Shown = 1;  // rows that fit
  int32_t First = 0;  // first row shown
  int32_t Page = 1;   // rows a press on the track moves
  bool CanScroll() const { return Count > Shown; }
  int32_t ArrowSize() const;
  bool Contains(int32_t x, int32_t y) const { return x >= Bar.Left && x < Bar.Right && y >= Bar.Top && y < Bar.Bottom; }
  // Empty when every row shows or the track has no room for a thumb.
  Rect Thumb() const;
  // A press at height y: the rows to scroll by (an arrow one, the track a
  // page towards the press, the thumb none); a left press on the thumb
  // starts `drag`.
  int32_t Press(int32_t y, bool left, InnerBarDrag& drag) const;
  // The pointer at height y drags the thumb: the first row that puts the
  // thumb nearest under it.
  int32_t FirstWhileDragged(int32_t y, const InnerBarDrag& drag) const;
  InnerScrollBar Moved(int32_t dx, int32_t dy) const;
};

// One line of laid-out text: [Start, End) of the text.
struct TextLine {
  int32_t Start = 0;
  int32_t End = 0;
};

// Where a box places a line of text, in pixels from the box's top: the top
// of the line's cell, and the rows [ClipTop, ClipBottom) its text may ink.
struct LinePlace {
  int32_t Top = 0;
  int32_t ClipTop = 0;
  int32_t ClipBottom = 0;
};

// Where a point of a text box falls: the caret position nearest to it, the
// character under it (a point past a line's end: its last character) and
// the laid-out line that holds both.
struct TextHit {
  int32_t Position = 0;
  int32_t Under = 0;
  TextLine Line;
};

// What the text box and the rich text box share: the text, the selection,
// and editing as the desktop's boxes do. The arrows, Home and End move the
// caret (in a multi-line box Home and End keep to the caret's line and
// Ctrl+Home and Ctrl+End go to the text's ends), and with Shift they select
// from where the selection began; a plain arrow, Home or End ends the
// selection. A drag of the left button selects, Shift with a press extends
// the selection to the pointer, and a double click selects the word under
// the pointer with the spaces after it. Ctrl+A selects the whole text. What
// is typed, Backspace and Delete replace the selection. The clipboard keys
// (see SetClipboardText) copy, cut and paste; a Locked box selects and
// copies but never cuts or pastes. A paste keeps to the box's limits as
// typing does: at most MaxLength characters in all, only the first line in
// a single-line box, line breaks as "\r\n" in a multi-line one, no other
// control characters (a tab becomes a space). A press on the box's scroll
// bar moves the lines shown, and its thumb follows the pointer.
//
// A window that steers with the caret keys as well (the game walks with the
// arrows, runs with Shift held, turns with End) says what its box keeps of
// them with CaretKeys.
enum class CaretKeyUse : uint8_t {
  Edit,        // as above
  ArrowsMove,  // an arrow moves the caret and never selects, whatever is held
  None,        // the arrows, Home and End move neither the caret nor the view
};

class EditBox : public Control {
 public:
  using Control::Control;
  bool CanTakeFocus() const override { return true; }
  const std::string& Text() const { return text_; }
  int32_t SelStart() const { return selStart_; }
  int32_t SelLength() const { return selLength_; }
  void SetSelLength(int32_t length);  // < 0 raises 380; clamped to the text
  std::string SelText() const;
  // Replaces the selection (or inserts at the caret); the caret ends after it.
  void SetSelText(std::string_view text) { ReplaceSelection(text); }
  // The caret: the end of the selection the player moves (SelStart, or
  // SelStart + SelLength when the selection grew to the right or was set
  // from code).
  int32_t Caret() const { return caretAtStart_ ? selStart_ : selStart_ + selLength_; }
  // Limits the player only: code may still change the text.
  bool Locked = false;
  CaretKeyUse CaretKeys = CaretKeyUse::Edit;
  // After the player pasted into the box (a paste is no typed key).
  std::function<void()> OnPaste;
  // The first line shown, and moving it by `delta` lines, kept within the
  // text.
  virtual int32_t TopLine() const = 0;
  virtual void ScrollLines(int32_t delta) = 0;
  // How many lines fit in the box.
  int32_t VisibleLines() const;
  // The scroll bar's thumb, relative to the box (empty when the box has no
  // bar or all its lines show). Pressed, it follows the pointer.
  Rect ThumbRect() const;
  void HandleKeyDown(int& keyCode, int shift) override;
  void HandleKeyPress(int& keyAscii) override;
  void HandleMouseDown(int button, int shift, int x, int y) override;
  void HandleMouseMove(int button, int shift, int x, int y) override;
  void HandleMouseUp(int button, int shift, int x, int y) override;

 protected:
  // What differs between the boxes. ReplaceSelection puts `with` in place of
  // the selection, with no limit, the caret after it; TypingLimit is the
  // most characters the player may bring the text to (0: no limit);
  // SelectionMoved follows a change of the selection by Select; Mask is the
  // character every character is shown as (0: the text itself);
  // CaretKeyTarget is where a caret key takes the caret over the text as
  // laid out (edit::CaretTarget); HitAt is where a point of the box falls;
  // Bar is the scroll bar, relative to the box, where HasScrollBar.
  virtual void ReplaceSelection(std::string_view with) = 0;
  virtual int32_t TypingLimit() const = 0;
  virtual void SelectionMoved() = 0;
  virtual bool IsMultiLine() const = 0;
  virtual char Mask() const { return 0; }
  virtual bool CaretKeyTarget(int keyCode, int shift, int32_t& to) const = 0;
  virtual TextHit HitAt(int32_t x, int32_t y) const = 0;
  virtual bool HasScrollBar() const = 0;
  virtual InnerScrollBar Bar() const = 0;
  // Selects from `anchor` to `caret` (either may be the larger), as the
  // player does.
  void Select(int32_t anchor, int32_t caret);
  int32_t Anchor() const { return caretAtStart_ ? selStart_ + selLength_ : selStart_; }
  // Puts what the player typed or pasted in place of the selection, within
  // the typing limit.
  void TypeText(std::string_view with);
  void CopySelection(bool cut);
  void Paste();
  // The text as drawn (masked in a password box).
  std::string Shown() const;
  std::string text_;
  int32_t selStart_ = 0;
  int32_t selLength_ = 0;
  bool caretAtStart_ = false;
  bool selecting_ = false;  // the left button, pressed in the text, is held
  InnerBarDrag thumbDrag_;
};

// Text box: single or multi-line, with a selection, edited as EditBox
// says. Setting the text from code or typing fires OnChange (only on a
// change). A password box never gives its text to the clipboard.
class TextBox : public EditBox {
 public:
  TextBox(Widget& container, std::string name, int index = -1);
  // The caret goes to the start.
  void SetText(std::string text);
  void SetSelStart(int32_t start);  // < 0 raises 380; past the end clamps
  char PasswordChar = 0;            // 0: the text is shown
  bool MultiLine = false;
  // Limits typing only, as the client expects: code may set longer texts.
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t length);  // 0 = no limit; < 0 raises 380
  // A multi-line box with a vertical scroll bar on its right: the lines
  // shown start at TopLine, which the bar's arrows and track, the mouse
  // wheel and the Up and Down keys move; typing brings the caret back into
  // view.
  bool VerticalScrollBar = false;
  int32_t TopLine() const override { return topLine_; }
  void ScrollLines(int32_t delta) override;
  // Lines of the text as laid out in the box.
  int32_t LineCount() const;
  int BorderStyle = 1;
  int Alignment = vbLeftJustify;
  // Drawn without its background, so what lies behind shows through.
  bool Transparent = false;
  // A multi-line box takes Enter and Tab as text.
  bool KeepsKey(int keyCode) const override { return MultiLine && (keyCode == vbKeyReturn || keyCode == vbKeyTab); }
  void HandleMouseWheel(int rows) override;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
  std::function<void()> OnChange;

 private:
  void ReplaceSelection(std::string_view with) override;
  int32_t TypingLimit() const override { return maxLength_; }
  void SelectionMoved() override { BringCaretIntoView(); }
  bool IsMultiLine() const override { return MultiLine; }
  char Mask() const override { return PasswordChar; }
  bool CaretKeyTarget(int keyCode, int shift, int32_t& to) const override;
  TextHit HitAt(int32_t x, int32_t y) const override;
  bool HasScrollBar() const override { return MultiLine && VerticalScrollBar; }
  InnerScrollBar Bar() const override;
  std::vector<TextLine> Lines(const std::string& shown) const;
  // The first line shown, and where a line is placed as painted (`left` is
  // the box's left).
  size_t FirstShownLine(const std::vector<TextLine>& lines) const;
  PlacedLine PlaceLine(const std::vector<TextLine>& lines, const std::string& shown, size_t line, int32_t left) const;
  // Where the first line's cell starts and the rows the text may ink,
  // relative to the box.
  LinePlace Place() const;
  int32_t TextWidthForLines() const;
  void BringCaretIntoView();
  int32_t CaretLine() const;
  int32_t topLine_ = 0;
  int32_t maxLength_ = 0;
};

// Rich text box: text where every character has a colour. The chat appends
// by moving the caret to the end (SelStart = length), choosing SelColor and
// setting SelText. The lines wrap at the box's width; when they are more
// than fit, a vertical scroll bar shows on the right (the lines narrow to
// leave it room) and its arrows, track and thumb, and the wheel, move the
// lines shown. Moving the caret brings its line into view. The player
// selects, types and uses the clipboard as in a multi-line TextBox (a
// Locked box, as the chat history is, selects and copies only).
class RichTextBox : public EditBox {
 public:
  RichTextBox(Widget& container, std::string name, int index = -1);
  // The whole text in the fore colour; the caret goes to the start.
  void SetText(std::string text);
  void SetSelStart(int32_t start);  // < 0 raises 380; past the end clamps
  // The colour of the selection's first character (or of the text to be
  // inserted at the caret); setting it recolours the selection and is the
  // colour of the next SelText.
  int32_t SelColor() const;
  void SetSelColor(int32_t colour);
  // The colour of the character at a 0-based position (tests, painting).
  int32_t ColorAt(int32_t position) const;
  int32_t MaxLength = 0;  // 0: no limit (limits typing only)
  int BorderStyle = 1;
  // Drawn without its background, so what lies behind shows through.
  bool Transparent = false;
  bool KeepsKey(int keyCode) const override { return keyCode == vbKeyReturn; }
  // Lines of the text as laid out in the box, and the first one shown.
  int32_t LineCount() const;
  int32_t TopLine() const override;
  bool HasScrollBar() const override;
  // Moves the first line shown by `delta` lines, kept within the text.
  void ScrollLines(int32_t delta) override;
  // The first character shown; setting it shows the lines from the one
  // holding `position` (as far as the text allows) without moving the caret,
  // so a caller that moves the caret can put the view back.
  int32_t ViewStart() const;
  void SetViewStart(int32_t position);
  void HandleMouseWheel(int rows) override { ScrollLines(rows); }
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
  std::function<void()> OnChange;

 private:
  void Replace(int32_t start, int32_t length, std::string_view with, int32_t colour);
  void ReplaceSelection(std::string_view with) override { Replace(selStart_, selLength_, with, insertColour_); }
  int32_t TypingLimit() const override { return MaxLength; }
  // The view follows the caret, and what is typed next takes the colour of
  // the selection's first character, or of the character before the caret.
  void SelectionMoved() override;
  bool IsMultiLine() const override { return true; }
  bool CaretKeyTarget(int keyCode, int shift, int32_t& to) const override;
  TextHit HitAt(int32_t x, int32_t y) const override;
  InnerScrollBar Bar() const override;
  // Where a position of a laid-out line is drawn, from the line's left
  // (the runs of one colour are measured one by one, as painted).
  int32_t XInLine(const TextLine& line, int32_t position) const;
  // The position of a laid-out line nearest to x pixels from its left.
  int32_t PositionInLine(const TextLine& line, int32_t x) const;
  // Lays the text out (again only where it changed) and settles the bar and
  // the first line shown.
  void Settle() const;
  int32_t LineOf(int32_t position) const;
  std::vector<int32_t> colours_;  // one per character of text_
  int32_t insertColour_ = vbBlack;
  // The layout, kept between paints: a chat history is long, and an
  // addition lays out only its own paragraph.
  mutable std::vector<TextLine> lines_;
  mutable bool laidOut_ = false;
  mutable int32_t layoutWidth_ = 0;
  mutable FontInfo layoutFont_;
  mutable bool barShown_ = false;
  // The view: the first line shown is the one holding viewStart_; after
  // the caret moved, the view moves as little as brings its line in.
  mutable int32_t viewStart_ = 0;
  mutable bool followCaret_ = false;
};

// What list and combo boxes share: the items, their data and the selection.
class ListControl : public Control {
 public:
  using Control::Control;
  bool CanTakeFocus() const override { return true; }
  // Adds at `index` (0..ListCount; -1 = at the end, or in order when Sorted);
  // any other index raises 381.
  void AddItem(std::string item, int32_t index = -1);
  // Removes one item (index outside the list: 381). The selection follows
  // its item; removing the selected item leaves nothing selected.
  void RemoveItem(int32_t index);
  // Empties the list; nothing is selected afterwards (no event).
  void Clear();
  // Replaces the whole list at once (a long list rebuilt costs one pass),
  // with the item data of each row (none: 0); nothing is selected
  // afterwards (no event). Data of another length than the rows raises 380.
  void SetItems(std::vector<std::string> items, std::vector<int32_t> data = {});
  // Empties the list as Clear does and hands over its rows, whose storage a
  // rebuild can reuse before SetItems.
  std::vector<std::string> TakeItems();
  int32_t ListCount() const { return static_cast<int32_t>(items_.size()); }
  // The item at `index`; index outside 0..ListCount-1 raises 381.
  const std::string& List(int32_t index) const;
  void SetList(int32_t index, std::string item);
  int32_t ItemData(int32_t index) const;
  void SetItemData(int32_t index, int32_t data);
  int32_t ListIndex() const { return listIndex_; }
  // -1..ListCount-1, else error 380. Fires OnClick when it changes, from
  // code as from the mouse or the arrow keys.
  void SetListIndex(int32_t index);
  int32_t NewIndex() const { return newIndex_; }
  int32_t TopIndex() const { return topIndex_; }
  void SetTopIndex(int32_t index);  // clamped to the list
  // Sorted lists insert new items in case-blind order.
  bool Sorted = false;

 protected:
  virtual void SelectionChanged() {}
  // Scrolls so that a newly selected row shows; here only a row above the
  // first one shown moves the list.
  virtual void BringRowIntoView(int32_t row);
  // A row chosen with the mouse: selects it, and fires OnClick even when it
  // was already selected (the player clicked it again), except on the second
  // press of a double click, which fires DblClick instead.
  void ChooseRowByUser(int32_t row);
  void CheckIndex(int32_t index) const;
  std::vector<std::string> items_;
  std::vector<int32_t> itemData_;
  int32_t listIndex_ = -1;
  int32_t newIndex_ = -1;
  int32_t topIndex_ = 0;
};

class ListBox : public ListControl {
 public:
  ListBox(Widget& container, std::string name, int index = -1);
  // Rows are this many pixels high (what a click at y selects).
  int32_t ItemHeight = 13;
  int32_t VisibleRows() const;
  // Scrolls by whole rows (the mouse wheel).
  void ScrollRows(int32_t delta);
  // More rows than fit: a vertical scroll bar takes the list's right side
  // (its arrows scroll a row, the track a page, the thumb follows the
  // pointer while held) and the rows narrow to leave room for it.
  bool HasScrollBar() const { return ListCount() > VisibleRows(); }
  // The bar's thumb, relative to the list (empty without a bar).
  Rect ThumbRect() const;
  void HandleMouseDown(int button, int shift, int x, int y) override;
  void HandleMouseMove(int button, int shift, int x, int y) override;
  void HandleMouseUp(int button, int shift, int x, int y) override;
  void HandleClick() override {}  // the selection change is the click
  void HandleKeyDown(int& keyCode, int shift) override;
  void HandleMouseWheel(int rows) override { ScrollRows(rows); }
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;

 protected:
  void BringRowIntoView(int32_t row) override;

 private:
  InnerScrollBar Bar() const;  // relative to the list
  InnerBarDrag thumbDrag_;
};

// Combo box: style 0 (editable text with a drop-down list), 1 (editable text
// with the list always shown) or 2 (drop-down list only: Text is the chosen
// item).
class ComboBox : public ListControl {
 public:
  ComboBox(Widget& container, std::string name, int index = -1, int style = vbComboDropdown);
  int Style() const { return style_; }
  const std::string& Text() const { return text_; }
  // Styles 0 and 1: sets the text, fires OnChange on a change. Style 2: the
  // text must be an item (case-blind) and selects it, else error 383.
  void SetText(std::string text);
  bool DroppedDown() const { return dropped_; }
  void SetDroppedDown(bool open);
  int32_t ItemHeight = 13;
  int32_t EditHeight = 21;  // height of the text part
  int32_t DropRows = 8;     // rows shown by the drop-down list
  void HandleMouseDown(int button, int shift, int x, int y) override;
  void HandleClick() override {}  // the selection change is the click
  void HandleKeyDown(int& keyCode, int shift) override;
  void HandleKeyPress(int& keyAscii) override;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
  // The open drop-down list, drawn over everything else by the form. When
  // the list has more rows than it shows, a scroll bar takes its right side.
  Rect DropRect() const;
  bool DropHasScrollBar() const;
  void PaintDropDown(Surface& target, const Rect& clip);
  // A click at (x, y) of the form on the open list: on a row, chooses it and
  // closes; on the scroll bar, scrolls (arrows by a row, the track by a
  // page) and stays open.
  void ClickDropDown(int32_t formX, int32_t formY);
  // Scrolls the open drop-down list by whole rows (the mouse wheel); fires
  // OnScroll when the first row shown changes.
  void ScrollDropDown(int32_t delta);
  std::function<void()> OnChange;
  // The drop-down list was scrolled by the player (wheel or scroll bar).
  std::function<void()> OnScroll;
  // Width of the drop-down list's scroll bar, and its thumb (form coordinates).
  static constexpr int32_t kDropScrollWidth = kInnerBarWidth;
  Rect DropThumbRect() const;
  // The thumb pressed on the open list follows the pointer until the release
  // (the form's input delivery forwards the moves and the release).
  bool DropThumbDragging() const { return thumbDrag_.Active; }
  void DragDropThumb(int32_t formY);
  void EndDropThumbDrag() { thumbDrag_.Active = false; }
  InnerScrollBar DropBar() const;  // form coordinates

 protected:
  void SelectionChanged() override;

 private:
  int style_;
  std::string text_;
  bool dropped_ = false;
  InnerBarDrag thumbDrag_;
};

// Horizontal and vertical scroll bars. Value stays between Min and Max
// (either may be the larger); a user change by arrows or track fires
// OnChange; dragging the thumb fires OnScroll, then OnChange at the release.
class ScrollBar : public Control {
 public:
  ScrollBar(Widget& container, std::string name, bool vertical, int index = -1);
  bool CanTakeFocus() const override { return true; }
  bool Vertical() const { return vertical_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  // Moving the range clamps Value into it (firing OnChange when it moves).
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  int32_t Value() const { return value_; }
  // Outside the range: error 380. Fires OnChange on a change.
  void SetValue(int32_t v);
  int32_t SmallChange() const { return smallChange_; }
  void SetSmallChange(int32_t v);  // >= 0, else error 380
  int32_t LargeChange() const { return largeChange_; }
  void SetLargeChange(int32_t v);  // >= 0, else error 380
  void HandleMouseDown(int button, int shift, int x, int y) override;
  void HandleMouseMove(int button, int shift, int x, int y) override;
  void HandleMouseUp(int button, int shift, int x, int y) override;
  void HandleClick() override {}  // scroll bars have no click
  void HandleKeyDown(int& keyCode, int shift) override;
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
  std::function<void()> OnChange;
  std::function<void()> OnScroll;

 private:
  int32_t Lo() const { return min_ < max_ ? min_ : max_; }
  int32_t Hi() const { return min_ < max_ ? max_ : min_; }
  void SetRangeEnd(int32_t& end, int32_t v);  // Min or Max
  void Step(int64_t delta);                   // moves towards Max by delta, clamped
  int32_t ArrowSize() const;
  Rect ThumbRect() const;  // relative to the bar
  int32_t ValueAt(int32_t along) const;
  void SetValueFromUser(int32_t v, bool scrolling);
  bool vertical_;
  int32_t min_ = 0, max_ = 32767, value_ = 0;
  int32_t smallChange_ = 1, largeChange_ = 1;
  bool draggingThumb_ = false;
  int32_t dragOffset_ = 0;
  int32_t dragStartValue_ = 0;
};

class HScrollBar : public ScrollBar {
 public:
  HScrollBar(Widget& container, std::string name, int index = -1)
      : ScrollBar(container, std::move(name), false, index) {}
};
class VScrollBar : public ScrollBar {
 public:
  VScrollBar(Widget& container, std::string name, int index = -1)
      : ScrollBar(container, std::move(name), true, index) {}
};

// A timer control: fires OnTimer from DoEvents every Interval ms while
// Enabled and Interval > 0 (see platform::Timer).
class TimerControl : public Control {
 public:
  TimerControl(Widget& container, std::string name, int index = -1);
  int32_t Interval() const { return timer_.Interval(); }
  void SetInterval(int32_t ms);  // < 0 raises 380
  // A timer's Enabled is its running state (these hide the widget's input
  // enabling, which a timer has no use for). Setting it restarts the period.
  bool Enabled() const { return timer_.Enabled(); }
  void SetEnabled(bool on) { timer_.SetEnabled(on); }
  std::function<void()> OnTimer;
  void Paint(Surface&, int32_t, int32_t, const Rect&) override {}

 private:
  platform::Timer timer_;
};

// Tabbed pages: a row of tab headers over pages; each page is a container
// (build child controls with Page(i) as their container). Only the current
// page is shown.
class TabControl : public Control {
 public:
  TabControl(Widget& container, std::string name, int tabs = 1, int index = -1);
  ~TabControl() override;
  int Tabs() const { return tabs_; }
  // At least 1 (else error 380); pages past the count are kept but hidden.
  void SetTabs(int count);
  int Tab() const { return tab_; }
  // 0..Tabs-1, else error 380. Fires OnTabClick(previousTab) on a change.
  void SetTab(int tab);
  const std::string& TabCaption(int tab) const;  // index outside: 381
  void SetTabCaption(int tab, std::string caption);
  Widget& Page(int tab);  // index outside: 381
  int32_t TabHeight = 20;
  void HandleMouseDown(int button, int shift, int x, int y) override;
  void HandleClick() override {}  // choosing a tab is the click
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
  std::function<void(int previousTab)> OnTabClick;

 private:
  class PageWidget;
  void CheckTab(int tab) const;
  void OnGeometryChanged(bool sizeChanged) override;
  int tabs_;
  int tab_ = 0;
  std::vector<std::unique_ptr<Control>> pages_;
  std::vector<std::string> captions_;
};

// --- Control arrays ---------------------------------------------------------

// Elements numbered as the client numbers them (from 0 or 1, gaps allowed).
// A missing element raises error 340.
template <class T>
class ControlArray {
 public:
  // Creates element `index` in `container` (the name is the array's).
  template <class... Extra>
  T& Add(Widget& container, std::string name, int index, Extra&&... extra) {
    auto made = std::make_unique<T>(container, std::move(name), index, std::forward<Extra>(extra)...);
    T& ref = *made;
    items_[index] = std::move(made);
    return ref;
  }
  // Removes an element created at run time (a missing one raises 340).
  void Remove(int index);
  bool Exists(int index) const { return items_.count(index) != 0; }
  T& operator[](int index) const;
  int LBound() const;  // raises 340 when empty
  int UBound() const;
  size_t Count() const { return items_.size(); }
  // The elements in index order.
  template <class F>
  void ForEach(F&& f) const {
    for (auto& [i, item] : items_) f(*item);
  }

 private:
  std::map<int, std::unique_ptr<T>> items_;
};

// --- Form -------------------------------------------------------------------

class Form : public Widget {
 public:
  explicit Form(std::string name);
  ~Form() override;

  Form& ParentForm() override { return *this; }
  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  // Geometry: the client area, in screen pixels.
  void CenterOnScreen();

  // Makes the form visible (and loads nothing: reaching the form through its
  // accessor has loaded it). Modal: runs a nested DoEvents loop and returns
  // when the form is hidden or unloaded; showing a visible form modally
  // raises error 400. `owner` keeps the form above that form.
  void Show(int mode = vbModeless, Form* owner = nullptr);
  // Virtual so that a kind of window can forget state tied to its being
  // shown (the skinned windows end a drag under way).
  virtual void Hide();
  void SetVisible(bool on) override;
  bool IsModal() const { return modalDepth_ > 0; }
  // A message or input box: its showing counts as a modal one, and it
  // leaves the activation with the window under it.
  virtual bool IsBox() const { return false; }
  // Gives the form the keyboard focus: it becomes the active form and the
  // display puts its window in front with the input focus. A hidden or
  // disabled form raises error 5.
  void SetFocus();
  // How many times the form was hidden so far (a press whose form was hidden
  // before the release is no click).
  uint64_t HideCount() const { return hideCount_; }
  Form* Owner() const;

  // Runs QueryUnload and Unload (either may cancel by setting cancel to a
  // non-zero value) and destroys the form; returns false when cancelled.
  // `mode` is what QueryUnload receives (vbFormCode from code, vbFormControlMenu
  // for the close box).
  bool Unload(int mode = vbFormCode);
  // False once unloaded (a form kept alive only for a running handler).
  bool IsLoaded() const { return !unloaded_; }

  int BorderStyle = vbSizable;
  bool ControlBox = true;
  bool ShowInTaskbar = true;
  // The form sees key events before the focused control.
  bool KeyPreview = false;
  int WindowState() const { return windowState_; }
  void SetWindowState(int state);  // 0..2, else error 380

  const Picture& GetPicture() const { return picture_; }
  void SetPicture(Picture picture);  // background, drawn at the top-left

  // The window's icon: its own, else the program's (AppIcon).
  Picture Icon() const;
  void SetIcon(Picture icon);  // an empty picture gives back the program's

  // Translucency, applied by the display backend where it can: the whole
  // form at Opacity/255, and pixels of exactly the key colour fully clear.
  // Always recorded here.
  int Opacity() const { return opacity_; }
  bool HasColourKey() const { return hasColourKey_; }
  int32_t ColourKey() const { return colourKey_; }
  void SetTranslucency(int opacity, bool useColourKey, int32_t colourKey);

  Control* ActiveControl() const;
  // Brings the form above the others (0) or below them (1).
  void ZOrder(int position = 0);

  // Renders the form: back colour, picture, then the visible controls in
  // z-order; returns the form's surface (the client area).
  const Surface& Render();
  // Renders only `area` (form coordinates) over the last render, the same
  // pixels there as Render() would give; the rest of the surface stays as
  // it was, so it must still show the form. Renders whole when the last
  // render is of another size or lost.
  const Surface& RenderArea(const Rect& area);
  // The last render (what the display shows and screenshots capture).
  const Surface& RenderedSurface() const { return surface_; }

  std::function<void()> OnLoad;
  std::function<void(int& cancel, int unloadMode)> OnQueryUnload;
  std::function<void(int& cancel)> OnUnload;
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;
  std::function<void()> OnResize;

  // Used by the registry and the dispatcher.
  void RunLoad();
  void SetActiveControl(Control* control);
  void ControlDestroyed(Control* control);
  void Paint(Surface& target, int32_t x, int32_t y, const Rect& clip) override;
  int Busy() const { return busy_; }
  ComboBox* OpenDropDown() const { return dropDown_; }
  void SetOpenDropDown(ComboBox* combo);

 protected:
  void OnGeometryChanged(bool sizeChanged) override;

 private:
  friend struct FormAccess;
  friend class FormBusyGuard;
  // Makes this the active form (Deactivate of the previous one, Activate).
  void Activate();
  std::string name_;
  std::string caption_;
  bool unloaded_ = false;
  bool owned_ = false;  // created by the registry, which deletes it
  int busy_ = 0;
  int modalDepth_ = 0;
  uint64_t hideCount_ = 0;
  int windowState_ = vbNormal;
  int opacity_ = 255;
  bool hasColourKey_ = false;
  int32_t colourKey_ = 0;
  uint64_t ownerId_ = 0;
  uint64_t activeControlId_ = 0;
  ComboBox* dropDown_ = nullptr;
  Picture picture_;
  Picture icon_;
  Surface surface_;
  void** slot_ = nullptr;
};

// Keeps a form alive (not deleted even if unloaded) while it lives; the last
// guard of an unloaded form deletes it.
class FormBusyGuard {
 public:
  explicit FormBusyGuard(Form& form);
  ~FormBusyGuard();
  FormBusyGuard(const FormBusyGuard&) = delete;
  FormBusyGuard& operator=(const FormBusyGuard&) = delete;

 private:
  Form* form_;
};

template <class... Args, class... Given>
void Widget::Fire(const std::function<void(Args...)>& event, Given&&... args) {
  if (!event) return;
  FormBusyGuard guard(ParentForm());
  event(std::forward<Given>(args)...);
}

// --- The form registry ------------------------------------------------------

namespace detail {
// Creates a form into its slot and runs its load. A form that unloads
// itself during its load raises error 364 ("Object was unloaded").
Form& LoadIntoSlot(void*& slot, std::unique_ptr<Form> (*make)());
// One slot per form class: the loaded instance, or nullptr.
template <class T>
inline void* formSlot = nullptr;
}  // namespace detail

// The one instance of form class T, created (hidden, loaded) on first use.
template <class T>
T& FormInstance() {
  void*& slot = detail::formSlot<T>;
  if (slot == nullptr) {
    return static_cast<T&>(detail::LoadIntoSlot(slot, [] { return std::unique_ptr<Form>(new T()); }));
  }
  return *static_cast<T*>(static_cast<Form*>(slot));
}
// Whether form class T is loaded now (never creates it).
template <class T>
bool FormIsLoaded() {
  return detail::formSlot<T> != nullptr;
}

// A window laid out control by control on itself, with frames drawn around
// groups of them: every control that lies wholly inside a frame of
// `container` and comes after the frame in z-order moves into that frame (and
// so on inside frames within frames), so it is drawn in the frame, over its
// background, and shown, hidden and enabled with it.
void PlaceControlsInFrames(Widget& container);

// The loaded forms, in creation order (a snapshot).
std::vector<Form*> LoadedForms();
Form* FindWidgetForm(uint64_t formId);  // nullptr when gone
// Unloads every form through its events (a form that cancels stays);
// returns how many remain loaded.
int UnloadAllForms();
// The form that last became active (nullptr when none).
Form* ActiveForm();
// How many modal forms, message boxes and input boxes have opened so far.
uint64_t ModalShowCount();

// --- Message and input boxes ------------------------------------------------

// The program's icon, which every window shows unless given its own: a
// 32 x 32 picture drawn by our own code (a map of grass and path tiles, a
// gold gem at its crossing).
Picture AppIcon();

// The title of boxes that name none (the game's name).
void SetAppTitle(std::string title);
const std::string& AppTitle();

// A modal message box; runs DoEvents until answered, so packets, timers and
// clicks keep running under it. Returns vbOK, vbCancel, vbYes, ...
int MsgBox(std::string_view prompt, int flags = vbOKOnly, std::string_view title = {});
// A modal input box; returns the text typed, "" when cancelled.
std::string InputBox(std::string_view prompt, std::string_view title = {}, std::string_view defaultText = {});
// The same box with its top left corner at (left, top) on the screen.
std::string InputBoxAt(std::string_view prompt, std::string_view title, std::string_view defaultText, int32_t left,
                       int32_t top);

// --- Program end, screen, keyboard state ------------------------------------

// Drops every form (without their events, as the program stops where it is)
// and ends the process with `code`. When a handler is installed (tests), the
// forms are still dropped, the handler is called and EndProgram RETURNS to
// its caller.
void EndProgram(int code);
using EndProgramHandler = std::function<void(int code)>;
// Installs the handler (an empty one restores ending the process).
void SetEndProgramHandler(EndProgramHandler handler);

int32_t ScreenWidth();
int32_t ScreenHeight();

// The desktop's clipboard, holding text: what the text boxes copy and cut
// (Ctrl+C, Ctrl+X, Ctrl+Insert, Shift+Delete) and paste (Ctrl+V,
// Shift+Insert). The text is game text; the display backend converts it to
// the desktop's own at its edge (a character with no Windows-1252 code reads
// as "?"). Empty when the clipboard holds no text.
void SetClipboardText(std::string_view text);
std::string ClipboardText();
// A paste takes at most this many characters of the clipboard (a box's
// MaxLength may take fewer): a text box is laid out and measured whole at
// every paint, and the clipboard may hold megabytes.
inline constexpr int32_t kMaxPasteLength = 32767;
// Whether a key is held now, whichever window has the focus (the game loop
// polls the arrows, Shift and Ctrl).
bool KeyIsDown(int keyCode);

// --- Template definitions ---------------------------------------------------

[[noreturn]] void RaiseControlArrayElement(int index);

template <class T>
void ControlArray<T>::Remove(int index) {
  auto it = items_.find(index);
  if (it == items_.end()) RaiseControlArrayElement(index);
  items_.erase(it);
}

template <class T>
T& ControlArray<T>::operator[](int index) const {
  auto it = items_.find(index);
  if (it == items_.end()) RaiseControlArrayElement(index);
  return *it->second;
}

template <class T>
int ControlArray<T>::LBound() const {
  if (items_.empty()) RaiseControlArrayElement(0);
  return items_.begin()->first;
}

template <class T>
int ControlArray<T>::UBound() const {
  if (items_.empty()) RaiseControlArrayElement(0);
  return items_.rbegin()->first;
}

}  // namespace platform
