// The map transfer: the cache check and its answer, the map packets and the
// cache file they write, the download of a map file, the items, NPCs and
// music of "mapdone", and the doors of "mapkey".
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modDatabase.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol/handlers_map.h"
#include "protocol_fixture.h"
#include "support/http_server.h"

using testsupport::FramePacket;
using testsupport::HttpServer;
using testsupport::ScriptedServer;

namespace {

namespace fs = std::filesystem;

// A grid of 7 x 4 tiles: swapped dimensions cannot go unnoticed.
constexpr int32_t kMaxX = 6;
constexpr int32_t kMaxY = 3;
constexpr int32_t kColumns = kMaxX + 1;
constexpr int32_t kRows = kMaxY + 1;
constexpr int32_t kMap = 3;

std::string N(int64_t v) { return std::to_string(v); }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- The "maptiles" fixture ------------------------------------------------------
//
// Every one of the 34 fields of a tile has its own value, and every tile its
// own value in each field: a field stored in another field's place, or a
// tile in another tile's place, shows.

bool IsByteField(int k) { return k == 9 || (k >= 17 && k <= 25) || k == 28 || k == 29 || k == 31 || k == 33; }
bool IsTextField(int k) { return k >= 13 && k <= 15; }

int ByteFieldIndex(int k) {
  int j = 0;
  for (int i = 0; i < k; ++i) j += IsByteField(i) ? 1 : 0;
  return j;
}

int64_t NumberOf(int k, int x, int y) {
  const int t = y * kColumns + x;
  if (IsByteField(k)) return (t + 28 * ByteFieldIndex(k)) % 256;
  const int64_t v = 100000LL * (k + 1) + 100 * y + x;
  return k % 2 == 0 ? v : -v;
}

std::string TextOf(int k, int x, int y) {
  const int t = y * kColumns + x;
  switch (k) {
    case 13: return "  porte " + N(t) + " ";  // spaces are kept
    case 14: return t % 2 == 0 ? "" : "coffre\xE9" + N(t);
    default: return std::string(static_cast<size_t>(t % 3), ' ') + "t" + N(t);
  }
}

std::string WireField(int k, int x, int y) { return IsTextField(k) ? TextOf(k, x, y) : N(NumberOf(k, x, y)); }

std::vector<std::string> TileFields() {
  std::vector<std::string> fields;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      for (int k = 0; k < 34; ++k) fields.push_back(WireField(k, x, y));
    }
  }
  return fields;
}

std::vector<std::string> HeaderFields(int32_t map, const std::string& name, int32_t version) {
  return {N(map), name, N(version), "2", "11", "12", "13", "14", "theme.ogg", "15", "4", "5", "1"};
}

// Spawn slot j: NPC 100 + j, then the ten bytes 10 j + 0 .. 10 j + 9.
std::vector<std::string> SpawnFields() {
  std::vector<std::string> fields;
  for (int j = 1; j <= 15; ++j) {
    fields.push_back(N(100 + j));
    for (int k = 0; k < 10; ++k) fields.push_back(N(10 * j + k));
  }
  return fields;
}
constexpr int kSpawnPositions[10] = {0, 1, 2, 3, 4, 5, 15, 16, 14, 17};

// --- The cache file, built from the wire values and the file layout ----------------

void Put32(std::string& out, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v));
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
void Put16(std::string& out, size_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void PutText(std::string& out, const std::string& s) {
  Put16(out, s.size());
  out += s;
}

// The wire offsets of the thirteen layers and of their sheets, in the file's
// layer order (Ground, Under1, Under1Alt, Under2, Under2Alt, Under3,
// Under3Alt, Over1, Over1Alt, Over2, Over2Alt, Over3, Over3Alt).
constexpr int kLayerWire[13] = {0, 1, 2, 3, 4, 32, 30, 5, 6, 7, 8, 26, 27};
constexpr int kSheetWire[13] = {17, 18, 19, 20, 21, 33, 31, 22, 23, 24, 25, 28, 29};

// The file the transfer must leave, with `spawnBytes` the 15 x 24 spawn
// settings as they stand after "mapnpcs".
std::string ExpectedFile(const std::string& name, int32_t version, const std::vector<uint8_t>& spawnBytes) {
  std::string out = (name + std::string(40, ' ')).substr(0, 40);
  Put32(out, version);
  out += '\x02';
  for (int v : {11, 12, 13, 14}) Put32(out, v);
  PutText(out, "theme.ogg");
  Put32(out, 15);
  out += '\x04';
  out += '\x05';
  Put32(out, 0);  // SpareValue
  out += '\x01';
  Put16(out, 2);
  Put32(out, kColumns);
  Put32(out, 0);
  Put32(out, kRows);
  Put32(out, 0);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      for (int k : kLayerWire) Put32(out, NumberOf(k, x, y));
      out += static_cast<char>(NumberOf(9, x, y));
      for (int k : {10, 11, 12}) Put32(out, NumberOf(k, x, y));
      for (int k : {13, 14, 15}) PutText(out, TextOf(k, x, y));
      Put32(out, NumberOf(16, x, y));
      for (int k : kSheetWire) out += static_cast<char>(NumberOf(k, x, y));
    }
  }
  for (int j = 1; j <= 15; ++j) Put32(out, 100 + j);
  for (uint8_t b : spawnBytes) out += static_cast<char>(b);
  return out;
}

