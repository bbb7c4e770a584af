// The chat line of the game window: every typed character comes here, and on
// Enter the line is read as a chest or door code request, a sign reading, a
// chat message on one of the channels, a slash command, an emoticon or, last,
// a line for the server to judge. Also the click on the map view.
#pragma once

#include <cstdint>

// One typed character (its code). Only Enter acts.
void ProcessChatInput(int keyAscii);

// A left press on the map view at map pixel (x, y): asks the server what
// lies on that tile when it is on the map, and remembers the tile.
void SearchAtPixel(int button, int shift, double x, double y);
