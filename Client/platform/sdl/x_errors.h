// X errors on the player's display: logged, never the end of the program.
#pragma once

namespace platform::sdl {

// Installs our X error handler on the connection SDL's X11 driver opened (call
// after the video subsystem started; nothing happens on another driver). An
// X error (a request naming a window the server has already destroyed, say)
// is written to stderr and the program goes on, where Xlib's own handler
// would end it.
void KeepXErrorsFromEndingTheProgram();

// How many X errors were seen so far.
int XErrorCount();

}  // namespace platform::sdl
