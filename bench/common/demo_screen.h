// Playing the demonstration run on the X display of the benchmark (start it
// under tests/e2e/with_xvfb.sh): reading the screen, finding the windows' parts in it and
// clicking through the X server (XTEST), as a player would.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/demo_run.h"

namespace benchcommon {

struct Screen {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// The whole screen, or nothing when it cannot be read.
std::optional<Screen> Grab();

// Runs the X input tool with `args` (click X Y, hold KEY MS, ...) and waits
// for it; a loaded machine may refuse it its display once, so it tries again.
bool XInput(const std::vector<std::string>& args);
bool Click(int x, int y);
// Seconds spent inside the input tool so far (it waits 30 ms after the
// pointer move and after the click so the X server has delivered them).
double& InputSeconds();

// The top-left corner of a picture's inner block of `colour` (see the
// end-to-end screen check), or nothing.
std::optional<std::pair<int, int>> FindBlock(const Screen& s, uint32_t colour);
// The middle of the chooser's OK button.
std::optional<std::pair<int, int>> FindChooserOk(const Screen& s);
// The game window shows the demonstration map.
bool MapShown(const Screen& s);

// Polls the screen until `found` gives a value (`seconds` at most).
template <class F>
auto Await(F found, int seconds = 60) -> decltype(found(std::declval<const Screen&>())) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    if (std::optional<Screen> s = Grab()) {
      if (auto v = found(*s)) return v;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

// The demonstration run with the account "demo" and its password
// remembered, and a first character "Arthur".
struct RememberedDemo : DemoRun {
  explicit RememberedDemo(std::vector<std::string> serverArgs = {});
  bool ready = false;
};

// The steps of a player from the program's start: the chooser's OK, the
// login zone, the play zone of the character list. Each returns false when
// what it waits for never showed.
bool PassChooser();
bool LogIn();
bool PlayFirstCharacter();

}  // namespace benchcommon
