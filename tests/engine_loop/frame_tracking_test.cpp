// Frames drawn only where they changed: after every kind of change a frame
// leaves, pixel for pixel, the back buffer and game screen that the same
// frame drawn whole leaves from the same pixels.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/modCharacters.h"
#include "engine/modDirectX.h"
#include "engine/modMapDraw.h"
#include "engine/modText.h"
#include "game_fixture.h"
#include "platform/surface.h"
#include "windows/frmTobrel.h"

namespace {

// Cell pixels where (x + y) mod 3 = 0 in a cell's lower right quarter.
bool InHole(int32_t x, int32_t y) { return x >= 16 && y >= 16 && (x + y) % 3 == 0; }

// A tile sheet as the fixture's, but with holes of the key colour (cell
// 0's) in every cell, so layers show what lies under them.
void WriteSheetWithHoles(testsupport::FixtureFolder& folder, int32_t sheet, int32_t firstIndex) {
  // A sheet is 14 by 8 cells of 32 pixels, 112 cells in all, the same layout as the sheets
  // GameTest::SetUp writes.
  platform::Surface picture(14 * 32, 8 * 32);
  const platform::Pixel key = testsupport::CellColour(firstIndex);
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x) {
      // Cells are numbered row by row: pixel (70, 40) lies in row 1, column 2, which is cell 1 *
      // 14 + 2 = 16.
      const int32_t cell = (y / 32) * 14 + x / 32;
      // Cell 0's own colour is the key, so cell 0 comes out in the key colour throughout, holes or
      // not.
      picture.SetPixel(x, y, InHole(x % 32, y % 32) ? key : testsupport::CellColour(firstIndex + cell));
    }
  }
  // This replaces the fixture's sheet of the same name on disk. Surfaces already loaded keep the
  // old picture until LoadGraphicSurfaces runs, so callers load after writing.
  folder.WriteSurface("GFX/Tiles" + std::to_string(sheet) + ".png", picture);
}

