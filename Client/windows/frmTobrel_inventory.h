// The inventory panel of the game window and the small procedures around it:
// selection, use and drop requests, the item description box, the grid's
// scrolling, the "+" statistics labels, the name tip of a map item under the
// mouse, the look-ups of map items by tile and the free slot search.
#pragma once

#include <cstdint>

class FrmTobrel;

// The last mouse position over the game screen, in its pixels.
extern float HoverMouseX;
extern float HoverMouseY;

// Connects the inventory panel's events (called once by the window).
void WireInventoryEvents(FrmTobrel& form);

// Drop request for the selected slot: a currency asks how many first.
void DropItems();
// Use request for the selected slot; nothing for an empty slot or an item
// the client does not know.
void UseSelectedItem();
// Fills and shows the description box for slot picture i (0..23), or hides
// it when that slot holds nothing the client knows.
void ShowItemDescription(int32_t pictureIndex);

// The slot (1..24) that can take item n: for a currency the first slot that
// already holds it, else (and when none does) the first empty slot; 0 when
// none, when the local player is unknown or n is outside 1..MaxItems.
int32_t FindFreeInventorySlot(int32_t itemNum);

// Map items lying on a tile: whether any, the item number and the amount of
// the last (highest index) entry there; false or 0 when none.
bool MapItemAt(int32_t x, int32_t y);
int32_t MapItemNumAt(int32_t x, int32_t y);
int32_t MapItemValueAt(int32_t x, int32_t y);

// Shows the name of the map item lying on tile (x, y) near the mouse, or
// hides the tip (no item, or the "NomObjet" option unticked).
void ShowItemNameTip(int32_t x, int32_t y);

// A mouse move over the game screen at (x, y) of its pixels: remembers the
// position and recomputes the name tip when the tile under it changed.
void GameScreenMouseMove(float x, float y);
