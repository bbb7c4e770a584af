#include "demo_folder.h"

#include <algorithm>

#include "demo_art.h"
#include "demo_world.h"
#include "engine/ModINI.h"

namespace demo {
namespace {

// Writes one key into an INI file only when the file does not exist yet.
void SetWhenNew(testsupport::FixtureFolder& folder, bool fileIsNew, const std::string& file, const std::string& section,
                const std::string& key, const std::string& value) {
  if (fileIsNew) folder.SetIni(file, section, key, value);
}

}  // namespace

void LayOutDemoFolder(testsupport::FixtureFolder& folder, int port, const std::string& version) {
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

}  // namespace demo
