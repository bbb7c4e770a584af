// Table sizes for benchmarks that need one map and next to nothing else.
#pragma once

#include <cstdint>

#include "engine/modTypes.h"

namespace benchcommon {

// One of everything (player, item, map, ...) and a map of (lastX + 1) x
// (lastY + 1) tiles; change what the benchmark needs more of, then size.
inline GameLimits OneMapLimits(int32_t lastX, int32_t lastY) {
  GameLimits l;
  l.GameName = "Bench";
  l.MaxPlayers = l.MaxItems = l.MaxNpcs = l.MaxShops = l.MaxSpells = 1;
  l.MaxMaps = l.MaxMapItems = l.MaxEmoticons = l.MaxLevel = l.MaxQuests = l.MaxCrafts = 1;
  l.MaxMapX = lastX;
  l.MaxMapY = lastY;
  return l;
}

}  // namespace benchcommon
