#include "engine/modDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/publish_file.h"
#include "platform/pump.h"
#include "platform/text.h"

using platform::Raise;

namespace {

constexpr std::size_t kTileFixedBytes = 88;  // a tile with three empty texts
constexpr std::size_t kHeaderBytes = 74;     // up to Sheltered, with an empty MusicFile
constexpr std::size_t kGridHeaderBytes = 18;
constexpr std::size_t kSpawnBytes = 15 * 4 + 15 * 24;
constexpr std::size_t kMaxText = 0xFFFF;
// In the maps folder: the storage of the cache file the last save replaced.
constexpr std::string_view kSpareMapFile = ".spare.zqm";

// A cache file's own name as the maps folder holds it ("map12.zqm", in any
// letter case): the temporary files of its saves (named for it) are the
// ones a later save may find abandoned there.
bool IsMapCacheName(std::string_view name) {
  if (name.size() < 3 + 1 + 4 || !platform::EqualsNoCase(name.substr(0, 3), "map") ||
      !platform::EqualsNoCase(name.substr(name.size() - 4), ".zqm"))
    return false;
  const std::string_view digits = name.substr(3, name.size() - 7);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --- Writing ---------------------------------------------------------------------

class ByteWriter {
 public:
  explicit ByteWriter(char* p) : p_(p) {}
  void U8(uint8_t v) { *p_++ = static_cast<char>(v); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U16(uint16_t v) {
    p_[0] = static_cast<char>(v & 0xFF);
    p_[1] = static_cast<char>(v >> 8);
    p_ += 2;
  }
  void I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p_[0] = static_cast<char>(u & 0xFF);
    p_[1] = static_cast<char>((u >> 8) & 0xFF);
    p_[2] = static_cast<char>((u >> 16) & 0xFF);
    p_[3] = static_cast<char>(u >> 24);
    p_ += 4;
  }
  void Bytes(const char* data, std::size_t n) {
    if (n > 0) std::memcpy(p_, data, n);
    p_ += n;
  }
  void Text(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  char* Pos() const { return p_; }

 private:
  char* p_;
};

std::size_t TextBytes(const std::string& s) {
  if (s.size() > kMaxText) Raise(platform::ErrOverflow);
  return 2 + s.size();
}

// How many tiles ahead of the one being written the save asks for its
// successor in the row: the grid is far larger than the caches and the
// tiles of a row lie a column apart, where the hardware does not guess.
constexpr std::size_t kTilesAhead = 24;

// --- The parts of an image ---------------------------------------------------------

// Bytes from the first byte to the end of the tile grid header.
std::size_t HeadBytes(const MapRecord& m) { return kHeaderBytes - 2 + TextBytes(m.MusicFile) + kGridHeaderBytes; }

void WriteHead(ByteWriter& w, const MapRecord& m) {
  const platform::VbArray2<TileRecord>& tiles = m.Tiles;
  const int64_t columns = static_cast<int64_t>(tiles.UBound1()) - tiles.LBound1() + 1;
  const int64_t rows = static_cast<int64_t>(tiles.UBound2()) - tiles.LBound2() + 1;
  w.Bytes(m.Name.Data(), decltype(m.Name)::Width);
  w.I32(m.VersionNumber);
  w.U8(m.Kind);
  w.I32(m.UpMap);
  w.I32(m.DownMap);
  w.I32(m.LeftMap);
  w.I32(m.RightMap);
  w.Text(m.MusicFile);
  w.I32(m.HomeMap);
  w.U8(m.HomeX);
  w.U8(m.HomeY);
  w.I32(m.SpareValue);
  w.U8(m.Sheltered);
  w.I16(2);
  w.I32(static_cast<int32_t>(columns));
  w.I32(tiles.LBound1());
  w.I32(static_cast<int32_t>(rows));
  w.I32(tiles.LBound2());
}

// Bytes of one tile (error 6 for a text longer than 65535).
inline std::size_t TileBytes(const TileRecord& t) {
  if (!t.Texts.Held()) return kTileFixedBytes;
  return kTileFixedBytes - 6 + TextBytes(t.Text1()) + TextBytes(t.Text2()) + TextBytes(t.Text3());
}

// Writes one tile at p and returns the end of what it wrote. A map holds
// tens of thousands of tiles, so the runs of numbers that lie in the record
// as they lie in the file go with one copy each on a little-endian machine.
inline char* PutTile(char* p, const TileRecord& t) {
  if constexpr (std::endian::native == std::endian::little) {
    static_assert(offsetof(TileRecord, Over3Alt) - offsetof(TileRecord, Ground) == 12 * 4);
    static_assert(offsetof(TileRecord, Value3) - offsetof(TileRecord, Value1) == 2 * 4);
    static_assert(offsetof(TileRecord, Over3AltSheet) - offsetof(TileRecord, GroundSheet) == 12);
    std::memcpy(p, &t.Ground, 52);
    p[52] = static_cast<char>(t.Attribute);
    std::memcpy(p + 53, &t.Value1, 12);
    p += 65;
    if (!t.Texts.Held()) {
      std::memset(p, 0, 6);
      p += 6;
    } else {
      ByteWriter w(p);
      w.Text(t.Text1());
      w.Text(t.Text2());
      w.Text(t.Text3());
      p = w.Pos();
    }
    std::memcpy(p, &t.Light, 4);
    std::memcpy(p + 4, &t.GroundSheet, 13);
    return p + 17;
  } else {
    ByteWriter w(p);
    for (int32_t v : {t.Ground, t.Under1, t.Under1Alt, t.Under2, t.Under2Alt, t.Under3, t.Under3Alt, t.Over1,
                      t.Over1Alt, t.Over2, t.Over2Alt, t.Over3, t.Over3Alt}) {
      w.I32(v);
    }
    w.U8(t.Attribute);
    w.I32(t.Value1);
    w.I32(t.Value2);
    w.I32(t.Value3);
    w.Text(t.Text1());
    w.Text(t.Text2());
    w.Text(t.Text3());
    w.I32(t.Light);
    for (uint8_t v : {t.GroundSheet, t.Under1Sheet, t.Under1AltSheet, t.Under2Sheet, t.Under2AltSheet, t.Under3Sheet,
                      t.Under3AltSheet, t.Over1Sheet, t.Over1AltSheet, t.Over2Sheet, t.Over2AltSheet, t.Over3Sheet,
                      t.Over3AltSheet}) {
      w.U8(v);
    }
    return w.Pos();
  }
}

inline void WriteTile(ByteWriter& w, const TileRecord& t) { w = ByteWriter(PutTile(w.Pos(), t)); }

void WriteSpawns(ByteWriter& w, const MapRecord& m) {
  for (int32_t npc : m.SpawnNpcs) w.I32(npc);
  for (const MapNpcSpawnRecord& spawn : m.SpawnSettings) {
    for (uint8_t b : spawn.Bytes) w.U8(b);
  }
}

// --- Saving ------------------------------------------------------------------------
//
// The image is built in file order in one pass, straight into one buffer
// that then goes to the file with one write. The file holds the tiles row
// by row while the grid keeps each column together, so the walk steps a
// column's worth of memory from tile to tile; the lines of a row's tiles
// stay cached for the next row (a row of 512 tiles touches 64 KB), and the
// output is written front to back. Every tile takes its fixed 88 bytes plus
// its texts: room for the fixed parts is made at once, and the buffer only
// grows for texts. It is kept between saves while the maps keep their size,
// so the next save writes into memory already in place; only an image too
// large to keep resident is given back after its save.

struct SaveImage {
  platform::ByteBuffer bytes;
};

SaveImage& SharedSaveImage() {
  static SaveImage image;
  return image;
}

// The working buffers are shaped by the map size: after a sizing that
// changed it, they are given back before their next use.
void ForgetBuffersOfAnotherMapSize() {
  static uint64_t sizedAt = 0;
  if (sizedAt == MapSizeChanges()) return;
  sizedAt = MapSizeChanges();
  ReleaseMapCacheBuffers();
}

// Calls visit(tile) for every tile in file order: row by row, the column
// varying fastest.
template <typename Visit>
void ForTilesInFileOrder(const platform::VbArray2<TileRecord>& tiles, Visit&& visit) {
  const int64_t columns = static_cast<int64_t>(tiles.UBound1()) - tiles.LBound1() + 1;
  const int64_t rows = static_cast<int64_t>(tiles.UBound2()) - tiles.LBound2() + 1;
  const std::size_t count = columns > 0 && rows > 0 ? static_cast<std::size_t>(columns * rows) : 0;
  if (count == 0) return;
  const TileRecord* first = &tiles(tiles.LBound1(), tiles.LBound2());
  const bool columnFirst = &tiles(tiles.UBound1(), tiles.UBound2()) == first + (count - 1) &&
                           (rows < 2 || &tiles(tiles.LBound1(), tiles.LBound2() + 1) == first + 1);
  if (!columnFirst) {
    for (int64_t y = 0; y < rows; ++y) {
      for (int64_t x = 0; x < columns; ++x) visit(tiles(tiles.LBound1() + x, tiles.LBound2() + y));
    }
    return;
  }
  const std::size_t stride = static_cast<std::size_t>(rows);
  const std::size_t width = static_cast<std::size_t>(columns);
  for (std::size_t y = 0; y < stride; ++y) {
    const TileRecord* row = first + y;
    for (std::size_t x = 0; x < width; ++x) {
      if (x + kTilesAhead < width) {
        const char* ahead = reinterpret_cast<const char*>(row + (x + kTilesAhead) * stride);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(TileRecord) - 1);
      }
      visit(row[x * stride]);
    }
  }
}

// Fills the shared save image with the file image of `m`. Raises error 6
// for a text too long for its length, error 7 when memory runs out.
std::string_view BuildSaveImage(const MapRecord& m) {
  ForgetBuffersOfAnotherMapSize();
  SaveImage& img = SharedSaveImage();
  const platform::VbArray2<TileRecord>& tiles = m.Tiles;
  try {
    const std::size_t headBytes = HeadBytes(m);
    std::size_t size = headBytes + tiles.Count() * kTileFixedBytes + kSpawnBytes;
    char* out = img.bytes.Reset(size);
    ByteWriter head(out);
    WriteHead(head, m);
    std::size_t at = headBytes;
    ForTilesInFileOrder(tiles, [&](const TileRecord& t) {
      if (t.Texts.Held()) {
        const std::size_t extra = TileBytes(t) - kTileFixedBytes;
        if (extra > 0) {
          size += extra;
          out = img.bytes.Resize(size);
        }
      }
      at = static_cast<std::size_t>(PutTile(out + at, t) - out);
    });
    ByteWriter tail(out + at);
    WriteSpawns(tail, m);
  } catch (const std::bad_alloc&) {
    Raise(platform::ErrOutOfMemory);
  } catch (const std::length_error&) {
    Raise(platform::ErrOutOfMemory);
  }
  return std::string_view(img.bytes.Data(), img.bytes.Size());
}

// --- Reading ---------------------------------------------------------------------
//
// A file is read in two passes over bytes already in memory. The scan checks
// every length against the bytes present and the grid header against the
// current bounds, and notes where each tile starts. Only then does the decode
// touch the record: it first makes every allocation it needs (a new grid when
// the bounds differ, room for the longer texts), and from there on writes
// field after field with nothing left that can fail. A damaged file or an
// allocation failure therefore never leaves a half-written map behind, and a
// map can be decoded straight into its slot.

constexpr std::size_t kBeforeMusic = 40 + 4 + 1 + 16;   // Name .. RightMap
constexpr std::size_t kAfterMusic = 4 + 1 + 1 + 4 + 1;  // HomeMap .. Sheltered
constexpr std::size_t kTileBeforeText = 52 + 1 + 12;    // layers, Attribute, Value1..3
constexpr std::size_t kTileAfterText = 4 + 13;          // Light, sheets

inline uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline int32_t Read32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Where the parts of a scanned image start. One instance is kept between
// calls, so loading every map at login allocates nothing after the first.
struct ImageLayout {
  std::size_t musicLength = 0;
  std::size_t afterMusic = 0;  // offset of HomeMap
  std::size_t spawns = 0;      // offset of SpawnNpcs
  std::size_t columns = 0;
  std::size_t rows = 0;
  std::vector<std::size_t> tileStarts;     // in file order, row by row
  std::vector<std::size_t> tilesWithText;  // file-order indexes of tiles with a text
};

ImageLayout& SharedLayout() {
  static ImageLayout layout;
  return layout;
}

// Checks a whole image without writing any record; true when it holds a
// complete map with a grid of exactly 0..maxX by 0..maxY.
bool ScanImage(const unsigned char* begin, std::size_t size, int32_t maxX, int32_t maxY, ImageLayout& layout) {
  if (maxX < 0 || maxY < 0) return false;
  if (size < kBeforeMusic + 2) return false;
  std::size_t at = kBeforeMusic;
  layout.musicLength = Read16(begin + at);
  at += 2;
  if (size - at < layout.musicLength + kAfterMusic + kGridHeaderBytes) return false;
  at += layout.musicLength;
  layout.afterMusic = at;
  at += kAfterMusic;

  const int16_t dims = static_cast<int16_t>(Read16(begin + at));
  const int32_t columns = Read32(begin + at + 2);
  const int32_t columnLow = Read32(begin + at + 6);
  const int32_t rows = Read32(begin + at + 10);
  const int32_t rowLow = Read32(begin + at + 14);
  at += kGridHeaderBytes;
  if (dims != 2 || columnLow != 0 || rowLow != 0 || static_cast<int64_t>(columns) != static_cast<int64_t>(maxX) + 1 ||
      static_cast<int64_t>(rows) != static_cast<int64_t>(maxY) + 1) {
    return false;
  }
  // Every tile takes at least 88 bytes: a short file is refused before
  // anything is sized from its header.
  const uint64_t tileCount = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
  if (size - at < kSpawnBytes || tileCount > (size - at - kSpawnBytes) / kTileFixedBytes) return false;
  layout.columns = static_cast<std::size_t>(columns);
  layout.rows = static_cast<std::size_t>(rows);

  try {
    layout.tileStarts.resize(static_cast<std::size_t>(tileCount));
  } catch (const std::bad_alloc&) {
    Raise(platform::ErrOutOfMemory);
  }
  layout.tilesWithText.clear();
  std::size_t* start = layout.tileStarts.data();
  for (std::size_t k = 0; k < tileCount; ++k) {
    start[k] = at;
    if (size - at < kTileFixedBytes) return false;
    // Most tiles have three empty texts: six zero bytes after Value3 settle
    // the tile's size without a chain of dependent reads.
    uint32_t lengths12 = 0;
    uint16_t length3 = 0;
    std::memcpy(&lengths12, begin + at + kTileBeforeText, 4);
    std::memcpy(&length3, begin + at + kTileBeforeText + 4, 2);
    if ((lengths12 | length3) == 0) {
      at += kTileFixedBytes;
      continue;
    }
    // Each step checks the bytes up to and including the next length field.
    at += kTileBeforeText;
    const std::size_t n1 = Read16(begin + at);
    at += 2;
    if (size - at < n1 + 2) return false;
    at += n1;
    const std::size_t n2 = Read16(begin + at);
    at += 2;
    if (size - at < n2 + 2) return false;
    at += n2;
    const std::size_t n3 = Read16(begin + at);
    at += 2;
    if (size - at < n3 + kTileAfterText) return false;
    at += n3 + kTileAfterText;
    if ((n1 | n2 | n3) != 0) {
      try {
        layout.tilesWithText.push_back(k);
      } catch (const std::bad_alloc&) {
        Raise(platform::ErrOutOfMemory);
      }
    }
  }
  if (size - at < kSpawnBytes) return false;
  layout.spawns = at;
  return true;
}

// Room for a text of n characters, so that writing it later cannot allocate.
// Only the capacity changes: the text itself stays as it was.
void MakeRoom(std::string& s, std::size_t n) {
  if (n > s.capacity()) s.reserve(n);
}

// Replaces s with the text at p (a 16-bit length and its characters) and
// returns the position after it. Most tile texts are empty, and so are most
// texts they replace: an empty text over an empty one writes nothing.
inline const unsigned char* StoreText(const unsigned char* p, std::string& s) {
  const std::size_t n = Read16(p);
  if (n == 0) {
    if (!s.empty()) s.clear();
  } else {
    s.assign(reinterpret_cast<const char*>(p + 2), n);  // room made beforehand
  }
  return p + 2 + n;
}

// n little-endian 32-bit numbers from p.
inline void ReadNumbers(const unsigned char* p, int32_t* out, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, p, 4 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = Read32(p + 4 * i);
  }
}

// One tile of a scanned image. The texts come first: their lengths sit on
// the record's later cache lines, and asking for those lines early lets the
// memory fetch them while the rest is written. Numbers and sheets are read
// into locals before any store, since the image is bytes the compiler must
// assume may alias the record; it can then combine the stores.
__attribute__((always_inline)) inline void StoreTile(const unsigned char* p, TileRecord& t) {
  // A tile with texts in the file had its box made before the decode began,
  // so a tile without one has none in the file either; a tile that held
  // texts the file does not have drops its box.
  const unsigned char* q = p + kTileBeforeText;
  if (!t.Texts.Held()) {
    q += 6;
  } else {
    q = StoreText(q, t.Texts.Mutable(0));
    q = StoreText(q, t.Texts.Mutable(1));
    q = StoreText(q, t.Texts.Mutable(2));
    t.Texts.DropIfEmpty();
  }
  uint8_t sheets[13];
  std::memcpy(sheets, q + 4, sizeof sheets);
  t.Light = Read32(q);
  t.GroundSheet = sheets[0];
  t.Under1Sheet = sheets[1];
  t.Under1AltSheet = sheets[2];
  t.Under2Sheet = sheets[3];
  t.Under2AltSheet = sheets[4];
  t.Under3Sheet = sheets[5];
  t.Under3AltSheet = sheets[6];
  t.Over1Sheet = sheets[7];
  t.Over1AltSheet = sheets[8];
  t.Over2Sheet = sheets[9];
  t.Over2AltSheet = sheets[10];
  t.Over3Sheet = sheets[11];
  t.Over3AltSheet = sheets[12];

  int32_t numbers[16];  // the thirteen layers, then Value1..3
  ReadNumbers(p, numbers, 13);
  ReadNumbers(p + 53, numbers + 13, 3);
  const uint8_t attribute = p[52];
  t.Ground = numbers[0];
  t.Under1 = numbers[1];
  t.Under1Alt = numbers[2];
  t.Under2 = numbers[3];
  t.Under2Alt = numbers[4];
  t.Under3 = numbers[5];
  t.Under3Alt = numbers[6];
  t.Over1 = numbers[7];
  t.Over1Alt = numbers[8];
  t.Over2 = numbers[9];
  t.Over2Alt = numbers[10];
  t.Over3 = numbers[11];
  t.Over3Alt = numbers[12];
  t.Attribute = attribute;
  t.Value1 = numbers[13];
  t.Value2 = numbers[14];
  t.Value3 = numbers[15];
}

// Writes a scanned image into `out`. Raises error 7 when memory runs out,
// before anything in `out` has changed.
void DecodeScanned(const unsigned char* begin, const ImageLayout& layout, MapRecord& out) {
  const std::size_t columns = layout.columns;
  const std::size_t rows = layout.rows;
  const int32_t maxX = static_cast<int32_t>(columns - 1);
  const int32_t maxY = static_cast<int32_t>(rows - 1);

  // Every allocation first.
  platform::VbArray2<TileRecord> fresh;
  const bool regrid = out.Tiles.LBound1() != 0 || out.Tiles.UBound1() != maxX || out.Tiles.LBound2() != 0 ||
                      out.Tiles.UBound2() != maxY || out.Tiles.Count() != columns * rows;
  if (regrid) fresh.ReDim(0, maxX, 0, maxY);  // error 7 when it does not fit
  platform::VbArray2<TileRecord>& grid = regrid ? fresh : out.Tiles;
  try {
    MakeRoom(out.MusicFile, layout.musicLength);
    for (const std::size_t k : layout.tilesWithText) {
      TileRecord& t = grid(static_cast<int64_t>(k % columns), static_cast<int64_t>(k / columns));
      const unsigned char* p = begin + layout.tileStarts[k] + kTileBeforeText;
      for (int i = 0; i < 3; ++i) {
        const std::size_t n = Read16(p);
        MakeRoom(t.Texts.Mutable(i), n);
        p += 2 + n;
      }
    }
  } catch (const std::bad_alloc&) {
    Raise(platform::ErrOutOfMemory);
  } catch (const std::length_error&) {
    Raise(platform::ErrOutOfMemory);
  }

  // From here on nothing can fail.
  std::memcpy(out.Name.Data(), begin, decltype(out.Name)::Width);
  out.VersionNumber = Read32(begin + 40);
  out.Kind = begin[44];
  out.UpMap = Read32(begin + 45);
  out.DownMap = Read32(begin + 49);
  out.LeftMap = Read32(begin + 53);
  out.RightMap = Read32(begin + 57);
  StoreText(begin + kBeforeMusic, out.MusicFile);
  const unsigned char* p = begin + layout.afterMusic;
  out.HomeMap = Read32(p);
  out.HomeX = p[4];
  out.HomeY = p[5];
  out.SpareValue = Read32(p + 6);
  out.Sheltered = p[10];
  if (regrid) out.Tiles = std::move(fresh);

  // The file holds the tiles row by row, while the grid keeps each column
  // together: fill the grid in its own memory order so the writes, by far
  // the larger side, stay sequential.
  platform::VbArray2<TileRecord>& tiles = out.Tiles;
  const std::size_t* starts = layout.tileStarts.data();
  const std::size_t count = columns * rows;
  TileRecord* first = &tiles(0, 0);
  if (&tiles(maxX, maxY) == first + (count - 1)) {
    for (std::size_t x = 0, i = 0; x < columns; ++x) {
      for (std::size_t y = 0; y < rows; ++y, ++i) {
        const char* ahead = reinterpret_cast<const char*>(first + std::min(i + kTilesAhead, count - 1));
        __builtin_prefetch(ahead, 1);
        __builtin_prefetch(ahead + 64, 1);
        __builtin_prefetch(ahead + 128, 1);
        StoreTile(begin + starts[y * columns + x], first[i]);
      }
    }
  } else {
    for (int32_t x = 0; x <= maxX; ++x) {
      for (int32_t y = 0; y <= maxY; ++y) {
        StoreTile(begin + starts[static_cast<std::size_t>(y) * columns + static_cast<std::size_t>(x)], tiles(x, y));
      }
    }
  }

  p = begin + layout.spawns;
  for (int32_t& npc : out.SpawnNpcs) {
    npc = Read32(p);
    p += 4;
  }
  for (MapNpcSpawnRecord& spawn : out.SpawnSettings) {
    for (uint8_t& b : spawn.Bytes) b = *p++;
  }
}

// Smallest and largest image a valid record of the current grid can have;
// a file outside them is rejected before it is read.
struct ImageBounds {
  uint64_t smallest = 0;
  uint64_t largest = 0;
};

bool BoundsFor(int32_t maxX, int32_t maxY, ImageBounds& out) {
  if (maxX < 0 || maxY < 0) return false;
  // Absurd grids saturate instead of wrapping.
  const uint64_t tiles = (static_cast<uint64_t>(maxX) + 1) * (static_cast<uint64_t>(maxY) + 1);
  uint64_t perTile = 0, smallest = 0, largest = 0;
  if (__builtin_mul_overflow(tiles, uint64_t{kTileFixedBytes}, &smallest) ||
      __builtin_add_overflow(smallest, uint64_t{kHeaderBytes + kGridHeaderBytes + kSpawnBytes}, &smallest)) {
    return false;
  }
  if (__builtin_mul_overflow(tiles, uint64_t{3 * kMaxText}, &perTile) ||
      __builtin_add_overflow(smallest, perTile, &largest) ||
      __builtin_add_overflow(largest, uint64_t{kMaxText}, &largest)) {
    largest = std::numeric_limits<uint64_t>::max();
  }
  out.smallest = smallest;
  out.largest = largest;
  return true;
}

// Error number for a file that could not be created or written.
int WriteErrorNumber(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return platform::ErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return platform::ErrPermissionDenied;
    default: return platform::ErrPathFileAccess;
  }
}

