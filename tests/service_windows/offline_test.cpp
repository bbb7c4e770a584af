// Without a connection nothing says that a request was sent or saved: the
// window stays as it was and says that the server could not be reached.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "service_fixture.h"
#include "service_windows/frmSocial.h"
#include "service_windows/frmbank.h"
#include "service_windows/frmsprites.h"
#include "windows/frmTobrel.h"

namespace {

using platform::headless::Click;

class OfflineTest : public ServiceTest {
 protected:
  // The base SetUp has to run first, because it sizes the player table that the name and sprite
  // are written into. With this name a sent private line would read "Moi> bonjour", the success
  // text of the last case below.
  void SetUp() override {
    ServiceTest::SetUp();
    Players[kMe].Name = "Moi";
    Players[kMe].Sprite = 500;
    frmTobrel().txtchat.SetText("");
  }
  std::string Chat() { return frmTobrel().txtchat.Text(); }
};

TEST_F(OfflineTest, NoSuccessLineWhenTheRequestCannotLeave) {
  // The base SetUp closed the socket and nothing here connects it. If this premise failed, the
  // requests could leave and the cases would prove nothing.
  ASSERT_FALSE(IsSocketConnected());
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<bool()> windowAsItWas;
    std::string success;  // never shown
    std::string said;     // the line or box that says why
    bool saidInChat;
  };
  const std::vector<Case> cases = {
      {"appearance shop zone",
       [] {
         frmsprites().Show();
         Click(frmsprites().Zone(1));
       },
       [] { return platform::FormIsLoaded<Frmsprites>() && frmsprites().Visible(); }, sprite_text::Changed(),
       sprite_text::Unreachable(), true},
      {"bank OK",
       [] {
         Dispatch("bank");
         Click(frmbank().OK);
       },
       [] { return platform::FormIsLoaded<Frmbank>() && frmbank().Visible(); }, bank_text::Saved(),
       bank_text::Unreachable(), true},
      {"private chat line",
       [] {
         Dispatch("ppchatting", {"3"});
         FrmPlayerChat& chat = frmPlayerChat();
         // The spaces around the word tell an untouched entry box from one that was trimmed or
         // cleared on the way to a failed send.
         chat.txtSay.SetText("  bonjour  ");
         int key = platform::vbKeyReturn;
         chat.txtSay.OnKeyPress(key);
       },
       [] { return frmPlayerChat().txtSay.Text() == "  bonjour  " && frmPlayerChat().txtChat.Text().empty(); },
       "Moi> bonjour", social_text::ChatUnreachable(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The main chat and the boxes are emptied before the act, so a message left by the previous
    // case cannot satisfy or spoil this one.
    frmTobrel().txtchat.SetText("");
    ResetBoxes();
    c.act();
    EXPECT_TRUE(c.windowAsItWas());
    // This looks at the main window's chat. The private chat has a log of its own, which that case
    // checks for emptiness in windowAsItWas.
    EXPECT_EQ(Chat().find(c.success), std::string::npos);
    if (c.saidInChat) {
      EXPECT_NE(Chat().find(c.said), std::string::npos) << Chat();
      EXPECT_TRUE(Boxes().empty());
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].prompt, c.said);
    }
  }
  EXPECT_TRUE(endCodes.empty());
}

}  // namespace
