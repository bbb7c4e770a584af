/*
 * Collects in one shared record what changed since the last composed frame. Marks add up until
 * ClearSceneMarks, so the loop must peek before it clears.
 */
#include "engine/frame_marks.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

struct Marks {
  // Starts non-zero, so the first peek reports a change.
  uint32_t changes = static_cast<uint32_t>(SceneChange::Everything);
  bool tileAnimationShown = false;
  bool lineColourShown = false;
  int64_t deadline = kNoDeadline;
};

Marks& State() {
  static Marks marks;
  return marks;
}

}  // namespace

void MarkScene(SceneChange change) { State().changes |= static_cast<uint32_t>(change); }

// Keeps the earliest deadline: 500, then 300, then 400 leaves 300.
void MarkSceneAt(int64_t tick) { State().deadline = std::min(State().deadline, tick); }

void MarkTileAnimationShown() { State().tileAnimationShown = true; }

void MarkLineColourShown() { State().lineColourShown = true; }

SceneMarks PeekSceneMarks(int64_t now) {
  const Marks& m = State();
  SceneMarks out;
  out.changes = m.changes;
  // Added to the copy only; the deadline stays until cleared.
  if (m.deadline <= now) out.changes |= static_cast<uint32_t>(SceneChange::Text);
  out.tileAnimationShown = m.tileAnimationShown;
  out.lineColourShown = m.lineColourShown;
  return out;
}

void ClearSceneMarks() {
  Marks& m = State();
  m.changes = 0;
  m.tileAnimationShown = false;
  m.lineColourShown = false;
  // The frame about to be composed marks again the deadlines of what it
  // still shows.
  m.deadline = kNoDeadline;
}
