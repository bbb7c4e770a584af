// The real KavrenGame (Release) as a process in the demonstration folder, on
// the X display of the run (start it under tests/e2e/with_xvfb.sh), against the
// demonstration server. A timed program, not a Google Benchmark: each figure
// is one window of wall time.
//
//   bench_idle [--before FILE] [--seconds N] [--rounds N] [--memory] [--machine]
//
// CPU share (CPU time of the process over wall time, in % of one core) over
// N seconds (10 by default) at rest in the server chooser, the title window
// (login panel, then character list) and the game, and while walking (the
// right and left arrow keys held in turn, one second each). With --before,
// another build of the program (an older one) runs the same steps in the
// same folder, in turns with this one, and both are shown side by side.
// Each round also measures the anchor at rest is judged against: a bare SDL
// window of the game window's size that copies a frame into itself and
// presents it every 30 ms.
//
// With --memory: the resident memory (VmRSS) and its peak (VmHWM) of the
// program in the game, after 3 s at rest, on maps of 20 x 15, 200 x 200 and
// 512 x 512 tiles sent by the server (2 maps announced), and on 200 x 200
// with 5 maps announced.
//
// --machine adds one line a figure ("= PROGRAM<tab>FIGURE<tab>VALUE") for
// bench/compare.py.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "common/demo_screen.h"
#include "folder/fixture_folder.h"

namespace {

using namespace benchcommon;
using Clock = std::chrono::steady_clock;

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The fields after the command name, which is in parentheses.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when missing.
long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 && std::filesystem::exists("/proc/" + std::to_string(pid)); }

// CPU share in % of one core while `during` runs (or for `seconds`).
double CpuShare(pid_t pid, double seconds, const std::function<void()>& during = {}) {
  const double cpu0 = CpuSeconds(pid);
  const auto start = Clock::now();
  if (during) {
    during();
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu1 = CpuSeconds(pid);
  if (cpu0 < 0 || cpu1 < 0 || !Alive(pid)) return -1;
  return 100.0 * (cpu1 - cpu0) / wall;
}

bool machine = false;

void Machine(const std::string& program, const std::string& figure, double value) {
  if (machine) std::printf("= %s\t%s\t%.3f\n", program.c_str(), figure.c_str(), value);
}

// The game window's size.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 900;

// The anchor: a bare SDL window of the game window's size that copies a
// frame of its size into itself and presents it every 30 ms, until killed.
int AnchorWindow() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("anchor", 0, 0, kWindowWidth, kWindowHeight, SDL_WINDOW_SHOWN);
  if (window == nullptr) return 1;
  std::vector<uint32_t> frame(static_cast<size_t>(kWindowWidth) * kWindowHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u);
  for (;;) {
    const Uint32 start = SDL_GetTicks();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) return 0;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr && SDL_LockSurface(surface) == 0) {
      for (int y = 0; y < std::min(surface->h, kWindowHeight); ++y) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                    frame.data() + static_cast<size_t>(y) * kWindowWidth,
                    static_cast<size_t>(std::min(surface->w, kWindowWidth)) * 4);
      }
      SDL_UnlockSurface(surface);
      SDL_UpdateWindowSurface(window);
    }
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent < 30) SDL_Delay(30 - spent);
  }
}

double AnchorShare(double seconds) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  const pid_t pid = Spawn({self, "--anchor-window"}, std::filesystem::temp_directory_path().string());
  if (pid < 0) return -1;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double share = CpuShare(pid, seconds);
  Stop(pid);
  return share;
}

void Settle() { std::this_thread::sleep_for(std::chrono::seconds(2)); }

bool Shows(uint32_t panel) {
  return Await([panel](const Screen& s) { return FindBlock(s, panel); }).has_value();
}

bool MapOnScreen() {
  return Await([](const Screen& s) { return MapShown(s) ? std::optional<bool>(true) : std::nullopt; }, 300).has_value();
}

const char* const kPhases[] = {"chooser", "title: login", "title: characters", "game: at rest", "game: walking"};