// A failed save names the map's file and the system's reason, so that the
// error box tells a full disk or a read-only folder from a server fault.
[[noreturn]] void RaiseWriteError(int32_t n, int err) {
  const int number = WriteErrorNumber(err);
  const std::string file = platform::AppPath() + "\\" + MapCacheFile(n);
  Raise(number, "KavrenGame", platform::FileErrorDescription(number, file, std::strerror(err)));
}

// --- Finding and reading the file --------------------------------------------------

// An open descriptor, closed on every way out (a raised error included).
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// The maps folder as the path rules resolve it. The folder is matched
// without regard to case, which means listing the program folder; at login
// that would happen once per map. The answer is kept while the program
// folder is unchanged: creating, removing or renaming an entry in it sets its
// modification and change times to the present (and putting the
// modification time back sets the change time). An answer found while the
// modification time was recent is not kept, since a change within the same
// clock tick could leave that time as it was.
class MapsFolder {
 public:
  std::string Path() {
    const std::string app = platform::ResolvePath("");
    struct stat st {};
    const bool statted = ::stat(app.c_str(), &st) == 0;
    if (statted && valid_ && app == app_ && Same(st)) return folder_;
    valid_ = false;
    folder_ = platform::ResolvePath("maps");
    if (statted && Settled(st)) {
      app_ = app;
      dev_ = st.st_dev;
      ino_ = st.st_ino;
      mtime_ = st.st_mtim;
      ctime_ = st.st_ctim;
      valid_ = true;
    }
    return folder_;
  }

