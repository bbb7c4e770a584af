// One frame: the camera, the tile layers and items traced pixel by pixel to
// their sheets and cells, the order of the world's drawing calls, and the
// text pass with its display options.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modMapDraw.h"
#include "game_fixture.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "windows/frmTobrel.h"

using testsupport::CellColour;

namespace {

class FrameTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    clock.emplace(5'000'000);
  }
  // One whole frame as the loop draws it while playing.
  void DrawFrame() {
    ComposeWorldFrame();
    ComposeOverlayAndCopy();
  }
  // The bounding box of the pixels of one colour in a region of BackBuffer.
  platform::Rect ColourBox(platform::Pixel colour, const platform::Rect& area) {
    platform::Rect box{area.Right, area.Bottom, area.Left, area.Top};
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
      for (int32_t x = area.Left; x < area.Right; ++x) {
        if (BackBuffer.GetPixel(x, y) != colour) continue;
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
    }
    return box;
  }
};

// --- Camera ----------------------------------------------------------------------------

TEST_F(FrameTest, ViewSizeOfTheDesignedScreen) {
  const ViewSize v = ViewSizeOf(960, 768);
  EXPECT_EQ(v.HalfX, 14);
  EXPECT_EQ(v.RestX, 15);
  EXPECT_EQ(v.HalfY, 11);
  EXPECT_EQ(v.RestY, 12);
}