// A map file of any grid, for the old cache file and for downloads.
std::string MapImage(const std::string& name, int32_t version, int32_t maxX = kMaxX, int32_t maxY = kMaxY) {
  MapRecord m;
  m.Name = name;
  m.VersionNumber = version;
  m.MusicFile = "ancien.ogg";
  m.Tiles.ReDim(0, maxX, 0, maxY);
  m.Tiles(maxX, maxY).Ground = 77;
  m.Tiles(0, 0).Texts.Set(0, "vieux");
  return EncodeMapRecord(m);
}

class MapTransferTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // 4 players, 5 map items, 8 maps of 7 x 4 tiles.
    AcceptReceivedBytes(
        FramePacket("maxinfo", {"Kavren", "4", "5", "5", "2", "3", "8", "5", N(kMaxX), N(kMaxY), "2", "99", "2", "2"}));
    ASSERT_TRUE(Boxes().empty());
    LocalPlayerIndex = 1;
    SetPlayerName(1, "Lina");
    SetPlayerMap(1, 2);
    WarpOriginMap = 0;
  }
  void TearDown() override {
    MapDownloadStallMs = 30000;
    MapDownloadStallBytes = 1024;
    ProtocolTest::TearDown();
  }

  std::string CachePath(int32_t n) const { return appFolder + "/Maps/map" + N(n) + ".zqm"; }
  // An old cache file for map n, loaded as the client does at login.
  std::string PutOldFile(int32_t n, int32_t version = 5) {
    const std::string bytes = MapImage("Ancienne", version);
    EXPECT_TRUE(WriteTextFile(CachePath(n), bytes));
    EXPECT_TRUE(LoadMapFromCache(n));
    return bytes;
  }
  std::vector<std::string> MapsFolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(appFolder + "/Maps")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Send(std::string_view name, const std::vector<std::string>& fields) {
    AcceptReceivedBytes(FramePacket(name, fields));
  }
  void SendWholeMap(int32_t n, const std::string& name, int32_t version) {
    Send("mapdatas", HeaderFields(n, name, version));
    Send("maptiles", TileFields());
    Send("mapnpcs", SpawnFields());
  }
  // Sends "checkformap" and returns the answer's field.
  std::string Check(ScriptedServer& server, int32_t n, int32_t version) {
    Send("checkformap", {N(n), N(version)});
    const std::vector<std::string> answer = server.ExpectPacket("needmap");
    return answer.empty() ? "" : answer[0];
  }
  int ErrorNumberShown(size_t box) const {
    const std::string head = "Une erreur de réception du serveur c'est produite(Numéros de l'erreur : "_cp;
    if (Boxes().size() <= box || Boxes()[box].prompt.rfind(head, 0) != 0) return -1;
    return std::stoi(Boxes()[box].prompt.substr(head.size()));
  }
};

// --- "checkformap" -------------------------------------------------------------------

