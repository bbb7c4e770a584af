// Guild creation, the private chat and the command panel: their requests,
// the chat history both ways with its packets, and the web site opener.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ModINI.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "service_fixture.h"
#include "service_windows/frmSocial.h"
#include "windows/frmTobrel.h"
#include "windows/frmTobrel_services.h"

namespace {

namespace fs = std::filesystem;
using platform::headless::Click;
using platform::headless::PressKey;
using platform::headless::TypeText;
using testsupport::ScriptedServer;

// Each test plays both ends of a conversation: Dispatch hands the client a packet as if the server
// had sent it, the headless helpers stand for the user, and the scripted server compares what the
// client sent byte for byte.
class SocialTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Players[kMe].Name = "Moi";
    // The outer spaces show where a name is trimmed before display, and the ampersand must reach
    // the caption and the history as a plain character.
    Players[3].Name = "  Lea & Co";
  }
  // Types into the chat line and presses Enter there.
  void Say(std::string_view text) {
    FrmPlayerChat& chat = frmPlayerChat();
    chat.txtSay.SetText(std::string(text));
    // The handler takes the key by reference and sets it to zero to swallow it, so a variable is
    // passed and checked afterwards.
    int key = platform::vbKeyReturn;
    chat.txtSay.OnKeyPress(key);
    EXPECT_EQ(key, 0);  // Enter is never typed nor passed on
  }
};

}  // namespace

TEST_F(SocialTest, GuildCreationSendsBothBoxesAsTypedAndCloses) {
  ScriptedServer server;
  ConnectTo(server);
  struct Case {
    std::string name, guild;
  };
  // The second case has both boxes empty and still expects a packet: the form neither trims nor
  // refuses anything. The form is fetched again on each pass because Command1 unloads it.
  for (const Case& c : std::vector<Case>{{" Moi ", "Les Loups "}, {"", ""}}) {
    FrmGuild& w = frmGuild();
    w.Show();
    EXPECT_EQ(w.txtName.Text(), "");  // each opening starts anew
    w.txtName.SetText(c.name);
    w.txtGuild.SetText(c.guild);
    Click(w.Command1);
    EXPECT_FALSE(platform::FormIsLoaded<FrmGuild>());
    EXPECT_TRUE(server.ExpectBytes(Sent("MAKEGUILD", {c.name, c.guild})));
  }
  frmGuild().Show();
  // Command2 is the way out without a request.
  Click(frmGuild().Command2);
  EXPECT_FALSE(platform::FormIsLoaded<FrmGuild>());
  EXPECT_TRUE(server.ExpectNothing(100));
}

TEST_F(SocialTest, ChatOpensNamesThePartnerAndEchoesTheTrimmedLineButSendsItAsTyped) {
  ScriptedServer server;
  ConnectTo(server);
  // The field is an index into Players, so "3" gives the partner's name set in SetUp.
  Dispatch("ppchatting", {"3"});
  FrmPlayerChat& chat = frmPlayerChat();
  EXPECT_TRUE(chat.Visible());
  EXPECT_EQ(chat.Owner(), &frmTobrel());
  EXPECT_EQ(chat.Label1.Caption(), "Lea & Co");
  Say("  hi  ");
  // Each history line is written as a line break followed by name, "> " and text, so the very
  // first line also starts with a break.
  EXPECT_EQ(chat.txtChat.Text(), "\r\nMoi> hi");
  // Offsets 0 and 1 hold the line break, so 2 is the first letter of the name.
  EXPECT_EQ(chat.txtChat.ColorAt(2), platform::QBColor(0));
  // The caret stands on the last character, not after it: the text has 9 characters, so the
  // expected position is 8.
  EXPECT_EQ(chat.txtChat.SelStart(), static_cast<int32_t>(chat.txtChat.Text().size()) - 1);
  EXPECT_EQ(chat.txtSay.Text(), "");
  // Only spaces: nothing sent, the spaces stay.
  Say("   ");
  EXPECT_EQ(chat.txtSay.Text(), "   ");
  // The partner's line, trimmed, in colour 6 after it.
  Dispatch("sendchat", {" salut ", "3"});
  const std::string expected = "\r\nMoi> hi\r\nLea & Co> salut";
  EXPECT_EQ(chat.txtChat.Text(), expected);
  EXPECT_EQ(chat.txtChat.ColorAt(static_cast<int32_t>(expected.size()) - 1), platform::QBColor(6));
  // Offset 5 lies in the first line; it must keep colour 0 after a line in colour 6 was appended.
  EXPECT_EQ(chat.txtChat.ColorAt(5), platform::QBColor(0));
  EXPECT_EQ(chat.txtChat.SelStart(), static_cast<int32_t>(expected.size()) - 1);
  // Enter while the window itself has the keyboard.
  chat.txtSay.SetText("encore");
  int key = platform::vbKeyReturn;
  chat.OnKeyPress(key);
  EXPECT_EQ(key, 0);
  // The echo was trimmed but the packet keeps the spaces. Comparing both packets as one string
  // also proves that the line of spaces sent nothing between them.
  EXPECT_TRUE(server.ExpectBytes(Sent("sendchat", {"  hi  "}) + Sent("sendchat", {"encore"})));
  EXPECT_TRUE(server.ExpectNothing(100));
}