TEST_F(FrameTest, CameraFollowsThePlayerAndStopsAtTheEdges) {
  struct Axis {
    int32_t origin, scroll, local, margin;
  };
  struct Case {
    const char* name;
    int32_t maxX, maxY, tx, ty, ox, oy;
    uint8_t dir;
    Axis x, y;
  };
  // The 960 x 768 screen: half 14 / rest 15 across, 11 / 12 down.
  const std::vector<Case> cases = {
      {"map narrower and lower than the view", 29, 23, 5, 7, 4, -6, DirDown, {0, 0, 164, 0}, {0, 0, 218, 0}},
      {"following in the middle", 99, 99, 50, 40, -8, 12, DirLeft, {36, -8, 448, 32}, {29, 12, 352, 32}},
      {"left and top edges, one short of half", 99, 99, 13, 10, 9, 9, DirRight, {0, 0, 425, 32}, {0, 0, 329, 32}},
      {"stepping left into the half column", 99, 99, 14, 11, 20, 0, DirLeft, {0, 20, 448, 32}, {0, 0, 352, 32}},
      {"stepping up into the half row", 99, 99, 14, 11, 0, 20, DirUp, {0, 0, 448, 32}, {0, 20, 352, 32}},
      {"standing on the half column facing right", 99, 99, 14, 11, -20, 0, DirRight, {0, 0, 428, 32}, {0, 0, 352, 32}},
      {"stepping right onto the last following column",
       99,
       99,
       84,
       87,
       -10,
       0,
       DirRight,
       {70, -10, 448, 32},
       {76, 0, 352, 32}},
      {"stepping down onto the last following row",
       99,
       99,
       50,
       87,
       0,
       -10,
       DirDown,
       {36, 0, 448, 32},
       {76, -10, 352, 32}},
      {"near the right and bottom edges", 99, 99, 90, 95, 5, -3, DirUp, {70, 0, 645, 32}, {76, 0, 605, 32}},
      {"a map exactly as wide as the view", 30, 24, 15, 12, 0, 0, DirDown, {1, 0, 448, 32}, {1, 0, 352, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaxMapX = c.maxX;
    MaxMapY = c.maxY;
    PlayerRecord& me = Players[kLocal];
    me.TileX = static_cast<uint8_t>(c.tx);
    me.TileY = static_cast<uint8_t>(c.ty);
    me.XOffset = static_cast<int16_t>(c.ox);
    me.YOffset = static_cast<int16_t>(c.oy);
    me.Direction = c.dir;
    UpdateCamera(ViewSizeOf(960, 768));
    EXPECT_EQ(ViewOriginX, c.x.origin);
    EXPECT_EQ(ViewScrollX, c.x.scroll);
    EXPECT_EQ(LocalScreenX, c.x.local);
    EXPECT_EQ(ViewMarginX, c.x.margin);
    EXPECT_EQ(ViewOriginY, c.y.origin);
    EXPECT_EQ(ViewScrollY, c.y.scroll);
    EXPECT_EQ(LocalScreenY, c.y.local);
    EXPECT_EQ(ViewMarginY, c.y.margin);
  }
}

// --- Tiles and items, pixel by pixel -------------------------------------------------------

// The fixture's screen is 8 x 6 tiles (half 3 / rest 4 across, 2 / 3 down);
// the player stands at (6, 5) of the 12 x 10 map, so the view starts at tile
// (3, 3) and tile (x, y) fills the screen square ((x - 3) * 32, (y - 3) * 32).
int32_t TileScreenX(int32_t x) { return (x - 3) * 32; }
int32_t TileScreenY(int32_t y) { return (y - 3) * 32; }

TEST_F(FrameTest, GoldenFrameOfTheFixtureMap) {
  MapRecord& map = Maps[1];
  auto tile = [&](int32_t x, int32_t y) -> TileRecord& { return map.Tiles(x, y); };
  // (4, 3): first lower layer on sheet 1.
  tile(4, 3).Under1 = 5;
  tile(4, 3).Under1Sheet = 1;
  // (5, 3): an open door hides its first lower layer.
  tile(5, 3).Under1 = 5;
  tile(5, 3).Under1Sheet = 1;
  TileOpenFlags(5, 3) = 1;
  // (6, 3): the second layer's sheet failed to load: the third is not drawn.
  tile(6, 3).Under1 = 6;
  tile(6, 3).Under1Sheet = 1;
  tile(6, 3).Under2 = 7;
  tile(6, 3).Under2Sheet = 2;
  tile(6, 3).Under3 = 8;
  tile(6, 3).Under3Sheet = 3;
  TileSheetLoaded[2] = 0;
  // (7, 3): a sheet number beyond the last sheet skips that layer only.
  tile(7, 3).Under2 = 7;
  tile(7, 3).Under2Sheet = 9;
  tile(7, 3).Under3 = 9;
  tile(7, 3).Under3Sheet = 3;
  // (8, 3): an item; (9, 3): an item under an upper layer.
  MapItems[1] = MapItemRecord{4, 1, 0, 8, 3};
  MapItems[2] = MapItemRecord{5, 1, 0, 9, 3};
  MapItems[3] = MapItemRecord{99, 1, 0, 10, 3};  // not in the item table: nothing
  Items[4].Picture = 7;
  Items[5].Picture = 11;
  tile(9, 3).Over1 = 20;
  tile(9, 3).Over1Sheet = 1;
  // (3, 4): an upper layer over every lower one; (4, 4): the upper layers in
  // order, the last one on top.
  tile(3, 4).Under3 = 30;
  tile(3, 4).Under3Sheet = 0;
  tile(3, 4).Over2 = 31;
  tile(3, 4).Over2Sheet = 3;
  tile(4, 4).Over1 = 32;
  tile(4, 4).Over1Sheet = 1;
  tile(4, 4).Over3 = 33;
  tile(4, 4).Over3Sheet = 2;  // sheet 2 not loaded: the tile stops before it
  tile(5, 4).Over1 = 34;
  tile(5, 4).Over1Sheet = 1;
  tile(5, 4).Over3 = 35;
  tile(5, 4).Over3Sheet = 3;
  // (6, 4) animated: plain 40, alternate 41; (7, 4) upper layer without an
  // alternate; (8, 4) an open door whose first layer has an alternate.
  tile(6, 4).Under1 = 40;
  tile(6, 4).Under1Sheet = 1;
  tile(6, 4).Under1Alt = 41;
  tile(6, 4).Under1AltSheet = 3;
  tile(7, 4).Over1 = 42;
  tile(7, 4).Over1Sheet = 1;
  tile(8, 4).Under1 = 43;
  tile(8, 4).Under1Sheet = 1;
  tile(8, 4).Under1Alt = 44;
  tile(8, 4).Under1AltSheet = 1;
  TileOpenFlags(8, 4) = 1;
  // (9, 4): a ground sheet that is missing: the whole tile is left alone.
  tile(9, 4).GroundSheet = 2;
  tile(9, 4).Under1 = 45;
  tile(9, 4).Under1Sheet = 1;

  auto ground = [](int32_t x, int32_t y) { return kTileBase(0) + (x + 12 * y) % 112; };
  struct Expect {
    int32_t x, y, phase0, phase1;
  };
  const std::vector<Expect> expected = {
      {3, 3, ground(3, 3), ground(3, 3)},
      {4, 3, kTileBase(1) + 5, kTileBase(1) + 5},
      {5, 3, ground(5, 3), ground(5, 3)},
      {6, 3, kTileBase(1) + 6, kTileBase(1) + 6},
      {7, 3, kTileBase(3) + 9, kTileBase(3) + 9},
      {8, 3, kItemBase + 7, kItemBase + 7},
      {9, 3, kTileBase(1) + 20, kTileBase(1) + 20},
      {10, 3, ground(10, 3), ground(10, 3)},
      {3, 4, kTileBase(3) + 31, kTileBase(3) + 31},
      {4, 4, kTileBase(1) + 32, kTileBase(1) + 32},
      {5, 4, kTileBase(3) + 35, kTileBase(3) + 35},
      {6, 4, kTileBase(1) + 40, kTileBase(3) + 41},
      {7, 4, kTileBase(1) + 42, kTileBase(1) + 42},
      {8, 4, ground(8, 4), kTileBase(1) + 44},
      {9, 4, -1, -1},  // never drawn: the black of the fresh back buffer
  };
  for (uint8_t phase : {0, 1}) {
    SCOPED_TRACE(phase == 0 ? "phase 0" : "phase 1");
    TileAnimPhase = phase;
    BackBuffer.Fill(platform::Color(0, 0, 0));
    DrawFrame();
    for (const Expect& e : expected) {
      for (auto [dx, dy] : {std::pair{1, 1}, std::pair{16, 16}, std::pair{30, 30}}) {
        EXPECT_EQ(ScreenCell(TileScreenX(e.x) + dx, TileScreenY(e.y) + dy), phase == 0 ? e.phase0 : e.phase1)
            << "tile " << e.x << "," << e.y;
      }
    }
    // Every other visible tile shows its ground, but for the player's own.
    for (int32_t y = 5; y <= 8; ++y) {
      for (int32_t x = 3; x <= 10; ++x) {
        if (x == 6 && y == 5) continue;
        EXPECT_EQ(ScreenCell(TileScreenX(x) + 5, TileScreenY(y) + 5), ground(x, y));
      }
    }
  }
}

TEST_F(FrameTest, SpriteTileStandsHalfATileAboveItsTile) {
  // Row 2 of the sprite sheet, column 3 (facing down, frame 0): cell 2 * 12 + 3.
  const int32_t decor = kSpriteBase + 27;
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "map no taller than the view" : "scrolling map");
    if (narrow) {
      // A 256 x 384 screen shows 12 rows: the 10-row map gets no margin.
      frmTobrel().picScreen.Move(0, 0, 256, 384);
    }
    TileRecord& t = Maps[1].Tiles(5, 6);
    t.Attribute = TileSpriteDecor;
    t.Value1 = 2;
    BackBuffer.Fill(platform::Color(0, 0, 0));
    DrawFrame();
    EXPECT_EQ(ViewMarginY, narrow ? 0 : 32);
    const int32_t left = static_cast<int32_t>(PlacedX(5 * 32));
    const int32_t top = static_cast<int32_t>(PlacedY(6 * 32));
    // Upper half from 16 pixels above the tile, lower half in the tile's
    // upper half; the tile's lower half keeps its ground.
    EXPECT_EQ(BackCell(left + 5, top - 16), decor);
    EXPECT_EQ(BackCell(left + 5, top - 1), decor);
    EXPECT_EQ(BackCell(left + 5, top), decor);
    EXPECT_EQ(BackCell(left + 5, top + 15), decor);
    EXPECT_EQ(BackCell(left + 5, top + 16), kTileBase(0) + (5 + 12 * 6) % 112);
    EXPECT_EQ(BackCell(left + 5, top - 17), kTileBase(0) + (5 + 12 * 5) % 112);
  }
}

