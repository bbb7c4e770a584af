// An X error made on purpose, to see that the program survives it.
#pragma once

#include <string>

namespace e2e {
// Sends an event to a window that does not exist over a connection of its
// own and waits for the server's answer; "" when the program's X error
// handler saw exactly that one error, else what went wrong.
std::string ProvokeXError();
}  // namespace e2e
