#include "area_reveal/modAreaReveal.h"

#include "engine/frame_marks.h"
#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/vbruntime.h"

bool AreaUncovered = false;

namespace {

enum class TileClass { Area, Exit, Wall, Other };

TileClass ClassOf(uint8_t attribute) {
  switch (attribute) {
    case TileCoverArea:
    case TileCoverAreaBlocked: return TileClass::Area;
    case TileDoorAlt:
    case TileCodeDoor:
    case TileWarp:
    case TileDoor: return TileClass::Exit;
    case TileBlocked: return TileClass::Wall;
    default: return TileClass::Other;
  }
}

void Clear(TileRecord& t) {
  t.Over1 = 0;
  t.Over2 = 0;
  t.Over3 = 0;
  t.Over1Alt = 0;
  t.Over2Alt = 0;
  t.Over3Alt = 0;
}

// One opening: the player's tile (x, y), the step offsets and the grid's
// last column and row, fixed for the whole call. Nothing here lets window
// messages run, so holding the grid is safe.
//
// Every scan starts on the player's coordinate plus the step offset, and
// its last pass in the increasing directions looks at the last column or row
// itself. Those quirks decide which tiles near the player are cleared, and
// the map makers placed their roofs with them, so they stay.
class Opening {
 public:
  Opening(platform::VbArray2<TileRecord>& tiles, int64_t x, int64_t y, int64_t dx, int64_t dy, int64_t w, int64_t h)
      : tiles_(tiles), x_(x), y_(y), dx_(dx), dy_(dy), w_(w), h_(h) {}

  void Run() {
    const int64_t column = x_ + dx_;
    const int64_t row = y_ + dy_;
    Down(column, true);
    Up(column, true);
    Right(row, true);
    Left(row, true);
  }

 private:
  // The tile rule at one position; false stops the scan.
  bool Visit(int64_t c, int64_t r, bool outer, bool vertical) {
    if (!tiles_.InRange(c, r)) return true;  // skipped; the scan goes on
    TileRecord& t = tiles_(c, r);
    switch (ClassOf(t.Attribute)) {
      case TileClass::Wall: return false;
      case TileClass::Exit: Clear(t); return false;
      case TileClass::Area:
        if (outer) {
          // The perpendicular line through it; inner scans start nothing.
          if (vertical) {
            Right(r, false);
            Left(r, false);
          } else {
            Down(c, false);
            Up(c, false);
          }
          return true;
        }
        Clear(t);
        return true;
      case TileClass::Other: Clear(t); return true;
    }
    return true;
  }

  void Right(int64_t r, bool outer) {
    for (int64_t u = x_; u <= w_; ++u) {
      if (!Visit(u == w_ ? w_ : u + dx_, r, outer, false)) return;
    }
  }
  void Left(int64_t r, bool outer) {
    for (int64_t u = x_; u >= 0; --u) {
      if (!Visit(u + dx_, r, outer, false)) return;
    }
  }
  void Down(int64_t c, bool outer) {
    for (int64_t v = y_; v <= h_; ++v) {
      if (!Visit(c, v == h_ ? h_ : v + dy_, outer, true)) return;
    }
  }
  void Up(int64_t c, bool outer) {
    for (int64_t v = y_; v >= 0; --v) {
      if (!Visit(c, v + dy_, outer, true)) return;
    }
  }

  platform::VbArray2<TileRecord>& tiles_;
  const int64_t x_, y_, dx_, dy_, w_, h_;
};

// Puts the cleared pictures back by reloading the player's current map
// from its cache file. After a change of map with the area still open that
// is not the map where it was opened, which keeps its cleared pictures
// until it is loaded again, or until an area closes while the player is
// back on it: a passing glitch, and the game's own. A missing or damaged file
// leaves the record as it is (the cache reader refuses a damaged file before
// touching the record); the area counts as closed either way.
void Restore(int32_t mapNum) {
  if (AreaUncovered) {
    (void)platform::TrapRuntimeError([mapNum] { LoadMapFromCache(mapNum); });
    // The roof comes back at once, even when no step follows.
    MarkScene(SceneChange::World);
  }
  AreaUncovered = false;
}

}  // namespace

void UncoverArea(int32_t dy, int32_t dx) {
  const int32_t me = LocalPlayerIndex;
  if (!Players.InRange(me)) return;
  const int32_t mapNum = GetPlayerMap(me);
  if (!Maps.InRange(mapNum)) return;
  const int64_t x = GetPlayerTileX(me);
  const int64_t y = GetPlayerTileY(me);
  const int64_t tx = x + dx;
  const int64_t ty = y + dy;
  platform::VbArray2<TileRecord>& tiles = Maps[mapNum].Tiles;
  if (!tiles.InRange(tx, ty)) return;

  const TileRecord& target = tiles(tx, ty);
  if (ClassOf(target.Attribute) != TileClass::Area) {
    Restore(mapNum);
    return;
  }
  // The third pair is not looked at: a roof drawn only there opens nothing.
  if (!(target.Over1 > 0 || target.Over2 > 0 || target.Over2Alt > 0 || target.Over1Alt > 0)) return;
  if (AreaUncovered) {
    Restore(mapNum);
    return;
  }
  Opening(tiles, x, y, dx, dy, MaxMapX, MaxMapY).Run();
  // The roof opens at once, even when the step is then refused.
  MarkScene(SceneChange::World);
  AreaUncovered = true;
}