TEST_F(FrameTest, OverlayCellAndLevelUpPicture) {
  UpdateCamera(CurrentViewSize());
  BackBuffer.Fill(platform::Color(0, 0, 0));
  DrawOverlayCell(4 * 32 + 3, 5 * 32 + 2, 16);
  EXPECT_EQ(BackCell(static_cast<int32_t>(PlacedX(4 * 32 + 3)), static_cast<int32_t>(PlacedY(5 * 32 + 2))),
            kTileBase(3) + 16);
  TileSheetLoaded[3] = 0;
  BackBuffer.Fill(platform::Color(0, 0, 0));
  DrawOverlayCell(4 * 32, 5 * 32, 16);
  EXPECT_EQ(BackBuffer.GetPixel(static_cast<int32_t>(PlacedX(4 * 32)) + 5, static_cast<int32_t>(PlacedY(5 * 32)) + 5),
            0u);
}

TEST_F(FrameTest, LevelUpPictureBobsOverThePlayerForThreeSeconds) {
  Players[kLocal].LevelUpTick = clock->Now();
  Players[kLocal].LevelUpBob = 1;
  SetPlayerName(3, "Autre");
  SetPlayerMap(3, 2);  // another map: still drawn, at his tile
  SetPlayerTileX(3, 5);
  SetPlayerTileY(3, 6);
  Players[3].LevelUpTick = clock->Now();
  std::vector<int32_t> bobs;
  for (int frame = 0; frame < 5; ++frame) {
    bobs.push_back(Players[kLocal].LevelUpBob);
    BackBuffer.Fill(platform::Color(0, 0, 0));
    DrawFrame();
  }
  EXPECT_EQ(bobs, (std::vector<int32_t>{1, 2, 3, 2, 3}));
  // The picture's corner is cell (row 2, column 4) of the overlay sheet.
  const int32_t corner = kTileBase(3) + 2 * 14 + 4;
  const int32_t bob = 2;  // the value the last frame drew with
  EXPECT_EQ(BackCell(LocalScreenX + ViewMarginX - 32, LocalScreenY + ViewMarginY - 32 - bob), corner);
  EXPECT_EQ(BackCell(static_cast<int32_t>(PlacedX(5 * 32)) - 32, static_cast<int32_t>(PlacedY(6 * 32)) - 10), corner);
  clock->Advance(3000);
  DrawFrame();
  EXPECT_EQ(Players[kLocal].LevelUpTick, 0);
  EXPECT_EQ(Players[3].LevelUpTick, 0);
}

