// Cutting the received byte stream into packets and dispatching them by name.
#include <string>
#include <vector>

#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "protocol_fixture.h"

using testsupport::FramePacket;
using namespace std::string_view_literals;

namespace {

// Feeds raw byte pieces to the receive step and checks which packets reach which handler, with
// which fields, and how many bytes stay waiting. Fields end at a zero byte and a packet at 0xED; a
// properly framed packet also closes its last field, which is why the expected lists usually end
// in an empty string. The receive buffer outlives each call, so a case has to leave it empty or
// count what remains. The cursor test works on packet text directly, without the buffer, and the
// last test pins the handler table itself.
const std::string E(1, '\xED');
// Takes a view so that zero bytes inside an sv literal are kept; a plain C string would stop at
// the first one. Literals with a digit after a zero byte are split in two, because "\05" would be
// read as a single octal character.
std::string Bytes(std::string_view s) { return std::string(s); }

// Each arrival is one call of the receive step. An expected entry pairs the handler's name as the
// table spells it with the fields as sent, so "PlainMsg" is listed under "plainmsg" while its
// field 0 keeps its capitals.
struct FramingCase {
  const char* label;
  std::vector<std::string> arrivals;
  std::vector<SeenPacket> expected;
};

// Cuts are offsets into the whole string, in ascending order and not past its end; the rest
// becomes the last piece. For "npchp", "1234", "abc" the cuts 3 and 9 give "npc", then "hp", the
// separator and "123", then "4" and what follows, so both the name and a number are split.
std::vector<std::string> Cut(const std::string& bytes, std::vector<size_t> cuts) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t cut : cuts) {
    pieces.push_back(bytes.substr(start, cut - start));
    start = cut;
  }
  pieces.push_back(bytes.substr(start));
  return pieces;
}

// The count-and-character constructor keeps a zero byte as a piece of length one, so separators
// also arrive alone.
std::vector<std::string> OneByteEach(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (char c : bytes) pieces.emplace_back(1, c);
  return pieces;
}

class FramingTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // The names whose packets the cases expect to find in seen. They use the table's spelling,
    // hence the capitals of PLAYERSPRITES.
    Record({"plainmsg", "npchp", "playerhp", "PLAYERSPRITES", "112258"});
  }
};

TEST_F(FramingTest, CutsAndDispatchesInArrivalOrder) {
  const std::string npchp = FramePacket("npchp", {"1234", "abc"});
  const std::vector<FramingCase> cases = {
      {"two packets in one arrival",
       {FramePacket("npchp", {"1", "2"}) + FramePacket("playerhp", {"3"})},
       {{"npchp", {"npchp", "1", "2", ""}}, {"playerhp", {"playerhp", "3", ""}}}},
      {"one packet over three arrivals", Cut(npchp, {3, 9}), {{"npchp", {"npchp", "1234", "abc", ""}}}},
      {"one packet, one byte per arrival", OneByteEach(npchp), {{"npchp", {"npchp", "1234", "abc", ""}}}},
      {"PacketEnd alone", {E}, {}},
      {"two PacketEnd in a row", {Bytes("npchp\0x\0\xED\xED"sv)}, {{"npchp", {"npchp", "x", ""}}}},
      {"packet without its closing separator",
       {Bytes("npchp\0"
              "5\xED"sv)},
       {{"npchp", {"npchp", "5"}}}},
      {"name without fields", {FramePacket("npchp")}, {{"npchp", {"npchp", ""}}}},
      {"an empty field in the middle", {FramePacket("npchp", {"", "x"})}, {{"npchp", {"npchp", "", "x", ""}}}},
      {"capitals and mixed case",
       {FramePacket("PLAINMSG", {"x"}) + FramePacket("PlainMsg", {"y"}) + FramePacket("playersprites")},
       {{"plainmsg", {"PLAINMSG", "x", ""}},
        {"plainmsg", {"PlainMsg", "y", ""}},
        {"PLAYERSPRITES", {"playersprites", ""}}}},
      {"unknown names do nothing",
       {FramePacket("nosuchpacket", {"1"}) + FramePacket("npchp", {"2"}) + FramePacket("plainmsg\xE9", {"3"})},
       {{"npchp", {"npchp", "2", ""}}}},
      {"a name is compared whole", {FramePacket("npchpx") + FramePacket("npch")}, {}},
      {"0xED inside a field cuts the packet there",
       {FramePacket("plainmsg", {"aqu\xEDnpchp", "5"})},
       {{"plainmsg", {"plainmsg", "aqu"}}, {"npchp", {"npchp", "5", ""}}}},
      {"numeric names", {FramePacket("112258", {"z"})}, {{"112258", {"112258", "z", ""}}}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one fixture, so packets of the case before would otherwise count here.
    seen.clear();
    for (const std::string& piece : c.arrivals) AcceptReceivedBytes(piece);
    EXPECT_EQ(seen, c.expected);
    // Bytes left waiting would be put in front of the next case's first packet and change its
    // name.
    EXPECT_EQ(PendingReceiveBytes(), 0u);
  }
}

TEST_F(FramingTest, IncompletePacketWaitsForItsEnd) {
  const std::string packet = FramePacket("playerhp", {"250"});
  AcceptReceivedBytes(packet.substr(0, 4));
  // The packet is 14 bytes long. The first 10 hold the name, its separator and the "2" of "250",
  // so the wait is in the middle of a field.
  AcceptReceivedBytes(packet.substr(4, 6));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(PendingReceiveBytes(), 10u);
  // Brings the last 4 bytes, "50", the separator and the packet end, with three bytes of the next
  // name behind them.
  AcceptReceivedBytes(packet.substr(10) + "npc");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fields, (std::vector<std::string>{"playerhp", "250", ""}));
  // The start of the next packet stays for the next arrival.
  EXPECT_EQ(PendingReceiveBytes(), 3u);
  // Joined to the waiting "npc", this completes an "npchp" packet with the field "9".
  AcceptReceivedBytes(
      Bytes("hp\0"
            "9\0\xED"sv));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].fields, (std::vector<std::string>{"npchp", "9", ""}));
}

