#include "engine/modEffects.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/frame_marks.h"
#include "engine/modDirectX.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "protocol/player_slots.h"
#include "windows/frmTobrel.h"

int32_t NextRainDrop = 0;
int32_t NextSnowDrop = 0;

namespace {

constexpr int32_t kTile = 32;
// Overlay sheet cells: 14 a row; 31 is the general night tint, 14 the flake.
constexpr int32_t kSheetColumns = 14;
constexpr int32_t kNightCell = 31;
// Spell animation frames: 11 a round, 93 x 97 pixels, drawn 33 pixels left
// of and 68 above the target's corner.
constexpr int32_t kSpellFrameWidth = 93;
constexpr int32_t kSpellFrameHeight = 97;
constexpr int32_t kSpellLastFrame = 10;
constexpr int32_t kSpellShiftX = 33;
constexpr int32_t kSpellShiftY = 68;
constexpr int32_t kBloodLastFrame = 11;
// Emoticons: 12 frames of 108 ms within 1300 ms.
constexpr int32_t kEmoticonFrames = 12;
constexpr int32_t kEmoticonFrameMs = 108;
constexpr int32_t kEmoticonMs = 1300;
// Arrows move 10 pixels every 30 ms.
constexpr int32_t kArrowStepMs = 30;
constexpr int32_t kArrowStepPixels = 10;
// The weather ramps start at 200 ms and tick 10 ms faster down to 30 ms.
constexpr int32_t kRampFirstInterval = 200;
constexpr int32_t kRampFastestInterval = 30;
constexpr int32_t kRampStep = 10;
constexpr const char* kRampStarted = "123";

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

// Coordinates from server numbers are worked out in 64 bits and brought
// into a range every copy treats as simply off the surface.
int32_t Coord(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); }

// The back-buffer point of map pixel (px, py).
Point Placed(int64_t px, int64_t py) {
  return {Coord(px - int64_t{ViewOriginX} * kTile + ViewMarginX - ViewScrollX),
          Coord(py - int64_t{ViewOriginY} * kTile + ViewMarginY - ViewScrollY)};
}

Point LocalPlacement() {
  return {Coord(int64_t{LocalScreenX} + ViewMarginX), Coord(int64_t{LocalScreenY} + ViewMarginY)};
}

platform::Rect Cell(int64_t x, int64_t y, int32_t width, int32_t height) {
  return platform::Rect::FromSize(Coord(x), Coord(y), width, height);
}

// Where an animation is drawn: its target's corner. Nothing to draw (an
// empty result) for a player target of 0 or less; false when the target is
// outside its table.
bool AnimTarget(const AnimCellRecord& cell, std::optional<Point>& out) {
  out.reset();
  if (cell.TargetKind != 0) {
    if (!MapNpcs.InRange(cell.Target)) return false;
    const MapNpcRecord& npc = MapNpcs[cell.Target];
    out = Placed(int64_t{npc.TileX} * kTile + npc.XOffset, int64_t{npc.TileY} * kTile + npc.YOffset);
    return true;
  }
  if (cell.Target <= 0) return true;
  if (cell.Target > MaxPlayers || !Players.InRange(cell.Target)) return false;
  if (cell.Target == LocalPlayerIndex) {
    out = LocalPlacement();
    return true;
  }
  const PlayerRecord& p = Players[cell.Target];
  out = Placed(int64_t{p.TileX} * kTile + p.XOffset, int64_t{p.TileY} * kTile + p.YOffset);
  return true;
}

// The overlay sheet (the last tile sheet), or nullptr when it is not loaded.
const platform::Surface* OverlaySheet() {
  if (!TileSheetLoaded.InRange(LastTileSheet) || TileSheetLoaded[LastTileSheet] == 0) return nullptr;
  if (!TileSheetSurfaces.InRange(LastTileSheet)) return nullptr;
  return &TileSheetSurfaces[LastTileSheet];
}

// The local player's map, or nullptr when there is none.
MapRecord* LocalMap() {
  const int32_t map = GetPlayerMap(LocalPlayerIndex);
  return Maps.InRange(map) ? &Maps[map] : nullptr;
}

int64_t MapPixelWidth() { return (int64_t{MaxMapX} + 1) * kTile; }
int64_t MapPixelHeight() { return (int64_t{MaxMapY} + 1) * kTile; }

