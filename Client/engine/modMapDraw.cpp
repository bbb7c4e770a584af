#include "engine/modMapDraw.h"

#include <algorithm>
#include <vector>

#include "engine/frame_marks.h"
#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "platform/surface.h"

namespace {

constexpr int64_t kPixelLimit = int64_t{1} << 30;

// Tile sheets hold 14 cells a row, the item sheet 6.
constexpr int64_t kTileSheetColumns = 14;
constexpr int64_t kItemSheetColumns = 6;

platform::Rect CellRect(int64_t cell, int64_t columns) {
  return platform::Rect::FromSize(ClampPixel((cell % columns) * 32), ClampPixel((cell / columns) * 32), 32, 32);
}

const MapRecord* CurrentMap() {
  if (!Players.InRange(LocalPlayerIndex)) return nullptr;
  const int32_t mapNum = Players[LocalPlayerIndex].Map;
  return Maps.InRange(mapNum) ? &Maps[mapNum] : nullptr;
}

const TileRecord* TileOf(const MapRecord* map, int32_t x, int32_t y) {
  if (map == nullptr || !map->Tiles.InRange(x, y)) return nullptr;
  return &map->Tiles(x, y);
}

const TileRecord* TileAt(int32_t x, int32_t y) { return TileOf(CurrentMap(), x, y); }

bool DoorOpen(int32_t x, int32_t y) { return TileOpenFlags.InRange(x, y) && TileOpenFlags(x, y) != 0; }

enum class LayerResult { Drawn, Skipped, StopTile };

// The picture and sheet one animated layer shows now: the alternate while
// the animation phase is 1 and it has one, else the plain picture when it
// is above 0 and allowed.
struct LayerChoice {
  int32_t picture = 0;
  uint8_t sheet = 0;
  bool any = false;
};

LayerChoice ChooseLayer(int32_t plain, uint8_t plainSheet, int32_t alt, uint8_t altSheet, bool plainAllowed) {
  // A layer with an alternate picture changes at the next turn of phase.
  if (alt > 0) MarkTileAnimationShown();
  if (TileAnimPhase == 1 && alt > 0) return {alt, altSheet, true};
  if (plain > 0 && plainAllowed) return {plain, plainSheet, true};
  return {};
}

// A sheet number above the last sheet draws nothing for this layer; a sheet
// in range that failed to load ends the whole tile.
const platform::Surface* SheetFor(uint8_t sheet, LayerResult& result) {
  if (sheet > LastTileSheet) {
    result = LayerResult::Skipped;
    return nullptr;
  }
  if (!TileSheetLoaded.InRange(sheet) || TileSheetLoaded[sheet] == 0 || !TileSheetSurfaces.InRange(sheet)) {
    result = LayerResult::StopTile;
    return nullptr;
  }
  result = LayerResult::Drawn;
  return &TileSheetSurfaces[sheet];
}

// Adds one layer to a tile's stack of copies: nothing when the layer is empty
// or its sheet number lies beyond the last sheet; StopTile when its sheet
// failed to load, which ends the tile there.
LayerResult AddLayer(const LayerChoice& choice, platform::LayerCopy* stack, std::size_t& count) {
  if (!choice.any) return LayerResult::Skipped;
  LayerResult result;
  const platform::Surface* sheet = SheetFor(choice.sheet, result);
  if (sheet == nullptr) return result;
  stack[count++] =
      platform::LayerCopy{sheet, CellRect(choice.picture, kTileSheetColumns), platform::BlitKey::SourceKey};
  return result;
}

int32_t TileLeft(int32_t x) { return ClampPixel(PlacedX(int64_t{x} * 32)); }
int32_t TileTop(int32_t y) { return ClampPixel(PlacedY(int64_t{y} * 32)); }

}  // namespace

int64_t PlacedX(int64_t px) { return px - int64_t{ViewOriginX} * 32 + ViewMarginX - ViewScrollX; }
int64_t PlacedY(int64_t py) { return py - int64_t{ViewOriginY} * 32 + ViewMarginY - ViewScrollY; }

