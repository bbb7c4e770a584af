// Reading item, spell and class definitions for the service windows, where
// the number comes from the server or a slot and may lie outside its table:
// such a number shows an empty name, zeros and no icon, and never ends the
// client.
#pragma once

#include <cstdint>
#include <string>

#include "engine/modTypes.h"
#include "platform/forms.h"

// Whether LocalPlayerIndex names a player of the table (not before a
// character is chosen, nor after a "maxinfo" of fewer players).
bool LocalPlayerKnown();

// The item numbered n, or nullptr when n lies outside 1..MaxItems.
const ItemRecord* FindItem(int32_t n);
const SpellRecord* FindSpell(int32_t n);
const ClassRecord* FindClass(int32_t n);

// The item's name trimmed; empty for a number outside the table.
std::string ItemNameOf(int32_t n);

// Clears the box to its back colour, then draws the icon of item n (its
// picture's 32 x 32 cell of the item sheet, six to a row) at its top-left
// corner. An item outside the table, a picture number outside the sheet, or
// a sheet not loaded yet draws nothing.
void DrawItemIcon(platform::PictureBox& box, int32_t itemNum);