TEST_F(MapTransferTest, NeedMapSaysNoOnlyForACachedFileOfTheServersRevision) {
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  struct Case {
    const char* label;
    bool file;
    int32_t memoryRevision;  // -1: as loaded from the file
    int32_t serverRevision;
    const char* answer;
  } cases[] = {
      {"file of the same revision", true, -1, 5, "no"},
      {"file of another revision", true, -1, 6, "yes"},
      {"no file, revisions both 0", false, 0, 0, "yes"},
      {"file, but the map in memory is of another revision", true, 0, 5, "yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(CachePath(kMap));
    Maps[kMap].VersionNumber = 0;
    if (c.file) PutOldFile(kMap, 5);
    if (c.memoryRevision >= 0) Maps[kMap].VersionNumber = c.memoryRevision;
    SetPlayerMap(2, 4);
    SetPlayerMap(4, 4);
    TileOpenFlags(kMaxX, kMaxY) = 1;
    WarpOriginMap = 0;

    Send("checkformap", {N(kMap), N(c.serverRevision)});
    EXPECT_TRUE(server.ExpectBytes(std::string("needmap\0", 8) + c.answer + std::string("\0\xED", 2)));
    // The map the player comes from is noted for both answers.
    EXPECT_EQ(WarpOriginMap, 2);
    EXPECT_EQ(GetPlayerMap(1), 2);
    EXPECT_EQ(GetPlayerMap(2), 0);
    EXPECT_EQ(GetPlayerMap(4), 0);
    EXPECT_EQ(TileOpenFlags(kMaxX, kMaxY), 0);
  }
  EXPECT_TRUE(Boxes().empty());
}

// --- "mapdatas", "maptiles", "mapnpcs" ----------------------------------------------------

TEST_F(MapTransferTest, AWholeTransferFillsTheRecordAndWritesTheCacheFile) {
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  const std::string oldFile = PutOldFile(kMap);
  // Spawn bytes the packet does not carry keep what they held.
  std::vector<uint8_t> spawnBytes;
  for (int j = 1; j <= 15; ++j) {
    for (int p = 0; p < 24; ++p) {
      Maps[kMap].SpawnSettings[j].Bytes[p] = static_cast<uint8_t>(0xA0 + p);
      spawnBytes.push_back(static_cast<uint8_t>(0xA0 + p));
    }
    for (int k = 0; k < 10; ++k) spawnBytes[(j - 1) * 24 + kSpawnPositions[k]] = static_cast<uint8_t>(10 * j + k);
  }
  // A name longer than 40 characters is cut.
  const std::string longName = "Plaine des " + std::string(40, 'x');

  Send("mapdatas", HeaderFields(kMap, longName, 9));
  EXPECT_TRUE(MapLoading);
  Send("maptiles", TileFields());
  // Nothing is saved before the spawn slots have arrived.
  EXPECT_EQ(ReadBytes(CachePath(kMap)), oldFile);
  Send("mapnpcs", SpawnFields());
  ASSERT_TRUE(Boxes().empty()) << Boxes()[0].prompt;

  const MapRecord& m = Maps[kMap];
  EXPECT_EQ(m.Name.View(), longName.substr(0, 40));
  EXPECT_EQ(m.VersionNumber, 9);
  EXPECT_EQ(m.Kind, 2);
  EXPECT_EQ(m.UpMap, 11);
  EXPECT_EQ(m.DownMap, 12);
  EXPECT_EQ(m.LeftMap, 13);
  EXPECT_EQ(m.RightMap, 14);
  EXPECT_EQ(m.MusicFile, "theme.ogg");
  EXPECT_EQ(m.HomeMap, 15);
  EXPECT_EQ(m.HomeX, 4);
  EXPECT_EQ(m.HomeY, 5);
  EXPECT_EQ(m.Sheltered, 1);

  struct NumberField {
    int wire;
    int32_t TileRecord::*member;
  };
  const NumberField numbers[] = {
      {0, &TileRecord::Ground},    {1, &TileRecord::Under1},  {2, &TileRecord::Under1Alt}, {3, &TileRecord::Under2},
      {4, &TileRecord::Under2Alt}, {5, &TileRecord::Over1},   {6, &TileRecord::Over1Alt},  {7, &TileRecord::Over2},
      {8, &TileRecord::Over2Alt},  {10, &TileRecord::Value1}, {11, &TileRecord::Value2},   {12, &TileRecord::Value3},
      {16, &TileRecord::Light},    {26, &TileRecord::Over3},  {27, &TileRecord::Over3Alt}, {30, &TileRecord::Under3Alt},
      {32, &TileRecord::Under3},
  };
  struct ByteField {
    int wire;
    uint8_t TileRecord::*member;
  };
  const ByteField bytes[] = {
      {9, &TileRecord::Attribute},       {17, &TileRecord::GroundSheet},   {18, &TileRecord::Under1Sheet},
      {19, &TileRecord::Under1AltSheet}, {20, &TileRecord::Under2Sheet},   {21, &TileRecord::Under2AltSheet},
      {22, &TileRecord::Over1Sheet},     {23, &TileRecord::Over1AltSheet}, {24, &TileRecord::Over2Sheet},
      {25, &TileRecord::Over2AltSheet},  {28, &TileRecord::Over3Sheet},    {29, &TileRecord::Over3AltSheet},
      {31, &TileRecord::Under3AltSheet}, {33, &TileRecord::Under3Sheet},
  };
  ASSERT_EQ(m.Tiles.UBound1(), kMaxX);
  ASSERT_EQ(m.Tiles.UBound2(), kMaxY);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      SCOPED_TRACE("tile " + N(x) + "," + N(y));
      const TileRecord& t = m.Tiles(x, y);
      for (const NumberField& f : numbers) EXPECT_EQ(t.*f.member, NumberOf(f.wire, x, y)) << "field " << f.wire;
      for (const ByteField& f : bytes) EXPECT_EQ(t.*f.member, NumberOf(f.wire, x, y)) << "field " << f.wire;
      EXPECT_EQ(t.Text1(), TextOf(13, x, y));
      EXPECT_EQ(t.Text2(), TextOf(14, x, y));
      EXPECT_EQ(t.Text3(), TextOf(15, x, y));
    }
  }
  for (int j = 1; j <= 15; ++j) {
    EXPECT_EQ(m.SpawnNpcs[j], 100 + j);
    for (int p = 0; p < 24; ++p) EXPECT_EQ(m.SpawnSettings[j].Bytes[p], spawnBytes[(j - 1) * 24 + p]) << j << "/" << p;
  }

  const std::string file = ReadBytes(CachePath(kMap));
  size_t textBytes = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x)
      textBytes += TextOf(13, x, y).size() + TextOf(14, x, y).size() + TextOf(15, x, y).size();
  }
  EXPECT_EQ(file.size(), 74 + 9 + 18 + size_t{kColumns * kRows} * 88 + textBytes + 420);
  EXPECT_EQ(file, ExpectedFile(longName, 9, spawnBytes));
  // Nothing of the save is left but the file it replaced, kept whole for
  // the next save to write over.
  EXPECT_EQ(MapsFolderEntries(), (std::vector<std::string>{".spare.zqm", "map3.zqm"}));
  EXPECT_EQ(ReadBytes(appFolder + "/Maps/.spare.zqm"), oldFile);
  // The saved map is current: the next check does not ask for it.
  EXPECT_EQ(Check(server, kMap, 9), "no");
}

