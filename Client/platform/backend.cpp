// Choosing the display backend: one table of operations per backend, chosen
// by kind at start. The headless backend is always there; the SDL backend
// registers its factory when it is built into the program.
#include "platform/backend.h"

#include <map>

#include "platform/forms_backend.h"

namespace platform {
namespace {

struct BackendState {
  BackendKind kind = BackendKind::Headless;
  DisplayBackend* current = nullptr;
  std::map<BackendKind, DisplayBackend* (*)()> factories;
};

BackendState& State() {
  static BackendState* state = new BackendState;
  return *state;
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
  DisplayBackend* chosen = nullptr;
  if (kind == BackendKind::Headless) {
    chosen = &HeadlessDisplayBackend();
  } else {
    auto it = s.factories.find(kind);
    if (it == s.factories.end() || it->second == nullptr) return false;  // not built in
    chosen = it->second();
    if (chosen == nullptr) return false;
  }
  if (chosen == s.current) return true;
  if (!chosen->Start()) return false;
  if (s.current != nullptr) s.current->Stop();
  s.current = chosen;
  s.kind = kind;
  return true;
}

BackendKind CurrentBackend() {
  Backend();
  return State().kind;
}

}  // namespace platform
