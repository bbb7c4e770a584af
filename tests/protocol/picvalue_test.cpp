// "picvalue": the display constants of the character drawing.
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol_fixture.h"

using testsupport::FramePacket;

namespace {

class PicValueTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    TallSpriteSetting = 9;
    SpriteHeightFactor = 9;
    NpcSpriteExtraHeight = 9;
    NameColourLevel1 = NameColourLevel2 = NameColourLevel3 = NameColourLevel4 = 9;
  }
};

TEST_F(PicValueTest, StoresTheConstantsWithTheDefaultsForZero) {
  struct Case {
    std::vector<std::string> fields;
    uint8_t tall, factor, extra;
    int32_t colours[4];
  };
  const Case cases[] = {
      {{"2", "1", "12", "255", "65280", "16711680", "-1"}, 2, 1, 12, {255, 65280, 16711680, -1}},
      // 0 for the factor and the tall setting: 2 and 64; 0 extra height stays.
      {{"0", "0", "5", "0", "0", "0", "0"}, 64, 2, 5, {0, 0, 0, 0}},
      {{"255", "3", "0", "1.5", "2.5", "7x", ""}, 255, 3, 0, {2, 2, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0] + "," + c.fields[1]);
    AcceptReceivedBytes(FramePacket("picvalue", c.fields));
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0].prompt;
    EXPECT_EQ(TallSpriteSetting, c.tall);
    EXPECT_EQ(SpriteHeightFactor, c.factor);
    EXPECT_EQ(NpcSpriteExtraHeight, c.extra);
    EXPECT_EQ(NameColourLevel1, c.colours[0]);
    EXPECT_EQ(NameColourLevel2, c.colours[1]);
    EXPECT_EQ(NameColourLevel3, c.colours[2]);
    EXPECT_EQ(NameColourLevel4, c.colours[3]);
  }
}

// A byte outside 0..255 or a missing field ends in the dispatcher's error
// path; what was read before it stays stored.
TEST_F(PicValueTest, ABadFieldKeepsTheFieldsBeforeIt) {
  AcceptReceivedBytes(FramePacket("picvalue", {"3", "256", "4", "1", "2", "3", "4"}));
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NE(Boxes()[0].prompt.find("(Numéros de l'erreur : 6 "_cp), std::string::npos) << Boxes()[0].prompt;
  EXPECT_EQ(Boxes()[1].prompt, "Last data send :picvalue.");
  EXPECT_EQ(TallSpriteSetting, 3);
  EXPECT_EQ(SpriteHeightFactor, 9);
  EXPECT_EQ(NameColourLevel1, 9);

  ResetBoxes();
  // Six fields after the name: the seventh is missing.
  AcceptReceivedBytes(
      std::string("picvalue\0"
                  "1\0"
                  "2\0"
                  "3\0"
                  "10\0"
                  "20\0"
                  "30\xED",
                  24));
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NE(Boxes()[0].prompt.find("(Numéros de l'erreur : 9 "_cp), std::string::npos) << Boxes()[0].prompt;
  EXPECT_EQ(SpriteHeightFactor, 2);
  EXPECT_EQ(NameColourLevel3, 30);
  EXPECT_EQ(NameColourLevel4, 9);
}

}  // namespace
