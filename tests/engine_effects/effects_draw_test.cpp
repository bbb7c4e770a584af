// World effects drawn into the back buffer: the night overlay combined by
// AND, rain, snow and the storm's flash, spell, blood and emoticon frames
// under the fake clock, and arrows with their range, blocked tiles, hits and
// the "arrowhit" report.
#include <cstdint>
#include <string>
#include <vector>

#include "effects_fixture.h"
#include "platform/clock.h"
#include "platform/pump.h"
#include "support/scripted_server.h"

namespace {

using effectstest::EffectsTest;
using effectstest::kArrowCells;
using effectstest::kBloodCells;
using effectstest::kEmoticonCells;
using effectstest::kGround;
using effectstest::kSpellCells;
using platform::Pixel;
using testsupport::CellColour;

// Consecutive equal values once.
std::vector<int32_t> Collapsed(const std::vector<int32_t>& v) {
  std::vector<int32_t> out;
  for (int32_t x : v) {
    if (out.empty() || out.back() != x) out.push_back(x);
  }
  return out;
}

std::vector<int32_t> Range(int32_t from, int32_t to) {
  std::vector<int32_t> r;
  for (int32_t i = from; i <= to; ++i) r.push_back(i);
  return r;
}

// Back-buffer pixels that are no longer the ground colour.
int64_t ChangedPixels() {
  int64_t n = 0;
  for (int32_t y = 0; y < BackBuffer.Height(); ++y) {
    for (int32_t x = 0; x < BackBuffer.Width(); ++x) n += BackBuffer.GetPixel(x, y) != kGround;
  }
  return n;
}

// ---------------------------------------------------------------------------
// Night
// ---------------------------------------------------------------------------

TEST_F(EffectsTest, LightCellsAreCombinedByAndAroundThePlayerUpToTheMapEdges) {
  platform::VbArray2<TileRecord>& tiles = Maps[1].Tiles;
  for (int32_t y = 0; y <= MaxMapY; ++y) {
    for (int32_t x = 0; x <= MaxMapX; ++x) tiles(x, y).Light = (x * 3 + y) % 40 == 0 ? 0 : (x * 3 + y) % 40;
  }
  struct Case {
    const char* where;
    int32_t playerX, playerY, originX, originY;
    int32_t fromX, toX, fromY, toY;  // tiles darkened
  };
  // A 960 x 768 screen shows 30 x 24 tiles; the overlay reaches one more
  // on each side, and is pushed back inside the map at its edges.
  const Case cases[] = {
      {"top left", 2, 3, 0, 0, 0, 31, 0, 25},
      {"bottom right", 38, 28, 8, 4, 9, 39, 5, 29},
      {"middle", 20, 14, 4, 2, 4, 36, 1, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ClearBackBuffer();
    AddPlayer(kLocal, "Lina", c.playerX, c.playerY);
    ViewOriginX = c.originX;
    ViewOriginY = c.originY;
    DrawLightOverlay();
    for (int32_t y = c.originY; y <= MaxMapY; ++y) {
      for (int32_t x = c.originX; x <= MaxMapX; ++x) {
        const int32_t px = (x - c.originX) * 32 + 32;
        const int32_t py = (y - c.originY) * 32 + 32;
        if (px + 31 >= BackBuffer.Width() || py + 31 >= BackBuffer.Height()) continue;
        const bool lit = x >= c.fromX && x <= c.toX && y >= c.fromY && y <= c.toY;
        const int32_t cell = tiles(x, y).Light > 0 ? tiles(x, y).Light : 31;
        const Pixel expected = lit ? (kGround & CellColour(cell)) : kGround;
        ASSERT_EQ(BackBuffer.GetPixel(px, py), expected) << x << "," << y;
        ASSERT_EQ(BackBuffer.GetPixel(px + 31, py + 31), expected) << x << "," << y;
      }
    }
  }
}

TEST_F(EffectsTest, LightOverlayNeedsTheOverlaySheet) {
  TileSheetLoaded[LastTileSheet] = 0;
  DrawLightOverlay();
  EXPECT_EQ(ChangedPixels(), 0);
}

// ---------------------------------------------------------------------------
// Weather
// ---------------------------------------------------------------------------

void SizeDrops(int32_t capacity) {
  WeatherDropCapacity = capacity;
  RainDrops.ReDim(1, capacity);
  SnowDrops.ReDim(1, capacity);
}

TEST_F(EffectsTest, RainFallsInItsColourAndStartsTheRamp) {
  SizeDrops(4);
  WeatherIntensity = 4;
  CurrentWeather = WeatherRain;
  RainDrops[1] = {100, 50, -1, 10};
  RainDrops[3] = {500, 955, -1, 10};            // about to leave the map
  RainDrops[4] = {700, 2'147'483'600, 0, 200};  // left long ago
  DrawWeather();
  EXPECT_EQ(RainDrops[1].X, 110);
  EXPECT_EQ(RainDrops[1].Y, 60);
  const Pixel blue = platform::MakePixel(0, 0, 200);
  EXPECT_EQ(BackBuffer.GetPixel(110, 60), blue);
  EXPECT_EQ(BackBuffer.GetPixel(119, 69), blue);
  EXPECT_EQ(BackBuffer.GetPixel(120, 70), kGround);
  EXPECT_EQ(BackBuffer.GetPixel(111, 60), kGround);
  // Drop 2 is empty (0, 0): it does not move and is not drawn.
  EXPECT_EQ(RainDrops[2].X, 0);
  EXPECT_EQ(RainDrops[3].Y, 965);
  EXPECT_EQ(RainDrops[3].Active, 0);
  // Out of the map and no longer falling: they stay where they are.
  DrawWeather();
  EXPECT_EQ(RainDrops[3].X, 510);
  EXPECT_EQ(RainDrops[3].Y, 965);
  EXPECT_EQ(RainDrops[4].Y, 2'147'483'600);

  // Drop 2 was not falling, so the rain ramp started once at 200 ms.
  FrmTobrel& f = frmTobrel();
  EXPECT_TRUE(f.tmrRainDrop.Enabled());
  EXPECT_EQ(f.tmrRainDrop.Interval(), 200);
  EXPECT_EQ(f.tmrRainDrop.Tag, "123");
  EXPECT_EQ(NextRainDrop, 1);
  EXPECT_FALSE(f.tmrSnowDrop.Enabled());

  // The weather stops: the drops falling go on, the next one is taken away
  // and the ramp will start again from 200 ms.
  CurrentWeather = WeatherNone;
  NextRainDrop = 2;
  RainDrops[2] = {300, 40, -1, 6};
  DrawWeather();
  EXPECT_EQ(RainDrops[2].X, 0);
  EXPECT_EQ(RainDrops[2].Active, 0);
  EXPECT_EQ(RainDrops[1].X, 130);
  EXPECT_EQ(f.tmrRainDrop.Tag, "");
}

TEST_F(EffectsTest, SnowFlakesAreTheOverlayCellFourteen) {
  SizeDrops(2);
  WeatherIntensity = 2;
  CurrentWeather = WeatherSnow;
  SnowDrops[1] = {200, 100, -1, 7};
  DrawWeather();
  EXPECT_EQ(SnowDrops[1].X, 207);
  EXPECT_EQ(CellAt(214, 114), 14);
  EXPECT_EQ(CellAt(245, 145), 14);
  EXPECT_EQ(BackBuffer.GetPixel(213, 114), kGround);
  EXPECT_EQ(BackBuffer.GetPixel(246, 145), kGround);
  EXPECT_TRUE(frmTobrel().tmrSnowDrop.Enabled());
  EXPECT_FALSE(frmTobrel().tmrRainDrop.Enabled());
  // Without the overlay sheet snow neither falls nor shows.
  TileSheetLoaded[LastTileSheet] = 0;
  ClearBackBuffer();
  DrawWeather();
  EXPECT_EQ(SnowDrops[1].X, 207);
  EXPECT_EQ(ChangedPixels(), 0);
}

// The seed whose first draw decides the flash as asked.
uint64_t SeedWhoseFirstDraw(bool flash) {
  for (uint64_t seed = 1;; ++seed) {
    platform::Randomize(seed);
    if ((static_cast<int32_t>(platform::Rnd() * 100) + 1 == 8) == flash) return seed;
  }
}

TEST_F(EffectsTest, StormFlashesWhenTheDrawIsEight) {
  CurrentWeather = WeatherStorm;
  for (bool flash : {false, true}) {
    SCOPED_TRACE(flash);
    ClearBackBuffer();
    platform::Randomize(SeedWhoseFirstDraw(flash));
    DrawWeather();
    const Pixel expected = flash ? platform::MakePixel(255, 255, 255) : kGround;
    EXPECT_EQ(BackBuffer.GetPixel(640, 480), expected);
    EXPECT_EQ(BackBuffer.GetPixel(1, 1), expected);
    EXPECT_EQ(BackBuffer.GetPixel(1278, 958), expected);
  }
}

TEST_F(EffectsTest, SpawnedDropsStartInTheTopOrLeftQuarter) {
  SizeDrops(500);
  platform::Randomize(11);
  for (int32_t i = 1; i <= 500; ++i) SpawnRainDrop(i);
  for (int32_t i = 1; i <= 500; ++i) SpawnSnowFlake(i);
  for (const auto* table : {&RainDrops, &SnowDrops}) {
    for (int32_t i = 1; i <= 500; ++i) {
      const WeatherDropRecord& d = (*table)[i];
      ASSERT_EQ(d.Active, -1);
      ASSERT_TRUE(d.X >= 1 && d.X <= 1280 && d.Y >= 1 && d.Y <= 960) << d.X << "," << d.Y;
      ASSERT_TRUE(d.X <= 320 || d.Y <= 240) << d.X << "," << d.Y;
      ASSERT_TRUE(d.Speed >= 6 && d.Speed <= 15) << int{d.Speed};
    }
  }
  // Indexes outside the tables are ignored.
  SpawnRainDrop(0);
  SpawnSnowFlake(501);
  ClearRainDrop(501);
  ClearRainDrop(3);
  EXPECT_EQ(RainDrops[3].X, 0);
  EXPECT_EQ(RainDrops[3].Active, 0);
}

// ---------------------------------------------------------------------------
// Spell and blood animations
// ---------------------------------------------------------------------------

TEST_F(EffectsTest, SpellPlaysItsRoundsThenFreesItsCell) {
  platform::FakeClock clock;
  Spells[1].AnimRow = 1;
  Spells[1].AnimInterval = 100;
  Spells[1].AnimFrames = 2;
  PlayerRecord& me = Players[kLocal];
  me.ActiveSpell = 1;
  me.SpellAnimCells[1] = {1, clock.Now(), 0, 0, kLocal, 0};
  me.SpellAnimRunning = 1;
  // The local player at (5, 5) stands at (192, 192); the frame is drawn 33
  // left of and 68 above it.
  std::vector<int32_t> drawn;
  for (int frame = 0; frame < 400 && (drawn.empty() || drawn.back() >= 0); ++frame) {
    ClearBackBuffer();
    DrawSpellAnimations(kLocal);
    const int32_t cell = CellAt(159 + 50, 124 + 50);
    drawn.push_back(cell < 0 ? -1 : cell - kSpellCells - 12);
    if (cell >= 0) {
      EXPECT_EQ(CellAt(159, 124), cell);
      EXPECT_EQ(CellAt(159 + 92, 124 + 96), cell);
      EXPECT_EQ(BackBuffer.GetPixel(158, 124), kGround);
    }
    clock.Advance(30);
  }
  std::vector<int32_t> expected = Range(0, 11);
  for (int32_t f : Range(0, 11)) expected.push_back(f);
  expected.push_back(0);
  expected.push_back(-1);
  EXPECT_EQ(Collapsed(drawn), expected);
  // Frame 11 ends each round in a single drawing.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 11), 2);
  EXPECT_EQ(me.SpellAnimCells[1].Active, 0);
  EXPECT_EQ(me.SpellAnimRunning, 0);
}

TEST_F(EffectsTest, SpellCellsAreDrawnOverTheirTargetsWithTheCastersSpell) {
  platform::FakeClock clock;
  AddPlayer(3, "Bo", 7, 6);
  MapNpcs[4].NpcNum = 2;
  MapNpcs[4].TileX = 12;
  MapNpcs[4].TileY = 9;
  MapNpcs[4].XOffset = -8;
  Spells[2].AnimRow = 2;
  Spells[2].AnimInterval = 1000;
  Spells[2].AnimFrames = 1;
  PlayerRecord& caster = Players[3];
  caster.ActiveSpell = 2;
  // Cells far apart in the pool: the walk meets both.
  caster.SpellAnimCells[1] = {1, clock.Now(), 3, 0, 4, 1};
  caster.SpellAnimCells[900] = {1, clock.Now(), 5, 0, kLocal, 0};
  caster.SpellAnimRunning = 2;
  DrawSpellAnimations(3);
  // NPC at (12, 9) moved 8 pixels left: corner (408, 320).
  EXPECT_EQ(CellAt(408 - 33 + 1, 320 - 68 + 1), kSpellCells + 24 + 3);
  EXPECT_EQ(CellAt(192 - 33 + 1, 192 - 68 + 1), kSpellCells + 24 + 5);
  EXPECT_EQ(caster.SpellAnimRunning, 2);
  // A spell outside the table draws nothing and keeps the cells.
  caster.ActiveSpell = 4;
  ClearBackBuffer();
  DrawSpellAnimations(3);
  EXPECT_EQ(ChangedPixels(), 0);
  EXPECT_EQ(caster.SpellAnimCells[900].Active, 1);
}

TEST_F(EffectsTest, TargetsOutsideTheirTablesEndTheirAnimation) {
  platform::FakeClock clock;
  Spells[1].AnimInterval = 50;
  Spells[1].AnimFrames = 3;
  struct Case {
    int32_t kind, target;
    bool ends;
  };
  // A player target of 0 or less is not outside the table: it draws
  // nothing and runs its course.
  const Case cases[] = {{1, 99, true},   {1, 0, true}, {1, 16, true}, {1, -3, true},
                        {0, 5000, true}, {0, 6, true}, {0, 0, false}, {0, -7, false}};
  for (const Case& c : cases) {
    const bool ends = c.ends;
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.target));
    ClearBackBuffer();
    PlayerRecord& me = Players[kLocal];
    me.ActiveSpell = 1;
    me.SpellAnimCells[1] = {1, clock.Now(), 0, 0, c.target, c.kind};
    me.SpellAnimRunning = 1;
    me.BloodAnim = {1, clock.Now(), 0, 1, c.target, c.kind};
    DrawSpellAnimations(kLocal);
    DrawBloodAnimation(kLocal, 32, 32, 40);
    EXPECT_EQ(ChangedPixels(), 0);
    EXPECT_EQ(me.SpellAnimCells[1].Active, ends ? 0 : 1);
    EXPECT_EQ(me.SpellAnimRunning, ends ? 0 : 1);
    EXPECT_EQ(me.BloodAnim.Active, ends ? 0 : 1);
  }
}

TEST_F(EffectsTest, BloodShowsTwelveFramesOfItsRowOverTheTarget) {
  platform::FakeClock clock;
  AddPlayer(3, "Bo", 7, 6);
  Players[4].BloodAnim = {1, clock.Now(), 0, 2, 3, 0};
  std::vector<int32_t> drawn;
  for (int frame = 0; frame < 100 && (drawn.empty() || drawn.back() >= 0); ++frame) {
    ClearBackBuffer();
    DrawBloodAnimation(4, 32, 32, 40);
    // Player 3 at (7, 6): corner (256, 224).
    const int32_t cell = CellAt(256 + 5, 224 + 5);
    drawn.push_back(cell < 0 ? -1 : cell - kBloodCells - 24);
    clock.Advance(30);
  }
  std::vector<int32_t> expected = Range(0, 11);
  expected.push_back(-1);
  EXPECT_EQ(Collapsed(drawn), expected);
  // Each frame lasts at least 40 ms (two 30 ms frames); the last is drawn once.
  for (int32_t f = 0; f <= 10; ++f) EXPECT_GE(std::count(drawn.begin(), drawn.end(), f), 2) << f;
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 11), 1);
  EXPECT_EQ(Players[4].BloodAnim.Active, 0);
  EXPECT_EQ(Players[4].BloodAnim.Frame, 0);
}

