// The demonstration world, shared by the picture generator (which draws the
// cells named here), the demonstration server (which lays out and runs the
// maps) and the end-to-end test (which looks for these cells on the screen).
#pragma once

#include <array>
#include <cstdint>

namespace demo {

// --- Tile sheet 0: the landscape (14 cells a row, cell 0 is the see-through
// colour and means "no picture") -------------------------------------------
enum Cell : int32_t {
  kGrass = 1,
  kPath = 2,
  kWall = 3,  // stone wall, seen from above
  kWater = 4,
  kTree = 5,   // upper half of nothing: a whole tree on one tile (keyed)
  kRoof = 6,   // red tiles
  kRidge = 7,  // the roof's ridge
  kFloor = 8,  // wooden floor inside the house
  kDoor = 9,   // closed door (keyed, drawn over the threshold)
  kFlowers = 10,
  kSand = 11,
  kForest = 12,  // dark forest floor of the second map
  kRock = 13,    // boulder (keyed)
  kRipple = 15,  // water ripples, two phases (keyed)
  kRipple2 = 16,
  kThreshold = 17,  // the doorway's floor
  kBush = 18,       // (keyed)
  kSign = 19,       // signpost (keyed)
  kTileSheet0Cells = 28,
};

// --- Tile sheet 1, the last sheet, which the game also reads for its
// overlays: speech bubble frame cells, the snowflake, the night tint and the
// level-up picture. It holds nothing of the landscape.
inline constexpr int32_t kTileSheets = 2;

// --- Maps --------------------------------------------------------------------
inline constexpr int32_t kMaxMapX = 39;  // 40 x 30 tiles: larger than the 30 x 24 of the screen
inline constexpr int32_t kMaxMapY = 29;
inline constexpr int32_t kMapCount = 2;
inline constexpr int32_t kVillage = 1;
inline constexpr int32_t kForestMap = 2;
// Raised whenever the layout changes, so the clients' cached copies are
// sent again.
inline constexpr int32_t kMapRevision = 3;

// Tile attributes the maps use.
inline constexpr int32_t kBlocked = 1;
inline constexpr int32_t kDoorAttribute = 5;
inline constexpr int32_t kCoverArea = 26;

// The village: the player starts on the path, the shop keeper stands three
// tiles up behind his stall, the house's door is three tiles down, and the
// path runs east to the forest across the map's right edge.
inline constexpr int32_t kStartX = 30;
inline constexpr int32_t kStartY = 14;
inline constexpr int32_t kShopKeeperX = 30;
inline constexpr int32_t kShopKeeperY = 11;
inline constexpr int32_t kDoorX = 30;
inline constexpr int32_t kDoorY = 17;
// The house: walls on its outline, floor inside, a roof over all of it.
inline constexpr int32_t kHouseLeft = 27, kHouseTop = 17, kHouseRight = 33, kHouseBottom = 22;

// One layered tile of a map, as the server sends it.
struct Tile {
  int32_t ground = kGrass;
  int32_t under1 = 0;     // door, trees, rocks (the door is hidden while open)
  int32_t under2 = 0;     // water ripples ...
  int32_t under2Alt = 0;  // ... and their second phase
  int32_t over1 = 0;      // roofs
  int32_t attribute = 0;
};

// The tile at (x, y) of map `map` (1 or 2).
Tile TileAt(int32_t map, int32_t x, int32_t y);

// --- Items ---------------------------------------------------------------------
struct ItemInfo {
  const char* name;  // UTF-8
  int32_t picture;   // cell of items.png (6 a row)
  int32_t type;      // 0 none, 1 weapon, 2 armour, 3 helmet, 4 shield, 5 potion, 12 currency ...
  const char* description;
  int32_t addStrength = 0;  // bonuses while worn
  int32_t addDefence = 0;
};
inline constexpr int32_t kGold = 1;
inline constexpr int32_t kSword = 2;
inline constexpr int32_t kPotion = 3;
inline constexpr int32_t kShield = 4;
inline constexpr int32_t kApple = 5;
inline constexpr int32_t kHelmet = 6;
inline constexpr std::array<ItemInfo, 6> kItems{{
    {"Pièces d'or", 0, 12, "La monnaie du royaume."},
    {"Épée courte", 1, 1, "Une lame simple et solide.", 2, 0},
    {"Potion de vie", 2, 5, "Rend des points de vie."},
    {"Bouclier de bois", 3, 4, "Arrête les coups les moins forts.", 0, 2},
    {"Pomme", 4, 5, "Croquante et sucrée."},
    {"Casque de fer", 5, 3, "Protège la tête.", 0, 1},
}};
inline constexpr int32_t kItemPictures = 18;  // cells drawn on items.png (3 rows)

// --- Sprites -------------------------------------------------------------------
// Rows of sprites.png (64 pixels each: 4 directions x 3 frames of 32 x 64).
// Rows 0 and 1 are the men's player looks and rows 6 and 7 the women's; the
// others are people of the world, and every row up to kSpriteRows - 1 holds
// a figure, so each appearance the appearance shop sells can be drawn. Every
// figure, the wolf too, stands as tall as a person: the game draws NPC names
// at one height over the tile, meant for a figure that fills its cell.
inline constexpr int32_t kSpriteWarrior = 0;
inline constexpr int32_t kSpriteMage = 1;
inline constexpr int32_t kSpriteVillager = 2;
inline constexpr int32_t kSpriteMerchant = 3;
inline constexpr int32_t kSpriteGuard = 4;
inline constexpr int32_t kSpriteWolf = 5;
inline constexpr int32_t kSpriteWarriorWoman = 6;
inline constexpr int32_t kSpriteMageWoman = 7;
inline constexpr int32_t kSpriteRows = 202;

}  // namespace demo
