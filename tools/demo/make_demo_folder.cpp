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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "demo_art.h"
#include "demo_world.h"
#include "engine/ModINI.h"
#include "support/fixture_folder.h"

namespace {

// Writes one key into an INI file only when the file does not exist yet.
void SetWhenNew(testsupport::FixtureFolder& folder, bool fileIsNew, const std::string& file,
                const std::string& section, const std::string& key, const std::string& value) {
  if (fileIsNew) folder.SetIni(file, section, key, value);
}

void LayOutDemo(testsupport::FixtureFolder& folder, int port, const std::string& version) {
  for (const char* name : {"Config", "Maps", "GFX", "Music", "SFX"}) folder.MakeFolder(name);

  // The server the demonstration runs: refreshed on every start.
  folder.SetIni("Config/Serveur.ini", "SERVER0", "Name", "Kavren");
  folder.SetIni("Config/Serveur.ini", "SERVER0", "IP", "127.0.0.1");
  folder.SetIni("Config/Serveur.ini", "SERVER0", "Port", std::to_string(port));
  folder.SetIni("Config/IpConfig.ini", "IPCONFIG", "IP", "127.0.0.1");
  folder.SetIni("Config/IpConfig.ini", "IPCONFIG", "PORT", std::to_string(port));

  // Settings of the player's: written once, then left to him and the client.
  const bool newClient = !folder.Exists("Config/Client.ini");
  SetWhenNew(folder, newClient, "Config/Client.ini", "CONFIG", "Debug", "0");
  // The options, as the client writes them at its first start, and the one
  // it writes only on a click: the map item names, ticked. Without that key
  // the box would show ticked on the first start and unticked from the
  // second, the player having touched nothing.
  if (!folder.Exists("Config/Account.ini")) {
    for (const IniSetting& setting : IniDefaults(IniDefaultWhen::AccountFileMissing)) {
      std::string file(setting.File);
      std::replace(file.begin(), file.end(), '\\', '/');
      folder.SetIni(file, std::string(setting.Section), std::string(setting.Key), std::string(setting.Default));
    }
    folder.SetIni("Config/Account.ini", "CONFIG", "NomObjet", "1");
  }
  SetWhenNew(folder, !folder.Exists("Themes.ini"), "Themes.ini", "Themes", "Theme", demo::kThemeFolder);
  SetWhenNew(folder, !folder.Exists("Config/info.ini"), "Config/info.ini", "VERSION", "Version", version);
  const bool newWriting = !folder.Exists("Config/Ecriture.ini");
  // The frame of the shop's chosen tab.
  SetWhenNew(folder, newWriting, "Config/Ecriture.ini", "BARE", "R", "200");
  SetWhenNew(folder, newWriting, "Config/Ecriture.ini", "BARE", "G", "40");
  SetWhenNew(folder, newWriting, "Config/Ecriture.ini", "BARE", "B", "30");

  // The theme: its panel colour and its pictures.
  const std::string theme = std::string(demo::kThemeFolder + 1);
  folder.SetIni(theme + "/Couleur.ini", "FOND", "R", "232");
  folder.SetIni(theme + "/Couleur.ini", "FOND", "V", "220");
  folder.SetIni(theme + "/Couleur.ini", "FOND", "B", "188");
  for (const demo::Picture& p : demo::ThemePictures()) folder.WriteSurface(p.path, p.picture);

  for (int32_t n = 0; n < demo::kTileSheets; ++n) {
    folder.WriteSurface("GFX/Tiles" + std::to_string(n) + ".png", demo::TileSheet(n));
  }
  folder.WriteSurface("GFX/sprites.png", demo::SpriteSheet());
  folder.WriteSurface("GFX/bigsprites.png", demo::BigSpriteSheet());
  folder.WriteSurface("GFX/items.png", demo::ItemSheet());
  folder.WriteSurface("GFX/emoticons.png", demo::EmoticonSheet());
  folder.WriteSurface("GFX/arrows.png", demo::ArrowSheet());
  folder.WriteSurface("GFX/spells.png", demo::SpellSheet());
  folder.WriteSurface("GFX/blood.png", demo::BloodSheet());
  folder.WriteFile("GFX/curseur.cur", demo::CursorFile());

  folder.WriteWav("SFX/bip.wav", 40, 1200);
  folder.WriteWav("SFX/bip2.wav", 40, 900);
  folder.WriteWav("Music/theme.wav", 500, 440);
}

}  // namespace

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
      LayOutDemo(folder, port, layout.version);
    }
    std::printf("demo folder %s (server 127.0.0.1:%d, version %s)\n", folder.Root().c_str(), port,
                layout.version.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
