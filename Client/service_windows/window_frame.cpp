/*
 * Loads window pictures, fits click zones into their containers and lets a skinned window be
 * dragged by its surface. One drag state is shared by all windows: a press records the origin and
 * the owner's id, moves apply only to that owner, and EndDrag clears everything.
 */
#include "service_windows/window_frame.h"

#include <algorithm>
#include <climits>
#include <string>

#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "engine/transparence.h"
#include "platform/paths.h"
#include "platform/pump.h"

int32_t WindowDragOriginX = 0;
int32_t WindowDragOriginY = 0;

namespace {

// The window the drag belongs to, so that hiding or unloading another window
// leaves it alone (0: none).
uint64_t dragWindow = 0;

void EndDrag() {
  WindowDragActive = false;
  WindowDragOriginX = 0;
  WindowDragOriginY = 0;
  dragWindow = 0;
}

}  // namespace

// Tries every extension in turn, so the last one that loads wins; a file that exists but fails to
// load leaves the earlier picture in place. The result is empty when none loads.
platform::Picture FindThemedPicture(std::string_view name, std::span<const char* const> extensions) {
  platform::Picture shown;
  for (const char* ext : extensions) {
    std::string relative = ThemeFolder + std::string(name) + ext;
    while (!relative.empty() && relative.front() == '\\') relative.erase(0, 1);
    if (!FileExistsInAppFolder(relative)) continue;
    platform::Picture picture = LoadImageFile(platform::AppPath() + "\\" + relative, false);
    if (picture) shown = std::move(picture);
  }
  return shown;
}

platform::Picture LoadFixedPicture(std::string_view relativePath) {
  // No separator is added, so relativePath must begin with its own backslash.
  return LoadImageFile(platform::AppPath() + std::string(relativePath), false);
}

void ApplySkinTranslucency(platform::Form& form) { SetFormTranslucency(form, SkinWindowAlpha, SkinWindowColourKey); }

void SelectAllOnFocus(platform::TextBox& box) {
  // The earlier handler is moved out before OnGotFocus is overwritten, then called after the
  // selection, so it can still change it.
  auto before = std::move(box.OnGotFocus);
  box.OnGotFocus = [&box, before = std::move(before)] {
    box.SetSelStart(0);
    box.SetSelLength(static_cast<int32_t>(box.Text().size()));
    if (before) before();
  };
}

void PlaceZone(platform::Label& zone, int32_t left, int32_t top, int32_t width, int32_t height) {
  zone.SetBackStyle(platform::vbTransparent);
  zone.AutoSize = false;
  zone.SetCaption("");
  zone.Move(Twips(left), Twips(top), Twips(width), Twips(height));
  KeepInsideContainer(zone);
}

// Trims only the right and bottom; the position stays. In a container 580 wide, a control at 560
// with width 40 is cut to 20, and one at 600 gets width 0.
void KeepInsideContainer(platform::Control& control) {
  const platform::Widget& room = control.Container();
  const int32_t width = std::clamp(room.Width() - control.Left(), 0, control.Width());
  const int32_t height = std::clamp(room.Height() - control.Top(), 0, control.Height());
  control.Move(control.Left(), control.Top(), width, height);
}

bool IsDraggingWindow(const platform::Form& form) { return WindowDragActive && dragWindow == form.Id(); }

SkinnedWindow::SkinnedWindow(std::string name) : Form(std::move(name)) {}

SkinnedWindow::~SkinnedWindow() {
  if (dragWindow == Id()) EndDrag();
}

void SkinnedWindow::Hide() {
  if (dragWindow == Id()) EndDrag();
  Form::Hide();
}

// Assigns the three mouse handlers; a window that later sets its own OnMouseMove must call
// DragMove itself, or it stops following the pointer.
void SkinnedWindow::EnableWindowDrag() {
  OnMouseDown = [this](int, int, int x, int y) { DragPress(x, y); };
  OnMouseMove = [this](int buttons, int, int x, int y) { DragMove(buttons, x, y); };
  OnMouseUp = [this](int, int, int, int) { DragRelease(); };
}

void SkinnedWindow::DragPress(int x, int y) {
  // Any button drags, as the player expects of these windows.
  WindowDragActive = true;
  WindowDragOriginX = x;
  WindowDragOriginY = y;
  dragWindow = Id();
}

void SkinnedWindow::DragMove(int buttons, int x, int y) {
  if (WindowDragActive && dragWindow == Id()) {
    if (buttons == 0) {
      // The release went somewhere else: the drag is over, and a window
      // must not follow a pointer that holds no button.
      EndDrag();
    } else {
      // Pending events run here and may unload this window or end the drag, hence the repeated
      // test before moving.
      platform::DoEvents();
      if (IsLoaded() && WindowDragActive && dragWindow == Id()) {
        // With the window at 100, a press at x 10 and the pointer now at x 25, the new left is
        // 115. The 64-bit sum cannot overflow before it is clamped.
        const int64_t left = static_cast<int64_t>(Left()) + x - WindowDragOriginX;
        const int64_t top = static_cast<int64_t>(Top()) + y - WindowDragOriginY;
        Move(static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN / 2, INT32_MAX / 2)),
             static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2)));
      }
    }
  }
  if (!IsLoaded()) return;
  // A window left past the right or bottom edge (a monitor that is gone)
  // comes back to the middle of the screen; past the left or top it stays.
  const int32_t screenW = platform::ScreenWidth();
  const int32_t screenH = platform::ScreenHeight();
  if (Left() > screenW || Top() > screenH) Move(screenW / 2, screenH / 2);
}

void SkinnedWindow::DragRelease() { EndDrag(); }

bool SkinnedWindow::LoadThemedBackground(std::string_view name, std::span<const char* const> extensions) {
  platform::Picture picture = FindThemedPicture(name, extensions);
  if (!picture) return false;
  SetPicture(std::move(picture));
  return true;
}
