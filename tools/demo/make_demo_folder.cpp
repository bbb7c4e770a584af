// Lays out a demonstration program folder: settings pointing at a game
// server on 127.0.0.1, the demonstration's tile sheets, sprites, icons and
// theme pictures (drawn by demo_art), and a few sounds.
//
//   make_demo_folder FOLDER [--port N] [--version TEXT] [--fixture [--no-account]]
//
// A folder used before keeps its settings: the player's remembered account,
// password and options (Config\Account.ini), the client's own settings
// (Config\Client.ini) and the chosen theme stay as they are; only the
// server's address and port are written again, and the pictures and sounds
// are drawn again.
//
// --fixture lays out the test fixture instead (sheets whose cells encode
// their own numbers, plain pictures, every option written), as the
// end-to-end tests of the front end expect it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "demo_folder.h"
#include "folder/fixture_folder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [--port N] [--version TEXT] [--fixture [--no-account]]\n", argv[0]);
    return 2;
  }
  testsupport::FixtureLayout layout;
  int port = 4000;
  bool fixture = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--version" && i + 1 < argc) {
      layout.version = argv[++i];
    } else if (arg == "--fixture") {
      fixture = true;
    } else if (arg == "--no-account") {
      layout.accountIni = false;
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], arg.c_str());
      return 2;
    }
  }
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "%s: the port must be 1..65535\n", argv[0]);
    return 2;
  }
  try {
    testsupport::FixtureFolder folder(argv[1]);
    if (fixture) {
      layout.servers = {{"Kavren", "127.0.0.1", port}};
      folder.LayOut(layout);
    } else {
      demo::LayOutDemoFolder(folder, port, layout.version);
    }
    std::printf("demo folder %s (server 127.0.0.1:%d, version %s)\n", folder.Root().c_str(), port,
                layout.version.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
