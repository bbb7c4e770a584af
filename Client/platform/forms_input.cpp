// Input delivery: hit testing, pointer capture, focus, key preview, the
// default and cancel buttons, and the held-key state. Every delivery keeps
// the form alive until it ends, and finds its targets again by id after each
// event (a handler may destroy controls, unload the form or move the focus).
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/pump.h"

namespace platform {
namespace {

struct Capture {
  uint64_t formId = 0;
  uint64_t targetId = 0;
  bool noClick = false;  // the press was the second of a double click
  // What the press saw: a form hidden or a modal box opened before the
  // release means the press already acted (the form moved on), so the
  // release is no click.
  uint64_t formHides = 0;
  uint64_t modalShows = 0;
};

// A drag started by a control whose DragMode is automatic.
struct DragState {
  uint64_t formId = 0;
  uint64_t sourceId = 0;
  uint64_t overId = 0;  // the widget that last had the pointer over it
  // The outline that follows the pointer: where the source was grabbed
  // (relative to it) and the pointer now (form coordinates, maybe outside).
  int32_t grabX = 0, grabY = 0;
  int32_t pointerX = 0, pointerY = 0;
  // Off once the form was hidden or the source destroyed: the outline does
  // not come back for the rest of that drag.
  bool outline = false;
};

// The tooltip of the control the pointer rests on: asked for when the
// pointer stops over a control with a tooltip text, shown when it stayed
// there for the delay.
struct ToolTipState {
  uint64_t formId = 0;
  uint64_t controlId = 0;
  int32_t x = 0, y = 0;  // the pointer, form coordinates
  bool shown = false;
};

struct InputState {
  Capture capture;
  DragState drag;
  ToolTipState tip;
  std::unique_ptr<Timer> tipTimer;
  std::set<int> keysDown;
  uint64_t lastPressTarget = 0;
  bool secondPress = false;  // the press being delivered ends a double click
};

InputState& State() {
  static InputState* state = new InputState;
  return *state;
}

bool Inside(const Widget& w, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w.Width() && y < w.Height(); }

// The deepest visible control at (x, y) of `container` (x, y relative to it).
Control* HitIn(Widget& container, int32_t x, int32_t y) {
  const auto& children = container.Children();
  for (int pass = 0; pass < 2; ++pass) {
    const bool graphical = pass == 1;  // windowed controls lie above graphical ones
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      Control* child = *it;
      if (!child->Visible() || child->IsGraphical() != graphical) continue;
      const int32_t lx = x - child->Left(), ly = y - child->Top();
      if (!Inside(*child, lx, ly)) continue;
      Control* deeper = HitIn(*child, lx, ly);
      return deeper != nullptr ? deeper : child;
    }
  }
  return nullptr;
}

void LocalPosition(const Widget& w, int32_t formX, int32_t formY, int32_t& x, int32_t& y) {
  int32_t wx = 0, wy = 0;
  w.FormPosition(wx, wy);
  x = formX - wx;
  y = formY - wy;
}

// The form's Default (Enter) or Cancel (Escape) button, if any is usable.
Control* FindButton(Widget& container, int keyCode) {
  for (Control* child : container.Children()) {
    if (child->ClickedByFormKey(keyCode) && child->IsEffectivelyVisible() && child->IsEffectivelyEnabled()) {
      return child;
    }
    if (Control* found = FindButton(*child, keyCode)) return found;
  }
  return nullptr;
}

void CollectTabStops(Widget& container, std::vector<Control*>& out) {
  for (Control* child : container.Children()) {
    if (child->CanTakeFocus() && child->TabStop && child->IsEffectivelyVisible() && child->IsEffectivelyEnabled()) {
      out.push_back(child);
    }
    CollectTabStops(*child, out);
  }
}

// Tab and Shift+Tab move the focus through the controls that take it, in the
// order they were created (which is the order of the form's layout).
bool MoveFocus(Form& form, bool backwards) {
  std::vector<Control*> stops;
  CollectTabStops(form, stops);
  if (stops.empty()) return false;
  std::sort(stops.begin(), stops.end(), [](Control* a, Control* b) { return a->Id() < b->Id(); });
  Control* active = form.ActiveControl();
  auto it = std::find(stops.begin(), stops.end(), active);
  size_t next = 0;
  if (it == stops.end()) {
    next = backwards ? stops.size() - 1 : 0;
  } else {
    const size_t at = static_cast<size_t>(it - stops.begin());
    next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  }
  form.SetActiveControl(stops[next]);
  return true;
}

void ShowPointer(Form& form, Widget& target) {
  // The nearest widget up the containers that asks for a pointer.
  for (const Widget* w = &target; w != nullptr; w = w->Parent()) {
    if (w->MousePointer() != vbDefault) {
      Backend().SetPointer(form, w->MousePointer(), w->MouseIcon);
      return;
    }
  }
  Backend().SetPointer(form, vbDefault, nullptr);
}

void RepaintForm(uint64_t formId) {
  Form* form = FindWidgetForm(formId);
  if (form != nullptr && form->IsLoaded()) Backend().FormInvalidated(*form);
}

// The pointer moved, a button or key was pressed: a tooltip shown goes, one
// waited for is not shown.
void ForgetToolTip() {
  ToolTipState& tip = State().tip;
  if (tip.shown) RepaintForm(tip.formId);
  tip = ToolTipState{};
  if (State().tipTimer) State().tipTimer->SetEnabled(false);
}

void ShowWaitingToolTip() {
  State().tipTimer->SetEnabled(false);
  ToolTipState& tip = State().tip;
  Control* control = FindControl(tip.controlId);
  Form* form = FindWidgetForm(tip.formId);
  if (control == nullptr || form == nullptr || !form->IsLoaded() || !form->Visible() ||
      !control->IsEffectivelyVisible() || control->ToolTipText.empty()) {
    tip = ToolTipState{};
    return;
  }
  tip.shown = true;
  RepaintForm(tip.formId);
}

// The pointer is at (x, y) of the form, over `control` (nullptr: the form's
// free surface): the tooltip of that control is waited for anew (the same
// spot again changes nothing).
void PointerAt(Form& form, Control* control, int32_t x, int32_t y) {
  ToolTipState& tip = State().tip;
  const uint64_t underId = control != nullptr ? control->Id() : form.Id();
  if (tip.formId == form.Id() && tip.controlId == underId && tip.x == x && tip.y == y) return;
  ForgetToolTip();
  if (control == nullptr || control->ToolTipText.empty()) return;
  tip = ToolTipState{form.Id(), control->Id(), x, y, false};
  if (!State().tipTimer) {
    State().tipTimer = std::make_unique<Timer>();
    State().tipTimer->OnTimer = ShowWaitingToolTip;
  }
  Timer& timer = *State().tipTimer;
  timer.SetEnabled(false);
  timer.SetInterval(input::kToolTipDelay);
  timer.SetEnabled(true);
}

bool Dragging(const Form& form) { return State().drag.sourceId != 0 && State().drag.formId == form.Id(); }

// The display shows the outline as part of the form's surface: the form is
// drawn again whenever the outline moves, appears or goes.
void RepaintOutline(const DragState& drag) {
  if (!drag.outline) return;
  Form* form = FindWidgetForm(drag.formId);
  if (form != nullptr && form->IsLoaded()) Backend().FormInvalidated(*form);
}

void FireDragOver(Widget& target, Control& source, int32_t formX, int32_t formY, int state) {
  auto handler = target.OnDragOver;
  if (!handler) return;
  int32_t lx = 0, ly = 0;
  LocalPosition(target, formX, formY, lx, ly);
  handler(source, lx, ly, state);
}

// Ends the drag under way: drops it on `target` when one is given, then
// tells the source.
void EndDrag(Widget* target, int32_t formX, int32_t formY) {
  const DragState drag = State().drag;
  State().drag = DragState{};
  RepaintOutline(drag);
  Control* source = FindControl(drag.sourceId);
  if (source == nullptr) return;
  if (target != nullptr) {
    if (auto handler = target->OnDragDrop) {
      int32_t lx = 0, ly = 0;
      LocalPosition(*target, formX, formY, lx, ly);
      handler(*source, lx, ly);
    }
  }
  source = FindControl(drag.sourceId);
  if (source == nullptr || !source->ParentForm().IsLoaded()) return;
  if (auto handler = source->OnEndDrag) handler();
}

}  // namespace

