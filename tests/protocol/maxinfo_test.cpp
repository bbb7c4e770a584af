// "maxinfo": the game's name and the limits that size every table.
#include <string>
#include <utility>
#include <vector>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol_fixture.h"

using testsupport::FramePacket;

namespace {

// The defaults form a packet the client accepts, so a test changes only the limits it is about and
// any failure comes from those. The members are 64-bit, wide enough for any 32-bit limit a test
// sends.
struct Limits {
  std::string name = "Kavren";
  int64_t players = 10, items = 20, npcs = 30, shops = 5, spells = 40, maps = 3, mapItems = 50;
  int64_t mapX = 30, mapY = 30, emoticons = 4, level = 99, quests = 6, crafts = 7;

  // The fields carry no labels, only their position tells them apart, so this order must stay the
  // one the "maxinfo" handler reads.
  std::string Packet() const {
    auto n = [](int64_t v) { return std::to_string(v); };
    return FramePacket("maxinfo", {name, n(players), n(items), n(npcs), n(shops), n(spells), n(maps), n(mapItems),
                                   n(mapX), n(mapY), n(emoticons), n(level), n(quests), n(crafts)});
  }
};

class MaxInfoTest : public ProtocolTest {};

TEST_F(MaxInfoTest, SizesEveryTable) {
  Limits limits;
  // The outer spaces are expected to be trimmed and the inner ones kept.
  limits.name = "  Royaume de Kavren  ";
  AcceptReceivedBytes(limits.Packet());
  ASSERT_TRUE(Boxes().empty()) << Boxes()[0].prompt;
  EXPECT_EQ(GameName, "Royaume de Kavren");
  EXPECT_EQ(platform::AppTitle(), "Royaume de Kavren");
  EXPECT_EQ(MaxPlayers, 10);
  EXPECT_EQ(MaxLevel, 99);
  EXPECT_EQ(Players.LBound(), 1);
  EXPECT_EQ(Players.UBound(), 10);
  EXPECT_EQ(SpeechBubbles.UBound(), 10);
  EXPECT_EQ(Items.UBound(), 20);
  EXPECT_EQ(Npcs.UBound(), 30);
  EXPECT_EQ(Shops.UBound(), 5);
  EXPECT_EQ(Spells.UBound(), 40);
  EXPECT_EQ(Maps.UBound(), 3);
  EXPECT_EQ(MapItems.UBound(), 50);
  EXPECT_EQ(PendingMapItems.UBound(), 50);
  EXPECT_EQ(Quests.UBound(), 6);
  EXPECT_EQ(Crafts.UBound(), 7);
  // This table starts at 0, unlike Players, so a limit of 4 gives five entries.
  EXPECT_EQ(Emoticons.LBound(), 0);
  EXPECT_EQ(Emoticons.UBound(), 4);
  // Every map has 31 x 31 tiles, but each player 30 x 30 animation cells.
  for (int32_t m = 1; m <= 3; ++m) {
    EXPECT_EQ(Maps[m].Tiles.UBound1(), 30);
    EXPECT_EQ(Maps[m].Tiles.UBound2(), 30);
  }
  EXPECT_EQ(TileOpenFlags.UBound1(), 30);
  // 30 x 30, the product of the limits themselves, without the extra row and column of the tile
  // grid.
  EXPECT_EQ(MapTileCount, 900);
  // The last player is checked because the cells are sized separately inside each slot.
  EXPECT_EQ(Players[10].SpellAnimCells.UBound(), 900);
  EXPECT_EQ(ScreenTextLineCount, 6);
  EXPECT_EQ(ScreenTextsLeft.UBound(), 6);
  EXPECT_TRUE(endCodes.empty());
}

// The largest maps the client plays: 512 x 512 tiles, or 1024 along one
// side as long as there are no more tiles in all.
TEST_F(MaxInfoTest, TheLargestMapsAreSized) {
  // These are upper bounds counted from 0: 511 means 512 tiles, and 1024 x 256 is the same 262144
  // tiles as 512 x 512.
  const std::pair<int64_t, int64_t> largest[] = {{511, 511}, {1023, 255}, {255, 1023}};
  for (const auto& [x, y] : largest) {
    SCOPED_TRACE(std::to_string(x) + " x " + std::to_string(y));
    Limits limits;
    limits.maps = 1;
    limits.mapX = x;
    limits.mapY = y;
    AcceptReceivedBytes(limits.Packet());
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0].prompt;
    EXPECT_EQ(Maps[1].Tiles.UBound1(), x);
    EXPECT_EQ(Maps[1].Tiles.UBound2(), y);
    EXPECT_EQ(Players[10].SpellAnimCells.UBound(), x * y);
  }
}

