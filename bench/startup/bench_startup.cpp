// Start-up to the server chooser.
//
// - MainToChooser: Main in process on the headless backend, in a generated
//   program folder with one scripted server online, until Main returns with
//   the chooser's probe finished; /1 with every settings file start-up reads
//   padded to just under the 16 MiB cap.
// - ProcessToChooser: the real KavrenGame started as a process on the X
//   display of the run (start the benchmark under tests/e2e/with_xvfb.sh), until its
//   chooser shows on the screen with the demonstration server online.
// - CountTileSheets and LoadTileSheet: the sheet probing of start-up and the
//   decoding of one sheet picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "protocol/client_tcp.h"
#include "folder/fixture_folder.h"
#include "support/program_end.h"
#include "support/scripted_server.h"
#include "windows/frmServerChooser.h"

#ifdef KAVREN_BENCH_X11
#include "common/demo_run.h"
#include "screen_grab.h"
#endif

namespace {

using testsupport::FixtureFolder;
using testsupport::ScriptedServer;

// Settings files of start-up, padded with empty lines before their first
// section up to just under the 16 MiB a settings file may hold: every key
// read goes through the whole padding.
void PadSettingsToTheCap(const FixtureFolder& folder) {
  constexpr size_t kCap = size_t{16} << 20;
  for (const char* file : {"Config/Client.ini", "Config/Account.ini", "Config/Serveur.ini", "Config/IpConfig.ini",
                           "Config/info.ini", "Themes.ini"}) {
    if (!folder.Exists(file)) continue;
    const std::string content = folder.ReadFile(file);
    // 4 KiB of room for what start-up writes (the item-name option).
    folder.WriteFile(file, std::string(kCap - 4096 - content.size(), '\n') + content);
  }
}

// Arg 1: every settings file of start-up at the size cap.
void MainToChooser(benchmark::State& state) {
  ScriptedServer server;
  FixtureFolder folder;
  folder.LayOut({.servers = {{"Kavren", ScriptedServer::kHost, server.Port()}}});
  if (state.range(0) == 1) PadSettingsToTheCap(folder);
  platform::SetAppPath(folder.Root());
  platform::headless::DialogResponder responder;
  // Answers each request as the game server does.
  size_t answered = 0;
  const platform::EventSourceId source = platform::AddEventSource([&] {
    const std::string unread = server.Unread();
    size_t requests = 0;
    for (size_t at = unread.find("serverresults"); at != std::string::npos; at = unread.find("serverresults", at + 1)) {
      ++requests;
    }
    for (; answered < requests; ++answered) server.SendPacket("serverresults", {"0", "12", "2.5"});
  });
  for (auto _ : state) {
    Main();
    if (!frmServerChooser().lab_ON.Visible()) state.SkipWithError("the server did not answer");
    state.PauseTiming();
    // Ends the run's windows without ending the process.
    CloseSocket();
    testsupport::DropAllWindows();
    server.TakeUnread();
    answered = 0;
    state.ResumeTiming();
  }
  platform::RemoveEventSource(source);
}
BENCHMARK(MainToChooser)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(MainToChooser)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void CountSheets(benchmark::State& state) {
  FixtureFolder folder;
  for (int n = 0; n <= 20; ++n) folder.WriteFile("GFX/Tiles" + std::to_string(n) + ".png", "x");
  platform::SetAppPath(folder.Root());
  for (auto _ : state) benchmark::DoNotOptimize(CountTileSheets());
}
BENCHMARK(CountSheets)->Unit(benchmark::kMicrosecond);

void LoadTileSheet(benchmark::State& state) {
  FixtureFolder folder;
  const int rows = static_cast<int>(state.range(0));
  folder.WriteSheet("GFX/Tiles0.png", 7, rows);
  platform::SetAppPath(folder.Root());
  SurfaceDesc desc;
  for (auto _ : state) {
    platform::Surface sheet = LoadSurfaceFromFile(platform::AppPath() + "\\GFX\\Tiles0.png", desc);
    benchmark::DoNotOptimize(sheet.Width());
  }
  state.SetLabel("224 x " + std::to_string(rows * 32) + " pixels");
}
BENCHMARK(LoadTileSheet)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

#ifdef KAVREN_BENCH_X11
// The generated chooser picture's OK button face is on the screen.
bool ChooserShown() {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string error;
  if (!e2e::GrabRootWindow(pixels, width, height, error)) return false;
  const uint32_t face = testsupport::kChooserButton;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] & 0xFFFFFF) == face) return true;
  }
  return false;
}

void ProcessToChooser(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run the benchmark under tests/e2e/with_xvfb.sh");
    return;
  }
  benchcommon::DemoRun demo({});
  if (!demo.Ready()) {
    state.SkipWithError("the demonstration server did not start");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = benchcommon::Spawn({demo.game}, demo.folder.Root());
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      shown = ChooserShown();
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    benchcommon::Stop(pid);
    if (!shown) state.SkipWithError("the chooser did not show");
  }
}
BENCHMARK(ProcessToChooser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

}  // namespace

BENCHMARK_MAIN();