TEST_F(FramingTest, LargePacketInManyPiecesArrivesWhole) {
  // The tiles of a 100 x 100 map are about 300 000 fields; a packet this
  // size arriving in socket-sized pieces must come out intact.
  std::vector<std::string> fields;
  for (int i = 0; i < 300000; ++i) fields.push_back(std::to_string(i % 977));
  const std::string packet = FramePacket("npchp", fields);
  // About 1.17 million bytes in 285 pieces; substr shortens the last one to what is left.
  for (size_t at = 0; at < packet.size(); at += 4096) AcceptReceivedBytes(packet.substr(at, 4096));
  ASSERT_EQ(seen.size(), 1u);
  // Two more than were sent: the name in front and the empty field after the closing separator.
  ASSERT_EQ(seen[0].fields.size(), fields.size() + 2);
  EXPECT_EQ(seen[0].fields[1], "0");
  // Field 0 is the name, so field 300000 holds the value made for i = 299999, which is "60".
  EXPECT_EQ(seen[0].fields[300000], std::to_string(299999 % 977));
  EXPECT_EQ(PendingReceiveBytes(), 0u);
}

// Walking the fields one after the other gives what reading each by its
// number gives, from any first field on, and stops with error 9 after the
// last; a walk builds no table of boundaries.
TEST(PacketCursorTest, WalksTheSameFieldsAsReadingThemByNumber) {
  // A packet has one field more than it has separators: "name" has one, "name" with a separator
  // has two, and three separators alone make four empty fields.
  const std::string_view packets[] = {
      "name"sv,
      "name\0"sv,
      "maptiles\0"
      "12\0-3\0\0 texte \0"
      "255\0"sv,
      "\0\0\0"sv,
      "a\0"
      "0123456789abcdefghij\0"
      "b\0\0"sv,
  };
  for (const std::string_view packet : packets) {
    SCOPED_TRACE(testing::PrintToString(std::string(packet)));
    const PacketFields byNumber(packet);
    const int64_t count = byNumber.Count();
    for (int64_t first = 0; first < count; ++first) {
      // A fresh object for each walk, so that nothing byNumber has worked out while reading by
      // number can help the cursor.
      const PacketFields walked(packet);
      PacketFields::Cursor cursor = walked.FieldsFrom(first);
      for (int64_t i = first; i < count; ++i) EXPECT_EQ(cursor.Next(), byNumber.View(i)) << first << " " << i;
      // Stays 0 if nothing is thrown, which then fails the check for 9, Visual Basic's "subscript
      // out of range".
      int error = 0;
      try {
        cursor.Next();
      } catch (const platform::RuntimeError& e) {
        error = e.Number();
      }
      EXPECT_EQ(error, 9) << first;
    }
    int error = 0;
    try {
      // A walk may not start just past the last field either: the error comes from FieldsFrom
      // itself, before any Next.
      byNumber.FieldsFrom(count);
    } catch (const platform::RuntimeError& e) {
      error = e.Number();
    }
    EXPECT_EQ(error, 9);
  }
}