 private:
  static bool Equal(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
  bool Same(const struct stat& st) const {
    return st.st_dev == dev_ && st.st_ino == ino_ && Equal(st.st_mtim, mtime_) && Equal(st.st_ctim, ctime_);
  }
  static bool Settled(const struct stat& st) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    return now.tv_sec - st.st_mtim.tv_sec >= 2;
  }

  bool valid_ = false;
  std::string app_;
  std::string folder_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  timespec mtime_{};
  timespec ctime_{};
};

bool Missing(int err) { return err == ENOENT || err == ENOTDIR; }

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

// Opens the cache file of map n: the resolved maps folder and the name as
// written first, then the full path rules (a name stored in another case, a
// folder renamed since). `exists` tells whether a regular file is there,
// also when it could not be opened; `st` is the status of the open file.
// O_NONBLOCK keeps a FIFO put in place of the file from blocking the open;
// it is then refused as not regular.
int OpenCacheFile(int32_t n, bool& exists, struct stat& st) {
  static MapsFolder mapsFolder;
  std::string folder = mapsFolder.Path();
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string path = folder + "map" + platform::CStr(n) + ".zqm";
  int fd = OpenForReading(path);
  if (fd < 0 && Missing(errno)) {
    std::string resolved = platform::ResolvePath(MapCacheFile(n));
    if (resolved != path) {
      path = std::move(resolved);
      fd = OpenForReading(path);
    }
  }
  if (fd >= 0) {
    exists = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!exists) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  exists = !Missing(errno) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return -1;
}

