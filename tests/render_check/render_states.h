// The table of windows and states the render check opens.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "folder/fixture_folder.h"

struct RenderState {
  const char* window;
  const char* state;
  // Brings the window into the state and returns it (rendered afterwards).
  std::function<platform::Form&()> open;
  // {control drawn later, control it covers}: the window lays the first over
  // the second on purpose. A name ending in '*' stands for every name it
  // begins ("picInv(*" for the whole array).
  std::vector<std::pair<std::string, std::string>> covers = {};

  // Controls the window shows only in part on purpose: the content of a
  // panel that scrolls, slid out of its container's view.
  std::vector<std::string> overflows = {};

  bool MayCover(const std::string& later, const std::string& covered) const;
  bool MayOverflow(const std::string& name) const;
};

void PrintTo(const RenderState& state, std::ostream* os);

// Every window in every state checked.
std::vector<RenderState> RenderStates();

// Findings of the check that wait for a fix in the drawing of the controls
// themselves, each as the start of the check's words ("window [state]
// control: caption", "...: covered by name", "...: outside"). A finding
// that starts with a listed entry is not a failure; a listed entry that no
// finding starts with is named in the output as fixed, to be dropped.
const std::vector<std::string>& KnownPending();

// The program folder, the tables and the boxes' responder every state
// starts from, and the end of a state.
void PrepareRenderFixture(testsupport::FixtureFolder& folder);
void EndRenderFixture();