TEST_F(SocialTest, OnlyTheServerEndsTheChatAndAHiddenChatStillCollectsLines) {
  ScriptedServer server;
  ConnectTo(server);
  Dispatch("sendchat", {"avant", "3"});  // before any chat: hidden history
  ASSERT_TRUE(platform::FormIsLoaded<FrmPlayerChat>());
  EXPECT_FALSE(frmPlayerChat().Visible());
  EXPECT_EQ(frmPlayerChat().txtChat.Text(), "\r\nLea & Co> avant");
  Dispatch("ppchatting", {"3"});
  FrmPlayerChat& chat = frmPlayerChat();
  // Opening the chat empties the history, so the line collected while hidden is gone.
  EXPECT_EQ(chat.txtChat.Text(), "");
  chat.txtSay.SetText("brouillon");
  // Label2 only asks for the end. The window and the draft stay as they are until the server
  // answers with its own qchat.
  Click(chat.Label2);
  EXPECT_TRUE(chat.Visible());
  EXPECT_EQ(chat.txtSay.Text(), "brouillon");
  // The length is given because the packet contains a zero byte, where a plain C string would end:
  // 5 letters, the zero and the final byte make 7.
  EXPECT_TRUE(server.ExpectBytes(std::string("qchat\0\xED", 7)));
  Dispatch("qchat");
  // The form is hidden and its draft cleared, but it stays loaded, so the reference taken above
  // can still be used below.
  ASSERT_TRUE(platform::FormIsLoaded<FrmPlayerChat>());
  EXPECT_FALSE(chat.Visible());
  EXPECT_EQ(chat.txtSay.Text(), "");
  // An unknown sender has no name; the line still arrives, hidden.
  Dispatch("sendchat", {"x", "99"});
  EXPECT_EQ(chat.txtChat.Text(), "\r\n> x");
  EXPECT_FALSE(chat.Visible());
  // A partner outside the table takes the dispatcher's error path.
  ResetBoxes();
  Dispatch("ppchatting", {"0"});
  // The boxes were reset just before, so the first one belongs to this packet; the assertion
  // protects front() from an empty list.
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front().title, "Erreur");
}

TEST_F(SocialTest, CommandPanelRequests) {
  ScriptedServer server;
  ConnectTo(server);
  FrmPlayerHelp& panel = frmPlayerHelp();
  panel.Show();
  EXPECT_EQ(panel.SSTab1.Tab(), 0);
  EXPECT_EQ(panel.Text1.Text(),
            "Veuillez ne pas oublier d'indiquer le \r\nnom de la cible (Nom du joueur) \r\n"
            "avant d'exécuter une commande.\r\n"_cp);
  Click(panel.btnAbsent);
  // Unlike the guild boxes, this name is trimmed before it is sent. An empty name is not refused:
  // the request goes out with an empty field.
  panel.txtPlayer.SetText("  Lea  ");
  Click(panel.Command1);
  panel.txtPlayer.SetText("");
  Click(panel.Command1);
  Click(panel.Command3);
  EXPECT_TRUE(panel.Visible());  // no button closes it
  EXPECT_TRUE(server.ExpectBytes(Sent("GETSTATS") + Sent("GETOTHERSTATS", {"Lea"}) + Sent("GETOTHERSTATS", {""}) +
                                 Sent("GETADMINHELP")));
}

