// Problems the client meets and goes on after (a setting that could not be
// written, an error shown to the player): one line each on the standard
// error stream, and the latest kept in memory for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `text` is Windows-1252, as the client holds its text.
void LogProblem(std::string_view text);

// The line of a run-time error shown in an error box: "Erreur <number> :
// <description> (<source>)".
void LogRuntimeError(int number, std::string_view description, std::string_view source);

// The lines logged since the last ClearLoggedProblems (at most the latest 100).
std::vector<std::string> LoggedProblems();
void ClearLoggedProblems();

}  // namespace platform