bool KeyIsDown(int keyCode) { return State().keysDown.count(keyCode) != 0; }

namespace input {

Widget& HitTest(Form& form, int32_t x, int32_t y) {
  Control* hit = HitIn(form, x, y);
  return hit != nullptr ? *hit : static_cast<Widget&>(form);
}

void MouseDown(Form& form, int32_t x, int32_t y, int button, int shift, int clicks) {
  ForgetToolTip();
  if (!form.IsLoaded() || !form.Enabled()) return;
  FormBusyGuard guard(form);
  // A press outside an open drop-down list closes it; inside, it chooses.
  if (ComboBox* combo = form.OpenDropDown(); combo != nullptr && !combo->IsEffectivelyVisible()) {
    combo->SetDroppedDown(false);
  }
  if (ComboBox* combo = form.OpenDropDown()) {
    const Rect r = combo->DropRect();
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      combo->ClickDropDown(x, y);
      return;
    }
    const Rect own = [&] {
      int32_t cx = 0, cy = 0;
      combo->FormPosition(cx, cy);
      return Rect::FromSize(cx, cy, combo->Width(), combo->Height());
    }();
    const bool onCombo = x >= own.Left && x < own.Right && y >= own.Top && y < own.Bottom;
    if (!onCombo) combo->SetDroppedDown(false);
  }
  // A press while a drag is still recorded (its release never came) ends it
  // without a drop.
  if (State().drag.sourceId != 0) EndDrag(nullptr, 0, 0);
  if (!form.IsLoaded()) return;
  Control* hit = HitIn(form, x, y);
  Widget& target = hit != nullptr ? *hit : static_cast<Widget&>(form);
  if (!target.AcceptsInput()) return;  // a disabled control swallows the press
  const uint64_t targetId = target.Id();
  if (Control* source = hit; source != nullptr && source->DragMode == vbAutomatic && button == vbLeftButton) {
    State().capture = Capture{form.Id(), targetId, true, form.HideCount(), ModalShowCount()};
    int32_t sx = 0, sy = 0;
    source->FormPosition(sx, sy);
    State().drag = DragState{form.Id(), targetId, targetId, x - sx, y - sy, x, y, true};
    State().lastPressTarget = 0;
    RepaintOutline(State().drag);
    FireDragOver(*source, *source, x, y, vbEnter);
    return;
  }
  const bool second = clicks >= 2 && State().lastPressTarget == targetId;
  State().capture = Capture{form.Id(), targetId, second, form.HideCount(), ModalShowCount()};
  State().lastPressTarget = targetId;
  if (hit != nullptr && hit->CanTakeFocus()) form.SetActiveControl(hit);
  // The focus handlers may have unloaded the form or removed the control.
  Widget* still = FindWidget(targetId);
  if (still == nullptr || !form.IsLoaded()) return;
  int32_t lx = 0, ly = 0;
  LocalPosition(*still, x, y, lx, ly);
  {
    const bool outer = State().secondPress;
    State().secondPress = second;
    still->HandleMouseDown(button, shift, lx, ly);
    State().secondPress = outer;
  }
  if (second) {
    if (Widget* again = FindWidget(targetId)) again->HandleDblClick();
  }
}

