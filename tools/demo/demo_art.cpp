/*
 * Paints sheets of tiles, figures, items and effects, pictures of windows and one cursor, purely
 * from code. Small primitives that set pixels, boxes, ellipses and lines sit at the bottom. The
 * cell painters above them take the top-left corner of their cell, and each sheet function fills a
 * surface with the key colour and runs a painter over its grid. The window builders stack frames,
 * wells, buttons and captions in the same way, and ThemePictures pairs their results with paths.
 * Later strokes cover earlier ones, so order inside a painter matters. Textures come from a hash
 * of position and seed, so they repeat exactly on every run.
 */
#include "demo_art.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "demo_world.h"
#include "folder/icon_file.h"
#include "platform/font.h"
#include "platform/text.h"
#include "service_windows/frmsprites.h"
#include "windows/frmMainMenu.h"
#include "windows/frmNewChar.h"

namespace demo {
namespace {

using platform::Color;
using platform::Pixel;
using platform::Rect;
using platform::Surface;

constexpr Color kKey(0, 0, 0);  // the see-through colour of every sheet (its top-left pixel)
// Side of a map cell in pixels. Figures use cells one kCell wide and 64 high, and the spell sheet
// has a cell size of its own.
constexpr int32_t kCell = 32;

// --- Drawing helpers --------------------------------------------------------------

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  // Multiplication binds tighter than ^, so each input is scaled by its own odd constant before
  // the three are joined. The arithmetic is unsigned and wraps, which is well defined, so a
  // negative x such as the wall's column -1 is a valid input.
  uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
  // The shifts fold the high bits down into the low ones. Callers take small remainders of the
  // result, which would show regular patterns if the low bits were poorly mixed.
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// The floor is 6 rather than 0 so that no colour that passes through here can equal the black key.
// Shade, Mix and Hsv all end in this call: Shade of (12, 14, 40) by -50 gives (6, 6, 6), which is
// still opaque on a sheet.
uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 6, 255)); }
Color Shade(Color c, int32_t d) { return Color(Clamp(c.R + d), Clamp(c.G + d), Clamp(c.B + d)); }
Color Mix(Color a, Color b, int32_t percentB) {
  // Moves percentB hundredths of the way from u to v: from 40 to 120 at 50 percent is 40 + 80 * 50
  // / 100 = 80. At 0 it gives u and at 100 it gives v, apart from the floor in Clamp.
  auto m = [percentB](int32_t u, int32_t v) { return Clamp(u + (v - u) * percentB / 100); };
  return Color(m(a.R, b.R), m(a.G, b.G), m(a.B, b.B));
}

// Drops pixels outside the surface, so painters may run over its edge. It knows nothing of cells:
// a stroke that leaves its own cell but stays on the sheet marks the neighbouring cell.
void Put(Surface& s, int32_t x, int32_t y, Color c) {
  if (x >= 0 && y >= 0 && x < s.Width() && y < s.Height()) s.SetPixel(x, y, c.ToPixel());
}
void Box(Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, Color c) { s.FillRect(Rect::FromSize(x, y, w, h), c); }
void Ellipse(Surface& s, int32_t cx, int32_t cy, int32_t rx, int32_t ry, Color c) {
  for (int32_t y = -ry; y <= ry; ++y) {
    for (int32_t x = -rx; x <= rx; ++x) {
      // The ellipse equation multiplied out to avoid division, so a radius of 0 works and gives a
      // line or a single pixel. A shape spans 2 * r + 1 pixels. The products are 32-bit: with
      // equal radii the sum at a corner reaches 2 * r^4, which fits up to a radius of 181.
      if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) Put(s, cx + x, cy + y, c);
    }
  }
}
void Disc(Surface& s, int32_t cx, int32_t cy, int32_t r, Color c) { Ellipse(s, cx, cy, r, r, c); }
void Line(Surface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color c, int32_t width = 1) {
  // One step per pixel along the longer axis leaves no gaps. When both ends coincide steps is 0,
  // the loop still runs once, and the tests below avoid dividing by zero, so a dot is drawn.
  const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int32_t i = 0; i <= steps; ++i) {
    const int32_t x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
    const int32_t y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
    // Stamps a square around the point. For an even width the extra pixel falls to the left and
    // top: width 2 covers x - 1 and x, width 3 covers x - 1 to x + 1.
    Box(s, x - width / 2, y - width / 2, width, width, c);
  }
}
// A surface of pixels around `base`, each a little lighter or darker.
void Noise(Surface& s, int32_t x0, int32_t y0, int32_t w, int32_t h, Color base, int32_t spread, uint32_t seed) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The remainder lies in 0 to 2 * spread, so d lies in -spread to spread: a spread of 10
      // takes the hash modulo 21 and subtracts 10. The hash gets x and y relative to the area, so
      // the same seed gives the same grain wherever the area is placed.
      const int32_t d = static_cast<int32_t>(Hash(x, y, seed) % static_cast<uint32_t>(2 * spread + 1)) - spread;
      Put(s, x0 + x, y0 + y, Shade(base, d));
    }
  }
}
// A raised (or sunken) rectangle's edges.
void Bevel(Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, Color face, bool raised = true) {
  // A sunken edge is the same drawing with the tones swapped: the top and left become darker than
  // the face, the bottom and right lighter.
  const Color light = Shade(face, raised ? 50 : -50);
  const Color dark = Shade(face, raised ? -60 : 40);
  Box(s, x, y, w, 2, light);
  Box(s, x, y, 2, h, light);
  // Drawn after the light edges, so the second pair of edges owns the top-right and bottom-left
  // corners where the strips overlap.
  Box(s, x, y + h - 2, w, 2, dark);
  Box(s, x + w - 2, y, 2, h, dark);
}

