#include "protocol/handlers_movement.h"

#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/vbruntime.h"
#include "protocol/player_slots.h"

namespace {

bool IsDirection(int32_t dir) { return dir >= DirUp && dir <= DirRight; }

}  // namespace

StepOffset StepOffsetFor(int32_t direction) {
  switch (direction) {
    case DirUp: return {0, 32};
    case DirDown: return {0, -32};
    case DirLeft: return {32, 0};
    case DirRight: return {-32, 0};
    default: return {};
  }
}

// "playermove": 1 player, 2 x, 3 y, 4 direction, 5 movement mode; all read
// before anything changes. A direction outside 0..3 is ignored.
void HandlePlayerMove(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  const int32_t x = fields.Long(2);
  const int32_t y = fields.Long(3);
  const int32_t dir = fields.Long(4);
  const int32_t mode = fields.Long(5);
  if (!IsDirection(dir)) return;
  SetPlayerTileX(n, x);
  SetPlayerTileY(n, y);
  SetPlayerDirection(n, dir);
  PlayerRecord& player = Players[n];
  player.XOffset = 0;
  player.YOffset = 0;
  player.Moving = platform::CByte(mode);
  const StepOffset offset = StepOffsetFor(player.Direction);
  player.XOffset = offset.x;
  player.YOffset = offset.y;
  // A slot nobody uses moves, but keeps its walking picture.
  if (IsPlayerSlotUsed(n) && n >= 1 && n <= MaxPlayers) player.StepFrame = NextStepFrame(player.StepFrame);
}

// "playerdir": 1 player, 2 direction; a step under way is cut short.
void HandlePlayerDir(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  const int32_t dir = fields.Long(2);
  if (!IsDirection(dir)) return;
  SetPlayerDirection(n, dir);
  PlayerRecord& player = Players[n];
  player.XOffset = 0;
  player.YOffset = 0;
  player.Moving = MoveNone;
}

// "playerxy": 1 x, 2 y of the local player; a tile outside the map is
// ignored.
void HandlePlayerXY(const PacketFields& fields) {
  const int32_t x = fields.Long(1);
  const int32_t y = fields.Long(2);
  if (x < 0 || x > MaxMapX || y < 0 || y > MaxMapY) return;
  const int32_t me = LocalPlayerIndex;
  SetPlayerTileX(me, x);
  SetPlayerTileY(me, y);
  PlayerRecord& player = Players[me];
  player.Moving = MoveNone;
  player.XOffset = 0;
  player.YOffset = 0;
}

// "attack": 1 player; shows the attack frame from now on.
void HandleAttack(const PacketFields& fields) {
  PlayerRecord& player = Players[fields.Long(1)];
  player.Attacking = 1;
  player.AttackTimer = platform::GetTickCount();
}

// "conoff": toggles the keyboard freeze, so two of them restore the keys.
void HandleConOff(const PacketFields&) { ControlsFrozen = !ControlsFrozen; }

// "npcmove": 1 slot, 2 x, 3 y, 4 direction, 5 movement mode; all read
// first. The direction is stored unchecked; one outside 0..3 leaves the NPC
// without an offset but still steps its walking picture.
void HandleNpcMove(const PacketFields& fields) {
  const int32_t s = fields.Long(1);
  const int32_t x = fields.Long(2);
  const int32_t y = fields.Long(3);
  const int32_t dir = fields.Long(4);
  const int32_t mode = fields.Long(5);
  MapNpcRecord& npc = MapNpcs[s];
  npc.TileX = platform::CByte(x);
  npc.TileY = platform::CByte(y);
  npc.Direction = platform::CByte(dir);
  npc.XOffset = 0;
  npc.YOffset = 0;
  npc.Moving = platform::CByte(mode);
  const StepOffset offset = StepOffsetFor(dir);
  npc.XOffset = offset.x;
  npc.YOffset = offset.y;
  MapNpcStepFrames[s] = NextStepFrame(MapNpcStepFrames[s]);
}

// "npcdir": 1 slot, 2 direction. The direction is tested before the slot.
void HandleNpcDir(const PacketFields& fields) {
  const int32_t s = fields.Long(1);
  const int32_t dir = fields.Long(2);
  if (!IsDirection(dir)) return;
  MapNpcRecord& npc = MapNpcs[s];
  npc.Direction = static_cast<uint8_t>(dir);
  npc.XOffset = 0;
  npc.YOffset = 0;
  npc.Moving = MoveNone;
}

// "npcattack": 1 slot; shows the attack frame from now on.
void HandleNpcAttack(const PacketFields& fields) {
  MapNpcRecord& npc = MapNpcs[fields.Long(1)];
  npc.Attacking = 1;
  npc.AttackTimer = platform::GetTickCount();
}

// "npchp": 1 slot, 2 hit points, 3 maximum.
void HandleNpcHp(const PacketFields& fields) {
  MapNpcRecord& npc = MapNpcs[fields.Long(1)];
  npc.Hp = fields.Long(2);
  npc.MaxHp = fields.Long(3);
}

// "spawnnpc": 1 slot, 2 NPC number, 3 x, 4 y, 5 direction, 6 spawn byte.
// Health and attack state stay until "npchp" and "npcattack" change them.
void HandleSpawnNpc(const PacketFields& fields) {
  MapNpcRecord& npc = MapNpcs[fields.Long(1)];
  npc.NpcNum = fields.Long(2);
  npc.TileX = fields.Byte(3);
  npc.TileY = fields.Byte(4);
  npc.Direction = fields.Byte(5);
  npc.SpawnByte = fields.Byte(6);
  npc.XOffset = 0;
  npc.YOffset = 0;
  npc.Moving = MoveNone;
}

// "npcdead": 1 slot, emptied; health, spawn byte and attack state stay.
void HandleNpcDead(const PacketFields& fields) {
  MapNpcRecord& npc = MapNpcs[fields.Long(1)];
  npc.NpcNum = 0;
  npc.TileX = 0;
  npc.TileY = 0;
  npc.Direction = 0;
  npc.XOffset = 0;
  npc.YOffset = 0;
  npc.Moving = MoveNone;
}

// "spawnitem": 1 map item slot, 2 item (0: the slot is empty), 3 amount,
// 4 durability, 5 x, 6 y.
void HandleSpawnItem(const PacketFields& fields) {
  MapItemRecord& item = MapItems[fields.Long(1)];
  item.ItemNum = fields.Long(2);
  item.Amount = fields.Long(3);
  item.Durability = fields.Long(4);
  item.TileX = fields.Byte(5);
  item.TileY = fields.Byte(6);
}
