// Software drawing surfaces: our stand-in for off-screen video surfaces and
// device contexts. A surface is plain memory of 32-bit pixels (0x00RRGGBB),
// so it needs no display and works the same in tests and in the game.
//
// Two families of copies, with the rules the drawing code relies on:
// - BltFast / Blt (surface-to-surface): all or nothing. When the source
//   rectangle leaves the source surface, or the destination rectangle leaves
//   the destination surface, nothing is drawn and InvalidRect is returned.
// - BitBlt / BltToDC / BltClipped (device-context copies and the clipped
//   window copy): clipped. The parts that fall outside are skipped and the
//   rest is drawn.
//
// Rectangles are half-open like the system's RECT: Left/Top are inside,
// Right/Bottom are one past the last column/row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

class Font;
struct SurfaceImpl;

// One pixel of a surface: 0x00RRGGBB (the top byte is always 0 in pixels we
// produce; colour keys compare all 32 bits).
using Pixel = uint32_t;

constexpr Pixel MakePixel(uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<Pixel>(r) << 16) | (static_cast<Pixel>(g) << 8) | b;
}
constexpr uint8_t PixelRed(Pixel p) { return static_cast<uint8_t>(p >> 16); }
constexpr uint8_t PixelGreen(Pixel p) { return static_cast<uint8_t>(p >> 8); }
constexpr uint8_t PixelBlue(Pixel p) { return static_cast<uint8_t>(p); }

// The client's colour values: RGB(r, g, b) = r + g * 256 + b * 65536, i.e.
// 0x00BBGGRR in a Long. Components are taken modulo 256.
constexpr int32_t RGB(int32_t r, int32_t g, int32_t b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
// Conversions between a client colour value and a pixel. Only the low three
// bytes of the colour value count.
constexpr Pixel PixelFromRgb(int32_t rgb) {
  return MakePixel(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16));
}
constexpr int32_t RgbFromPixel(Pixel p) { return RGB(PixelRed(p), PixelGreen(p), PixelBlue(p)); }

// A colour for fills, lines, boxes and text.
struct Color {
  uint8_t R = 0, G = 0, B = 0;

  constexpr Color() = default;
  constexpr Color(uint8_t r, uint8_t g, uint8_t b) : R(r), G(g), B(b) {}
  // From a client colour value (0x00BBGGRR).
  static constexpr Color FromRgb(int32_t rgb) {
    return Color(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16));
  }
  static constexpr Color FromPixel(Pixel p) { return Color(PixelRed(p), PixelGreen(p), PixelBlue(p)); }
  constexpr int32_t Rgb() const { return RGB(R, G, B); }
  constexpr Pixel ToPixel() const { return MakePixel(R, G, B); }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A rectangle, half-open: [Left, Right) x [Top, Bottom).
struct Rect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

  static constexpr Rect FromSize(int32_t x, int32_t y, int32_t width, int32_t height) {
    return Rect{x, y, x + width, y + height};
  }
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Result of a drawing call. Callers that ignore it get the all-or-nothing
// behaviour for free: a refused call has changed nothing.
enum class DrawResult {
  Ok,
  InvalidRect,  // a rectangle is inverted or leaves its surface
  SurfaceLost,  // the source or destination surface is lost (see Restore)
  NoSurface,    // the source or destination has no pixels (never created)
};

enum class BlitKey {
  None,       // opaque copy
  SourceKey,  // source pixels equal to the source's colour key are skipped
};

// Raster operations of the device-context copy.
enum class RasterOp {
  SrcCopy,  // dest = src
  SrcAnd,   // dest = dest AND src (darkening overlay)
};

enum class FillStyle {
  Solid = 0,        // boxes are filled with the fill colour
  Transparent = 1,  // boxes are only outlined
};

// A locked view of the pixels. Valid until the surface is recreated,
// restored, moved or destroyed.
struct LockedPixels {
  Pixel* Bits = nullptr;
  int32_t Pitch = 0;  // pixels from one row to the next
  int32_t Width = 0;
  int32_t Height = 0;
  Pixel* Row(int32_t y) const { return Bits + static_cast<std::ptrdiff_t>(y) * Pitch; }
};

struct ReadOnlyPixels {
  const Pixel* Bits = nullptr;
  int32_t Pitch = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  const Pixel* Row(int32_t y) const { return Bits + static_cast<std::ptrdiff_t>(y) * Pitch; }
};

// The largest surface: a side of 32768 pixels and 2^28 pixels in all (1 GiB
// of pixels). Pictures larger than this are refused before they are decoded.
inline constexpr int32_t kMaxSurfaceSide = 32768;
inline constexpr int64_t kMaxSurfacePixels = int64_t{1} << 28;

