// The headless display for these tests: every message box is answered with
// its default button and recorded; the end of the program is recorded
// instead of happening.
#pragma once

#include <vector>

#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"

namespace gfxtest {

class BackendScope {
 public:
  BackendScope() {
    platform::SelectBackend(platform::BackendKind::Headless);
    platform::SetEndProgramHandler([this](int code) {
      ended = true;
      endCode = code;
    });
  }
  ~BackendScope() {
    platform::UnloadAllForms();
    platform::SetEndProgramHandler(nullptr);
  }
  BackendScope(const BackendScope&) = delete;
  BackendScope& operator=(const BackendScope&) = delete;

  // The boxes shown since this scope began.
  const std::vector<platform::headless::DialogRecord>& Boxes() const { return responder.Shown(); }

  platform::headless::DialogResponder responder;
  bool ended = false;
  int endCode = -1;
};

}  // namespace gfxtest
