// The game window's drawing device and picture surfaces.
//
// Every frame is composed in BackBuffer, a surface as large as the whole map
// that keeps pixels only for the view and its margin, from the picture
// sheets of the GFX folder (one colour-keyed surface each), and then copied
// into the game screen frmTobrel.picScreen through PrimarySurface.
// Surfaces are software surfaces (platform/surface.h); the drawing code calls
// their copies directly:
//
//   fast keyed copy          BackBuffer.BltFast(x, y, sheet, cell, platform::BlitKey::SourceKey)
//   opaque rectangle copy    BackBuffer.Blt(dst, sheet, cell)
//   keyed rectangle copy     BackBuffer.Blt(dst, sheet, cell, platform::BlitKey::SourceKey)
//   device-context copy      BackBuffer.BitBlt(x, y, w, h, sheet, sx, sy, platform::RasterOp::SrcAnd)
//   primitives               BackBuffer.DrawLine / DrawBox with its fore and fill colours
//
// Surface-to-surface copies are all or nothing: a rectangle that leaves its
// surface draws nothing (the result says so and is usually ignored). A sheet
// that is missing is an empty surface, and every copy from it draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forms.h"
#include "platform/surface.h"
#include "platform/vbruntime.h"

// The size of the picture a surface was made from (for a sheet: its pixels).
struct SurfaceDesc {
  int32_t Width = 0;
  int32_t Height = 0;
};

// The drawing device. It exists from StartGraphics (or StartPreviewGraphics)
// to ReleaseGraphics.
struct GraphicsDevice {
  bool Created = false;
  // True while the display is usable; false once it was taken away (every
  // surface is then lost until RestoreAllSurfaces).
  bool TestCooperativeLevel() const;
  // Gives every lost surface fresh pixels; their pictures must be drawn or
  // loaded again (LoadGraphicSurfaces).
  void RestoreAllSurfaces();
  // The game draws in a window and never changes the display mode, so there
  // is nothing to put back; kept for the shutdown sequence.
  void RestoreDisplayMode();
};

// The game screen as a drawing target: copies land in frmTobrel.picScreen,
// clipped to it, with coordinates relative to its top-left corner.
struct PrimaryDisplay {
  bool Created = false;
  // Copies srcRect of `src` to dstRect of the game screen (stretching when
  // the sizes differ); what falls outside the screen is cut off. NoSurface
  // when the display does not exist.
  platform::DrawResult Blt(const platform::Rect& dstRect, const platform::Surface& src, const platform::Rect& srcRect);
  // The content version of the game screen's pixels (0 when there is none).
  uint64_t ContentVersion() const;
};

extern GraphicsDevice DirectDrawObject;
extern PrimaryDisplay PrimarySurface;

// The back buffer every frame is composed in. It stands for a surface of the
// whole map, (MaxMapX + 1) x 32 by (MaxMapY + 1) x 32 pixels: its
// all-or-nothing copies (BltFast, Blt, BltFastLayers) accept or refuse a
// rectangle against that size, exactly as a surface of the whole map would.
// Drawing is done in camera coordinates, so only the top-left part holding
// the view and its margin is ever shown: only that part has pixels
// (Pixels()), and what falls beyond it is cut off. Memory therefore follows
// the game screen, not the map.
//
// It is not itself a surface, since it has two sizes: Width() and Height()
// are always the map's, Pixels().Width() and Pixels().Height() the part held.
// The clipped calls (device-context copies, lines, boxes, text, pixel
// access) draw on the pixels held, as they would on a map-sized surface.
class MapBackBuffer {
 public:
  // The part kept: the top-left width x height pixels (at most the map's
  // size). Until it is set the whole map is kept.
  void SetKeptExtent(int32_t width, int32_t height);
  // A map of width x height pixels, black; the kept part is cut to it.
  void Create(int32_t width, int32_t height);
  // A surface given whole becomes the map and the part kept (an empty one
  // empties the back buffer).
  MapBackBuffer& operator=(platform::Surface&& surface);
  // Keeps the part for the view of the given size and its margin of 32
  // pixels on each side; re-made (black) only when that size changes.
  void FitView(int32_t viewWidth, int32_t viewHeight);

  // The map's size.
  int32_t Width() const { return mapWidth_; }
  int32_t Height() const { return mapHeight_; }
  platform::Rect Bounds() const { return platform::Rect{0, 0, mapWidth_, mapHeight_}; }
  bool IsEmpty() const { return pixels_.IsEmpty(); }
  bool IsLost() const { return pixels_.IsLost(); }
  // The pixels held, from (0, 0).
  platform::Surface& Pixels() { return pixels_; }
  const platform::Surface& Pixels() const { return pixels_; }

  // Copies judged against the map's size, cut to the pixels held.
  platform::DrawResult BltFast(int32_t x, int32_t y, const platform::Surface& src, const platform::Rect& srcRect,
                               platform::BlitKey key = platform::BlitKey::None);
  platform::DrawResult Blt(const platform::Rect& dstRect, const platform::Surface& src, const platform::Rect& srcRect,
                           platform::BlitKey key = platform::BlitKey::None);
  // One BltFast per layer as above, in one pass where the block lies in the
  // pixels held.
  void BltFastLayers(int32_t x, int32_t y, const platform::LayerCopy* layers, std::size_t count);