void MouseMove(Form& form, int32_t x, int32_t y, int buttons, int shift) {
  if (!form.IsLoaded() || !form.Enabled()) return;
  FormBusyGuard guard(form);
  if (ComboBox* combo = form.OpenDropDown(); combo != nullptr && combo->DropThumbDragging()) {
    combo->DragDropThumb(y);
    return;
  }
  if (Dragging(form)) {
    ForgetToolTip();
    DragState& drag = State().drag;
    if (drag.pointerX != x || drag.pointerY != y) {
      drag.pointerX = x;
      drag.pointerY = y;
      RepaintOutline(drag);
    }
    Control* source = FindControl(drag.sourceId);
    if (source == nullptr) return;
    const bool inside = x >= 0 && y >= 0 && x < form.Width() && y < form.Height();
    Widget* under = inside ? &HitTest(form, x, y) : nullptr;
    if (under != nullptr && !under->AcceptsInput()) under = nullptr;
    const uint64_t underId = under != nullptr ? under->Id() : 0;
    const bool entered = underId != drag.overId;
    if (entered) {
      const uint64_t previous = drag.overId;
      drag.overId = underId;
      if (Widget* left = FindWidget(previous)) FireDragOver(*left, *source, x, y, vbLeave);
    }
    if (under == nullptr || FindWidget(underId) == nullptr) return;
    source = FindControl(State().drag.sourceId);
    if (source == nullptr) return;
    FireDragOver(*under, *source, x, y, entered ? vbEnter : vbOver);
    return;
  }
  Widget* target = nullptr;
  const Capture& capture = State().capture;
  if (capture.formId == form.Id() && capture.targetId != 0) {
    ForgetToolTip();
    target = FindWidget(capture.targetId);
  } else {
    Control* hit = HitIn(form, x, y);
    target = hit != nullptr ? hit : static_cast<Widget*>(&form);
    ShowPointer(form, *target);
    if (!target->AcceptsInput()) {
      ForgetToolTip();
      return;
    }
    PointerAt(form, hit, x, y);
  }
  if (target == nullptr) return;
  int32_t lx = 0, ly = 0;
  LocalPosition(*target, x, y, lx, ly);
  target->HandleMouseMove(buttons, shift, lx, ly);
}

