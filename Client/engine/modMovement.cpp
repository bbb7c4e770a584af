#include "engine/modMovement.h"

#include <cmath>
#include <cstdint>

#include "area_reveal/modAreaReveal.h"
#include "engine/frame_marks.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/player_slots.h"

namespace {

// A step is drawn from a whole tile away back to the tile itself.
constexpr int32_t kTileSize = 32;
constexpr int64_t kCastFreezeMs = 1000;
constexpr double kWalkStep = 4;
constexpr double kRunStep = 8;

bool DirectionKeyHeld() { return KeyUpHeld || KeyDownHeld || KeyLeftHeld || KeyRightHeld; }

// The local player faces `direction`. A turn with no step after it (a wall,
// the map's edge, someone in the way) shows at once all the same.
void Face(int32_t me, uint8_t direction) {
  if (GetPlayerDirection(me) == direction) return;
  SetPlayerDirection(me, direction);
  MarkScene(SceneChange::Sprite);
}

// Where the local player stands, checked against the tables. A send lets
// window messages run, and a packet handled meanwhile may correct the
// player, move him to another map or re-create every table, so this is
// taken again after each send and the step goes no further when it moved.
struct Standing {
  int32_t me = 0;
  int32_t map = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool valid = false;

  bool SameAs(const Standing& o) const {
    return valid && o.valid && me == o.me && map == o.map && x == o.x && y == o.y;
  }
};

Standing LocalStanding() {
  Standing s;
  s.me = LocalPlayerIndex;
  if (!Players.InRange(s.me)) return s;
  s.map = GetPlayerMap(s.me);
  if (!Maps.InRange(s.map)) return s;
  s.x = GetPlayerTileX(s.me);
  s.y = GetPlayerTileY(s.me);
  s.valid = true;
  return s;
}

// The mount worn in the armour slot (an item of type ItemSpeed), or 0.
int32_t WornMount(int32_t n) {
  const PlayerRecord& p = Players[n];
  const int32_t slot = p.WornArmorSlot;
  if (slot < 1 || slot > InventorySlots) return 0;
  const int32_t item = p.Inv[slot].ItemNum;
  if (item < 1 || item > MaxItems || !Items.InRange(item)) return 0;
  return Items[item].Type == ItemSpeed ? item : 0;
}

// The offset a step of `step` pixels towards the tile leaves, worked out
// without overflow: the sum is held to the 16-bit range the offsets live
// in, then rounded half to even. A direction outside 0..3 moves nothing.
int16_t MovedOffset(int16_t offset, double step) {
  double next = static_cast<double>(offset) + step;
  if (next > 32767) next = 32767;
  if (next < -32768) next = -32768;
  return static_cast<int16_t>(std::nearbyint(next));
}

// Moves the offset of a character facing `direction` by `step` pixels;
// false when that leaves both offsets as they were.
bool MoveOffset(uint8_t direction, int16_t& xOffset, int16_t& yOffset, double step) {
  const int16_t oldX = xOffset, oldY = yOffset;
  switch (direction) {
    case DirUp: yOffset = MovedOffset(yOffset, -step); break;
    case DirDown: yOffset = MovedOffset(yOffset, step); break;
    case DirLeft: xOffset = MovedOffset(xOffset, -step); break;
    case DirRight: xOffset = MovedOffset(xOffset, step); break;
    default: break;
  }
  return xOffset != oldX || yOffset != oldY;
}

template <class Record>
void EndStepWhenArrived(Record& r) {
  if (r.XOffset == 0 && r.YOffset == 0) r.Moving = MoveNone;
}

}  // namespace