// A map that did not arrive whole is never taken for the server's: the old
// cache file stays byte for byte and the map is asked for again.
TEST_F(MapTransferTest, AHalfReceivedMapIsNeverSavedAndIsAskedForAgain) {
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  std::vector<std::string> cutTiles = TileFields();
  cutTiles.resize(34 * 10 + 7);
  std::vector<std::string> badByteTiles = TileFields();
  badByteTiles[34 * 27 + 33] = "256";  // the last field of the last tile
  std::vector<std::string> cutSpawns = SpawnFields();
  cutSpawns.resize(11 * 6);

  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::vector<std::string>>> packets;
    int errors;  // error reports expected
  };
  // Revision 0 is a revision like any other: a map of revision 0 cut short
  // is asked for again too.
  for (const int32_t revision : {9, 0}) {
    std::vector<std::string> cutHeader = HeaderFields(kMap, "Nouvelle", revision);
    cutHeader.resize(6);
    const Case cases[] = {
        {"tiles cut after ten tiles",
         {{"mapdatas", HeaderFields(kMap, "Nouvelle", revision)}, {"maptiles", cutTiles}, {"mapnpcs", SpawnFields()}},
         1},
        {"a sheet number out of range in the last tile",
         {{"mapdatas", HeaderFields(kMap, "Nouvelle", revision)},
          {"maptiles", badByteTiles},
          {"mapnpcs", SpawnFields()}},
         1},
        {"no tiles at all", {{"mapdatas", HeaderFields(kMap, "Nouvelle", revision)}, {"mapnpcs", SpawnFields()}}, 0},
        {"spawn slots cut",
         {{"mapdatas", HeaderFields(kMap, "Nouvelle", revision)}, {"maptiles", TileFields()}, {"mapnpcs", cutSpawns}},
         1},
        {"header cut", {{"mapdatas", cutHeader}, {"maptiles", TileFields()}, {"mapnpcs", SpawnFields()}}, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", revision " + N(revision));
      ResetBoxes();
      MapLoading = false;
      const std::string oldFile = PutOldFile(kMap, 7);
      for (const auto& [name, fields] : c.packets) Send(name, fields);
      EXPECT_EQ(Boxes().size(), static_cast<size_t>(2 * c.errors));
      EXPECT_EQ(ReadBytes(CachePath(kMap)), oldFile);
      EXPECT_EQ(MapsFolderEntries(), std::vector<std::string>{"map3.zqm"});
      // An error outside a transfer under way shuts the client down, which
      // closes the connection.
      if (!IsSocketConnected()) {
        ConnectTo(server);
        ASSERT_TRUE(server.WaitForClient());
      }
      EXPECT_EQ(Check(server, kMap, revision), "yes");
      // Asked for again also for the old file's own revision.
      EXPECT_EQ(Check(server, kMap, GetLocalMapRevision(kMap)), "yes");
    }
  }
  // A whole transfer after a failed one is saved again.
  ResetBoxes();
  SendWholeMap(kMap, "Nouvelle", 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Check(server, kMap, 0), "no");
  EXPECT_EQ(ReadBytes(CachePath(kMap)).substr(0, 8), "Nouvelle");
  // A short name is padded to its 40 characters.
  EXPECT_EQ(Maps[kMap].Name.View(), "Nouvelle" + std::string(32, ' '));
}

