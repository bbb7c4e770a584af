// Reads the X screen while KavrenGame goes from its title window into the
// game, and finds what the generated pictures of the demonstration folder
// draw: a window by the colour of its picture, or the map by the colours of
// its tile cells.
//
//   game_screen_check OUTPUT_PNG login|characters|newchar
//       prints the top-left corner of the window's picture ("at X Y")
//   game_screen_check OUTPUT_PNG map
//       checks that grass, path and wall cells of the demonstration map
//       cover the screen where the game draws them
//   game_screen_check OUTPUT_PNG box LINES
//       finds a message box (the dialogs' grey face) and counts the lines of
//       its prompt ("box at X Y lines N"); found when it shows LINES
//   game_screen_check OUTPUT_PNG nobox
//       found when no message box is on the screen
//   game_screen_check OUTPUT_PNG tooltip X Y
//       finds a tooltip box (pale yellow, with text) within 60 pixels of
//       the pointer at (X, Y)
//   game_screen_check OUTPUT_PNG notooltip
//       found when no tooltip box is on the screen
//
// Exit status: 0 found; 1 not (yet); 2 the screen cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image.h"
#include "screen_grab.h"
#include "folder/fixture_folder.h"

namespace {

using platform::Pixel;

bool Near(Pixel a, Pixel b, int tolerance) {
  auto diff = [](int u, int v) { return u > v ? u - v : v - u; };
  return diff(platform::PixelRed(a), platform::PixelRed(b)) <= tolerance &&
         diff(platform::PixelGreen(a), platform::PixelGreen(b)) <= tolerance &&
         diff(platform::PixelBlue(a), platform::PixelBlue(b)) <= tolerance;
}

// The first run of 40 pixels of `colour` in a row, where three rows start
// alike: the picture's inner corner (inside its 2-pixel frame).
bool FindBlock(const platform::Surface& screen, Pixel colour, int& x0, int& y0) {
  for (int y = 0; y + 3 < screen.Height(); ++y) {
    for (int x = 0; x + 40 < screen.Width(); ++x) {
      bool block = true;
      for (int dy = 0; dy < 3 && block; ++dy)
        for (int dx = 0; dx < 40 && block; dx += 4) block = Near(screen.GetPixel(x + dx, y + dy), colour, 6);
      if (!block) continue;
      x0 = x - 2;
      y0 = y - 2;
      return true;
    }
  }
  return false;
}

constexpr Pixel kDialogFace = 0xF0F0F0;
constexpr Pixel kToolTipBack = 0xFFFFE1;

// The length of the run of `colour` starting at (x, y).
int RunAt(const platform::Surface& s, int x, int y, Pixel colour) {
  int n = 0;
  while (x + n < s.Width() && s.GetPixel(x + n, y) == colour) ++n;
  return n;
}

bool Dark(Pixel p) {
  return platform::PixelRed(p) < 110 && platform::PixelGreen(p) < 110 && platform::PixelBlue(p) < 110;
}

// A message box: ten rows starting alike with a run of its face colour at
// least 200 pixels long, centred on the screen (its top margin). Its prompt's lines are the groups
// of rows with dark pixels above its buttons (whose top edges are white).
bool FindBox(const platform::Surface& s, int& x0, int& y0, int& lines) {
  for (int y = 0; y + 10 < s.Height(); ++y) {
    for (int x = 0; x + 200 < s.Width(); ++x) {
      const int run = RunAt(s, x, y, kDialogFace);
      // Boxes open centred on the screen.
      if (run < 200 || std::abs(x + run / 2 - s.Width() / 2) > 4) {
        x += run;
        continue;
      }
      bool margin = true;
      for (int dy = 1; dy < 10 && margin; ++dy) margin = RunAt(s, x, y + dy, kDialogFace) >= run - 1;
      if (!margin) break;
      x0 = x;
      y0 = y;
      lines = 0;
      bool inLine = false;
      for (int ty = y; ty < s.Height() && s.GetPixel(x, ty) == kDialogFace; ++ty) {
        int longestWhite = 0;
        for (int tx = x; tx < x + run; ++tx) longestWhite = std::max(longestWhite, RunAt(s, tx, ty, 0xFFFFFF));
        if (longestWhite >= 60) break;  // the buttons
        bool dark = false;
        for (int tx = x; tx < x + run && !dark; ++tx) dark = Dark(s.GetPixel(tx, ty));
        if (dark && !inLine) ++lines;
        inLine = dark;
      }
      return true;
    }
  }
  return false;
}

// The tooltip box's extent: every pixel of its colour in `area`; found when
// it is a box of some size with dark text inside.
bool FindToolTip(const platform::Surface& s, int left, int top, int right, int bottom, int& x0, int& y0) {
  left = std::max(0, left);
  top = std::max(0, top);
  right = std::min(s.Width(), right);
  bottom = std::min(s.Height(), bottom);
  int count = 0, minX = right, minY = bottom, maxX = -1, maxY = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      if (s.GetPixel(x, y) != kToolTipBack) continue;
      ++count;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
  if (count < 150 || maxX - minX < 20 || maxY - minY < 8) return false;
  int dark = 0;
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) dark += Dark(s.GetPixel(x, y)) ? 1 : 0;
  x0 = minX;
  y0 = minY;
  return dark >= 15;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s OUTPUT_PNG login|characters|newchar|map|box LINES|nobox|notooltip|tooltip X Y\n",
                 argv[0]);
    return 2;
  }
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string error;
  if (!e2e::GrabRootWindow(pixels, width, height, error)) {
    std::fprintf(stderr, "game_screen_check: %s\n", error.c_str());
    return 2;
  }
  platform::Surface screen(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) screen.SetPixel(x, y, pixels[static_cast<size_t>(y) * width + x]);
  platform::SavePicturePng(screen, argv[1]);

  const std::string what = argv[2];
  if (what == "map") {
    // Cells 1, 2 and 3 of tile sheet 0: grass, path, wall.
    int grass = 0, path = 0, wall = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Pixel p = screen.GetPixel(x, y);
        grass += p == testsupport::CellColour(1) ? 1 : 0;
        path += p == testsupport::CellColour(2) ? 1 : 0;
        wall += p == testsupport::CellColour(3) ? 1 : 0;
      }
    }
    std::printf("game_screen_check: grass %d, path %d, wall %d pixels\n", grass, path, wall);
    return grass >= 40 * 1024 && path >= 8 * 1024 && wall >= 4 * 1024 ? 0 : 1;
  }
  if (what == "box") {
    int x = 0, y = 0, lines = 0;
    if (!FindBox(screen, x, y, lines)) {
      std::printf("game_screen_check: no message box on the screen\n");
      return 1;
    }
    std::printf("game_screen_check: box at %d %d lines %d\n", x, y, lines);
    return argc == 4 && lines == std::atoi(argv[3]) ? 0 : 1;
  }
  if (what == "nobox") {
    int x = 0, y = 0, lines = 0;
    if (FindBox(screen, x, y, lines)) {
      std::printf("game_screen_check: a message box at %d %d\n", x, y);
      return 1;
    }
    std::printf("game_screen_check: no message box\n");
    return 0;
  }
  if (what == "tooltip" && argc == 5) {
    const int px = std::atoi(argv[3]), py = std::atoi(argv[4]);
    int x = 0, y = 0;
    if (!FindToolTip(screen, px - 60, py - 80, px + 400, py + 80, x, y)) {
      std::printf("game_screen_check: no tooltip by the pointer at %d %d\n", px, py);
      return 1;
    }
    std::printf("game_screen_check: tooltip at %d %d\n", x, y);
    return 0;
  }
  if (what == "notooltip") {
    int x = 0, y = 0;
    if (FindToolTip(screen, 0, 0, width, height, x, y)) {
      std::printf("game_screen_check: a tooltip at %d %d\n", x, y);
      return 1;
    }
    std::printf("game_screen_check: no tooltip\n");
    return 0;
  }
  Pixel colour = 0;
  if (what == "login") colour = testsupport::kLoginPanel;
  else if (what == "characters") colour = testsupport::kCharactersPanel;
  else if (what == "newchar") colour = testsupport::kNewCharPanel;
  else {
    std::fprintf(stderr, "game_screen_check: unknown request %s\n", what.c_str());
    return 2;
  }
  int x = 0, y = 0;
  if (!FindBlock(screen, colour, x, y)) {
    std::printf("game_screen_check: no %s picture on the screen\n", what.c_str());
    return 1;
  }
  std::printf("game_screen_check: %s at %d %d\n", what.c_str(), x, y);
  return 0;
}
