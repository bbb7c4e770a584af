// Opening a document or web address with the desktop's opener, and starting
// a program by its path. Both start the child directly with an argument
// vector; no shell ever reads the text, so spaces, quotes, ';', '$' or '|'
// in it are just characters of one argument. Neither waits for the child
// (finished children are reaped from the pump). What may be opened or
// started is the caller's decision.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Hands `target` (a file path or an address, UTF-8) to the opener program
// (xdg-open unless set otherwise) as its only argument. False when the text
// is empty, starts with '-' (it would read as an option), or the opener
// cannot be started. `workingFolder` (empty: the current one) is the
// opener's working folder.
bool OpenAddress(std::string_view target, const std::string& workingFolder = "");

// Starts the program at `path` (not searched in PATH) with `args` as its
// arguments (argv[1]...). False when it cannot be started (missing, not
// executable, bad working folder).
bool StartProgram(const std::string& path, const std::vector<std::string>& args = {},
                  const std::string& workingFolder = "");

// The program OpenAddress runs, looked up in PATH when it has no '/': the
// one set here, else $KAVREN_OPENER when that is set, else "xdg-open" (an
// empty text goes back to that choice). Tests set it so no browser opens.
void SetOpenerProgram(std::string program);
std::string OpenerProgram();

}  // namespace platform