// Builds one crowded scene on top of GameTest's plain map, then compares frames in it. A test
// changes game state and calls ExpectFrameAsDrawnWhole, which draws the frame with tracking and
// again through DrawWholeFrom. Both draws must start from the same pixels and the same state, or a
// difference would say nothing about tracking.
class FrameTrackingTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Ticks in the scene are taken from this clock, and the tests move it on by Advance, so
    // bubbles, damage numbers and level-up pictures run out at a chosen step.
    clock.emplace(5'000'000);
    for (int32_t n = 0; n < 4; ++n) WriteSheetWithHoles(folder, n, kTileBase(n));
    LoadGraphicSurfaces();
    CreateGameFont("Fixedsys", 18);
    // The options start on so that the steps which later turn names, bars and bubbles off have
    // something to remove from the picture.
    for (const char* key :
         {"SpeechBubbles", "NpcBar", "NPCName", "NPCDamage", "PlayerBar", "PlayerName", "PlayerDamage"}) {
      Option(key, "1");
    }
    TallSpriteSetting = 64;
    MapRecord& map = Maps[1];
    map.Name = "Foret";
    for (int32_t y = 0; y <= MaxMapY; ++y) {
      for (int32_t x = 0; x <= MaxMapX; ++x) {
        TileRecord& t = map.Tiles(x, y);
        // Some tiles are bare ground; some layers animate.
        if ((x + 2 * y) % 7 != 0) {
          // Cells 1 to 9: tile (4, 4) has 12 mod 7 = 5 and gets cell 1 + 8 = 9, while tile (3, 2)
          // has 7 mod 7 = 0 and stays bare.
          t.Under1 = 1 + (x + y) % 9;
          t.Under1Sheet = 1;
        }
        if ((x + y) % 3 == 0) {
          t.Under2 = 10 + x % 5;
          t.Under2Sheet = 2;
          // The alternate cell comes from another sheet than the first one, so a change of
          // animation phase changes both cell and sheet here.
          t.Under2Alt = 20 + y % 5;
          t.Under2AltSheet = 3;
        }
        if (x % 2 == 0) {
          // Cells 30 to 33 of sheet 2. The steps that alter a pixel and the colour key of that
          // sheet rely on cell 30 being used here, on even columns where y is a multiple of 4.
          t.Over1 = 30 + y % 4;
          t.Over1Sheet = 2;
        }
        if ((x + 2 * y) % 5 == 0) {
          t.Over3 = 50;
          t.Over3Sheet = 3;
          t.Over3Alt = 51;
          t.Over3AltSheet = 0;
        }
        if ((x + 3 * y) % 11 == 0) {
          t.Attribute = TileSpriteDecor;
          t.Value1 = 1;
        }
      }
    }
    for (int32_t y = 0; y <= MaxMapY; ++y) {
      for (int32_t x = 0; x <= MaxMapX; ++x) {
        // Cells 50 to 89 of sheet 1, all inside its 112 cells, so going to map 2 changes the
        // ground under the whole view.
        Maps[2].Tiles(x, y).Ground = 50 + (x * 3 + y) % 40;
        Maps[2].Tiles(x, y).GroundSheet = 1;
      }
    }
    // Players beside the local one, with names, a guild and a bubble; NPCs
    // with bars and names; items on the ground.
    for (int32_t n = 1; n <= 4; ++n) {
      SetPlayerName(n, "Joueur" + std::to_string(n));
      // Players 2 and 4 get a guild. Player 2 loses his in a later step, so that step has a line
      // of text to erase.
      SetPlayerGuild(n, n % 2 == 0 ? "Loups" : "");
      SetPlayerMap(n, 1);
      SetPlayerSprite(n, n);
      Players[n].MaxHp = 100;
      // 41 to 44 of 100, so the bars are partly filled.
      Players[n].Hp = 40 + n;
    }
    SetPlayerTileX(1, 4);
    SetPlayerTileY(1, 4);
    SetPlayerTileX(3, 8);
    SetPlayerTileY(3, 6);
    SetPlayerTileX(4, 5);
    SetPlayerTileY(4, 7);
    SpeechBubbles[3].Text = "Bonjour a tous";
    // The bubble starts at the clock's present tick and stays until a step advances the clock.
    SpeechBubbles[3].SetTick = clock->Now();
    for (int32_t n = 1; n <= 2; ++n) {
      Npcs[n].Name = "Loup " + std::to_string(n);
      Npcs[n].Sprite = n;
      Npcs[n].MaxHp = 50;
    }
    // Shared by the NPCs and the items on the ground. Items have no hit points, so their lists
    // give 0 for hp and the loop below leaves it unread.
    struct Placed {
      int32_t slot, number;
      uint8_t x, y;
      int32_t hp;
    };
    for (const Placed& p : {Placed{1, 1, 3, 6, 30}, Placed{2, 2, 8, 8, 10}}) {
      // The slot on the map and the NPC's record are separate numbers. Name, sprite and full hit
      // points of the kind come from Npcs, while place and present hit points belong to the slot.
      MapNpcs[p.slot].NpcNum = p.number;
      MapNpcs[p.slot].TileX = p.x;
      MapNpcs[p.slot].TileY = p.y;
      MapNpcs[p.slot].Hp = p.hp;
      MapNpcs[p.slot].MaxHp = 50;
    }
    for (int32_t i = 1; i <= 5; ++i) Items[i].Picture = i;
    for (const Placed& p : {Placed{1, 2, 7, 5, 0}, Placed{2, 3, 2, 3, 0}}) {
      MapItems[p.slot].ItemNum = p.number;
      MapItems[p.slot].TileX = p.x;
      MapItems[p.slot].TileY = p.y;
    }
  }
  void TearDown() override {
    // The tracking mode is global and GameTest::SetUp does not set it, so it is put back here for
    // the tests that follow.
    SetFrameTracking(FrameTracking::Adaptive);
    GameTest::TearDown();
  }

  // The same two calls in the same order as in DrawWholeFrom, so the two pictures differ in
  // nothing but the tracking mode.
  void DrawFrame() {
    ComposeWorldFrame();
    ComposeOverlayAndCopy();
  }

  // One frame as the game draws it (`mode`); then the same frame drawn
  // whole, from the back buffer and game screen as they were before and
  // the same game state, on copies of them. Both must leave the same pixels.
  void ExpectFrameAsDrawnWhole(const std::string& when, FrameTracking mode) {
    SCOPED_TRACE(when);
    // These references stay valid across DrawWholeFrom: it swaps the contents of the surfaces and
    // swaps them back, and the objects remain the same.
    platform::Surface& back = BackBuffer.Pixels();
    platform::Surface& screen = frmTobrel().picScreen.Image();
    // The copies and the state must be taken before DrawFrame, which draws over the pixels and
    // moves on things such as rain, snow and rising numbers.
    platform::Surface backBefore = back.Clone();
    platform::Surface screenBefore = screen.Clone();
    const FrameState state;

    SetFrameTracking(mode);
    DrawFrame();
    const std::vector<platform::Pixel> tracked = PixelsOf(back);
    const std::vector<platform::Pixel> trackedScreen = PixelsOf(screen);
    // DrawWholeFrom puts the saved state back and draws from it, so the game moves on by one frame
    // per call here, not two. It also sets `mode` again, and the next call goes on tracking.
    const DrawnFrame whole = DrawWholeFrom(std::move(backBefore), std::move(screenBefore), state, mode);

    // Stops here when the sizes differ, since the loop below uses one index for both vectors.
    ASSERT_EQ(tracked.size(), whole.back.size());
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < tracked.size(); ++i) {
      if (tracked[i] == whole.back[i]) continue;
      if (differing++ == 0) first = i;
    }
    // Pixels are packed row by row, so an index gives its place back: on a width of 256, index 600
    // is x 88, y 2.
    EXPECT_EQ(differing, 0u) << "first at x " << first % back.Width() << ", y " << first / back.Width();
    // The vectors are compared inside EXPECT_TRUE, so a failure prints this message and not a long
    // list of pixels.
    EXPECT_TRUE(trackedScreen == whole.screen) << "the game screens differ";
  }

  // Moves by whole tiles from where the player stands, so the four camera steps, right, left, down
  // and up, end on the tile they began on.
  void Step(int32_t n, int32_t dx, int32_t dy, uint8_t direction) {
    SetPlayerTileX(n, GetPlayerTileX(n) + dx);
    SetPlayerTileY(n, GetPlayerTileY(n) + dy);
    Players[n].Direction = direction;
  }
};

