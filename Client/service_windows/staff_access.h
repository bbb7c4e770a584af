// How the staff windows are reached from the game window, and the access
// level their tests read. Every opener and every command tests the level at
// the moment it runs; the server checks every request again.
#pragma once

#include <cstdint>
#include <string_view>

// The local player's access level (0 player to 5 head administrator); 0
// while the local player is not in the table (before a character is chosen,
// or after a "maxinfo" of fewer players), so no staff command runs then.
int32_t LocalAccessLevel();

// A key released in the game window: F1 shows the administration panel at
// level 2 or more (below, nothing happens); F3 shows the account suspension
// window at level 1 or more, and below writes its red refusal line. Other
// keys are left alone. True when the key was one of the two.
bool OpenStaffWindowForKey(int keyCode);

// A chat line the player sent: "/comptelist" (the whole line, in any letter
// case) shows the account suspension window at level 1 or more. True when
// the line was taken; false lets the line go on as an ordinary one (below
// level 1 it is not a command for this player).
bool OpenStaffWindowForChatLine(std::string_view line);

// The game window's label "Panel VASK": at level 0 the box "Votre accès est
// insuffisant !"; otherwise shows the moderator panel.
void OpenModeratorPanelFromLabel();
