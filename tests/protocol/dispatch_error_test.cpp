// The dispatcher's error path: a run-time error while a packet is handled
// shows the two boxes and shuts the client down.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "protocol_fixture.h"
#include "support/file_size_limit.h"

using testsupport::FramePacket;

namespace {

std::string ErrorBoxText(const std::string& number, const std::string& description) {
  return "Une erreur de réception du serveur c'est produite(Numéros de l'erreur : "_cp + number +
         " Description : " + description +
         " Source : KavrenGame). Si le probléme pérsiste veulliez contacter un administrateur."_cp;
}

struct ErrorCase {
  const char* label;
  std::string packet;
  std::string number;
  std::string description;
  std::string packetName;  // as received
};

class DispatchErrorTest : public ProtocolTest {};

TEST_F(DispatchErrorTest, ShowsBothBoxesThenShutsDown) {
  const std::vector<ErrorCase> cases = {
      {"missing field", FramePacket("maxinfo", {"Kavren", "10", "20"}), "9", "Subscript out of range", "maxinfo"},
      {"name in capitals, as received", FramePacket("MAXINFO", {"Kavren"}), "9", "Subscript out of range", "MAXINFO"},
      {"number too large for 32 bits", FramePacket("maxinfo", {"Kavren", "2147483648"}), "6", "Overflow", "maxinfo"},
      {"negative overflow", FramePacket("maxinfo", {"Kavren", "5", "-2147483649"}), "6", "Overflow", "maxinfo"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    ResetBoxes();
    endCodes.clear();
    AcceptReceivedBytes(c.packet);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].prompt, ErrorBoxText(c.number, c.description));
    EXPECT_EQ(Boxes()[0].title, "Erreur");
    EXPECT_EQ(Boxes()[0].flags, platform::vbCritical | platform::vbOKOnly);
    EXPECT_EQ(Boxes()[1].prompt, "Last data send :" + c.packetName + ".");
    EXPECT_EQ(Boxes()[1].title, platform::AppTitle());
    EXPECT_EQ(Boxes()[1].flags, platform::vbOKOnly);
    EXPECT_EQ(endCodes, std::vector<int>{0});
  }
}

// A map that cannot be saved (a disk that takes no more: here a file size
// limit, which fails the write as a full disk does) keeps the dispatcher's
// boxes, whose description names the map's file and the system's reason,
// and the log says the same.
TEST_F(DispatchErrorTest, AFailedMapSaveNamesTheFileAndTheSystemsReason) {
  AcceptReceivedBytes(
      FramePacket("maxinfo", {"Kavren", "2", "1", "1", "1", "1", "2", "1", "4", "4", "1", "99", "1", "1"}));
  AcceptReceivedBytes(
      FramePacket("mapdatas", {"1", "Plaine", "4", "0", "0", "0", "0", "0", "Aucune", "1", "2", "2", "0"}));
  AcceptReceivedBytes(FramePacket("maptiles", std::vector<std::string>(34 * 25, "0")));
  ResetBoxes();
  endCodes.clear();
  platform::ClearLoggedProblems();
  {
    const testsupport::FileSizeLimit full(100);
    AcceptReceivedBytes(FramePacket("mapnpcs", std::vector<std::string>(15 * 11, "0")));
  }

  const std::string description =
      "Path/File access error (" + platform::AppPath() + "\\maps\\map1.zqm: " + std::strerror(EFBIG) + ")";
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].prompt, ErrorBoxText("75", description));
  EXPECT_EQ(Boxes()[1].prompt, "Last data send :mapnpcs.");
  ASSERT_FALSE(platform::LoggedProblems().empty());
  EXPECT_EQ(platform::LoggedProblems().back(), "Erreur 75 : " + description + " (KavrenGame)");
  // A transfer is under way: the client goes on, as after any failed packet.
  EXPECT_TRUE(endCodes.empty());
  EXPECT_FALSE(std::filesystem::exists(appFolder + "/Maps/map1.zqm"));
}