// Tiles that follow a header whose map number could not be read never land
// in the map of the previous transfer.
TEST_F(MapTransferTest, TilesAfterAnUnreadableHeaderFillNoMap) {
  SendWholeMap(2, "Deux", 4);
  const std::string mapTwo = ReadBytes(CachePath(2));
  ResetBoxes();
  Send("mapdatas", {"999"});
  Send("maptiles", TileFields());
  Send("mapnpcs", SpawnFields());
  EXPECT_EQ(Boxes().size(), 6u);
  EXPECT_EQ(ReadBytes(CachePath(2)), mapTwo);
  EXPECT_EQ(GetLocalMapRevision(2), 4);
  EXPECT_EQ(Maps[2].Tiles(0, 0).Ground, NumberOf(0, 0, 0));
}

// The map loading of "maxinfo" lets messages run before each map: a transfer
// that begins there is not overwritten by the older cache file.
TEST_F(MapTransferTest, ATransferInsideTheMaxInfoLoopIsNotOverwritten) {
  const std::string oldFile = PutOldFile(kMap);
  WriteTextFile(CachePath(2), MapImage("Deux", 4));
  int polls = 0;
  const platform::EventSourceId source = platform::AddEventSource([&] {
    // The first message run of the loop, before map 1 is read.
    if (++polls != 1) return;
    Send("mapdatas", HeaderFields(kMap, "Nouvelle", 9));
    Send("maptiles", TileFields());
  });
  AcceptReceivedBytes(
      FramePacket("maxinfo", {"Kavren", "4", "5", "5", "2", "3", "8", "5", N(kMaxX), N(kMaxY), "2", "99", "2", "2"}));
  platform::RemoveEventSource(source);
  ASSERT_GE(polls, 1);
  ASSERT_TRUE(Boxes().empty()) << Boxes()[0].prompt;
  EXPECT_EQ(Maps[kMap].Name.View().substr(0, 8), "Nouvelle");
  EXPECT_EQ(GetLocalMapRevision(kMap), 9);
  EXPECT_EQ(Maps[kMap].Tiles(kMaxX, kMaxY).Ground, NumberOf(0, kMaxX, kMaxY));
  // The other maps are read from their files.
  EXPECT_EQ(Maps[2].Name.View().substr(0, 4), "Deux");
  // The transfer ends as usual and is saved.
  Send("mapnpcs", SpawnFields());
  EXPECT_EQ(ReadBytes(CachePath(kMap)).substr(0, 8), "Nouvelle");
}

// --- "mapdown" ------------------------------------------------------------------------

TEST(MapDownloadAddressTest, BaseAndFolderAreJoinedByOneSlash) {
  struct Case {
    const char* base;
    const char* folder;
    const char* address;
  } cases[] = {
      {"a/", "/b", "a/b/map7.zqm"}, {"a", "b", "a/b/map7.zqm"},   {"a/", "/", "a/map7.zqm"},
      {"a", "/", "a/map7.zqm"},     {"a/", "b/", "a/b/map7.zqm"}, {"http://h/x", "/y/z/", "http://h/x/y/z/map7.zqm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapDownloadAddress(c.base, c.folder, 7), c.address) << c.base << " + " << c.folder;
  }
  EXPECT_THROW(MapDownloadAddress("", "b", 7), platform::RuntimeError);
  EXPECT_THROW(MapDownloadAddress("a", "", 7), platform::RuntimeError);
}

TEST_F(MapTransferTest, MapDownReplacesTheCacheFileWithAValidMap) {
  HttpServer web;
  PutOldFile(kMap);
  const std::string fresh = MapImage(
      "T\xE9l\xE9"
      "charg\xE9"
      "e",
      12);
  web.Answer("/cartes/map3.zqm", HttpServer::Ok(fresh));
  Send("mapdown", {N(kMap), "  " + web.Base() + "/ ", " /cartes "});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadBytes(CachePath(kMap)), fresh);
  EXPECT_EQ(MapsFolderEntries(), std::vector<std::string>{"map3.zqm"});
  EXPECT_EQ(Maps[kMap].Name.View().substr(0, 11),
            "T\xE9l\xE9"
            "charg\xE9"
            "e");
  EXPECT_EQ(GetLocalMapRevision(kMap), 12);
  EXPECT_FALSE(MapLoading);
}

