// The map cache: one file per map in the program folder's "maps" folder
// ("maps\map12.zqm"), holding the whole MapRecord with its tile grid, so a
// player who reconnects does not download unchanged maps again.
//
// File layout (little-endian, no header, no gaps; a text is a 16-bit length
// followed by its Windows-1252 characters):
//   Name (40 characters), VersionNumber (4), Kind (1), UpMap, DownMap,
//   LeftMap, RightMap (4 each), MusicFile (text), HomeMap (4), HomeX (1),
//   HomeY (1), SpareValue (4), Sheltered (1),
//   grid header: dimension count (2 bytes, always 2), then the column
//   dimension (element count MaxMapX + 1, lower bound 0; 4 bytes each), then
//   the row dimension (MaxMapY + 1, 0),
//   the tiles, the column index varying fastest, each: the thirteen layer
//   pictures (4 each), Attribute (1), Value1..3 (4 each), Text1..3 (texts),
//   Light (4), the thirteen sheet numbers (1 each),
//   SpawnNpcs 1..15 (4 each), SpawnSettings 1..15 (24 bytes each).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/modTypes.h"

// "maps\map<n>.zqm", the cache file of map n relative to the program folder.
std::string MapCacheFile(int32_t n);

// Writes Maps(n) to its cache file. The bytes go to a temporary file first,
// one without a name or created under a fresh name of its own (so nothing
// put in the folder, a FIFO or a link, can stand in for it), flushed to disk
// and then renamed over the old file, so the file always holds either the
// old map or the whole new one. Each save first removes from the folder the
// temporary files that map saves on this host left when they were killed
// halfway (those no live save holds), and nothing else.
// Raises RuntimeError when n is outside Maps (9), a text is too long for
// its 16-bit length (6), the folder is missing (76) or the file cannot be
// written (70, 75).
void SaveMapToCache(int32_t n);

// When the cache file of map n exists and holds a valid map for the current
// MaxMapX and MaxMapY, replaces Maps(n) with it and returns true. A missing,
// unreadable, truncated or damaged file, or one whose grid has other bounds,
// counts as absent: Maps(n) stays as it was and the result is false (so its
// revision stays what it was and the server sends the map again). Raises
// error 9 when the file exists and n is outside Maps.
bool LoadMapFromCache(int32_t n);

// The working buffers of the map cache (the file image of the last map read
// or written) are kept between maps; those of a large map (more than 1 MiB)
// are given back here, so memory does not follow the largest map seen. The
// loading of every map at login does it once done. The save keeps its image
// for the next save (up to 8 MiB) while the maps keep their size.
void ReleaseLargeMapCacheBuffers();
// Gives every working buffer of the map cache back: the maps changed size.
void ReleaseMapCacheBuffers();

// For every map 1..MaxMaps in increasing order: lets pending window messages
// run, then LoadMapFromCache, unless a transfer of that map has begun since
// the tables were sized. A map whose cache file is missing or invalid keeps
// its empty record.
void LoadAllMapsFromCache();

// Whether the file at `diskPath` (a path on disk, not resolved) is a
// regular file holding a valid map with a grid of 0..maxX by 0..maxY.
bool IsValidMapCacheFile(const std::string& diskPath, int32_t maxX, int32_t maxY);

// Maps(n).VersionNumber: 0 for a map never loaded or received.
int32_t GetLocalMapRevision(int32_t n);

// The file image of a map record (error 6 for a text longer than 65535).
std::string EncodeMapRecord(const MapRecord& map);
// The same image as the save builds it, in a buffer kept for the next call
// (valid until then); error 7 when memory runs out.
std::string_view MapFileImage(const MapRecord& map);

// Reads a file image into `out`. Every length is checked against the bytes
// present and the grid header must give exactly 0..maxX by 0..maxY, all
// before `out` is touched: for an invalid image the result is false and
// `out` is unchanged. Raises error 7 when memory runs out, also with `out`
// unchanged. Bytes after the complete record are ignored (older writers left
// the tail of a longer map there).
bool DecodeMapRecord(std::string_view bytes, int32_t maxX, int32_t maxY, MapRecord& out);