class Surface;

// One layer of a stack of copies to the same place (see BltFastLayers).
struct LayerCopy {
  const Surface* Source = nullptr;
  Rect SourceRect;
  BlitKey Key = BlitKey::None;
};

// A drawing call held back while a recorder records a surface (see
// Surface::StartRecording): the pixels it may change, a key of what it draws
// (equal keys draw equal pixels over equal pixels), and whether it sets every
// pixel of its area whatever lay there. Surface::DrawRecorded draws it.
struct RecordedDraw {
  Rect Area;
  uint64_t Key = 0;
  bool Opaque = false;
  // Copies, the most frequent draws, are held as values: a stack of
  // `Count` layers from `First` of the recorder's Layers at (X, Y), or one
  // copy of layer `First` into (X, Y) clipped to Area. Anything else is a
  // call, given the part of the surface it may change (at most Area).
  enum class Kind : uint8_t { Call, Layers, ClippedCopy } What = Kind::Call;
  int32_t X = 0, Y = 0;
  uint32_t First = 0, Count = 0;
  std::function<void(const Rect& clip)> Draw;
  // False: the call can only be drawn whole (its clip is always Area).
  bool Clippable = true;
};

class DrawRecorder {
 public:
  virtual ~DrawRecorder() = default;
  // False: every draw is only noted (Add without Draw) and drawn at once.
  bool HoldsBack = true;
  // The layers of the held copies.
  std::vector<LayerCopy> Layers;
  virtual void Add(RecordedDraw draw) = 0;
  // The recorded surface is about to be used in a way that cannot be held
  // back (read, locked, recreated; a surface a held draw reads is changed):
  // the recorder must stop recording and draw everything it holds now.
  // Also before one of the surfaces involved is moved or destroyed.
  virtual void Settle() = 0;
};

// Folds `value` into a key of RecordedDraw.
inline uint64_t MixKey(uint64_t key, uint64_t value) {
  return (((key << 23) | (key >> 41)) ^ value) * 0x9E3779B97F4A7C15ull;
}

// Settles the recorder at work, if any (see DrawRecorder::Settle).
void SettleRecording();

class Surface {
 public:
  // An empty surface (no pixels); every drawing call on it returns NoSurface.
  Surface();
  // A width x height surface filled with black. Throws std::invalid_argument
  // for a negative size or one too large to address.
  Surface(int32_t width, int32_t height);
  ~Surface();
  Surface(Surface&&) noexcept;
  Surface& operator=(Surface&&) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // (Re)creates the pixels: width x height, black, not lost. The colour key
  // and the drawing state are kept.
  void Create(int32_t width, int32_t height);
  // A new surface with the same pixels, colour key and drawing state.
  Surface Clone() const;

  int32_t Width() const;
  int32_t Height() const;
  bool IsEmpty() const;  // no pixels
  Rect Bounds() const { return Rect{0, 0, Width(), Height()}; }