TEST_F(MapTransferTest, MapDownKeepsTheOldFileWhenTheDownloadIsNoMap) {
  HttpServer web;
  MapDownloadStallMs = 300;
  const std::string elsewhere = appFolder + "/elsewhere.zqm";
  WriteTextFile(elsewhere, MapImage("Locale", 13));
  struct Case {
    const char* label;
    std::string answer;
  } cases[] = {
      {"junk with status 200", HttpServer::Ok("<html>pas une carte</html>")},
      {"a map of another grid", HttpServer::Ok(MapImage("Autre", 12, kMaxX + 1, kMaxY))},
      {"a map cut short", HttpServer::Ok(MapImage("Courte", 12).substr(0, 600))},
      {"a redirect to a local file", HttpServer::Redirect("file://" + elsewhere)},
      {"a body over the cap",
       "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\nConnection: close\r\n\r\n" + MapImage("Enorme", 12)},
      {"not found", HttpServer::Status(404, MapImage("Erreur", 12))},
      {"a server that never answers", "HANG"},  // last: it keeps the server busy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string oldFile = PutOldFile(kMap);
    Maps[kMap].Name = "en memoire";
    web.Answer("/cartes/map3.zqm", c.answer);
    platform::ClearLoggedProblems();
    Send("mapdown", {N(kMap), web.Base(), "cartes"});
    EXPECT_TRUE(Boxes().empty());
    // The player is told nothing; the log says what became of the download.
    const std::vector<std::string> logged = platform::LoggedProblems();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("map 3 was not downloaded from " + web.Base() + "/cartes/map3.zqm: ", 0), 0u)
        << logged[0];
    EXPECT_EQ(ReadBytes(CachePath(kMap)), oldFile);
    EXPECT_EQ(MapsFolderEntries(), std::vector<std::string>{"map3.zqm"});
    // The file that is there, the old one, is loaded.
    EXPECT_EQ(Maps[kMap].Name.View().substr(0, 8), "Ancienne");
  }
  // An address refused before anything is fetched is logged too, without the
  // terminal controls the server put in it.
  platform::ClearLoggedProblems();
  Send("mapdown", {N(kMap), web.Base() + "/\x1B]0;titre\x07", "cartes"});
  const std::vector<std::string> logged = platform::LoggedProblems();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "map 3 was not downloaded from " + web.Base() +
                           "/?]0;titre?/cartes/map3.zqm: the address holds a control character");
}

// A download that keeps moving is waited for however long it takes; one that
// brings too few bytes for too long is given up, and the log says so. The
// limits are shortened: the window is 30 times the slow link's pause, and
// the thin link brings a quarter of the bytes the window asks for.
TEST_F(MapTransferTest, MapDownWaitsForASlowLinkAndGivesUpAStalledOne) {
  HttpServer web;
  MapDownloadStallMs = 1500;
  MapDownloadStallBytes = 60;
  const std::string fresh = MapImage("Lente", 12);
  const std::string response = HttpServer::Ok(fresh);
  const std::string head = response.substr(0, response.size() - fresh.size());
  ASSERT_GT(fresh.size(), 40u * 60u) << "the slow link's pieces must be larger than the window asks";
  HttpServer::Reply slow;  // 40 pieces 50 ms apart: longer than the window in all
  for (size_t i = 0, from = 0; i < 40; ++i) {
    const size_t to = response.size() * (i + 1) / 40;
    slow.pieces.push_back(response.substr(from, to - from));
    from = to;
  }
  slow.pause = std::chrono::milliseconds(50);
  HttpServer::Reply halfway{{response.substr(0, head.size() + fresh.size() / 2)}, {}, true};
  HttpServer::Reply thin{{head}, std::chrono::milliseconds(100), false};  // a byte a tenth of a second
  for (char byte : fresh) thin.pieces.emplace_back(1, byte);
  struct Case {
    const char* label;
    HttpServer::Reply reply;
    bool arrives;
  } cases[] = {
      {"a slow link that keeps moving", slow, true},
      {"a link that stops halfway", halfway, false},
      {"a link too thin to count as moving", thin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string oldFile = PutOldFile(kMap);
    web.Answer("/cartes/map3.zqm", c.reply);
    platform::ClearLoggedProblems();
    Send("mapdown", {N(kMap), web.Base(), "cartes"});
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(ReadBytes(CachePath(kMap)) == (c.arrives ? fresh : oldFile))
        << "the cache file is not the expected one";
    EXPECT_EQ(Maps[kMap].Name.View().substr(0, 5), std::string_view(c.arrives ? "Lente" : "Ancie"));
    EXPECT_EQ(MapsFolderEntries(), std::vector<std::string>{"map3.zqm"});
    const std::vector<std::string> logged = platform::LoggedProblems();
    if (c.arrives) {
      EXPECT_TRUE(logged.empty()) << logged.front();
    } else {
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0], "map 3 was not downloaded from " + web.Base() +
                               "/cartes/map3.zqm: the transfer stalled: fewer than 60 bytes arrived in 1500 ms");
    }
  }
}