// --- The order of the world ----------------------------------------------------------------

TEST_F(FrameTest, DrawCallsFollowTheWorldOrder) {
  // Players 1 and 3 beside the local player 2 on map 1; player 4 elsewhere.
  for (int32_t n : {1, 3, 4}) {
    SetPlayerName(n, "P" + std::to_string(n));
    SetPlayerMap(n, n == 4 ? 2 : 1);
  }
  // NPC 1 walks, NPC 2 flies, NPC 5 is the table's last, 9 is not in it.
  MapNpcs[1].NpcNum = 1;
  MapNpcs[2].NpcNum = 2;
  MapNpcs[3].NpcNum = MaxNpcs;
  MapNpcs[4].NpcNum = 9;
  Npcs[2].Flying = FlagTrue;
  MapItems[2].ItemNum = 1;
  MapItems[4].ItemNum = 3;
  TallSpriteSetting = 64;
  NightMode = 1;
  SpeechBubbles[3].Text = "Salut";
  SpeechBubbles[3].SetTick = clock->Now();
  RecordCalls();
  DrawFrame();

  std::vector<FrameCall> expected = {
      {"Camera", 0}, {"DrawTileLowerLayers", 10 * 8}, {"DrawMapItem", 2}, {"DrawMapItem", 4}};
  for (int k = 1; k <= 15; ++k) expected.push_back({"DrawNpcHpBar", k});
  expected.push_back({"DrawLocalHpBar", 0});
  // The sprite-tile and upper passes take the view plus one, and one row
  // more below, cut to the map: columns 2..11, rows 2..9.
  expected.push_back({"DrawSpriteTileLower", 10 * 8});
  for (int n : {1, 2, 3}) expected.push_back({"DrawArrows", n});
  for (int k : {1, 3}) {
    expected.push_back({"DrawNpcSprite", k});
    expected.push_back({"DrawNpcSpriteTop", k});
  }
  for (int n : {1, 2, 3}) expected.push_back({"DrawPlayerSprite", n});
  for (int n : {1, 2, 3}) expected.push_back({"DrawPlayerSpriteTop", n});
  expected.push_back({"DrawPlayerSpriteTop", kLocal});
  expected.push_back({"DrawPlayerSprite", kLocal});
  for (int n : {1, 2, 3}) {
    expected.push_back({"DrawSpellAnimations", n});
    expected.push_back({"DrawBloodAnimation", n});
  }
  expected.push_back({"DrawSpriteTileUpper", 10 * 8});
  for (int n : {1, 2, 3}) {
    expected.push_back({"DrawPlayerGuildName", n});
    expected.push_back({"DrawPlayerName", n});
  }
  expected.push_back({"DrawTileUpperLayers", 10 * 8});
  expected.push_back({"DrawNpcSprite", 2});
  expected.push_back({"DrawNpcSpriteTop", 2});
  expected.push_back({"DrawLightOverlay", 0});
  expected.push_back({"DrawWeather", 0});
  expected.push_back({"DrawSpeechBubble", 3});
  for (int k : {1, 2, 3, 4}) expected.push_back({"DrawNpcName", k});
  expected.push_back({"MapName", 0});
  for (int n : {1, 2, 3}) expected.push_back({"DrawEmoticon", n});
  expected.push_back({"CopyToScreen", 0});
  EXPECT_EQ(calls, expected);
}

