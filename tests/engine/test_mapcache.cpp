#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "support/file_size_limit.h"
#include "engine_fixture.h"

using enginetest::EngineTest;
using enginetest::ReadFile;
using enginetest::SmallLimits;
using enginetest::WriteFile;

namespace {

// Little-endian pieces of a hand-built file image.
void Put8(std::string& s, int v) { s.push_back(static_cast<char>(v & 0xFF)); }
void Put16(std::string& s, int v) {
  Put8(s, v);
  Put8(s, v >> 8);
}
void Put32(std::string& s, int64_t v) {
  for (int i = 0; i < 4; ++i) Put8(s, static_cast<int>((v >> (8 * i)) & 0xFF));
}
void PutText(std::string& s, const std::string& t) {
  Put16(s, static_cast<int>(t.size()));
  s += t;
}

const std::string kMusic = "For\xEAt.mid";  // Windows-1252 "Forêt.mid"

// Tile (x, y) of the sample map: every number distinct, one sign text.
int TileBase(int x, int y) { return 1000 * (y * 2 + x + 1); }
std::string TileText(int x, int y, int which) {
  return (x == 1 && y == 0 && which == 1) ? "Bienvenue" : (x == 0 && y == 1 && which == 3) ? "code" : "";
}

// Fills Maps(n) with the sample 2 x 2 map (MaxMapX = MaxMapY = 1).
void FillSampleMap(int32_t n) {
  MapRecord& m = Maps[n];
  m.Name = "Plaine du Nord";
  m.VersionNumber = 0x01020304;
  m.Kind = 2;
  m.UpMap = 5;
  m.DownMap = -6;
  m.LeftMap = 7;
  m.RightMap = 0x7FFFFFFF;
  m.MusicFile = kMusic;
  m.HomeMap = 9;
  m.HomeX = 10;
  m.HomeY = 255;
  m.SpareValue = -1;
  m.Sheltered = 1;
  for (int y = 0; y <= 1; ++y) {
    for (int x = 0; x <= 1; ++x) {
      TileRecord& t = m.Tiles(x, y);
      const int b = TileBase(x, y);
      int32_t* layers[13] = {&t.Ground, &t.Under1,   &t.Under1Alt, &t.Under2,   &t.Under2Alt, &t.Under3,  &t.Under3Alt,
                             &t.Over1,  &t.Over1Alt, &t.Over2,     &t.Over2Alt, &t.Over3,     &t.Over3Alt};
      for (int i = 0; i < 13; ++i) *layers[i] = b + i;
      t.Attribute = static_cast<uint8_t>(20 + x + 2 * y);
      t.Value1 = b + 100;
      t.Value2 = -(b + 101);
      t.Value3 = b + 102;
      t.Texts.Set(0, TileText(x, y, 1));
      t.Texts.Set(1, TileText(x, y, 2));
      t.Texts.Set(2, TileText(x, y, 3));
      t.Light = b + 200;
      uint8_t* sheets[13] = {&t.GroundSheet,    &t.Under1Sheet, &t.Under1AltSheet, &t.Under2Sheet,
                             &t.Under2AltSheet, &t.Under3Sheet, &t.Under3AltSheet, &t.Over1Sheet,
                             &t.Over1AltSheet,  &t.Over2Sheet,  &t.Over2AltSheet,  &t.Over3Sheet,
                             &t.Over3AltSheet};
      for (int i = 0; i < 13; ++i) *sheets[i] = static_cast<uint8_t>(x + 2 * y + 4 * i);
    }
  }
  for (int j = 1; j <= 15; ++j) {
    m.SpawnNpcs[j] = j * 3;
    for (int b = 0; b < 24; ++b) m.SpawnSettings[j].Bytes[b] = static_cast<uint8_t>(j * 24 + b);
  }
}

// The same map, byte by byte from the file layout.
std::string SampleImage() {
  std::string s;
  s += "Plaine du Nord" + std::string(26, ' ');
  Put32(s, 0x01020304);
  Put8(s, 2);
  Put32(s, 5);
  Put32(s, -6);
  Put32(s, 7);
  Put32(s, 0x7FFFFFFF);
  PutText(s, kMusic);
  Put32(s, 9);
  Put8(s, 10);
  Put8(s, 255);
  Put32(s, -1);
  Put8(s, 1);
  Put16(s, 2);  // grid: two dimensions, columns first
  Put32(s, 2);
  Put32(s, 0);
  Put32(s, 2);
  Put32(s, 0);
  for (int y = 0; y <= 1; ++y) {
    for (int x = 0; x <= 1; ++x) {
      const int b = TileBase(x, y);
      for (int i = 0; i < 13; ++i) Put32(s, b + i);
      Put8(s, 20 + x + 2 * y);
      Put32(s, b + 100);
      Put32(s, -(b + 101));
      Put32(s, b + 102);
      for (int which = 1; which <= 3; ++which) PutText(s, TileText(x, y, which));
      Put32(s, b + 200);
      for (int i = 0; i < 13; ++i) Put8(s, x + 2 * y + 4 * i);
    }
  }
  for (int j = 1; j <= 15; ++j) Put32(s, j * 3);
  for (int j = 1; j <= 15; ++j) {
    for (int b = 0; b < 24; ++b) Put8(s, j * 24 + b);
  }
  return s;
}

// Offsets inside SampleImage(), for the damage cases.
constexpr size_t kMusicLength = 61;
const size_t kGridHeader = 74 + kMusic.size();
const size_t kFirstTile = kGridHeader + 18;
const size_t kSecondTileText1 = kFirstTile + 88 + 65;  // tile (1, 0): its Text1 length

// Damaged variants of a valid image: truncated anywhere, lengths past the
// end, grid headers that do not match the sizing.
struct DamagedCase {
  const char* what;
  std::string bytes;
  bool refusedBySizeOnly = false;  // a valid image with a tail no valid map can have
};

std::vector<DamagedCase> DamagedImages(const std::string& good) {
  auto truncated = [&](size_t n) { return good.substr(0, n); };
  auto patched16 = [&](size_t at, int v) {
    std::string s = good;
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
  };
  auto patched32 = [&](size_t at, int64_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  return {
      {"empty file", ""},
      {"inside the name", truncated(39)},
      {"inside the music length", truncated(kMusicLength + 1)},
      {"inside the music text", truncated(kMusicLength + 5)},
      {"inside the grid header", truncated(kGridHeader + 10)},
      {"inside the first tile", truncated(kFirstTile + 40)},
      {"inside a tile text", truncated(kSecondTileText1 + 4)},
      {"before the spawn slots", truncated(good.size() - 420)},
      {"last byte missing", truncated(good.size() - 1)},
      {"music length past the end", patched16(kMusicLength, 0xFFFF)},
      {"tile text length past the end", patched16(kSecondTileText1, 0xF000)},
      {"three dimensions", patched16(kGridHeader, 3)},
      {"one dimension", patched16(kGridHeader, 1)},
      {"three columns", patched32(kGridHeader + 2, 3)},
      {"column lower bound 1", patched32(kGridHeader + 6, 1)},
      {"one row", patched32(kGridHeader + 10, 1)},
      {"negative row count", patched32(kGridHeader + 10, -2)},
      {"row lower bound -1", patched32(kGridHeader + 14, -1)},
      {"huge row count", patched32(kGridHeader + 10, 0x7FFFFFFF)},
      {"larger than any valid map", good + std::string(1'000'000, '\0'), true},
  };
}

// The file of a map, built field by field from the file layout.
std::string LayoutImage(const MapRecord& m) {
  std::string s(m.Name.View());
  Put32(s, m.VersionNumber);
  Put8(s, m.Kind);
  for (int32_t v : {m.UpMap, m.DownMap, m.LeftMap, m.RightMap}) Put32(s, v);
  PutText(s, m.MusicFile);
  Put32(s, m.HomeMap);
  Put8(s, m.HomeX);
  Put8(s, m.HomeY);
  Put32(s, m.SpareValue);
  Put8(s, m.Sheltered);
  Put16(s, 2);
  Put32(s, m.Tiles.UBound1() + 1);
  Put32(s, 0);
  Put32(s, m.Tiles.UBound2() + 1);
  Put32(s, 0);
  for (int32_t y = 0; y <= m.Tiles.UBound2(); ++y) {
    for (int32_t x = 0; x <= m.Tiles.UBound1(); ++x) {
      const TileRecord& t = m.Tiles(x, y);
      for (int32_t v : {t.Ground, t.Under1, t.Under1Alt, t.Under2, t.Under2Alt, t.Under3, t.Under3Alt, t.Over1,
                        t.Over1Alt, t.Over2, t.Over2Alt, t.Over3, t.Over3Alt}) {
        Put32(s, v);
      }
      Put8(s, t.Attribute);
      for (int32_t v : {t.Value1, t.Value2, t.Value3}) Put32(s, v);
      for (const std::string* text : {&t.Text1(), &t.Text2(), &t.Text3()}) PutText(s, *text);
      Put32(s, t.Light);
      for (uint8_t v : {t.GroundSheet, t.Under1Sheet, t.Under1AltSheet, t.Under2Sheet, t.Under2AltSheet, t.Under3Sheet,
                        t.Under3AltSheet, t.Over1Sheet, t.Over1AltSheet, t.Over2Sheet, t.Over2AltSheet, t.Over3Sheet,
                        t.Over3AltSheet}) {
        Put8(s, v);
      }
    }
  }
  for (int j = 1; j <= 15; ++j) Put32(s, m.SpawnNpcs[j]);
  for (int j = 1; j <= 15; ++j) {
    for (int b = 0; b < 24; ++b) Put8(s, m.SpawnSettings[j].Bytes[b]);
  }
  return s;
}

void ExpectSameMap(const MapRecord& a, const MapRecord& b) {
  EXPECT_EQ(EncodeMapRecord(a), EncodeMapRecord(b));
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.MusicFile, b.MusicFile);
  EXPECT_EQ(a.Tiles(1, 0).Text1(), b.Tiles(1, 0).Text1());
  EXPECT_EQ(a.SpawnSettings[15].Bytes[23], b.SpawnSettings[15].Bytes[23]);
}

}  // namespace

