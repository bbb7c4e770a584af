/*
 * Builds a game folder on disk whose contents a test can recognise: INI settings, PNG sheets and
 * panels, WAV tones, icons and scripts. Paths given to the folder methods are relative to its root
 * and pass through PathOf, so either slash style works. LayOut drives the rest: it writes settings
 * through SetIni, which keeps an in-memory copy of each INI, then draws pictures and synthesises
 * sounds as the layout's flags ask. CellColour and CellIndexOf are a matching pair, so a pixel
 * read back from a sheet tells which cell it came from.
 */
#include "folder/fixture_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "folder/icon_file.h"
#include "platform/font.h"
#include "platform/image.h"
#include "platform/text.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"

namespace testsupport {
namespace fs = std::filesystem;

namespace {

// Gives one spelling to paths that differ only in slash style or leading slashes:
// "\Config\Client.ini" and "Config/Client.ini" both become "Config/Client.ini". SetIni relies on
// this for its map key, since two spellings would otherwise hold two separate copies of one file.
// Letter case is kept.
std::string Normalise(const std::string& relative) {
  std::string p = relative;
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  return p;
}

// Appends the lowest `bytes` bytes, least significant first, as WAV headers require: 8000 (0x1F40)
// in four bytes becomes 40 1F 00 00. Higher bytes are dropped silently.
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool SameText(const std::string& a, const std::string& b) { return platform::EqualsNoCase(a, b); }

// Text in the middle of an area; a machine without fonts gets the picture
// without it.
void DrawCentred(platform::Surface& s, const platform::Rect& area, std::string_view text, int32_t height,
                 platform::Color colour) {
  try {
    const auto font = platform::Font::Get("Tahoma", height, true);
    // Text wider than the area gives a negative offset and so starts left of the area's edge.
    const int32_t x = area.Left + (area.Width() - font->TextWidth(text)) / 2;
    const int32_t y = area.Top + (area.Height() - font->TextHeight(text)) / 2;
    font->Draw(s, x, y, text, colour, area);
  } catch (const platform::FontError&) {
  }
}

}  // namespace

// Packs a cell number into a colour: the low eight bits go to red, the next six to green under a
// fixed 0x40 marker, and blue is derived from red as a check. Cell 300 (0x12C) gives red 0x2C,
// green 0x41, blue 0x89. Only 14 bits fit, so cell 16384 has the colour of cell 0. Any change here
// must be mirrored in CellIndexOf.
platform::Pixel CellColour(int32_t index) {
  const uint32_t i = static_cast<uint32_t>(index) & 0x3FFF;
  const uint8_t r = static_cast<uint8_t>(i & 0xFF);
  const uint8_t g = static_cast<uint8_t>(0x40 | (i >> 8));
  const uint8_t b = static_cast<uint8_t>(0xA5 ^ r);
  return platform::MakePixel(r, g, b);
}

// Reverses CellColour, returning -1 for a colour it cannot produce.
int32_t CellIndexOf(platform::Pixel colour) {
  const uint8_t r = platform::PixelRed(colour);
  const uint8_t g = platform::PixelGreen(colour);
  // The marker leaves green between 0x40 and 0x7F; anything else cannot be a cell.
  if ((g & 0xC0) != 0x40) return -1;
  const int32_t index = r | ((g & 0x3F) << 8);
  // Encoding the index again also tests blue: red 0x2C with green 0x41 reads as 300, but is
  // rejected unless blue is 0x89. The mask ignores the pixel's top byte.
  return CellColour(index) == (colour & 0xFFFFFF) ? index : -1;
}

// Makes a new, uniquely named folder under the system's temporary directory and marks it for
// removal by the destructor.
FixtureFolder::FixtureFolder() : removeAtEnd_(true) {
  std::string pattern = (fs::temp_directory_path() / "kavren-fixture-XXXXXX").string();
  // mkdtemp creates the folder and replaces the X's inside `pattern` itself, so the string holds
  // the real path only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a fixture folder");
  root_ = pattern;
}

// Takes a folder chosen by the caller, creating it if needed and keeping what it already holds.
// The path is made absolute, so a later change of working directory does not matter. Trailing
// slashes go because PathOf adds its own, but a lone "/" stays.
FixtureFolder::FixtureFolder(std::string root) : root_(fs::absolute(root).lexically_normal().string()) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  fs::create_directories(root_);
}

