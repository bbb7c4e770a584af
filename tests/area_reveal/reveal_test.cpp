// Opening and closing covered areas: which tiles lose their upper pictures,
// when the map comes back from its cache file, and what a failing reload or
// a change of map does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "area_reveal/modAreaReveal.h"
#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "support/game_limits.h"

namespace {

// One character a tile in the pictures below.
uint8_t AttributeOf(char c) {
  switch (c) {
    case '#': return TileBlocked;
    case 'A': return TileCoverArea;
    case 'B': return TileCoverAreaBlocked;
    case 'D': return TileDoor;
    case 'd': return TileDoorAlt;
    case 'k': return TileCodeDoor;
    case 'W': return TileWarp;
    case 'C': return TileChest;
    case 'S': return TileSign;
    case 'G': return TileClassGate;
    default: return TileNone;
  }
}

using Cell = std::pair<int64_t, int64_t>;  // column, row

class RevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kavren-reveal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/Maps");
    platform::SetAppPath(folder_);
    AreaUncovered = false;
  }
  void TearDown() override {
    AreaUncovered = false;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Sizes the tables for a map of the picture's size and lays the picture
  // out on map `mapNum`: every tile carries all six upper pictures (its
  // number plus one, so none is 0) and a ground picture the reveal must not
  // touch. The local player is player 1, on that map at (x, y).
  void Lay(const std::vector<std::string>& rows, int32_t x, int32_t y, int32_t mapNum = 2, int32_t maps = 3) {
    SizeGameTables(testsupport::Limits({.players = 2,
                                        .items = 2,
                                        .npcs = 2,
                                        .shops = 2,
                                        .spells = 2,
                                        .maps = maps,
                                        .mapItems = 2,
                                        .lastX = static_cast<int32_t>(rows[0].size()) - 1,
                                        .lastY = static_cast<int32_t>(rows.size()) - 1,
                                        .level = 10}));
    Paint(mapNum, rows);
    LocalPlayerIndex = 1;
    SetPlayerName(1, "Arwen");
    SetPlayerMap(1, mapNum);
    SetPlayerTileX(1, x);
    SetPlayerTileY(1, y);
  }

  static void Paint(int32_t mapNum, const std::vector<std::string>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        TileRecord& t = Maps[mapNum].Tiles(static_cast<int64_t>(c), static_cast<int64_t>(r));
        const int32_t v = static_cast<int32_t>(r * 100 + c + 1);
        t.Attribute = AttributeOf(rows[r][c]);
        t.Over1 = t.Over2 = t.Over3 = t.Over1Alt = t.Over2Alt = t.Over3Alt = v;
        t.Ground = v;
      }
    }
  }

  // The picture of the map: 'x' where the six upper pictures are all 0,
  // '.' where all six are intact; anything half-cleared shows as '?'.
  static std::vector<std::string> Cleared(int32_t mapNum = 2) {
    std::vector<std::string> out;
    for (int64_t r = 0; r <= MaxMapY; ++r) {
      std::string line;
      for (int64_t c = 0; c <= MaxMapX; ++c) {
        const TileRecord& t = Maps[mapNum].Tiles(c, r);
        const int32_t v = static_cast<int32_t>(r * 100 + c + 1);
        const int32_t layers[6] = {t.Over1, t.Over2, t.Over3, t.Over1Alt, t.Over2Alt, t.Over3Alt};
        bool allZero = true, allKept = true;
        for (int32_t p : layers) {
          allZero = allZero && p == 0;
          allKept = allKept && p == v;
        }
        line += allZero ? 'x' : allKept ? '.' : '?';
      }
      out.push_back(line);
    }
    return out;
  }

  static std::vector<std::string> Untouched() {
    return std::vector<std::string>(static_cast<size_t>(MaxMapY + 1),
                                    std::string(static_cast<size_t>(MaxMapX + 1), '.'));
  }

  std::string CacheFile(int32_t mapNum) const { return folder_ + "/Maps/map" + std::to_string(mapNum) + ".zqm"; }

  std::string folder_;
};

// The example of five columns and five rows: walls around a roofed room of
// two rows, the door in the bottom wall, open ground below it.
const std::vector<std::string> kRoom = {
    "#####", "#AAA#", "#AAA#", "##D##", ".....",
};

