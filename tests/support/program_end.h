// Ending the program inside a test. The real end unloads every window and
// ends the process; a test catches it through the EndProgram hook instead,
// and throws so that nothing after the end runs (as when the process really
// ends).
#pragma once

#include <functional>
#include <vector>

namespace testsupport {

// What the hook CatchProgramEnd installs throws.
struct ProgramEnded {
  int code;
};

// From now on each end of the program is recorded into `codes` (which must
// outlive the hook) and throws ProgramEnded.
void CatchProgramEnd(std::vector<int>& codes);

// Runs `action`; true when the program ended inside it.
bool Ends(const std::function<void()>& action);

// Unloads every window without running its events, as the end of a run
// does, and leaves the EndProgram hook empty.
void DropAllWindows();

}  // namespace testsupport