void MouseUp(Form& form, int32_t x, int32_t y, int button, int shift) {
  if (!form.IsLoaded()) return;
  FormBusyGuard guard(form);
  if (ComboBox* combo = form.OpenDropDown(); combo != nullptr && combo->DropThumbDragging()) {
    combo->EndDropThumbDrag();
    return;
  }
  if (Dragging(form)) {
    if (button != vbLeftButton) return;
    State().capture = Capture{};
    const bool inside = x >= 0 && y >= 0 && x < form.Width() && y < form.Height();
    Widget* under = inside ? &HitTest(form, x, y) : nullptr;
    if (under != nullptr && !under->AcceptsInput()) under = nullptr;
    EndDrag(under, x, y);
    return;
  }
  Capture capture = State().capture;
  State().capture = Capture{};
  Widget* target = nullptr;
  if (capture.formId == form.Id() && capture.targetId != 0) {
    target = FindWidget(capture.targetId);
  } else {
    // A release with no press of ours before it (the press was elsewhere).
    if (!form.Enabled()) return;
    target = &HitTest(form, x, y);
    if (!target->AcceptsInput()) return;
    capture.noClick = true;
  }
  if (target == nullptr) return;
  const uint64_t targetId = target->Id();
  int32_t lx = 0, ly = 0;
  LocalPosition(*target, x, y, lx, ly);
  target->HandleMouseUp(button, shift, lx, ly);
  // A click is a left press and release on the same control; releasing
  // outside it cancels the click.
  if (capture.noClick || button != vbLeftButton) return;
  if (form.HideCount() != capture.formHides || ModalShowCount() != capture.modalShows) return;
  Widget* again = FindWidget(targetId);
  if (again == nullptr || !again->AcceptsInput() || !form.IsLoaded()) return;
  if (!Inside(*again, lx, ly)) return;
  if (&HitTest(form, x, y) != again) return;
  again->HandleClick();
}

void KeyDown(Form& form, int keyCode, int shift) {
  State().keysDown.insert(keyCode);
  ForgetToolTip();
  if (!form.IsLoaded() || !form.Enabled()) return;
  FormBusyGuard guard(form);
  int key = keyCode;
  if (form.KeyPreview) {
    form.HandleKeyDown(key, shift);
    if (key == 0 || !form.IsLoaded()) return;
  }
  Control* active = form.ActiveControl();
  // Enter and Escape go to the Default and Cancel buttons first (a focused
  // button or a multi-line box keeps Enter).
  if (key == vbKeyReturn || key == vbKeyEscape) {
    const bool keep = active != nullptr && active->KeepsKey(key);
    if (!keep) {
      if (Control* button = FindButton(form, key)) {
        button->HandleClick();
        return;
      }
    }
  }
  if (key == vbKeyTab && (shift & (vbCtrlMask | vbAltMask)) == 0) {
    const bool keepsTab = active != nullptr && active->KeepsKey(key);
    if (!keepsTab && MoveFocus(form, (shift & vbShiftMask) != 0)) return;
  }
  if (active != nullptr && active->AcceptsInput()) {
    active->HandleKeyDown(key, shift);
  } else if (!form.KeyPreview) {
    form.HandleKeyDown(key, shift);
  }
}

void KeyUp(Form& form, int keyCode, int shift) {
  State().keysDown.erase(keyCode);
  if (!form.IsLoaded() || !form.Enabled()) return;
  FormBusyGuard guard(form);
  int key = keyCode;
  if (form.KeyPreview) {
    form.HandleKeyUp(key, shift);
    if (key == 0 || !form.IsLoaded()) return;
  }
  Control* active = form.ActiveControl();
  if (active != nullptr && active->AcceptsInput()) {
    active->HandleKeyUp(key, shift);
  } else if (!form.KeyPreview) {
    form.HandleKeyUp(key, shift);
  }
}

