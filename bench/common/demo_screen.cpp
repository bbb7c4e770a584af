/*
 * Plays the program from outside: it grabs the root window, looks for known colours in the pixels,
 * and turns the place found into a click sent by a separate input tool. PassChooser, LogIn and
 * PlayFirstCharacter follow one another in that order, each waiting for its own picture before it
 * clicks.
 */
#include "common/demo_screen.h"

#include <sys/wait.h>

#include <cstdlib>

#include "platform/protect.h"
#include "screen_grab.h"
#include "folder/fixture_folder.h"
#include "windows/frmMainMenu.h"

namespace benchcommon {

std::optional<Screen> Grab() {
  Screen s;
  std::string error;
  if (!e2e::GrabRootWindow(s.pixels, s.width, s.height, error)) return std::nullopt;
  return s;
}

double& InputSeconds() {
  static double seconds = 0;
  return seconds;
}

bool XInput(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  // The destructor adds the elapsed time on either return, so failed attempts count as well.
  struct Timed {
    std::chrono::steady_clock::time_point start;
    ~Timed() { InputSeconds() += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
  } timed{start};
  std::vector<std::string> command = {X_INPUT_PATH};
  command.insert(command.end(), args.begin(), args.end());
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t pid = Spawn(command, ".");
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  }
  return false;
}

bool Click(int x, int y) { return XInput({"click", std::to_string(x), std::to_string(y)}); }

// Samples three rows at every fourth pixel, x + 0 to x + 36. Scanning goes row by row, so the
// first hit is the block's top-left; stepping back 2 gives the picture's corner, (102, 52)
// becoming (100, 50).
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

// Three face pixels, 70 apart across and 2 down, identify the button; a first hit at (300, 200)
// gives the click point (338, 211).
std::optional<std::pair<int, int>> FindChooserOk(const Screen& s) {
  const uint32_t face = 0xE6BE46;  // the button's inner face, (230, 190, 70)
  for (int y = 0; y + 3 < s.height; ++y)
    for (int x = 0; x + 75 < s.width; ++x)
      if (s.At(x, y) == face && s.At(x + 70, y) == face && s.At(x, y + 2) == face)
        return std::make_pair(x + 38, y + 11);
  return std::nullopt;
}

bool MapShown(const Screen& s) {
  int grass = 0;
  const uint32_t colour = testsupport::CellColour(1) & 0xFFFFFF;
  for (uint32_t p : s.pixels) grass += (p & 0xFFFFFF) == colour ? 1 : 0;
  // The threshold is 40960 pixels, the area of forty 32 x 32 tiles.
  return grass >= 40 * 1024;
}

// The arguments are joined inside the initializer because the base constructor already starts the
// server with them.
RememberedDemo::RememberedDemo(std::vector<std::string> serverArgs)
    : DemoRun([&] {
        std::vector<std::string> args = {"--character", "Arthur"};
        args.insert(args.end(), serverArgs.begin(), serverArgs.end());
        return args;
      }()) {
  if (!DemoRun::Ready()) return;
  // The remembered password is sealed with a key of the run's own.
  setenv("XDG_CONFIG_HOME", folder.PathOf("xdg").c_str(), 1);
  // Must follow setenv; Spawn passes environ on, so a game started later gets the same
  // XDG_CONFIG_HOME.
  const std::optional<std::string> sealed = platform::ProtectText("demo");
  if (!sealed) return;
  folder.SetIni("Config/Account.ini", "INFO", "Account", "demo");
  folder.SetIni("Config/Account.ini", "INFO", "Password", *sealed);
  ready = true;
}

bool PassChooser() {
  auto okButton = Await(FindChooserOk);
  return okButton && Click(okButton->first, okButton->second);
}

bool LogIn() {
  namespace m = main_menu_layout;
  auto login = Await([](const Screen& s) { return FindBlock(s, testsupport::kLoginPanel); });
  // Corner plus offset plus half the size is the zone's middle: 100 with left 20 and width 60
  // gives 150. A timed-out wait returns false without clicking.
  return login && Click(login->first + m::PicConnect.left + m::PicConnect.width / 2,
                        login->second + m::PicConnect.top + m::PicConnect.height / 2);
}

bool PlayFirstCharacter() {
  namespace m = main_menu_layout;
  auto list = Await([](const Screen& s) { return FindBlock(s, testsupport::kCharactersPanel); });
  return list && Click(list->first + m::PicUseChar.left + m::PicUseChar.width / 2,
                       list->second + m::PicUseChar.top + m::PicUseChar.height / 2);
}

}  // namespace benchcommon