// ---------------------------------------------------------------------------
// Emoticons
// ---------------------------------------------------------------------------

TEST_F(EffectsTest, EmoticonFramesRunOutAfter1300Ms) {
  platform::FakeClock clock;
  AddPlayer(3, "Bo", 7, 6);
  PlayerRecord& bo = Players[3];
  bo.EmoticonNum = 1;
  bo.EmoticonTick = clock.Now();
  // 16 right of and 32 above the tile corner (256, 224).
  struct Step {
    int64_t at;
    int32_t frame;  // -1: nothing drawn
  };
  const Step steps[] = {{0, 0},     {107, 0},   {108, 1},   {215, 1},   {216, 2},   {1187, 10},
                        {1188, 11}, {1295, 11}, {1297, 11}, {1299, 11}, {1300, -1}, {5000, -1}};
  int64_t now = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    clock.Advance(s.at - now);
    now = s.at;
    ClearBackBuffer();
    DrawEmoticon(3);
    const int32_t cell = CellAt(272 + 3, 192 + 3);
    EXPECT_EQ(cell < 0 ? -1 : cell - kEmoticonCells - 12, s.frame);
  }
  EXPECT_EQ(bo.EmoticonNum, 1);
}

// The room above the tile counts the view margin: on a map taller than the
// view (margin 32) a player on row 0, or stepping into or out of it, shows
// his emoticon in the margin; without a margin there is no room on row 0.
TEST_F(EffectsTest, EmoticonsNeedRoomAboveTheTileMarginIncluded) {
  platform::FakeClock clock;
  struct Case {
    const char* what;
    int32_t margin, row, yOffset;
    bool shown;
  };
  const Case cases[] = {
      {"row 0, margin", 32, 0, 0, true},
      {"stepping down out of row 0, margin", 32, 1, -20, true},
      {"stepping up into row 0, margin", 32, 0, 12, true},
      {"row 0, no margin", 0, 0, 0, false},
      {"stepping up into row 0, no margin", 0, 0, 12, false},
      {"stepping down out of row 0, no margin", 0, 1, -20, false},
      {"row 1, no margin", 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    for (const int32_t n : {3, kLocal}) {
      SCOPED_TRACE(std::string(c.what) + (n == kLocal ? ", local player" : ", other player"));
      ViewMarginX = ViewMarginY = c.margin;
      AddPlayer(n, n == kLocal ? "Lina" : "Bo", 4, c.row);
      Players[n].YOffset = c.yOffset;
      if (n == kLocal) LocalScreenY = c.row * 32 + c.yOffset;
      Players[n].EmoticonNum = 0;
      Players[n].EmoticonTick = clock.Now();
      ClearBackBuffer();
      DrawEmoticon(n);
      const int32_t top = c.row * 32 + c.yOffset + c.margin - 32;
      if (c.shown) {
        EXPECT_EQ(CellAt(4 * 32 + c.margin + 16 + 3, top + 3), kEmoticonCells);
      } else {
        EXPECT_EQ(ChangedPixels(), 0);
      }
      Players[n].EmoticonNum = -1;
      SetPlayerMap(n, 0);
    }
  }
  // No emoticon set: nothing, wherever the player stands.
  ViewMarginX = ViewMarginY = 32;
  AddPlayer(3, "Bo", 7, 6);
  ClearBackBuffer();
  DrawEmoticon(3);
  EXPECT_EQ(ChangedPixels(), 0);
}

// ---------------------------------------------------------------------------
// Arrows
// ---------------------------------------------------------------------------

class ArrowTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    ArrowKinds[4].Range = 5;
    ArrowKinds[4].Picture = 2;
    ArrowKinds[7].Range = 20;
    ArrowKinds[7].Picture = 1;
    AddPlayer(3, "Bo", 10, 10);
  }
  // A flight of shooter n from tile (x, y) with a heading.
  static ArrowFlightRecord& Shoot(int32_t n, int32_t kind, int32_t x, int32_t y, uint8_t heading, int64_t now) {
    ArrowFlightRecord& f = Players[n].Arrows[1];
    f = ArrowFlightRecord{1, kind, ArrowKinds[kind].Picture, now, 0, 0, x, y, heading};
    return f;
  }
};

