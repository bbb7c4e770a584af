// Widgets, forms, the form registry, focus, program end and the screen.
#include "platform/forms.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/forms_backend.h"
#include "platform/vbruntime.h"

namespace platform {
namespace {

// Shared state behind the functions here: every live widget by id, the loaded forms, the active
// form and the program-wide settings. The pointers are not owned; constructors and destructors of
// widgets, controls and forms add and remove their own entries.
struct Registry {
  // Ids start at 1 and only grow, so 0 can stand for "none" and a stale id cannot match a newer
  // widget.
  uint64_t nextId = 1;
  std::unordered_map<uint64_t, Widget*> widgets;
  std::unordered_map<uint64_t, Control*> controls;  // the widgets that are controls
  std::vector<Form*> loaded;                        // creation order
  uint64_t activeFormId = 0;
  uint64_t modalShows = 0;
  std::string appTitle = "KavrenGame";
  EndProgramHandler endHandler;
};

// Never destroyed: forms and timers may outlive static destruction when the
// program ends from deep inside a handler.
Registry& Reg() {
  // Created on first use, so a widget constructed during static initialisation also finds a ready
  // registry.
  static Registry* registry = new Registry;
  return *registry;
}

const char* kSource = "KavrenGame";

// Does nothing when the form is not listed, so Unload and the destructor can both call it for the
// same form.
void RemoveFromLoaded(Form* form) {
  auto& loaded = Reg().loaded;
  loaded.erase(std::remove(loaded.begin(), loaded.end(), form), loaded.end());
}

}  // namespace

// Returns null for id 0 and for a widget already destroyed. Keeping an id and looking it up here
// avoids holding a pointer that may dangle.
Widget* FindWidget(uint64_t id) {
  auto& widgets = Reg().widgets;
  auto it = widgets.find(id);
  return it == widgets.end() ? nullptr : it->second;
}

Control* FindControl(uint64_t id) {
  auto& controls = Reg().controls;
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : it->second;
}

// A control's id also finds a widget, but its ParentForm has a different id, so the comparison
// turns that case into null.
Form* FindWidgetForm(uint64_t formId) {
  Widget* w = FindWidget(formId);
  if (w == nullptr) return nullptr;
  Form* form = &w->ParentForm();
  return form->Id() == formId ? form : nullptr;
}

// Indexes 0 to 7 are the dark half and 8 to 15 the bright one: 1 gives RGB(0, 0, 128) and 9 gives
// RGB(0, 0, 255). Other indexes raise ErrInvalidCall before the table is read.
int32_t QBColor(int index) {
  static const int32_t palette[16] = {
      RGB(0, 0, 0),     RGB(0, 0, 128),     RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(128, 0, 0), RGB(128, 0, 128),
      RGB(128, 128, 0), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 255),     RGB(0, 255, 0), RGB(0, 255, 255),
      RGB(255, 0, 0),   RGB(255, 0, 255),   RGB(255, 255, 0),   RGB(255, 255, 255),
  };
  if (index < 0 || index > 15) Raise(ErrInvalidCall, kSource);
  return palette[index];
}

void RaiseControlArrayElement(int index) {
  Raise(ErrControlArrayElement, kSource, "Control array element '" + std::to_string(index) + "' doesn't exist");
}

// --- Widget ---------------------------------------------------------------

Widget::Widget() : id_(Reg().nextId++) { Reg().widgets.emplace(id_, this); }

Widget::~Widget() { Reg().widgets.erase(id_); }

// The new values are stored before OnGeometryChanged runs, so a resize handler reads the new size.
// Moving to the same rectangle returns early and triggers no event, which also stops a handler
// that repeats the same Move from recursing.
void Widget::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (width < 0 || height < 0) Raise(ErrInvalidPropertyValue, kSource);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const bool sizeChanged = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  OnGeometryChanged(sizeChanged);
  Invalidate();
}

void Widget::SetVisible(bool on) { SetProperty(visible_, on); }

