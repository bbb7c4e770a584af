// The game window at play: the function keys, casting, screenshots, turning
// in place, the NPC text box with the quest proposal, the quest log, the
// guild panels and the game screen's click.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forms.h"

class FrmTobrel;

// Connects these events of the window (called once by the window).
void WirePlayEvents(FrmTobrel& form);

// The keys acted on when released (after the movement flags had them).
void HandleGameKeyUp(int keyCode);

// Insert: casts the memorised spell slot.
void CastMemorisedSpell();
// lblCast: casts the selected line of the spell list.
void CastSelectedSpell();
// A double click in the spell list: memorises the selected line.
void MemoriseSelectedSpell();
// End: a quarter turn clockwise while standing, told to the server.
void TurnInPlace();

// F11 (whole window) and F12 (the game area): saves the picture under the
// first free "Screenshot<n>.bmp" of the program folder and says so in the
// chat; a failure says so in red and changes nothing. True when saved.
bool TakeScreenshot(bool wholeWindow);
// The bytes of a 24-bit bitmap file of the picture.
std::string EncodeBitmap(const platform::Surface& picture);

// Shows the NPC text box with the text (the index is not used).
void ShowInfoBox(int32_t index, std::string_view text);
// The OK of the NPC text box: asks about a proposed quest first.
void NpcTextBoxOk();
// The quest log's abandon zone.
void AbandonQuest();