TEST_F(MapTransferTest, MapDownChecksTheMapNumberBeforeAnythingElse) {
  HttpServer web;
  web.Answer("/cartes/map0.zqm", HttpServer::Ok(MapImage("Zero", 1)));
  web.Answer("/cartes/map9.zqm", HttpServer::Ok(MapImage("Neuf", 1)));
  for (const std::vector<std::string>& fields : std::vector<std::vector<std::string>>{
           {"0", web.Base(), "cartes"}, {"9", web.Base(), "cartes"}, {"-3"}, {"2147483647", "", ""}}) {
    SCOPED_TRACE(fields[0]);
    Send("mapdown", fields);
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(web.Requests().empty());
  EXPECT_EQ(MapsFolderEntries(), std::vector<std::string>{});

  // An empty base address is the invalid-argument error; nothing is fetched.
  Send("mapdown", {N(kMap), "   ", "cartes"});
  EXPECT_EQ(ErrorNumberShown(0), 5);
  EXPECT_TRUE(web.Requests().empty());
}

// --- "mapitemdata", "mapnpcdata", "mapdone" -----------------------------------------------

TEST_F(MapTransferTest, ItemsAndNpcsOfTheNewMapReplaceTheOldOnesAtMapDone) {
  MapLoading = true;
  MapNpcs[3].NpcNum = 7;
  MapNpcs[3].Hp = 50;
  MapNpcs[3].XOffset = 4;
  MapNpcs[3].Moving = 1;
  MapItems[2].ItemNum = 99;
  std::vector<std::string> items;
  for (int i = 1; i <= 5; ++i) {
    for (int v : {10 * i + 1, 10 * i + 2, 10 * i + 3, 10 * i + 4, 10 * i + 5}) items.push_back(N(v));
  }
  std::vector<std::string> npcs;
  for (int i = 1; i <= 15; ++i) {
    const int npc = i == 3 ? 0 : 20 + i;  // slot 3 empty on the new map
    for (int v : {npc, i, i + 1, i % 4}) npcs.push_back(N(v));
  }
  Send("mapitemdata", items);
  Send("mapnpcdata", npcs);
  // Nothing changes before "mapdone".
  EXPECT_EQ(MapItems[2].ItemNum, 99);
  EXPECT_EQ(MapNpcs[3].NpcNum, 7);
  Maps[2].MusicFile = "Aucune";
  Send("mapdone", {});
  ASSERT_TRUE(Boxes().empty());
  EXPECT_FALSE(MapLoading);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(MapItems[i].ItemNum, 10 * i + 1);
    EXPECT_EQ(MapItems[i].Amount, 10 * i + 2);
    EXPECT_EQ(MapItems[i].Durability, 10 * i + 3);
    EXPECT_EQ(MapItems[i].TileX, 10 * i + 4);
    EXPECT_EQ(MapItems[i].TileY, 10 * i + 5);
  }
  for (int i = 1; i <= 15; ++i) {
    EXPECT_EQ(MapNpcs[i].NpcNum, i == 3 ? 0 : 20 + i);
    EXPECT_EQ(MapNpcs[i].TileX, i);
    EXPECT_EQ(MapNpcs[i].TileY, i + 1);
    EXPECT_EQ(MapNpcs[i].Direction, i % 4);
  }
  // Whole records: what the old NPC of slot 3 held is gone.
  EXPECT_EQ(MapNpcs[3].Hp, 0);
  EXPECT_EQ(MapNpcs[3].XOffset, 0);
  EXPECT_EQ(MapNpcs[3].Moving, 0);

  // A position that does not fit a byte is an error.
  npcs[4 * 4 + 1] = "256";
  Send("mapnpcdata", npcs);
  EXPECT_EQ(ErrorNumberShown(0), 6);
}