TEST_F(ArrowTest, FlightsMoveTenPixelsEvery30MsInTheirHeading) {
  platform::FakeClock clock;
  struct Case {
    uint8_t heading;
    int32_t dx, dy;
  };
  const Case cases[] = {{0, 0, 1}, {1, 0, -1}, {2, 1, 0}, {3, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.heading});
    Shoot(3, 7, 15, 15, c.heading, clock.Now());
    for (int i = 0; i < 3; ++i) {
      clock.Advance(31);
      ClearBackBuffer();
      DrawArrows(3);
    }
    const ArrowFlightRecord& f = Players[3].Arrows[1];
    EXPECT_EQ(f.TravelX, 30);
    EXPECT_EQ(f.TravelY, 30);
    // Drawn 30 pixels along, in the heading's column of picture row 1.
    const int32_t x = 15 * 32 + 32 + c.dx * 30;
    const int32_t y = 15 * 32 + 32 + c.dy * 30;
    EXPECT_EQ(CellAt(x, y), kArrowCells + 4 + c.heading);
    EXPECT_EQ(CellAt(x + 31, y + 31), kArrowCells + 4 + c.heading);
    // Within 30 ms it does not move.
    clock.Advance(30);
    DrawArrows(3);
    EXPECT_EQ(f.TravelX, 30);
  }
}