int32_t ClampPixel(int64_t value) { return static_cast<int32_t>(std::clamp(value, -kPixelLimit, kPixelLimit)); }

namespace {

// The copies that draw the ground and lower layers of tile (x, y), in order;
// false when nothing of the tile is drawn (outside the map, or its ground's
// sheet is missing).
bool LowerLayerStack(const MapRecord* map, int32_t x, int32_t y, platform::LayerCopy (&stack)[4], std::size_t& count) {
  count = 0;
  if (x < 0 || y < 0 || x > MaxMapX || y > MaxMapY) return false;
  const TileRecord* tile = TileOf(map, x, y);
  if (tile == nullptr) return false;

  // The ground is always drawn, picture 0 included, and opaque.
  LayerResult result;
  const platform::Surface* ground = SheetFor(tile->GroundSheet, result);
  if (ground == nullptr) return false;
  stack[count++] = platform::LayerCopy{ground, CellRect(tile->Ground, kTileSheetColumns), platform::BlitKey::None};

  const LayerChoice layers[] = {
      ChooseLayer(tile->Under1, tile->Under1Sheet, tile->Under1Alt, tile->Under1AltSheet, !DoorOpen(x, y)),
      ChooseLayer(tile->Under2, tile->Under2Sheet, tile->Under2Alt, tile->Under2AltSheet, true),
      ChooseLayer(tile->Under3, tile->Under3Sheet, tile->Under3Alt, tile->Under3AltSheet, true),
  };
  for (const LayerChoice& layer : layers) {
    if (AddLayer(layer, stack, count) == LayerResult::StopTile) break;
  }
  return true;
}

// Whether a stack's first copy, the opaque ground, covers the whole tile:
// then the tile's pixels depend on its layers alone, not on what the frame
// before left there.
bool CoversTile(const platform::LayerCopy& ground) {
  const platform::Surface& sheet = *ground.Source;
  const platform::Rect& r = ground.SourceRect;
  return !sheet.IsEmpty() && !sheet.IsLost() && r.Left >= 0 && r.Top >= 0 && r.Right <= sheet.Width() &&
         r.Bottom <= sheet.Height() && r.Width() == 32 && r.Height() == 32;
}

// What a tile's lower-layer picture is made of: each copy's source by its
// content version, its cell and its key. Equal stacks draw equal pixels.
struct KeptLayer {
  uint64_t version = 0;
  platform::Rect cell;
  platform::BlitKey key = platform::BlitKey::None;
  bool operator==(const KeptLayer&) const = default;
};
struct KeptStack {
  std::size_t count = 0;  // 0: nothing kept
  KeptLayer layers[4];
  bool operator==(const KeptStack&) const = default;
};

// Whether `kept` is the key of the stack, compared in place.
bool SameStack(const KeptStack& kept, const platform::LayerCopy* stack, std::size_t count) {
  if (kept.count != count) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const KeptLayer& layer = kept.layers[k];
    if (layer.version != stack[k].Source->ContentVersion() || layer.cell != stack[k].SourceRect ||
        layer.key != stack[k].Key) {
      return false;
    }
  }
  return true;
}

KeptStack StackKey(const platform::LayerCopy* stack, std::size_t count) {
  KeptStack key;
  key.count = count;
  for (std::size_t k = 0; k < count; ++k) {
    key.layers[k] = KeptLayer{stack[k].Source->ContentVersion(), stack[k].SourceRect, stack[k].Key};
  }
  return key;
}

// Where no upper layer covers a pixel, the kept upper layers hold this
// value, which no picture has (pixels we make keep their top byte 0): the
// kept tile is then copied with it as the colour key, so those pixels keep
// what lies under them, as the layers' own keyed copies would.
constexpr platform::Pixel kUncovered = 0xFF000000u;