// Takes the hue in degrees and saturation and value in percent. Hue 120 with 70 and 90 gives v =
// 0.9, c = 0.63 and m = 0.27, so the channels become 68, 229 and 68.
Color Hsv(int32_t hue, int32_t sat, int32_t val) {
  // The % operator keeps the sign of its left side, so 360 is added before the second remainder:
  // -30 becomes 330. Callers can pass large products such as picture * 53 without wrapping them
  // first.
  hue = ((hue % 360) + 360) % 360;
  const double s = sat / 100.0, v = val / 100.0;
  // c is the range between the strongest and weakest channel, x the middle channel, which rises
  // and falls across each 60 degree sector, and m the grey amount added to all three.
  const double c = v * s, x = c * (1 - std::fabs(std::fmod(hue / 60.0, 2) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  // The comma joins two assignments into the single statement that each branch governs. A
  // semicolon in its place would break the else chain.
  if (hue < 60) r = c, g = x;
  else if (hue < 120) r = x, g = c;
  else if (hue < 180) g = c, b = x;
  else if (hue < 240) g = x, b = c;
  else if (hue < 300) r = x, b = c;
  else r = c, b = x;
  return Color(Clamp(static_cast<int32_t>((r + m) * 255)), Clamp(static_cast<int32_t>((g + m) * 255)),
               Clamp(static_cast<int32_t>((b + m) * 255)));
}

// Text (UTF-8) in an area: centred, or from its left edge. A machine
// without fonts gets the picture without it.
void Text(Surface& s, const Rect& area, std::string_view utf8, int32_t height, Color colour, bool centred = true,
          bool bold = true) {
  // The conversion and the font lookup are inside the try as well, so a FontError from any of the
  // steps leaves the picture without this text. Other exceptions pass through to the caller.
  try {
    const std::string text = platform::Utf8ToWin1252(std::string(utf8));
    const auto font = platform::Font::Get("Tahoma", height, bold);
    // For text wider than the area the difference is negative, so a centred caption starts left of
    // the area and overhangs both sides. The area goes along to Draw as well. Vertical centring
    // below applies to left-aligned text too.
    const int32_t x = centred ? area.Left + (area.Width() - font->TextWidth(text)) / 2 : area.Left;
    const int32_t y = area.Top + (area.Height() - font->TextHeight(text)) / 2;
    font->Draw(s, x, y, text, colour, area);
  } catch (const platform::FontError&) {
  }
}

// Text ending at the right edge of its area, from its top, in the font of
// the labels beside it (Tahoma of 11 pixels to the em, as 8.25 points are).
void TextRight(Surface& s, const Rect& area, std::string_view utf8, Color colour) {
  try {
    const std::string text = platform::Utf8ToWin1252(std::string(utf8));
    const auto font = platform::Font::Get("Tahoma", -11, false);
    // The text is measured first and its width taken from the right edge, so captions of different
    // lengths end in one column. Unlike Text, this one starts at the top of the area and does not
    // centre vertically.
    font->Draw(s, area.Right - font->TextWidth(text), area.Top, text, colour, area);
  } catch (const platform::FontError&) {
  }
}

// --- Window parts ---------------------------------------------------------------------

constexpr Color kWood(92, 62, 38);
constexpr Color kGilt(214, 170, 70);
constexpr Color kInk(48, 34, 20);
constexpr Color kParchment(232, 220, 188);
constexpr Color kButtonFace(176, 120, 54);

// A button under a click zone: raised, its caption centred.
void Button(Surface& s, const Rect& r, std::string_view caption, int32_t height = 12) {
  // Empty areas are skipped here, before the gradient and the caption height are worked out from
  // the size.
  if (r.Width() <= 0 || r.Height() <= 0) return;
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    // One strip per row, running from 30 lighter than the face at the top to nearly 30 darker at
    // the bottom. In a button 24 high, row 12 gives 50 percent, which is the face colour itself.
    Box(s, r.Left, y, r.Width(), 1,
        Mix(Shade(kButtonFace, 30), Shade(kButtonFace, -30), (y - r.Top) * 100 / std::max(1, r.Height())));
  }
  // Follows the gradient because its rows span the full width and would cover the edges.
  Bevel(s, r.Left, r.Top, r.Width(), r.Height(), kButtonFace);
  // Limits the caption to 2 pixels less than the button: in a zone 13 high a request for 12
  // becomes 11, while 10 stays as it is.
  Text(s, r, caption, std::min(height, r.Height() - 2), Color(255, 246, 220));
}
// A small square icon button (close, collapse, menu).
void IconButton(Surface& s, const Rect& r, char kind) {
  Box(s, r.Left, r.Top, r.Width(), r.Height(), Color(120, 40, 30));
  Bevel(s, r.Left, r.Top, r.Width(), r.Height(), Color(150, 60, 40));
  const int32_t cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  // Half the smaller side less 3 keeps the sign clear of the bevel, with 3 as the least size. A 21
  // by 21 button gives 10 - 3 = 7, so the sign spans about 15 pixels.
  const int32_t k = std::max(3, std::min(r.Width(), r.Height()) / 2 - 3);
  const Color ink(255, 240, 220);
  // The kind is the character that the sign resembles: a cross, a bar near the foot, three stacked
  // bars or one bar in the middle. Any other character leaves the face blank.
  if (kind == 'x') {
    Line(s, cx - k, cy - k, cx + k, cy + k, ink, 2);
    Line(s, cx - k, cy + k, cx + k, cy - k, ink, 2);
  } else if (kind == '_') {
    Box(s, cx - k, cy + k - 2, 2 * k + 1, 2, ink);
  } else if (kind == '=') {
    for (int32_t i = -1; i <= 1; ++i) Box(s, cx - k, cy + i * 4 - 1, 2 * k + 1, 2, ink);
  } else if (kind == '-') {
    Box(s, cx - k, cy - 1, 2 * k + 1, 2, ink);
  }
}
// A framed panel: parchment inside a wooden frame.
void Panel(Surface& s, const Rect& r, Color inside) {
  Noise(s, r.Left, r.Top, r.Width(), r.Height(), kWood, 8, 11);
  Bevel(s, r.Left, r.Top, r.Width(), r.Height(), kWood);
  // Leaves one dark pixel between the frame and the inside: this box starts 4 pixels in and the
  // next one 5 pixels in, covering all but its rim. The free area of a panel is therefore 10
  // pixels smaller than r both ways.
  Box(s, r.Left + 4, r.Top + 4, r.Width() - 8, r.Height() - 8, Shade(kWood, -40));
  Box(s, r.Left + 5, r.Top + 5, r.Width() - 10, r.Height() - 10, inside);
}
// A picture of a window: wood frame, plain panel, a title strip.
Surface Window(int32_t w, int32_t h, Color inside, std::string_view title, int32_t stripHeight = 26) {
  Surface s(w, h);
  Panel(s, Rect::FromSize(0, 0, w, h), inside);
  // A strip height of 0 leaves the panel whole and ignores the title, which is how windows without
  // a heading are made. Otherwise the strip runs the full width over the top of the frame, and
  // window buttons are painted on it afterwards.
  if (stripHeight > 0) {
    Noise(s, 0, 0, w, stripHeight, Shade(kWood, -10), 6, 12);
    Box(s, 0, stripHeight - 2, w, 2, Shade(kWood, -50));
    Text(s, Rect::FromSize(8, 0, w - 16, stripHeight), title, 13, kGilt, false);
  }
  return s;
}
Rect Tw(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Converts twips to the nearest pixel at 15 twips each, with halves rounded up for the
  // non-negative values used here: 195 gives 405 / 30 = 13, and 1330 gives 2675 / 30 = 89.
  // Position and size are rounded separately, so the right edge is the rounded left plus the
  // rounded width.
  auto t = [](int32_t v) { return (v * 2 + 15) / 30; };
  return Rect::FromSize(t(left), t(top), t(width), t(height));
}
Rect R(int32_t l, int32_t t, int32_t w, int32_t h) { return Rect::FromSize(l, t, w, h); }
// A sunken well where a control or a picture box stands.
void Well(Surface& s, const Rect& r, Color inside) {
  // The dark rim lies 2 pixels outside r, so the inside matches the control's area exactly. Wells
  // side by side need room for both rims.
  Box(s, r.Left - 2, r.Top - 2, r.Width() + 4, r.Height() + 4, Shade(kWood, -50));
  Box(s, r.Left, r.Top, r.Width(), r.Height(), inside);
}

// --- Landscape cells ---------------------------------------------------------------------

void Grass(Surface& s, int32_t x0, int32_t y0, Color base, uint32_t seed) {
  Noise(s, x0, y0, kCell, kCell, base, 10, seed);
  for (int32_t i = 0; i < 14; ++i) {
    // The ranges keep the blades within the cell. x is 0 to 30 and the tip is one to the right, so
    // at most 31. y is 2 to 30 and the tip is two higher, so at least 0. The second hash argument
    // differs for x and y to make the two independent.
    const int32_t x = static_cast<int32_t>(Hash(i, 1, seed) % 31), y = static_cast<int32_t>(Hash(i, 2, seed) % 29) + 2;
    Line(s, x0 + x, y0 + y, x0 + x + 1, y0 + y - 2, Shade(base, 35));
  }
}

// Paints no ground, so the key colour around the tree lets whatever lies under it show. The trunk
// comes first and the crown covers its top, then the lighter clumps go on from dark to bright.
void DrawTree(Surface& s, int32_t x0, int32_t y0) {
  Box(s, x0 + 13, y0 + 20, 6, 11, Color(96, 64, 36));
  Box(s, x0 + 13, y0 + 20, 2, 11, Color(120, 84, 50));
  Disc(s, x0 + 16, y0 + 13, 12, Color(30, 92, 40));
  Disc(s, x0 + 10, y0 + 16, 7, Color(34, 100, 44));
  Disc(s, x0 + 22, y0 + 16, 7, Color(34, 100, 44));
  Disc(s, x0 + 14, y0 + 10, 6, Color(52, 130, 58));
  Disc(s, x0 + 19, y0 + 8, 3, Color(80, 160, 80));
}

// Paints one landscape cell of the first tile sheet. Ground kinds fill the whole cell. Objects
// such as the tree, door, flowers, rock, bush and sign, and the ripples, leave the key colour
// around them and so work as layers over ground. A number without a case stays entirely
// see-through.
void DrawCell(Surface& s, int32_t cell, int32_t x0, int32_t y0) {
  switch (cell) {
    case kGrass: Grass(s, x0, y0, Color(76, 146, 64), 1); break;
    case kForest: {
      Grass(s, x0, y0, Color(44, 92, 46), 2);
      for (int32_t i = 0; i < 6; ++i) {
        // Centres fall 3 to 28 pixels into the cell, so ellipses with a radius of 2 stay inside
        // it. The numbers 3 and 4 in the hash calls keep these series apart from others that share
        // a seed.
        Ellipse(s, x0 + 3 + static_cast<int32_t>(Hash(i, 3, 2) % 26), y0 + 3 + static_cast<int32_t>(Hash(i, 4, 2) % 26),
                2, 1, Color(120, 84, 40));
      }
      break;
    }
    case kPath: {
      Noise(s, x0, y0, kCell, kCell, Color(184, 148, 96), 12, 3);
      for (int32_t i = 0; i < 7; ++i) {
        Disc(s, x0 + 3 + static_cast<int32_t>(Hash(i, 5, 3) % 26), y0 + 3 + static_cast<int32_t>(Hash(i, 6, 3) % 26), 1,
             Color(140, 120, 100));
      }
      break;
    }
    case kSand: Noise(s, x0, y0, kCell, kCell, Color(222, 202, 146), 10, 4); break;
    case kWall: {
      Box(s, x0, y0, kCell, kCell, Color(88, 88, 98));
      for (int32_t row = 0; row < 4; ++row) {
        // Odd courses move by half a stone, which gives the running bond. Stones are 14 by 6 in a
        // pitch of 16 by 8, and the base colour filled above shows between them as mortar.
        const int32_t shift = row % 2 == 0 ? 0 : 8;
        // Starts at -1 so that shifted courses have a stone at the left edge: there bx is x0 - 7
        // and the part from x0 to x0 + 6 shows. In unshifted courses that column falls entirely
        // outside and its loops do not run.
        for (int32_t col = -1; col < 2; ++col) {
          const int32_t bx = x0 + shift + col * 16 + 1, by = y0 + row * 8 + 1;
          const Color stone = Shade(Color(142, 142, 152), static_cast<int32_t>(Hash(col, row, 5) % 30) - 15);
          for (int32_t y = by; y < by + 6; ++y) {
            // The limits cut the stone at the cell's own sides. Put alone would not do this, since
            // it checks the surface and the next cell of the sheet lies right beside this one.
            for (int32_t x = std::max(bx, x0); x < std::min(bx + 14, x0 + kCell); ++x) Put(s, x, y, stone);
          }
          for (int32_t x = std::max(bx, x0); x < std::min(bx + 14, x0 + kCell); ++x) Put(s, x, by, Shade(stone, 30));
        }
      }
      break;
    }
    case kWater: {
      Noise(s, x0, y0, kCell, kCell, Color(46, 96, 186), 6, 6);
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t y = y0 + 4 + i * 8, x = x0 + static_cast<int32_t>(Hash(i, 7, 6) % 16);
        Line(s, x, y, x + 10, y, Color(110, 160, 230));
      }
      break;
    }
    case kRipple:
    case kRipple2: {
      // Both ripple cells share one drawing. With phase 4 every ripple moves 4 right and 2 down:
      // the starts at x 4, 13, 4 become 8, 17, 8 and the rows 6, 16, 26 become 8, 18, 28.
      const int32_t phase = cell == kRipple ? 0 : 4;
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t y = y0 + 6 + i * 10 + phase / 2, x = x0 + 4 + (i * 9 + phase) % 18;
        Line(s, x, y, x + 6, y, Color(200, 226, 255));
        Put(s, x + 7, y - 1, Color(200, 226, 255));
      }
      break;
    }
    case kTree: DrawTree(s, x0, y0); break;
    case kRoof:
    case kRidge: {
      Box(s, x0, y0, kCell, kCell, Color(120, 36, 30));
      for (int32_t row = 0; row < 4; ++row) {
        for (int32_t col = 0; col < 5; ++col) {
          // Every second row is shifted by half a tile of 8 pixels, so the round ends overlap like
          // scales. The fifth column fills the right side of the unshifted rows.
          const int32_t cx = x0 + col * 8 + (row % 2 == 0 ? 0 : 4), cy = y0 + row * 8 + 4;
          Ellipse(s, cx, cy, 4, 4, Shade(Color(176, 58, 44), static_cast<int32_t>(Hash(col, row, 7) % 20) - 10));
        }
        Box(s, x0, y0 + row * 8, kCell, 1, Color(96, 28, 24));
      }
      // Clipped back into the cell: the scallops spill over its sides.
      if (cell == kRidge) {
        // The ridge is the roof cell with a beam over it: rows 12 to 19 dark, with a light band on
        // rows 13 and 14. It has to follow the tiles or they would cover it.
        Box(s, x0, y0 + 12, kCell, 8, Color(96, 40, 32));
        Box(s, x0, y0 + 13, kCell, 2, Color(150, 70, 56));
      }
      break;
    }
    case kFloor: {
      Box(s, x0, y0, kCell, kCell, Color(150, 104, 62));
      for (int32_t p = 0; p < 4; ++p) {
        // Planks are 7 wide in a pitch of 8, so one column of the base colour remains as the gap.
        // Odd planks are 10 lighter, and the seed changes with p to give each its own grain.
        Noise(s, x0 + p * 8, y0, 7, kCell, Shade(Color(158, 110, 66), (p % 2) * 10), 6, 8 + static_cast<uint32_t>(p));
        // One nail per plank, stepping down 7 rows from one plank to the next: rows 4, 11, 18 and
        // 25.
        Put(s, x0 + p * 8 + 3, y0 + 4 + p * 7, Color(100, 66, 36));
      }
      break;
    }
    case kThreshold: Noise(s, x0, y0, kCell, kCell, Color(112, 78, 46), 8, 9); break;
    case kDoor: {
      Box(s, x0 + 4, y0 + 2, 24, 30, Color(70, 44, 24));
      // Planks 6 wide start at 6, 13 and 20, leaving a dark line between them from the frame box
      // below. The iron bands and the knob follow so that they lie on the wood.
      for (int32_t p = 0; p < 3; ++p)
        Noise(s, x0 + 6 + p * 7, y0 + 4, 6, 28, Color(132, 86, 44), 8, 10 + static_cast<uint32_t>(p));
      Box(s, x0 + 5, y0 + 10, 22, 2, Color(60, 60, 66));
      Box(s, x0 + 5, y0 + 24, 22, 2, Color(60, 60, 66));
      Disc(s, x0 + 23, y0 + 18, 2, Color(220, 190, 80));
      break;
    }
    case kFlowers: {
      const Color petals[] = {Color(230, 60, 70), Color(250, 220, 70), Color(245, 245, 245), Color(180, 90, 220)};
      for (int32_t i = 0; i < 6; ++i) {
        const int32_t x = x0 + 4 + static_cast<int32_t>(Hash(i, 8, 10) % 24),
                      y = y0 + 4 + static_cast<int32_t>(Hash(i, 9, 10) % 22);
        Line(s, x, y + 2, x, y + 5, Color(40, 110, 40));
        // There are six flowers and four colours, so the index wraps and the first two colours
        // appear twice. The stem goes under the petals and the yellow centre over them.
        Disc(s, x, y, 2, petals[i % 4]);
        Put(s, x, y, Color(250, 200, 60));
      }
      break;
    }
    case kRock: {
      Ellipse(s, x0 + 16, y0 + 19, 12, 9, Color(96, 96, 100));
      Ellipse(s, x0 + 14, y0 + 17, 9, 6, Color(136, 136, 140));
      Ellipse(s, x0 + 11, y0 + 15, 3, 2, Color(180, 180, 186));
      break;
    }
    case kBush: {
      Disc(s, x0 + 10, y0 + 19, 8, Color(36, 110, 46));
      Disc(s, x0 + 21, y0 + 19, 8, Color(36, 110, 46));
      Disc(s, x0 + 16, y0 + 13, 8, Color(48, 128, 56));
      Disc(s, x0 + 13, y0 + 11, 3, Color(90, 170, 90));
      break;
    }
    case kSign: {
      Box(s, x0 + 14, y0 + 14, 4, 17, Color(100, 70, 40));
      Box(s, x0 + 3, y0 + 4, 26, 12, Color(150, 108, 60));
      Bevel(s, x0 + 3, y0 + 4, 26, 12, Color(150, 108, 60));
      Line(s, x0 + 7, y0 + 9, x0 + 24, y0 + 9, Color(70, 44, 24));
      Line(s, x0 + 7, y0 + 12, x0 + 20, y0 + 12, Color(70, 44, 24));
      break;
    }
    default: break;
  }
}