bool IsStepAllowed() {
  const int32_t me = LocalPlayerIndex;
  if (!Players.InRange(me)) return false;
  if (Players[me].Moving != MoveNone) return false;
  if (Players[me].CastFreeze == 1) {
    if (platform::GetTickCount() <= Players[me].AttackTimer + kCastFreezeMs) return false;
    Players[me].CastFreeze = 0;
  }
  // An unknown map (a bad "playerdata", a table re-created under us) has no
  // tiles to step on.
  const Standing from = LocalStanding();
  if (!from.valid) return false;

  const uint8_t oldFacing = GetPlayerDirection(me);
  int32_t dx = 0, dy = 0;
  // At an edge the player turns; with a link the server sends the
  // neighbour map, and until it has arrived nothing else moves. The flag is
  // up before the request leaves, so an answer handled inside the send
  // cannot be followed by a stale "loading" that never ends.
  auto edge = [](int32_t link) {
    if (link > 0) {
      MapLoading = true;
      SendMapEdgeRequest();
    }
    return false;
  };
  // A later held key overrides the step of an earlier one.
  if (KeyUpHeld) {
    Face(me, DirUp);
    if (from.y > 0) {
      dy = -1;
      dx = 0;
    } else {
      return edge(Maps[from.map].UpMap);
    }
  }
  if (KeyDownHeld) {
    Face(me, DirDown);
    if (from.y < MaxMapY) {
      dy = 1;
      dx = 0;
    } else {
      return edge(Maps[from.map].DownMap);
    }
  }
  if (KeyLeftHeld) {
    Face(me, DirLeft);
    if (from.x > 0) {
      dx = -1;
      dy = 0;
    } else {
      return edge(Maps[from.map].LeftMap);
    }
  }
  if (KeyRightHeld) {
    Face(me, DirRight);
    if (from.x < MaxMapX) {
      dx = 1;
      dy = 0;
    } else {
      return edge(Maps[from.map].RightMap);
    }
  }
  if (dx == 0 && dy == 0) return false;

  // A position outside the map (or beyond what a tile position can hold)
  // is no step at all: nothing is revealed and nothing is sent.
  const int32_t tx = from.x + dx;
  const int32_t ty = from.y + dy;
  if (tx > 255 || ty > 255 || !Maps[from.map].Tiles.InRange(tx, ty)) return false;

  const bool turned = GetPlayerDirection(me) != oldFacing;
  // What the rules need of the target, read now: the reveal may reload the
  // whole map record from its cache file.
  const TileRecord& target = Maps[from.map].Tiles(tx, ty);
  const uint8_t attribute = target.Attribute;
  const int32_t value1 = target.Value1;
  const int32_t value2 = target.Value2;
  const int32_t value3 = target.Value3;

  // Tiles decided by their attribute alone.
  bool allowed = true;
  bool decided = true;
  switch (attribute) {
    case TileNoMount: allowed = WornMount(me) == 0; break;
    case TileLevelGate: allowed = Players[me].Level >= value1; break;
    case TileGuildGate: allowed = platform::Trim(Players[me].Guild) == platform::Trim(target.Text1()); break;
    case TileBlocked:
    case TileSign:
    case TileCoverAreaBlocked: allowed = false; break;
    default: decided = false; break;
  }
  if (decided) {
    if (turned) SendFacing();
    return allowed;
  }

  // Each refusal below tells the server of the turn on its own; after the
  // send the check goes on only while the player still stands where it
  // began.
  auto refuseAndGoOn = [&] {
    allowed = false;
    if (!turned) return true;
    SendFacing();
    return LocalStanding().SameAs(from);
  };

  if (attribute == TileClassGate) {
    const int32_t cls = Players[me].Class;
    if (cls == value1 || cls == value2 || cls == value3) return true;
    if (!refuseAndGoOn()) return false;
  }

  UncoverArea(dy, dx);

  if (attribute == TileDoor || attribute == TileDoorAlt || attribute == TileChest || attribute == TileCodeDoor) {
    const bool open = TileOpenFlags.InRange(tx, ty) && TileOpenFlags(tx, ty) != 0;
    if (!open) {
      if (!refuseAndGoOn()) return false;
    } else if (attribute == TileChest) {
      return false;
    } else {
      return true;
    }
  }

  // Positions are compared by tile: someone who has just started a step
  // already blocks the tile he is stepping into.
  for (int32_t i = 1; i <= MaxPlayers && Players.InRange(i); ++i) {
    if (!IsPlayerSlotUsed(i) || Players[i].Map != from.map) continue;
    if (Players[i].TileX == tx && Players[i].TileY == ty) {
      if (turned) SendFacing();
      return false;
    }
  }
  for (int32_t s = 1; s <= MapNpcSlots && MapNpcs.InRange(s); ++s) {
    const MapNpcRecord& npc = MapNpcs[s];
    if (npc.NpcNum > 0 && npc.TileX == tx && npc.TileY == ty) {
      if (turned) SendFacing();
      return false;
    }
  }
  return allowed;
}