void Widget::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!on) {
    // A disabled control (or a control inside a disabled container) loses
    // the focus.
    Form& form = ParentForm();
    // The focused control may sit several containers below this one, so its whole parent chain is
    // tested, not just this widget. Enabling again does not bring the focus back.
    Control* active = form.ActiveControl();
    if (active != nullptr && !active->IsEffectivelyEnabled()) form.SetActiveControl(nullptr);
  }
  Invalidate();
}

void Widget::SetBackColor(int32_t colour) {
  if (backColor_ == colour) return;
  backColor_ = colour;
  OnBackColorChanged();
  Invalidate();
}

void Widget::SetForeColor(int32_t colour) { SetProperty(foreColor_, colour); }

void Widget::SetFont(const FontInfo& font) {
  if (font.Size <= 0) Raise(ErrInvalidPropertyValue, kSource);
  // Set before the equality test: assigning the font a control already shows still detaches it
  // from later changes to its container's font.
  ownFont_ = true;
  if (font_ == font) return;
  font_ = font;
  OnFontChanged();
  Invalidate();
  PassFontToChildren();
}

// Hands the font down the tree of containers. It stops at a child with a font of its own, so a
// label inside such a frame keeps following the frame and not the form.
void Widget::PassFontToChildren() {
  for (Control* child : children_) {
    if (child->ownFont_ || child->font_ == font_) continue;
    child->font_ = font_;
    child->OnFontChanged();
    child->Invalidate();
    child->PassFontToChildren();
  }
}

// This and the other single-attribute setters copy the current font, change one part and go
// through SetFont, so they too give the widget a font of its own.
void Widget::SetFontName(std::string name) {
  FontInfo f = font_;
  f.Name = std::move(name);
  SetFont(f);
}

void Widget::SetFontSize(double size) {
  FontInfo f = font_;
  f.Size = size;
  SetFont(f);
}

void Widget::SetFontBold(bool bold) {
  FontInfo f = font_;
  f.Bold = bold;
  SetFont(f);
}

void Widget::SetFontItalic(bool italic) {
  FontInfo f = font_;
  f.Italic = italic;
  SetFont(f);
}

void Widget::SetMousePointer(int pointer) {
  if (mousePointer_ == pointer) return;
  mousePointer_ = pointer;
}

void Widget::Refresh() { Invalidate(); }

// The backend is told about the whole form, not about this widget's rectangle.
void Widget::Invalidate() { Backend().FormInvalidated(ParentForm()); }

void Widget::HandleMouseDown(int button, int shift, int x, int y) { Fire(OnMouseDown, button, shift, x, y); }
void Widget::HandleMouseMove(int button, int shift, int x, int y) { Fire(OnMouseMove, button, shift, x, y); }
void Widget::HandleMouseUp(int button, int shift, int x, int y) { Fire(OnMouseUp, button, shift, x, y); }
void Widget::HandleClick() { Fire(OnClick); }
void Widget::HandleDblClick() { Fire(OnDblClick); }
void Widget::HandleKeyDown(int& keyCode, int shift) { Fire(OnKeyDown, keyCode, shift); }
void Widget::HandleKeyUp(int& keyCode, int shift) { Fire(OnKeyUp, keyCode, shift); }
void Widget::HandleKeyPress(int& keyAscii) { Fire(OnKeyPress, keyAscii); }

// --- Control ----------------------------------------------------------------

Control::Control(Widget& container, std::string name, int index)
    : container_(&container), form_(&container.ParentForm()), name_(std::move(name)), index_(index) {
  // Until it is given one of its own, a control draws in its container's
  // font (the window's, for a control placed on the window).
  font_ = container.font_;
  // The end of the list is where ZOrder(0) puts a control, so a new control starts in that
  // position among its siblings.
  container.children_.push_back(this);
  Reg().controls.emplace(Id(), this);
}