class MapCacheTest : public EngineTest {
 protected:
  std::filesystem::path CacheFile(int n) const { return Folder() / "Maps" / ("map" + std::to_string(n) + ".zqm"); }
};

TEST_F(MapCacheTest, SavedFileHasTheExactLayout) {
  FillSampleMap(2);
  SaveMapToCache(2);
  const std::string expected = SampleImage();
  EXPECT_EQ(expected.size(), 74 + kMusic.size() + 18 + 4 * 88 + 9 + 4 + 420);
  EXPECT_EQ(ReadFile(CacheFile(2)), expected);
  EXPECT_EQ(MapCacheFile(2), "maps\\map2.zqm");
}

TEST_F(MapCacheTest, EmptyMapFileIs512PlusTiles) {
  Maps[1].Name = "";
  SaveMapToCache(1);
  EXPECT_EQ(std::filesystem::file_size(CacheFile(1)), 512u + 4u * 88u);
}

TEST_F(MapCacheTest, RoundTripRestoresEveryField) {
  FillSampleMap(3);
  const MapRecord saved = Maps[3];
  SaveMapToCache(3);
  SizeGameTables(SmallLimits());
  EXPECT_EQ(GetLocalMapRevision(3), 0);

  EXPECT_TRUE(LoadMapFromCache(3));
  ExpectSameMap(Maps[3], saved);
  EXPECT_EQ(GetLocalMapRevision(3), 0x01020304);
  EXPECT_EQ(Maps[3].Tiles.UBound1(), 1);
  EXPECT_EQ(Maps[3].Tiles.UBound2(), 1);
  // Loading again (the reader reuses its scratch grid) gives the same map.
  Maps[3].Tiles(0, 0).Ground = -5;
  EXPECT_TRUE(LoadMapFromCache(3));
  ExpectSameMap(Maps[3], saved);
}