  // Clipped drawing and pixel access, on the pixels held.
  platform::Pixel GetPixel(int32_t x, int32_t y) const { return pixels_.GetPixel(x, y); }
  void SetPixel(int32_t x, int32_t y, platform::Pixel value) { pixels_.SetPixel(x, y, value); }
  platform::DrawResult Fill(platform::Color color) { return pixels_.Fill(color); }
  platform::DrawResult Lock(platform::LockedPixels& out) { return pixels_.Lock(out); }
  platform::DrawResult BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const platform::Surface& src,
                              int32_t sx, int32_t sy, platform::RasterOp op = platform::RasterOp::SrcCopy) {
    return pixels_.BitBlt(x, y, width, height, src, sx, sy, op);
  }
  platform::DrawResult DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return pixels_.DrawLine(x1, y1, x2, y2);
  }
  platform::DrawResult DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return pixels_.DrawBox(x1, y1, x2, y2);
  }
  void SetForeColor(platform::Color color) { pixels_.SetForeColor(color); }
  platform::Color ForeColor() const { return pixels_.ForeColor(); }
  void SetFillColor(platform::Color color) { pixels_.SetFillColor(color); }
  // The back buffer has no colour key.
  void ClearColorKey() { pixels_.ClearColorKey(); }
  bool HasColorKey() const { return pixels_.HasColorKey(); }

 private:
  void Allocate();
  // Whether the pixels held cover the whole map (then every copy is the
  // surface's own).
  bool HoldsWholeMap() const { return pixels_.Width() == mapWidth_ && pixels_.Height() == mapHeight_; }
  platform::Surface pixels_;
  int32_t mapWidth_ = 0;
  int32_t mapHeight_ = 0;
  int32_t keptWidth_ = -1;  // -1: the whole map
  int32_t keptHeight_ = -1;
};

extern MapBackBuffer BackBuffer;
// The back buffer while the text pass draws on it (nullptr otherwise).
extern platform::Surface* TextPassDC;

// The picture sheets. Optional ones (LargeSpritesSurface, SpellsSurface,
// BloodSurface, and each tile sheet) stay empty when their file is missing.
extern platform::Surface SpritesSurface;       // GFX\sprites.png, required
extern platform::Surface LargeSpritesSurface;  // GFX\sprites120.png
extern platform::Surface ItemsSurface;         // GFX\items.png, required
extern platform::Surface BigSpritesSurface;    // GFX\bigsprites.png, required
extern platform::Surface EmoticonsSurface;     // GFX\emoticons.png, required
extern platform::Surface SpellsSurface;        // GFX\spells.png
extern platform::Surface ArrowsSurface;        // GFX\arrows.png, required
extern platform::Surface BloodSurface;         // GFX\blood.png
extern SurfaceDesc SpritesSurfaceDesc;
extern SurfaceDesc LargeSpritesSurfaceDesc;
extern SurfaceDesc ItemsSurfaceDesc;
extern SurfaceDesc BigSpritesSurfaceDesc;
extern SurfaceDesc EmoticonsSurfaceDesc;
extern SurfaceDesc SpellsSurfaceDesc;
extern SurfaceDesc ArrowsSurfaceDesc;
extern SurfaceDesc BloodSurfaceDesc;  // Height 0 while blood.png is missing

// The numbered tile sheets GFX\Tiles<n>.png, n = 0..LastTileSheet; the last
// one is also the overlay sheet. TileSheetLoaded(n) is 1 when sheet n was
// loaded, 0 when it was missing.
extern int32_t LastTileSheet;
extern platform::VbArray<platform::Surface> TileSheetSurfaces;
extern platform::VbArray<SurfaceDesc> TileSheetDescs;
extern platform::VbArray<uint8_t> TileSheetLoaded;

// The highest tile sheet allowed.
inline constexpr int32_t MaxTileSheet = 20;

// Finds the tile sheets: probes GFX\Tiles0.png, Tiles1.png, ... up to
// Tiles20.png and stops at the first missing one; LastTileSheet becomes the
// number before it (0 when even sheet 0 is missing). Then sizes the three
// tile-sheet tables 0..LastTileSheet, empty. Returns LastTileSheet.
int32_t CountTileSheets();

// Starts drawing for the game: creates the device, shows frmTobrel, binds the
// primary display to its game screen and loads every surface.
void StartGraphics();
// Creates BackBuffer and loads every sheet again from disk (also after a lost
// display). When one of the five required sheets is missing it shows
// "Plusieur fichier manquent !..." and calls ShutdownClient, loading nothing.
// A missing optional sheet leaves its surface empty. A required sheet that is
// present but cannot be read shows the loading error box and raises error 75.
void LoadGraphicSurfaces();
// Releases the device and the sheets (the back buffer and the blood sheet go
// with the next set-up).
void ReleaseGraphics();
// True when the display was taken away; the frame loop then calls
// DirectDrawObject.RestoreAllSurfaces() and LoadGraphicSurfaces().
bool IsDisplayLost();
// The colour of pixel (x, y) becomes the surface's source colour key. Nothing
// happens for an empty or lost surface or a pixel outside it.
void SetColorKeyFromPixel(platform::Surface& surface, int32_t x, int32_t y);
// Loads a picture file (GIF, JPEG, PNG, BMP) given by its full path. On
// failure returns nothing and, when showError is true, first shows "Erreur de
// chargement de <path> ! Verifiez qu'il soit présent.".
platform::Picture LoadImageFile(std::string_view path, bool showError);
// A surface holding the picture of the file, with its size stored in `desc`.
// Shows the loading error box and raises error 75 when it cannot be loaded.
platform::Surface LoadSurfaceFromFile(std::string_view path, SurfaceDesc& desc);
// Copies the picture box's size of `surface` from (x, y) onto the box at its
// top-left corner, opaque, and refreshes the box. Does nothing at all when
// the surface is empty.
void CopySurfaceToPicture(const platform::Surface& surface, platform::PictureBox& box, int32_t x, int32_t y);
// The character-creation preview: the device and the sprite sheet only.
void StartPreviewGraphics();