TEST_F(MaxInfoTest, ASecondMaxInfoRecreatesTheTables) {
  AcceptReceivedBytes(Limits().Packet());
  // Slot 2 exists under both player limits (10, then 4), so an empty name afterwards shows that
  // the table was made anew, not just shortened.
  SetPlayerName(2, "Arwen");
  Limits other;
  other.players = 4;
  // Unequal sides reveal swapped axes, which the default 30 x 30 cannot.
  other.mapX = 20;
  other.mapY = 15;
  AcceptReceivedBytes(other.Packet());
  ASSERT_TRUE(Boxes().empty());
  EXPECT_EQ(Players.UBound(), 4);
  EXPECT_EQ(GetPlayerName(2), "");
  EXPECT_EQ(Maps[1].Tiles.UBound1(), 20);
  EXPECT_EQ(Maps[1].Tiles.UBound2(), 15);
  EXPECT_EQ(MapTileCount, 300);
}

// Limits the tables cannot take end in the error path, never in a crash or
// an attempt to allocate without bound.
TEST_F(MaxInfoTest, ImpossibleLimitsEndInTheErrorPath) {
  struct Case {
    const char* label;
    Limits limits;
    // The error number expected in the first box: 7 for sizes too large, 9 for bounds a table
    // cannot have.
    std::string number;
  };
  std::vector<Case> cases;
  Limits hugeMaps;
  hugeMaps.maps = 2000000000;
  cases.push_back({"two billion maps", hugeMaps, "7"});
  Limits hugeGrid;
  hugeGrid.maps = 1;
  // Each side has 2^31 tiles, so a tile count kept in 32 bits would wrap to 0 and look harmless.
  hugeGrid.mapX = 2147483647;
  hugeGrid.mapY = 2147483647;
  cases.push_back({"a grid of 2^62 tiles", hugeGrid, "7"});
  Limits hugePlayers;
  hugePlayers.players = 2147483647;
  cases.push_back({"as many players as 32 bits hold", hugePlayers, "7"});
  Limits wide;
  wide.maps = 1;
  // 1025 x 11 is only 11275 tiles, so the length of the side alone must cause the refusal.
  wide.mapX = 1024;  // 1025 tiles a side
  wide.mapY = 10;
  cases.push_back({"a map wider than 1024 tiles", wide, "7"});
  Limits large;
  large.maps = 1;
  // 513 x 512 is 262656 tiles, 512 too many, while both sides stay below 1024: only the total can
  // refuse it.
  large.mapX = 512;  // 513 x 512 tiles: one column more than 512 x 512
  large.mapY = 511;
  cases.push_back({"a map of more than 512 x 512 tiles", large, "7"});
  Limits flat;
  // The tile grid would still have 1 x 31 tiles, but 0 x 30 leaves no animation cells.
  flat.mapX = 0;
  cases.push_back({"no animation cell (MaxMapX 0)", flat, "9"});
  Limits negative;
  negative.items = -5;
  cases.push_back({"a table below its lower bound", negative, "9"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Boxes and end codes pile up across packets, so each case must start with none for the counts
    // below to hold.
    ResetBoxes();
    endCodes.clear();
    AcceptReceivedBytes(c.limits.Packet());
    ASSERT_EQ(Boxes().size(), 2u);
    // The space after the number keeps 7 from matching a longer number such as 70.
    const std::string head =
        "Une erreur de réception du serveur c'est produite(Numéros de l'erreur : "_cp + c.number + " ";
    EXPECT_EQ(Boxes()[0].prompt.substr(0, head.size()), head) << Boxes()[0].prompt;
    EXPECT_EQ(Boxes()[1].prompt, "Last data send :maxinfo.");
    EXPECT_EQ(endCodes, std::vector<int>{0});
  }
}

}  // namespace