TEST_F(SocialTest, WebSiteIsOpenedOnlyWhenItIsAWebAddressAsOneArgument) {
  const std::string log = (fs::path(folder.Root()) / "opened.log").string();
  const std::string recorder = (fs::path(folder.Root()) / "recorder").string();
  // The script appends its first argument and its argument count to the log, as "address|count". A
  // count of 1 proves that the address was not split on its way.
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s|%d\\n' \"$1\" \"$#\" >> \"" << log << "\"\n";
  fs::permissions(recorder, fs::perms::owner_all);
  platform::SetOpenerProgram(recorder);
  const std::string ini = platform::AppPath() + "\\Config\\Client.ini";
  FrmPlayerHelp& panel = frmPlayerHelp();
  // Refused: nothing is opened, nothing is shown.
  for (const char* site : {"", "file:///etc/passwd", "/usr/bin/xterm", "-e xterm", "javascript:alert(1)", "https://",
                           "http:///x", "https://a.b/\x01x", "ftp://a.b"}) {
    SCOPED_TRACE(site);
    WriteIniValue("CONFIG", "WebSite", site, ini);
    Click(panel.Command2);
  }
  // The scheme is accepted in capitals, while the space, the semicolon and $(x) must arrive
  // literally, as no shell may interpret them.
  WriteIniValue("CONFIG", "WebSite", "HTTPS://jeu.example/a b;$(x)", ini);
  Click(panel.Command2);
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The opener runs as a separate process, so the log is polled until its first line appears or
  // the deadline passes.
  while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
    platform::DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(log);
    std::getline(in, seen);
  }
  platform::SetOpenerProgram("");
  std::ifstream in(log);
  // The whole log is read, not just its first line: a refused address that had been opened would
  // show up as an extra line.
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "HTTPS://jeu.example/a b;$(x)|1\n");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SocialTest, GameWindowOpeners) {
  ScriptedServer server;
  ConnectTo(server);
  FrmTobrel& game = frmTobrel();
  // F2 and the escape menu's Label2: the command panel, without owner.
  platform::headless::KeyUp(game, platform::vbKeyF2);
  ASSERT_TRUE(platform::FormIsLoaded<FrmPlayerHelp>());
  EXPECT_TRUE(frmPlayerHelp().Visible());
  EXPECT_EQ(frmPlayerHelp().Owner(), nullptr);
  // Unloading here makes the next visibility check prove that Label2 opened the panel by itself.
  frmPlayerHelp().Unload();
  game.fra_menu.SetVisible(true);
  game.Label2.OnClick();
  EXPECT_TRUE(frmPlayerHelp().Visible());
  EXPECT_FALSE(game.fra_menu.Visible());
  // Label3: guild creation for the founders' class only.
  for (int32_t cls : {0, 4, 6, 5}) {
    SCOPED_TRACE(cls);
    // The founders' class must come last in the list: the guild form stays loaded once opened, so
    // a later class would fail the check that it is absent. A refused click also leaves the menu
    // open.
    Players[kMe].Class = cls;
    game.fra_menu.SetVisible(true);
    game.Label3.OnClick();
    const bool founder = cls == kGuildFounderClass;
    EXPECT_EQ(platform::FormIsLoaded<FrmGuild>(), founder);
    EXPECT_EQ(game.fra_menu.Visible(), !founder);
  }
  EXPECT_TRUE(frmGuild().Visible());
  // A double click on a player of the online list asks for a private chat.
  game.lstOnline.Clear();
  game.lstOnline.AddItem(" Lea ");
  game.lstOnline.AddItem("Bob");
  game.lstOnline.SetListIndex(0);
  game.lstOnline.OnDblClick();
  game.lstOnline.SetListIndex(-1);
  game.lstOnline.OnDblClick();  // no row chosen: nothing
  // Two double clicks give one packet, with the row's name trimmed.
  EXPECT_TRUE(server.ExpectBytes(Sent("playerchat", {"Lea"})));
  EXPECT_TRUE(server.ExpectNothing(100));
}