TEST_F(FrameTest, DisplayOptionsAreReadEveryFrame) {
  MapNpcs[1].NpcNum = 1;
  Maps[1].Sheltered = 1;  // no night, no weather
  RecordCalls();
  auto count = [&](const char* step) { return CallsOf(step).size(); };
  for (const char* key : {"NpcBar", "PlayerBar", "PlayerName", "NPCName", "SpeechBubbles"}) Option(key, "0");
  SpeechBubbles[kLocal].Text = "Bonjour";
  SpeechBubbles[kLocal].SetTick = clock->Now() - 5000;
  DrawFrame();
  EXPECT_EQ(count("DrawNpcHpBar"), 0u);
  EXPECT_EQ(count("DrawLocalHpBar"), 0u);
  EXPECT_EQ(count("DrawPlayerName"), 0u);
  EXPECT_EQ(count("DrawNpcName"), 0u);
  EXPECT_EQ(count("DrawWeather"), 0u);
  // Bubbles switched off do not expire.
  EXPECT_EQ(SpeechBubbles[kLocal].Text, "Bonjour");

  Option("NpcBar", "1");
  Option("PlayerBar", "1abc");  // the leading number counts
  Option("PlayerName", "01");   // not exactly "1": no names
  Option("NPCName", "1");
  Option("SpeechBubbles", "1");
  calls.clear();
  DrawFrame();
  EXPECT_EQ(count("DrawNpcHpBar"), 15u);
  EXPECT_EQ(count("DrawLocalHpBar"), 1u);
  EXPECT_EQ(count("DrawPlayerName"), 0u);
  EXPECT_EQ(count("DrawNpcName"), 1u);
  // Switched on, an old bubble shows for exactly one frame.
  EXPECT_EQ(count("DrawSpeechBubble"), 1u);
  EXPECT_EQ(SpeechBubbles[kLocal].Text, "");
  Option("PlayerName", "1");
  calls.clear();
  DrawFrame();
  EXPECT_EQ(count("DrawPlayerName"), 1u);
  EXPECT_EQ(count("DrawSpeechBubble"), 0u);
}

