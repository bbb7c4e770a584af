// Covered areas (roofs, interiors): when the local player steps towards one,
// the upper layers along straight scans from him are cleared so he sees
// under the cover; the next step towards a tile that is not an area tile
// reloads the map from its cache file, which puts the pictures back.
#pragma once

#include <cstdint>

// True from the moment an area has been opened until the next restore. It
// belongs to no map and survives a change of map: the restore reloads the
// map the player is on by then, so a map left with its area open keeps its
// cleared pictures until it is next loaded.
extern bool AreaUncovered;

// Called by the step check with the row offset dy and the column offset dx
// of the step under test (the target is the local player's tile plus them).
// Opens an area when the target is a still-covered area tile, closes the
// open one when it is not an area tile or is another covered one. Reports
// nothing: a target outside the grid, an unknown local map or a reload that
// fails leaves the map as it is.
void UncoverArea(int32_t dy, int32_t dx);
