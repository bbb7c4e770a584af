// The program: opens the player's display, runs the start-up procedure and
// then lives on window events until the client ends itself.
#include <cstdio>

#include "engine/modMain.h"
#include "platform/backend.h"
#include "platform/forms_backend.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  if (!platform::SelectBackend(platform::BackendKind::Sdl)) {
    std::fprintf(stderr,
                 "KavrenGame: %s\nKavrenGame: the game needs a graphical desktop (X11 or Wayland); "
                 "check that DISPLAY or WAYLAND_DISPLAY is set.\n",
                 platform::SelectBackendError().c_str());
    return 1;
  }
  Main();
  // From here the client lives on window events; it ends only through its
  // shutdown procedure.
  for (;;) {
    RunOuterLoopOnce();
    platform::Backend().WaitForInput();
  }
}