  // --- Pixels -------------------------------------------------------------
  // Lock: the pixel memory; fails with SurfaceLost or NoSurface.
  DrawResult Lock(LockedPixels& out);
  DrawResult LockReadOnly(ReadOnlyPixels& out) const;
  // Single pixels; reading outside the surface gives 0, writing outside is
  // ignored.
  Pixel GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, Pixel value);

  // --- Colour key (source key for keyed copies) ---------------------------
  void SetColorKey(Pixel key);
  void ClearColorKey();
  bool HasColorKey() const;
  Pixel ColorKey() const;

  // --- Fills ----------------------------------------------------------------
  DrawResult Fill(Color color);
  // Clipped to the surface.
  DrawResult FillRect(const Rect& area, Color color);

  // --- Surface-to-surface copies: all or nothing ----------------------------
  // Copies srcRect of src to (x, y), same size.
  DrawResult BltFast(int32_t x, int32_t y, const Surface& src, const Rect& srcRect, BlitKey key = BlitKey::None);
  // The layers in order, each exactly as BltFast(x, y, layer) would copy it
  // (a layer whose rectangle leaves its source is left out on its own), but
  // in one pass: each destination pixel is read and written once for the
  // whole stack instead of once per layer.
  void BltFastLayers(int32_t x, int32_t y, const LayerCopy* layers, std::size_t count);
  // Copies srcRect of src into dstRect; stretches (nearest pixel) when the
  // sizes differ.
  DrawResult Blt(const Rect& dstRect, const Surface& src, const Rect& srcRect, BlitKey key = BlitKey::None);

  // --- Clipped copies ---------------------------------------------------------
  // Like Blt, but the destination is clipped to this surface and to `clip`
  // (a window's visible area): what falls outside is skipped. The source
  // rectangle must still lie inside src.
  DrawResult BltClipped(const Rect& dstRect, const Surface& src, const Rect& srcRect, const Rect& clip,
                        BlitKey key = BlitKey::None);
  // Device-context copy: w x h from (sx, sy) of src to (x, y) here with a raster
  // operation, clipped to both surfaces.
  DrawResult BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const Surface& src, int32_t sx, int32_t sy,
                    RasterOp op = RasterOp::SrcCopy);
  // Copies srcRect of this surface into dstRect of a device context (e.g. a
  // picture box's surface), opaque; clipped to both surfaces. When the sizes
  // differ it stretches, and then srcRect must lie inside this surface.
  DrawResult BltToDC(Surface& dc, const Rect& srcRect, const Rect& dstRect) const;

  // --- Lines, boxes and their persistent state -----------------------------
  void SetForeColor(Color color);
  Color ForeColor() const;
  void SetFillColor(Color color);
  Color FillColor() const;
  void SetFillStyle(FillStyle style);  // Solid by default
  platform::FillStyle GetFillStyle() const;
  void SetDrawWidth(int32_t width);  // at least 1; 1 by default
  int32_t DrawWidth() const;

  // A line from (x1, y1) towards (x2, y2) in the fore colour and draw width;
  // the end point itself is not drawn. Clipped.
  DrawResult DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // A box with corners (x1, y1) and (x2, y2), in either order; the right and
  // bottom edges are exclusive. Filled with the fill colour (Solid style) and
  // outlined in the fore colour with the draw width. Clipped.
  DrawResult DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // --- Text -----------------------------------------------------------------
  // Windows-1252 text in `font` and `color` with its top-left at (x, y),
  // background transparent. Clipped.
  DrawResult DrawText(int32_t x, int32_t y, std::string_view text, const Font& font, Color color);
  // The same, changing only pixels inside `clip`.
  DrawResult DrawText(int32_t x, int32_t y, std::string_view text, const Font& font, Color color, const Rect& clip);

  // --- Recording ---------------------------------------------------------------
  // A number that changes with everything that may change what a copy from
  // this surface gives (pixels, size, colour key, lost state), never repeated
  // in the process, not even by another surface.
  uint64_t ContentVersion() const;
  // While a recorder records this surface, its drawing calls (fills, copies,
  // lines, boxes, text, and drawings given to Defer) are handed to the
  // recorder instead of drawn, with the result they would have. Anything
  // else that reads or writes the pixels settles the recorder first, and so
  // does a change to a surface a held copy reads. One recorder at a time.
  void StartRecording(DrawRecorder* recorder);
  // Ends the recording; the held draws stay with the recorder.
  void StopRecording();
  bool IsRecording() const;
  // For drawing done outside this class: when the surface records, `draw`
  // is handed to the recorder (reading `source` too, when given), or drawn
  // now for a recorder that does not hold draws back, and true is returned;
  // else false, and the caller draws now. `draw` changes only pixels inside
  // the clip it is given; one that cannot is not `clippable` and is always
  // given `area`.
  bool Defer(const Rect& area, uint64_t key, std::function<void(const Rect& clip)> draw,
             const Surface* source = nullptr, bool clippable = true);
  // Settles the recorder of this surface, if any, or of a held draw that reads it.
  void Settle() const;
  // Draws a draw held by `recorder` while this surface was recorded,
  // changing only the pixels inside `clip` (the whole draw when it is not
  // clippable).
  void DrawRecorded(const RecordedDraw& draw, const DrawRecorder& recorder, const Rect& clip);

  // --- Lost state -------------------------------------------------------------
  // A lost surface refuses every drawing call (SurfaceLost) until Restore,
  // which gives it fresh black pixels of the same size.
  bool IsLost() const;
  DrawResult Restore();
  // Marks this surface lost (tests; the display backend uses MarkAllSurfacesLost).
  void MarkLost();

 private:
  SurfaceImpl& Self();
  // DrawBox with the given state, changing only pixels inside `clip`.
  void BoxIn(const Rect& box, Color fore, Color fill, FillStyle style, int32_t width, const Rect& clip);
  std::unique_ptr<SurfaceImpl> impl_;
};

// The display was taken away (mode change): every live surface with pixels
// is lost.
void MarkAllSurfacesLost();
// True while some live surface is lost.
bool AnySurfaceLost();
// Restores every lost surface (fresh black pixels).
void RestoreAllSurfaces();

}  // namespace platform