// The overlay sheet: the speech bubble's frame, the snowflake, the night.
void DrawOverlayCell(Surface& s, int32_t cell, int32_t x0, int32_t y0) {
  const Color fill(28, 36, 70), rim(210, 220, 245);
  switch (cell) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 15:
    case 16:
    case 17:
    case 19: {
      Box(s, x0, y0, kCell, kCell, fill);
      // The cells form a box that can be stretched: 1 to 4 are the corners, 5 the middle, and 16,
      // 15, 19 and 17 the top, bottom, left and right edges. A corner sets two of the four flags,
      // an edge sets one and the middle sets none.
      const bool top = cell == 1 || cell == 2 || cell == 16;
      const bool bottom = cell == 3 || cell == 4 || cell == 15;
      const bool left = cell == 1 || cell == 3 || cell == 19;
      const bool right = cell == 2 || cell == 4 || cell == 17;
      if (top) Box(s, x0, y0, kCell, 2, rim);
      if (bottom) Box(s, x0, y0 + kCell - 2, kCell, 2, rim);
      if (left) Box(s, x0, y0, 2, kCell, rim);
      if (right) Box(s, x0 + kCell - 2, y0, 2, kCell, rim);
      // Rounded outer corners.
      if (top && left) {
        // Cuts the corner by painting the key colour over the rim, so it must come after the
        // edges. The one rim pixel put back at the inner corner of the cut joins the two edges
        // diagonally.
        Box(s, x0, y0, 3, 3, kKey);
        Put(s, x0 + 2, y0 + 2, rim);
      }
      if (top && right) {
        Box(s, x0 + kCell - 3, y0, 3, 3, kKey);
        Put(s, x0 + kCell - 3, y0 + 2, rim);
      }
      if (bottom && left) {
        Box(s, x0, y0 + kCell - 3, 3, 3, kKey);
        Put(s, x0 + 2, y0 + kCell - 3, rim);
      }
      if (bottom && right) {
        Box(s, x0 + kCell - 3, y0 + kCell - 3, 3, 3, kKey);
        Put(s, x0 + kCell - 3, y0 + kCell - 3, rim);
      }
      break;
    }
    case 14: {
      const Color snow(245, 250, 255);
      Line(s, x0 + 16, y0 + 10, x0 + 16, y0 + 22, snow);
      Line(s, x0 + 10, y0 + 16, x0 + 22, y0 + 16, snow);
      Line(s, x0 + 12, y0 + 12, x0 + 20, y0 + 20, snow);
      Line(s, x0 + 12, y0 + 20, x0 + 20, y0 + 12, snow);
      break;
    }
    case 31:
      // Every other pixel darkened: the map shows through, dimmed.
      for (int32_t y = 0; y < kCell; ++y)
        for (int32_t x = (y % 2); x < kCell; x += 2) Put(s, x0 + x, y0 + y, Color(12, 14, 40));
      break;
    default: break;
  }
}

// --- Figures ----------------------------------------------------------------------------------

struct Look {
  Color skin, hair, shirt, legs, shoes;
  bool robe = false;  // a long robe instead of trousers
  bool hat = false;   // a pointed hat
  bool helmet = false;
  bool animal = false;
  bool longHair = false;
};

// Gives the look of a sprite row: a fixed one for the named rows and one derived from the row
// number for the rest. It depends on the row alone, so the twelve cells of a row show the same
// figure even though it is worked out anew for each cell.
Look LookOf(int32_t row) {
  switch (row) {
    case kSpriteWarrior:
      return {Color(236, 190, 150),
              Color(110, 66, 30),
              Color(176, 44, 40),
              Color(90, 64, 40),
              Color(60, 40, 24),
              false,
              false,
              true};
    case kSpriteMage:
      return {Color(236, 196, 160),
              Color(230, 220, 200),
              Color(56, 64, 176),
              Color(56, 64, 176),
              Color(50, 40, 60),
              true,
              true};
    case kSpriteVillager:
      return {Color(226, 180, 140), Color(232, 200, 90), Color(70, 150, 70), Color(120, 96, 60), Color(80, 50, 30)};
    case kSpriteMerchant:
      return {Color(220, 170, 130),
              Color(150, 150, 150),
              Color(230, 150, 40),
              Color(90, 70, 120),
              Color(60, 40, 30),
              false,
              true};
    case kSpriteGuard:
      return {Color(230, 186, 146),
              Color(60, 40, 30),
              Color(150, 156, 170),
              Color(50, 56, 80),
              Color(40, 40, 48),
              false,
              false,
              true};
    case kSpriteWolf:
      // For an animal the colours mean other things: DrawWolf takes shirt as the fur, hair as the
      // darker ears and tail, and legs as the legs. The last flag is what sends the row to
      // DrawWolf.
      return {Color(120, 120, 128),
              Color(80, 80, 88),
              Color(150, 150, 158),
              Color(100, 100, 108),
              Color(60, 60, 66),
              false,
              false,
              false,
              true};
    // The women's looks: the same clothes as the men's of their class, long hair.
    case kSpriteWarriorWoman:
      return {Color(238, 194, 156),
              Color(170, 70, 36),
              Color(176, 44, 40),
              Color(90, 64, 40),
              Color(60, 40, 24),
              false,
              false,
              true,
              false,
              true};
    case kSpriteMageWoman:
      return {Color(238, 198, 164),
              Color(40, 30, 60),
              Color(56, 64, 176),
              Color(56, 64, 176),
              Color(50, 40, 60),
              true,
              true,
              false,
              false,
              true};
    default: break;
  }
  const uint32_t h = Hash(row, 0, 77);
  // Different bits of one hash choose skin, hair and clothes, so these vary separately between
  // rows. The hues come from the row itself: row 10 gives 470 % 360 = 110 for the shirt and 830 %
  // 360 = 110 for the legs.
  const Color skins[] = {Color(240, 200, 160), Color(210, 160, 120), Color(160, 110, 76), Color(110, 76, 50)};
  const Color hairs[] = {Color(40, 30, 24), Color(120, 70, 30), Color(230, 200, 100), Color(200, 200, 200),
                         Color(170, 60, 30)};
  Look look{skins[h % 4], hairs[(h >> 3) % 5], Hsv(static_cast<int32_t>(row * 47 % 360), 70, 75),
            Hsv(static_cast<int32_t>(row * 83 % 360), 40, 45), Color(50, 36, 26)};
  look.robe = (h >> 7) % 4 == 0;
  look.hat = (h >> 9) % 5 == 0;
  // A hat rules out a helmet, in line with DrawPerson, which draws one or the other.
  look.helmet = !look.hat && (h >> 12) % 6 == 0;
  // The robe's skirt is painted with the legs colour, so it has to match the shirt to look like
  // one garment.
  if (look.robe) look.legs = look.shirt;
  return look;
}