FixtureFolder::~FixtureFolder() {
  if (!removeAtEnd_) return;
  std::error_code ec;
  // Permissions are restored before remove_all, since entries cannot be deleted from a folder
  // without write permission. Each folder is opened up before increment descends into it, so one
  // made unreadable can still be walked.
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
  }
  ::chmod(root_.c_str(), 0755);
  // The error code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

std::string FixtureFolder::PathOf(const std::string& relative) const { return root_ + "/" + Normalise(relative); }

// Replaces the whole file, creating parent folders first. Bytes go out unchanged, which both the
// WAV data and the INI line ends need.
void FixtureFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
  const fs::path p = PathOf(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A file that cannot be opened yields an empty string, the same as an empty file; Exists tells the
// two apart.
std::string FixtureFolder::ReadFile(const std::string& relative) const {
  std::ifstream in(PathOf(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FixtureFolder::Exists(const std::string& relative) const { return fs::exists(PathOf(relative)); }

// Deletes a file or a whole folder tree. A missing path or a failure is ignored.
void FixtureFolder::Remove(const std::string& relative) const {
  std::error_code ec;
  fs::remove_all(PathOf(relative), ec);
}

void FixtureFolder::MakeFolder(const std::string& relative) const { fs::create_directories(PathOf(relative)); }

// Sets one key and rewrites the whole file from the copy in inis_. The file on disk is not read,
// so keys that were not set through this object disappear at the first call. Sections and keys
// match without regard to case, keep their first spelling and stay in the order they were added.
void FixtureFolder::SetIni(const std::string& relative, const std::string& section, const std::string& key,
                           const std::string& value) {
  auto& sections = inis_[Normalise(relative)];
  auto sec = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return SameText(s.first, section); });
  if (sec == sections.end()) {
    sections.emplace_back(section, Keys{});
    // emplace_back may move the elements and invalidate `sec`, so it is taken afresh.
    sec = sections.end() - 1;
  }
  auto k =
      std::find_if(sec->second.begin(), sec->second.end(), [&](const auto& kv) { return SameText(kv.first, key); });
  if (k == sec->second.end()) {
    sec->second.emplace_back(key, value);
  } else {
    k->second = value;
  }
  std::string text;
  for (const auto& [name, keys] : sections) {
    text += "[" + name + "]\r\n";
    for (const auto& [k2, v] : keys) text += k2 + "=" + v + "\r\n";
  }
  WriteFile(relative, text);
}

// Forgets the in-memory copy as well as the file; otherwise the next SetIni would bring the old
// keys back.
void FixtureFolder::RemoveIni(const std::string& relative) {
  inis_.erase(Normalise(relative));
  Remove(relative);
}

void FixtureFolder::WriteSurface(const std::string& relative, const platform::Surface& picture) const {
  const fs::path p = PathOf(relative);
  // The picture is saved without going through WriteFile, so the parent folder has to be made
  // here.
  fs::create_directories(p.parent_path());
  // The image module takes game text (Windows-1252) paths.
  platform::SavePicturePng(picture, platform::Utf8ToWin1252(p.string()));
}

// Fills each cell with the colour of its number, counted row by row from firstIndex. With 7
// columns and firstIndex 56, row 1, column 2 is cell 56 + 7 + 2 = 65.
void FixtureFolder::WriteSheet(const std::string& relative, int32_t columns, int32_t rows, int32_t cellSize,
                               int32_t firstIndex) const {
  platform::Surface sheet(columns * cellSize, rows * cellSize);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const platform::Pixel colour = CellColour(firstIndex + r * columns + c);
      sheet.FillRect(platform::Rect::FromSize(c * cellSize, r * cellSize, cellSize, cellSize),
                     platform::Color::FromPixel(colour));
    }
  }
  WriteSurface(relative, sheet);
}

void FixtureFolder::WritePlainPicture(const std::string& relative, int32_t width, int32_t height,
                                      platform::Pixel colour) const {
  platform::Surface s(width, height);
  s.Fill(platform::Color::FromPixel(colour));
  WriteSurface(relative, s);
}