// Unhooks the control from its container, the form and the registry. The Form part must still be
// alive here, as it is for controls that are members of a derived form class.
Control::~Control() {
  // Children still here belong to a member declared before this container;
  // they now hang on the form until they go themselves.
  for (Control* child : children_) {
    child->container_ = form_;
    form_->children_.push_back(child);
  }
  children_.clear();
  auto& siblings = container_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  // Clears the form's references to this control without firing a lost-focus event.
  form_->ControlDestroyed(this);
  Reg().controls.erase(Id());
}

// Position 0 moves the control to the end of its container's list, any other value to the
// beginning. Only the order among siblings changes.
void Control::ZOrder(int position) {
  auto& siblings = container_->children_;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end()) return;
  siblings.erase(it);
  if (position == 0) {
    siblings.push_back(this);
  } else {
    siblings.insert(siblings.begin(), this);
  }
  Invalidate();
}

// Moves the control into another container of the same form, keeping its place on the form and,
// unless it has its own font, taking the new container's font.
void Control::SetContainer(Widget& container) {
  if (&container == container_) return;
  if (&container.ParentForm() != form_) Raise(ErrInvalidPropertyValue, kSource);
  // Refuses the control itself or anything inside it as the container. Such a cycle would make
  // every walk up the Parent chain endless.
  for (const Widget* w = &container; w != nullptr; w = w->Parent()) {
    if (w == this) Raise(ErrInvalidPropertyValue, kSource);
  }
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  // Both positions are measured before container_ changes, because FormPosition follows the
  // current parent chain.
  FormPosition(x, y);
  container.FormPosition(cx, cy);
  auto& siblings = container_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  container_ = &container;
  container.children_.push_back(this);
  if (!ownFont_ && !(font_ == container.font_)) {
    font_ = container.font_;
    OnFontChanged();
    PassFontToChildren();
  }
  // Converts the form position to one relative to the new container: a control at (50, 40) on the
  // form, moved into a frame at (30, 30), gets the corner (20, 10).
  MoveCorner(x - cx, y - cy);
  Invalidate();
}

// Puts controls that lie wholly within a frame into that frame, then repeats this inside it. Only
// controls listed after the frame are considered.
void PlaceControlsInFrames(Widget& container) {
  // A copy, because SetContainer removes entries from the container's own list while this loop
  // runs.
  const std::vector<Control*> children = container.Children();
  for (size_t i = 0; i < children.size(); ++i) {
    Control* frame = children[i];
    if (!frame->GroupsControlsInside() || &frame->Container() != &container) continue;  // moved into an earlier frame
    for (size_t j = i + 1; j < children.size(); ++j) {
      Control* c = children[j];
      if (&c->Container() != &container) continue;
      // Touching edges count as inside. The sums use 64 bits so that a large position plus a size
      // cannot overflow.
      const bool inside = c->Left() >= frame->Left() && c->Top() >= frame->Top() &&
                          int64_t{c->Left()} + c->Width() <= int64_t{frame->Left()} + frame->Width() &&
                          int64_t{c->Top()} + c->Height() <= int64_t{frame->Top()} + frame->Height();
      if (inside) c->SetContainer(*frame);
    }
    // Sorts out nested frames. With an outer frame, an inner frame and a button listed in that
    // order, the outer frame first takes both, then this call moves the button from the outer into
    // the inner one.
    PlaceControlsInFrames(*frame);
  }
}

bool Control::IsEffectivelyVisible() const {
  // Up to the form, whose own visibility is not asked (a hidden form's
  // controls are still "visible" to the client's code).
  for (const Widget* w = this; w->Parent() != nullptr; w = w->Parent()) {
    if (!w->Visible()) return false;
  }
  return true;
}

// Unlike the visibility test, this includes the form: no control of a disabled form counts as
// enabled.
bool Control::IsEffectivelyEnabled() const {
  for (const Widget* w = this; w != nullptr; w = w->Parent()) {
    if (!w->Enabled()) return false;
  }
  return true;
}

// Adds up the corners from this widget to just below the form; the form's own screen position is
// left out. A button at (5, 6) in a frame at (30, 40) gives (35, 46), and the form itself gives
// (0, 0).
void Widget::FormPosition(int32_t& x, int32_t& y) const {
  x = 0;
  y = 0;
  for (const Widget* w = this; w->Parent() != nullptr; w = w->Parent()) {
    x += w->Left();
    y += w->Top();
  }
}

