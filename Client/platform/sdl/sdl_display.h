// The player's display: every visible form is a real top-level window of
// the desktop (SDL2), showing the form's own rendered surface. Mouse, key and
// text input of the windows become the forms' events through the same
// delivery functions the headless backend uses (forms_backend.h); the
// window system's events are read by an event source of the pump, so they
// are handled inside DoEvents like everything else.
//
// Select it with SelectBackend(BackendKind::Sdl) (backend.h); it refuses to
// start when no display can be opened, and SelectBackendError() says why,
// naming the display. Unless SDL_VIDEODRIVER chooses a driver, only the
// desktop's drivers are tried (X11 for DISPLAY, Wayland for
// WAYLAND_DISPLAY), never one that shows nothing.
//
// The functions below are for tests and demonstration programs: they queue
// real window-system events aimed at a form's window, so the next DoEvents
// handles them exactly as it handles the user's input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class DisplayBackend;
class Form;
class Surface;
}  // namespace platform

namespace platform::sdl {

// The SDL display backend (one for the run).
DisplayBackend* DisplayBackendInstance();

// What the window system made of a form's window.
struct WindowInfo {
  uint32_t windowId = 0;  // the SDL window id
  int32_t x = 0, y = 0;   // position of the client area on the screen
  int32_t width = 0, height = 0;
  bool shown = false;
  bool borderless = false;
  bool opacityApplied = false;    // the window system took the opacity
  bool shaped = false;            // the colour key cuts the window's shape
  const Surface* icon = nullptr;  // the picture given as the window's icon
  uint64_t wholePresents = 0;     // times the whole form was sent to the window
  uint64_t partPresents = 0;      // times only a changed part of it was
};
// False when the form has no window (never shown, or the SDL backend is not
// running).
bool QueryWindow(const Form& form, WindowInfo& info);
// What the form's window shows now, read back from the window system as
// 0x00RRGGBB pixels; false when the form has no window.
bool ReadWindowPixels(const Form& form, Surface& out);

// --- Queued input (tests, demonstrations) ---------------------------------
// Each returns false when the form has no window. Positions are in the
// form's client pixels.
bool PushText(const Form& form, std::string_view utf8);
// `keyName` is the key's name as SDL names it ("A", "Left", "F5",
// "Backspace", "Left Shift"); `shift` is the shift mask held with it.
bool PushKey(const Form& form, std::string_view keyName, bool down, int shift = 0);
bool PushMouseButton(const Form& form, int32_t x, int32_t y, int button, bool down, int clicks = 1);
bool PushMouseMove(const Form& form, int32_t x, int32_t y, int buttons = 0);
// The window's close box.
bool PushCloseBox(const Form& form);

// The desktop's clipboard as other programs see it: its UTF-8 text, read
// and written past the game's conversion. False / empty when the SDL
// backend is not running.
bool SetDesktopClipboard(std::string_view utf8);
std::string DesktopClipboard();

}  // namespace platform::sdl
