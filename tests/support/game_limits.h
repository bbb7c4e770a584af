// Table sizes for tests, benchmarks and fuzz targets, as a server's
// "maxinfo" would give them: one of everything, maps of 2 x 2 tiles and the
// game "Kavren", except what the caller names:
//
//   SizeGameTables(testsupport::Limits({.players = 5, .items = 12, .lastX = 12, .lastY = 9}));
//
// Header only, so that targets which do not link the test helpers (the
// benchmarks, the fuzz targets) use it too.
#pragma once

#include <cstdint>

#include "engine/modTypes.h"

namespace testsupport {

// Fields in GameLimits' order (designated initialisers keep that order).
struct TableSizes {
  const char* name = "Kavren";
  int32_t players = 1;
  int32_t items = 1;
  int32_t npcs = 1;
  int32_t shops = 1;
  int32_t spells = 1;
  int32_t maps = 1;
  int32_t mapItems = 1;
  int32_t lastX = 1;  // MaxMapX: the last tile column
  int32_t lastY = 1;  // MaxMapY: the last tile row
  int32_t emoticons = 1;
  int32_t level = 1;
  int32_t quests = 1;
  int32_t crafts = 1;
};

inline GameLimits Limits(const TableSizes& s) {
  GameLimits l;
  l.GameName = s.name;
  l.MaxPlayers = s.players;
  l.MaxItems = s.items;
  l.MaxNpcs = s.npcs;
  l.MaxShops = s.shops;
  l.MaxSpells = s.spells;
  l.MaxMaps = s.maps;
  l.MaxMapItems = s.mapItems;
  l.MaxMapX = s.lastX;
  l.MaxMapY = s.lastY;
  l.MaxEmoticons = s.emoticons;
  l.MaxLevel = s.level;
  l.MaxQuests = s.quests;
  l.MaxCrafts = s.crafts;
  return l;
}

}  // namespace testsupport
