// How start-up and the server chooser lead to the title window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/modMain.h"
#include "menu_fixture.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/pump.h"
#include "windows/frmMainMenu.h"
#include "windows/frmSand.h"
#include "windows/frmServerChooser.h"
#include "windows/frmsplash.h"

namespace {

class StartupHooksTest : public MenuTest {
 protected:
  // Answers each "serverresults" from the message loop, as the server does.
  void AnswerTheChooser() {
    // The count is shared with the callback because the callback goes on running after this
    // function has returned.
    auto answered = std::make_shared<size_t>(0);
    EveryPump([this, answered] {
      const std::string unread = server.Unread();
      size_t requests = 0;
      // Counts the requests from the start of the unread bytes at each pump. The zero byte in the
      // pattern makes it match the complete name only.
      for (size_t at = unread.find(std::string("serverresults") + '\0'); at != std::string::npos;
           at = unread.find(std::string("serverresults") + '\0', at + 1)) {
        ++requests;
      }
      // Replies only to the difference: with two requests found and one already answered, one
      // packet goes out.
      for (; *answered < requests; ++*answered) server.SendPacket("serverresults", {"0", "4", "2.5"});
    });
  }
};

TEST_F(StartupHooksTest, ChooserOkOpensTheTitleWindowWithTheStartUpCursor) {
  folder.WriteIcon("GFX/curseur.ico", 16, platform::MakePixel(255, 0, 0), false);
  AnswerTheChooser();
  ASSERT_FALSE(Ends([] { Main(); }));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(frmMainMenu().MousePointer(), platform::vbCustom);
  EXPECT_TRUE(frmMainMenu().MouseIcon);
  // Start-up already gives the title window its cursor, but the window stays hidden until the
  // chooser's OK.
  EXPECT_FALSE(frmMainMenu().Visible());
  platform::headless::Click(frmServerChooser().LabelOk);
  EXPECT_TRUE(frmMainMenu().Visible());
  EXPECT_TRUE(frmMainMenu().Pic_connect.Visible());
  EXPECT_TRUE(frmSand().Visible());
  EXPECT_FALSE(platform::FormIsLoaded<FrmServerChooser>());
}

TEST_F(StartupHooksTest, AProgramFolderWithoutConfigStillStarts) {
  // The default server list names a port where nothing answers: the probe
  // waits its 3000 ms on the fake clock.
  platform::FakeClock clock;
  // Each pump moves the clock by 7 ms, so the 3000 ms wait is over after about 429 pumps and takes
  // little real time.
  EveryPump([&clock] { clock.Advance(7); });
  folder.RemoveIni("Config/Account.ini");
  folder.RemoveIni("Config/Client.ini");
  folder.RemoveIni("Config/info.ini");
  folder.RemoveIni("Config/Serveur.ini");
  folder.RemoveIni("Config/IpConfig.ini");
  folder.Remove("Config");
  ASSERT_FALSE(folder.Exists("Config"));
  ASSERT_FALSE(Ends([] { Main(); }));
  EXPECT_TRUE(Boxes().empty());
  // The folder was gone before Main ran, so these files were written by start-up itself.
  EXPECT_TRUE(folder.Exists("Config/Account.ini"));
  EXPECT_TRUE(folder.Exists("Config/Serveur.ini"));
  EXPECT_TRUE(endCodes.empty());
}

}  // namespace