// The options are kept in memory between frames: what the client writes
// counts at once, and a file changed on disk is read again, however it was
// changed.
TEST_F(FrameTest, DisplayOptionsFollowTheClientsWritesAndTheFileOnDisk) {
  MapNpcs[1].NpcNum = 1;
  Maps[1].Sheltered = 1;
  RecordCalls();
  auto bars = [&] {
    calls.clear();
    DrawFrame();
    return CallsOf("DrawNpcHpBar").size();
  };
  const std::string account = folder.PathOf("Config/Account.ini");
  namespace fs = std::filesystem;
  const fs::file_time_type longAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
  auto writeOnDisk = [&](const char* value, fs::file_time_type changed) {
    folder.WriteFile("Config/Account.ini", std::string("[CONFIG]\r\nNpcBar=") + value + "\r\n");
    fs::last_write_time(account, changed);
  };

  writeOnDisk("0", longAgo);
  EXPECT_EQ(bars(), 0u);
  // The client's own write (the game window's option boxes) shows at once.
  WriteIniValue("CONFIG", "NpcBar", "1", platform::AppPath() + "\\Config\\Account.ini");
  EXPECT_EQ(bars(), 15u);
  WriteIniValue("CONFIG", "NpcBar", "0", platform::AppPath() + "\\Config\\Account.ini");
  EXPECT_EQ(bars(), 0u);

  // Changed in place behind the client's back with its old size and
  // modification time: read again.
  writeOnDisk("0", longAgo);
  EXPECT_EQ(bars(), 0u);
  writeOnDisk("1", longAgo);
  EXPECT_EQ(bars(), 15u);
  // Its time of change moves: read again.
  writeOnDisk("0", longAgo + std::chrono::seconds(1));
  EXPECT_EQ(bars(), 0u);
  // Another file of the same size and time put in its place.
  const std::string other = folder.PathOf("Config/other.ini");
  folder.WriteFile("Config/other.ini", "[CONFIG]\r\nNpcBar=1\r\n");
  fs::last_write_time(other, longAgo + std::chrono::seconds(1));
  fs::rename(other, account);
  EXPECT_EQ(bars(), 15u);
  // Changed a moment ago, the stamp is not trusted yet (a second change in
  // the same step of the file system's clock would not show): every frame
  // reads it.
  const fs::file_time_type justNow = fs::file_time_type::clock::now();
  writeOnDisk("0", justNow);
  EXPECT_EQ(bars(), 0u);
  writeOnDisk("1", justNow);
  EXPECT_EQ(bars(), 15u);
  // A removed file reads as empty: the feature is off.
  writeOnDisk("1", longAgo);
  EXPECT_EQ(bars(), 15u);
  folder.Remove("Config/Account.ini");
  EXPECT_EQ(bars(), 0u);
}

// --- Text pass --------------------------------------------------------------------------------

TEST_F(FrameTest, DamageTakenClimbsAndIsLiftedAboveTheNameLines) {
  const platform::Pixel red = platform::PixelFromRgb(platform::QBColor(ColourBrightRed));
  SetPlayerGuild(kLocal, "Loups");
  TakenDamage = 42;
  TakenDamageTick = clock->Now();
  auto top = [&] {
    BackBuffer.Fill(platform::Color(0, 0, 0));
    DrawFrame();
    return ColourBox(red, BackBuffer.Bounds()).Top;
  };
  Option("PlayerName", "1");
  TakenDamageRise = 0;
  const int32_t lifted = top();
  EXPECT_EQ(TakenDamageRise, 1);
  const int32_t climbed = top();
  EXPECT_EQ(climbed, lifted - 1);
  Option("PlayerName", "0");
  TakenDamageRise = 0;
  EXPECT_EQ(top(), lifted + 20);
  SetPlayerGuild(kLocal, "");
  Option("PlayerName", "01");
  TakenDamageRise = 0;
  EXPECT_EQ(top(), lifted + 20);
  // Two seconds later it is gone.
  clock->Advance(2000);
  EXPECT_EQ(top(), BackBuffer.Height());
}