TEST_F(RevealTest, StepUpFromTheDoorOpensTheRoomAndTheGroundBelow) {
  Lay(kRoom, 2, 3);
  UncoverArea(-1, 0);
  EXPECT_EQ(Cleared(), (std::vector<std::string>{
                           ".....",
                           ".xxx.",
                           ".xxx.",
                           ".....",
                           ".xxx.",
                       }));
  EXPECT_TRUE(AreaUncovered);
  // Only the upper pictures change.
  for (int64_t r = 0; r <= 4; ++r) {
    for (int64_t c = 0; c <= 4; ++c) {
      EXPECT_EQ(Maps[2].Tiles(c, r).Ground, r * 100 + c + 1);
      EXPECT_EQ(Maps[2].Tiles(c, r).Attribute, AttributeOf(kRoom[static_cast<size_t>(r)][static_cast<size_t>(c)]));
    }
  }
}

TEST_F(RevealTest, InATallerMapTheDownwardScanStopsAtTheDoor) {
  std::vector<std::string> rows = kRoom;
  rows.push_back(".....");
  rows.push_back(".....");
  Lay(rows, 2, 3);
  UncoverArea(-1, 0);
  EXPECT_EQ(Cleared(), (std::vector<std::string>{
                           ".....",
                           ".xxx.",
                           ".xxx.",
                           "..x..",
                           ".....",
                           ".....",
                           ".....",
                       }));
  EXPECT_TRUE(AreaUncovered);
}

struct ScanCase {
  const char* label;
  std::vector<std::string> rows;
  int32_t x, y, dy, dx;
  std::vector<std::string> cleared;
};

// The pass table's quirks, each on a grid that shows it.
TEST_F(RevealTest, ScansFollowThePassTable) {
  const std::vector<ScanCase> cases = {
      {"moving up, the downward scan skips row H-1 and ends on row H",
       {"#A#", "#.#", "#.#", "#.#", "#.#"},
       1,
       1,
       -1,
       0,
       {".x.", ".x.", ".x.", "...", ".x."}},
      {"moving down, the upward scan never reaches row 0; row H is looked at twice",
       {"#.#", "#.#", "#.#", "#A#", "#.#"},
       1,
       2,
       1,
       0,
       {"...", ".x.", ".x.", ".x.", ".x."}},
      {"moving left, the rightward scan skips column W-1 and ends on column W",
       {"#####", "A....", "#####"},
       1,
       1,
       0,
       -1,
       {".....", "xxx.x", "....."}},
      {"moving right, the leftward scan never reaches column 0",
       {"###", "..A", "###"},
       1,
       1,
       0,
       1,
       {"...", ".xx", "..."}},
      {"in the last column stepping left, the rightward scan looks at the player's own tile",
       {"###", "#AD", "###"},
       2,
       1,
       0,
       -1,
       {"...", ".xx", "..."}},
      {"in the last row stepping up, the downward scan looks at the player's own tile",
       {"#.#", "#A#", "#D#"},
       1,
       2,
       -1,
       0,
       {".x.", ".x.", ".x."}},
      {"an exit ends the scan cleared, a wall ends it kept; chests, signs and gates are crossed",
       {"#.....#", "..CSG..", "#AAAAAd", "#######"},
       3,
       3,
       -1,
       0,
       {".xxxxx.", ".xxxxx.", ".xxxxxx", "......."}},
      {"a warp and a code door are cleared and end the inner scans that meet them",
       {"#########", "#.W.A.k.#", "#.A.A.A.#", "#########"},
       4,
       3,
       -1,
       0,
       {".........", "..xxxxx..", ".xxxxxxx.", "........."}},
      {"a blocked area tile met by an outer scan starts inner scans too",
       {"##.#", "#AB#", "#.##", "####"},
       1,
       2,
       -1,
       0,
       {"..x.", ".xx.", "....", "...."}},
      {"outside the roof, ordinary tiles on the same lines are cleared as well",
       {".....", "..A..", "..#.."},
       2,
       2,
       -1,
       0,
       {"..x..", "xxxxx", "....."}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.label);
    AreaUncovered = false;
    Lay(c.rows, c.x, c.y);
    UncoverArea(c.dy, c.dx);
    EXPECT_EQ(Cleared(), c.cleared);
    EXPECT_TRUE(AreaUncovered);
  }
}

struct TargetCase {
  const char* label;
  bool uncoveredBefore;
  char target;
  bool testedPicture;  // a picture in Over1, Over2, Over2Alt or Over1Alt
  bool reloads;
  bool opens;
  bool uncoveredAfter;
};

