// Text over the game screen and the chat history of the game window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/font.h"
#include "platform/surface.h"

// The overlay font, made each time the player enters the game.
extern std::shared_ptr<const platform::Font> GameFontHandle;

// Makes the overlay font: `faceName` at a height of `size` pixels (0..255,
// else error 6), every other attribute at its default. The game uses
// "Fixedsys" at 18, a fixed-pitch face 8 pixels wide.
void CreateGameFont(std::string_view faceName, int32_t size);

// Draws `text` (Windows-1252) with the overlay font on `dc`: first in black
// one pixel right, down, left and up of (x, y), then in `colour` (an RGB
// colour value) at (x, y), so the text has a one-pixel black rim. x and y are
// rounded to whole pixels, half to even. Before CreateGameFont has run, the
// game's usual overlay font ("Fixedsys", 18) is used.
void DrawOutlinedText(platform::Surface& dc, double x, double y, std::string_view text, int32_t colour);
// The same, changing only the pixels inside `clip`.
void DrawOutlinedTextIn(platform::Surface& dc, double x, double y, std::string_view text, int32_t colour,
                        const platform::Rect& clip);
// The same, for the NPC names.
void DrawOutlinedText2(platform::Surface& dc, double x, double y, std::string_view text, int32_t colour);

// What the chat history keeps at most, in characters (line breaks
// included): some ten thousand lines of a chat message. Past it the oldest
// lines go, so that no stream of chat lines holds more than a few MB.
inline constexpr size_t kChatHistoryCapacity = size_t{512} * 1024;
// A line is cut after this many characters: the box shows some six rows
// of sixty at once.
inline constexpr size_t kChatLineCapacity = 1024;

// Appends `text` (cut to kChatLineCapacity) and a line break at the end of
// frmTobrel.txtchat in palette colour `colourIndex` (0..15; any other index
// raises error 5 before anything is appended), then drops the oldest lines
// past kChatHistoryCapacity. With frmTobrel.chkAutoScroll ticked the caret
// ends on the last line, so the box shows it; unticked, the caret goes back
// where it was (on the same character while it is kept) and the view stays
// on the lines the player had scrolled to.
void AddChatText(std::string_view text, int32_t colourIndex);
