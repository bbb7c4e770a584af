// The demonstration folder's pictures, drawn by code: tile sheets, character
// and NPC sprites, item icons, spell, blood, arrow and emoticon frames, the
// cursor, and the theme's window pictures at the sizes the windows use.
// Everything is drawn the same on every run; no outside file is read (the
// captions use whatever font the machine matches for "Tahoma", and are left
// out when it has none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace demo {

// The theme folder (Themes.ini [Themes] "Theme") and the fixed folder of
// the login and service pictures that do not follow the theme.
inline constexpr const char* kThemeFolder = "\\Themes\\Kavren";
inline constexpr const char* kFixedThemeFolder = "Themes/Thème_v2.5";

// Panel colours of the title window's pictures and of the chooser, plain
// over a large area so a screen test finds the window by them.
inline constexpr platform::Pixel kChooserPanel = platform::MakePixel(236, 226, 196);
inline constexpr platform::Pixel kLoginPanel = platform::MakePixel(232, 220, 188);
inline constexpr platform::Pixel kNewAccountPanel = platform::MakePixel(226, 214, 196);
inline constexpr platform::Pixel kCharactersPanel = platform::MakePixel(220, 228, 196);
inline constexpr platform::Pixel kNewCharPanel = platform::MakePixel(238, 214, 186);
inline constexpr platform::Pixel kShopPanel = platform::MakePixel(228, 212, 170);
// The chat box of the bottom bar: dark, so every chat colour reads on it.
inline constexpr platform::Pixel kChatBackground = platform::MakePixel(14, 16, 26);
// The strips under the chat line and under the status line, whose texts are
// black: light.
inline constexpr platform::Pixel kChatLineStrip = platform::MakePixel(250, 244, 226);
inline constexpr platform::Pixel kStatusStrip = platform::MakePixel(250, 244, 226);

// The sheets of GFX\, by file name.
platform::Surface TileSheet(int32_t n);  // Tiles<n>.png, 14 cells a row
platform::Surface SpriteSheet();         // sprites.png
platform::Surface BigSpriteSheet();      // bigsprites.png
platform::Surface ItemSheet();           // items.png
platform::Surface EmoticonSheet();       // emoticons.png
platform::Surface ArrowSheet();          // arrows.png
platform::Surface SpellSheet();          // spells.png
platform::Surface BloodSheet();          // blood.png
// GFX\curseur.cur: an arrow with its hot spot on the tip.
std::string CursorFile();

// One 32 x 32 cell of a sheet (cells counted row by row).
platform::Surface SheetCell(const platform::Surface& sheet, int32_t cell, int32_t columns);

// The game window's bottom bar ("\Jeu\menu"), 960 x 132, and where on it
// the strips of the chat line and of the status line lie (inside their
// sunken frames).
platform::Surface BottomBar();
inline platform::Rect ChatLineStrip() { return platform::Rect::FromSize(4, 110, 371, 17); }
inline platform::Rect StatusStrip() { return platform::Rect::FromSize(710, 111, 246, 17); }

struct Picture {
  std::string path;  // relative to the program folder, '/' separated, UTF-8
  platform::Surface picture;
};
// Every window picture the client looks up: the theme's, the fixed ones and
// the login pictures.
std::vector<Picture> ThemePictures();

}  // namespace demo