// Raises an error instead of ignoring the request, so callers must check a control that may be
// hidden or disabled. A hidden form does not prevent it, a disabled form does.
void Control::SetFocus() {
  if (!CanTakeFocus() || !IsEffectivelyVisible() || !IsEffectivelyEnabled()) {
    Raise(ErrCannotFocus, kSource);
  }
  form_->SetActiveControl(this);
}

bool Control::HasFocus() const { return form_->ActiveControl() == this; }

void Control::SetVisible(bool on) {
  if (visible_ == on) return;
  // The flag must change first, since the focus test below reads it through IsEffectivelyVisible.
  // The focus may be on a control nested inside this one.
  Widget::SetVisible(on);
  if (!on) {
    Control* active = form_->ActiveControl();
    if (active != nullptr && !active->IsEffectivelyVisible()) form_->SetActiveControl(nullptr);
  }
}

// --- Form ---------------------------------------------------------------------

Form::Form(std::string name) : name_(std::move(name)) {
  visible_ = false;  // a form is created hidden
  backColor_ = RGB(240, 240, 240);
  width_ = 320;
  height_ = 240;
  // The form is listed from construction on, before its load event has run.
  Reg().loaded.push_back(this);
}

Form::~Form() {
  RemoveFromLoaded(this);
  // The slot is cleared only while it still points here; it may already hold another form.
  if (slot_ != nullptr && *slot_ == static_cast<void*>(this)) *slot_ = nullptr;
  if (Reg().activeFormId == Id()) Reg().activeFormId = 0;
  Backend().FormDestroyed(*this);
  // Controls are members of the derived class and are already gone; the
  // children list may still name controls of a base part, which we leave.
}

void Form::SetCaption(std::string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  Backend().FormChanged(*this);
}

// A 320 by 240 form on an 800 by 600 screen goes to (240, 180). A form larger than the screen gets
// a negative corner.
void Form::CenterOnScreen() { Move((ScreenWidth() - width_) / 2, (ScreenHeight() - height_) / 2); }

// The backend hears of every move, but OnResize fires only when the size changed and the form is
// not unloaded.
void Form::OnGeometryChanged(bool sizeChanged) {
  Backend().FormChanged(*this);
  if (sizeChanged && !unloaded_) Fire(OnResize);
}

void Form::SetVisible(bool on) {
  if (on) {
    Show(vbModeless);
  } else {
    Hide();
  }
}

// Shows and activates the form. With vbModal it does not return until the form is hidden or
// unloaded, running events meanwhile; a form that is already visible cannot be shown modally.
void Form::Show(int mode, Form* owner) {
  if (unloaded_) Raise(ErrObjectUnloaded, kSource);
  if (mode == vbModal && visible_) Raise(ErrFormAlreadyShown, kSource);
  // The owner is kept by id, so Owner() returns null once that form is destroyed.
  if (owner != nullptr) ownerId_ = owner->Id();
  // Handlers and DoEvents below may unload this form. The guard delays its deletion until Show has
  // finished reading its members.
  FormBusyGuard guard(*this);
  if (!visible_) {
    visible_ = true;
    Backend().FormShown(*this);
  }
  // Message and input boxes do not take the activation from the form under
  // them: its Deactivate and Activate do not run for a box.
  const bool isBox = IsBox();
  // Boxes count whatever their mode, and the count goes up before any activation event runs.
  if (isBox || mode == vbModal) ++Reg().modalShows;
  if (!isBox) Activate();
  if (mode != vbModal) return;
  ++modalDepth_;
  while (!unloaded_ && visible_) {
    DoEvents();
    // Events just handled may have closed the form. Without this second test the loop would wait
    // for one more input before returning.
    if (unloaded_ || !visible_) break;
    Backend().WaitForInput();
  }
  --modalDepth_;
}