// The reader keeps its buffer between calls. It is never cleared: every byte
// the decoder looks at has just been read from the file.
struct ReadBuffer {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t capacity = 0;
};

ReadBuffer& SharedBuffer() {
  static ReadBuffer buffer;
  return buffer;
}

// Reads the whole open file, whose status is `st`, into the shared buffer
// with one read for the usual case; false when its size is outside
// [smallest, largest] or it cannot be read in full.
bool ReadWholeFile(int fd, const struct stat& st, const ImageBounds& bounds, std::size_t& size) {
  if (st.st_size < 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  if (fileSize < bounds.smallest || fileSize > bounds.largest) return false;
  if (fileSize > std::numeric_limits<std::size_t>::max()) Raise(platform::ErrOutOfMemory);
  size = static_cast<std::size_t>(fileSize);
  ReadBuffer& buffer = SharedBuffer();
  if (buffer.capacity < size) {
    buffer.bytes.reset();
    buffer.capacity = 0;
    buffer.bytes.reset(new (std::nothrow) unsigned char[size]);
    if (!buffer.bytes) Raise(platform::ErrOutOfMemory);
    buffer.capacity = size;
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(fd, buffer.bytes.get() + got, size - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;  // the file shrank since it was measured
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

std::string MapCacheFile(int32_t n) { return "maps\\map" + platform::CStr(n) + ".zqm"; }

int32_t GetLocalMapRevision(int32_t n) { return Maps[n].VersionNumber; }

std::string EncodeMapRecord(const MapRecord& m) {
  const platform::VbArray2<TileRecord>& tiles = m.Tiles;
  std::size_t size = HeadBytes(m) + kSpawnBytes;
  for (int64_t y = tiles.LBound2(); y <= tiles.UBound2(); ++y) {
    for (int64_t x = tiles.LBound1(); x <= tiles.UBound1(); ++x) size += TileBytes(tiles(x, y));
  }

  std::string out(size, '\0');
  ByteWriter w(out.data());
  WriteHead(w, m);
  for (int64_t y = tiles.LBound2(); y <= tiles.UBound2(); ++y) {
    for (int64_t x = tiles.LBound1(); x <= tiles.UBound1(); ++x) WriteTile(w, tiles(x, y));
  }
  WriteSpawns(w, m);
  return out;
}

bool DecodeMapRecord(std::string_view bytes, int32_t maxX, int32_t maxY, MapRecord& out) {
  ForgetBuffersOfAnotherMapSize();
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  ImageLayout& layout = SharedLayout();
  if (!ScanImage(begin, bytes.size(), maxX, maxY, layout)) return false;
  DecodeScanned(begin, layout, out);
  return true;
}

void ReleaseMapCacheBuffers() {
  SharedSaveImage() = SaveImage{};
  SharedBuffer() = ReadBuffer{};
  SharedLayout() = ImageLayout{};
  platform::ReleaseFreeMemory();
}

void ReleaseLargeMapCacheBuffers() {
  // What a map of a hundred-odd tiles a side needs is kept: loading or
  // saving the next one allocates nothing.
  constexpr uint64_t kKeptBytes = uint64_t{1} << 20;
  const uint64_t tiles = static_cast<uint64_t>(std::max<int64_t>(int64_t{MaxMapX} + 1, 0)) *
                         static_cast<uint64_t>(std::max<int64_t>(int64_t{MaxMapY} + 1, 0));
  if (tiles * kTileFixedBytes <= kKeptBytes) return;
  SharedSaveImage() = SaveImage{};
  SharedBuffer() = ReadBuffer{};
  SharedLayout() = ImageLayout{};
  // Freed blocks of this size stay with the allocator otherwise.
  platform::ReleaseFreeMemory();
}

bool LoadMapFromCache(int32_t n) {
  ForgetBuffersOfAnotherMapSize();
  bool exists = false;
  struct stat st {};
  const FileHandle file(OpenCacheFile(n, exists, st));
  if (!exists) return false;
  MapRecord& target = Maps[n];  // error 9 only when there is a file to load
  if (file.Fd() < 0) return false;

  ImageBounds bounds;
  if (!BoundsFor(MaxMapX, MaxMapY, bounds)) return false;
  std::size_t size = 0;
  if (!ReadWholeFile(file.Fd(), st, bounds, size)) return false;

  // Straight into the map's slot: the scan has checked the whole file, and
  // the decode changes nothing until it can no longer fail.
  const unsigned char* image = SharedBuffer().bytes.get();
  ImageLayout& layout = SharedLayout();
  if (!ScanImage(image, size, MaxMapX, MaxMapY, layout)) return false;
  DecodeScanned(image, layout, target);
  // The map is its file's again, whatever a failed transfer left before.
  SetMapNotCurrent(n, false);
  return true;
}

bool IsValidMapCacheFile(const std::string& diskPath, int32_t maxX, int32_t maxY) {
  ForgetBuffersOfAnotherMapSize();
  const FileHandle file(OpenForReading(diskPath));
  struct stat st {};
  if (file.Fd() < 0 || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  ImageBounds bounds;
  if (!BoundsFor(maxX, maxY, bounds)) return false;
  std::size_t size = 0;
  if (!ReadWholeFile(file.Fd(), st, bounds, size)) return false;
  return ScanImage(SharedBuffer().bytes.get(), size, maxX, maxY, SharedLayout());
}

std::string_view MapFileImage(const MapRecord& map) { return BuildSaveImage(map); }

void LoadAllMapsFromCache() {
  // MaxMaps is read on every turn: a packet handled while messages run may
  // have sized the tables again. A map whose transfer began meanwhile is
  // left alone: its cache file is older than what is arriving.
  for (int32_t i = 1; i <= MaxMaps; ++i) {
    platform::DoEvents();
    if (!MapTransferNoted(i)) LoadMapFromCache(i);
  }
  ReleaseLargeMapCacheBuffers();
}

void SaveMapToCache(int32_t n) {
  // The image stays for the next save of a map of this size, unless it is
  // too large to stay resident (a map of several hundred tiles a side).
  struct Release {
    ~Release() {
      constexpr std::size_t kKeptSaveBytes = std::size_t{8} << 20;
      if (SharedSaveImage().bytes.Capacity() <= kKeptSaveBytes) return;
      SharedSaveImage() = SaveImage{};
      platform::ReleaseFreeMemory();
    }
  } release;
  // Everything that can be refused is refused before a file is created.
  const std::string_view image = BuildSaveImage(Maps[n]);
  const std::string finalPath = platform::ResolvePath(MapCacheFile(n));
  // A client killed while it saved may have left its temporary file in the
  // folder (with it, maybe, the spare it had taken, as large as a map):
  // nobody else ever removes it. Only such files go, named as our saves
  // name them on this host; whatever a live save holds stays, and so does
  // every other file.
  platform::RemoveAbandonedTemporaryFiles(finalPath.substr(0, finalPath.rfind('/')), IsMapCacheName);
  // Each save writes over the storage of the file the last one replaced,
  // kept under a hidden name: the file system then neither frees a whole
  // map's pages nor takes as many fresh ones every time.
  const int err = platform::PublishFile(finalPath, image, platform::PublishMode::Replace, std::nullopt, kSpareMapFile);
  if (err != 0) RaiseWriteError(n, err);
}
