// The in-game loop: one frame every 30 ms while the player is in the game,
// the camera and the composition of a frame, and the keys that steer the
// local player (held flags, attack and pick-up requests).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Runs the game until it ends; returns only after the exit or error path.
// Called by the "ingame" handler; a call made while the loop already runs
// (a second "ingame" arriving inside a frame) returns at once.
void RunGameSession();

// --- Keys -------------------------------------------------------------------

// Virtual-key codes the game reacts to.
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyShift = 16;
inline constexpr int kKeyCtrl = 17;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

// The game window hands every key down (pressed 1) and key up (pressed 0)
// here. Ignored while a map loads. A direction key going down clears the
// other three direction flags (the last arrow pressed wins); Enter closes
// the NPC text box when it is shown, else asks to pick up.
void UpdateKeyFlags(uint8_t pressed, int16_t keyCode, int16_t shift);
// True while one of the four direction flags is set.
bool AnyDirectionHeld();
// Once per logic step: attacks when Ctrl is held, the last attack is over
// and the worn weapon's interval (1000 ms without a weapon) has passed.
void TryAttack();
// Asks the server for the item under the local player, at most once in
// 250 ms and only while the chat line is empty.
void TryPickUpMapItem();

// --- Camera and frame -------------------------------------------------------

// The view in tiles for a game screen of width x height pixels: the local
// player is kept HalfX columns from the left and HalfY rows from the top;
// the view shows HalfX + RestX + 1 columns and HalfY + RestY + 1 rows.
struct ViewSize {
  int32_t HalfX = 0, RestX = 0, HalfY = 0, RestY = 0;
};
ViewSize ViewSizeOf(int32_t width, int32_t height);
// The view of the game screen frmTobrel.picScreen.
ViewSize CurrentViewSize();

// Sets the camera globals (ViewOriginX/Y, ViewScrollX/Y, LocalScreenX/Y,
// ViewMarginX/Y) from the local player's position on a map of MaxMapX x
// MaxMapY tiles.
void UpdateCamera(const ViewSize& view);

// Draws one world frame on BackBuffer: camera, tile layers, items, bars,
// characters, effects, names, flying NPCs, level-up pictures, night and
// weather. Nothing while a map loads.
void ComposeWorldFrame();
// The part of a frame drawn every frame, also while a map loads: the text
// pass (not while a map loads), the emoticons and the copy into picScreen.
void ComposeOverlayAndCopy();
// How frames are drawn on BackBuffer and sent to picScreen; the pixels are
// the same in every mode.
enum class FrameTracking {
  // Every frame drawn and compared whole.
  Off,
  // Only where it differs from the last frame, while little of it changes
  // (the game's way).
  Adaptive,
  // Only where it differs from the last frame, however much changed.
  Always,
};
void SetFrameTracking(FrameTracking mode);

// What a frame did, in order, for tests of the drawing order and the logic
// step: each drawing procedure the frame calls, with its argument (0 when it
// takes none), and "LogicStep" with the frame's start tick. Nothing is
// recorded while no hook is installed.
using FrameTraceHook = std::function<void(std::string_view step, int64_t arg)>;
void SetFrameTraceHook(FrameTraceHook hook);
