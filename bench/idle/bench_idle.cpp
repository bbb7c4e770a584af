// The real KavrenGame (Release) as a process in the demonstration folder, on
// the X display of the run (start it under xvfb-run), against the
// demonstration server. A timed program, not a Google Benchmark: each figure
// is one window of wall time.
//
//   bench_idle [--before FILE] [--seconds N] [--rounds N] [--memory]
//
// CPU share (CPU time of the process over wall time, in % of one core) over
// N seconds (10 by default) at rest in the server chooser, the title window
// (login panel, then character list) and the game, and while walking (the
// right and left arrow keys held in turn, one second each). With --before,
// another build of the program (an older one) runs the same steps in the
// same folder, in turns with this one, and both are shown side by side.
//
// With --memory: the resident memory (VmRSS) and its peak (VmHWM) of the
// program in the game, after 3 s at rest, on maps of 20 x 15, 200 x 200 and
// 512 x 512 tiles sent by the server.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/demo_screen.h"
#include "support/fixture_folder.h"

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

void Settle() { std::this_thread::sleep_for(std::chrono::seconds(2)); }

bool Shows(uint32_t panel) {
  return Await([panel](const Screen& s) { return FindBlock(s, panel); }).has_value();
}

bool MapOnScreen() {
  return Await([](const Screen& s) { return MapShown(s) ? std::optional<bool>(true) : std::nullopt; }, 300)
      .has_value();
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
          if (!moved) std::fprintf(stderr, "bench_idle: %s: the picture did not change while walking\n", program.c_str());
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

int CpuBench(const std::string& before, double seconds, int rounds) {
  RememberedDemo demo;
  if (!demo.ready) {
    std::fprintf(stderr, "bench_idle: the demonstration could not be set up\n");
    return 1;
  }
  const std::vector<Program> programs = Programs(demo, before);
  std::map<std::string, std::map<std::string, std::vector<double>>> all;  // program, phase
  for (int round = 0; round < rounds; ++round) {
    for (const Program& p : programs) {
      const std::map<std::string, double> shares = CpuRun(demo, p.path, seconds);
      std::printf("round %d, %-10s:", round + 1, p.name.c_str());
      for (const char* phase : kPhases) {
        std::printf("  %s %s%%", phase, Figure(shares.at(phase)).c_str());
        if (shares.at(phase) >= 0) all[p.name][phase].push_back(shares.at(phase));
      }
      std::printf("\n");
      std::fflush(stdout);
    }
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
  return 0;
}

int MemoryBench(const std::string& before) {
  const std::pair<int, int> sizes[] = {{20, 15}, {200, 200}, {512, 512}};
  std::printf("%-12s %-12s %12s %12s\n", "map", "program", "VmRSS MB", "VmHWM MB");
  for (const auto& [w, h] : sizes) {
    RememberedDemo demo({"--map-size", std::to_string(w), std::to_string(h)});
    if (!demo.ready) {
      std::fprintf(stderr, "bench_idle: the demonstration could not be set up\n");
      return 1;
    }
    for (const Program& p : Programs(demo, before)) {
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
      std::printf("%4d x %-5d %-12s %12s %12s\n", w, h, p.name.c_str(), Figure(rss, "%8.1f").c_str(),
                  Figure(peak, "%8.1f").c_str());
      std::fflush(stdout);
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
    } else {
      std::fprintf(stderr, "usage: bench_idle [--before FILE] [--seconds N] [--rounds N] [--memory]\n");
      return 2;
    }
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "bench_idle: no X display: run it under xvfb-run\n");
    return 2;
  }
  if (!before.empty() && !std::filesystem::exists(before)) {
    std::fprintf(stderr, "bench_idle: %s does not exist\n", before.c_str());
    return 2;
  }
  return memory ? MemoryBench(before) : CpuBench(before, seconds, rounds);
}
