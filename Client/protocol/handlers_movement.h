// Handlers of the packets that move, turn, animate and remove the characters
// and items of the current map: other players' steps, facing and the
// server's position correction of the local player, attack frames, the
// keyboard freeze, the live NPCs and the items lying on the map. They only
// change Players, MapNpcs, MapItems, the step frames and ControlsFrozen; the
// in-game loop and the drawing pick the new values up on their next frame.
#pragma once

#include <cstdint>

#include "protocol/packet.h"

void HandlePlayerMove(const PacketFields& fields);  // "playermove"
void HandlePlayerDir(const PacketFields& fields);   // "playerdir"
void HandlePlayerXY(const PacketFields& fields);    // "playerxy"
void HandleAttack(const PacketFields& fields);      // "attack"
void HandleConOff(const PacketFields& fields);      // "conoff"
void HandleNpcMove(const PacketFields& fields);     // "npcmove"
void HandleNpcDir(const PacketFields& fields);      // "npcdir"
void HandleNpcAttack(const PacketFields& fields);   // "npcattack"
void HandleNpcHp(const PacketFields& fields);       // "npchp"
void HandleSpawnNpc(const PacketFields& fields);    // "spawnnpc"
void HandleNpcDead(const PacketFields& fields);     // "npcdead"
void HandleSpawnItem(const PacketFields& fields);   // "spawnitem"

// Pixel offset a character starts a step with on its new tile, pointing back
// to the tile it came from; the pixel stepping brings it to 0.
struct StepOffset {
  int16_t x = 0;
  int16_t y = 0;
  bool operator==(const StepOffset&) const = default;
};

// The offset of a step in a direction (0 up, 1 down, 2 left, 3 right); any
// other value gives no offset.
StepOffset StepOffsetFor(int32_t direction);

// The next walking picture of a step: a non-zero frame becomes 0, 0 becomes 2.
inline uint8_t NextStepFrame(uint8_t frame) { return frame != 0 ? 0 : 2; }