// A handler that lets messages run sees the packets that arrive meanwhile
// handled inside it; the outer cut then carries on with what is left.
TEST_F(FramingTest, NestedArrivalInsideAHandler) {
  std::vector<std::string> events;
  const std::string a = FramePacket("npchp", {"A"});
  const std::string b = FramePacket("playerhp", {"B"});
  const std::string c = FramePacket("plainmsg", {"C"});
  const std::string d = FramePacket("playerhp", {"D"});
  // When this handler starts, "pla" is already waiting behind its packet. The nested call
  // completes B, brings C whole and leaves the first five bytes of D.
  ScopedPacketHandler outer("npchp", [&](const PacketFields& f) {
    events.push_back("start " + f.Text(1));
    // What a nested data arrival does while this handler waits.
    AcceptReceivedBytes(b.substr(3) + c + d.substr(0, 5));
    // Reads the field again after the nested packets, so the handler's own fields must survive the
    // buffer changing under it.
    events.push_back("end " + f.Text(1));
  });
  ScopedPacketHandler inner1("playerhp", [&](const PacketFields& f) { events.push_back("handle " + f.Text(1)); });
  ScopedPacketHandler inner2("plainmsg", [&](const PacketFields& f) { events.push_back("handle " + f.Text(1)); });

  AcceptReceivedBytes(a + b.substr(0, 3));
  // B and C stand between start and end, so they ran inside the handler of A and not after it
  // returned.
  EXPECT_EQ(events, (std::vector<std::string>{"start A", "handle B", "handle C", "end A"}));
  // The "playe" of D: the outer cut finds no packet end in it and must leave it for the next
  // arrival.
  EXPECT_EQ(PendingReceiveBytes(), 5u);
  AcceptReceivedBytes(d.substr(5));
  EXPECT_EQ(events, (std::vector<std::string>{"start A", "handle B", "handle C", "end A", "handle D"}));
  EXPECT_EQ(PendingReceiveBytes(), 0u);
}

TEST_F(FramingTest, HandlerTableListsTheNamesInOrder) {
  // Every name the server may send, in the order they are compared.
  const std::vector<std::string> expected = {
      "datacofr",
      "picvalue",
      "maxinfo",
      "serverresults",
      "npchp",
      "alertmsg",
      "plainmsg",
      "allchars",
      "loginok",
      "frmopen2",
      "frmopencraftstore",
      "newcharclasses",
      "classesdata",
      "ingame",
      "playerinv",
      "playerinvupdate",
      "playerworneq",
      "playerpoints",
      "playerhp",
      "playermp",
      "mapmsg2",
      "playerstatspacket",
      "playerdata",
      "PLAYERSPRITES",
      "playermove",
      "npcmove",
      "playerdir",
      "npcdir",
      "playerxy",
      "attack",
      "conoff",
      "npcattack",
      "checkformap",
      "mapdown",
      "mapdatas",
      "maptiles",
      "mapnpcs",
      "mapitemdata",
      "mapnpcdata",
      "mapdone",
      "globalmsg",
      "adminmsg",
      "saymsg",
      "playermsg",
      "broadcastmsg",
      "mapmsg",
      "bank",
      "qmsg",
      "lance",
      "spawnitem",
      "updateitem",
      "spawnnpc",
      "npcdead",
      "updatenpc",
      "updatecraft",
      "mapkey",
      "updateshop",
      "quetecour",
      "playerquete",
      "finquete",
      "terminequete",
      "tempsquete",
      "tuerquete",
      "xpquete",
      "updatequete",
      "updatespell",
      "trade",
      "spells",
      "weather",
      "onlinelist",
      "010",
      "blitplayerdmg",
      "blitnpcdmg",
      "pptrading",
      "qtrade",
      "updatetradeitem",
      "trading",
      "ppchatting",
      "qchat",
      "sendchat",
      "sound",
      "spritechange",
      "changedir",
      "frmopen",
      "prompt",
      "updateemoticon",
      "updatearrow",
      "checkarrows",
      "checksprite",
      "mapreport",
      "time",
      "bloodanim",
      "spellanim",
      "checkemoticons",
      "levelup",
      "damagedisplay",
      "itembreak",
      "112258",
      "008",
      "009",
      "011",
      "014",
      "015",
      "016",
      "017",
      "018",
      "019",
      "020",
      "021",
      "editnpc",
      "editcraft",
  };
  // Guards the list above: a name added to or dropped from both the table and the list still fails
  // until this number is changed too.
  ASSERT_EQ(expected.size(), 111u);
  EXPECT_EQ(HandledPacketNames(), expected);
  // Lookup ignores case; the table holds "maxinfo".
  EXPECT_TRUE(IsPacketHandled("MaxInfo"));
  EXPECT_FALSE(IsPacketHandled("nosuchpacket"));
  // Replacing works only on names already in the table; an unknown one throws instead of being
  // added.
  EXPECT_THROW(ReplacePacketHandler("nosuchpacket", {}), platform::RuntimeError);
}

}  // namespace