// One run of a program through every phase; -1 where a step failed.
std::map<std::string, double> CpuRun(RememberedDemo& demo, const std::string& program, double seconds) {
  std::map<std::string, double> shares;
  demo.folder.Remove("Maps/map1.zqm");
  const pid_t pid = Spawn({program}, demo.folder.Root());
  for (const char* phase : kPhases) shares[phase] = -1;
  if (Await(FindChooserOk)) {
    Settle();
    shares["chooser"] = CpuShare(pid, seconds);
    if (PassChooser() && Shows(testsupport::kLoginPanel)) {
      Settle();
      shares["title: login"] = CpuShare(pid, seconds);
      if (LogIn() && Shows(testsupport::kCharactersPanel)) {
        Settle();
        shares["title: characters"] = CpuShare(pid, seconds);
        if (PlayFirstCharacter() && MapOnScreen()) {
          Settle();
          shares["game: at rest"] = CpuShare(pid, seconds);
          const std::optional<Screen> before = Grab();
          bool moved = false;
          shares["game: walking"] = CpuShare(pid, seconds, [&] {
            const int turns = std::max(1, static_cast<int>(seconds));
            for (int i = 0; i < turns; ++i) {
              XInput({"hold", i % 2 == 0 ? "Right" : "Left", "1000"});
              const std::optional<Screen> now = Grab();
              if (before && now && now->pixels != before->pixels) moved = true;
            }
          });
          if (!moved)
            std::fprintf(stderr, "bench_idle: %s: the picture did not change while walking\n", program.c_str());
        }
      }
    }
  }
  Stop(pid);
  return shares;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Figure(double v, const char* format = "%6.2f") {
  if (v < 0) return "   n/a";
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

struct Program {
  std::string name;
  std::string path;
};

std::vector<Program> Programs(RememberedDemo& demo, const std::string& before) {
  std::vector<Program> programs;
  if (!before.empty()) {
    const std::string copy = demo.folder.PathOf("KavrenGameBefore");
    std::filesystem::copy_file(before, copy, std::filesystem::copy_options::overwrite_existing);
    programs.push_back({"before", copy});
  }
  programs.push_back({"this build", demo.game});
  return programs;
}

// The programs in the order of this round: swapped every other round, so
// neither always runs first.
std::vector<Program> InTurn(std::vector<Program> programs, int round) {
  if (round % 2 == 1) std::reverse(programs.begin(), programs.end());
  return programs;
}

int CpuBench(const std::string& before, double seconds, int rounds) {
  RememberedDemo demo;
  if (!demo.ready) {
    std::fprintf(stderr, "bench_idle: the demonstration could not be set up\n");
    return 1;
  }
  const std::vector<Program> programs = Programs(demo, before);
  std::map<std::string, std::map<std::string, std::vector<double>>> all;  // program, phase
  std::vector<double> anchors;
  for (int round = 0; round < rounds; ++round) {
    for (const Program& p : InTurn(programs, round)) {
      const std::map<std::string, double> shares = CpuRun(demo, p.path, seconds);
      std::printf("round %d, %-10s:", round + 1, p.name.c_str());
      for (const char* phase : kPhases) {
        std::printf("  %s %s%%", phase, Figure(shares.at(phase)).c_str());
        if (shares.at(phase) >= 0) all[p.name][phase].push_back(shares.at(phase));
      }
      std::printf("\n");
      for (const char* phase : kPhases) Machine(p.name, phase, shares.at(phase));
      std::fflush(stdout);
    }
    const double anchor = AnchorShare(seconds);
    std::printf("round %d, anchor    :  bare SDL window, a frame every 30 ms %s%%\n", round + 1,
                Figure(anchor).c_str());
    Machine("anchor", "bare SDL window, a frame every 30 ms", anchor);
    if (anchor >= 0) anchors.push_back(anchor);
    std::fflush(stdout);
  }
  std::printf("\nCPU share of one core over %.0f s, median of %d round(s):\n", seconds, rounds);
  std::printf("%-20s", "phase");
  for (const Program& p : programs) std::printf(" %12s", p.name.c_str());
  if (programs.size() == 2) std::printf(" %12s", "after/before");
  std::printf("\n");
  for (const char* phase : kPhases) {
    std::printf("%-20s", phase);
    std::vector<double> medians;
    for (const Program& p : programs) {
      medians.push_back(Median(all[p.name][phase]));
      std::printf(" %11s%%", Figure(medians.back()).c_str());
    }
    if (medians.size() == 2 && medians[0] > 0 && medians[1] >= 0) {
      std::printf(" %12s", Figure(medians[1] / medians[0], "%6.3f").c_str());
    }
    std::printf("\n");
  }
  std::printf("%-20s %11s%%  (bare SDL window of %d x %d, a frame every 30 ms)\n", "anchor",
              Figure(Median(anchors)).c_str(), kWindowWidth, kWindowHeight);
  return 0;
}

int MemoryBench(const std::string& before, int rounds) {
  struct Case {
    int w, h, maps;
  };
  const Case cases[] = {{20, 15, 2}, {200, 200, 2}, {512, 512, 2}, {200, 200, 5}};
  std::printf("%-18s %-12s %12s %12s\n", "map", "program", "VmRSS MB", "VmHWM MB");
  for (int round = 0; round < rounds; ++round) {
    for (const auto& [w, h, maps] : cases) {
      RememberedDemo demo({"--map-size", std::to_string(w), std::to_string(h), "--map-count", std::to_string(maps)});
      if (!demo.ready) {
        std::fprintf(stderr, "bench_idle: the demonstration could not be set up\n");
        return 1;
      }
      for (const Program& p : InTurn(Programs(demo, before), round)) {
        demo.folder.Remove("Maps/map1.zqm");
        const pid_t pid = Spawn({p.path}, demo.folder.Root());
        double rss = -1, peak = -1;
        if (PassChooser() && LogIn() && PlayFirstCharacter() && MapOnScreen()) {
          std::this_thread::sleep_for(std::chrono::seconds(3));
          if (Alive(pid)) {
            rss = static_cast<double>(StatusKb(pid, "VmRSS")) / 1024.0;
            peak = static_cast<double>(StatusKb(pid, "VmHWM")) / 1024.0;
          }
        }
        Stop(pid);
        std::printf("%4d x %-4d %d maps %-12s %12s %12s\n", w, h, maps, p.name.c_str(), Figure(rss, "%8.1f").c_str(),
                    Figure(peak, "%8.1f").c_str());
        const std::string where = std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(maps) + " maps";
        Machine(p.name, "resident " + where, rss);
        Machine(p.name, "peak " + where, peak);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string before;
  double seconds = 10;
  int rounds = 1;
  bool memory = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--before" && i + 1 < argc) {
      before = argv[++i];
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--memory") {
      memory = true;
    } else if (arg == "--machine") {
      machine = true;
    } else if (arg == "--anchor-window") {
      return AnchorWindow();
    } else {
      std::fprintf(stderr, "usage: bench_idle [--before FILE] [--seconds N] [--rounds N] [--memory] [--machine]\n");
      return 2;
    }
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "bench_idle: no X display: run it under tests/e2e/with_xvfb.sh\n");
    return 2;
  }
  if (!before.empty() && !std::filesystem::exists(before)) {
    std::fprintf(stderr, "bench_idle: %s does not exist\n", before.c_str());
    return 2;
  }
  return memory ? MemoryBench(before, rounds) : CpuBench(before, seconds, rounds);
}