// Whether a sheet has no kUncovered pixel, remembered per content version.
bool FreeOfUncovered(const platform::Surface& sheet) {
  static std::vector<std::pair<uint64_t, bool>> known;
  const uint64_t version = sheet.ContentVersion();
  for (const auto& [v, free] : known) {
    if (v == version) return free;
  }
  bool free = true;
  platform::ReadOnlyPixels pixels;
  if (sheet.LockReadOnly(pixels) == platform::DrawResult::Ok) {
    for (int32_t y = 0; y < pixels.Height && free; ++y) {
      const platform::Pixel* row = pixels.Row(y);
      for (int32_t x = 0; x < pixels.Width; ++x) {
        if (row[x] == kUncovered) {
          free = false;
          break;
        }
      }
    }
  }
  if (known.size() >= 64) known.clear();
  known.emplace_back(version, free);
  return free;
}

// Layers of the tiles around the view, composed once and kept between
// frames: a standing camera reuses every tile, a step draws only the new
// row or column, and a tile whose layers changed (animation phase, door,
// edit, new map, reloaded sheet) is composed again, since its key changes
// with them. Tiles are kept in a ring: tile (x, y) lives in slot (x mod
// columns, y mod rows), so the tiles of any view have slots of their own.
struct TileRing {
  // Lower layers cover their slot with the ground; upper layers are
  // composed over kUncovered.
  bool overUncovered = false;
  platform::Surface pixels;
  // The pixels' version after the last tile was composed: anything else
  // that touched them (a lost display) makes every slot unknown.
  uint64_t version = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<KeptStack> slots;

  // Holds a window of columns x rows tiles; false when it cannot. It only
  // grows: a window cut by the map's edges is smaller, and any window of
  // the ring's size or less gives its tiles slots of their own.
  bool Fit(int64_t wantColumns, int64_t wantRows) {
    if (wantColumns <= 0 || wantRows <= 0) return false;
    wantColumns = std::max<int64_t>(wantColumns, columns);
    wantRows = std::max<int64_t>(wantRows, rows);
    const int64_t width = wantColumns * 32;
    const int64_t height = wantRows * 32;
    if (width > platform::kMaxSurfaceSide || height > platform::kMaxSurfaceSide ||
        width * height > platform::kMaxSurfacePixels) {
      return false;
    }
    if (wantColumns != columns || wantRows != rows || pixels.IsEmpty()) {
      pixels.Create(static_cast<int32_t>(width), static_cast<int32_t>(height));
      if (overUncovered) pixels.SetColorKey(kUncovered);
      columns = static_cast<int32_t>(wantColumns);
      rows = static_cast<int32_t>(wantRows);
      slots.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), KeptStack{});
    } else if (pixels.IsLost() || pixels.ContentVersion() != version) {
      pixels.Restore();
      std::fill(slots.begin(), slots.end(), KeptStack{});
    }
    version = pixels.ContentVersion();
    return true;
  }

  static int32_t Wrap(int32_t v, int32_t n) {
    const int32_t m = v % n;
    return m < 0 ? m + n : m;
  }

  // The slot of tile (x, y), composed from `stack` unless it holds it
  // already; its top-left pixel in `pixels`.
  void Keep(int32_t x, int32_t y, const platform::LayerCopy* stack, std::size_t count, int32_t& left, int32_t& top) {
    const int32_t sx = Wrap(x, columns);
    const int32_t sy = Wrap(y, rows);
    left = sx * 32;
    top = sy * 32;
    KeptStack& slot = slots[static_cast<std::size_t>(sy) * static_cast<std::size_t>(columns) + sx];
    if (SameStack(slot, stack, count)) return;
    const KeptStack key = StackKey(stack, count);
    if (overUncovered) {
      platform::LockedPixels locked;
      if (pixels.Lock(locked) != platform::DrawResult::Ok) return;
      for (int32_t row = 0; row < 32; ++row) std::fill_n(locked.Row(top + row) + left, 32, kUncovered);
    }
    pixels.BltFastLayers(left, top, stack, count);
    version = pixels.ContentVersion();
    slot = key;
  }
};

struct KeptLayers {
  KeptLayers() { upper.overUncovered = true; }
  bool enabled = true;
  TileRing lower;
  TileRing upper;
};

KeptLayers& Kept() {
  static KeptLayers kept;
  return kept;
}

// One row of tiles as kept pixels: consecutive tiles whose slots follow
// each other go to the back buffer in one copy, cut to the pixels held as a
// tile's own copies are.
struct PendingRun {
  int32_t destLeft = 0, destTop = 0, slotLeft = 0, slotTop = 0, width = 0;

