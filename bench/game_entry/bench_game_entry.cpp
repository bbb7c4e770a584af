// The whole program, started as a process on the X display of the run
// (start the benchmark under tests/e2e/with_xvfb.sh), against the demonstration server:
//
// - ProcessToChooser: until the server chooser shows the server online;
// - ProcessToGame/0: until the game window shows the map, the map sent by
//   the server (no cache file);
// - ProcessToGame/1: the same with the map taken from the cache file.
//
// The player's part is made by the X server (XTEST) at once as each window
// appears: OK on the chooser, the login zone (account and password are
// remembered from an earlier run), the play zone on the character list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/demo_screen.h"

namespace {

using namespace benchcommon;
using Clock = std::chrono::steady_clock;

void ProcessToChooser(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run the benchmark under tests/e2e/with_xvfb.sh");
    return;
  }
  RememberedDemo demo;
  if (!demo.ready) {
    state.SkipWithError("the demonstration could not be set up");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    const pid_t pid = Spawn({demo.game}, demo.folder.Root());
    const bool shown = Await(FindChooserOk).has_value();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    Stop(pid);
    if (!shown) state.SkipWithError("the chooser did not show");
  }
}
BENCHMARK(ProcessToChooser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From the start of the process to the map on the screen; false when a
// step never showed.
bool StartAndEnterGame(RememberedDemo& demo, pid_t& pid) {
  pid = Spawn({demo.game}, demo.folder.Root());
  if (!PassChooser() || !LogIn() || !PlayFirstCharacter()) return false;
  return Await([](const Screen& s) { return MapShown(s) ? std::optional<bool>(true) : std::nullopt; }).has_value();
}

void ProcessToGame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run the benchmark under tests/e2e/with_xvfb.sh");
    return;
  }
  const bool cached = state.range(0) != 0;
  RememberedDemo demo;
  if (!demo.ready) {
    state.SkipWithError("the demonstration could not be set up");
    return;
  }
  if (cached) {
    // One entry first, not timed, leaves the map's cache file.
    pid_t pid = -1;
    const bool ok = StartAndEnterGame(demo, pid);
    Stop(pid);
    if (!ok || !demo.folder.Exists("Maps/map1.zqm")) {
      state.SkipWithError("the first entry did not cache the map");
      return;
    }
  }
  InputSeconds() = 0;
  for (auto _ : state) {
    if (!cached) demo.folder.Remove("Maps/map1.zqm");
    const auto start = Clock::now();
    pid_t pid = -1;
    const bool ok = StartAndEnterGame(demo, pid);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    Stop(pid);
    if (!ok) {
      state.SkipWithError("the game did not show the map");
      break;
    }
  }
  state.SetLabel(cached ? "map from the cache file" : "map sent by the server");
  // The three clicks' share of each run, to tell the program's time apart.
  state.counters["input_ms"] = benchmark::Counter(InputSeconds() * 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(ProcessToGame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
