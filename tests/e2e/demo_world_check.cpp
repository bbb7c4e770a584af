// Reads the X screen while KavrenGame plays in the demonstration folder and
// finds there what the demonstration's own pictures draw: a window by the
// plain colour of its picture, the map's tiles and the inventory's icons by
// the exact pixels of their sheet cells, the bottom bar by its picture.
//
//   demo_world_check OUTPUT_PNG chooser|login|characters|newchar|shop
//       prints the top-left corner of the window's picture ("at X Y")
//   demo_world_check OUTPUT_PNG sprite ROW
//       finds the character creation's preview of sprite row ROW (facing
//       down, standing or stepping) pixel for pixel
//   demo_world_check OUTPUT_PNG shopclass TEXT
//       finds the shop and checks that its details give TEXT as the
//       offer's class (the text as the window's labels draw it, and no more
//       ink on that line)
//   demo_world_check OUTPUT_PNG cells NAME>=N|NAME<=N ...
//       counts the whole 32 x 32 cells of each name on the screen (tiles:
//       grass path wall water roof floor forest threshold door; icons: gold
//       sword) and checks each count
//   demo_world_check OUTPUT_PNG bar [white>=N]
//       finds the bottom bar, checks that its buttons (inventory, spells,
//       online list, guild, menu) show as drawn, prints where it lies
//       ("bar at X Y"); white>=N wants that many bright white pixels of
//       chat text in the chat box; chatline wants the text typed in the chat
//       line readable on its strip (contrast 4.5:1 at least); status wants
//       the status line readable on its strip and nowhere outside it
//   demo_world_check OUTPUT_PNG selection X Y W H MIN|none
//       counts the pixels of the desktop's selection colour (a text box's
//       selected characters) in the rectangle at (X, Y), W x H; found when
//       there are MIN at least, or with "none" when there are none
//   demo_world_check OUTPUT_PNG region X Y W H same|differs REFERENCE_PNG
//       compares the rectangle at (X, Y), W x H, with the same rectangle
//       of an earlier screenshot: found when every pixel is the same, or
//       with "differs" when one is not
//
// Exit status: 0 found; 1 not (yet); 2 the screen cannot be read or the
// request is wrong.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "demo_art.h"
#include "demo_world.h"
#include "platform/font.h"
#include "platform/forms.h"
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
  Pixel At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  explicit Picture(const Surface& s) : width(s.Width()), height(s.Height()) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(s.GetPixel(x, y) & 0xFFFFFF);
  }
  Pixel At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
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
      {"grass", demo::kGrass},   {"path", demo::kPath},           {"wall", demo::kWall},
      {"water", demo::kWater},   {"roof", demo::kRoof},           {"floor", demo::kFloor},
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

