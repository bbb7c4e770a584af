// Drawing of the current map into BackBuffer: the tile layers, the two
// halves of a sprite tile's decoration, the items lying on the map and one
// cell of the overlay sheet. The current map is Maps(local player's map); a
// map, tile, item or sheet the tables do not hold draws nothing.
#pragma once

#include <cstdint>

// Where map pixel (px, py) lands on BackBuffer with the current camera. In 64
// bits: server numbers times 32 can leave the 32-bit range.
int64_t PlacedX(int64_t px);
int64_t PlacedY(int64_t py);
// A 64-bit pixel value brought into a range every surface call accepts
// (anything that far out is off every surface, so the call draws nothing).
int32_t ClampPixel(int64_t value);

// Ground and the three lower layers of tile (x, y); nothing outside the map.
// The ground is opaque; an open door hides its first lower layer unless the
// animation shows that layer's alternate picture.
void DrawTileLowerLayers(int32_t x, int32_t y);
// The three upper layers of tile (x, y), over the characters.
void DrawTileUpperLayers(int32_t x, int32_t y);
// The lower and upper halves of the decoration sprite of a sprite tile
// (attribute 13, sprite row Value1): the decoration stands 16 pixels higher
// than its tile, so its upper half lies above the tile.
void DrawSpriteTileLower(int32_t x, int32_t y);
void DrawSpriteTileUpper(int32_t x, int32_t y);
// The icon of MapItems(n) at the corner of its tile.
void DrawMapItem(int32_t n);
// Cell `cell` of the overlay sheet (the last tile sheet) at map pixel (px, py).
void DrawOverlayCell(int64_t px, int64_t py, int32_t cell);