// A person, 32 x 64, feet at the bottom: direction 0 up, 1 down, 2 left,
// 3 right; frame 1 stands, 0 and 2 step with one foot and then the other.
void DrawPerson(Surface& s, int32_t x0, int32_t y0, int32_t dir, int32_t frame, const Look& k) {
  // Works from the feet up: legs, body, arms, head, hair, headgear. Each part overlaps the one
  // before and hides its joint, so a changed order would show leg tops over the shirt or a face
  // over a helmet.
  const bool side = dir >= 2;
  // Frame 1 gives 0, frame 0 gives 1 and any other gives -1, so the two steps mirror each other.
  const int32_t swing = frame == 1 ? 0 : (frame == 0 ? 1 : -1);
  // Points the way the figure looks along x. Multiplying offsets by it mirrors the profile, so
  // left and right share their code.
  const int32_t face = dir == 2 ? -1 : (dir == 3 ? 1 : 0);
  const Color outline = Shade(k.shirt, -90);
  // Legs and feet.
  if (k.robe) {
    Box(s, x0 + 10, y0 + 44, 12, 14, k.legs);
    Box(s, x0 + 10, y0 + 44, 2, 14, Shade(k.legs, -30));
    Box(s, x0 + 11 + swing * 2, y0 + 58, 4, 3, k.shoes);
    Box(s, x0 + 17 - swing * 2, y0 + 58, 4, 3, k.shoes);
  } else if (side) {
    Box(s, x0 + 14 + swing * 3, y0 + 46, 4, 13, k.legs);
    Box(s, x0 + 14 - swing * 3, y0 + 46, 4, 13, Shade(k.legs, -25));
    Box(s, x0 + 13 + swing * 3 + face, y0 + 58, 6, 3, k.shoes);
    // Standing, both feet would fall on the same place and this darker one would cover the near
    // foot, so it is drawn for a step only.
    if (swing != 0) Box(s, x0 + 13 - swing * 3 + face, y0 + 58, 6, 3, Shade(k.shoes, -10));
  } else {
    // A step seen from the front or back lifts one foot by 2 pixels. With swing 1 the left leg is
    // 10 high and its shoe goes to row 56, while the right keeps 12 and row 58. With swing -1 it
    // is the other way round.
    Box(s, x0 + 11, y0 + 46, 4, 12 - std::max(0, swing * 2), k.legs);
    Box(s, x0 + 17, y0 + 46, 4, 12 + std::min(0, swing * 2), k.legs);
    Box(s, x0 + 11, y0 + 58 - std::max(0, swing * 2), 4, 3, k.shoes);
    Box(s, x0 + 17, y0 + 58 + std::min(0, swing * 2), 4, 3, k.shoes);
  }
  // Body and arms.
  const int32_t bodyLeft = side ? 11 : 9, bodyWidth = side ? 10 : 14;
  // A box one pixel larger all round, covered by the shirt except for its rim. It starts at row 31
  // and reaches row 47, so it also hides the tops of the legs.
  Box(s, x0 + bodyLeft - 1, y0 + 31, bodyWidth + 2, 17, outline);
  Box(s, x0 + bodyLeft, y0 + 32, bodyWidth, 15, k.shirt);
  Box(s, x0 + bodyLeft, y0 + 32, bodyWidth, 2, Shade(k.shirt, 30));
  Box(s, x0 + bodyLeft, y0 + 43, bodyWidth, 2, Shade(k.shirt, -50));  // belt
  if (side) {
    // The arm uses -swing where the brighter leg uses +swing, so arm and leg move in opposite
    // directions as in a natural walk.
    Box(s, x0 + 14 - swing * 3, y0 + 33, 4, 11, Shade(k.shirt, -20));
    Box(s, x0 + 14 - swing * 3, y0 + 44, 4, 3, k.skin);
  } else {
    Box(s, x0 + 6, y0 + 33 + swing, 3, 11, Shade(k.shirt, -20));
    Box(s, x0 + 23, y0 + 33 - swing, 3, 11, Shade(k.shirt, -20));
    Box(s, x0 + 6, y0 + 44 + swing, 3, 3, k.skin);
    Box(s, x0 + 23, y0 + 44 - swing, 3, 3, k.skin);
  }
  // Head.
  Disc(s, x0 + 16, y0 + 24, 8, outline);
  Disc(s, x0 + 16, y0 + 24, 7, k.skin);
  if (dir == 0) {
    Disc(s, x0 + 16, y0 + 23, 7, k.hair);
  } else {
    Ellipse(s, x0 + 16 - face * 2, y0 + 19, 7, 4, k.hair);
    // Box takes a left edge, so mirroring needs a correction for the width of 3. Facing right the
    // hair covers columns 7 to 9, facing left 23 to 25, both at the same distance from the centre
    // at 16. The eye below is corrected the same way.
    if (side) Box(s, x0 + 16 - face * 7 - (face < 0 ? 0 : 2), y0 + 19, 3, 8, k.hair);
    const Color eye(30, 24, 30);
    if (face == 0) {
      Box(s, x0 + 12, y0 + 25, 2, 2, eye);
      Box(s, x0 + 18, y0 + 25, 2, 2, eye);
      Box(s, x0 + 14, y0 + 29, 4, 1, Shade(k.skin, -50));
    } else {
      Box(s, x0 + 16 + face * 4 - (face < 0 ? 1 : 0), y0 + 25, 2, 2, eye);
      // The nose: one skin pixel 8 from the centre, on the outline just beyond the face disc of
      // radius 7.
      Put(s, x0 + 16 + face * 8, y0 + 26, k.skin);
    }
  }
  // Comes after body and head so the hair falls over the shoulders: one block over the back seen
  // from behind, one at the back of the head in profile, and two strands beside the face from the
  // front.
  if (k.longHair) {
    if (dir == 0) {
      Box(s, x0 + 9, y0 + 22, 14, 13, k.hair);
    } else if (side) {
      Box(s, x0 + 16 - face * 6 - 3, y0 + 20, 6, 15, k.hair);
    } else {
      Box(s, x0 + 7, y0 + 20, 3, 15, k.hair);
      Box(s, x0 + 22, y0 + 20, 3, 15, k.hair);
    }
  }
  if (k.hat) {
    // Twelve rows narrowing upwards from row 18 to row 7. The lowest is 12 * 18 / 12 + 1 = 19 wide
    // and the highest 1 * 18 / 12 + 1 = 2. The brim then covers the join with the head.
    for (int32_t i = 0; i < 12; ++i)
      Box(s, x0 + 16 - (12 - i) * 9 / 12, y0 + 18 - i, (12 - i) * 18 / 12 + 1, 1, Shade(k.shirt, -20));
    Box(s, x0 + 5, y0 + 17, 22, 3, Shade(k.shirt, -40));
  } else if (k.helmet) {
    Ellipse(s, x0 + 16, y0 + 19, 8, 5, Color(170, 170, 180));
    Box(s, x0 + 8, y0 + 20, 16, 2, Color(120, 120, 130));
    Put(s, x0 + 13, y0 + 16, Color(230, 230, 240));
  }
}

// A wolf as tall as a person's figure: head up, ears where a person's head
// begins, paws at the bottom of the cell.
void DrawWolf(Surface& s, int32_t x0, int32_t y0, int32_t dir, int32_t frame, const Look& k) {
  const int32_t swing = frame == 1 ? 0 : (frame == 0 ? 2 : -2);
  const Color eye(250, 220, 60);
  if (dir >= 2) {
    const int32_t f = dir == 2 ? -1 : 1;
    // The body sits 2 pixels away from the side the wolf faces, which makes room for the head: its
    // centre is at column 13 facing right and at 17 facing left.
    const int32_t cx = x0 + 15 - 2 * f;  // the body, behind the head
    // The back pair stands 7 behind the body's centre and the front pair 5 ahead. In each pair one
    // leg swings forward while the darker one swings back.
    for (int32_t leg = 0; leg < 2; ++leg) {
      const int32_t lx = cx + (leg == 0 ? -7 : 5) * f - 1;
      Box(s, lx + swing, y0 + 47, 3, 14, k.legs);
      Box(s, lx - swing, y0 + 48, 3, 13, Shade(k.legs, -25));
    }
    Line(s, cx - 9 * f, y0 + 40, cx - 11 * f, y0 + 31, k.hair, 3);  // tail
    Ellipse(s, cx, y0 + 42, 11, 8, k.shirt);
    Ellipse(s, cx, y0 + 47, 8, 2, Shade(k.shirt, 30));
    Disc(s, x0 + 16 + 8 * f, y0 + 31, 6, k.shirt);
    Ellipse(s, x0 + 16 + 11 * f, y0 + 34, 4, 2, k.shirt);  // snout
    Put(s, x0 + 16 + 14 * f, y0 + 33, Color(30, 30, 30));
    Box(s, x0 + 16 + 7 * f - 1, y0 + 21, 3, 6, k.hair);  // ear
    Put(s, x0 + 16 + 11 * f, y0 + 30, eye);
  } else {
    // From the front or back a step shows as one paw raised by a single pixel, the left for a
    // positive swing and the right for a negative one.
    Box(s, x0 + 10, y0 + 51 + (swing > 0 ? -1 : 0), 3, 10, k.legs);
    Box(s, x0 + 19, y0 + 51 + (swing < 0 ? -1 : 0), 3, 10, k.legs);
    Ellipse(s, x0 + 16, y0 + 45, 8, 9, k.shirt);
    if (dir == 1) {
      Ellipse(s, x0 + 16, y0 + 46, 4, 6, Shade(k.shirt, 30));  // chest
      Box(s, x0 + 9, y0 + 18, 3, 7, k.hair);
      Box(s, x0 + 20, y0 + 18, 3, 7, k.hair);
      Disc(s, x0 + 16, y0 + 29, 7, k.shirt);
      Ellipse(s, x0 + 16, y0 + 34, 3, 2, Shade(k.shirt, 40));
      Put(s, x0 + 13, y0 + 28, eye);
      Put(s, x0 + 19, y0 + 28, eye);
      Ellipse(s, x0 + 16, y0 + 33, 1, 1, Color(40, 40, 40));
    } else {
      Line(s, x0 + 16, y0 + 52, x0 + 16 + swing, y0 + 61, k.hair, 3);  // tail
      Box(s, x0 + 9, y0 + 19, 3, 7, k.hair);
      Box(s, x0 + 20, y0 + 19, 3, 7, k.hair);
      Disc(s, x0 + 16, y0 + 30, 7, k.hair);
    }
  }
}

// One entry for both kinds of figure. SpriteSheet and BigSpriteSheet draw through it, so their
// cells agree in layout: three frames for each of four directions.
void DrawFigure(Surface& s, int32_t x0, int32_t y0, int32_t dir, int32_t frame, int32_t row) {
  const Look look = LookOf(row);
  if (look.animal) {
    DrawWolf(s, x0, y0, dir, frame, look);
  } else {
    DrawPerson(s, x0, y0, dir, frame, look);
  }
}

// --- Item icons ---------------------------------------------------------------------------

