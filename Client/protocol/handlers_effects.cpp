/*
 * Turns effect packets into start states held in globals, player records and the spell table. Most
 * handlers stamp the current tick and set the progress fields back to their start values, so the
 * effect begins afresh. Damage numbers, blood, emoticon and level-up have one place each, where a
 * new packet replaces the effect in progress. Arrows and spell animations instead look for an
 * inactive entry, and nothing starts when none is left. The item-break handler stores nothing and
 * only checks its fields.
 */
#include "protocol/handlers_effects.h"

#include <cstdint>

#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/vbruntime.h"

namespace {

constexpr int32_t kBloodRowHeight = 32;
constexpr int32_t kWornSlots = 4;

}  // namespace

void HandleBlitPlayerDamage(const PacketFields& fields) {
  DealtDamage = fields.Long(1);
  DamageTargetNpc = fields.Long(2);
  DealtDamageTick = platform::GetTickCount();
  DealtDamageRise = 0;
}

void HandleBlitNpcDamage(const PacketFields& fields) {
  TakenDamage = fields.Long(1);
  TakenDamageTick = platform::GetTickCount();
  TakenDamageRise = 0;
}

void HandleCheckArrows(const PacketFields& fields) {
  const int32_t shooter = fields.Long(1);
  const int32_t kind = fields.Long(2);
  const int32_t direction = fields.Long(3);
  const int64_t now = platform::GetTickCount();
  PlayerRecord& player = Players[shooter];
  for (ArrowFlightRecord& flight : player.Arrows) {
    if (flight.Active != 0) continue;
    // The kind is looked up before the slot is taken, so an unknown kind
    // leaves no flight behind it.
    const int32_t picture = ArrowKinds[kind].Picture;
    flight.Active = 1;
    flight.Kind = kind;
    flight.Picture = picture;
    flight.MoveTick = now;
    flight.TravelX = 0;
    flight.TravelY = 0;
    flight.StartY = player.TileY;
    flight.StartX = player.TileX;
    // A shooter at tile (10, 5) facing down starts the arrow at (10, 6) with heading 0. Heading
    // has its own numbering, set here: down 0, up 1, right 2, left 3.
    switch (direction) {
      case DirDown:
        flight.StartY += 1;
        flight.Heading = 0;
        break;
      case DirUp:
        flight.StartY -= 1;
        flight.Heading = 1;
        break;
      case DirRight:
        flight.StartX += 1;
        flight.Heading = 2;
        break;
      case DirLeft:
        flight.StartX -= 1;
        flight.Heading = 3;
        break;
      default:
        // Starts on the shooter's tile with the heading the slot last had.
        break;
    }
    return;
  }
}

void HandleBloodAnim(const PacketFields& fields) {
  const int32_t p = fields.Long(1);
  const int32_t target = fields.Long(2);
  const int32_t kind = fields.Long(3);
  AnimCellRecord& blood = Players[p].BloodAnim;
  blood.Target = target;
  blood.TargetKind = kind;
  // Rows 0 to the whole part of height / 32, that last one included.
  blood.Loops = platform::RandomInt(0, BloodSurfaceDesc.Height / kBloodRowHeight);
  blood.Active = 1;
}

void HandleSpellAnim(const PacketFields& fields) {
  const int32_t s = fields.Long(1);
  SpellRecord& spell = Spells[s];
  // The row, interval and frame count go into the shared spell entry, not the caster's cell, and
  // stay changed even when a later field fails to read or no cell is free.
  spell.AnimRow = fields.Long(2);
  spell.AnimInterval = fields.Long(3);
  spell.AnimFrames = fields.Long(4);
  const int32_t caster = fields.Long(5);
  const int32_t targetKind = fields.Long(6);
  const int32_t target = fields.Long(7);
  PlayerRecord& player = Players[caster];
  player.ActiveSpell = s;
  platform::LazyVbArray<AnimCellRecord>& cells = player.SpellAnimCells;
  // InRange also ends the search at the array's own bound, should it hold fewer than MapTileCount
  // cells.
  for (int32_t i = 1; i <= MapTileCount && cells.InRange(i); ++i) {
    AnimCellRecord& cell = cells[i];
    if (cell.Active != 0) continue;
    cell.Loops = 0;
    cell.Frame = 0;
    cell.FrameTick = platform::GetTickCount();
    cell.TargetKind = targetKind;
    cell.Target = target;
    cell.Active = 1;
    ++player.SpellAnimRunning;
    return;
  }
}

void HandleCheckEmoticons(const PacketFields& fields) {
  const int32_t p = fields.Long(1);
  const int32_t emoticon = fields.Long(2);
  PlayerRecord& player = Players[p];
  player.EmoticonNum = emoticon;
  player.EmoticonTick = platform::GetTickCount();
  player.EmoticonFrame = 0;
}

void HandleLevelUp(const PacketFields& fields) {
  PlayerRecord& player = Players[fields.Long(1)];
  player.LevelUpTick = platform::GetTickCount();
  player.LevelUpBob = 1;
}

void HandleItemBreak(const PacketFields& fields) {
  // Fields 2 and 3 are read only so that a missing or malformed one raises its error, which comes
  // before the slot test.
  const int32_t slot = fields.Long(1);
  (void)fields.Long(2);
  (void)fields.Long(3);
  if (slot < 1 || slot > kWornSlots) platform::Raise(platform::ErrSubscript, "KavrenGame");
}