TEST_F(MapCacheTest, MissingFileLeavesTheRecordAsItWas) {
  Maps[2].VersionNumber = 12;
  Maps[2].Tiles(1, 1).Ground = 4;
  EXPECT_FALSE(LoadMapFromCache(2));
  EXPECT_EQ(GetLocalMapRevision(2), 12);
  EXPECT_EQ(Maps[2].Tiles(1, 1).Ground, 4);
  // A map number outside the table with no file is not an error either...
  EXPECT_FALSE(LoadMapFromCache(99));
  // ...but one with a file is.
  WriteFile(CacheFile(99), SampleImage());
  EXPECT_RUNTIME_ERROR(LoadMapFromCache(99), platform::ErrSubscript);
  EXPECT_RUNTIME_ERROR(GetLocalMapRevision(0), platform::ErrSubscript);
}

TEST_F(MapCacheTest, SavingAShorterMapLeavesNoStaleTail) {
  FillSampleMap(1);
  Maps[1].MusicFile = std::string(3000, 'm');
  Maps[1].Tiles(0, 0).Texts.Set(1, std::string(5000, 't'));
  SaveMapToCache(1);
  const auto longSize = std::filesystem::file_size(CacheFile(1));

  FillSampleMap(1);
  Maps[1].VersionNumber = 42;
  SaveMapToCache(1);

  const std::string onDisk = ReadFile(CacheFile(1));
  EXPECT_LT(onDisk.size(), longSize);
  EXPECT_EQ(onDisk, EncodeMapRecord(Maps[1]));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Maps" / "map1.zqm.tmp"));
  SizeGameTables(SmallLimits());
  EXPECT_TRUE(LoadMapFromCache(1));
  EXPECT_EQ(GetLocalMapRevision(1), 42);
  EXPECT_EQ(Maps[1].MusicFile, kMusic);
}

TEST_F(MapCacheTest, FailedSaveKeepsTheOldFile) {
  FillSampleMap(1);
  SaveMapToCache(1);
  const std::string before = ReadFile(CacheFile(1));

  // A text too long for its 16-bit length is refused before anything is written.
  Maps[1].Tiles(1, 1).Texts.Set(2, std::string(65536, 'x'));
  EXPECT_RUNTIME_ERROR(SaveMapToCache(1), platform::ErrOverflow);
  EXPECT_EQ(ReadFile(CacheFile(1)), before);

  // No maps folder: path not found, nothing created.
  Maps[1].Tiles(1, 1).Texts.Set(2, std::string(65535, 'x'));
  std::filesystem::remove_all(Folder() / "Maps");
  EXPECT_RUNTIME_ERROR(SaveMapToCache(1), platform::ErrPathNotFound);
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Maps"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "maps"));

  EXPECT_RUNTIME_ERROR(SaveMapToCache(0), platform::ErrSubscript);
}

// A disk that takes no more (here a file size limit, which fails the write
// as a full disk does), into a fresh file or over the storage an earlier save
// left: the error names the map's file and the system's reason, the old file
// stays whole, and no temporary file stays beside it.
TEST_F(MapCacheTest, FailedWriteNamesTheFileAndTheSystemsReason) {
  struct Case {
    const char* what;
    int32_t map;
    int savesBefore;  // from the third save of a map on, one writes over a spare
  };
  const std::filesystem::path maps = Folder() / "Maps";
  for (const Case& c : {Case{"into a fresh file", 1, 1}, Case{"over the spare", 2, 3}}) {
    SCOPED_TRACE(c.what);
    FillSampleMap(c.map);
    for (int i = 0; i < c.savesBefore; ++i) SaveMapToCache(c.map);
    if (c.savesBefore >= 2) {
      ASSERT_TRUE(std::filesystem::exists(maps / ".spare.zqm"));
    }
    const std::string before = ReadFile(CacheFile(c.map));
    std::string description;
    int number = 0;
    try {
      const testsupport::FileSizeLimit full(100);
      SaveMapToCache(c.map);
    } catch (const platform::RuntimeError& e) {
      number = e.Number();
      description = e.Description();
    }
    EXPECT_EQ(number, platform::ErrPathFileAccess);
    EXPECT_EQ(description, "Path/File access error (" + platform::AppPath() + "\\maps\\map" + std::to_string(c.map) +
                               ".zqm: " + std::strerror(EFBIG) + ")");
    EXPECT_EQ(ReadFile(CacheFile(c.map)), before);
    for (const auto& e : std::filesystem::directory_iterator(maps)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "map1.zqm" || name == "map2.zqm" || name == ".spare.zqm") << name;
    }
    // Once the disk takes bytes again, the next save is whole.
    Maps[c.map].VersionNumber = 77;
    SaveMapToCache(c.map);
    EXPECT_EQ(ReadFile(CacheFile(c.map)), LayoutImage(Maps[c.map]));
  }
}