// First and last tile of the light overlay along one axis.
void OverlaySpan(int32_t count, int32_t centre, int32_t last, int32_t& from, int32_t& to) {
  from = centre - count / 2 - 1;
  to = centre + count / 2 + 1;
  if (from < 0) {
    from = 0;
    to = count + 1;
  } else if (to > last) {
    to = last;
    from = last - count;
  }
  to = std::min(to, last);
}

void SpawnDrop(platform::VbArray<WeatherDropRecord>& drops, int32_t i) {
  if (!drops.InRange(i)) return;
  const double width = static_cast<double>(MapPixelWidth());
  const double height = static_cast<double>(MapPixelHeight());
  int64_t x = 0;
  int64_t y = 0;
  // Drops start in the top or the left quarter and fall down to the right.
  do {
    x = static_cast<int64_t>(platform::Rnd() * width + 1);
    y = static_cast<int64_t>(platform::Rnd() * height + 1);
  } while (!(static_cast<double>(y) <= height / 4 || static_cast<double>(x) <= width / 4));
  WeatherDropRecord& drop = drops[i];
  drop.X = Coord(x);
  drop.Y = Coord(y);
  drop.Speed = static_cast<uint8_t>(platform::Rnd() * 10 + 6);
  drop.Active = FlagTrue;
  // The timer places drops also after the weather ended, when nothing else
  // may be moving.
  MarkScene(SceneChange::Effect);
}

// Starts a ramp when a drop of its table is not falling.
void StartRampWhenNeeded(const platform::VbArray<WeatherDropRecord>& drops, platform::TimerControl& timer,
                         int32_t& next) {
  for (int32_t i = 1; i <= WeatherDropCapacity && drops.InRange(i); ++i) {
    if (drops[i].Active != 0) continue;
    if (!timer.Enabled()) {
      next = 1;
      timer.SetEnabled(true);
      if (timer.Tag.empty()) {
        timer.SetInterval(kRampFirstInterval);
        timer.Tag = kRampStarted;
      }
    }
    return;
  }
}

void RampTick(platform::TimerControl& timer, int32_t& next, platform::VbArray<WeatherDropRecord>& drops,
              void (*spawn)(int32_t)) {
  // The tables hold no more than their capacity, which may be less than
  // the intensity asked for.
  if (next > WeatherIntensity || next > WeatherDropCapacity) {
    timer.SetEnabled(false);
    return;
  }
  if (next > 0 && drops.InRange(next) && drops[next].Active == 0) spawn(next);
  ++next;
  if (timer.Interval() > kRampFastestInterval) timer.SetInterval(timer.Interval() - kRampStep);
}

// Moves the falling drops of a table and calls draw(x, y, speed) for each.
template <class Draw>
void MoveDrops(platform::VbArray<WeatherDropRecord>& drops, Draw draw) {
  const int64_t width = MapPixelWidth();
  const int64_t height = MapPixelHeight();
  for (int32_t i = 1; i <= WeatherDropCapacity && drops.InRange(i); ++i) {
    WeatherDropRecord& drop = drops[i];
    if (drop.X == 0 || drop.Y == 0) continue;
    // A drop that went out of the map stays there until it is placed again.
    if (drop.Active == 0 && (drop.Y > height || drop.X > width)) continue;
    drop.X += drop.Speed;
    drop.Y += drop.Speed;
    MarkScene(SceneChange::Effect);
    draw(drop.X, drop.Y, drop.Speed);
    if (drop.Y > height || drop.X > width) drop.Active = FlagFalse;
  }
}

void SendArrowHit(int32_t kind, int32_t target, int32_t cx, int32_t cy, int32_t tx, int32_t ty) {
  SendPacket(MakePacket("arrowhit", kind, target, cx, cy, tx, ty, 0));
}

// Ends flight k of shooter n, if both are still there after a send.
void EndFlightAgain(int32_t n, int32_t k) {
  if (!Players.InRange(n)) return;
  Players[n].Arrows[k].Active = 0;
}

}  // namespace

// --- Night ----------------------------------------------------------------------

void BlitLightCell(const platform::Surface& sheet, int32_t x, int32_t y, int32_t width, int32_t height,
                   platform::RasterOp rop, int32_t cell) {
  const int64_t sx = (int64_t{cell} % kSheetColumns) * kTile;
  const int64_t sy = (int64_t{cell} / kSheetColumns) * kTile;
  BackBuffer.BitBlt(x, y, width, height, sheet, Coord(sx), Coord(sy), rop);
}

void ToggleNightMode() {
  NightMode = NightMode == 0 ? 1 : 0;
  MarkScene(SceneChange::World);
  SendGameTime();
}