void DrawItem(Surface& s, int32_t picture, int32_t x0, int32_t y0) {
  const Color steel(190, 194, 206), wood(140, 92, 48), gold(238, 196, 60);
  switch (picture) {
    case 0:  // gold coins
      // Piles climb 4 right and 5 up, drawn from the lowest so that each covers part of the one
      // before. The darker ellipse one row lower remains as the coin's edge.
      for (int32_t i = 0; i < 3; ++i) {
        Ellipse(s, x0 + 12 + i * 4, y0 + 22 - i * 5, 8, 4, Shade(gold, -40));
        Ellipse(s, x0 + 12 + i * 4, y0 + 21 - i * 5, 8, 4, gold);
        Ellipse(s, x0 + 10 + i * 4, y0 + 20 - i * 5, 3, 1, Color(255, 240, 160));
      }
      break;
    case 1:  // short sword
      Line(s, x0 + 8, y0 + 24, x0 + 25, y0 + 7, steel, 3);
      Line(s, x0 + 10, y0 + 22, x0 + 25, y0 + 7, Color(235, 238, 245));
      Line(s, x0 + 5, y0 + 21, x0 + 11, y0 + 27, gold, 2);
      Line(s, x0 + 4, y0 + 28, x0 + 8, y0 + 24, wood, 3);
      break;
    case 2:  // red potion
    case 6:  // blue potion
    {
      const Color liquid = picture == 2 ? Color(210, 40, 50) : Color(50, 90, 220);
      Disc(s, x0 + 16, y0 + 20, 9, Color(200, 220, 230));
      Disc(s, x0 + 16, y0 + 21, 8, liquid);
      Box(s, x0 + 13, y0 + 6, 6, 7, Color(200, 220, 230));
      Box(s, x0 + 13, y0 + 4, 6, 3, wood);
      Disc(s, x0 + 13, y0 + 18, 2, Shade(liquid, 80));
      break;
    }
    case 3:  // wooden shield
      Disc(s, x0 + 16, y0 + 16, 13, Color(110, 110, 120));
      Disc(s, x0 + 16, y0 + 16, 11, wood);
      for (int32_t p = -8; p <= 8; p += 6) Line(s, x0 + 16 + p, y0 + 6, x0 + 16 + p, y0 + 26, Shade(wood, -30));
      Disc(s, x0 + 16, y0 + 16, 3, steel);
      break;
    case 4:  // apple
      Disc(s, x0 + 16, y0 + 18, 10, Color(200, 30, 40));
      Disc(s, x0 + 12, y0 + 14, 3, Color(240, 110, 110));
      Line(s, x0 + 16, y0 + 8, x0 + 17, y0 + 4, Color(90, 60, 30), 2);
      Ellipse(s, x0 + 21, y0 + 6, 4, 2, Color(60, 160, 60));
      break;
    case 5:  // iron helmet
      Ellipse(s, x0 + 16, y0 + 16, 12, 11, Color(120, 124, 136));
      Ellipse(s, x0 + 16, y0 + 14, 11, 9, steel);
      Box(s, x0 + 5, y0 + 18, 22, 4, Color(120, 124, 136));
      Box(s, x0 + 10, y0 + 20, 12, 2, Color(40, 40, 50));
      Box(s, x0 + 15, y0 + 22, 2, 7, Color(120, 124, 136));
      break;
    case 7:  // bow
      // An arc of 120 degrees whose ends meet the string: at 60 degrees x is 8 + 6 = 14 and y is
      // 16 + 11 = 27, exactly where the string below is drawn. The second Put thickens the wood to
      // two pixels.
      for (int32_t a = -60; a <= 60; a += 4) {
        const double r = a * 3.14159 / 180;
        Put(s, x0 + 8 + static_cast<int32_t>(std::cos(r) * 12), y0 + 16 + static_cast<int32_t>(std::sin(r) * 13), wood);
        Put(s, x0 + 9 + static_cast<int32_t>(std::cos(r) * 12), y0 + 16 + static_cast<int32_t>(std::sin(r) * 13), wood);
      }
      Line(s, x0 + 14, y0 + 5, x0 + 14, y0 + 27, Color(230, 230, 220));
      break;
    case 8:  // arrows
      for (int32_t i = 0; i < 3; ++i) {
        Line(s, x0 + 6 + i * 3, y0 + 27, x0 + 22 + i * 3, y0 + 5, wood);
        Disc(s, x0 + 22 + i * 3, y0 + 5, 1, steel);
      }
      break;
    case 9:  // chest plate
      Box(s, x0 + 8, y0 + 6, 16, 22, steel);
      Box(s, x0 + 4, y0 + 6, 6, 8, Shade(steel, -30));
      Box(s, x0 + 22, y0 + 6, 6, 8, Shade(steel, -30));
      Line(s, x0 + 16, y0 + 8, x0 + 16, y0 + 26, Shade(steel, -50));
      break;
    case 10:  // key
      Disc(s, x0 + 10, y0 + 12, 5, gold);
      // The key colour punches the hole, so the background shows through it. The shank comes
      // afterwards. The ring is opened the same way before its stone is set.
      Disc(s, x0 + 10, y0 + 12, 2, kKey);
      Line(s, x0 + 14, y0 + 15, x0 + 26, y0 + 25, gold, 2);
      Line(s, x0 + 22, y0 + 22, x0 + 19, y0 + 25, gold, 2);
      break;
    case 11:  // ring
      Disc(s, x0 + 16, y0 + 18, 8, gold);
      Disc(s, x0 + 16, y0 + 18, 5, kKey);
      Disc(s, x0 + 16, y0 + 9, 3, Color(80, 220, 240));
      break;
    default: {  // gems of every colour
      // The hue advances by 53 degrees per picture and wraps in Hsv, which keeps neighbouring
      // numbers clearly apart: picture 12 gives 636 - 360 = 276.
      const Color gem = Hsv(picture * 53, 70, 90);
      // Rows shrink downwards to a point: the first is 19 wide starting at column 7, the last 2
      // wide at column 16. The lighter block above them is the flat top.
      for (int32_t y = 0; y < 14; ++y) Box(s, x0 + 16 - (14 - y) * 9 / 14, y0 + 10 + y, (14 - y) * 18 / 14 + 1, 1, gem);
      Box(s, x0 + 8, y0 + 6, 17, 4, Shade(gem, 40));
      break;
    }
  }
}

// --- Animation frames ------------------------------------------------------------------------

void Star(Surface& s, int32_t cx, int32_t cy, int32_t r, Color c) {
  Line(s, cx - r, cy, cx + r, cy, c);
  Line(s, cx, cy - r, cx, cy + r, c);
  Line(s, cx - r / 2, cy - r / 2, cx + r / 2, cy + r / 2, c);
  Line(s, cx - r / 2, cy + r / 2, cx + r / 2, cy - r / 2, c);
}

void DrawEmoticon(Surface& s, int32_t row, int32_t frame, int32_t x0, int32_t y0) {
  // It pops up over the first frames, then bobs.
  const int32_t r = std::min(11, 4 + frame * 2);
  const int32_t cx = x0 + 16, cy = y0 + 14 + (frame >= 4 ? (frame % 2) : 0);
  switch (row) {
    case 0:  // smile
      Disc(s, cx, cy, r + 1, Color(120, 90, 20));
      Disc(s, cx, cy, r, Color(250, 214, 60));
      Box(s, cx - r / 3 - 1, cy - r / 3, 2, 3, Color(60, 40, 20));
      Box(s, cx + r / 3, cy - r / 3, 2, 3, Color(60, 40, 20));
      for (int32_t x = -r / 2; x <= r / 2; ++x)
        Put(s, cx + x, cy + r / 3 + (x * x) / std::max(1, r), Color(120, 40, 30));
      break;
    case 1:  // heart
      Disc(s, cx - r / 2, cy - r / 4, r / 2 + 1, Color(220, 40, 70));
      Disc(s, cx + r / 2, cy - r / 4, r / 2 + 1, Color(220, 40, 70));
      // Fills the lower point with rows that lose a pixel at each side. For r = 11 they go from 23
      // wide down to 1, starting level with the centres of the two lobes.
      for (int32_t y = 0; y <= r; ++y) Box(s, cx - r + y, cy - r / 4 + y, 2 * (r - y) + 1, 1, Color(220, 40, 70));
      break;
    case 2:  // exclamation
      Box(s, cx - 2, cy - r, 5, r + 2, Color(230, 40, 40));
      Box(s, cx - 2, cy + 5, 5, 4, Color(230, 40, 40));
      break;
    case 3:  // question
      // Since y grows downwards, going from 180 to 450 degrees starts at the left, passes over the
      // top and the right and ends below the arc's centre, where the stem begins.
      for (int32_t a = 180; a <= 450; a += 10) {
        const double t = a * 3.14159 / 180;
        Box(s, cx + static_cast<int32_t>(std::cos(t) * r / 2) - 1,
            cy - r / 2 + static_cast<int32_t>(std::sin(t) * r / 2) - 1, 3, 3, Color(60, 120, 230));
      }
      Box(s, cx - 1, cy, 3, 4, Color(60, 120, 230));
      Box(s, cx - 1, cy + 7, 3, 3, Color(60, 120, 230));
      break;
    case 4:  // music note
      Disc(s, cx - 3, cy + r / 2, 3, Color(240, 240, 250));
      Box(s, cx, cy - r, 2, r + r / 2, Color(240, 240, 250));
      Line(s, cx, cy - r, cx + 6, cy - r + 4, Color(240, 240, 250), 2);
      break;
    default:  // anger
      Line(s, cx - r, cy - r, cx + r, cy + r, Color(240, 60, 40), 3);
      Line(s, cx - r, cy + r, cx + r, cy - r, Color(240, 60, 40), 3);
      break;
  }
}

void DrawSpellFrame(Surface& s, int32_t row, int32_t frame, int32_t x0, int32_t y0) {
  // The centre used by all spell rows. It lies below the middle of the 93 by 97 cell that
  // SpellSheet lays out, so a change of cell size there has to be matched here.
  const int32_t cx = x0 + 46, cy = y0 + 60;
  switch (row) {
    case 0: {  // fire burst: grows, then breaks up
      const int32_t r = 6 + frame * 3;
      // The fireball reaches a radius of 27 in frame 7 and is then left out. The sparks, which
      // ride 4 pixels outside it and turn by 0.2 radians a frame, go on alone.
      if (frame < 8) {
        Disc(s, cx, cy, r, Color(230, 80, 20));
        Disc(s, cx, cy, r * 2 / 3, Color(250, 170, 40));
        Disc(s, cx, cy, r / 3, Color(255, 240, 150));
      }
      for (int32_t i = 0; i < 8; ++i) {
        const double a = i * 3.14159 / 4 + frame * 0.2;
        Disc(s, cx + static_cast<int32_t>(std::cos(a) * (r + 4)), cy + static_cast<int32_t>(std::sin(a) * (r + 4)), 2,
             Color(255, 200, 60));
      }
      break;
    }
    case 1:  // healing sparkles rising
      for (int32_t i = 0; i < 7; ++i) {
        // The hash does not involve the frame, so a sparkle keeps its column and its starting
        // height through the animation. The frame * 6 below is what makes it rise.
        const int32_t x = cx - 24 + static_cast<int32_t>(Hash(i, 0, 31) % 48);
        const int32_t y = cy + 20 - static_cast<int32_t>((Hash(i, 1, 31) % 20) + frame * 6);
        Star(s, x, y, 4, Color(120, 250, 140));
        Put(s, x, y, Color(240, 255, 240));
      }
      break;
    default:  // ice crystals
      for (int32_t i = 0; i < 5; ++i) {
        // Five crystals 72 degrees apart spiral outwards: the distance grows by 2 and the angle by
        // 0.3 radians per frame, while the star in the middle shrinks from 10 to 5.
        const double a = i * 2 * 3.14159 / 5 + frame * 0.3;
        const int32_t d = 8 + frame * 2;
        Star(s, cx + static_cast<int32_t>(std::cos(a) * d), cy + static_cast<int32_t>(std::sin(a) * d), 6,
             Color(170, 220, 255));
      }
      Star(s, cx, cy, 10 - frame / 2, Color(230, 245, 255));
      break;
  }
}

