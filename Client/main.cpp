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
    // One line: what could not be opened, and what the game needs.
    std::fprintf(stderr, "KavrenGame: %s; the game needs a graphical desktop (X11 or Wayland).\n",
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