TEST_F(DispatchErrorTest, FieldsBeforeTheMissingOneStayStored) {
  MaxShops = 1;
  MaxSpells = 1;
  AcceptReceivedBytes(FramePacket("maxinfo", {" Kavren ", "11", "22", "33"}));
  EXPECT_EQ(GameName, "Kavren");
  EXPECT_EQ(MaxPlayers, 11);
  EXPECT_EQ(MaxItems, 22);
  EXPECT_EQ(MaxNpcs, 33);
  // The closing separator's empty field is field 5: it reads as 0.
  EXPECT_EQ(MaxShops, 0);
  EXPECT_EQ(MaxSpells, 1);
  EXPECT_EQ(Boxes().size(), 2u);
}

// Small packets are copied for their handler; a large one is handed over in
// the receive buffer's storage with the bytes behind it moved aside. Either
// way the boxes name the packet as received, and what came behind it is
// still handled.
TEST_F(DispatchErrorTest, ErrorFromAnyHandlerIsReported) {
  ScopedPacketHandler failing("npchp", [](const PacketFields& f) { Players[f.Long(1)].Hp = 1; });
  std::vector<std::string> after;
  ScopedPacketHandler next("playerhp", [&](const PacketFields& f) { after.push_back(f.Text(1)); });
  Players.ReDim(1, 3);
  struct Case {
    const char* label;
    size_t padding;  // bytes of a second field
  };
  const Case cases[] = {{"a small packet", 0}, {"a packet of two megabytes", size_t{2} << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetBoxes();
    endCodes.clear();
    after.clear();
    const std::string stream =
        FramePacket("NpcHp", {"4", std::string(c.padding, 'x')}) + FramePacket("playerhp", {"5"});
    // In the pieces a socket hands over, the last one with the next packet.
    constexpr size_t kPiece = 65536;
    for (size_t at = 0; at < stream.size(); at += kPiece)
      AcceptReceivedBytes(std::string_view(stream).substr(at, kPiece));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].prompt, ErrorBoxText("9", "Subscript out of range"));
    EXPECT_EQ(Boxes()[1].prompt, "Last data send :NpcHp.");
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_EQ(after, std::vector<std::string>{"5"});
  }
}

// A failed allocation anywhere in a handler is the run time's error 7, not
// the end of the program.
TEST_F(DispatchErrorTest, AllocationFailureIsReportedAsOutOfMemory) {
  ScopedPacketHandler failing("npchp", [](const PacketFields&) { throw std::bad_alloc(); });
  ScopedPacketHandler tooLong("playerhp", [](const PacketFields&) { std::vector<int>().reserve(size_t{1} << 62); });
  AcceptReceivedBytes(FramePacket("npchp", {"1"}) + FramePacket("playerhp", {"2"}));
  ASSERT_EQ(Boxes().size(), 4u);
  EXPECT_EQ(Boxes()[0].prompt, ErrorBoxText("7", "Out of memory"));
  EXPECT_EQ(Boxes()[1].prompt, "Last data send :npchp.");
  EXPECT_EQ(Boxes()[2].prompt, ErrorBoxText("7", "Out of memory"));
  EXPECT_EQ(Boxes()[3].prompt, "Last data send :playerhp.");
  EXPECT_EQ(endCodes, (std::vector<int>{0, 0}));
}

// While a map transfer is under way the shutdown does nothing, so the client
// carries on with the next packet.
TEST_F(DispatchErrorTest, DuringAMapTransferTheNextPacketIsStillHandled) {
  Record({"playerhp"});
  MapLoading = true;
  AcceptReceivedBytes(FramePacket("maxinfo", {"Kavren"}) + FramePacket("playerhp", {"9"}));
  MapLoading = false;
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(endCodes.empty());
  EXPECT_EQ(seen, (std::vector<SeenPacket>{{"playerhp", {"playerhp", "9", ""}}}));
}

}  // namespace