void DrawBloodFrame(Surface& s, int32_t row, int32_t frame, int32_t x0, int32_t y0) {
  const Color red = row == 0 ? Color(190, 20, 30) : Color(120, 200, 40);
  // The drops fly out for six frames, up to 12 pixels from the centre, and then hang there.
  const int32_t spread = std::min(frame, 6) * 2;
  // The drops keep a radius of 3 up to frame 8, then go to 2 and 1. In frame 11 the size is 0 and
  // the early return leaves the cell empty, so the animation ends on nothing.
  const int32_t size = frame < 8 ? 3 : 11 - frame;
  if (size <= 0) return;
  for (int32_t i = 0; i < 6; ++i) {
    const double a = i * 3.14159 / 3 + 0.4;
    Disc(s, x0 + 16 + static_cast<int32_t>(std::cos(a) * spread), y0 + 16 + static_cast<int32_t>(std::sin(a) * spread),
         size, red);
  }
  if (frame < 6) Disc(s, x0 + 16, y0 + 16, 4, red);
}

void DrawArrow(Surface& s, int32_t row, int32_t heading, int32_t x0, int32_t y0) {
  // Headings 0 up, 1 down, 2 left, 3 right.
  const int32_t dx[] = {0, 0, -1, 1}, dy[] = {-1, 1, 0, 0};
  // The heading indexes both tables unchecked and must be 0 to 3. The pair is a unit step in the
  // flight direction, so one set of strokes serves all four headings.
  const int32_t hx = dx[heading], hy = dy[heading];
  if (row == 0) {
    Line(s, x0 + 16 - hx * 12, y0 + 16 - hy * 12, x0 + 16 + hx * 10, y0 + 16 + hy * 10, Color(150, 100, 50), 2);
    Disc(s, x0 + 16 + hx * 11, y0 + 16 + hy * 11, 2, Color(200, 200, 210));
    // The feathers cross the shaft's end at a right angle, obtained by swapping hx and hy. Flying
    // right they run from row 13 to row 19 at column 4.
    Line(s, x0 + 16 - hx * 12 - hy * 3, y0 + 16 - hy * 12 - hx * 3, x0 + 16 - hx * 12 + hy * 3,
         y0 + 16 - hy * 12 + hx * 3, Color(240, 240, 240));
  } else {
    Disc(s, x0 + 16 + hx * 4, y0 + 16 + hy * 4, 6, Color(240, 120, 30));
    Disc(s, x0 + 16 + hx * 5, y0 + 16 + hy * 5, 3, Color(255, 230, 120));
    Disc(s, x0 + 16 - hx * 6, y0 + 16 - hy * 6, 3, Color(200, 60, 20));
  }
}

// --- Pictures of the windows -------------------------------------------------------------------

}  // namespace

// Paints the bar along the foot of the game window. The rectangles are in pixels of this picture
// and stand for the controls laid over it, so a control that moves needs its well or caption moved
// too.
Surface BottomBar() {
  Surface s(960, 132);
  Noise(s, 0, 0, 960, 132, kWood, 8, 21);
  Bevel(s, 0, 0, 960, 132, kWood);
  // The chat history: dark, so white, yellow and every bright colour of the
  // chat read well. The chat line shows through to the strip under it and
  // writes in black: a light strip.
  Well(s, R(8, 3, 369, 101), Color::FromPixel(kChatBackground));
  Well(s, R(4, 110, 371, 17), Color::FromPixel(kChatLineStrip));
  // The side window's panels, one button each.
  Button(s, R(416, 8, 104, 24), "Inventaire");
  Button(s, R(432, 40, 104, 24), "Sorts");
  Button(s, R(432, 72, 104, 24), "Qui est en ligne ?", 11);
  Button(s, R(440, 100, 104, 24), "Guilde");
  // The Escape menu (options, help, quit).
  IconButton(s, R(936, 0, 24, 24), '=');
  Text(s, R(860, 2, 74, 20), "Menu", 11, kGilt, true);
  // The statistics: captions before the numbers, a button that hides them.
  Box(s, 610, 8, 200, 100, Shade(kWood, -30));
  Box(s, 612, 10, 196, 96, kParchment);
  const char* stats[] = {"Force :", "Défense :", "Magie :", "Vitesse :"};
  for (int32_t i = 0; i < 4; ++i) Text(s, R(616, 14 + i * 18, 108, 15), stats[i], 11, kInk, false);
  Text(s, R(694, 92, 50, 15), "Points :", 11, kInk, false);
  IconButton(s, R(672, 88, 17, 17), '-');
  // Hit points, magic and experience: captions and the troughs of the bars.
  const char* bars[] = {"Vie", "Magie", "Exp."};
  for (int32_t i = 0; i < 3; ++i) {
    // Rows are 24 pixels apart. The troughs are 12 high at rows 24, 48 and 72, and the captions
    // start 2 rows higher with a height of 16, which puts both on the same middle line.
    Text(s, R(812, 22 + i * 24, 34, 16), bars[i], 11, kGilt, false);
    Well(s, R(848, 24 + i * 24, 107, 12), Color(40, 30, 30));
  }
  // Under the status line (name, class and level, in black, growing to the
  // right from x 717): light, and long enough for the longest name.
  const Rect status = StatusStrip();
  // The strip's area comes from StatusStrip, so this picture follows whatever place that function
  // gives. The well adds its rim of 2 pixels outside it.
  Well(s, status, Color::FromPixel(kStatusStrip));
  return s;
}

namespace {

Surface SideWindow() {
  Surface s = Window(173, 199, kParchment, "Fenêtre", 25);
  // Drawn after Window, since the title strip would otherwise cover the buttons that sit on it.
  IconButton(s, R(122, 2, 22, 21), '_');
  IconButton(s, R(148, 2, 21, 21), 'x');
  return s;
}

Surface EscapeMenu() {
  Surface s = Window(270, 179, kParchment, "Menu", 25);
  IconButton(s, R(222, 2, 21, 21), '_');
  IconButton(s, R(246, 2, 21, 21), 'x');
  Button(s, R(40, 32, 190, 25), "Options", 13);
  Button(s, R(40, 64, 190, 25), "Créer une guilde", 13);
  Button(s, R(40, 104, 190, 25), "Aide", 13);
  Button(s, R(40, 144, 190, 25), "Quitter le jeu", 13);
  IconButton(s, R(247, 154, 21, 21), 'x');
  return s;
}

// The quest log: its text in a light well, the progress line on the
// parchment below it, the close zone top right and the abandon zone at the
// foot.
Surface QuestLog() {
  Surface s = Window(223, 286, kParchment, "Quête", 26);
  IconButton(s, R(196, 4, 21, 21), 'x');
  Well(s, R(12, 32, 199, 186), Color(250, 244, 226));
  Box(s, 12, 222, 199, 1, Shade(kWood, -20));
  Button(s, R(40, 252, 143, 25), "Abandonner", 13);
  return s;
}

Surface NpcTextBox() {
  // No title strip: the text well starts 10 pixels from the top, and the button stands to its
  // right, clear of the well's rim.
  Surface s = Window(636, 105, kParchment, "", 0);
  Well(s, R(12, 10, 560, 84), Color(250, 244, 226));
  Button(s, R(580, 72, 48, 25), "OK", 13);
  return s;
}

Surface ShopWindow() {
  Surface s = Window(721, 379, Color::FromPixel(kShopPanel), "Magasin", 26);
  // The tabs, where their zones lie (the fourth left of the third).
  const struct {
    // Twips, converted with Tw below. All tabs share the top of 750 and the height of 210, which
    // are row 50 and 14 pixels.
    int32_t left, width;
    const char* name;
  } tabs[] = {{150, 600, "Armes"},    {750, 780, "Armures"}, {2310, 750, "Divers"},
              {1470, 885, "Potions"}, {3030, 570, "Rares"},  {3600, 600, "Autres"}};
  for (const auto& t : tabs) {
    const Rect r = Tw(t.left, 750, t.width, 210);
    Box(s, r.Left, r.Top - 1, r.Width(), r.Height() + 2, Shade(Color::FromPixel(kShopPanel), -40));
    Text(s, r, t.name, 11, kInk);
  }
  // A well under each of the 66 offer boxes and under the price box.
  for (int32_t i = 0; i < 66; ++i) {
    // Eleven columns and six rows, 675 twips (45 pixels) and 645 twips (43 pixels) apart. Offer 12
    // is column 1, row 1: left 945 becomes 63 and top 1650 becomes 110. Wells of 32 with rims of 2
    // leave 9 pixels between columns and 7 between rows.
    Well(s,
         Rect::FromSize(Tw(270 + 675 * (i % 11), 1005 + 645 * (i / 11), 480, 480).Left,
                        Tw(270 + 675 * (i % 11), 1005 + 645 * (i / 11), 480, 480).Top, 32, 32),
         Color(20, 16, 12));
  }
  Text(s, R(20, 312, 100, 16), "Prix :", 11, kInk, false);
  Well(s, Rect::FromSize(Tw(300, 4980, 480, 480).Left, Tw(300, 4980, 480, 480).Top, 32, 32), Color(20, 16, 12));
  // The offer's details: the window writes the values from x 616 down the
  // column; each caption stands right-aligned before its value, and the two
  // groups get a heading in the gaps between them.
  Box(s, 504, 60, 2, 250, Shade(kWood, -20));
  const struct {
    int32_t top;  // twips, as the value's label
    const char* caption;
  } details[] = {
      {1005, "Objet :"},           {1245, "Quantité :"},       {1725, "Force requise :"}, {1950, "Défense requise :"},
      {2175, "Vitesse requise :"}, {2430, "Classe :"},         {2925, "Vie :"},           {3165, "Mana :"},
      {3405, "Endurance :"},       {3645, "Expérience (%) :"}, {3885, "Force :"},         {4125, "Défense :"},
      {4365, "Magie :"},           {4605, "Vitesse :"}};
  for (const auto& d : details) {
    // Just the top and bottom are used, so the width is 0. The left of 9240 twips is pixel 616,
    // and the caption area below ends at 612, which leaves a gap of 4 before the value.
    const Rect value = Tw(9240, d.top, 0, 210);
    TextRight(s, Rect{508, value.Top, 612, value.Bottom + 2}, d.caption, kInk);
  }
  const Color heading = Shade(kGilt, -70);
  // Top 1470 is row 98 and the heading is 14 high, which fits between the value ending at row 97
  // and the next one starting at row 115. The second heading, at row 179, sits likewise between
  // rows 176 and 195.
  Text(s, Rect{508, Tw(0, 1470, 0, 0).Top, 713, Tw(0, 1470, 0, 0).Top + 14}, "Conditions", 11, heading);
  Text(s, Rect{508, Tw(0, 2680, 0, 0).Top, 713, Tw(0, 2680, 0, 0).Top + 14}, "Bonus", 11, heading);
  // The three buttons in one row, each drawn inside its own click zone at
  // the height that every zone holds (the exchange button's, 13 pixels),
  // so that every part of a button that shows acts.
  const Rect repair = Tw(5640, 4800, 735, 300), deal = Tw(6360, 4800, 765, 195), leave = Tw(7080, 4800, 615, 300);
  const int32_t h = deal.Height();
  // Neighbouring zones overlap: the first covers 376 to 425 while the second starts at 424, and
  // the second ends at 475 while the third starts at 472. Ending 2 short of the next zone and
  // starting 1 inside its own gives buttons at 376 to 422, 425 to 470 and 473 to 513.
  Button(s, Rect{repair.Left, repair.Top, deal.Left - 2, repair.Top + h}, "Réparer", 10);
  Button(s, Rect{deal.Left + 1, deal.Top, leave.Left - 2, deal.Top + h}, "Acheter", 10);
  Button(s, Rect{leave.Left + 1, leave.Top, leave.Right, leave.Top + h}, "Partir", 10);
  IconButton(s, Tw(10440, 0, 375, 375), 'x');
  return s;
}

Surface AppearanceShop() {
  constexpr int32_t w = 792, h = 673;
  Surface s(w, h);
  Panel(s, R(0, 0, w, h), kParchment);
  Text(s, R(0, 14, w, 30), "Magasin d'apparence", 20, kInk);
  Text(s, R(0, 150, w, 20), "Cliquez sur l'apparence de votre choix.", 12, kInk);
  // Each zone shows the figure it sells, standing and facing the player.
  const Surface sheet = SpriteSheet();
  for (const SpriteZone& z : SpriteZones()) {
    const Rect r = Tw(z.left, z.top, z.width, z.height);
    Box(s, r.Left, r.Top, r.Width(), r.Height(), Shade(kParchment, -22));
    Bevel(s, r.Left, r.Top, r.Width(), r.Height(), Shade(kParchment, -22), false);
    // A zone with a sprite outside the sheet keeps its empty sunken frame. The test must come
    // before the copy, which reads the sheet at z.sprite * 64.
    if (z.sprite < 0 || z.sprite >= kSpriteRows) continue;
    // Column direction * 3 + frame with direction 1 and frame 1 is cell 4, so the copy starts at
    // pixel 128.
    const int32_t sx = (1 * 3 + 1) * kCell, sy = z.sprite * 64;
    // Centred across the zone with the feet on its lower edge. In a zone lower than 64 the head
    // would rise above the top, which the test in the loop cuts off.
    const int32_t dx = r.Left + (r.Width() - kCell) / 2, dy = r.Top + r.Height() - 64;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < kCell; ++x) {
        const Pixel p = sheet.GetPixel(sx + x, sy + y);
        // Key pixels are skipped to let the zone's ground show. The bottom needs no test, since dy
        // + 63 is the last row of the zone.
        if (p != kKey.ToPixel() && dx + x >= r.Left && dx + x < r.Right && dy + y >= r.Top)
          s.SetPixel(dx + x, dy + y, p);
      }
    }
  }
  // The close zone runs past the window's lower edge: its visible part.
  const Rect close = Tw(10320, 9960, 975, 375);
  // The zone covers rows 664 to 689 and the picture ends at 673. Starting 14 rows higher and
  // stopping 5 before the edge gives a button from 650 to 668, above the panel's frame.
  Button(s, Rect{close.Left, close.Top - 14, close.Right, h - 5}, "Fermer", 11);
  return s;
}