TEST_F(FrameTest, DamageDealtNeedsAnNpcOfTheTable) {
  const platform::Pixel white = platform::PixelFromRgb(platform::QBColor(ColourBrightWhite));
  MapNpcs[3].NpcNum = 2;
  MapNpcs[3].TileX = 5;
  MapNpcs[3].TileY = 6;
  DamageTargetNpc = 3;
  DealtDamage = 17;
  DealtDamageTick = clock->Now();
  Maps[1].Kind = 3;  // no map name in white
  UpdateCamera(CurrentViewSize());
  const platform::Rect around = platform::Rect::FromSize(static_cast<int32_t>(PlacedX(5 * 32)) - 20,
                                                         static_cast<int32_t>(PlacedY(6 * 32)) - 80, 90, 80);
  BackBuffer.Fill(platform::Color(0, 0, 0));
  DrawFrame();
  EXPECT_LT(ColourBox(white, around).Top, around.Bottom);
  EXPECT_EQ(DealtDamageRise, 1);
  MapNpcs[3].NpcNum = 9;  // not in the table
  DealtDamageRise = 0;
  BackBuffer.Fill(platform::Color(0, 0, 0));
  DrawFrame();
  EXPECT_EQ(ColourBox(white, BackBuffer.Bounds()).Top, BackBuffer.Height());
  EXPECT_EQ(DealtDamageRise, 0);
}

TEST_F(FrameTest, ScreenTextColoursAndExpiry) {
  struct Case {
    int32_t colour;
    platform::Pixel drawn;
  };
  const std::vector<Case> cases = {
      {12, platform::PixelFromRgb(platform::QBColor(12))},
      {0, platform::PixelFromRgb(platform::QBColor(0))},
      {16, platform::MakePixel(16, 0, 0)},
      {platform::RGB(10, 200, 30), platform::MakePixel(10, 200, 30)},
      // A negative colour is the RGB value of its low 24 bits.
      {static_cast<int32_t>(0xFF00FF00u), platform::MakePixel(0, 255, 0)},
      {-1, platform::MakePixel(255, 255, 255)},
  };
  Maps[1].Kind = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    ScreenTextRecord& line = ScreenTextsLeft[1];
    line = ScreenTextRecord{};
    line.Text = "Bienvenue";
    line.Active = 1;
    line.Done = 1;
    line.Colour = c.colour;
    line.StartTick = clock->Now();
    BackBuffer.Fill(platform::Color(60, 60, 60));
    DrawFrame();
    // Left list: from x = margin + 1, at y = H - 80 + margin.
    const platform::Rect area = platform::Rect::FromSize(ViewMarginX, 192 - 80 + ViewMarginY - 2, 100, 24);
    EXPECT_LT(ColourBox(c.drawn, area).Top, area.Bottom);
  }
  ScreenTextsLeft[1].StartTick = clock->Now() - 700000;
  ScreenTextsLeft[1].Colour = 12;
  BackBuffer.Fill(platform::Color(60, 60, 60));
  DrawFrame();
  EXPECT_EQ(ScreenTextsLeft[1].Done, 0);
  EXPECT_EQ(ColourBox(platform::PixelFromRgb(platform::QBColor(12)), BackBuffer.Bounds()).Top, BackBuffer.Height());
}

TEST_F(FrameTest, MapNameByKind) {
  RecordCalls();
  for (uint8_t kind : {0, 1, 2, 3}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Maps[1].Kind = kind;
    Maps[1].Name = "Village";
    calls.clear();
    DrawFrame();
    EXPECT_EQ(CallsOf("MapName").size(), kind <= 2 ? 1u : 0u);
  }
  // White, centred on x = 328 (7 letters: 3 * 8 to the left) at the top.
  const platform::Pixel white = platform::PixelFromRgb(platform::QBColor(15));
  Maps[1].Kind = 0;
  BackBuffer.Fill(platform::Color(0, 0, 0));
  DrawFrame();
  const platform::Rect box = ColourBox(white, BackBuffer.Bounds());
  EXPECT_GE(box.Left, 328 - 24 + ViewMarginX);
  EXPECT_LE(box.Left, 328 - 24 + ViewMarginX + 2);
  EXPECT_GE(box.Top, ViewMarginY + 2);
}

}  // namespace
