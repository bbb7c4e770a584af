// Reading the X screen, kept apart: the X headers' macros clash with our
// names, so only screen_grab.cpp includes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// The root window of the display named by DISPLAY, as 0x00RRGGBB pixels row
// by row. False, with the reason in `error`, when it cannot be read.
bool GrabRootWindow(std::vector<uint32_t>& pixels, int& width, int& height, std::string& error);

}  // namespace e2e
