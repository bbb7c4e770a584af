// Which display/input/sound backend runs: the headless one in tests, the SDL
// one for a player. Chosen once at start.
#pragma once

#include <string>

namespace platform {

enum class BackendKind { Headless, Sdl };

// Selects the backend. Sdl needs a display: returns false (and the caller
// reports it and exits) when none can be opened.
bool SelectBackend(BackendKind kind);
BackendKind CurrentBackend();
// Why the last SelectBackend failed, as a sentence ("" after a success).
const std::string& SelectBackendError();

}  // namespace platform
