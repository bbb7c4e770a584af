// Handlers of the shop, player trade and appearance packets: they fill the
// shared trade tables and open, fill or hide the service windows.
#pragma once

#include "protocol/packet.h"

// "trade": shop number, repair flag, repair currency, then 6 tabs of 66
// offers (item asked, amount asked, item given, amount given). Every field is
// read before anything is stored, so a short packet changes nothing.
void HandleTrade(const PacketFields& fields);

// Player trade: "pptrading" opens an empty trade; "updatetradeitem" (line,
// inventory slot, name, amount) writes a partner's line (a line outside 1..8
// is a run-time error); "trading" shows the state; "qtrade" ends the trade
// and hides the window.
void HandlePlayerTrading(const PacketFields& fields);
void HandleUpdateTradeItem(const PacketFields& fields);
void HandleTrading(const PacketFields& fields);
void HandleQuitTrade(const PacketFields& fields);

// "frmopen": shows the appearance shop (its first showing loads it, which
// sends "258"); "spritechange" (confirm flag): with 1 asks before sending
// "buysprite", with any other value sends it at once.
void HandleOpenSpriteShop(const PacketFields& fields);
void HandleSpriteChange(const PacketFields& fields);
