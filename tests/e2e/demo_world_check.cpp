// Reads the X screen while KavrenGame plays in the demonstration folder and
// finds there what the demonstration's own pictures draw: a window by the
// plain colour of its picture, the map's tiles and the inventory's icons by
// the exact pixels of their sheet cells, the bottom bar by its picture.
//
//   demo_world_check OUTPUT_PNG chooser|login|characters|shop
//       prints the top-left corner of the window's picture ("at X Y")
//   demo_world_check OUTPUT_PNG cells NAME>=N|NAME<=N ...
//       counts the whole 32 x 32 cells of each name on the screen (tiles:
//       grass path wall water roof floor forest threshold door; icons: gold
//       sword) and checks each count
//   demo_world_check OUTPUT_PNG bar [white>=N]
//       finds the bottom bar, checks that its buttons (inventory, spells,
//       online list, guild, menu) show as drawn, prints where it lies
//       ("bar at X Y"); white>=N wants that many bright white pixels of
//       chat text in the chat box
//
// Exit status: 0 found; 1 not (yet); 2 the screen cannot be read or the
// request is wrong.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "demo_art.h"
#include "demo_world.h"
#include "platform/image.h"
#include "screen_grab.h"

namespace {

using platform::Pixel;
using platform::Surface;

// The first run of 40 pixels of `colour` in a row, where three rows start
// alike: the picture's inner corner (inside its 2-pixel frame).
bool FindBlock(const Surface& screen, Pixel colour, int& x0, int& y0) {
  for (int y = 0; y + 3 < screen.Height(); ++y) {
    for (int x = 0; x + 40 < screen.Width(); ++x) {
      bool block = true;
      for (int dy = 0; dy < 3 && block; ++dy)
        for (int dx = 0; dx < 40 && block; dx += 4) block = screen.GetPixel(x + dx, y + dy) == colour;
      if (!block) continue;
      x0 = x - 2;
      y0 = y - 2;
      return true;
    }
  }
  return false;
}

// The screen as plain pixels: the searches below look at every position.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Pixel At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  explicit Picture(const Surface& s) : width(s.Width()), height(s.Height()) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(s.GetPixel(x, y) & 0xFFFFFF);
  }
  Pixel At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// Whether `part` of `picture` shows at (x, y) of the screen pixel for pixel.
bool Shows(const Screen& screen, int x, int y, const Picture& picture, const platform::Rect& part) {
  if (x < 0 || y < 0 || x + part.Right > screen.width || y + part.Bottom > screen.height) return false;
  for (int py = part.Top; py < part.Bottom; ++py)
    for (int px = part.Left; px < part.Right; ++px)
      if (screen.At(x + px, y + py) != picture.At(px, py)) return false;
  return true;
}

// How many times the whole cell shows on the screen.
int Count(const Screen& screen, const Picture& cell) {
  const platform::Rect all{0, 0, cell.width, cell.height};
  const Pixel first = cell.At(0, 0), second = cell.At(1, 0);
  int n = 0;
  for (int y = 0; y + cell.height <= screen.height; ++y)
    for (int x = 0; x + cell.width <= screen.width; ++x)
      if (screen.At(x, y) == first && screen.At(x + 1, y) == second && Shows(screen, x, y, cell, all)) ++n;
  return n;
}

std::map<std::string, Surface> Cells() {
  const Surface tiles = demo::TileSheet(0);
  const Surface items = demo::ItemSheet();
  std::map<std::string, Surface> cells;
  const std::pair<const char*, int> tileCells[] = {
      {"grass", demo::kGrass}, {"path", demo::kPath},         {"wall", demo::kWall},
      {"water", demo::kWater}, {"roof", demo::kRoof},         {"floor", demo::kFloor},
      {"forest", demo::kForest}, {"threshold", demo::kThreshold}, {"door", demo::kDoor}};
  for (const auto& [name, cell] : tileCells) cells[name] = demo::SheetCell(tiles, cell, 14);
  cells["gold"] = demo::SheetCell(items, demo::kItems[demo::kGold - 1].picture, 6);
  cells["sword"] = demo::SheetCell(items, demo::kItems[demo::kSword - 1].picture, 6);
  // A door is drawn over its threshold: the cell as the map shows it.
  Surface& door = cells["door"];
  const Surface& floor = cells["threshold"];
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (door.GetPixel(x, y) == 0) door.SetPixel(x, y, floor.GetPixel(x, y));
  return cells;
}