// Saves of maps of every size in turn, each written over the storage of the
// file the save before it replaced: the file is the layout's byte for byte
// whether that storage was longer (its tail cut) or shorter, and from the
// third save on the new file really is that storage.
TEST_F(MapCacheTest, EachSaveWritesTheExactFileOverTheStorageTheLastOneLeft) {
  enum class Fill { Plain, Texts, Bounds };
  struct Case {
    const char* name;
    int32_t columns, rows;
    Fill fill;
  };
  const Case cases[] = {
      {"200 x 200, a few texts", 200, 200, Fill::Texts},
      {"1 x 1, every field at its bounds", 1, 1, Fill::Bounds},
      {"37 x 23, texts", 37, 23, Fill::Texts},
      {"200 x 200, every field at its bounds", 200, 200, Fill::Bounds},
      {"1 x 1 without texts", 1, 1, Fill::Plain},
      {"200 x 200 without texts", 200, 200, Fill::Plain},
      {"37 x 23, every field at its bounds", 37, 23, Fill::Bounds},
      {"37 x 23 without texts", 37, 23, Fill::Plain},
  };
  constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
  const std::filesystem::path spare = Folder() / "Maps" / ".spare.zqm";
  auto inode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  int saves = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRecord& m = Maps[1];
    m.Tiles.ReDim(0, c.columns - 1, 0, c.rows - 1);
    const bool bounds = c.fill == Fill::Bounds;
    m.Name = bounds ? std::string(40, '\xFF') : "Carte " + std::to_string(c.columns);
    m.VersionNumber = bounds ? kLow : saves + 1;
    m.Kind = bounds ? 255 : 1;
    m.UpMap = bounds ? kHigh : 2;
    m.DownMap = bounds ? kLow : 0;
    m.LeftMap = bounds ? kHigh : 0;
    m.RightMap = bounds ? kLow : 3;
    m.MusicFile = bounds ? std::string(0xFFFF, '\xE9') : c.fill == Fill::Texts ? kMusic : "";
    m.HomeMap = bounds ? kHigh : 1;
    m.HomeX = bounds ? 255 : 4;
    m.HomeY = bounds ? 0 : 5;
    m.SpareValue = bounds ? kLow : 0;
    m.Sheltered = bounds ? 255 : 0;
    for (int32_t y = 0; y < c.rows; ++y) {
      for (int32_t x = 0; x < c.columns; ++x) {
        TileRecord& t = m.Tiles(x, y);
        const bool high = (x + y) % 2 == 0;
        const int32_t n = y * c.columns + x;
        int32_t* numbers[] = {&t.Ground,    &t.Under1, &t.Under1Alt, &t.Under2, &t.Under2Alt, &t.Under3,
                              &t.Under3Alt, &t.Over1,  &t.Over1Alt,  &t.Over2,  &t.Over2Alt,  &t.Over3,
                              &t.Over3Alt,  &t.Value1, &t.Value2,    &t.Value3, &t.Light};
        for (int32_t* v : numbers) *v = bounds ? (high ? kHigh : kLow) : n % 2000;
        uint8_t* bytes[] = {&t.Attribute,      &t.GroundSheet,   &t.Under1Sheet,    &t.Under1AltSheet, &t.Under2Sheet,
                            &t.Under2AltSheet, &t.Under3Sheet,   &t.Under3AltSheet, &t.Over1Sheet,     &t.Over1AltSheet,
                            &t.Over2Sheet,     &t.Over2AltSheet, &t.Over3Sheet,     &t.Over3AltSheet};
        for (uint8_t* v : bytes) *v = bounds ? (high ? 255 : 0) : static_cast<uint8_t>(n % 13);
        if (c.fill == Fill::Texts && n % 29 == 5) t.Texts.Set(n % 3, "Panneau \xE0 " + std::to_string(n));
      }
    }
    if (bounds) {
      m.Tiles(0, 0).Texts.Set(0, "\xFF");
      m.Tiles(c.columns - 1, c.rows - 1).Texts.Set(2, std::string(0xFFFF, 'z'));
    }
    for (int j = 1; j <= 15; ++j) {
      m.SpawnNpcs[j] = bounds ? (j % 2 ? kHigh : kLow) : j;
      for (int b = 0; b < 24; ++b)
        m.SpawnSettings[j].Bytes[b] = static_cast<uint8_t>(bounds ? 255 - (j + b) % 2 * 255 : b);
    }

    const ino_t spareBefore = inode(spare);
    SaveMapToCache(1);
    EXPECT_EQ(ReadFile(CacheFile(1)), LayoutImage(m));
    if (++saves >= 3) {
      EXPECT_EQ(inode(CacheFile(1)), spareBefore);
    }
  }
}

