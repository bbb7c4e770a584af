#include "engine/modDatabase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/paths.h"

using platform::Raise;

namespace {

constexpr std::size_t kTileFixedBytes = 88;  // a tile with three empty texts
constexpr std::size_t kHeaderBytes = 74;     // up to Sheltered, with an empty MusicFile
constexpr std::size_t kGridHeaderBytes = 18;
constexpr std::size_t kSpawnBytes = 15 * 4 + 15 * 24;
constexpr std::size_t kMaxText = 0xFFFF;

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

// --- Reading ---------------------------------------------------------------------

// Reads little-endian values from a byte range. Each caller asks Has(n)
// before reading n bytes; running out is an ordinary "invalid file".
class ByteReader {
 public:
  ByteReader(const unsigned char* p, const unsigned char* end) : p_(p), end_(end) {}
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
  bool Has(std::size_t n) const { return Left() >= n; }
  uint8_t U8() { return *p_++; }
  uint16_t U16() {
    const uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() {
    const uint32_t v = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
                       (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24);
    p_ += 4;
    return static_cast<int32_t>(v);
  }
  void Bytes(char* out, std::size_t n) {
    std::memcpy(out, p_, n);
    p_ += n;
  }
  std::size_t Offset(const unsigned char* begin) const { return static_cast<std::size_t>(p_ - begin); }
  // Steps over one tile, checking its three text lengths against the bytes left.
  bool SkipTile() {
    if (!Has(kTileFixedBytes - 6 - 4 - 13)) return false;
    p_ += kTileFixedBytes - 6 - 4 - 13;
    for (int i = 0; i < 3; ++i) {
      if (!Has(2)) return false;
      const std::size_t n = U16();
      if (!Has(n)) return false;
      p_ += n;
    }
    if (!Has(4 + 13)) return false;
    p_ += 4 + 13;
    return true;
  }
  // A 16-bit length and that many characters, both checked against the bytes left.
  bool Text(std::string& out) {
    if (!Has(2)) return false;
    const std::size_t n = U16();
    if (!Has(n)) return false;
    // Most tile texts are empty: clearing costs nothing next to assign().
    if (n == 0) {
      out.clear();
      return true;
    }
    out.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

inline int32_t Read32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

inline const unsigned char* ReadText(const unsigned char* p, std::string& out) {
  const std::size_t n = static_cast<std::size_t>(p[0] | (p[1] << 8));
  // Most tile texts are empty: clearing costs nothing next to assign().
  if (n == 0) {
    out.clear();
  } else {
    out.assign(reinterpret_cast<const char*>(p + 2), n);
  }
  return p + 2 + n;
}

// One tile whose lengths SkipTile has already checked. The position is a
// local, so the byte stores into the record cannot make the compiler reload it.
void DecodeTile(const unsigned char* p, TileRecord& t) {
  t.Ground = Read32(p);
  t.Under1 = Read32(p + 4);
  t.Under1Alt = Read32(p + 8);
  t.Under2 = Read32(p + 12);
  t.Under2Alt = Read32(p + 16);
  t.Under3 = Read32(p + 20);
  t.Under3Alt = Read32(p + 24);
  t.Over1 = Read32(p + 28);
  t.Over1Alt = Read32(p + 32);
  t.Over2 = Read32(p + 36);
  t.Over2Alt = Read32(p + 40);
  t.Over3 = Read32(p + 44);
  t.Over3Alt = Read32(p + 48);
  t.Attribute = p[52];
  t.Value1 = Read32(p + 53);
  t.Value2 = Read32(p + 57);
  t.Value3 = Read32(p + 61);
  p = ReadText(p + 65, t.Text1);
  p = ReadText(p, t.Text2);
  p = ReadText(p, t.Text3);
  t.Light = Read32(p);
  t.GroundSheet = p[4];
  t.Under1Sheet = p[5];
  t.Under1AltSheet = p[6];
  t.Under2Sheet = p[7];
  t.Under2AltSheet = p[8];
  t.Under3Sheet = p[9];
  t.Under3AltSheet = p[10];
  t.Over1Sheet = p[11];
  t.Over1AltSheet = p[12];
  t.Over2Sheet = p[13];
  t.Over2AltSheet = p[14];
  t.Over3Sheet = p[15];
  t.Over3AltSheet = p[16];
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

// The reader keeps its buffer and its scratch record between calls: loading
// every map at login then allocates nothing once the first map is in.
std::vector<unsigned char>& ReadBuffer() {
  static std::vector<unsigned char> buffer;
  return buffer;
}

std::vector<std::size_t>& TileStarts() {
  static std::vector<std::size_t> starts;
  return starts;
}

MapRecord& ScratchMap() {
  static MapRecord scratch;
  return scratch;
}

// Reads the whole file into the shared buffer; false when it cannot be
// opened or read, or its size is outside [smallest, largest].
bool ReadCacheFile(const std::string& diskPath, const ImageBounds& bounds, std::size_t& size) {
  std::FILE* f = std::fopen(diskPath.c_str(), "rb");
  if (f == nullptr) return false;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long end = std::ftell(f);
    if (end >= 0 && static_cast<uint64_t>(end) >= bounds.smallest &&
        static_cast<uint64_t>(end) <= bounds.largest && std::fseek(f, 0, SEEK_SET) == 0) {
      size = static_cast<std::size_t>(end);
      std::vector<unsigned char>& buffer = ReadBuffer();
      try {
        if (buffer.size() < size) buffer.resize(size);
      } catch (const std::bad_alloc&) {
        std::fclose(f);
        Raise(platform::ErrOutOfMemory);
      }
      ok = std::fread(buffer.data(), 1, size, f) == size;
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

std::string MapCacheFile(int32_t n) { return "maps\\map" + platform::CStr(n) + ".zqm"; }

int32_t GetLocalMapRevision(int32_t n) { return Maps[n].VersionNumber; }

std::string EncodeMapRecord(const MapRecord& m) {
  const platform::VbArray2<TileRecord>& tiles = m.Tiles;
  const int64_t columns = static_cast<int64_t>(tiles.UBound1()) - tiles.LBound1() + 1;
  const int64_t rows = static_cast<int64_t>(tiles.UBound2()) - tiles.LBound2() + 1;

  std::size_t size = kHeaderBytes - 2 + TextBytes(m.MusicFile) + kGridHeaderBytes + kSpawnBytes;
  for (int64_t y = tiles.LBound2(); y <= tiles.UBound2(); ++y) {
    for (int64_t x = tiles.LBound1(); x <= tiles.UBound1(); ++x) {
      const TileRecord& t = tiles(x, y);
      size += kTileFixedBytes - 6 + TextBytes(t.Text1) + TextBytes(t.Text2) + TextBytes(t.Text3);
    }
  }

  std::string out(size, '\0');
  ByteWriter w(out.data());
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
  for (int64_t y = tiles.LBound2(); y <= tiles.UBound2(); ++y) {
    for (int64_t x = tiles.LBound1(); x <= tiles.UBound1(); ++x) {
      const TileRecord& t = tiles(x, y);
      w.I32(t.Ground);
      w.I32(t.Under1);
      w.I32(t.Under1Alt);
      w.I32(t.Under2);
      w.I32(t.Under2Alt);
      w.I32(t.Under3);
      w.I32(t.Under3Alt);
      w.I32(t.Over1);
      w.I32(t.Over1Alt);
      w.I32(t.Over2);
      w.I32(t.Over2Alt);
      w.I32(t.Over3);
      w.I32(t.Over3Alt);
      w.U8(t.Attribute);
      w.I32(t.Value1);
      w.I32(t.Value2);
      w.I32(t.Value3);
      w.Text(t.Text1);
      w.Text(t.Text2);
      w.Text(t.Text3);
      w.I32(t.Light);
      w.U8(t.GroundSheet);
      w.U8(t.Under1Sheet);
      w.U8(t.Under1AltSheet);
      w.U8(t.Under2Sheet);
      w.U8(t.Under2AltSheet);
      w.U8(t.Under3Sheet);
      w.U8(t.Under3AltSheet);
      w.U8(t.Over1Sheet);
      w.U8(t.Over1AltSheet);
      w.U8(t.Over2Sheet);
      w.U8(t.Over2AltSheet);
      w.U8(t.Over3Sheet);
      w.U8(t.Over3AltSheet);
    }
  }
  for (int32_t npc : m.SpawnNpcs) w.I32(npc);
  for (const MapNpcSpawnRecord& spawn : m.SpawnSettings) {
    for (uint8_t b : spawn.Bytes) w.U8(b);
  }
  return out;
}

bool DecodeMapRecord(std::string_view bytes, int32_t maxX, int32_t maxY, MapRecord& out) {
  if (maxX < 0 || maxY < 0) return false;
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  ByteReader r(begin, begin + bytes.size());

  if (!r.Has(decltype(out.Name)::Width + 4 + 1 + 16)) return false;
  r.Bytes(out.Name.Data(), decltype(out.Name)::Width);
  out.VersionNumber = r.I32();
  out.Kind = r.U8();
  out.UpMap = r.I32();
  out.DownMap = r.I32();
  out.LeftMap = r.I32();
  out.RightMap = r.I32();
  if (!r.Text(out.MusicFile)) return false;
  if (!r.Has(4 + 1 + 1 + 4 + 1)) return false;
  out.HomeMap = r.I32();
  out.HomeX = r.U8();
  out.HomeY = r.U8();
  out.SpareValue = r.I32();
  out.Sheltered = r.U8();

  if (!r.Has(kGridHeaderBytes)) return false;
  const int16_t dims = r.I16();
  const int32_t columns = r.I32();
  const int32_t columnLow = r.I32();
  const int32_t rows = r.I32();
  const int32_t rowLow = r.I32();
  if (dims != 2 || columnLow != 0 || rowLow != 0 ||
      static_cast<int64_t>(columns) != static_cast<int64_t>(maxX) + 1 ||
      static_cast<int64_t>(rows) != static_cast<int64_t>(maxY) + 1) {
    return false;
  }
  // Every tile takes at least 88 bytes: a short file is refused before the
  // grid is allocated.
  const uint64_t tileCount = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
  if (r.Left() < kSpawnBytes || tileCount > (r.Left() - kSpawnBytes) / kTileFixedBytes) return false;

  platform::VbArray2<TileRecord>& tiles = out.Tiles;
  if (tiles.LBound1() != 0 || tiles.UBound1() != maxX || tiles.LBound2() != 0 ||
      tiles.UBound2() != maxY || tiles.Count() != tileCount) {
    try {
      tiles.ReDim(0, maxX, 0, maxY);
    } catch (const std::bad_alloc&) {
      Raise(platform::ErrOutOfMemory);
    } catch (const std::length_error&) {
      Raise(platform::ErrOutOfMemory);
    }
  }
  // The file holds the tiles row by row, while the grid keeps each column
  // together: find where every tile starts first (checking every length),
  // then fill the grid in its own memory order so the writes stay sequential.
  std::vector<std::size_t>& starts = TileStarts();
  starts.resize(static_cast<std::size_t>(tileCount));
  for (std::size_t k = 0; k < starts.size(); ++k) {
    starts[k] = r.Offset(begin);
    if (!r.SkipTile()) return false;
  }
  const std::size_t columnCount = static_cast<std::size_t>(columns);
  const std::size_t rowCount = static_cast<std::size_t>(rows);
  const bool columnsContiguous = rowCount < 2 || &tiles(0, 1) == &tiles(0, 0) + 1;
  for (int32_t x = 0; x <= maxX; ++x) {
    const std::size_t* start = &starts[static_cast<std::size_t>(x)];
    if (columnsContiguous) {
      TileRecord* column = &tiles(x, 0);
      for (std::size_t y = 0; y < rowCount; ++y) DecodeTile(begin + start[y * columnCount], column[y]);
    } else {
      for (int32_t y = 0; y <= maxY; ++y) {
        DecodeTile(begin + start[static_cast<std::size_t>(y) * columnCount], tiles(x, y));
      }
    }
  }

  if (!r.Has(kSpawnBytes)) return false;
  for (int32_t& npc : out.SpawnNpcs) npc = r.I32();
  for (MapNpcSpawnRecord& spawn : out.SpawnSettings) {
    for (uint8_t& b : spawn.Bytes) b = r.U8();
  }
  return true;
}

bool LoadMapFromCache(int32_t n) {
  // The same test as FileExistsInAppFolder, on the path resolved once.
  const std::string diskPath = platform::ResolvePath(MapCacheFile(n));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(diskPath, ec)) return false;
  MapRecord& target = Maps[n];

  ImageBounds bounds;
  if (!BoundsFor(MaxMapX, MaxMapY, bounds)) return false;
  std::size_t size = 0;
  if (!ReadCacheFile(diskPath, bounds, size)) return false;

  MapRecord& scratch = ScratchMap();
  const std::string_view image(reinterpret_cast<const char*>(ReadBuffer().data()), size);
  if (!DecodeMapRecord(image, MaxMapX, MaxMapY, scratch)) return false;
  // The old record goes to the scratch slot, whose grid the next load reuses.
  std::swap(target, scratch);
  return true;
}

void SaveMapToCache(int32_t n) {
  const std::string image = EncodeMapRecord(Maps[n]);
  const std::string finalPath = platform::ResolvePath(MapCacheFile(n));
  const std::string tempPath = finalPath + ".tmp";

  std::FILE* f = std::fopen(tempPath.c_str(), "wb");
  if (f == nullptr) Raise(WriteErrorNumber(errno));
  const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  const bool flushed = std::fflush(f) == 0;
  const int writeErr = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    std::remove(tempPath.c_str());
    Raise(WriteErrorNumber(writeErr));
  }
  if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
    const int renameErr = errno;
    std::remove(tempPath.c_str());
    Raise(WriteErrorNumber(renameErr));
  }
}
