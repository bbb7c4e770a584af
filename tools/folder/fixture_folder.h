// A program folder for tests and demonstrations: INI files, picture sheets
// whose 32 x 32 cells are filled with a colour that encodes the cell's own
// number, theme pictures and tiny sounds, laid out the way the client finds
// them beside its executable.
//
// Paths given to these functions are relative to the folder, written with
// '/' or '\' and in UTF-8 ("Themes/Thème_v2.5/Login/Serveur.png").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/surface.h"

namespace testsupport {

// The colour of cell `index` of a generated sheet, and back. Every cell
// colour has a green component of at least 0x40, so none is black (the
// usual colour key) and none equals another for indexes below 16384.
platform::Pixel CellColour(int32_t index);
// The index a cell colour encodes, or -1 for a colour no cell has.
int32_t CellIndexOf(platform::Pixel colour);

// The theme folder a laid-out folder uses (Themes.ini [Themes] "Theme"),
// and the fixed folder of the login pictures.
inline constexpr const char* kFixtureTheme = "\\Themes\\Bleu";
inline constexpr const char* kLoginPictureFolder = "Themes/Thème_v2.5/Login";

// Colours of the generated chooser picture: its panel, and the button drawn
// where the OK zone lies.
inline constexpr platform::Pixel kChooserPanel = platform::MakePixel(200, 215, 235);
inline constexpr platform::Pixel kChooserButton = platform::MakePixel(200, 160, 40);
inline constexpr platform::Pixel kWelcomePanel = platform::MakePixel(225, 235, 210);
// Colours of the generated title window pictures (each panel its own, so a
// screenshot tells which one shows) and of the buttons under their zones.
inline constexpr platform::Pixel kMenuBackground = platform::MakePixel(60, 70, 110);
inline constexpr platform::Pixel kLoginPanel = platform::MakePixel(210, 225, 245);
inline constexpr platform::Pixel kNewAccountPanel = platform::MakePixel(230, 215, 245);
inline constexpr platform::Pixel kCharactersPanel = platform::MakePixel(215, 240, 215);
inline constexpr platform::Pixel kNewCharPanel = platform::MakePixel(245, 230, 205);
inline constexpr platform::Pixel kMenuButton = platform::MakePixel(200, 160, 40);

// One server of Config\Serveur.ini.
struct FixtureServer {
  std::string name;
  std::string host;
  int32_t port = 0;
};

// What LayOut writes.
struct FixtureLayout {
  std::vector<FixtureServer> servers = {{"Server 0", "127.0.0.1", 4000}};
  std::string version = "2.5";  // Config\info.ini [VERSION] "Version"
  int32_t tileSheets = 4;       // GFX\Tiles0.png .. Tiles<n-1>.png
  bool accountIni = true;       // Config\Account.ini with every option "1"
  bool debugLog = false;        // Config\Client.ini [CONFIG] "Debug" = 1
  bool pictures = true;         // the sheets, the theme and login pictures
  bool sounds = true;           // SFX\bip.wav, SFX\bip2.wav, Music\theme.wav
};

class FixtureFolder {
 public:
  // A fresh folder under the system's temporary folder, removed with its
  // contents when the object goes.
  FixtureFolder();
  // The given folder (created when missing), left in place afterwards.
  explicit FixtureFolder(std::string root);
  ~FixtureFolder();
  FixtureFolder(const FixtureFolder&) = delete;
  FixtureFolder& operator=(const FixtureFolder&) = delete;

  // The folder on disk (UTF-8), without a trailing separator.
  const std::string& Root() const { return root_; }
  // The disk path of a file of the folder.
  std::string PathOf(const std::string& relative) const;

  // Writes everything a start-up needs (see FixtureLayout).
  void LayOut(const FixtureLayout& layout = {});

  // --- Single files -----------------------------------------------------------
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void Remove(const std::string& relative) const;
  void MakeFolder(const std::string& relative) const;
  // Sets one key of an INI file, keeping the others; the file is written
  // again whole, with CRLF line ends, sections and keys in the order they
  // were first set. Game text (Windows-1252) values.
  void SetIni(const std::string& relative, const std::string& section, const std::string& key,
              const std::string& value);
  // Deletes an INI file and forgets what SetIni wrote into it.
  void RemoveIni(const std::string& relative);
  // A sheet of columns x rows cells of cellSize pixels, cell i (row by row)
  // filled with CellColour(firstIndex + i).
  void WriteSheet(const std::string& relative, int32_t columns, int32_t rows, int32_t cellSize = 32,
                  int32_t firstIndex = 0) const;
  // A picture of one colour.
  void WritePlainPicture(const std::string& relative, int32_t width, int32_t height, platform::Pixel colour) const;
  void WriteSurface(const std::string& relative, const platform::Surface& picture) const;
  // A short mono 8-bit PCM WAV tone.
  void WriteWav(const std::string& relative, int32_t milliseconds = 60, int32_t hertz = 880) const;
  // A Windows icon (.ico) or cursor (.cur) of size x size pixels of one
  // colour (a 32-bit image with an empty mask).
  void WriteIcon(const std::string& relative, int32_t size, platform::Pixel colour, bool cursor) const;
  // An executable shell script (for programs the client starts).
  void WriteScript(const std::string& relative, const std::string& body) const;

 private:
  std::string root_;
  bool removeAtEnd_ = false;
  // Per INI file: sections in order, each with its keys in order.
  using Keys = std::vector<std::pair<std::string, std::string>>;
  std::map<std::string, std::vector<std::pair<std::string, Keys>>> inis_;
};

// The login pictures as the fixture draws them.
platform::Surface MakeChooserPicture();
platform::Surface MakeWelcomePicture();
// The title window's theme pictures: "background", "login", "new_account",
// "select_user"; and the character creation window's "new_user".
platform::Surface MakeMenuPicture(const std::string& name);

}  // namespace testsupport
