// Reads the X screen while KavrenGame shows its server chooser and checks
// the chooser by its pixels: the window is found by the OK button the
// generated login picture draws, then the online label must show green text
// and the offline label must show no red text.
//
//   startup_screen_check OUTPUT_PNG
//
// Exit status: 0 the chooser shows the server online; 1 not (yet); 2 the
// screen cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/image.h"
#include "screen_grab.h"
#include "folder/fixture_folder.h"

namespace {

using platform::Pixel;

struct Box {
  int x, y, width, height;
};

// Layout of the chooser window (client pixels), as the window builds it.
constexpr Box kOkButton{111, 92, 81, 26};
constexpr Box kStatusLine{16, 28, 271, 18};  // lab_ON and lab_off
constexpr Box kInfoLine{12, 52, 279, 34};

bool Near(Pixel a, Pixel b, int tolerance) {
  auto diff = [](int u, int v) { return u > v ? u - v : v - u; };
  return diff(platform::PixelRed(a), platform::PixelRed(b)) <= tolerance &&
         diff(platform::PixelGreen(a), platform::PixelGreen(b)) <= tolerance &&
         diff(platform::PixelBlue(a), platform::PixelBlue(b)) <= tolerance;
}

bool Green(Pixel p) {
  return platform::PixelGreen(p) > 120 && platform::PixelRed(p) < 90 && platform::PixelBlue(p) < 90;
}
bool Red(Pixel p) { return platform::PixelRed(p) > 150 && platform::PixelGreen(p) < 80 && platform::PixelBlue(p) < 80; }
bool Dark(Pixel p) { return platform::PixelRed(p) < 90 && platform::PixelGreen(p) < 90 && platform::PixelBlue(p) < 90; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_PNG\n", argv[0]);
    return 2;
  }
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string error;
  if (!e2e::GrabRootWindow(pixels, width, height, error)) {
    std::fprintf(stderr, "startup_screen_check: %s\n", error.c_str());
    return 2;
  }
  platform::Surface screen(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) screen.SetPixel(x, y, pixels[static_cast<size_t>(y) * width + x]);
  platform::SavePicturePng(screen, argv[1]);

  // The button's inner face is a block of one colour; the window is found
  // from its top-left corner (the translucency may blend it a little).
  const Pixel face = platform::MakePixel(230, 190, 70);
  int originX = -1, originY = -1;
  for (int y = 0; y + kOkButton.height <= height && originX < 0; ++y) {
    for (int x = 0; x + kOkButton.width <= width; ++x) {
      if (!Near(screen.GetPixel(x, y), face, 40)) continue;
      // The face's top rows (above its caption) must match all along.
      bool block = true;
      for (int dy = 0; dy < 3 && block; ++dy)
        for (int dx = 0; dx < 75 && block; dx += 5) block = Near(screen.GetPixel(x + dx, y + dy), face, 40);
      if (!block) continue;
      originX = x - (kOkButton.x + 2);
      originY = y - (kOkButton.y + 2);
      break;
    }
  }
  if (originX < 0) {
    std::printf("startup_screen_check: the chooser is not on the screen\n");
    return 1;
  }
  auto count = [&](const Box& box, bool (*test)(Pixel)) {
    int n = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) n += test(screen.GetPixel(originX + x, originY + y)) ? 1 : 0;
    return n;
  };
  const int green = count(kStatusLine, Green);
  const int red = count(kStatusLine, Red);
  const int dark = count(kInfoLine, Dark);
  const Pixel panel = screen.GetPixel(originX + 150, originY + 20);
  std::printf(
      "startup_screen_check: chooser at (%d, %d); status line: %d green, %d red pixels; "
      "information line: %d dark pixels; panel #%06X\n",
      originX, originY, green, red, dark, panel & 0xFFFFFFu);
  const bool online = green >= 20 && red == 0 && dark >= 20 && Near(panel, testsupport::kChooserPanel, 40);
  return online ? 0 : 1;
}
