#include "engine/modMapDraw.h"

#include <algorithm>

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

const TileRecord* TileAt(int32_t x, int32_t y) {
  const MapRecord* map = CurrentMap();
  if (map == nullptr || !map->Tiles.InRange(x, y)) return nullptr;
  return &map->Tiles(x, y);
}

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

// A tile's layers are drawn as one stack: the same pixels as one copy per
// layer, with each pixel of the back buffer written once.
void DrawTileLowerLayers(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x > MaxMapX || y > MaxMapY) return;
  const TileRecord* tile = TileAt(x, y);
  if (tile == nullptr) return;

  // The ground is always drawn, picture 0 included, and opaque.
  LayerResult result;
  const platform::Surface* ground = SheetFor(tile->GroundSheet, result);
  if (ground == nullptr) return;
  platform::LayerCopy stack[4];
  std::size_t count = 0;
  stack[count++] = platform::LayerCopy{ground, CellRect(tile->Ground, kTileSheetColumns), platform::BlitKey::None};

  const LayerChoice layers[] = {
      ChooseLayer(tile->Under1, tile->Under1Sheet, tile->Under1Alt, tile->Under1AltSheet, !DoorOpen(x, y)),
      ChooseLayer(tile->Under2, tile->Under2Sheet, tile->Under2Alt, tile->Under2AltSheet, true),
      ChooseLayer(tile->Under3, tile->Under3Sheet, tile->Under3Alt, tile->Under3AltSheet, true),
  };
  for (const LayerChoice& layer : layers) {
    if (AddLayer(layer, stack, count) == LayerResult::StopTile) break;
  }
  BackBuffer.BltFastLayers(TileLeft(x), TileTop(y), stack, count);
}

void DrawTileUpperLayers(int32_t x, int32_t y) {
  const TileRecord* tile = TileAt(x, y);
  if (tile == nullptr) return;
  const LayerChoice layers[] = {
      ChooseLayer(tile->Over1, tile->Over1Sheet, tile->Over1Alt, tile->Over1AltSheet, true),
      ChooseLayer(tile->Over2, tile->Over2Sheet, tile->Over2Alt, tile->Over2AltSheet, true),
      ChooseLayer(tile->Over3, tile->Over3Sheet, tile->Over3Alt, tile->Over3AltSheet, true),
  };
  platform::LayerCopy stack[3];
  std::size_t count = 0;
  for (const LayerChoice& layer : layers) {
    if (AddLayer(layer, stack, count) == LayerResult::StopTile) break;
  }
  if (count > 0) BackBuffer.BltFastLayers(TileLeft(x), TileTop(y), stack, count);
}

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
