// The whole program, started as a process on the X display of the run
// (start the benchmark under xvfb-run), against the demonstration server:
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

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/demo_run.h"
#include "platform/protect.h"
#include "screen_grab.h"
#include "support/fixture_folder.h"
#include "windows/frmMainMenu.h"

namespace {

using benchcommon::Spawn;
using benchcommon::Stop;
using Clock = std::chrono::steady_clock;

// Time spent inside the input tool (it waits 30 ms after the pointer move
// and after the click so the X server has delivered them).
double clickSeconds = 0;

bool Click(int x, int y) {
  const auto start = Clock::now();
  struct Timed {
    Clock::time_point start;
    ~Timed() { clickSeconds += std::chrono::duration<double>(Clock::now() - start).count(); }
  } timed{start};
  // A loaded machine may refuse the tool its display once; it tries again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t pid = Spawn({X_INPUT_PATH, "click", std::to_string(x), std::to_string(y)}, ".");
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  }
  return false;
}

struct Screen {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

std::optional<Screen> Grab() {
  Screen s;
  std::string error;
  if (!e2e::GrabRootWindow(s.pixels, s.width, s.height, error)) return std::nullopt;
  return s;
}

// The top-left corner of a picture's inner block of `colour` (see the
// end-to-end screen check), or nothing.
std::optional<std::pair<int, int>> FindBlock(const Screen& s, uint32_t colour) {
  for (int y = 0; y + 3 < s.height; ++y) {
    for (int x = 0; x + 40 < s.width; ++x) {
      if (s.At(x, y) != colour) continue;
      bool block = true;
      for (int dy = 0; dy < 3 && block; ++dy)
        for (int dx = 0; dx < 40 && block; dx += 4) block = s.At(x + dx, y + dy) == colour;
      if (block) return std::make_pair(x - 2, y - 2);
    }
  }
  return std::nullopt;
}

// The chooser's OK button face (its corner is found from it).
std::optional<std::pair<int, int>> FindChooserOk(const Screen& s) {
  const uint32_t face = 0xE6BE46;  // the button's inner face, (230, 190, 70)
  for (int y = 0; y + 3 < s.height; ++y)
    for (int x = 0; x + 75 < s.width; ++x)
      if (s.At(x, y) == face && s.At(x + 70, y) == face && s.At(x, y + 2) == face) return std::make_pair(x + 38, y + 11);
  return std::nullopt;
}

bool MapShown(const Screen& s) {
  int grass = 0;
  const uint32_t colour = testsupport::CellColour(1) & 0xFFFFFF;
  for (uint32_t p : s.pixels) grass += (p & 0xFFFFFF) == colour ? 1 : 0;
  return grass >= 40 * 1024;
}

// Polls the screen until `found` gives a value (60 s at most).
template <class F>
auto Await(F found) -> decltype(found(std::declval<const Screen&>())) {
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (std::optional<Screen> s = Grab()) {
      if (auto v = found(*s)) return v;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

// The demonstration run, the account and its password remembered.
struct Demo : benchcommon::DemoRun {
  bool ready = false;

  Demo() : DemoRun({"--seconds", "600", "--character", "Arthur"}) {
    if (!DemoRun::Ready()) return;
    // The remembered password is sealed with a key of the run's own.
    setenv("XDG_CONFIG_HOME", folder.PathOf("xdg").c_str(), 1);
    const std::optional<std::string> sealed = platform::ProtectText("demo");
    if (!sealed) return;
    folder.SetIni("Config/Account.ini", "INFO", "Account", "demo");
    folder.SetIni("Config/Account.ini", "INFO", "Password", *sealed);
    ready = true;
  }
};

void ProcessToChooser(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run the benchmark under xvfb-run");
    return;
  }
  Demo demo;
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
bool StartAndEnterGame(Demo& demo, pid_t& pid) {
  namespace m = main_menu_layout;
  pid = Spawn({demo.game}, demo.folder.Root());
  auto okButton = Await(FindChooserOk);
  if (!okButton || !Click(okButton->first, okButton->second)) return false;
  auto login = Await([](const Screen& s) { return FindBlock(s, testsupport::kLoginPanel); });
  if (!login || !Click(login->first + m::PicConnect.left + m::PicConnect.width / 2,
                       login->second + m::PicConnect.top + m::PicConnect.height / 2)) {
    return false;
  }
  auto list = Await([](const Screen& s) { return FindBlock(s, testsupport::kCharactersPanel); });
  if (!list || !Click(list->first + m::PicUseChar.left + m::PicUseChar.width / 2,
                      list->second + m::PicUseChar.top + m::PicUseChar.height / 2)) {
    return false;
  }
  return Await([](const Screen& s) { return MapShown(s) ? std::optional<bool>(true) : std::nullopt; }).has_value();
}

void ProcessToGame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run the benchmark under xvfb-run");
    return;
  }
  const bool cached = state.range(0) != 0;
  Demo demo;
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
  clickSeconds = 0;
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
  state.counters["input_ms"] =
      benchmark::Counter(clickSeconds * 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(ProcessToGame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