void DrawLightOverlay() {
  const platform::Surface* sheet = OverlaySheet();
  if (sheet == nullptr) return;
  const MapRecord* map = LocalMap();
  if (map == nullptr || !Players.InRange(LocalPlayerIndex)) return;
  const FrmTobrel& form = frmTobrel();
  const int32_t cols = std::min(form.picScreen.Width() / kTile, MaxMapX);
  const int32_t rows = std::min(form.picScreen.Height() / kTile, MaxMapY);
  const PlayerRecord& me = Players[LocalPlayerIndex];
  int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  OverlaySpan(cols, me.TileX, MaxMapX, x1, x2);
  OverlaySpan(rows, me.TileY, MaxMapY, y1, y2);
  const platform::VbArray2<TileRecord>& tiles = map->Tiles;
  for (int32_t y = y1; y <= y2; ++y) {
    for (int32_t x = x1; x <= x2; ++x) {
      if (!tiles.InRange(x, y)) continue;
      const int32_t light = tiles(x, y).Light;
      const Point at = Placed(int64_t{x} * kTile, int64_t{y} * kTile);
      BlitLightCell(*sheet, at.x, at.y, kTile, kTile, platform::RasterOp::SrcAnd, light > 0 ? light : kNightCell);
    }
  }
}

// --- Weather --------------------------------------------------------------------

void SpawnRainDrop(int32_t i) { SpawnDrop(RainDrops, i); }

void SpawnSnowFlake(int32_t i) { SpawnDrop(SnowDrops, i); }

void ClearRainDrop(int32_t i) {
  if (!RainDrops.InRange(i)) return;
  WeatherDropRecord& drop = RainDrops[i];
  drop.X = 0;
  drop.Y = 0;
  drop.Speed = 0;
  drop.Active = FlagFalse;
}

void RainDropTimerTick() { RampTick(frmTobrel().tmrRainDrop, NextRainDrop, RainDrops, SpawnRainDrop); }

void SnowDropTimerTick() { RampTick(frmTobrel().tmrSnowDrop, NextSnowDrop, SnowDrops, SpawnSnowFlake); }

void DrawWeather() {
  FrmTobrel& form = frmTobrel();
  // Weather falls every frame, and its timers bring new drops.
  if (CurrentWeather != WeatherNone) MarkScene(SceneChange::Effect);
  BackBuffer.SetForeColor(platform::Color(0, 0, 200));

  switch (CurrentWeather) {
    case WeatherRain:
    case WeatherStorm: StartRampWhenNeeded(RainDrops, form.tmrRainDrop, NextRainDrop); break;
    case WeatherSnow: StartRampWhenNeeded(SnowDrops, form.tmrSnowDrop, NextSnowDrop); break;
    default:
      // Drops already falling go on; the next one to come is taken away.
      if (NextRainDrop > 0 && NextRainDrop <= WeatherIntensity) ClearRainDrop(NextRainDrop);
      form.tmrRainDrop.Tag.clear();
      break;
  }

  MoveDrops(RainDrops, [](int32_t x, int32_t y, int32_t speed) { BackBuffer.DrawLine(x, y, x + speed, y + speed); });

  if (const platform::Surface* sheet = OverlaySheet()) {
    const platform::Rect flake = platform::Rect::FromSize(0, kTile, kTile, kTile);
    MoveDrops(SnowDrops, [sheet, &flake](int32_t x, int32_t y, int32_t speed) {
      BackBuffer.BltFast(x + speed, y + speed, *sheet, flake, platform::BlitKey::SourceKey);
    });
  }

  if (CurrentWeather == WeatherStorm) {
    // One frame in a hundred.
    if (static_cast<int32_t>(platform::Rnd() * 100) + 1 == 8) {
      BackBuffer.SetFillColor(platform::Color(255, 255, 255));
      PlaySoundEffect("Thunder.wav");
      BackBuffer.DrawBox(0, 0, Coord(MapPixelWidth()), Coord(MapPixelHeight()));
    }
  }
}

// --- Spell and blood animations ---------------------------------------------------

