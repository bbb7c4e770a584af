/*
 * Copies the root window into client memory with one XGetImage call, then repacks each pixel by
 * the image's own channel masks, so displays of other depths give the same 8-bit layout. The
 * connection lasts for one call, and both failure returns leave the caller's pixels and size
 * untouched.
 */
#include "screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {
namespace {

// Counts the zero bits below the mask: 0xF800 gives 11. An empty mask gives 0 instead of looping
// forever.
int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// A colour channel of `max` levels scaled to 0..255.
uint32_t Scale(unsigned long value, unsigned long max) {
  // An empty mask makes a channel of no levels, which reads as 0 and must not reach the division.
  if (max == 0) return 0;
  // Adding half of max rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132.
  return static_cast<uint32_t>(max == 255 ? value : (value * 255 + max / 2) / max);
}

}  // namespace

bool GrabRootWindow(std::vector<uint32_t>& pixels, int& width, int& height, std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = "cannot open the X display";
    return false;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    error = "cannot read the root window";
    XCloseDisplay(display);
    return false;
  }
  width = attributes.width;
  height = attributes.height;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const int rs = ShiftOf(image->red_mask), gs = ShiftOf(image->green_mask), bs = ShiftOf(image->blue_mask);
  const unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs, bm = image->blue_mask >> bs;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long v = XGetPixel(image, x, y);
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          (Scale((v >> rs) & rm, rm) << 16) | (Scale((v >> gs) & gm, gm) << 8) | Scale((v >> bs) & bm, bm);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return true;
}

}  // namespace e2e
