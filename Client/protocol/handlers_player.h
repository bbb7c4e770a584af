// Handlers of the packets that carry the state of players: identity and
// position, inventory and worn items, the local player's points, hit and
// magic points and statistics line, and small sprite and facing changes.
// They store into Players and, for the local player, write the bottom bar
// of the game window. None of them sends anything.
#pragma once

#include <cstdint>

#include "protocol/packet.h"

void HandlePlayerData(const PacketFields& fields);         // "playerdata"
void HandlePlayerInv(const PacketFields& fields);          // "playerinv"
void HandlePlayerInvUpdate(const PacketFields& fields);    // "playerinvupdate"
void HandlePlayerWornEq(const PacketFields& fields);       // "playerworneq"
void HandlePlayerPoints(const PacketFields& fields);       // "playerpoints"
void HandlePlayerHp(const PacketFields& fields);           // "playerhp"
void HandlePlayerMp(const PacketFields& fields);           // "playermp"
void HandlePlayerStatsPacket(const PacketFields& fields);  // "playerstatspacket"
void HandleCheckSprite(const PacketFields& fields);        // "checksprite"
void HandlePlayerSprites(const PacketFields& fields);      // "PLAYERSPRITES"
void HandleChangeDir(const PacketFields& fields);          // "changedir"

// The full width of the hit-point, magic-point and experience bars, in
// twips.
inline constexpr int32_t StatBarFullTwips = 1610;

// Width in pixels of a bar filled to value / maximum (maximum 1 or more),
// held inside a box `boxWidth` pixels wide: a negative value gives an empty
// bar, a value above the maximum a full one.
int32_t StatBarWidth(int64_t value, int64_t maximum, int32_t twipsPerPixel, int32_t boxWidth);
