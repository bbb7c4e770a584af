// Names with their colour table, health bars and speech bubbles.
#include <string>
#include <vector>

#include "characters_fixture.h"
#include "engine/modCharacters.h"
#include "engine/modText.h"
#include "platform/surface.h"
#include "platform/vbruntime.h"

namespace chartest {
namespace {

using platform::Color;
using platform::RGB;

constexpr Color kGrey(200, 200, 200);
constexpr int32_t kRed = RGB(255, 0, 0);
constexpr int32_t kBlack = 0;

TEST_F(CharactersTest, NameColoursByAccessLevelPlayerKillerAndGuildRank) {
  NameColourLevel1 = RGB(10, 20, 30);
  NameColourLevel2 = RGB(40, 50, 60);
  NameColourLevel3 = RGB(70, 80, 90);
  NameColourLevel4 = RGB(100, 110, 120);
  struct Case {
    int32_t access, rank, pk;
    int32_t nameColour, guildColour;
  };
  const Case cases[] = {
      {0, 0, 0, RGB(128, 128, 0), RGB(128, 0, 0)},
      {1, 1, 0, RGB(10, 20, 30), RGB(0, 255, 255)},
      {2, 2, 0, RGB(40, 50, 60), RGB(255, 255, 0)},
      {3, 3, 0, RGB(70, 80, 90), RGB(0, 255, 0)},
      {4, 4, 0, RGB(100, 110, 120), RGB(128, 128, 128)},
      {5, 5, 0, kBlack, kBlack},
      {200, 255, 0, kBlack, kBlack},
      // A player-killer is red at any level and rank.
      {3, 2, 1, kRed, kRed},
      {0, 0, 255, kRed, kRed},
  };
  // Player 2, "Bob" of "Loups", on tile (4, 6) with 4 pixels of step: tile
  // corner (164, 224); names are centred at 4 pixels a character.
  SetPlayerGuild(2, "Loups");
  SetPlayerTileX(2, 4);
  SetPlayerTileY(2, 6);
  Players[2].XOffset = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE("access " + std::to_string(c.access) + ", rank " + std::to_string(c.rank) + ", pk " +
                 std::to_string(c.pk));
    SetPlayerAccessLevel(2, c.access);
    SetPlayerGuildRank(2, c.rank);
    SetPlayerPkStatus(2, c.pk);
    Clear(kGrey);
    DrawPlayerGuildName(2);
    DrawPlayerName(2);
    platform::Surface expected = Blank(kGrey);
    DrawOutlinedText(expected, 160, 181, "Loups", c.guildColour);
    DrawOutlinedText(expected, 168, 169, "Bob", c.nameColour);
    ExpectSameAs(expected, "names");
  }
}

TEST_F(CharactersTest, NamePlacementOfTheLocalPlayerAndOfOthers) {
  SetPlayerGuild(1, "Ordre du Lys");
  SetPlayerGuild(2, "Loups");
  SetPlayerTileX(1, 9);  // the local player is placed by the camera, not by his tile
  SetPlayerTileX(2, 4);
  SetPlayerTileY(2, 6);
  Players[2].XOffset = 4;
  LocalScreenX = 200;
  LocalScreenY = 100;
  ViewOriginX = 1;
  ViewOriginY = 2;
  ViewScrollX = 3;
  ViewScrollY = 5;
  Clear(kGrey);
  for (int32_t n : {1, 2}) {
    DrawPlayerGuildName(n);
    DrawPlayerName(n);
  }
  platform::Surface expected = Blank(kGrey);
  const int32_t brown = RGB(128, 128, 0), darkRed = RGB(128, 0, 0);
  // Local: corner (232, 132); his name 57 pixels above it, the guild 43.
  DrawOutlinedText(expected, 232 + 16 - 48, 132 - 43, "Ordre du Lys", darkRed);
  DrawOutlinedText(expected, 232 + 16 - 12, 132 - 57, "Ana", brown);
  // Other: corner (4 * 32 + 4 - 32 + 32 - 3, 6 * 32 - 64 + 32 - 5) = (129, 155); name 55 above.
  DrawOutlinedText(expected, 129 + 16 - 20, 155 - 43, "Loups", darkRed);
  DrawOutlinedText(expected, 129 + 16 - 12, 155 - 55, "Bob", brown);
  ExpectSameAs(expected, "placement");
}

TEST_F(CharactersTest, NpcNames) {
  struct Case {
    const char* label;
    const char* name;  // nullptr: never written
    uint8_t behaviour;
    int32_t largeSprite;
    bool shown;
    int32_t x, y, colour;
  };
  // NPC on tile (3, 4); camera origin (1, 1), scroll (4, 6), margins 32.
  // A normal NPC's name leaves the vertical margin out.
  const int32_t white = RGB(255, 255, 255);
  const Case cases[] = {
      {"normal", "Gobelin", NpcFriendly, 0, true, 80, 76, white},
      {"padded name is trimmed", "  Gobelin", NpcFriendly, 0, true, 80, 76, white},
      {"quest giver in green", "Eldra", NpcQuestGiver, 0, true, 88, 76, RGB(0, 255, 0)},
      {"big NPC: above the sprite and its extra height", "Troll", NpcAttackOnSight, 2, true, 88, 100, white},
      {"one asterisk shows", "*Etoile", NpcGuard, 0, true, 80, 76, white},
      {"two asterisks hide the name", "**Cache", NpcGuard, 0, false, 0, 0, 0},
      {"a name never written", nullptr, NpcGuard, 0, false, 0, 0, 0},
  };
  NpcSpriteExtraHeight = 6;
  ViewOriginX = ViewOriginY = 1;
  ViewScrollX = 4;
  ViewScrollY = 6;
  MapNpcs[7].TileX = 3;
  MapNpcs[7].TileY = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Npcs[3] = NpcRecord{};
    if (c.name != nullptr) Npcs[3].Name = c.name;
    Npcs[3].Behaviour = c.behaviour;
    Npcs[3].LargeSprite = c.largeSprite;
    MapNpcs[7].NpcNum = 3;
    Clear(kGrey);
    DrawNpcName(7);
    platform::Surface expected = Blank(kGrey);
    if (c.shown) DrawOutlinedText2(expected, c.x, c.y, platform::Trim(std::string(c.name)), c.colour);
    ExpectSameAs(expected, c.label);
  }
}

