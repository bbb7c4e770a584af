/*
 * Translates the window system's key, modifier and mouse button values into the numbers the forms'
 * events carry, using pure functions that keep no state. A key is looked up first by the character
 * its layout gives it, and only if that finds nothing by its place on the keyboard. The resulting
 * key code and shift mask are the inputs ControlCharacterFor expects, so both must be translated
 * before it is called. Unknown keys and buttons give 0.
 */
#include "platform/sdl/sdl_keys.h"

#include <SDL.h>

#include "platform/forms.h"

namespace platform::sdl {
namespace {

// Keys whose code follows their place on the keyboard: the punctuation keys
// of a US keyboard and the keypad.
int KeyCodeFromScancode(int32_t scancode) {
  switch (scancode) {
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    case SDL_SCANCODE_KP_0: return vbKeyNumpad0;
    case SDL_SCANCODE_KP_ENTER: return vbKeyReturn;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    default: break;
  }
  // SDL numbers keypad 1 to 9 in a row with 0 after 9, so 0 has its own case above. Keypad 5 gives
  // vbKeyNumpad0 + 1 + 4.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return vbKeyNumpad0 + 1 + (scancode - SDL_SCANCODE_KP_1);
  }
  // Letters and digits of a layout whose keys give other characters (an
  // accented letter on the digit row) keep the code of their place.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return vbKeyA + (scancode - SDL_SCANCODE_A);
  // On a French layout the unshifted 1 key gives "&", which no earlier test takes, so its place
  // makes it vbKey0 + 1.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return vbKey0 + 1 + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return vbKey0;
  return 0;
}

}  // namespace

int KeyCodeFromSdl(int32_t sdlKey, int32_t sdlScancode) {
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return vbKeyA + (sdlKey - SDLK_a);
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) {
    // The keypad's digits come as digits on some layouts; the place decides.
    const int byPlace = KeyCodeFromScancode(sdlScancode);
    if (byPlace >= vbKeyNumpad0 && byPlace <= vbKeyNumpad0 + 9) return byPlace;
    return vbKey0 + (sdlKey - SDLK_0);
  }
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return vbKeyF1 + (sdlKey - SDLK_F1);
  // SDL's codes for F13 to F24 do not follow on from F12, so they need a range of their own; F13
  // becomes 112 + 12 = 124.
  if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) return vbKeyF1 + 12 + (sdlKey - SDLK_F13);
  switch (sdlKey) {
    case SDLK_BACKSPACE: return vbKeyBack;
    case SDLK_TAB: return vbKeyTab;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return vbKeyReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return vbKeyShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return vbKeyControl;
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_MODE: return vbKeyMenu;
    case SDLK_PAUSE: return vbKeyPause;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return vbKeyEscape;
    case SDLK_SPACE: return vbKeySpace;
    case SDLK_PAGEUP: return vbKeyPageUp;
    case SDLK_PAGEDOWN: return vbKeyPageDown;
    case SDLK_END: return vbKeyEnd;
    case SDLK_HOME: return vbKeyHome;
    case SDLK_LEFT: return vbKeyLeft;
    case SDLK_UP: return vbKeyUp;
    case SDLK_RIGHT: return vbKeyRight;
    case SDLK_DOWN: return vbKeyDown;
    case SDLK_PRINTSCREEN: return vbKeySnapshot;
    case SDLK_INSERT: return vbKeyInsert;
    case SDLK_DELETE: return vbKeyDelete;
    case SDLK_LGUI: return 91;
    case SDLK_RGUI: return 92;
    case SDLK_APPLICATION: return 93;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    default: break;
  }
  // Punctuation and keypad keys other than Enter get here, having no case above.
  return KeyCodeFromScancode(sdlScancode);
}

int ShiftFromSdl(uint32_t sdlMod) {
  int shift = 0;
  // Each KMOD_ mask joins the left and right key's bits, so either side is enough.
  if ((sdlMod & KMOD_SHIFT) != 0) shift |= vbShiftMask;
  if ((sdlMod & KMOD_CTRL) != 0) shift |= vbCtrlMask;
  if ((sdlMod & KMOD_ALT) != 0) shift |= vbAltMask;
  return shift;
}

int ControlCharacterFor(int keyCode, int shift) {
  switch (keyCode) {
    case vbKeyBack:
    case vbKeyTab:
    case vbKeyReturn:
    case vbKeyEscape: return keyCode;
    default: break;
  }
  // Ctrl+C gives 67 - 65 + 1 = 3, with or without Shift. Alt held as well rules it out, as
  // Ctrl+Alt often stands for AltGr, which types characters.
  if ((shift & vbCtrlMask) != 0 && (shift & vbAltMask) == 0 && keyCode >= vbKeyA && keyCode < vbKeyA + 26) {
    return keyCode - vbKeyA + 1;
  }
  return 0;
}

// SDL numbers the middle button 2 and the right 3, so the values cannot be passed through.
int ButtonFromSdl(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return vbLeftButton;
    case SDL_BUTTON_RIGHT: return vbRightButton;
    case SDL_BUTTON_MIDDLE: return vbMiddleButton;
    default: return 0;
  }
}

int ButtonsFromSdlState(uint32_t sdlState) {
  int buttons = 0;
  // Right and middle swap bits: left and right held is 1 + 4 = 5 in SDL's mask and 1 + 2 = 3 here.
  // Extra buttons are dropped.
  if ((sdlState & SDL_BUTTON_LMASK) != 0) buttons |= vbLeftButton;
  if ((sdlState & SDL_BUTTON_RMASK) != 0) buttons |= vbRightButton;
  if ((sdlState & SDL_BUTTON_MMASK) != 0) buttons |= vbMiddleButton;
  return buttons;
}

}  // namespace platform::sdl