// The contrast of two colours as the accessibility guidelines measure it
// (1 the same, 21 black on white).
double Luminance(Pixel p) {
  auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(platform::PixelRed(p)) + 0.7152 * channel(platform::PixelGreen(p)) +
         0.0722 * channel(platform::PixelBlue(p));
}
double Contrast(Pixel a, Pixel b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text written on a plain strip of the bottom bar (at (bx, by) on the
// screen): how many of the strip's pixels stand out from its colour by
// `least` or more, and how many differ from the strip at all.
struct StripText {
  int readable = 0, ink = 0;
};
StripText TextOnStrip(const Screen& screen, int bx, int by, const platform::Rect& strip, Pixel colour, double least) {
  StripText t;
  for (int y = strip.Top; y < strip.Bottom; ++y)
    for (int x = strip.Left; x < strip.Right; ++x) {
      const Pixel p = screen.At(bx + x, by + y);
      if (p == colour) continue;
      ++t.ink;
      if (Contrast(p, colour) >= least) ++t.readable;
    }
  return t;
}

// Whether the 32 x 64 cell `column` of sprite row `row` shows at some place
// of the screen: its drawn pixels exactly, the see-through ones anything.
bool ShowsSprite(const Screen& screen, const Surface& sheet, int row, int column) {
  const Pixel key = sheet.GetPixel(0, 0) & 0xFFFFFF;
  std::vector<std::pair<int, int>> drawn;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x)
      if ((sheet.GetPixel(column * 32 + x, row * 64 + y) & 0xFFFFFF) != key) drawn.emplace_back(x, y);
  if (drawn.empty()) return false;
  auto at = [&](int x, int y) { return sheet.GetPixel(column * 32 + x, row * 64 + y) & 0xFFFFFF; };
  const auto [fx, fy] = drawn.front();
  const Pixel first = at(fx, fy);
  for (int y = 0; y + 64 <= screen.height; ++y)
    for (int x = 0; x + 32 <= screen.width; ++x) {
      if (screen.At(x + fx, y + fy) != first) continue;
      bool all = true;
      for (const auto& [px, py] : drawn) {
        if (screen.At(x + px, y + py) != at(px, py)) {
          all = false;
          break;
        }
      }
      if (all) return true;
    }
  return false;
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
  if (what == "selection" && argc == 8) {
    const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
    const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    const bool none = std::string(argv[7]) == "none";
    const int wanted = none ? 0 : std::atoi(argv[7]);
    if (w <= 0 || h <= 0 || (!none && wanted <= 0)) {
      std::fprintf(stderr, "demo_world_check: cannot read the selection's rectangle or count\n");
      return 2;
    }
    const Pixel highlight = platform::PixelFromRgb(platform::kHighlightColour);
    int seen = 0;
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) seen += shot.GetPixel(x, y) == highlight ? 1 : 0;
    std::printf("demo_world_check: selection %d pixels\n", seen);
    return none ? (seen == 0 ? 0 : 1) : (seen >= wanted ? 0 : 1);
  }
  if (what == "region" && argc == 9) {
    const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
    const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    const std::string want = argv[7];
    std::string problem;
    const std::optional<Surface> loaded = platform::TryLoadPicture(argv[8], &problem);
    if (!loaded) {
      std::fprintf(stderr, "demo_world_check: %s\n", problem.c_str());
      return 2;
    }
    const Surface& reference = *loaded;
    if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + w > std::min(width, reference.Width()) ||
        y0 + h > std::min(height, reference.Height()) || (want != "same" && want != "differs")) {
      std::fprintf(stderr, "demo_world_check: cannot compare that rectangle\n");
      return 2;
    }
    int differing = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        differing += shot.GetPixel(x, y) != (reference.GetPixel(x, y) & 0xFFFFFF) ? 1 : 0;
    std::printf("demo_world_check: region %d pixels differ from %s\n", differing, argv[8]);
    return (want == "same") == (differing == 0) ? 0 : 1;
  }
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
    const platform::Rect buttons[] = {
        platform::Rect::FromSize(432, 40, 104, 24), platform::Rect::FromSize(432, 72, 104, 24),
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
    if (argc > 3 && std::string(argv[3]) == "chatline") {
      const StripText t = TextOnStrip(screen, bx, by, demo::ChatLineStrip(), demo::kChatLineStrip, 4.5);
      std::printf("demo_world_check: chat line: %d pixels of text, %d of them readable\n", t.ink, t.readable);
      return t.readable >= 20 ? 0 : 1;
    }
    if (argc > 3 && std::string(argv[3]) == "status") {
      // Whatever the window writes on the bar's lower edge, beside the
      // statistics, must lie on the status strip.
      const platform::Rect strip = demo::StatusStrip();
      int outside = 0;
      for (int y = 108; y < bar.height; ++y)
        for (int x = 560; x < bar.width; ++x) {
          const bool on = x >= strip.Left && x < strip.Right && y >= strip.Top && y < strip.Bottom;
          if (!on && screen.At(bx + x, by + y) != bar.At(x, y)) ++outside;
        }
      const StripText t = TextOnStrip(screen, bx, by, strip, demo::kStatusStrip, 4.5);
      std::printf("demo_world_check: status line: %d pixels of text, %d of them readable, %d off its strip\n", t.ink,
                  t.readable, outside);
      return t.readable >= 20 && outside == 0 ? 0 : 1;
    }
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
  if (what == "sprite" && argc == 4) {
    const int row = std::atoi(argv[3]);
    const Surface sheet = demo::SpriteSheet();
    if (row < 0 || row >= demo::kSpriteRows) {
      std::fprintf(stderr, "demo_world_check: no sprite row %s\n", argv[3]);
      return 2;
    }
    // The preview shows the figure facing down, standing (column 4) or
    // stepping (column 3).
    const bool shown = ShowsSprite(screen, sheet, row, 3) || ShowsSprite(screen, sheet, row, 4);
    std::printf("demo_world_check: sprite row %d %s\n", row, shown ? "shown" : "not shown");
    return shown ? 0 : 1;
  }
  if (what == "shopclass" && argc == 4) {
    int x = 0, y = 0;
    if (!FindBlock(shot, demo::kShopPanel, x, y)) {
      std::printf("demo_world_check: no shop picture on the screen\n");
      return 1;
    }
    // The picture's corner (its panel starts inside a 5-pixel frame, under
    // a 26-pixel title strip); the class's label at (616, 162) of it, in
    // black Tahoma of 11 pixels to the em.
    const int ox = x - 3, oy = y - 24;
    const platform::Rect line = platform::Rect::FromSize(612, 158, 105, 20);
    Surface picture;
    for (demo::Picture& p : demo::ThemePictures())
      if (p.path.size() >= 12 && p.path.compare(p.path.size() - 12, 12, "/magasin.png") == 0)
        picture = std::move(p.picture);
    if (picture.Width() == 0) return 2;
    auto dark = [](Pixel p) { return Luminance(p) < 0.12; };
    // The ink of the line on the screen, where the picture has none.
    std::vector<char> seen(static_cast<size_t>(line.Width() * line.Height()), 0);
    int seenInk = 0;
    for (int ly = 0; ly < line.Height(); ++ly)
      for (int lx = 0; lx < line.Width(); ++lx) {
        const int px = line.Left + lx, py = line.Top + ly;
        if (ox + px < 0 || oy + py < 0 || ox + px >= width || oy + py >= height) return 1;
        const bool ink = dark(screen.At(ox + px, oy + py)) && !dark(picture.GetPixel(px, py) & 0xFFFFFF);
        seen[static_cast<size_t>(ly * line.Width() + lx)] = ink ? 1 : 0;
        seenInk += ink ? 1 : 0;
      }
    // The same text drawn on the picture, at the best of a few places
    // around the label's: the share of ink both have.
    const auto font = platform::Font::Get("Tahoma", -11, false);
    double best = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        Surface drawn(line.Width(), line.Height());
        for (int ly = 0; ly < line.Height(); ++ly)
          for (int lx = 0; lx < line.Width(); ++lx)
            drawn.SetPixel(lx, ly, picture.GetPixel(line.Left + lx, line.Top + ly));
        font->Draw(drawn, 616 - line.Left + dx, 162 - line.Top + dy, argv[3], platform::Color(0, 0, 0), drawn.Bounds());
        int both = 0, either = 0;
        for (int ly = 0; ly < line.Height(); ++ly)
          for (int lx = 0; lx < line.Width(); ++lx) {
            const bool want = dark(drawn.GetPixel(lx, ly) & 0xFFFFFF) &&
                              !dark(picture.GetPixel(line.Left + lx, line.Top + ly) & 0xFFFFFF);
            const bool got = seen[static_cast<size_t>(ly * line.Width() + lx)] != 0;
            both += want && got ? 1 : 0;
            either += want || got ? 1 : 0;
          }
        if (either > 0) best = std::max(best, static_cast<double>(both) / either);
      }
    std::printf("demo_world_check: the shop's class line matches \"%s\" at %.2f (%d pixels of ink)\n", argv[3], best,
                seenInk);
    return best >= 0.8 ? 0 : 1;
  }
  Pixel colour = 0;
  if (what == "chooser") colour = demo::kChooserPanel;
  else if (what == "newchar") colour = demo::kNewCharPanel;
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
