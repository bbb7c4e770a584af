#include "demo_world.h"

namespace demo {
namespace {

// A fixed scatter: the same tiles get flowers and trees on every run.
uint32_t Scatter(int32_t map, int32_t x, int32_t y) {
  uint32_t h = static_cast<uint32_t>(map * 7919 + x * 104729 + y * 1299709);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

Tile Tree(int32_t ground) { return Tile{ground, kTree, 0, 0, 0, kBlocked}; }

Tile Village(int32_t x, int32_t y) {
  // The house: a stone front with the door, a roof over the rest; inside,
  // a covered floor that opens when the player steps in.
  if (Inside(x, y, kHouseLeft, kHouseTop, kHouseRight, kHouseBottom)) {
    const bool outline = x == kHouseLeft || x == kHouseRight || y == kHouseTop || y == kHouseBottom;
    if (x == kDoorX && y == kDoorY) return Tile{kThreshold, kDoor, 0, 0, 0, kDoorAttribute};
    if (y == kHouseTop) return Tile{kWall, 0, 0, 0, 0, kBlocked};
    const int32_t roof = y == (kHouseTop + kHouseBottom + 1) / 2 ? kRidge : kRoof;
    if (outline) return Tile{kWall, 0, 0, 0, roof, kBlocked};
    return Tile{kFloor, 0, 0, 0, roof, kCoverArea};
  }
  // The shop keeper's stall: a bush on each side of him.
  if (y == kShopKeeperY && (x == kShopKeeperX - 1 || x == kShopKeeperX + 1))
    return Tile{kGrass, kBush, 0, 0, 0, kBlocked};
  if (x == kShopKeeperX - 2 && y == kShopKeeperY + 1) return Tile{kGrass, kSign, 0, 0, 0, kBlocked};
  // Around the shop and the road east nothing stands in the way.
  if (Inside(x, y, 26, 10, kMaxMapX, 16)) {
    const bool path = y == kStartY || (x == kStartX && y > kShopKeeperY);
    return Tile{path ? kPath : kGrass};
  }
  // Woods on three sides; the east side opens on the forest road.
  if (x == 0 || y == 0 || y == kMaxMapY) return Tree(kGrass);
  if (x == kMaxMapX && (y < 10 || y > 16)) return Tree(kGrass);
  // The pond with a sandy shore.
  if (Inside(x, y, 4, 3, 9, 7)) return Tile{kWater, 0, kRipple, kRipple2, 0, kBlocked};
  if (Inside(x, y, 3, 2, 10, 8)) return Tile{kSand};
  // Paths: the road east, the lane to the shop and the house, the lane
  // past the pond.
  if (y == kStartY && x >= 11) return Tile{kPath};
  if (x == kStartX && y >= kShopKeeperY + 1 && y < kDoorY) return Tile{kPath};
  if (x == 11 && y >= 9 && y <= 26) return Tile{kPath};
  if (y == 9 && x >= 3 && x <= 11) return Tile{kPath};
  // A copse, a few boulders, flowers.
  if (Inside(x, y, 15, 3, 21, 6) && Scatter(1, x, y) % 3 != 0) return Tree(kGrass);
  if (Inside(x, y, 16, 20, 22, 26) && Scatter(1, x, y) % 4 == 0) return Tree(kGrass);
  const uint32_t s = Scatter(1, x, y) % 40;
  if (s == 0) return Tile{kGrass, kRock, 0, 0, 0, kBlocked};
  if (s < 4) return Tile{kGrass, kFlowers};
  return Tile{kGrass};
}

Tile Forest(int32_t x, int32_t y) {
  // The road comes in from the west edge and ends in a clearing.
  const bool road = (y == kStartY && x <= 24) || (x == 24 && y >= 12 && y <= 16);
  if (road) return Tile{kPath};
  if (x == 0 && y >= 10 && y <= 16) return Tile{kForest};
  if (x == 0 || y == 0 || x == kMaxMapX || y == kMaxMapY) return Tree(kForest);
  if (Inside(x, y, 1, 10, 4, 16)) return Tile{kForest};
  if (Inside(x, y, 20, 8, 32, 20)) {
    return Scatter(2, x, y) % 9 == 0 ? Tile{kGrass, kFlowers} : Tile{kGrass};
  }
  const uint32_t s = Scatter(2, x, y) % 12;
  if (s < 3) return Tree(kForest);
  if (s == 3) return Tile{kForest, kBush, 0, 0, 0, kBlocked};
  return Tile{kForest};
}

}  // namespace

Tile TileAt(int32_t map, int32_t x, int32_t y) { return map == kForestMap ? Forest(x, y) : Village(x, y); }

}  // namespace demo