void KeyPress(Form& form, int keyAscii) {
  if (keyAscii <= 0 || keyAscii > 255) return;
  if (!form.IsLoaded() || !form.Enabled()) return;
  FormBusyGuard guard(form);
  int ascii = keyAscii;
  if (form.KeyPreview) {
    form.HandleKeyPress(ascii);
    if (ascii == 0 || !form.IsLoaded()) return;
  }
  Control* active = form.ActiveControl();
  if (active != nullptr && active->AcceptsInput()) {
    active->HandleKeyPress(ascii);
  } else if (!form.KeyPreview) {
    form.HandleKeyPress(ascii);
  }
}

void ReleaseKey(int keyCode) { State().keysDown.erase(keyCode); }

void CloseBox(Form& form) {
  if (!form.IsLoaded()) return;
  form.Unload(vbFormControlMenu);
}

bool PressIsSecondOfDoubleClick() { return State().secondPress; }

void MouseWheel(Form& form, int32_t x, int32_t y, int rows) {
  ForgetToolTip();
  if (!form.IsLoaded() || !form.Enabled()) return;
  FormBusyGuard guard(form);
  if (ComboBox* combo = form.OpenDropDown(); combo != nullptr && combo->IsEffectivelyVisible()) {
    // An open list takes the wheel over itself and over its box.
    int32_t cx = 0, cy = 0;
    combo->FormPosition(cx, cy);
    const Rect own = Rect::FromSize(cx, cy, combo->Width(), combo->Height());
    const Rect list = combo->DropRect();
    const bool overList = x >= list.Left && x < list.Right && y >= list.Top && y < list.Bottom;
    const bool overBox = x >= own.Left && x < own.Right && y >= own.Top && y < own.Bottom;
    if (overList || overBox) {
      combo->ScrollDropDown(rows);
      return;
    }
  }
  Widget& target = HitTest(form, x, y);
  if (!target.AcceptsInput()) return;
  target.HandleMouseWheel(rows);
}

bool DragOutline(const Form& form, Rect& outline) {
  const DragState& drag = State().drag;
  if (drag.sourceId == 0 || !drag.outline || drag.formId != form.Id()) return false;
  const Control* source = FindControl(drag.sourceId);
  if (source == nullptr) return false;
  // Far outside the form only the sides that can still show matter: the
  // corners are pulled in to just past the form's edges (so the frame drawn
  // is the same) and the sums cannot overflow.
  const int64_t margin = int64_t{kDragOutlineThickness} + 1;
  auto clamp = [&](int64_t v, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -margin, size + margin));
  };
  const int64_t left = int64_t{drag.pointerX} - drag.grabX;
  const int64_t top = int64_t{drag.pointerY} - drag.grabY;
  outline = Rect{clamp(left, form.Width()), clamp(top, form.Height()), clamp(left + source->Width(), form.Width()),
                 clamp(top + source->Height(), form.Height())};
  return !outline.IsEmpty();
}

bool ToolTip(const Form& form, std::string& text, int32_t& x, int32_t& y) {
  const ToolTipState& tip = State().tip;
  if (!tip.shown || tip.formId != form.Id()) return false;
  const Control* control = FindControl(tip.controlId);
  if (control == nullptr || !control->IsEffectivelyVisible() || control->ToolTipText.empty()) return false;
  text = control->ToolTipText;
  x = tip.x;
  y = tip.y;
  return true;
}

void PointerLeft(const Form& form) {
  if (State().tip.formId == form.Id()) ForgetToolTip();
}

void HideDragOutline(const Form& form) {
  if (State().tip.formId == form.Id()) ForgetToolTip();
  DragState& drag = State().drag;
  if (drag.formId != form.Id() || !drag.outline) return;
  RepaintOutline(drag);
  drag.outline = false;
}

void ControlGone(const Control& control) {
  if (State().tip.controlId == control.Id()) ForgetToolTip();
  DragState& drag = State().drag;
  if (drag.sourceId != control.Id() || !drag.outline) return;
  RepaintOutline(drag);
  drag.outline = false;
}

}  // namespace input
}  // namespace platform