void StartPlayerStep() {
  if (MapLoading || !DirectionKeyHeld()) return;
  if (!IsStepAllowed()) return;
  const Standing from = LocalStanding();
  if (!from.valid) return;
  const uint8_t mode = KeyShiftHeld ? MoveRun : MoveWalk;
  Players[from.me].Moving = mode;

  // The packet carries the tile being left.
  SendMovement();

  // A packet handled during the send may have corrected the player (which
  // also ends his step), taken him to another map or started a map
  // transfer: the step is then not applied over what the server said.
  const Standing now = LocalStanding();
  const bool untouched = now.SameAs(from) && Players[from.me].Moving == mode;
  if (!untouched || MapLoading) {
    if (untouched) Players[from.me].Moving = MoveNone;
    return;
  }

  PlayerRecord& p = Players[from.me];
  switch (p.Direction) {
    case DirUp:
      p.YOffset = kTileSize;
      SetPlayerTileY(from.me, from.y - 1);
      break;
    case DirDown:
      p.YOffset = -kTileSize;
      SetPlayerTileY(from.me, from.y + 1);
      break;
    case DirLeft:
      p.XOffset = kTileSize;
      SetPlayerTileX(from.me, from.x - 1);
      break;
    case DirRight:
      p.XOffset = -kTileSize;
      SetPlayerTileX(from.me, from.x + 1);
      break;
    default: break;
  }
  p.StepFrame = p.StepFrame == 0 ? 2 : 0;

  // No further step until the server's map transfer has ended.
  const int32_t nx = GetPlayerTileX(from.me);
  const int32_t ny = GetPlayerTileY(from.me);
  if (Maps[from.map].Tiles.InRange(nx, ny) && Maps[from.map].Tiles(nx, ny).Attribute == TileWarp) MapLoading = true;
}

void ProcessPlayerStep(int32_t n) {
  PlayerRecord& p = Players[n];
  // An offset a packet left beyond one tile ends the step where it stands.
  if (p.XOffset > kTileSize || p.XOffset < -kTileSize) {
    p.XOffset = 0;
    p.Moving = MoveNone;
    return;
  }
  if (p.YOffset > kTileSize || p.YOffset < -kTileSize) {
    p.YOffset = 0;
    p.Moving = MoveNone;
    return;
  }

  if (p.Moving == MoveWalk || p.Moving == MoveRun) {
    const int32_t mount = WornMount(n);
    if (mount != 0) {
      const int64_t bonus = Items[mount].Param2;
      // Staff ride in whole steps of 4 pixels a bonus point; players at
      // 4 pixels plus 4 % a bonus point. Either may overshoot past 0: the
      // guard above then ends the step.
      const double step = p.AccessLevel > AccessPlayer ? static_cast<double>(4 * bonus)
                                                       : kWalkStep + 4.0 * static_cast<double>(bonus) / 100.0;
      // A step that would not move (no bonus, or a malus that cancels the
      // walk) falls back to walking or running, so the step always ends.
      if (MoveOffset(p.Direction, p.XOffset, p.YOffset, step)) {
        EndStepWhenArrived(p);
        return;
      }
    }
  }

  if (p.Moving == MoveWalk) {
    MoveOffset(p.Direction, p.XOffset, p.YOffset, kWalkStep);
    EndStepWhenArrived(p);
  }
  if (p.Moving == MoveRun) {
    MoveOffset(p.Direction, p.XOffset, p.YOffset, kRunStep);
    EndStepWhenArrived(p);
  }
}

void ProcessNpcStep(int32_t n) {
  MapNpcRecord& npc = MapNpcs[n];
  if (npc.Moving != MoveWalk) return;
  MoveOffset(npc.Direction, npc.XOffset, npc.YOffset, kWalkStep);
  EndStepWhenArrived(npc);
}