// --- Health bars -------------------------------------------------------------------

constexpr int32_t kNoGreen = -1000000;

void ExpectedBar(platform::Surface& s, int32_t x0, int32_t top, int32_t bottom, int32_t width, int32_t green) {
  s.SetFillColor(Color(255, 0, 0));
  s.DrawBox(x0, bottom, x0 + width, top);
  if (green == kNoGreen) return;
  s.SetFillColor(Color(0, 255, 0));
  s.DrawBox(x0, bottom, x0 + green, top);
}

TEST_F(CharactersTest, LocalHealthBarWidths) {
  struct Case {
    int32_t hp, maxHp;
    int32_t green;  // width of the green box, kNoGreen: red only
  };
  const Case cases[] = {
      {50, 100, 16},
      {1, 3, 11},
      {100, 100, 32},
      {150, 100, 48},
      {-50, 100, -16},
      // Rounded half to even.
      {100, 6400, 0},
      {300, 6400, 2},
      {500, 6400, 2},
      {700, 6400, 4},
      // No maximum: the red bar alone.
      {7, 0, kNoGreen},
      // Far beyond the maximum: held to the back buffer's width.
      {2147483647, 1, kBufferSize},
      {-2147483647 - 1, 1, -kBufferSize},
  };
  // Tile (3, 3): the bar's middle row is 35 pixels below the tile's corner
  // (128, 128), whatever the local player's screen position.
  SetPlayerTileX(1, 3);
  SetPlayerTileY(1, 3);
  LocalScreenX = LocalScreenY = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hp) + "/" + std::to_string(c.maxHp));
    Players[1].Hp = c.hp;
    Players[1].MaxHp = c.maxHp;
    Clear();
    DrawLocalHpBar();
    platform::Surface expected = Blank();
    ExpectedBar(expected, 128, 161, 165, 32, c.green);
    ExpectSameAs(expected, "bar");
  }
  Players[1].Hp = 0;
  Players[1].MaxHp = 100;
  Clear();
  DrawLocalHpBar();
  EXPECT_TRUE(Untouched());
}

