/*
 * Keeps an ordered list of callbacks and, at shutdown, runs a snapshot of it with exceptions
 * swallowed, writes one ini value and ends the program. Ids from a rising counter tie each
 * registration to its later removal.
 */
#include "engine/shutdown.h"

#include <utility>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/paths.h"

namespace {

struct ReleaseStep {
  ShutdownReleaseId id;
  std::string name;
  std::function<void()> release;
};

std::vector<ReleaseStep>& ReleaseSteps() {
  // Built on first use, so a static initialiser in another file can already register a step.
  static std::vector<ReleaseStep> steps;
  return steps;
}

ShutdownReleaseId nextReleaseId = 1;

template <class F>
void IgnoringFailure(F&& step) {
  try {
    step();
  } catch (...) {
    // Ending the program matters more than any single release.
  }
}

}  // namespace

ShutdownReleaseId AddShutdownRelease(std::string name, std::function<void()> release) {
  const ShutdownReleaseId id = nextReleaseId++;
  ReleaseSteps().push_back({id, std::move(name), std::move(release)});
  return id;
}

void RemoveShutdownRelease(ShutdownReleaseId id) {
  std::vector<ReleaseStep>& steps = ReleaseSteps();
  // An unknown id removes nothing.
  std::erase_if(steps, [id](const ReleaseStep& s) { return s.id == id; });
}

void ShutdownClient() {
  if (MapLoading) return;
  // A copy: a release step may register or remove steps.
  const std::vector<ReleaseStep> steps = ReleaseSteps();
  // A step removed during this loop still runs; one added does not.
  for (const ReleaseStep& step : steps) {
    if (step.release) IgnoringFailure(step.release);
  }
  IgnoringFailure([] { WriteIniValue("UPDATER", "Fin", "0", platform::AppPath() + "\\Config\\Updater.ini"); });
  platform::EndProgram(0);
}
