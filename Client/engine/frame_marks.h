// What the game picture shows changed since the loop last composed it. The
// passes that draw something moving in time (a step, an attack, an effect,
// a climbing number) mark the scene, and so does every packet handled and
// every change the client makes by itself to what a frame shows; the
// in-game loop composes a frame only when something was marked, the camera
// moved, the tile animation turned a phase that a drawn tile shows, or the
// display options changed. A still scene is not composed again: the game
// screen keeps the last picture and the window is painted from it.
#pragma once

#include <cstdint>

enum class SceneChange : uint32_t {
  Data = 1u << 0,        // a packet was handled: tables, map, texts may differ
  Sprite = 1u << 1,      // a player walks or attacks
  Npc = 1u << 2,         // an NPC walks or attacks
  Effect = 1u << 3,      // arrows, spells, blood, emoticons, weather, level-up
  Text = 1u << 4,        // a damage number climbs
  Display = 1u << 5,     // the pictures were loaded again
  Everything = 1u << 6,  // a new session: nothing has been composed yet
  World = 1u << 7        // the client itself changed the world: night, a door, a roof, a definition,
                         // the screen-text lines
};

// Marks the next frame as changed.
void MarkScene(SceneChange change);
// The picture changes by itself at `tick` (a text or bubble expiring).
void MarkSceneAt(int64_t tick);
// A drawn tile layer has an alternate picture: the next turn of the tile
// animation changes the picture.
void MarkTileAnimationShown();
// A box was outlined in the back buffer's line colour as the frame found it
// (the bars, drawn before the weather sets its own): a frame that begins
// with another line colour changes the picture.
void MarkLineColourShown();

// Taken by the loop before it composes: the marks gathered (SceneChange
// bits; a deadline at or before `now` counts as Text), whether the frame
// drew an animated tile and whether it outlined a box in the line colour
// it began with, all cleared for the next frame.
struct SceneMarks {
  uint32_t changes = 0;
  bool tileAnimationShown = false;
  bool lineColourShown = false;
};
// Reads without clearing.
SceneMarks PeekSceneMarks(int64_t now);
// Clears the marks at the start of a composed frame; what that frame's
// passes mark (deadlines included) belongs to the next one.
void ClearSceneMarks();