TEST_F(CharactersTest, NpcHealthBars) {
  struct Case {
    const char* label;
    int32_t largeSprite, hp, maxHp;
    int32_t x0, width, green;
    bool drawn;
  };
  // NPC on tile (3, 3): corner (128, 128), bar rows 160..163.
  const Case cases[] = {
      {"normal", 0, 10, 20, 128, 32, 16, true},
      {"large sprite 1: wider, starting left of the tile", 1, 10, 20, 119, 50, 25, true},
      {"large sprite 2: normal bar", 2, 10, 20, 128, 32, 16, true},
      {"no maximum: red only", 1, 3, 0, 119, 50, kNoGreen, true},
      {"no hit points: no bar", 0, 0, 20, 0, 0, 0, false},
      {"wild hit points: held to the buffer", 0, 2000000000, 3, 128, 32, kBufferSize, true},
  };
  MapNpcs[6].NpcNum = 2;
  MapNpcs[6].TileX = 3;
  MapNpcs[6].TileY = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Npcs[2].LargeSprite = c.largeSprite;
    MapNpcs[6].Hp = c.hp;
    MapNpcs[6].MaxHp = c.maxHp;
    Clear();
    DrawNpcHpBar(6);
    platform::Surface expected = Blank();
    if (c.drawn) ExpectedBar(expected, c.x0, 160, 164, c.width, c.green);
    ExpectSameAs(expected, c.label);
  }
}

// --- Speech bubbles ------------------------------------------------------------------