// Makes this the active form, then fires OnDeactivate on the previous one and OnActivate here. The
// callers, Show and SetFocus, hold a guard on this form during those events.
void Form::Activate() {
  Form* previous = ActiveForm();
  if (previous == this) return;
  // Changed before the events, so a deactivate handler that asks for ActiveForm() already gets the
  // new form.
  Reg().activeFormId = Id();
  if (previous != nullptr) {
    FormBusyGuard previousGuard(*previous);
    previous->Fire(previous->OnDeactivate);
  }
  Fire(OnActivate);
}

void Form::SetFocus() {
  if (unloaded_ || !visible_ || !enabled_) Raise(ErrInvalidCall, kSource);
  FormBusyGuard guard(*this);
  Activate();
  // The activation handlers may have hidden or unloaded the form, so its state is tested again.
  if (!unloaded_ && visible_) Backend().FormFocused(*this);
}

// Clearing visible_ is also what ends the loop of a modal Show. No other form is activated here;
// ActiveForm() is null when OnDeactivate fires.
void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  ++hideCount_;
  if (dropDown_ != nullptr) dropDown_ = nullptr;
  input::HideDragOutline(*this);
  Backend().FormHidden(*this);
  if (Reg().activeFormId == Id()) {
    Reg().activeFormId = 0;
    Fire(OnDeactivate);
  }
}

Form* Form::Owner() const { return ownerId_ == 0 ? nullptr : FindWidgetForm(ownerId_); }

// Asks OnQueryUnload, then OnUnload; either can cancel by setting its argument to non-zero.
// Returns true when the form is unloaded, also if it already was, and false when it was kept.
bool Form::Unload(int mode) {
  if (unloaded_) return true;
  {
    FormBusyGuard guard(*this);
    int cancel = 0;
    Fire(OnQueryUnload, cancel, mode);
    // A handler may itself have unloaded the form through a nested call. Then unloaded_ is already
    // set, the result is true and the steps below must not run twice.
    if (cancel != 0 || unloaded_) return unloaded_;
    Fire(OnUnload, cancel);
    if (cancel != 0 || unloaded_) return unloaded_;
    // Hidden without its events: the form is going.
    if (visible_) {
      visible_ = false;
      ++hideCount_;
      Backend().FormHidden(*this);
    }
    unloaded_ = true;
    dropDown_ = nullptr;
    if (Reg().activeFormId == Id()) Reg().activeFormId = 0;
    RemoveFromLoaded(this);
    if (slot_ != nullptr && *slot_ == static_cast<void*>(this)) *slot_ = nullptr;
    // The guard's end deletes the form when it is ours and nothing of it runs.
  }
  // An owned form may have been deleted at the end of the block above, so nothing after it may
  // touch a member.
  return true;
}

void Form::SetWindowState(int state) {
  if (state < vbNormal || state > vbMaximized) Raise(ErrInvalidPropertyValue, kSource);
  if (windowState_ == state) return;
  windowState_ = state;
  Backend().FormChanged(*this);
}

void Form::SetPicture(Picture picture) {
  if (picture_ == picture) return;
  picture_ = std::move(picture);
  Invalidate();
}

// A form without an icon of its own reports the program's icon.
Picture Form::Icon() const { return icon_ ? icon_ : AppIcon(); }

void Form::SetIcon(Picture icon) {
  if (icon_ == icon) return;
  icon_ = std::move(icon);
  Backend().FormChanged(*this);
}

