// World effects drawn over the map: night light, weather, spell and blood
// animations, emoticons and flying arrows. The frame loop calls the drawing
// procedures in its drawing order, into BackBuffer; the packet handlers only
// start the effects. Positions follow the camera (a map pixel (px, py) lands
// at px - ViewOriginX * 32 + ViewMarginX - ViewScrollX, and likewise in y;
// the local player at LocalScreenX + ViewMarginX, LocalScreenY + ViewMarginY).
#pragma once

#include <cstdint>

#include "platform/surface.h"

// Darkens the view for the night: every tile around the local player gets
// its light cell of the overlay sheet (the last tile sheet), cell 31 when it
// has none, combined with the back buffer by AND. Nothing when the overlay
// sheet is not loaded.
void DrawLightOverlay();
// Copies the width x height rectangle of `cell` of a sheet (14 cells a row of
// 32 pixels) to (x, y) of the back buffer with a raster operation, clipped.
void BlitLightCell(const platform::Surface& sheet, int32_t x, int32_t y, int32_t width, int32_t height,
                   platform::RasterOp rop, int32_t cell);
// The staff's day and night switch (the chat command and the administration
// panel's button): day becomes night and night day, the next frame shows it
// even on a still scene, and the server is told ("GmTime").
void ToggleNightMode();

// The next drop the weather ramps place (the weather drawing starts a ramp
// with 1 and an interval of 200 ms).
extern int32_t NextRainDrop;
extern int32_t NextSnowDrop;

// Rain, snow and the storm's flash, with the start of the drop timers.
void DrawWeather();
// Places drop i of its table at a random point of the top or left quarter
// of the map with a random speed (6..15 pixels a frame), to be drawn by the
// next frame. An index outside the table is ignored.
void SpawnRainDrop(int32_t i);
void SpawnSnowFlake(int32_t i);
// Takes rain drop i out of the sky; an index outside the table is ignored.
void ClearRainDrop(int32_t i);
// One tick of the game window's rain or snow timer (next: NextRainDrop or
// NextSnowDrop): places the next drop when it is not falling, then ticks 10 ms
// faster, down to 30 ms. The timer stops once every drop asked for (and held
// by the tables) has had its turn.
void RainDropTimerTick();
void SnowDropTimerTick();

// The spell animations started by player n, over their targets, until each
// has played its rounds. A target outside its table ends its animation.
void DrawSpellAnimations(int32_t n);
// The blood splash held by player n (frames 0..11 of cellWidth x cellHeight,
// each shown at least frameMs). A target outside its table ends it.
void DrawBloodAnimation(int32_t n, int32_t cellWidth = 32, int32_t cellHeight = 32, int32_t frameMs = 40);
// Player n's emoticon, 12 frames of 108 ms, for 1300 ms from its start.
void DrawEmoticon(int32_t n);
// Moves, draws and hit-tests the flights of shooter n; a hit by one of the
// local player's own arrows is reported to the server with "arrowhit".
void DrawArrows(int32_t shooter);

// The kinds of target "arrowhit" names.
enum ArrowTarget : int32_t { ArrowTargetPlayer = 0, ArrowTargetNpc = 1 };
