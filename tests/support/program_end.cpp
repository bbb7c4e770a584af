/*
 * Turns the program's end into an exception that a test can catch around one action.
 */
#include "support/program_end.h"

#include "platform/forms.h"

namespace testsupport {

void CatchProgramEnd(std::vector<int>& codes) {
  platform::SetEndProgramHandler([&codes](int code) {
    codes.push_back(code);
    throw ProgramEnded{code};
  });
}

bool Ends(const std::function<void()>& action) {
  try {
    action();
    return false;
  } catch (const ProgramEnded&) {
    return true;
  }
}

void DropAllWindows() {
  // This hook must not throw, or the one below would not be cleared.
  platform::SetEndProgramHandler([](int) {});
  platform::EndProgram(0);
  platform::SetEndProgramHandler({});
}

}  // namespace testsupport
