// Lays out a demonstration program folder: settings pointing at a game
// server on 127.0.0.1, generated picture sheets, theme and login pictures,
// and a few sounds.
//
//   make_demo_folder FOLDER [--port N] [--version TEXT] [--no-account]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/fixture_folder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [--port N] [--version TEXT] [--no-account]\n", argv[0]);
    return 2;
  }
  testsupport::FixtureLayout layout;
  int port = 4000;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--version" && i + 1 < argc) {
      layout.version = argv[++i];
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
  layout.servers = {{"Kavren", "127.0.0.1", port}};
  try {
    testsupport::FixtureFolder folder(argv[1]);
    folder.LayOut(layout);
    std::printf("demo folder %s (server 127.0.0.1:%d, version %s)\n", folder.Root().c_str(), port,
                layout.version.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