TEST_F(MapCacheTest, DamagedFilesCountAsAbsent) {
  const std::string good = SampleImage();
  const std::vector<DamagedCase> cases = DamagedImages(good);
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Maps[1] = MapRecord{};
    Maps[1].Tiles.ReDim(0, MaxMapX, 0, MaxMapY);
    Maps[1].Name = "en memoire";
    Maps[1].VersionNumber = 77;
    Maps[1].Tiles(0, 1).Over2 = 31;
    WriteFile(CacheFile(1), c.bytes);

    EXPECT_FALSE(LoadMapFromCache(1));
    EXPECT_EQ(GetLocalMapRevision(1), 77);
    EXPECT_EQ(platform::Trim(Maps[1].Name), "en memoire");
    EXPECT_EQ(Maps[1].Tiles(0, 1).Over2, 31);

    MapRecord scratch;
    if (!c.refusedBySizeOnly) {
      EXPECT_FALSE(DecodeMapRecord(c.bytes, MaxMapX, MaxMapY, scratch));
    }
  }
  // Every shorter prefix of a valid image is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    MapRecord scratch;
    ASSERT_FALSE(DecodeMapRecord(std::string_view(good).substr(0, n), MaxMapX, MaxMapY, scratch)) << n;
  }
  // A valid record followed by the tail of an older, longer file still loads.
  WriteFile(CacheFile(1), good + "restes d'une ancienne carte");
  EXPECT_TRUE(LoadMapFromCache(1));
  EXPECT_EQ(GetLocalMapRevision(1), 0x01020304);
}

// A record that differs from the sample map in every field and holds texts
// long enough to live outside the string object: a decode that stopped
// half-way, or left a field unwritten, shows in its image.
MapRecord OtherMap(int32_t maxX, int32_t maxY) {
  MapRecord m;
  m.Name = "Autre carte";
  m.VersionNumber = 5;
  m.Kind = 1;
  m.MusicFile = std::string(300, 'z');
  m.HomeX = 3;
  m.Tiles.ReDim(0, maxX, 0, maxY);
  for (int32_t y = 0; y <= maxY; ++y) {
    for (int32_t x = 0; x <= maxX; ++x) {
      TileRecord& t = m.Tiles(x, y);
      t.Ground = 7 + x;
      t.Over3AltSheet = 9;
      t.Light = -3;
      t.Texts.Set(0, std::string(40, 'a'));
      t.Texts.Set(1, "court");
      t.Texts.Set(2, std::string(100, 'c'));
    }
  }
  m.SpawnNpcs[15] = 44;
  m.SpawnSettings[1].Bytes[0] = 200;
  return m;
}

TEST_F(MapCacheTest, RefusedImageLeavesTheRecordUntouched) {
  const std::string good = SampleImage();
  MapRecord record = OtherMap(MaxMapX, MaxMapY);
  const std::string before = EncodeMapRecord(record);
  for (const DamagedCase& c : DamagedImages(good)) {
    if (c.refusedBySizeOnly) continue;
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DecodeMapRecord(c.bytes, MaxMapX, MaxMapY, record));
    EXPECT_EQ(EncodeMapRecord(record), before);
  }
  for (size_t n = 0; n < good.size(); ++n) {
    ASSERT_FALSE(DecodeMapRecord(std::string_view(good).substr(0, n), MaxMapX, MaxMapY, record)) << n;
    ASSERT_EQ(EncodeMapRecord(record), before) << n;
  }
  // The same for a file: the map's slot keeps every field.
  Maps[2] = record;
  WriteFile(CacheFile(2), good.substr(0, good.size() - 1));
  EXPECT_FALSE(LoadMapFromCache(2));
  EXPECT_EQ(EncodeMapRecord(Maps[2]), before);
}