// Writes a sine tone as 8-bit mono PCM. The pitch must stay below 4000 Hz, half the sample rate,
// or a different tone is heard.
void FixtureFolder::WriteWav(const std::string& relative, int32_t milliseconds, int32_t hertz) const {
  constexpr uint32_t kRate = 8000;
  // Multiplying first keeps short lengths exact: 40 ms gives 320 samples. The product fits 32 bits
  // up to 536870 ms.
  const uint32_t samples = kRate * static_cast<uint32_t>(milliseconds) / 1000;
  std::string wav = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. A sample is one byte, so the sample count is also the data size.
  PutLe(wav, 36 + samples, 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);  // PCM
  PutLe(wav, 1, 2);  // mono
  PutLe(wav, kRate, 4);
  PutLe(wav, kRate, 4);  // bytes per second
  PutLe(wav, 1, 2);      // block align
  PutLe(wav, 8, 2);      // bits per sample
  wav += "data";
  PutLe(wav, samples, 4);
  for (uint32_t i = 0; i < samples; ++i) {
    const double v = std::sin(2.0 * 3.141592653589793 * hertz * i / kRate);
    // 8-bit WAV samples are unsigned with silence at 128, so the tone swings between 68 and 188.
    wav += static_cast<char>(static_cast<uint8_t>(128 + static_cast<int>(std::lround(v * 60))));
  }
  WriteFile(relative, wav);
}

void FixtureFolder::WriteIcon(const std::string& relative, int32_t size, platform::Pixel colour, bool cursor) const {
  WriteFile(relative,
            iconfile::FileBytes(iconfile::Plain(size, colour), cursor ? iconfile::Kind::Cursor : iconfile::Kind::Icon));
}

// Adds the shell line itself, so `body` holds only commands, and then makes the file executable,
// which WriteFile does not do.
void FixtureFolder::WriteScript(const std::string& relative, const std::string& body) const {
  WriteFile(relative, "#!/bin/sh\n" + body + "\n");
  ::chmod(PathOf(relative).c_str(), 0755);
}

platform::Surface MakeChooserPicture() {
  constexpr int32_t w = 303, h = 126;
  platform::Surface s(w, h);
  s.Fill(platform::Color::FromPixel(kChooserPanel));
  const platform::Color frame(60, 80, 130);
  s.FillRect(platform::Rect::FromSize(0, 0, w, 2), frame);
  s.FillRect(platform::Rect::FromSize(0, h - 2, w, 2), frame);
  s.FillRect(platform::Rect::FromSize(0, 0, 2, h), frame);
  s.FillRect(platform::Rect::FromSize(w - 2, 0, 2, h), frame);
  // The OK button under the chooser's OK zone.
  s.FillRect(platform::Rect::FromSize(111, 92, 81, 26), platform::Color::FromPixel(kChooserButton));
  // The face covers all but a 2-pixel rim, so kChooserButton survives at (111, 92) but not at
  // (113, 94).
  s.FillRect(platform::Rect::FromSize(113, 94, 77, 22), platform::Color(230, 190, 70));
  DrawCentred(s, platform::Rect::FromSize(113, 94, 77, 22), "OK", 13, platform::Color(60, 40, 10));
  // Rounded corners in the see-through key colour.
  const platform::Color key(255, 150, 150);
  // Each row is one pixel shorter than the last, six down to one, and is mirrored into all four
  // corners. This must come after the frame, which would otherwise paint over the key colour.
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 6 - y; ++x) {
      s.SetPixel(x, y, key.ToPixel());
      s.SetPixel(w - 1 - x, y, key.ToPixel());
      s.SetPixel(x, h - 1 - y, key.ToPixel());
      s.SetPixel(w - 1 - x, h - 1 - y, key.ToPixel());
    }
  }
  return s;
}

platform::Surface MakeWelcomePicture() {
  constexpr int32_t w = 499, h = 108;
  platform::Surface s(w, h);
  for (int32_t y = 0; y < h; ++y) {
    // Runs from 180 in the top row to 239 in the bottom one (107 * 60 / 108 = 59). The panel drawn
    // next leaves this gradient visible as a 20-pixel border.
    const uint8_t shade = static_cast<uint8_t>(180 + y * 60 / h);
    s.FillRect(platform::Rect::FromSize(0, y, w, 1),
               platform::Color(shade, static_cast<uint8_t>(shade + 10 > 255 ? 255 : shade + 10), 200));
  }
  s.FillRect(platform::Rect::FromSize(20, 20, w - 40, h - 40), platform::Color::FromPixel(kWelcomePanel));
  DrawCentred(s, platform::Rect::FromSize(20, 20, w - 40, h - 40), "Bienvenue sur Kavren !", 20,
              platform::Color(30, 70, 40));
  return s;
}

