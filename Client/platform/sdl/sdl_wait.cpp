// Kept apart from the rest of the backend: the X11 headers that come with
// the window-manager information define names (KeyPress, None, ...) that the
// backend uses for its own.
#include "platform/sdl/sdl_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace platform::sdl {

int DisplayConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (window == nullptr) return -1;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) {
    SDL_ClearError();
    return -1;
  }
  if (info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) return -1;
  return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
  return -1;
#endif
}

}  // namespace platform::sdl