Surface LoginBackground() {
  namespace m = main_menu_layout;
  Surface s(m::Window.width, m::Window.height);
  for (int32_t y = 0; y < s.Height(); ++y) {
    Box(s, 0, y, s.Width(), 1, Mix(Color(40, 60, 110), Color(120, 90, 60), y * 100 / s.Height()));
  }
  // Hills and a castle on the horizon.
  for (int32_t x = 0; x < s.Width(); ++x) {
    // The skyline swings 18 pixels around three quarters of the height, with a wave about 377
    // pixels long. Each column is filled from there to the bottom.
    const int32_t hill = s.Height() * 3 / 4 + static_cast<int32_t>(std::sin(x / 60.0) * 18);
    Box(s, x, hill, 1, s.Height() - hill, Color(46, 90, 50));
  }
  Box(s, s.Width() - 180, s.Height() * 3 / 4 - 70, 90, 70, Color(70, 66, 80));
  // Five battlements 10 wide in steps of 20: the last one ends at 80 + 10 = 90, flush with the
  // wall's right side.
  for (int32_t i = 0; i < 5; ++i) Box(s, s.Width() - 180 + i * 20, s.Height() * 3 / 4 - 80, 10, 10, Color(70, 66, 80));
  Text(s, Rect::FromSize(m::Panel.left, 20, m::Panel.width, 44), "Kavren", 32, kGilt);
  IconButton(s, Rect::FromSize(m::Label7.left, m::Label7.top, m::Label7.width, m::Label7.height), 'x');
  IconButton(s, Rect::FromSize(m::Label9.left, m::Label9.top, m::Label9.width, m::Label9.height), '_');
  Button(s, Rect::FromSize(m::MusicOn.left, m::MusicOn.top, m::MusicOn.width, m::MusicOn.height), "Son +", 10);
  Button(s, Rect::FromSize(m::MusicOff.left, m::MusicOff.top, m::MusicOff.width, m::MusicOff.height), "Son -", 10);
  return s;
}

// A template because the layout namespaces have box types of their own. Any type with left, top,
// width and height will do.
template <typename BoxT>
Rect At(const BoxT& b) {
  return Rect::FromSize(b.left, b.top, b.width, b.height);
}

// A title-window panel: a plain area of its colour (the screen test finds
// the window by it), its buttons and the captions left of its entry boxes.
Surface MenuPanel(int32_t w, int32_t h, Pixel colour, std::vector<std::pair<Rect, const char*>> buttons,
                  std::vector<std::pair<Rect, const char*>> captions) {
  Surface s(w, h);
  // The fill is exactly the given pixel, with no grain or gradient, and the frame takes just 2
  // pixels at each side. Texture here would break up the area that the screen test looks for.
  s.Fill(Color::FromPixel(colour));
  Box(s, 0, 0, w, 2, kWood);
  Box(s, 0, h - 2, w, 2, kWood);
  Box(s, 0, 0, 2, h, kWood);
  Box(s, w - 2, 0, 2, h, kWood);
  for (const auto& [r, caption] : buttons) Button(s, r, caption, 12);
  for (const auto& [r, caption] : captions) Text(s, r, caption, 12, kInk);
  return s;
}

Surface MenuPicture(const std::string& name) {
  namespace m = main_menu_layout;
  // The space left of an entry box, from x 4 to 4 pixels before the box, at the box's own top and
  // height so that the caption lines up with it.
  const auto leftOf = [](const m::Box& b) { return Rect::FromSize(4, b.top, b.left - 8, b.height); };
  if (name == "login") {
    return MenuPanel(m::Panel.width, m::Panel.height, kLoginPanel,
                     {{At(m::PicConnect), "Connexion"}, {At(m::LblCreer), "Nouveau compte"}},
                     {{leftOf(m::TxtName), "Compte"}, {leftOf(m::TxtPassword), "Mot de passe"}});
  }
  if (name == "new_account") {
    return MenuPanel(m::Panel.width, m::Panel.height, kNewAccountPanel,
                     {{At(m::Label1), "Valider"}, {At(m::Label3), "Retour"}},
                     {{leftOf(m::TxtName2), "Compte"},
                      {leftOf(m::TxtPassword2), "Mot de passe"},
                      {leftOf(m::TxtPassword22), "Confirmer"}});
  }
  if (name == "select_user") {
    return MenuPanel(m::Panel.width, m::Panel.height, kCharactersPanel,
                     {{At(m::PicUseChar), "Jouer"},
                      {At(m::PicNewChar), "Nouveau"},
                      {At(m::PicDelChar), "Effacer"},
                      {At(m::Label2), "Retour"}},
                     {{Rect::FromSize(m::LstChars.left, 8, m::LstChars.width, 18), "Personnages"}});
  }
  namespace n = new_char_layout;
  // Reached for any name not handled above, so a misspelt name yields the new character panel and
  // no error. ThemePictures relies on this for new_user.
  return MenuPanel(n::Window.width, n::Window.height, kNewCharPanel,
                   {{At(n::PicAddChar), "Valider"}, {At(n::Label1), "Retour"}, {At(n::Label2), "X"}},
                   {{R(4, 50, 110, 20), "Nom"},
                    {R(4, 80, 110, 18), "Sexe"},
                    {R(4, 108, 110, 21), "Classe"},
                    {R(0, 10, n::Window.width, 30), "Nouveau personnage"}});
}

Surface ChooserPicture() {
  constexpr int32_t w = 303, h = 126;
  Surface s(w, h);
  s.Fill(Color::FromPixel(kChooserPanel));
  Bevel(s, 0, 0, w, h, kWood);
  Text(s, R(10, 8, w - 20, 18), "Choisissez un serveur", 12, kInk);
  Button(s, R(111, 92, 81, 26), "OK", 13);
  // Rounded corners in the see-through key colour of skinned windows.
  const Color key(255, 150, 150);
  // Cuts a triangle from each corner, 6 pixels long in the outermost row and 1 in the sixth. It
  // has to follow the bevel, whose edges run through the corners.
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 6 - y; ++x) {
      Put(s, x, y, key);
      Put(s, w - 1 - x, y, key);
      Put(s, x, h - 1 - y, key);
      Put(s, w - 1 - x, h - 1 - y, key);
    }
  }
  return s;
}

Surface WelcomePicture() {
  constexpr int32_t w = 499, h = 108;
  Surface s(w, h);
  for (int32_t y = 0; y < h; ++y) Box(s, 0, y, w, 1, Mix(Color(40, 60, 110), Color(200, 150, 80), y * 100 / h));
  Text(s, R(0, 0, w, h), "Bienvenue sur Kavren !", 24, Color(255, 240, 200));
  return s;
}

}  // namespace

// Sheet 0 holds the landscape and any other number gives the overlay cells. Both have 14 columns
// and 3 rows, and the cell numbers in the two painters count along these rows.
Surface TileSheet(int32_t n) {
  Surface s(14 * kCell, 3 * kCell);
  s.Fill(kKey);
  // Cell 0 is left out so that it stays see-through, and with it the top-left pixel from which the
  // key colour is taken.
  for (int32_t cell = 1; cell < 3 * 14; ++cell) {
    const int32_t x0 = (cell % 14) * kCell, y0 = (cell / 14) * kCell;
    if (n == 0) {
      DrawCell(s, cell, x0, y0);
    } else {
      DrawOverlayCell(s, cell, x0, y0);
    }
  }
  return s;
}

Surface SpriteSheet() {
  // Twelve cells across, four directions with three frames each, and one row of 64 pixels per
  // sprite. Direction 2, frame 1 is cell 7 and starts at x 224. AppearanceShop picks its figures
  // with the same formula.
  Surface s(12 * kCell, kSpriteRows * 64);
  s.Fill(kKey);
  for (int32_t row = 0; row < kSpriteRows; ++row) {
    for (int32_t dir = 0; dir < 4; ++dir) {
      for (int32_t frame = 0; frame < 3; ++frame) DrawFigure(s, (dir * 3 + frame) * kCell, row * 64, dir, frame, row);
    }
  }
  return s;
}