namespace {

// A rectangle with its text, used for captions too, where no box is drawn.
struct Button {
  int32_t left, top, width, height;
  const char* caption;
};

// Paints in layers, background, frame, buttons, then captions, so later ones cover earlier ones.
// As in the chooser, the identifying colour kMenuButton remains only as a 2-pixel rim around each
// button's face.
platform::Surface PanelPicture(int32_t w, int32_t h, platform::Pixel colour, const std::vector<Button>& buttons,
                               const std::vector<Button>& captions) {
  platform::Surface s(w, h);
  s.Fill(platform::Color::FromPixel(colour));
  const platform::Color frame(60, 80, 130);
  s.FillRect(platform::Rect::FromSize(0, 0, w, 2), frame);
  s.FillRect(platform::Rect::FromSize(0, h - 2, w, 2), frame);
  s.FillRect(platform::Rect::FromSize(0, 0, 2, h), frame);
  s.FillRect(platform::Rect::FromSize(w - 2, 0, 2, h), frame);
  for (const Button& b : buttons) {
    s.FillRect(platform::Rect::FromSize(b.left, b.top, b.width, b.height), platform::Color::FromPixel(kMenuButton));
    s.FillRect(platform::Rect::FromSize(b.left + 2, b.top + 2, b.width - 4, b.height - 4),
               platform::Color(230, 190, 70));
    DrawCentred(s, platform::Rect::FromSize(b.left, b.top, b.width, b.height), b.caption, 12,
                platform::Color(60, 40, 10));
  }
  for (const Button& c : captions) {
    DrawCentred(s, platform::Rect::FromSize(c.left, c.top, c.width, c.height), c.caption, 12,
                platform::Color(40, 40, 60));
  }
  return s;
}

// Button positions come from the windows' layout boxes, so the pictures follow when a box moves.
// The two layouts have separate Box types, hence the overloads.
Button At(const main_menu_layout::Box& b, const char* caption) { return {b.left, b.top, b.width, b.height, caption}; }
Button At(const new_char_layout::Box& b, const char* caption) { return {b.left, b.top, b.width, b.height, caption}; }
// A caption to the left of an entry box.
Button LeftOf(const main_menu_layout::Box& b, const char* caption) { return {4, b.top, b.left - 8, b.height, caption}; }

}  // namespace

// Picks the picture by its file name without extension. Any name not tested for, "new_user" among
// them, gets the new character window, so a misspelt name goes unnoticed.
platform::Surface MakeMenuPicture(const std::string& name) {
  namespace m = main_menu_layout;
  if (name == "background") {
    return PanelPicture(m::Window.width, m::Window.height, kMenuBackground,
                        {At(m::Label7, "X"), At(m::Label9, "_"), At(m::MusicOn, "Son +"), At(m::MusicOff, "Son -")},
                        {{m::Panel.left, 26, m::Panel.width, 36, "Kavren"}});
  }
  // For an entry box starting at x = 120, LeftOf gives a caption area from 4 to 116, leaving 4
  // pixels before the box.
  if (name == "login") {
    return PanelPicture(m::Panel.width, m::Panel.height, kLoginPanel,
                        {At(m::PicConnect, "Connexion"), At(m::LblCreer, "Nouveau compte")},
                        {LeftOf(m::TxtName, "Compte"), LeftOf(m::TxtPassword, "Mot de passe")});
  }
  if (name == "new_account") {
    return PanelPicture(m::Panel.width, m::Panel.height, kNewAccountPanel,
                        {At(m::Label1, "Valider"), At(m::Label3, "Retour")},
                        {LeftOf(m::TxtName2, "Compte"), LeftOf(m::TxtPassword2, "Mot de passe"),
                         LeftOf(m::TxtPassword22, "Confirmer")});
  }
  if (name == "select_user") {
    return PanelPicture(m::Panel.width, m::Panel.height, kCharactersPanel,
                        {At(m::PicUseChar, "Jouer"), At(m::PicNewChar, "Nouveau"), At(m::PicDelChar, "Effacer"),
                         At(m::Label2, "Retour")},
                        {{m::LstChars.left, 8, m::LstChars.width, 18, "Personnages"}});
  }
  namespace n = new_char_layout;
  return PanelPicture(n::Window.width, n::Window.height, kNewCharPanel,
                      {At(n::PicAddChar, "Valider"), At(n::Label1, "Retour"), At(n::Label2, "X")},
                      {{4, 50, 110, 20, "Nom"},
                       {4, 80, 110, 18, "Sexe"},
                       {4, 108, 110, 21, "Classe"},
                       {0, 10, n::Window.width, 30, "Nouveau personnage"}});
}