// What one step attempt does, by the state and the target; the cache file
// holds the map as it was laid out, and the map in memory has had one
// tile's pictures changed by hand so a reload shows.
TEST_F(RevealTest, StateTable) {
  const std::vector<TargetCase> cases = {
      {"covered area, nothing open: opens", false, 'A', true, false, true, true},
      {"covered area, one open: closes it, opens nothing", true, 'A', true, true, false, false},
      {"area without a tested picture, nothing open: nothing", false, 'A', false, false, false, false},
      {"area without a tested picture, one open: nothing", true, 'A', false, false, false, true},
      {"blocked area tile, one open: closes it", true, 'B', true, true, false, false},
      {"plain tile, one open: closes it", true, '.', true, true, false, false},
      {"door, one open: closes it", true, 'D', true, true, false, false},
      {"plain tile, nothing open: nothing", false, '.', true, false, false, false},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> rows = {"#####", "#...#", "#.?.#", "#...#", "#####"};
    rows[2][2] = c.target;
    Lay(rows, 2, 3);
    SaveMapToCache(2);
    if (!c.testedPicture) {
      TileRecord& t = Maps[2].Tiles(2, 2);
      t.Over1 = t.Over2 = t.Over2Alt = 0;
      t.Over1Alt = -5;  // not above 0 either
    }
    Maps[2].Tiles(4, 4).Over1 = 777;  // shows whether the map was reloaded
    AreaUncovered = c.uncoveredBefore;

    UncoverArea(-1, 0);

    EXPECT_EQ(Maps[2].Tiles(4, 4).Over1 != 777, c.reloads);
    EXPECT_EQ(Maps[2].Tiles(2, 1).Over1 == 0, c.opens);
    EXPECT_EQ(AreaUncovered, c.uncoveredAfter);
  }
}

TEST_F(RevealTest, OnlyTheThirdPairOnTheTargetOpensNothing) {
  Lay({"###", "#A#", "#.#"}, 1, 2);
  TileRecord& t = Maps[2].Tiles(1, 1);
  t.Over1 = t.Over2 = t.Over1Alt = t.Over2Alt = 0;
  UncoverArea(-1, 0);
  EXPECT_FALSE(AreaUncovered);
  EXPECT_EQ(Maps[2].Tiles(1, 1).Over3, 102);
  EXPECT_EQ(Maps[2].Tiles(1, 2).Over1, 202);
}

TEST_F(RevealTest, OpenCloseReopenRoundTripsThroughTheCache) {
  Lay(kRoom, 2, 3);
  SaveMapToCache(2);
  UncoverArea(-1, 0);
  ASSERT_TRUE(AreaUncovered);
  // Walking on the opened area changes nothing: its tiles are cleared.
  SetPlayerTileY(1, 2);
  UncoverArea(-1, 0);
  EXPECT_TRUE(AreaUncovered);
  EXPECT_EQ(Cleared()[1], ".xxx.");
  // Back out through the door: the roof comes back.
  SetPlayerTileY(1, 2);
  UncoverArea(1, 0);
  EXPECT_FALSE(AreaUncovered);
  EXPECT_EQ(Cleared(), Untouched());
  // And opens again from the door.
  SetPlayerTileY(1, 3);
  UncoverArea(-1, 0);
  EXPECT_TRUE(AreaUncovered);
  EXPECT_EQ(Cleared()[1], ".xxx.");
}

TEST_F(RevealTest, AMissingCacheFileLeavesTheTilesClearedAndClosesTheArea) {
  Lay(kRoom, 2, 3);
  UncoverArea(-1, 0);
  ASSERT_TRUE(AreaUncovered);
  const std::vector<std::string> opened = Cleared();
  SetPlayerTileY(1, 2);
  UncoverArea(1, 0);  // towards the door
  EXPECT_FALSE(AreaUncovered);
  EXPECT_EQ(Cleared(), opened);
  // Steps towards the cleared tiles now change nothing.
  UncoverArea(-1, 0);
  EXPECT_FALSE(AreaUncovered);
  EXPECT_EQ(Cleared(), opened);
}