TEST_F(MapCacheTest, DecodingOverAnotherMapReplacesEveryField) {
  const std::string sample = SampleImage();
  // The sample map, with long texts in place of the short and empty ones.
  FillSampleMap(1);
  Maps[1].MusicFile = std::string(70, 'm');
  Maps[1].Tiles(0, 0).Texts.Set(1, std::string(16, 'b'));
  Maps[1].Tiles(1, 1).Texts.Set(0, std::string(2000, 'x'));
  const std::string longTexts = EncodeMapRecord(Maps[1]);

  struct Case {
    const char* what;
    MapRecord destination;
    const std::string* image;
  };
  const std::vector<Case> cases = {
      {"long texts replaced by short or empty ones", OtherMap(1, 1), &sample},
      {"a grid of other bounds", OtherMap(3, 0), &sample},
      {"a never sized record", MapRecord{}, &sample},
      {"a fresh slot getting long texts", Maps[2], &longTexts},
      {"long texts over long texts", OtherMap(1, 1), &longTexts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapRecord record = c.destination;
    ASSERT_TRUE(DecodeMapRecord(*c.image, MaxMapX, MaxMapY, record));
    EXPECT_EQ(EncodeMapRecord(record), *c.image);
    EXPECT_EQ(record.Tiles.UBound1(), 1);
    EXPECT_EQ(record.Tiles.UBound2(), 1);
  }
  // A file loaded into a slot that held another map.
  Maps[3] = OtherMap(1, 1);
  WriteFile(CacheFile(3), sample);
  EXPECT_TRUE(LoadMapFromCache(3));
  EXPECT_EQ(EncodeMapRecord(Maps[3]), sample);
}

// Random damage to a map with texts of every kind of length: each image is
// either refused with the record unchanged, or read as exactly the record
// its bytes spell out.
TEST_F(MapCacheTest, RandomDamageIsRefusedOrReadExactly) {
  GameLimits limits = SmallLimits();
  limits.MaxMapX = 2;
  SizeGameTables(limits);
  std::mt19937 rng(20261216);
  const size_t lengths[] = {0, 0, 0, 1, 15, 16, 300};
  MapRecord source;
  source.Name = "Carte bruitee";
  source.VersionNumber = 123;
  source.MusicFile = "pluie.mid";
  source.Tiles.ReDim(0, 2, 0, 1);
  for (int32_t y = 0; y <= 1; ++y) {
    for (int32_t x = 0; x <= 2; ++x) {
      TileRecord& t = source.Tiles(x, y);
      t.Ground = static_cast<int32_t>(rng());
      t.Attribute = static_cast<uint8_t>(rng());
      t.Texts.Set(0, std::string(lengths[rng() % 7], 'a'));
      t.Texts.Set(1, std::string(lengths[rng() % 7], 'b'));
      t.Texts.Set(2, std::string(lengths[rng() % 7], 'c'));
      t.Over3AltSheet = static_cast<uint8_t>(rng());
    }
  }
  const std::string good = EncodeMapRecord(source);
  const MapRecord destination = OtherMap(2, 1);
  const std::string before = EncodeMapRecord(destination);

  int refused = 0, read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    switch (rng() % 3) {
      case 0: bytes.resize(rng() % good.size()); break;
      case 1: {  // a random 16-bit value anywhere, often over a length
        const size_t at = rng() % (bytes.size() - 1);
        const uint32_t v = rng() % 4 == 0 ? rng() % 8 : rng();
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        break;
      }
      default: bytes[rng() % bytes.size()] ^= static_cast<char>(1 + rng() % 255); break;
    }
    MapRecord record = destination;
    if (DecodeMapRecord(bytes, MaxMapX, MaxMapY, record)) {
      ++read;
      const std::string decoded = EncodeMapRecord(record);
      ASSERT_LE(decoded.size(), bytes.size()) << round;
      ASSERT_EQ(decoded, bytes.substr(0, decoded.size())) << round;
    } else {
      ++refused;
      ASSERT_EQ(EncodeMapRecord(record), before) << round;
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(refused, 300);
  EXPECT_GT(read, 300);
}

TEST_F(MapCacheTest, FolderAndFileAreFoundInAnyCaseAlsoAfterAChange) {
  namespace fs = std::filesystem;
  FillSampleMap(1);
  const std::string first = EncodeMapRecord(Maps[1]);
  Maps[1].VersionNumber = 99;
  const std::string second = EncodeMapRecord(Maps[1]);
  SizeGameTables(SmallLimits());

  // The fixture's folder is "Maps"; one file is named in capitals.
  WriteFile(Folder() / "Maps" / "map2.zqm", first);
  WriteFile(Folder() / "Maps" / "MAP3.ZQM", first);
  // A program folder untouched for an hour: its resolved maps folder is kept.
  const fs::file_time_type settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(Folder(), settled);
  EXPECT_TRUE(LoadMapFromCache(2));
  EXPECT_EQ(GetLocalMapRevision(2), 0x01020304);
  EXPECT_TRUE(LoadMapFromCache(3));
  EXPECT_EQ(GetLocalMapRevision(3), 0x01020304);

  // A "maps" folder spelled exactly as the client writes it now comes first,
  // even with the modification time put back as it was.
  fs::create_directories(Folder() / "maps");
  WriteFile(Folder() / "maps" / "map2.zqm", second);
  fs::last_write_time(Folder(), settled);
  EXPECT_TRUE(LoadMapFromCache(2));
  EXPECT_EQ(GetLocalMapRevision(2), 99);

  // It goes again: back to the other folder.
  fs::remove_all(Folder() / "maps");
  fs::last_write_time(Folder(), settled);
  EXPECT_TRUE(LoadMapFromCache(2));
  EXPECT_EQ(GetLocalMapRevision(2), 0x01020304);

  // The folder renamed, with the modification time put back as well.
  fs::rename(Folder() / "Maps", Folder() / "MAPS");
  fs::last_write_time(Folder(), settled);
  Maps[2].VersionNumber = 0;
  Maps[3].VersionNumber = 0;
  EXPECT_TRUE(LoadMapFromCache(2));
  EXPECT_TRUE(LoadMapFromCache(3));
  EXPECT_EQ(GetLocalMapRevision(2), 0x01020304);
  EXPECT_EQ(GetLocalMapRevision(3), 0x01020304);
}

TEST_F(MapCacheTest, SomethingOtherThanAFileIsAbsent) {
  // A folder or a FIFO in place of the file: refused at once (a FIFO with
  // no writer must not block the login), with no error for a map number
  // outside the table either.
  std::filesystem::create_directories(CacheFile(1));
  ASSERT_EQ(::mkfifo(CacheFile(2).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(CacheFile(99).c_str(), 0600), 0);
  Maps[1].VersionNumber = 8;
  EXPECT_FALSE(LoadMapFromCache(1));
  EXPECT_FALSE(LoadMapFromCache(2));
  EXPECT_FALSE(LoadMapFromCache(99));
  EXPECT_EQ(GetLocalMapRevision(1), 8);
}

TEST_F(MapCacheTest, FileWithAnotherGridIsRefusedAfterANewSizing) {
  FillSampleMap(2);
  SaveMapToCache(2);
  GameLimits wider = SmallLimits();
  wider.MaxMapX = 2;
  SizeGameTables(wider);

  EXPECT_FALSE(LoadMapFromCache(2));
  EXPECT_EQ(GetLocalMapRevision(2), 0);
  EXPECT_EQ(Maps[2].Tiles.UBound1(), 2);
}

// Every number and sheet of a tile, in the record's order.
std::vector<int64_t> TileNumbers(const TileRecord& t) {
  return {t.Ground,         t.Under1,      t.Under1Alt,      t.Under2,      t.Under2Alt,      t.Under3,
          t.Under3Alt,      t.Over1,       t.Over1Alt,       t.Over2,       t.Over2Alt,       t.Over3,
          t.Over3Alt,       t.Attribute,   t.Value1,         t.Value2,      t.Value3,         t.Light,
          t.GroundSheet,    t.Under1Sheet, t.Under1AltSheet, t.Under2Sheet, t.Under2AltSheet, t.Under3Sheet,
          t.Under3AltSheet, t.Over1Sheet,  t.Over1AltSheet,  t.Over2Sheet,  t.Over2AltSheet,  t.Over3Sheet,
          t.Over3AltSheet};
}

// The tile record holds its texts apart; a map of them saved and read
// back, and copied, keeps every field, and a tile read over one that had
// texts keeps none of the old ones.
TEST_F(MapCacheTest, CompactTilesKeepEveryFieldThroughTheCacheAndACopy) {
  const std::string longText(300, 'z');
  struct Case {
    std::string texts[3];
  };
  const Case cases[] = {
      {{"", "", ""}}, {{"", "Porte", ""}}, {{"Bienvenue", "code", " Les Loups "}}, {{"x", "", longText}}};
  GameLimits limits = SmallLimits();
  limits.MaxMapX = static_cast<int32_t>(std::size(cases)) - 1;
  limits.MaxMapY = 1;  // the cases on row 0, plain tiles on row 1
  SizeGameTables(limits);
  MapRecord& m = Maps[1];
  for (int32_t x = 0; x <= limits.MaxMapX; ++x) {
    TileRecord& t = m.Tiles(x, 0);
    int32_t v = 1000 * (x + 1);
    for (int32_t* n :
         {&t.Ground, &t.Under1, &t.Under1Alt, &t.Under2, &t.Under2Alt, &t.Under3, &t.Under3Alt, &t.Over1, &t.Over1Alt,
          &t.Over2, &t.Over2Alt, &t.Over3, &t.Over3Alt, &t.Value1, &t.Value2, &t.Value3, &t.Light}) {
      *n = -(++v);
    }
    uint8_t b = static_cast<uint8_t>(10 * x);
    for (uint8_t* n : {&t.Attribute, &t.GroundSheet, &t.Under1Sheet, &t.Under1AltSheet, &t.Under2Sheet,
                       &t.Under2AltSheet, &t.Under3Sheet, &t.Under3AltSheet, &t.Over1Sheet, &t.Over1AltSheet,
                       &t.Over2Sheet, &t.Over2AltSheet, &t.Over3Sheet, &t.Over3AltSheet}) {
      *n = ++b;
    }
    for (int i = 0; i < 3; ++i) t.Texts.Set(i, cases[x].texts[i]);
  }
  const MapRecord copy = m;
  SaveMapToCache(1);
  // What the read must replace: other numbers, and texts on every tile.
  for (int32_t x = 0; x <= limits.MaxMapX; ++x) {
    m.Tiles(x, 0) = TileRecord{};
    m.Tiles(x, 0).Texts.Set(0, "ancien");
  }
  ASSERT_TRUE(LoadMapFromCache(1));
  for (int32_t x = 0; x <= limits.MaxMapX; ++x) {
    SCOPED_TRACE(x);
    for (const MapRecord* seen : {static_cast<const MapRecord*>(&m), &copy}) {
      const TileRecord& t = seen->Tiles(x, 0);
      EXPECT_EQ(TileNumbers(t), TileNumbers(copy.Tiles(x, 0)));
      EXPECT_EQ(TileNumbers(t)[0], -1000 * (x + 1) - 1);
      EXPECT_EQ(t.Text1(), cases[x].texts[0]);
      EXPECT_EQ(t.Text2(), cases[x].texts[1]);
      EXPECT_EQ(t.Text3(), cases[x].texts[2]);
    }
    // Only a tile with a text holds room for texts.
    EXPECT_EQ(m.Tiles(x, 0).Texts.Held(), x != 0);
  }
  // The copy is its own: changing the map leaves it as it was.
  m.Tiles(2, 0).Texts.Set(0, "autre");
  EXPECT_EQ(copy.Tiles(2, 0).Text1(), "Bienvenue");
}

// Pages the process touched for the first time (minor page faults) while
// `work` ran: a buffer allocated afresh is faulted in page by page.
template <class Work>
long FaultsDuring(Work work) {
  struct rusage before {};
  struct rusage after {};
  getrusage(RUSAGE_SELF, &before);
  work();
  getrusage(RUSAGE_SELF, &after);
  return after.ru_minflt - before.ru_minflt;
}

// The image the save writes, against one built field by field from the file
// layout, for grids of every shape (one tile, one row, one column, more
// columns than rows and the reverse) and for texts on no tile, on a few,
// on every tile and one at the longest length. Images are built in turns
// into the same kept buffer, so one with more texts than the one before
// grows it and one with fewer reuses it.
TEST_F(MapCacheTest, TheImageIsTheFileLayoutForEveryGridShapeAndText) {
  enum class Texts { None, Few, Every, Longest };
  struct Case {
    const char* name;
    int32_t columns, rows;
    Texts texts;
  };
  const Case cases[] = {
      {"1 x 1 without texts", 1, 1, Texts::None},
      {"1 x 1 with texts", 1, 1, Texts::Every},
      {"one row", 37, 1, Texts::Few},
      {"one column", 1, 37, Texts::Few},
      {"wide", 150, 7, Texts::None},
      {"wide, a few texts", 150, 7, Texts::Few},
      {"tall, texts everywhere", 7, 150, Texts::Every},
      {"tall, a few texts", 7, 150, Texts::Few},
      {"square, the longest text", 64, 64, Texts::Longest},
      {"square without texts", 64, 64, Texts::None},
      {"square, texts everywhere", 64, 64, Texts::Every},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRecord m;
    m.Name = "Carte";
    m.VersionNumber = c.columns * 1000 + c.rows;
    m.MusicFile = c.texts == Texts::None ? "" : kMusic;
    m.SpareValue = -7;
    m.Tiles.ReDim(0, c.columns - 1, 0, c.rows - 1);
    for (int32_t y = 0; y < c.rows; ++y) {
      for (int32_t x = 0; x < c.columns; ++x) {
        TileRecord& t = m.Tiles(x, y);
        const int32_t n = y * c.columns + x;
        t.Ground = n;
        t.Under3 = -n;
        t.Over3Alt = n * 13;
        t.Attribute = static_cast<uint8_t>(n % 251);
        t.Value2 = n ^ 0x5A5A;
        t.Light = 0x01000000 + n;
        t.GroundSheet = static_cast<uint8_t>(n % 7);
        t.Over3AltSheet = static_cast<uint8_t>(n % 11);
        const bool text = c.texts == Texts::Every || (c.texts != Texts::None && n % 17 == 3);
        if (text) {
          t.Texts.Set(n % 3, "t" + std::to_string(n));
          if (n % 2 == 0)
            t.Texts.Set(2,
                        "\xE9"
                        "crit " +
                            std::to_string(x) + "," + std::to_string(y));
        }
      }
    }
    if (c.texts == Texts::Longest) m.Tiles(c.columns - 1, c.rows - 1).Texts.Set(1, std::string(0xFFFF, 'L'));
    for (int j = 1; j <= 15; ++j) {
      m.SpawnNpcs[j] = j + c.columns;
      m.SpawnSettings[j].Bytes[j] = static_cast<uint8_t>(c.rows + j);
    }
    const std::string expected = LayoutImage(m);
    EXPECT_EQ(MapFileImage(m), expected);
    EXPECT_EQ(EncodeMapRecord(m), expected);
  }
  // The same through the save, into the file.
  SizeGameTables(SmallLimits());
  FillSampleMap(3);
  SaveMapToCache(3);
  EXPECT_EQ(ReadFile(CacheFile(3)), LayoutImage(Maps[3]));
}

// The save keeps its image for the next save of a map of the same size: a
// second save faults nothing of it in again. A change of the map size gives
// it back, and so does an image too large to keep resident.
TEST_F(MapCacheTest, ASaveAfterASaveFaultsNoLargeBufferInAgain) {
  struct Case {
    const char* name;
    int32_t side;         // tiles a side
    bool resizedBetween;  // the tables sized for another map size in between
    bool kept;
  };
  for (const Case& c : {Case{"the same size", 200, false, true}, Case{"another size in between", 200, true, false},
                        Case{"too large to keep", 320, false, false}}) {
    SCOPED_TRACE(c.name);
    GameLimits limits = SmallLimits();
    limits.MaxMapX = limits.MaxMapY = c.side - 1;
    SizeGameTables(SmallLimits());  // what an earlier case kept goes
    SizeGameTables(limits);
    auto fill = [&] {
      for (int32_t y = 0; y < c.side; ++y) {
        for (int32_t x = 0; x < c.side; ++x) Maps[1].Tiles(x, y).Ground = x * 7 + y;
      }
    };
    fill();
    // 88 bytes a tile without texts.
    const long pages = static_cast<long>(c.side) * c.side * 88 / getpagesize();
    const long first = FaultsDuring([] { SaveMapToCache(1); });
    if (c.resizedBetween) {
      SizeGameTables(SmallLimits());
      SizeGameTables(limits);
      fill();
    }
    const long second = FaultsDuring([] { SaveMapToCache(1); });
    EXPECT_GT(std::filesystem::file_size(CacheFile(1)), static_cast<std::uintmax_t>(pages) * getpagesize());
    // Without a kept buffer a save faults the image in.
    EXPECT_GE(first, pages / 2);
    if (c.kept) {
      EXPECT_LT(second, pages / 8);
    } else {
      EXPECT_GE(second, pages / 2);
    }
  }
}

TEST_F(MapCacheTest, LoadAllMapsReadsEveryCachedMap) {
  FillSampleMap(1);
  SaveMapToCache(1);
  std::filesystem::copy_file(CacheFile(1), CacheFile(3));
  WriteFile(CacheFile(2), "abime");
  SizeGameTables(SmallLimits());

  LoadAllMapsFromCache();

  EXPECT_EQ(GetLocalMapRevision(1), 0x01020304);
  EXPECT_EQ(GetLocalMapRevision(2), 0);
  EXPECT_EQ(GetLocalMapRevision(3), 0x01020304);
  EXPECT_EQ(Maps[3].Tiles(1, 0).Text1(), "Bienvenue");
}