// One step of the test: `apply` alters the game state before a frame, and `name` labels that frame
// in a failure.
struct Change {
  const char* name;
  std::function<void()> apply;
};

// The steps build on one another: a number that climbs in one step fades in a later one, and a
// sheet marked as not loaded is marked loaded again in the next. Moving or removing a step changes
// what the ones after it start from.
TEST_F(FrameTrackingTest, EveryFrameEqualsTheSameFrameDrawnWhole) {
  const std::vector<Change> changes = {
      {"nothing changed", [] {}},
      {"a player half a step right",
       [] {
         Players[1].XOffset = -16;
         Players[1].Direction = DirRight;
       }},
      {"the player's step ends",
       [this] {
         Players[1].XOffset = 0;
         Step(1, 1, 0, DirRight);
       }},
      {"an NPC half a step up",
       [] {
         MapNpcs[1].YOffset = 14;
         MapNpcs[1].Direction = DirUp;
       }},
      {"the NPC's step ends",
       [] {
         MapNpcs[1].YOffset = 0;
         MapNpcs[1].TileY = 5;
       }},
      {"an NPC is hurt", [] { MapNpcs[2].Hp = 3; }},
      // The bars are outlined in the line colour the frame finds; the
      // weather sets its own later in the frame.
      {"another line colour kept from the frame before", [] { BackBuffer.SetForeColor(platform::Color(200, 0, 0)); }},
      // Player 3 talks over NPC 2's name: part of his bubble is drawn again.
      {"the talking player turns", [] { Players[3].Direction = DirLeft; }},
      {"a bubble appears",
       [this] {
         SpeechBubbles[1].Text = "Qui vient chasser les loups ce soir pres de la riviere ?";
         // In the first round the clock has not moved since SetUp, so this bubble and player 3's
         // carry the same tick and one advance of 4002 serves for both.
         SpeechBubbles[1].SetTick = clock->Now();
       }},
      {"the bubbles end", [this] { clock->Advance(4002); }},
      {"a name changes", [] { SetPlayerName(4, "Autre"); }},
      {"a guild is left", [] { SetPlayerGuild(2, ""); }},
      {"an item is dropped",
       [] {
         // Slot 3 was empty until now, so something appears on a tile that had no item.
         MapItems[3].ItemNum = 4;
         MapItems[3].TileX = 6;
         MapItems[3].TileY = 4;
       }},
      {"an item is taken", [] { MapItems[1].ItemNum = 0; }},
      {"damage taken starts climbing",
       [this] {
         TakenDamage = 17;
         TakenDamageTick = clock->Now();
         // The rise is among the values FrameState puts back, so the tracked and the whole frame
         // draw the number at the same height.
         TakenDamageRise = 0;
       }},
      {"damage dealt starts climbing",
       [this] {
         DealtDamage = 5;
         DealtDamageTick = clock->Now();
         DealtDamageRise = 0;
         DamageTargetNpc = 2;
       }},
      {"the damage numbers fade", [this] { clock->Advance(2001); }},
      {"a screen text rises",
       [this] {
         ScreenTextRecord& line = ScreenTextsLeft[1];
         line.Text = "Bienvenue";
         line.Active = 1;
         line.Colour = 14;
         line.StartTick = clock->Now();
         line.Rise = -20;
       }},
      {"the screen text rises further", [] { ScreenTextsLeft[1].Rise = -36; }},
      // The options panel's bar drops every line shown.
      {"the screen-text lines resized", [] { frmTobrel().scrlBltText.SetValue(10); }},
      {"a level-up picture",
       [this] {
         Players[kLocal].LevelUpTick = clock->Now();
         // Players are saved and restored whole, so the picture starts both draws from the same
         // bob.
         Players[kLocal].LevelUpBob = 1;
       }},
      {"the level-up picture ends", [this] { clock->Advance(3001); }},
      {"the camera steps right", [this] { Step(kLocal, 1, 0, DirRight); }},
      {"the camera steps left", [this] { Step(kLocal, -1, 0, DirLeft); }},
      {"the camera steps down", [this] { Step(kLocal, 0, 1, DirDown); }},
      {"the camera steps up", [this] { Step(kLocal, 0, -1, DirUp); }},
      {"half a step of the camera",
       [] {
         Players[kLocal].XOffset = -12;
         Players[kLocal].Direction = DirRight;
       }},
      {"the camera's step ends", [] { Players[kLocal].XOffset = 0; }},
      {"animation phase", [] { TileAnimPhase = 1; }},
      {"animation phase back", [] { TileAnimPhase = 0; }},
      {"a door opens", [] { TileOpenFlags(6, 4) = 1; }},
      {"the door shuts", [] { TileOpenFlags(6, 4) = 0; }},
      {"a tile changed by a packet",
       [] {
         // Tile (5, 4) had ground (5 + 48) mod 112 = 53. Under3 is a layer no other tile of the
         // scene uses.
         Maps[1].Tiles(5, 4).Ground = 7;
         Maps[1].Tiles(5, 4).Under3 = 12;
         Maps[1].Tiles(5, 4).Under3Sheet = 3;
       }},
      {"an upper layer edited", [] { Maps[1].Tiles(6, 6).Over1 = 60; }},
      {"a sprite tile placed",
       [] {
         // SetUp gave this tile no attribute, as 7 + 3 * 3 = 16 is not a multiple of 11, so the
         // decor is new here.
         Maps[1].Tiles(7, 3).Attribute = TileSpriteDecor;
         Maps[1].Tiles(7, 3).Value1 = 2;
       }},
      // Cell 30 of sheet 2 is the top layer of some tiles in view.
      {"a sheet's pixel changed",
       [] { TileSheetSurfaces[2].SetPixel(2 * 32 + 1, 2 * 32 + 1, platform::MakePixel(1, 2, 3)); }},
      {"a sheet's colour key changed", [] { TileSheetSurfaces[2].SetColorKey(platform::MakePixel(1, 2, 3)); }},
      {"the sheets reloaded from other files",
       [this] {
         // The file keeps its name and layout but takes its colours and its key from index 700 on,
         // so the same cell numbers now stand for other pixels.
         WriteSheetWithHoles(folder, 1, 700);
         LoadGraphicSurfaces();
       }},
      {"a ground on a sheet not loaded",
       [] {
         Maps[1].Tiles(4, 5).GroundSheet = 2;
         // The flag concerns more than this tile: Under2 and Over1 across the map also use sheet
         // 2.
         TileSheetLoaded[2] = 0;
       }},
      {"the sheet loaded again", [] { TileSheetLoaded[2] = 1; }},
      {"a ground cell outside its sheet", [] { Maps[1].Tiles(8, 6).Ground = 5000; }},
      {"the ground cell back", [] { Maps[1].Tiles(8, 6).Ground = 3; }},
      {"the names option off", [this] { Option("PlayerName", "0"); }},
      {"the bars option off", [this] { Option("NpcBar", "0"); }},
      {"the bubbles option off", [this] { Option("SpeechBubbles", "0"); }},
      {"every option on again",
       [this] {
         for (const char* key : {"PlayerName", "NpcBar", "SpeechBubbles"}) Option(key, "1");
       }},
      {"the back buffer drawn on between frames", [] { BackBuffer.Fill(platform::Color(9, 9, 9)); }},
      {"the game screen drawn on between frames", [] { frmTobrel().picScreen.Image().Fill(platform::Color(1, 2, 3)); }},
      {"the display lost and restored",
       [] {
         platform::MarkAllSurfacesLost();
         // Restoring a lost DirectDraw surface gives back its memory but not its picture, so the
         // sheets are loaded again afterwards.
         DirectDrawObject.RestoreAllSurfaces();
         LoadGraphicSurfaces();
       }},
      {"night falls", [] { NightMode = 1; }},
      {"day breaks", [] { NightMode = 0; }},
      {"another map", [] { SetPlayerMap(kLocal, 2); }},
      {"back to the first map", [] { SetPlayerMap(kLocal, 1); }},
      {"a larger game screen", [] { frmTobrel().picScreen.Move(0, 0, 320, 256); }},
      {"a screen larger than the map", [] { frmTobrel().picScreen.Move(0, 0, 480, 384); }},
  };
  // Nothing is reset between the two rounds. The second starts from what the first left, such as a
  // game screen of 480 by 384 and the clock further on.
  for (const FrameTracking mode : {FrameTracking::Always, FrameTracking::Adaptive}) {
    SCOPED_TRACE(mode == FrameTracking::Always ? "always tracked" : "tracked while little changes");
    ExpectFrameAsDrawnWhole("first frame", mode);
    for (const Change& c : changes) {
      // Applied before the call, so the change is part of the pixels and state that both draws
      // start from. A back buffer filled by hand is filled in both.
      c.apply();
      ExpectFrameAsDrawnWhole(c.name, mode);
      // The frames after, with nothing changed, too.
      ExpectFrameAsDrawnWhole(std::string(c.name) + ", next frame", mode);
      ExpectFrameAsDrawnWhole(std::string(c.name) + ", frame after", mode);
    }
  }
}

// A frame with nothing changed draws nothing and sends nothing to the game
// screen; the first change is drawn again.
TEST_F(FrameTrackingTest, AStillFrameDrawsNothing) {
  SetFrameTracking(FrameTracking::Adaptive);
  // A few frames first, so that whatever the opening frames still have to draw is done before the
  // versions are read.
  for (int frame = 0; frame < 3; ++frame) DrawFrame();
  // The content version changes when a surface is written to, so an equal number shows that
  // nothing was drawn, which comparing pixels could not tell from drawing the same picture again.
  const uint64_t back = BackBuffer.Pixels().ContentVersion();
  const uint64_t screen = PrimarySurface.ContentVersion();
  DrawFrame();
  EXPECT_EQ(BackBuffer.Pixels().ContentVersion(), back);
  EXPECT_EQ(PrimarySurface.ContentVersion(), screen);
  // A shift of a few pixels within the tile, with no packet and no call that marks the scene: the
  // frame has to notice it by itself.
  MapNpcs[2].XOffset = 6;
  DrawFrame();
  EXPECT_NE(BackBuffer.Pixels().ContentVersion(), back);
  EXPECT_NE(PrimarySurface.ContentVersion(), screen);
}

}  // namespace
