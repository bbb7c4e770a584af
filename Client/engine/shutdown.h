// The one way the client ends.
#pragma once

#include <functional>
#include <string>

// A step that releases something before the program ends (the display mode,
// the graphics surfaces, the music). The graphics and sound modules register
// theirs once they start; ShutdownClient runs them in registration order.
using ShutdownReleaseId = int;
ShutdownReleaseId AddShutdownRelease(std::string name, std::function<void()> release);
void RemoveShutdownRelease(ShutdownReleaseId id);

// Does nothing at all while MapLoading is true (the caller carries on after
// the call). Otherwise runs every registered release step, then writes
// Config\Updater.ini [UPDATER] "Fin" = "0", then ends the program through
// platform::EndProgram(0). A failing step is ignored and the next one runs,
// so a missing device or a write-protected Config folder still ends the
// program.
void ShutdownClient();