  void Flush(const TileRing& ring) {
    if (width == 0) return;
    platform::Surface& target = BackBuffer.Pixels();
    if (ring.overUncovered) {
      target.BltClipped(platform::Rect::FromSize(destLeft, destTop, width, 32), ring.pixels,
                        platform::Rect::FromSize(slotLeft, slotTop, width, 32), target.Bounds(),
                        platform::BlitKey::SourceKey);
    } else {
      target.BitBlt(destLeft, destTop, width, 32, ring.pixels, slotLeft, slotTop);
    }
    width = 0;
  }

  // Adds the tile at (left, top) of the back buffer, kept at (fromLeft,
  // fromTop) of the ring.
  void Add(int32_t left, int32_t top, int32_t fromLeft, int32_t fromTop, const TileRing& ring) {
    if (width > 0 && destLeft + width == left && slotLeft + width == fromLeft) {
      width += 32;
      return;
    }
    Flush(ring);
    *this = PendingRun{left, top, fromLeft, fromTop, 32};
  }
};

// Whether a tile at (left, top) lies on the map's surface: a copy that would
// leave it is refused whole.
bool OnMapSurface(int32_t left, int32_t top) {
  return left >= 0 && top >= 0 && left + int64_t{32} <= BackBuffer.Width() && top + int64_t{32} <= BackBuffer.Height();
}

bool KeptUsable(TileRing& ring, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Kept().enabled && !BackBuffer.IsEmpty() && !BackBuffer.IsLost() &&
         ring.Fit(int64_t{x1} - x0 + 1, int64_t{y1} - y0 + 1);
}

// The copies that draw the three upper layers of tile (x, y), in order.
std::size_t UpperLayerStack(const MapRecord* map, int32_t x, int32_t y, platform::LayerCopy (&stack)[3]) {
  std::size_t count = 0;
  const TileRecord* tile = TileOf(map, x, y);
  if (tile == nullptr) return 0;
  const LayerChoice layers[] = {
      ChooseLayer(tile->Over1, tile->Over1Sheet, tile->Over1Alt, tile->Over1AltSheet, true),
      ChooseLayer(tile->Over2, tile->Over2Sheet, tile->Over2Alt, tile->Over2AltSheet, true),
      ChooseLayer(tile->Over3, tile->Over3Sheet, tile->Over3Alt, tile->Over3AltSheet, true),
  };
  for (const LayerChoice& layer : layers) {
    if (AddLayer(layer, stack, count) == LayerResult::StopTile) break;
  }
  return count;
}

}  // namespace

// A tile's layers are drawn as one stack: the same pixels as one copy per
// layer, with each pixel of the back buffer written once.
void DrawTileLowerLayers(int32_t x, int32_t y) {
  platform::LayerCopy stack[4];
  std::size_t count = 0;
  if (LowerLayerStack(CurrentMap(), x, y, stack, count))
    BackBuffer.BltFastLayers(TileLeft(x), TileTop(y), stack, count);
}

void DrawLowerLayers(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TileRing& ring = Kept().lower;
  const bool direct = !KeptUsable(ring, x0, y0, x1, y1);
  const MapRecord* map = CurrentMap();
  for (int32_t y = y0; y <= y1; ++y) {
    PendingRun run;
    for (int32_t x = x0; x <= x1; ++x) {
      platform::LayerCopy stack[4];
      std::size_t count = 0;
      if (!LowerLayerStack(map, x, y, stack, count)) continue;
      const int32_t left = TileLeft(x);
      const int32_t top = TileTop(y);
      // A bare ground is one copy from its sheet either way, and a sheet's
      // cell is more likely in the cache than the ring. A tile whose ground
      // does not cover it shows what the frame before left under its
      // layers: drawn where it lies, every frame.
      if (direct || count < 2 || !CoversTile(stack[0])) {
        BackBuffer.BltFastLayers(left, top, stack, count);
        continue;
      }
      if (!OnMapSurface(left, top)) continue;
      int32_t fromLeft = 0;
      int32_t fromTop = 0;
      ring.Keep(x, y, stack, count, fromLeft, fromTop);
      run.Add(left, top, fromLeft, fromTop, ring);
    }
    run.Flush(ring);
  }
}