// Writes into whatever the folder already holds: a part switched off in the layout is skipped, not
// deleted.
void FixtureFolder::LayOut(const FixtureLayout& layout) {
  // Maps has to be made explicitly, as nothing below writes into it.
  for (const char* folder : {"Config", "Maps", "GFX", "Music", "SFX"}) MakeFolder(folder);

  SetIni("Config/Client.ini", "CONFIG", "Debug", layout.debugLog ? "1" : "0");
  SetIni("Themes.ini", "Themes", "Theme", kFixtureTheme);
  const std::string theme = std::string(kFixtureTheme + 1);  // without the leading backslash
  SetIni(theme + "/Couleur.ini", "FOND", "R", "214");
  SetIni(theme + "/Couleur.ini", "FOND", "V", "226");
  SetIni(theme + "/Couleur.ini", "FOND", "B", "240");
  SetIni(theme + "/Couleur.ini", "BARE", "R", "40");
  SetIni(theme + "/Couleur.ini", "BARE", "V", "110");
  SetIni(theme + "/Couleur.ini", "BARE", "B", "210");

  // Sections count from 0, so the first server is SERVER0. IpConfig.ini then repeats that first
  // server; with an empty list neither file is written.
  for (size_t i = 0; i < layout.servers.size(); ++i) {
    const std::string section = "SERVER" + std::to_string(i);
    SetIni("Config/Serveur.ini", section, "Name", layout.servers[i].name);
    SetIni("Config/Serveur.ini", section, "IP", layout.servers[i].host);
    SetIni("Config/Serveur.ini", section, "Port", std::to_string(layout.servers[i].port));
  }
  if (!layout.servers.empty()) {
    SetIni("Config/IpConfig.ini", "IPCONFIG", "IP", layout.servers.front().host);
    SetIni("Config/IpConfig.ini", "IPCONFIG", "PORT", std::to_string(layout.servers.front().port));
  }
  SetIni("Config/info.ini", "VERSION", "Version", layout.version);

  if (layout.accountIni) {
    for (const char* key : {"SpeechBubbles", "NpcBar", "NPCName", "NPCDamage", "PlayerBar", "PlayerName",
                            "PlayerDamage", "MapGrid", "Music", "Sound", "AutoScroll"}) {
      SetIni("Config/Account.ini", "CONFIG", key, "1");
    }
  }

  if (layout.pictures) {
    // A sheet has 7 * 8 = 56 cells, so numbering continues from one to the next: sheet 0 holds 0
    // to 55, sheet 1 holds 56 to 111. A tile's colour therefore names its sheet as well. Changing
    // the sheet size means changing the 56.
    for (int32_t n = 0; n < layout.tileSheets; ++n) {
      WriteSheet("GFX/Tiles" + std::to_string(n) + ".png", 7, 8, 32, n * 56);
    }
    WriteSheet("GFX/sprites.png", 12, 4);
    WriteSheet("GFX/items.png", 6, 4);
    WriteSheet("GFX/bigsprites.png", 4, 2, 64);
    WriteSheet("GFX/emoticons.png", 1, 4);
    WriteSheet("GFX/arrows.png", 4, 2);
    WriteSheet("GFX/spells.png", 3, 2);
    WriteSheet("GFX/blood.png", 3, 1);
    WriteSurface(std::string(kLoginPictureFolder) + "/Serveur.png", MakeChooserPicture());
    WriteSurface(std::string(kLoginPictureFolder) + "/Wellcom.png", MakeWelcomePicture());
    for (const char* name : {"background", "login", "new_account", "select_user", "new_user"}) {
      WriteSurface(theme + "/Login/" + name + ".png", MakeMenuPicture(name));
    }
  }
  if (layout.sounds) {
    WriteWav("SFX/bip.wav", 40, 1200);
    WriteWav("SFX/bip2.wav", 40, 900);
    WriteWav("Music/theme.wav", 500, 440);
  }
}

}  // namespace testsupport