TEST(SpeechBubbleLayoutTest, WidthAndWordWrap) {
  struct Case {
    std::string text;
    int32_t cells;
    std::vector<std::string> lines;
  };
  const std::string w9 = "abcdefgh";
  const Case cases[] = {
      {"Salut", 3, {"Salut "}},
      // 19 characters: 19 * 9 div 32 + 2; 20 and more: 6 cells.
      {"abcdefghijklmnopqrs", 7, {"", "abcdefghijklmnopqrs "}},
      {"abcdefghijklmnopqrst", 6, {"", "abcdefghijklmnopqrst "}},
      // Counts 4, 8, 12, 16, 20: the fifth word opens line 1 and the sixth joins it.
      {"aaa bbb ccc ddd eee fff", 6, {"aaa bbb ccc ddd ", "eee fff "}},
      {"a  b", 3, {"a  b "}},
      // Twelve 9-letter words: five lines, the words of a sixth are dropped.
      {w9 + "1 " + w9 + "2 " + w9 + "3 " + w9 + "4 " + w9 + "5 " + w9 + "6 " + w9 + "7 " + w9 + "8 " + w9 + "9 " + w9 +
           "A " + w9 + "B " + w9 + "C",
       6,
       {w9 + "1 ", w9 + "2 " + w9 + "3 ", w9 + "4 " + w9 + "5 ", w9 + "6 " + w9 + "7 ", w9 + "8 " + w9 + "9 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SpeechBubbleCells(c.text), c.cells);
    EXPECT_EQ(SpeechBubbleLines(c.text), c.lines);
  }
}

// Player 2 on tile (5, 2), six cells wide: the frame's left column is at
// x 112, its right column at 272 (cells 32 wide), its top row at y 139.
class SpeechBubbleTest : public CharactersTest {
 protected:
  void SetUp() override {
    CharactersTest::SetUp();
    SetPlayerTileX(2, 5);
    SetPlayerTileY(2, 2);
  }
  // The overlay cell of each 32-pixel column of the frame along row y.
  static std::vector<int32_t> RowCells(int32_t y) {
    std::vector<int32_t> cells;
    for (int32_t x = 112; x < 304; x += 32) {
      const int32_t cell = CellAt(x, y);
      for (int32_t dx = 1; dx < 32; ++dx) EXPECT_EQ(CellAt(x + dx, y), cell) << "x " << x + dx << ", y " << y;
      cells.push_back(cell == -1 ? -1 : cell - kOverlayCells);
    }
    return cells;
  }
  // The overlay cells down column x from y0 to y1 (inclusive), as runs.
  static std::vector<std::pair<int32_t, int32_t>> ColumnRuns(int32_t x, int32_t y0, int32_t y1) {
    std::vector<std::pair<int32_t, int32_t>> runs;  // (cell, rows)
    for (int32_t y = y0; y <= y1; ++y) {
      const int32_t raw = CellAt(x, y);
      const int32_t cell = raw == -1 ? -1 : raw - kOverlayCells;
      if (runs.empty() || runs.back().first != cell) runs.emplace_back(cell, 0);
      ++runs.back().second;
    }
    return runs;
  }
};

TEST_F(SpeechBubbleTest, TwoLineFrame) {
  SpeechBubbles[2].Text = "aaa bbb ccc ddd eee fff";
  DrawSpeechBubble(2);
  using Cells = std::vector<int32_t>;
  EXPECT_EQ(RowCells(138), Cells(6, -1));
  EXPECT_EQ(RowCells(139), (Cells{1, 16, 16, 16, 16, 2}));
  // The bottom row starts 22 rows lower (t + 16 - 4) and covers the top row's rest.
  EXPECT_EQ(RowCells(192), (Cells{3, 15, 15, 15, 15, 4}));
  EXPECT_EQ(RowCells(193), Cells(6, -1));
  using Runs = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(ColumnRuns(112, 138, 193), (Runs{{-1, 1}, {1, 22}, {3, 32}, {-1, 1}}));
  EXPECT_EQ(ColumnRuns(303, 138, 193), (Runs{{-1, 1}, {2, 22}, {4, 32}, {-1, 1}}));
  EXPECT_EQ(ColumnRuns(111, 139, 192), (Runs{{-1, 54}}));
  EXPECT_EQ(ColumnRuns(304, 139, 192), (Runs{{-1, 54}}));
}

TEST_F(SpeechBubbleTest, FourLineFrameFillsEveryRowBetween) {
  // The left side piece (cell 19) gets a top line of its own colour, which
  // shows where each copy of it started.
  constexpr int32_t kTopLine = 100;
  TileSheetSurfaces[0].FillRect(platform::Rect::FromSize(5 * 32, 1 * 32, 32, 1),
                                Color::FromPixel(testsupport::CellColour(kOverlayCells + kTopLine)));
  SpeechBubbles[2].Text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm";
  DrawSpeechBubble(2);
  // Top row at 139; the sides copied at every row from 145 to 177, so only
  // the last copy shows below its top line; the bottom row at
  // t + 3 * 16 - 4 = 193.
  using Runs = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(ColumnRuns(112, 138, 225), (Runs{{-1, 1}, {1, 6}, {kTopLine, 33}, {19, 15}, {3, 32}, {-1, 1}}));
  EXPECT_EQ(ColumnRuns(303, 138, 225), (Runs{{-1, 1}, {2, 6}, {17, 48}, {4, 32}, {-1, 1}}));
  EXPECT_EQ(ColumnRuns(150, 138, 144), (Runs{{-1, 1}, {16, 6}}));
  EXPECT_EQ(ColumnRuns(150, 220, 225), (Runs{{15, 5}, {-1, 1}}));
  // Every middle column, the first to the last, has its side piece (cell 5)
  // below the top row (the text starts lower).
  for (const int32_t x : {144, 150, 208, 271}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(ColumnRuns(x, 138, 149), (Runs{{-1, 1}, {16, 6}, {5, 5}}));
  }
}

TEST_F(SpeechBubbleTest, LinesAreCentredInWhite) {
  // Without an overlay sheet only the text is drawn.
  TileSheetLoaded[0] = 0;
  SpeechBubbles[2].Text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm";
  ViewOriginX = 1;
  ViewScrollX = 10;
  ViewScrollY = 3;
  Clear(kGrey);
  DrawSpeechBubble(2);
  platform::Surface expected = Blank(kGrey);
  // Text centre: placed left (90 - 32 + 32 - 10) + 6 * 16 - 7 = 169; first
  // line at the placed top line (117 + 32 - 3) = 146.
  const char* lines[] = {"aaaa bbbb cccc ", "dddd eeee ffff gggg ", "hhhh iiii jjjj kkkk ", "llll mmmm "};
  for (int32_t k = 0; k < 4; ++k) {
    const std::string line = lines[k];
    DrawOutlinedText(expected, 169 - 4 * static_cast<int32_t>(line.size()), 146 + 16 * k, line, RGB(255, 255, 255));
  }
  ExpectSameAs(expected, "bubble text");
}

}  // namespace
}  // namespace chartest