TEST_F(ArrowTest, FlightEndsAtTheEndOfItsRange) {
  platform::FakeClock clock;
  // Range 5 shot down from row 10 starts on row 11 and ends on reaching
  // row 15 (row > 11 + 5 - 2).
  const ArrowFlightRecord& f = Shoot(3, 4, 10, 11, 0, clock.Now());
  int32_t lastRowFlying = 0;
  for (int i = 0; i < 40 && f.Active; ++i) {
    clock.Advance(31);
    DrawArrows(3);
    if (f.Active) lastRowFlying = 11 + f.TravelY / 32;
  }
  EXPECT_EQ(f.Active, 0);
  EXPECT_EQ(lastRowFlying, 14);
  EXPECT_EQ(11 + f.TravelY / 32, 15);
  // Off the map it is not drawn but still ends after its range.
  ClearBackBuffer();
  const ArrowFlightRecord& out = Shoot(3, 4, -1, 3, 3, clock.Now());
  for (int i = 0; i < 40 && out.Active; ++i) {
    clock.Advance(31);
    DrawArrows(3);
  }
  EXPECT_EQ(out.Active, 0);
  EXPECT_EQ(ChangedPixels(), 0);
}

TEST_F(ArrowTest, BlockedTilesAndPlayersStopFlightsOthersPass) {
  platform::FakeClock clock;
  struct Case {
    const char* what;
    int32_t blockedRow;  // 0: none
    int32_t playerRow;   // player 4 on column 12; 0: none
    int32_t playerMap;
    int32_t stopsOnRow;  // 0: flies to its range (row 30 > 11 + 20 - 2)
  };
  const Case cases[] = {
      {"blocked tile", 15, 0, 1, 15},
      {"player of this map", 0, 17, 1, 17},
      {"player of another map", 0, 17, 2, 30},
      {"nothing", 0, 0, 1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t y = 0; y <= MaxMapY; ++y) Maps[1].Tiles(12, y).Attribute = TileNone;
    if (c.blockedRow > 0) Maps[1].Tiles(12, c.blockedRow).Attribute = TileBlocked;
    SetPlayerName(4, "");
    if (c.playerRow > 0) {
      AddPlayer(4, "Cy", 12, c.playerRow);
      SetPlayerMap(4, c.playerMap);
    }
    const ArrowFlightRecord& f = Shoot(3, 7, 12, 11, 0, clock.Now());
    for (int i = 0; i < 200 && f.Active; ++i) {
      clock.Advance(31);
      DrawArrows(3);
    }
    EXPECT_EQ(f.Active, 0);
    EXPECT_EQ(11 + f.TravelY / 32, c.stopsOnRow);
  }
}