void DrawSpellAnimations(int32_t n) {
  if (!Players.InRange(n)) return;
  PlayerRecord& player = Players[n];
  const int32_t s = player.ActiveSpell;
  if (s < 1 || s > MaxSpells || !Spells.InRange(s)) return;
  const SpellRecord& spell = Spells[s];
  const int64_t now = platform::GetTickCount();
  platform::LazyVbArray<AnimCellRecord>& cells = player.SpellAnimCells;
  // Cells never reached are empty: the walk ends before them.
  const int64_t reached = int64_t{cells.LBound()} + static_cast<int64_t>(cells.Reached()) - 1;
  const int32_t last = static_cast<int32_t>(std::min<int64_t>({MapTileCount, cells.UBound(), reached}));
  // Only the cells that run are visited: the walk stops once it has met as
  // many as are counted, so a large map costs no more than a small one.
  const int32_t counted = player.SpellAnimRunning;
  int32_t met = 0;
  int32_t stillRunning = 0;
  int32_t i = 1;
  for (; i <= last && met < counted; ++i) {
    AnimCellRecord& cell = cells[i];
    if (cell.Active != 1) continue;
    ++met;
    if (cell.Loops >= spell.AnimFrames) {
      cell.Active = 0;
      continue;
    }
    std::optional<Point> at;
    if (!AnimTarget(cell, at)) {
      cell.Active = 0;
      continue;
    }
    ++stillRunning;
    MarkScene(SceneChange::Effect);
    if (cell.Frame > kSpellLastFrame) {
      cell.Frame = 0;
      ++cell.Loops;
    }
    if (cell.FrameTick + spell.AnimInterval < now) {
      cell.FrameTick = now;
      ++cell.Frame;
    }
    if (!at) continue;
    const platform::Rect source = Cell(int64_t{cell.Frame} * kSpellFrameWidth,
                                       int64_t{spell.AnimRow} * kSpellFrameHeight, kSpellFrameWidth, kSpellFrameHeight);
    BackBuffer.BltFast(Coord(int64_t{at->x} - kSpellShiftX), Coord(int64_t{at->y} - kSpellShiftY), SpellsSurface,
                       source, platform::BlitKey::SourceKey);
  }
  // A walk that went through the whole table counts again from what it met.
  player.SpellAnimRunning = i > last ? stillRunning : counted - (met - stillRunning);
}

void DrawBloodAnimation(int32_t n, int32_t cellWidth, int32_t cellHeight, int32_t frameMs) {
  if (!Players.InRange(n)) return;
  AnimCellRecord& blood = Players[n].BloodAnim;
  if (blood.Active != 1) return;
  std::optional<Point> at;
  if (!AnimTarget(blood, at)) {
    blood.Active = 0;
    blood.Frame = 0;
    return;
  }
  const int64_t now = platform::GetTickCount();
  MarkScene(SceneChange::Effect);
  if (blood.FrameTick + frameMs < now) {
    blood.FrameTick = now;
    ++blood.Frame;
  }
  if (at) {
    const platform::Rect source =
        Cell(int64_t{cellWidth} * blood.Frame, int64_t{blood.Loops} * cellHeight, cellWidth, cellHeight);
    BackBuffer.BltFast(at->x, at->y, BloodSurface, source, platform::BlitKey::SourceKey);
  }
  if (blood.Frame >= kBloodLastFrame) {
    blood.Active = 0;
    blood.Frame = 0;
  }
}

// --- Emoticons ----------------------------------------------------------------------

void DrawEmoticon(int32_t n) {
  if (!Players.InRange(n)) return;
  PlayerRecord& player = Players[n];
  if (player.EmoticonNum < 0) return;
  const int64_t now = platform::GetTickCount();
  if (!(now < player.EmoticonTick + kEmoticonMs)) return;
  MarkScene(SceneChange::Effect);
  for (int32_t k = 0; k < kEmoticonFrames; ++k) {
    if (now < player.EmoticonTick + int64_t{kEmoticonFrameMs} * (k + 1)) {
      player.EmoticonFrame = k;
      break;
    }
  }
  // Room above the tile is judged with the view margin (the row of tiles
  // above the map when the map is taller than the view), so a player on
  // row 0, or stepping into or out of it, still shows his emoticon.
  Point at;
  if (n == LocalPlayerIndex) {
    if (int64_t{LocalScreenY} + ViewMarginY - kTile < 0) return;
    const Point local = LocalPlacement();
    at = {Coord(int64_t{local.x} + 16), Coord(int64_t{local.y} - kTile)};
  } else {
    const int64_t top = int64_t{player.TileY} * kTile + player.YOffset - kTile;
    if (top + ViewMarginY < 0) return;
    at = Placed(int64_t{player.TileX} * kTile + player.XOffset + 16, top);
  }
  const platform::Rect source =
      Cell(int64_t{player.EmoticonFrame} * kTile, int64_t{player.EmoticonNum} * kTile, kTile, kTile);
  BackBuffer.BltFast(at.x, at.y, EmoticonsSurface, source, platform::BlitKey::SourceKey);
}