Surface BigSpriteSheet() {
  // Big wolves: the wolf's figure (rows 16 to 63 of its cell) grown to fill
  // a 64 x 64 cell, 46 pixels wide in its middle.
  Surface small(12 * kCell, 64);
  small.Fill(kKey);
  for (int32_t dir = 0; dir < 4; ++dir)
    for (int32_t frame = 0; frame < 3; ++frame)
      DrawFigure(small, (dir * 3 + frame) * kCell, 0, dir, frame, kSpriteWolf);
  Surface s(12 * 64, 2 * 64);
  s.Fill(kKey);
  for (int32_t row = 0; row < 2; ++row) {
    for (int32_t cell = 0; cell < 12; ++cell) {
      for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 9; x < 55; ++x) {
          // Picks the nearest source pixel. Columns 9 to 54 map onto 0 to 31, as 45 * 32 / 46 is
          // 31, and rows 0 to 63 onto 16 to 63. Leaving out the first 16 rows loses nothing, since
          // the wolf's ears begin at row 18.
          Pixel p = small.GetPixel(cell * kCell + (x - 9) * kCell / 46, 16 + y * 48 / 64);
          // The second row is a darker wolf. Key pixels are passed over, as darkening would lift
          // them to (6, 6, 6) and make the background opaque. The same floor keeps dark fur from
          // turning into the key.
          if (row == 1 && p != kKey.ToPixel()) p = Shade(Color::FromPixel(p), -50).ToPixel();
          s.SetPixel(cell * 64 + x, row * 64 + y, p);
        }
      }
    }
  }
  return s;
}

Surface ItemSheet() {
  Surface s(6 * kCell, 3 * kCell);
  s.Fill(kKey);
  // Pictures run along rows of six. The sheet has 18 cells, so kItemPictures must not exceed 18
  // unless the surface grows with it.
  for (int32_t i = 0; i < kItemPictures; ++i) DrawItem(s, i, (i % 6) * kCell, (i / 6) * kCell);
  return s;
}

Surface EmoticonSheet() {
  Surface s(12 * kCell, 6 * kCell);
  s.Fill(kKey);
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t frame = 0; frame < 12; ++frame) DrawEmoticon(s, row, frame, frame * kCell, row * kCell);
  return s;
}

Surface ArrowSheet() {
  Surface s(4 * kCell, 2 * kCell);
  s.Fill(kKey);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t heading = 0; heading < 4; ++heading) DrawArrow(s, row, heading, heading * kCell, row * kCell);
  return s;
}

Surface SpellSheet() {
  // Eleven frames and three spells in cells of 93 by 97. DrawSpellFrame places its centre for this
  // size.
  Surface s(11 * 93, 3 * 97);
  s.Fill(kKey);
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t frame = 0; frame < 11; ++frame) DrawSpellFrame(s, row, frame, frame * 93, row * 97);
  return s;
}

Surface BloodSheet() {
  Surface s(12 * kCell, 2 * kCell);
  s.Fill(kKey);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t frame = 0; frame < 12; ++frame) DrawBloodFrame(s, row, frame, frame * kCell, row * kCell);
  return s;
}

// Copies one 32 by 32 cell out of a sheet, key pixels included. Cells count along the rows from 0,
// and columns must be the sheet's real number of cells across and not 0, since it divides.
Surface SheetCell(const Surface& sheet, int32_t cell, int32_t columns) {
  Surface s(kCell, kCell);
  const int32_t x0 = (cell % columns) * kCell, y0 = (cell / columns) * kCell;
  for (int32_t y = 0; y < kCell; ++y)
    for (int32_t x = 0; x < kCell; ++x) s.SetPixel(x, y, sheet.GetPixel(x0 + x, y0 + y));
  return s;
}

std::string CursorFile() {
  constexpr int32_t n = 32;
  // An arrow leaning left with a short tail, a dark rim, alpha 0 around it.
  auto shape = [](int32_t x, int32_t y) {
    // Points left of or above the picture count as outside. The rim test asks for neighbours at
    // -1, so the arrow's left side gets its dark edge from this.
    if (x < 0 || y < 0) return false;
    // A triangle widening by 0.7 pixels a row, so row 10 covers columns 0 to 7. The tail is a band
    // 4 wide that moves right one pixel every two rows and ends at row 22, well inside the 32.
    const bool head = y <= 16 && x <= y * 7 / 10;
    const bool tail = y >= 11 && y <= 22 && x >= y / 2 - 2 && x <= y / 2 + 1;
    return head || tail;
  };
  iconfile::Image arrow;
  arrow.size = n;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      uint32_t pixel = 0;
      if (shape(x, y)) {
        // A pixel of the arrow is rim when at least one of its four direct neighbours lies outside
        // the shape.
        const bool rim = !shape(x - 1, y) || !shape(x + 1, y) || !shape(x, y - 1) || !shape(x, y + 1);
        pixel = rim ? 0xFF281810u : 0xFFF0D890u;
      }
      // Pixels are added in rows from the top, 32 * 32 = 1024 in all. Those outside the arrow are
      // pushed as 0 to keep the rest in place.
      arrow.argb.push_back(pixel);
    }
  }
  // The hot spot on the tip.
  return iconfile::FileBytes(arrow, iconfile::Kind::Cursor, 0, 0);
}

std::vector<Picture> ThemePictures() {
  const std::string theme = std::string(kThemeFolder + 1);  // without the leading backslash
  // Joins the theme folder and the name and turns backslashes into slashes in the whole result, so
  // a theme folder with several levels comes out with one kind of separator.
  auto themed = [&theme](const std::string& name) {
    std::string path = theme + "/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  const std::string fixed = kFixedThemeFolder;
  std::vector<Picture> pictures;
  // Takes the surface by value and moves it on. Callers that still hold a named surface pass it
  // with std::move and must not draw on it afterwards, hence the finished picture is added last in
  // each block.
  auto add = [&pictures](std::string path, Surface s) { pictures.push_back({std::move(path), std::move(s)}); };

  // The game window.
  {
    Surface info(960, 900);
    Noise(info, 0, 0, 960, 900, Shade(kWood, -30), 6, 31);
    add(themed("info.png"), std::move(info));
  }
  add(themed("Jeu/menu.png"), BottomBar());
  add(themed("Jeu/inventaire.png"), SideWindow());
  add(themed("Jeu/menu_echap.png"), EscapeMenu());
  add(themed("Jeu/Quit.png"), Window(265, 97, kParchment, "", 0));
  add(themed("Jeu/Text.png"), NpcTextBox());
  add(themed("Jeu/quete.png"), QuestLog());
  // The service windows that follow the theme.
  add(themed("Jeu/magasin.png"), ShopWindow());
  {
    Surface s = Window(331, 389, kParchment, "Réparation", 24);
    Button(s, Tw(1920, 5280, 1155, 450), "Réparer", 13);
    IconButton(s, Tw(4650, 0, 315, 330), 'x');
    add(themed("Jeu/reparer.png"), std::move(s));
  }
  {
    Surface s = Window(602, 326, kParchment, "Atelier", 22);
    // The workshop's welcome is written in white over this band.
    const Rect welcome = Tw(240, 360, 6615, 615);
    // The band extends 6 pixels beyond the text at each side and is bevelled as sunken. Its dark
    // wood is what makes white writing readable on this light panel.
    Box(s, welcome.Left - 6, welcome.Top - 1, welcome.Width() + 12, welcome.Height() + 5, Shade(kWood, -10));
    Bevel(s, welcome.Left - 6, welcome.Top - 1, welcome.Width() + 12, welcome.Height() + 5, Shade(kWood, -10), false);
    Button(s, Tw(5400, 4320, 1215, 375), "Fabriquer", 12);
    Button(s, Tw(7080, 4320, 1095, 375), "Partir", 12);
    IconButton(s, Tw(8760, 0, 255, 255), 'x');
    add(themed("Jeu/CraftStore.png"), std::move(s));
  }
  {
    Surface s = Window(341, 349, kParchment, "Créer une guilde", 24);
    Text(s, R(48, 76, 250, 18), "Chef de la guilde", 12, kInk, false);
    Text(s, R(48, 124, 250, 18), "Nom de la guilde", 12, kInk, false);
    Button(s, Tw(2160, 4800, 645, 330), "Créer", 12);
    IconButton(s, Tw(4560, 0, 555, 330), 'x');
    add(themed("creeguilde.png"), std::move(s));
  }
  {
    Surface s = Window(546, 457, kParchment, "Discussion privée", 24);
    IconButton(s, Tw(7560, 0, 645, 315), 'x');
    add(themed("Jeu/chat.png"), std::move(s));
  }
  {
    Surface s = Window(302, 305, kParchment, "Modération", 26);
    IconButton(s, Tw(3960, 0, 615, 615), 'x');
    Text(s, R(26, 70, 250, 16), "Joueur :", 12, kInk, false);
    // The name box shows this picture through it: the frame is what the
    // player sees of it.
    Well(s, Tw(400, 1330, 3825, 350), Color(250, 244, 226));
    const struct {
      int32_t left, top, width, height;
      const char* caption;
    } zones[] = {{960, 2040, 2295, 255, "Aller vers lui"}, {960, 2400, 2775, 255, "L'amener ici"},
                 {960, 2760, 2295, 255, "Expulser"},       {960, 3120, 1815, 255, "Bannir"},
                 {960, 3480, 2175, 255, "Informations"},   {960, 3840, 1695, 255, "Avertir ?"},
                 {1080, 4150, 1335, 255, "Averto 1"},      {2760, 4155, 1335, 255, "Averto 2"}};
    // The zones are in twips. The last two stand side by side: their tops of 4150 and 4155 both
    // round to pixel 277, so the buttons line up.
    for (const auto& z : zones) Button(s, Tw(z.left, z.top, z.width, z.height), z.caption, 11);
    add(themed("Jeu/VASK.png"), std::move(s));
  }
  // The windows whose pictures stay in the fixed folder.
  {
    Surface s = Window(580, 368, kParchment, "Coffre", 24);
    Button(s, Tw(3720, 5040, 975, 375), "OK", 13);
    add(fixed + "/Jeu/Stockage.png", std::move(s));
  }
  add(fixed + "/Jeu/apparence.png", AppearanceShop());
  add(fixed + "/Jeu/Mini-Jeux.png", Window(454, 214, kParchment, "Événements", 24));
  {
    Surface s = Window(358, 178, kParchment, "Mot de passe", 26);
    Text(s, R(20, 40, 318, 18), "Le serveur demande un mot de passe :", 12, kInk);
    Well(s, R(96, 66, 161, 17), Color(250, 244, 226));
    Button(s, R(136, 120, 105, 33), "Valider", 13);
    add(fixed + "/Jeu/password.png", std::move(s));
  }
  // The front end.
  add(fixed + "/Login/Serveur.png", ChooserPicture());
  add(fixed + "/Login/Wellcom.png", WelcomePicture());
  add(themed("Login/background.png"), LoginBackground());
  // The names serve both as file names and as the choice of panel in MenuPicture, so renaming one
  // here also needs the matching test there. The last one takes the fall-through.
  for (const char* name : {"login", "new_account", "select_user", "new_user"}) {
    add(themed(std::string("Login/") + name + ".png"), MenuPicture(name));
  }
  return pictures;
}

}  // namespace demo
