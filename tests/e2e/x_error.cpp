/*
 * Measures a deliberate X error as the rise in a running count; Xlib's error handler is
 * process-wide, so a second connection reaches it too.
 */
#include "x_error.h"

#include <X11/Xlib.h>

#include "platform/sdl/x_errors.h"

namespace e2e {

std::string ProvokeXError() {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return "cannot open a second connection to the X display";
  const int before = platform::sdl::XErrorCount();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.format = 32;
  XSendEvent(x, static_cast<Window>(0x1FFFFFF), False, NoEventMask, &event);
  // XSendEvent only buffers the request; this round trip brings its error in before the count is
  // read.
  XSync(x, False);
  const int seen = platform::sdl::XErrorCount() - before;
  XCloseDisplay(x);
  return seen == 1 ? std::string() : "the X error handler saw " + std::to_string(seen) + " errors, expected 1";
}

}  // namespace e2e