TEST_F(ArrowTest, UnknownKindEndsTheFlight) {
  platform::FakeClock clock;
  ArrowFlightRecord& f = Shoot(3, 7, 12, 11, 0, clock.Now());
  f.Kind = 101;
  DrawArrows(3);
  EXPECT_EQ(f.Active, 0);
  EXPECT_EQ(ChangedPixels(), 0);
}

class ArrowHitTest : public ArrowTest {
 protected:
  void SetUp() override {
    ArrowTest::SetUp();
    frmTobrel().Socket.RemoteHost = testsupport::ScriptedServer::kHost;
    frmTobrel().Socket.RemotePort = server.Port();
    ASSERT_TRUE(OpenConnection());
    ASSERT_TRUE(server.WaitForClient());
  }
  testsupport::ScriptedServer server;
};

TEST_F(ArrowHitTest, LocalArrowsReportTheirHits) {
  platform::FakeClock clock;
  MapNpcs[3].NpcNum = 2;
  MapNpcs[3].TileX = 7;
  MapNpcs[3].TileY = 9;
  AddPlayer(4, "Cy", 9, 2);
  struct Case {
    const char* what;
    int32_t x, y;
    uint8_t heading;
    std::string bytes;
  };
  const Case cases[] = {
      {"map NPC slot 3", 6, 9, 2,
       std::string("arrowhit\0"
                   "1\0"
                   "3\0"
                   "7\0"
                   "9\0"
                   "7\0"
                   "9\0"
                   "0\0\xED",
                   24)},
      {"player 4", 9, 4, 1,
       std::string("arrowhit\0"
                   "0\0"
                   "4\0"
                   "9\0"
                   "2\0"
                   "9\0"
                   "2\0"
                   "0\0\xED",
                   24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArrowFlightRecord& f = Shoot(kLocal, 7, c.x, c.y, c.heading, clock.Now());
    for (int i = 0; i < 100 && f.Active; ++i) {
      clock.Advance(31);
      DrawArrows(kLocal);
    }
    EXPECT_EQ(f.Active, 0);
    EXPECT_TRUE(server.ExpectBytes(c.bytes));
  }
  // Another player's arrow hitting the NPC ends there and reports nothing.
  const ArrowFlightRecord& theirs = Shoot(3, 7, 6, 9, 2, clock.Now());
  for (int i = 0; i < 100 && theirs.Active; ++i) {
    clock.Advance(31);
    DrawArrows(3);
  }
  EXPECT_EQ(6 + theirs.TravelX / 32, 7);
  EXPECT_TRUE(server.ExpectNothing(100));
}

TEST_F(ArrowHitTest, ShooterStandingOnHisOwnFlightIsNotHit) {
  platform::FakeClock clock;
  // A direction the client does not know starts the flight on his tile.
  const ArrowFlightRecord& f = Shoot(kLocal, 7, 5, 5, 0, clock.Now());
  for (int i = 0; i < 5; ++i) {
    clock.Advance(10);
    DrawArrows(kLocal);
  }
  EXPECT_EQ(f.Active, 1);
  EXPECT_TRUE(server.ExpectNothing(100));
}

// The report lets packets run: a "maxinfo" handled then re-creates every
// table with one player, so the shooter's flights are gone when the send
// returns.
TEST_F(ArrowHitTest, TablesRecreatedDuringTheReport) {
  platform::FakeClock clock;
  MapNpcs[3].NpcNum = 2;
  MapNpcs[3].TileX = 6;
  MapNpcs[3].TileY = 5;
  Shoot(kLocal, 7, 5, 5, 2, clock.Now());
  Players[kLocal].Arrows[2] = Players[kLocal].Arrows[1];
  // Three steps of 10 pixels: still over the shooter's own tile.
  for (int i = 0; i < 3; ++i) {
    clock.Advance(31);
    DrawArrows(kLocal);
  }
  ASSERT_TRUE(server.ExpectNothing(50));
  // The bytes wait in the socket until the report lets messages run (the
  // client is not pumped meanwhile).
  server.Gate();
  server.SendPacket("maxinfo", {"Autre", "1", "1", "1", "1", "1", "1", "1", "9", "9", "0", "99", "1", "1"});
  ASSERT_TRUE(server.OpenGateAndDeliver());
  clock.Advance(31);
  DrawArrows(kLocal);
  EXPECT_TRUE(
      server.ExpectBytes(std::string("arrowhit\0"
                                     "1\0"
                                     "3\0"
                                     "6\0"
                                     "5\0"
                                     "6\0"
                                     "5\0"
                                     "0\0\xED",
                                     24)));
  EXPECT_EQ(MaxPlayers, 1);
  EXPECT_EQ(Players.UBound(), 1);
  EXPECT_TRUE(endCodes.empty());
  // The next frame finds no such shooter.
  DrawArrows(kLocal);
}

}  // namespace
