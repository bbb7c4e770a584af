// Every kind of file the client saves, written through the client's own
// code into the program folder given: map cache saves (a fresh file, over a
// longer file, over the spare, and a map saved again), the settings files
// (a missing Config\Account.ini's defaults, then keys changed in a private
// file) and two screenshots (the game area at the first free number, then
// the whole window). With --refuse-links, link() and linkat() are refused
// while the client writes, as under a confinement profile or on a file
// system without hard links: with EPERM, or the error named, every one of
// them, or with "proc" only those made through /proc (as a profile that
// cannot name a file without a name refuses them). Prints one line for
// each write: saved, or why not. written_files.py runs it for two builds
// and compares what they wrote.
//
//   bench_written_files FOLDER [--refuse-links [EPERM|EACCES|ENOENT [all|proc]]]
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/ModINI.h"
#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "support/game_limits.h"
#include "support/link_filter.h"
#include "windows/frmTobrel.h"
#include "windows/frmTobrel_play.h"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A map of every kind of field, different for each number.
void FillMap(int32_t n) {
  MapRecord& m = Maps[n];
  m.Name = "Carte " + std::to_string(n);
  m.VersionNumber = 100 + n;
  m.MusicFile = "theme" + std::to_string(n) + ".ogg";
  m.UpMap = n % 3 + 1;
  m.Sheltered = static_cast<uint8_t>(n % 2);
  for (int32_t y = 0; y <= MaxMapY; ++y) {
    for (int32_t x = 0; x <= MaxMapX; ++x) {
      TileRecord& t = m.Tiles(x, y);
      t.Ground = (x * 31 + y * 17 + n) % 2000;
      t.Over1 = (x + y + n) % 5 == 0 ? x * y % 700 : 0;
      t.GroundSheet = static_cast<uint8_t>((x + y) % 12);
      t.Attribute = static_cast<uint8_t>((x * y + n) % 29);
      if ((x * y + n) % 37 == 0) t.Texts.Set(0, "Panneau " + std::to_string(x));
    }
  }
}

// Runs one write and says how it went.
void Write(const char* what, const std::function<bool()>& write) {
  std::string result;
  try {
    result = write() ? "saved" : "not saved";
  } catch (const std::exception& e) {
    result = std::string("failed: ") + e.what();
  }
  std::printf("%s: %s\n", what, result.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool refuseLinks = argc >= 3 && std::string(argv[2]) == "--refuse-links";
  const std::string errorName = argc >= 4 ? argv[3] : "EPERM";
  const std::string which = argc >= 5 ? argv[4] : "all";
  const int error = errorName == "EPERM" ? EPERM : errorName == "EACCES" ? EACCES : errorName == "ENOENT" ? ENOENT : 0;
  if (argc < 2 || (argc >= 3 && !refuseLinks) || argc > 5 || error == 0 || (which != "all" && which != "proc")) {
    std::fprintf(stderr, "usage: %s FOLDER [--refuse-links [EPERM|EACCES|ENOENT [all|proc]]]\n", argv[0]);
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]);
  ::umask(022);
  fs::create_directories(root / "Maps");
  fs::create_directories(root / "Config");
  platform::SetAppPath(root.string());
  platform::SelectBackend(platform::BackendKind::Headless);
  SizeGameTables(testsupport::Limits({.maps = 3, .lastX = 29, .lastY = 19}));
  for (int32_t n = 1; n <= 3; ++n) FillMap(n);
  FrmTobrel& form = frmTobrel();
  form.Show();
  form.picScreen.SetVisible(true);

  // What was there before: a longer map 2 and the first screenshot number
  // taken.
  WriteBytes(root / "Maps" / "map2.zqm", std::string(300000, 'x'));
  WriteBytes(root / "Screenshot0.bmp", "taken");

  const auto refused = which == "all" ? testsupport::RefusedLinks::All : testsupport::RefusedLinks::ThroughProc;
  if (refuseLinks && !testsupport::RefuseLinks(error, refused)) {
    std::fprintf(stderr, "links could not be refused here\n");
    return 2;
  }
  const std::string account = platform::AppPath() + "\\Config\\Account.ini";
  // The map cache raises an error when it cannot save.
  const auto save = [](int32_t n) {
    return [n] {
      SaveMapToCache(n);
      return true;
    };
  };
  Write("map 1, a fresh file", save(1));
  Write("map 2, over a longer file", save(2));
  // A spare longer than map 3 (over the one map 2's save may have kept).
  WriteBytes(root / "Maps" / ".spare.zqm", std::string(400000, 's'));
  Write("map 3, over the spare", save(3));
  Maps[1].VersionNumber = 200;
  Maps[1].Tiles(3, 4).Texts.Set(2, "Nouveau");
  Write("map 1 again, changed", save(1));
  Write("Config\\Account.ini and Client.ini, the defaults of a missing file", [&] {
    WriteIniDefaults(IniDefaultWhen::AccountFileMissing);
    return fs::exists(root / "Config" / "Account.ini") && fs::exists(root / "Config" / "Client.ini");
  });
  Write("Config\\Account.ini, private, a key changed", [&] {
    ::chmod((root / "Config" / "Account.ini").c_str(), 0600);
    return WriteIniValue("CONFIG", "Music", "0", account);
  });
  Write("Config\\Account.ini, private, a key added",
        [&] { return WriteIniValue("INFO", "Account", "Joueur", account); });
  Write("screenshot of the game area", [] { return TakeScreenshot(false); });
  Write("screenshot of the whole window", [] { return TakeScreenshot(true); });
  platform::UnloadAllForms();
  return 0;
}