// Draws the 32 by 32 program icon in code on the first call; later calls return the same picture.
// Within each pixel later rules win: tile, path, rim, then gem.
Picture AppIcon() {
  static const Picture icon = [] {
    constexpr int32_t kSize = 32;
    auto s = std::make_shared<Surface>(kSize, kSize);
    const Color grass(58, 140, 58), grassDark(40, 112, 44), path(196, 164, 108), edge(24, 48, 28);
    const Color gold(250, 200, 40), goldLight(255, 240, 150), goldDark(170, 120, 10);
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        // Tiles of 8 pixels, checkered; a path along the middle row and
        // column; a dark rim.
        Color c = ((x / 8 + y / 8) % 2 == 0) ? grass : grassDark;
        if ((x >= 12 && x < 20) || (y >= 12 && y < 20)) c = path;
        if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) c = edge;
        // The gem: a diamond at the crossing, lit from the top left.
        const int32_t dx = x - 16, dy = y - 16;
        // Horizontal plus vertical distance from (16, 16), which makes the gem a diamond. Pixel
        // (12, 14) has d = 6 and dx + dy = -6, so it is light gold; (16, 24) has d = 8 and belongs
        // to the dark outline.
        const int32_t d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (d <= 9) c = d >= 8 ? goldDark : (dx + dy < -3 ? goldLight : gold);
        s->SetPixel(x, y, c.ToPixel());
      }
    }
    return Picture(std::move(s));
  }();
  return icon;
}

void Form::SetTranslucency(int opacity, bool useColourKey, int32_t colourKey) {
  if (opacity < 0 || opacity > 255) Raise(ErrInvalidPropertyValue, kSource);
  opacity_ = opacity;
  hasColourKey_ = useColourKey;
  // Keeps the low 24 bits, the three colour bytes, and drops whatever the top byte holds.
  colourKey_ = colourKey & 0xFFFFFF;
  Backend().FormChanged(*this);
}

// Looked up by id on each call, so a destroyed control yields null and not a dangling pointer.
Control* Form::ActiveControl() const {
  if (activeControlId_ == 0) return nullptr;
  return FindControl(activeControlId_);
}

void Form::SetActiveControl(Control* control) {
  Control* old = ActiveControl();
  if (old == control) return;
  FormBusyGuard guard(*this);
  // Stored before the events, so the lost-focus handler already sees the new focus. If that
  // handler moves the focus or destroys the new control, ActiveControl() no longer equals it and
  // its got-focus event is skipped.
  activeControlId_ = control == nullptr ? 0 : control->Id();
  // The focus shows (a button's inner frame, a text box's caret).
  Invalidate();
  if (old != nullptr) old->Fire(old->OnLostFocus);
  // The lost-focus handler may have moved the focus elsewhere already.
  if (control != nullptr && ActiveControl() == control) control->Fire(control->OnGotFocus);
}

// Called from the control's destructor, so it only drops references and fires no focus events on
// the dying control.
void Form::ControlDestroyed(Control* control) {
  input::ControlGone(*control);
  if (activeControlId_ == control->Id()) activeControlId_ = 0;
  if (dropDown_ == control) dropDown_ = nullptr;
}

// Keeps at most one list open per form; null closes the current one. The new value is stored
// before the old box is closed, so code run by that closing does not find the old box recorded as
// open.
void Form::SetOpenDropDown(ComboBox* combo) {
  if (dropDown_ == combo) return;
  ComboBox* old = dropDown_;
  dropDown_ = combo;
  if (old != nullptr && old->DroppedDown()) old->SetDroppedDown(false);
  Invalidate();
}

// Reorders the loaded list, and with it the order LoadedForms() returns: position 0 puts the form
// last, any other value first. An unloaded form is not in the list and is left alone.
void Form::ZOrder(int position) {
  auto& loaded = Reg().loaded;
  auto it = std::find(loaded.begin(), loaded.end(), this);
  if (it == loaded.end()) return;
  loaded.erase(it);
  if (position == 0) {
    loaded.push_back(this);
  } else {
    loaded.insert(loaded.begin(), this);
  }
  Backend().FormChanged(*this);
}

void Form::RunLoad() { Fire(OnLoad); }

// --- Busy guard and the registry ------------------------------------------------

FormBusyGuard::FormBusyGuard(Form& form) : form_(&form) { ++form_->busy_; }

// Guards nest, and only the last one to end deletes the form, provided it is unloaded and owned.
// Forms that never went through LoadIntoSlot are not deleted here. After a guard ends, the form
// may be gone.
FormBusyGuard::~FormBusyGuard() {
  if (--form_->busy_ == 0 && form_->unloaded_ && form_->owned_) delete form_;
}

