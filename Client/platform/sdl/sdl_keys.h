// Keyboard and mouse values of the window system turned into the values the
// forms' events carry: key codes (letters as upper-case ASCII, arrows 37-40,
// F1 = 112 ...), the shift mask (1 Shift, 2 Ctrl, 4 Alt) and mouse buttons
// (1 left, 2 right, 4 middle).
//
// The SDL values are passed as plain integers so this header needs no SDL
// header.
#pragma once

#include <cstdint>

namespace platform::sdl {

// The key code for an SDL key (SDL_Keycode) pressed at an SDL scancode; 0
// when the key has none. Letters and digits follow the keyboard layout (the
// key labelled A is 65 on any layout); punctuation keys follow their place
// on the keyboard, as the system's virtual key codes do.
int KeyCodeFromSdl(int32_t sdlKey, int32_t sdlScancode);
// The shift mask for SDL modifier bits (SDL_Keymod).
int ShiftFromSdl(uint32_t sdlMod);
// The character a key types by itself where the window system gives no text
// for it: Backspace 8, Tab 9, Enter 13, Escape 27, and Ctrl with a letter
// its control code (1..26). 0 for every other key.
int ControlCharacterFor(int keyCode, int shift);
// An SDL mouse button (SDL_BUTTON_LEFT ...) as a button value, 0 for others.
int ButtonFromSdl(uint8_t sdlButton);
// SDL's held-buttons mask (SDL_BUTTON_LMASK ...) as a buttons value.
int ButtonsFromSdlState(uint32_t sdlState);

}  // namespace platform::sdl