// "name>=N" or "name<=N".
bool Expectation(const std::string& text, std::string& name, bool& atLeast, int& n) {
  size_t at = text.find(">=");
  atLeast = at != std::string::npos;
  if (!atLeast) at = text.find("<=");
  if (at == std::string::npos || at == 0) return false;
  name = text.substr(0, at);
  n = std::atoi(text.c_str() + at + 2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_PNG chooser|login|characters|shop|cells ...|bar ...\n", argv[0]);
    return 2;
  }
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string error;
  if (!e2e::GrabRootWindow(pixels, width, height, error)) {
    std::fprintf(stderr, "demo_world_check: %s\n", error.c_str());
    return 2;
  }
  Surface shot(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) shot.SetPixel(x, y, pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF);
  platform::SavePicturePng(shot, argv[1]);
  Screen screen{width, height, {}};
  for (uint32_t p : pixels) screen.pixels.push_back(p & 0xFFFFFF);

  const std::string what = argv[2];
  if (what == "cells") {
    const std::map<std::string, Surface> cells = Cells();
    bool ok = true;
    std::string report;
    for (int i = 3; i < argc; ++i) {
      std::string name;
      bool atLeast = false;
      int n = 0;
      if (!Expectation(argv[i], name, atLeast, n) || cells.count(name) == 0) {
        std::fprintf(stderr, "demo_world_check: cannot read %s\n", argv[i]);
        return 2;
      }
      const int seen = Count(screen, Picture(cells.at(name)));
      report += " " + name + " " + std::to_string(seen);
      ok = ok && (atLeast ? seen >= n : seen <= n);
    }
    std::printf("demo_world_check: cells%s\n", report.c_str());
    return ok ? 0 : 1;
  }
  if (what == "bar") {
    const Picture bar(demo::BottomBar());
    // The inventory button fixes the bar's place; the other buttons must
    // then show where they are drawn.
    const platform::Rect inventory = platform::Rect::FromSize(416, 8, 104, 24);
    int bx = -1, by = -1;
    for (int y = 0; y + bar.height <= height && bx < 0; ++y)
      for (int x = 0; x + bar.width <= width; ++x)
        if (screen.At(x + 416, y + 8) == bar.At(416, 8) && Shows(screen, x, y, bar, inventory)) {
          bx = x;
          by = y;
          break;
        }
    if (bx < 0) {
      std::printf("demo_world_check: no bottom bar on the screen\n");
      return 1;
    }
    const platform::Rect buttons[] = {platform::Rect::FromSize(432, 40, 104, 24), platform::Rect::FromSize(432, 72, 104, 24),
                                      platform::Rect::FromSize(440, 100, 104, 24), platform::Rect::FromSize(936, 0, 24, 24)};
    for (const platform::Rect& b : buttons) {
      if (!Shows(screen, bx, by, bar, b)) {
        std::printf("demo_world_check: bar at %d %d, but the button at %d %d is not shown\n", bx, by, b.Left, b.Top);
        return 1;
      }
    }
    int white = 0;
    // Inside the chat box's sunken border, which has white edges.
    for (int y = 5; y < 102; ++y)
      for (int x = 10; x < 375; ++x) white += screen.At(bx + x, by + y) == platform::MakePixel(255, 255, 255) ? 1 : 0;
    std::printf("demo_world_check: bar at %d %d, %d white pixels of chat\n", bx, by, white);
    if (argc > 3) {
      std::string name;
      bool atLeast = false;
      int n = 0;
      if (!Expectation(argv[3], name, atLeast, n) || name != "white") {
        std::fprintf(stderr, "demo_world_check: cannot read %s\n", argv[3]);
        return 2;
      }
      return (atLeast ? white >= n : white <= n) ? 0 : 1;
    }
    return 0;
  }
  Pixel colour = 0;
  if (what == "chooser") colour = demo::kChooserPanel;
  else if (what == "login") colour = demo::kLoginPanel;
  else if (what == "characters") colour = demo::kCharactersPanel;
  else if (what == "shop") colour = demo::kShopPanel;
  else {
    std::fprintf(stderr, "demo_world_check: unknown request %s\n", what.c_str());
    return 2;
  }
  int x = 0, y = 0;
  if (!FindBlock(shot, colour, x, y)) {
    std::printf("demo_world_check: no %s picture on the screen\n", what.c_str());
    return 1;
  }
  std::printf("demo_world_check: %s at %d %d\n", what.c_str(), x, y);
  return 0;
}