void DrawTileUpperLayers(int32_t x, int32_t y) {
  platform::LayerCopy stack[3];
  const std::size_t count = UpperLayerStack(CurrentMap(), x, y, stack);
  if (count > 0) BackBuffer.BltFastLayers(TileLeft(x), TileTop(y), stack, count);
}

void DrawUpperLayers(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TileRing& ring = Kept().upper;
  const bool direct = !KeptUsable(ring, x0, y0, x1, y1);
  const MapRecord* map = CurrentMap();
  for (int32_t y = y0; y <= y1; ++y) {
    PendingRun run;
    for (int32_t x = x0; x <= x1; ++x) {
      platform::LayerCopy stack[3];
      const std::size_t count = UpperLayerStack(map, x, y, stack);
      if (count == 0) continue;
      const int32_t left = TileLeft(x);
      const int32_t top = TileTop(y);
      // One layer is one keyed copy either way; a sheet holding the marker
      // of uncovered pixels cannot be kept.
      bool keep = !direct && count > 1;
      for (std::size_t k = 0; k < count && keep; ++k) keep = FreeOfUncovered(*stack[k].Source);
      if (!keep) {
        run.Flush(ring);
        BackBuffer.BltFastLayers(left, top, stack, count);
        continue;
      }
      if (!OnMapSurface(left, top)) continue;
      int32_t fromLeft = 0;
      int32_t fromTop = 0;
      ring.Keep(x, y, stack, count, fromLeft, fromTop);
      run.Add(left, top, fromLeft, fromTop, ring);
    }
    run.Flush(ring);
  }
}

void KeepTileLayers(bool keep) { Kept().enabled = keep; }

void DrawSpriteTileLower(int32_t x, int32_t y) {
  const TileRecord* tile = TileAt(x, y);
  if (tile == nullptr || tile->Attribute != TileSpriteDecor) return;
  const int64_t row = int64_t{tile->Value1} * 32;
  const platform::Rect src{96, ClampPixel(row + 16), 128, ClampPixel(row + 32)};
  BackBuffer.BltFast(TileLeft(x), TileTop(y), SpritesSurface, src, platform::BlitKey::SourceKey);
}

void DrawSpriteTileUpper(int32_t x, int32_t y) {
  const TileRecord* tile = TileAt(x, y);
  if (tile == nullptr || tile->Attribute != TileSpriteDecor) return;
  // 16 pixels above the tile whatever the margin, so the upper half never
  // lands on the lower one.
  const int64_t top = int64_t{y} * 32 + ViewMarginY - 16;
  if (top < 0) return;
  const int64_t row = int64_t{tile->Value1} * 32;
  const platform::Rect src{96, ClampPixel(row), 128, ClampPixel(row + 16)};
  BackBuffer.BltFast(TileLeft(x), ClampPixel(top - int64_t{ViewOriginY} * 32 - ViewScrollY), SpritesSurface, src,
                     platform::BlitKey::SourceKey);
}

void DrawMapItem(int32_t n) {
  if (!MapItems.InRange(n)) return;
  const MapItemRecord& item = MapItems[n];
  if (!Items.InRange(item.ItemNum)) return;
  BackBuffer.BltFast(TileLeft(item.TileX), TileTop(item.TileY), ItemsSurface,
                     CellRect(Items[item.ItemNum].Picture, kItemSheetColumns), platform::BlitKey::SourceKey);
}

void DrawOverlayCell(int64_t px, int64_t py, int32_t cell) {
  if (!TileSheetLoaded.InRange(LastTileSheet) || TileSheetLoaded[LastTileSheet] == 0) return;
  if (!TileSheetSurfaces.InRange(LastTileSheet)) return;
  BackBuffer.BltFast(ClampPixel(PlacedX(px)), ClampPixel(PlacedY(py)), TileSheetSurfaces[LastTileSheet],
                     CellRect(cell, kTileSheetColumns), platform::BlitKey::SourceKey);
}
