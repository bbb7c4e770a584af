// Choosing the display backend: one table of operations per backend, chosen
// by kind at start. The headless and SDL backends are built in; another
// factory may be registered in their place (tests).
#include "platform/backend.h"

#include <map>

#include "platform/forms_backend.h"
#include "platform/sdl/sdl_display.h"

namespace platform {
namespace {

struct BackendState {
  BackendKind kind = BackendKind::Headless;
  DisplayBackend* current = nullptr;
  std::map<BackendKind, DisplayBackend* (*)()> factories{{BackendKind::Sdl, &sdl::DisplayBackendInstance}};
  std::string error;
};

BackendState& State() {
  static BackendState* state = new BackendState;
  return *state;
}

bool Fail(std::string why) {
  State().error = std::move(why);
  return false;
}

}  // namespace

void RegisterDisplayBackend(BackendKind kind, DisplayBackend* (*factory)()) { State().factories[kind] = factory; }

DisplayBackend& Backend() {
  BackendState& s = State();
  if (s.current == nullptr) {
    s.current = &HeadlessDisplayBackend();
    s.kind = BackendKind::Headless;
    s.current->Start();
  }
  return *s.current;
}

bool SelectBackend(BackendKind kind) {
  BackendState& s = State();
  s.error.clear();
  DisplayBackend* chosen = nullptr;
  if (kind == BackendKind::Headless) {
    chosen = &HeadlessDisplayBackend();
  } else {
    auto it = s.factories.find(kind);
    if (it == s.factories.end() || it->second == nullptr) return Fail("this display backend is not built in");
    chosen = it->second();
    if (chosen == nullptr) return Fail("this display backend is not built in");
  }
  if (chosen == s.current) return true;
  if (!chosen->Start()) return Fail(chosen->StartError());
  if (s.current != nullptr) s.current->Stop();
  s.current = chosen;
  s.kind = kind;
  return true;
}

const std::string& SelectBackendError() { return State().error; }

BackendKind CurrentBackend() {
  Backend();
  return State().kind;
}

}  // namespace platform
