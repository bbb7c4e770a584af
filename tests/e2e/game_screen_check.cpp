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
//
// Exit status: 0 found; 1 not (yet); 2 the screen cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/image.h"
#include "screen_grab.h"
#include "support/fixture_folder.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_PNG login|characters|newchar|map\n", argv[0]);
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
    return grass >= 40 * 1024 && path >= 8 * 1024 && wall >= 8 * 1024 ? 0 : 1;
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