TEST_F(RevealTest, ADamagedCacheFileLeavesTheMapInMemoryAsItIs) {
  Lay(kRoom, 2, 3);
  SaveMapToCache(2);
  const std::string good = [&] {
    std::ifstream in(CacheFile(2), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  ASSERT_GT(good.size(), 200u);
  const std::vector<std::string> damages = {good.substr(0, good.size() / 2), std::string(good.size(), '\xFF')};
  for (const std::string& bytes : damages) {
    AreaUncovered = false;
    Paint(2, kRoom);
    UncoverArea(-1, 0);
    ASSERT_TRUE(AreaUncovered);
    Maps[2].Name = "En m\xE9moire";
    const std::vector<std::string> opened = Cleared();
    {
      std::ofstream out(CacheFile(2), std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    SetPlayerTileY(1, 2);
    UncoverArea(1, 0);
    SetPlayerTileY(1, 3);
    EXPECT_FALSE(AreaUncovered);
    EXPECT_EQ(Cleared(), opened);
    EXPECT_EQ(Maps[2].Name.View().substr(0, 10), "En m\xE9moire");
  }
}

// The area closes on the map the player is on by then: the map where it was
// opened keeps its cleared pictures, unless the player is back on it.
TEST_F(RevealTest, AfterAChangeOfMapTheRestoreReloadsTheMapThePlayerIsOn) {
  struct Case {
    const char* label;
    int32_t closingMap;  // where the player stands when the area closes
  };
  const Case cases[] = {{"on the other map", 1}, {"back on the map where it opened", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Lay(kRoom, 2, 3);
    Paint(1, {".....", ".....", ".....", ".....", "....."});
    SaveMapToCache(2);
    SaveMapToCache(1);
    UncoverArea(-1, 0);
    ASSERT_TRUE(AreaUncovered);
    const std::vector<std::string> opened = Cleared(2);
    // The player goes to map 1 (over an edge, say) with the area still open,
    // and maybe comes back.
    SetPlayerMap(1, 1);
    SetPlayerMap(1, c.closingMap);
    SetPlayerTileX(1, 2);
    SetPlayerTileY(1, 4);
    Maps[1].Tiles(0, 0).Over1 = 555;  // shows whether map 1 was reloaded
    UncoverArea(0, -1);               // towards a plain tile (1, 4) of either map
    EXPECT_FALSE(AreaUncovered);
    const bool onOtherMap = c.closingMap == 1;
    EXPECT_EQ(Maps[1].Tiles(0, 0).Over1, onOtherMap ? 1 : 555);
    EXPECT_EQ(Cleared(2), onOtherMap ? opened : Untouched());
  }
}

TEST_F(RevealTest, ATargetOutsideTheGridOrAnUnknownMapDoesNothing) {
  struct Case {
    const char* label;
    int32_t x, y, map, dy, dx;
  };
  const std::vector<Case> cases = {
      {"above row 0", 2, 0, 2, -1, 0},
      {"left of column 0", 0, 2, 2, 0, -1},
      {"below the last row", 2, 4, 2, 1, 0},
      {"right of the last column", 4, 2, 2, 0, 1},
      {"player far outside", 200, 200, 2, -1, 0},
      {"map 0", 2, 3, 0, -1, 0},
      {"map beyond the table", 2, 3, 7, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Lay(kRoom, 2, 3);
    SaveMapToCache(2);
    Maps[2].Tiles(0, 0).Over1 = 777;
    AreaUncovered = true;  // an open area would be restored by any real step
    SetPlayerTileX(1, c.x);
    SetPlayerTileY(1, c.y);
    SetPlayerMap(1, c.map);
    UncoverArea(c.dy, c.dx);
    EXPECT_TRUE(AreaUncovered);
    EXPECT_EQ(Maps[2].Tiles(0, 0).Over1, 777);
  }
  LocalPlayerIndex = 0;
  UncoverArea(-1, 0);
  EXPECT_TRUE(AreaUncovered);
}

// ---------------------------------------------------------------------------
// An independent model: every scan is first written out as the list of
// positions its passes look at, then the lists are walked.
// ---------------------------------------------------------------------------

struct Model {
  std::vector<std::vector<uint8_t>> attr;  // [row][column]
  int64_t w, h, x, y, dx, dy;

  // Positions of one scan, pass by pass.
  std::vector<Cell> Line(char dir, int64_t fixed) const {
    std::vector<Cell> out;
    if (dir == 'R') {
      for (int64_t i = 0; i < w - x; ++i) out.push_back({x + i + dx, fixed});
      if (x <= w) out.push_back({w, fixed});
    } else if (dir == 'L') {
      for (int64_t i = 0; i <= x; ++i) out.push_back({x - i + dx, fixed});
    } else if (dir == 'D') {
      for (int64_t i = 0; i < h - y; ++i) out.push_back({fixed, y + i + dy});
      if (y <= h) out.push_back({fixed, h});
    } else {
      for (int64_t i = 0; i <= y; ++i) out.push_back({fixed, y - i + dy});
    }
    return out;
  }
  bool Inside(const Cell& p) const { return p.first >= 0 && p.first <= w && p.second >= 0 && p.second <= h; }
  uint8_t At(const Cell& p) const { return attr[static_cast<size_t>(p.second)][static_cast<size_t>(p.first)]; }
  static bool IsArea(uint8_t a) { return a == 26 || a == 28; }
  static bool IsExit(uint8_t a) { return a == 15 || a == 23 || a == 2 || a == 5; }

  // Walks a line; area tiles are cleared (inner) or handed to `onArea` (outer).
  template <class OnArea>
  void Walk(const std::vector<Cell>& line, std::set<Cell>& cleared, OnArea onArea) const {
    for (const Cell& p : line) {
      if (!Inside(p)) continue;
      const uint8_t a = At(p);
      if (a == 1) return;
      if (IsExit(a)) {
        cleared.insert(p);
        return;
      }
      if (IsArea(a) && onArea(p)) continue;
      cleared.insert(p);
    }
  }

  std::set<Cell> Cleared() const {
    std::set<Cell> cleared;
    auto inner = [](const Cell&) { return false; };
    const int64_t col = x + dx, row = y + dy;
    auto vertical = [&](const Cell& p) {
      Walk(Line('R', p.second), cleared, inner);
      Walk(Line('L', p.second), cleared, inner);
      return true;
    };
    auto horizontal = [&](const Cell& p) {
      Walk(Line('D', p.first), cleared, inner);
      Walk(Line('U', p.first), cleared, inner);
      return true;
    };
    Walk(Line('D', col), cleared, vertical);
    Walk(Line('U', col), cleared, vertical);
    Walk(Line('R', row), cleared, horizontal);
    Walk(Line('L', row), cleared, horizontal);
    return cleared;
  }
};

TEST_F(RevealTest, RandomGridsMatchTheModelAndAlwaysClearTheTarget) {
  std::mt19937 rng(20261216);
  const char kinds[] = "....AAAAAB##DdkWCSG";
  const int64_t offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};  // dy, dx
  for (int round = 0; round < 400; ++round) {
    const int64_t w = std::uniform_int_distribution<int64_t>(1, 9)(rng);
    const int64_t h = std::uniform_int_distribution<int64_t>(1, 9)(rng);
    std::vector<std::string> rows(static_cast<size_t>(h + 1), std::string(static_cast<size_t>(w + 1), '.'));
    for (std::string& r : rows) {
      for (char& c : r) c = kinds[std::uniform_int_distribution<size_t>(0, sizeof kinds - 2)(rng)];
    }
    // A player inside the grid with a target inside it ("maxinfo" never
    // gives a map of one column or row: MaxMapX * MaxMapY counts cells).
    std::vector<std::pair<Cell, int>> choices;
    for (int64_t r = 0; r <= h; ++r) {
      for (int64_t c = 0; c <= w; ++c) {
        for (int o = 0; o < 4; ++o) {
          const int64_t tc = c + offsets[o][1], tr = r + offsets[o][0];
          if (tc >= 0 && tc <= w && tr >= 0 && tr <= h) choices.push_back({{c, r}, o});
        }
      }
    }
    const auto [player, o] = choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng)];
    const int64_t dy = offsets[o][0], dx = offsets[o][1];
    rows[static_cast<size_t>(player.second + dy)][static_cast<size_t>(player.first + dx)] = 'A';
    SCOPED_TRACE(::testing::Message() << "round " << round << " player (" << player.first << ", " << player.second
                                      << ") dy " << dy << " dx " << dx);

    AreaUncovered = false;
    Lay(rows, static_cast<int32_t>(player.first), static_cast<int32_t>(player.second));
    Model m{{}, w, h, player.first, player.second, dx, dy};
    for (const std::string& r : rows) {
      std::vector<uint8_t> line;
      for (char c : r) line.push_back(AttributeOf(c));
      m.attr.push_back(line);
    }
    UncoverArea(static_cast<int32_t>(dy), static_cast<int32_t>(dx));
    ASSERT_TRUE(AreaUncovered);

    const std::set<Cell> expected = m.Cleared();
    std::vector<std::string> want = Untouched();
    for (const Cell& p : expected) want[static_cast<size_t>(p.second)][static_cast<size_t>(p.first)] = 'x';
    const std::vector<std::string> got = Cleared();
    ASSERT_EQ(got, want);
    EXPECT_EQ(got[static_cast<size_t>(player.second + dy)][static_cast<size_t>(player.first + dx)], 'x');
  }
}

}  // namespace
