// Handlers of the packets that fill the game window's side panels and open
// its password prompt.
#pragma once

#include "protocol/packet.h"

// "spells": 40 spell numbers, one per slot; stores them in the local
// player's record and lists them in the spell panel, which it shows. A spell
// number outside the table (other than 0) is a run-time error.
void HandleSpells(const PacketFields& fields);
// "onlinelist": a count n, then n pairs of fields whose first is a name;
// the online list gets the trimmed names.
void HandleOnlineList(const PacketFields& fields);
// "frmopen2": shows the password prompt over the game window.
void HandleOpenPasswordPrompt(const PacketFields& fields);