class MapMusicTest : public MapTransferTest {
 protected:
  void SetUp() override {
    MapTransferTest::SetUp();
    platform::SetSoundOutput(platform::SoundOutput::Recording);
    MusicVolume = 100;
    ASSERT_TRUE(StartSound());
    fs::create_directories(appFolder + "/Music");
    for (const char* name : {"ville.ogg", "foret.ogg"}) WriteTextFile(appFolder + "/Music/" + name, "music");
    WriteIniValue("CONFIG", "Music", "1", platform::AppPath() + "\\Config\\Account.ini");
  }
  void TearDown() override {
    StopMusic();
    platform::SoundShutdown();
    MusicReady = false;
    SoundReady = false;
    MapTransferTest::TearDown();
  }
  int Opens() const {
    int n = 0;
    for (const platform::SoundCall& c : platform::SoundCallLog()) n += c.action == "OpenStream" ? 1 : 0;
    return n;
  }
};

TEST_F(MapMusicTest, MapDoneChoosesTheMusicByTheMapThePlayerCameFrom) {
  struct Case {
    const char* label;
    int32_t origin;           // WarpOriginMap before "mapdone"
    const char* originMusic;  // music of map 1, the origin when it is 1
    const char* newMusic;     // music of map 2, where the player is
    const char* playing;      // title playing before
    const char* after;        // title playing after
    bool started;             // a stream was opened
    int32_t originAfter;
  } cases[] = {
      {"first map, no music", 0, "", "Aucune", "foret.ogg", "", false, 2},
      {"first map with music", 0, "", " ville.ogg ", "", "ville.ogg", true, 2},
      {"same music as the origin", 1, "ville.ogg", "ville.ogg", "ville.ogg", "ville.ogg", false, 1},
      {"other music than the origin", 1, "foret.ogg", "ville.ogg", "foret.ogg", "ville.ogg", true, 1},
      {"no music after music", 1, "foret.ogg", "Aucune", "foret.ogg", "", false, 1},
      {"letter case counts", 1, "Ville.ogg", "ville.ogg", "", "ville.ogg", true, 1},
      {"origin below 0", -1, "", "ville.ogg", "", "ville.ogg", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StopMusic();
    if (*c.playing != '\0') PlayMusic(c.playing);
    platform::ClearSoundCallLog();
    Maps[1].MusicFile = c.originMusic;
    Maps[2].MusicFile = c.newMusic;
    WarpOriginMap = c.origin;
    Send("mapdone", {});
    EXPECT_EQ(CurrentMusicName, c.after);
    EXPECT_EQ(Opens(), c.started ? 1 : 0);
    EXPECT_EQ(WarpOriginMap, c.originAfter);
  }
  EXPECT_TRUE(Boxes().empty());
}

// A cached map is entered with the music of the map the player comes from
// in mind, so the same title goes on without a restart.
TEST_F(MapMusicTest, ACachedMapWithTheSameMusicDoesNotRestartIt) {
  ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  PutOldFile(kMap);  // music "ancien.ogg"
  Maps[2].MusicFile = "ancien.ogg";
  WriteTextFile(appFolder + "/Music/ancien.ogg", "music");
  PlayMusic("ancien.ogg");
  WarpOriginMap = 1;  // from an earlier warp
  ASSERT_EQ(Check(server, kMap, 5), "no");
  SetPlayerMap(1, kMap);
  platform::ClearSoundCallLog();
  Send("mapdone", {});
  EXPECT_EQ(CurrentMusicName, "ancien.ogg");
  EXPECT_EQ(Opens(), 0);
}

// --- "mapkey" ------------------------------------------------------------------------------

TEST_F(MapTransferTest, MapKeyOpensAndClosesOneTileOfTheCurrentMap) {
  struct Case {
    std::vector<std::string> fields;
    int error;  // 0: stored
  } cases[] = {
      {{"6", "3", "1"}, 0}, {{"0", "0", "255"}, 0}, {{"6", "3", "0"}, 0},   {{"7", "0", "1"}, 9},
      {{"0", "4", "1"}, 9}, {{"-1", "0", "1"}, 9},  {{"0", "0", "256"}, 6}, {{"0"}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    ResetBoxes();
    Send("mapkey", c.fields);
    if (c.error == 0) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(TileOpenFlags(std::stoi(c.fields[0]), std::stoi(c.fields[1])), std::stoi(c.fields[2]));
    } else {
      EXPECT_EQ(ErrorNumberShown(0), c.error);
    }
  }
  EXPECT_EQ(TileOpenFlags(6, 3), 0);
  EXPECT_EQ(TileOpenFlags(0, 0), 255);
}

}  // namespace
