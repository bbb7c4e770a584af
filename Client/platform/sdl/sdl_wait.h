// Waiting for the window system without polling: the descriptor of the
// display connection, watched beside the sockets.
#pragma once

struct SDL_Window;

namespace platform::sdl {

// The descriptor of the connection to the display that shows `window`, or
// -1 when the video driver gives none we can watch (only X11 does here).
int DisplayConnectionFd(SDL_Window* window);

}  // namespace platform::sdl