// --- Arrows ---------------------------------------------------------------------------

void DrawArrows(int32_t n) {
  if (!Players.InRange(n)) return;
  const int64_t now = platform::GetTickCount();
  for (int32_t k = 1; k <= PlayerArrowSlots; ++k) {
    ArrowFlightRecord& flight = Players[n].Arrows[k];
    if (flight.Active == 0) continue;
    MarkScene(SceneChange::Effect);
    // A kind the client does not know cannot fly.
    if (!ArrowKinds.InRange(flight.Kind)) {
      flight.Active = 0;
      continue;
    }
    const int32_t range = ArrowKinds[flight.Kind].Range;
    const platform::Rect source = Cell(int64_t{flight.Heading} * kTile, int64_t{flight.Picture} * kTile, kTile, kTile);
    if (flight.MoveTick + kArrowStepMs < now) {
      flight.MoveTick = now;
      flight.TravelX += kArrowStepPixels;
      flight.TravelY += kArrowStepPixels;
    }
    const int64_t sx = flight.StartX;
    const int64_t sy = flight.StartY;
    const int64_t tx = flight.TravelX / kTile;
    const int64_t ty = flight.TravelY / kTile;
    int64_t cx = sx;
    int64_t cy = sy;
    bool ends = false;
    bool drawn = false;
    int64_t px = sx * kTile;
    int64_t py = sy * kTile;
    switch (flight.Heading) {
      case 0:  // down
        cy = sy + ty;
        ends = cy > sy + range - 2;
        drawn = cy <= MaxMapY;
        py += flight.TravelY;
        break;
      case 1:  // up
        cy = sy - ty;
        ends = cy < sy - range + 2;
        drawn = cy >= 0;
        py -= flight.TravelY;
        break;
      case 2:  // right
        cx = sx + tx;
        ends = cx > sx + range - 2;
        drawn = cx <= MaxMapX;
        px += flight.TravelX;
        break;
      default:  // left
        cx = sx - tx;
        ends = cx < sx - range + 2;
        drawn = cx >= 0;
        px -= flight.TravelX;
        break;
    }
    if (ends) flight.Active = 0;
    if (drawn) {
      const Point at = Placed(px, py);
      BackBuffer.BltFast(at.x, at.y, ArrowsSurface, source, platform::BlitKey::SourceKey);
    }

    const bool onMap = cx >= 0 && cx <= MaxMapX && cy >= 0 && cy <= MaxMapY;
    const MapRecord* map = LocalMap();
    if (onMap && map != nullptr && map->Tiles.InRange(static_cast<int32_t>(cx), static_cast<int32_t>(cy)) &&
        map->Tiles(static_cast<int32_t>(cx), static_cast<int32_t>(cy)).Attribute == TileBlocked) {
      flight.Active = 0;
    }
    if (!onMap) continue;
    const int32_t hitX = static_cast<int32_t>(cx);
    const int32_t hitY = static_cast<int32_t>(cy);
    const bool mine = n == LocalPlayerIndex;
    const int32_t localMap = GetPlayerMap(LocalPlayerIndex);

    for (int32_t i = 1; i <= MaxPlayers; ++i) {
      // A flight passes over its own shooter.
      if (i == n || !IsPlayerSlotUsed(i) || GetPlayerMap(i) != localMap) continue;
      const PlayerRecord& target = Players[i];
      if (target.TileX != hitX || target.TileY != hitY) continue;
      if (mine) {
        SendArrowHit(ArrowTargetPlayer, i, hitX, hitY, target.TileX, target.TileY);
        // The send lets packets run: a new "maxinfo" may have re-created
        // the tables, so the flight is looked up again.
        EndFlightAgain(n, k);
      } else {
        flight.Active = 0;
      }
      return;
    }
    for (int32_t i = 1; i <= MapNpcSlots; ++i) {
      const MapNpcRecord& npc = MapNpcs[i];
      if (npc.NpcNum <= 0 || npc.TileX != hitX || npc.TileY != hitY) continue;
      if (mine) {
        SendArrowHit(ArrowTargetNpc, i, hitX, hitY, npc.TileX, npc.TileY);
        EndFlightAgain(n, k);
      } else {
        flight.Active = 0;
      }
      return;
    }
  }
}