struct FormAccess {
  // Hands the form's lifetime to the guards. The form keeps the slot's address and writes through
  // it when it goes, so the slot must stay in place as long as the form lives.
  static void Adopt(Form& form, void*& slot) {
    form.owned_ = true;
    form.slot_ = &slot;
  }
  static bool Unloaded(const Form& form) { return form.unloaded_; }
};

namespace detail {

// Creates a form, records it in the slot and runs its load event. Raises ErrObjectUnloaded when
// the load handler unloaded the form again.
Form& LoadIntoSlot(void*& slot, std::unique_ptr<Form> (*make)()) {
  std::unique_ptr<Form> made = make();
  Form* form = made.release();
  // Filled before the load event, so a handler that reads the slot finds this form. It holds the
  // Form pointer itself, the value Unload and the destructor compare against.
  slot = form;
  FormAccess::Adopt(*form, slot);
  {
    // Keeps the form alive through its load handler and the test after it, even if the handler
    // unloads it.
    FormBusyGuard guard(*form);
    form->RunLoad();
    if (FormAccess::Unloaded(*form)) {
      // Deleted by the guard's end; the caller has no form to use.
      slot = nullptr;
    }
  }
  if (slot == nullptr) Raise(ErrObjectUnloaded, kSource);
  return *form;
}

}  // namespace detail

// Returns a copy, so a caller can loop over it while forms are loaded or unloaded.
std::vector<Form*> LoadedForms() { return Reg().loaded; }

// Returns how many forms remain: those that cancelled, plus those loaded by handlers during the
// pass. 0 means all are gone.
int UnloadAllForms() {
  for (Form* form : LoadedForms()) {
    // Each unload may unload others; only forms still loaded are asked.
    auto& loaded = Reg().loaded;
    // Compares pointers only, without reading the form, because an earlier unload may have deleted
    // it.
    if (std::find(loaded.begin(), loaded.end(), form) == loaded.end()) continue;
    form->Unload(vbAppWindows);
  }
  return static_cast<int>(Reg().loaded.size());
}

Form* ActiveForm() {
  uint64_t id = Reg().activeFormId;
  return id == 0 ? nullptr : FindWidgetForm(id);
}

// The count only rises, so two readings that differ show that a modal form or a box was shown in
// between.
uint64_t ModalShowCount() { return Reg().modalShows; }

// --- Title, program end, screen, keys -------------------------------------------

void SetAppTitle(std::string title) { Reg().appTitle = std::move(title); }
const std::string& AppTitle() { return Reg().appTitle; }

// Once set, the handler replaces the backend stop and process exit at the end of EndProgram.
void SetEndProgramHandler(EndProgramHandler handler) { Reg().endHandler = std::move(handler); }

void EndProgram(int code) {
  // Drop every form without its events: the program stops where it is.
  for (Form* form : LoadedForms()) {
    auto& loaded = Reg().loaded;
    if (std::find(loaded.begin(), loaded.end(), form) == loaded.end()) continue;
    // With both unload handlers removed nothing can cancel, so the Unload below goes through.
    form->OnQueryUnload = nullptr;
    form->OnUnload = nullptr;
    form->OnDeactivate = nullptr;
    form->Unload(vbFormCode);
  }
  if (Reg().endHandler) {
    // Called through a copy, so the handler may install another one without destroying the
    // function that is running.
    EndProgramHandler handler = Reg().endHandler;
    handler(code);
    return;
  }
  // Reached only without a handler. The backend is stopped first, because std::exit does not
  // return and runs static destructors.
  Backend().Stop();
  std::exit(code);
}

int32_t ScreenWidth() { return Backend().ScreenWidth(); }
int32_t ScreenHeight() { return Backend().ScreenHeight(); }

void SetClipboardText(std::string_view text) { Backend().SetClipboardText(text); }
std::string ClipboardText() { return Backend().ClipboardText(); }

}  // namespace platform
