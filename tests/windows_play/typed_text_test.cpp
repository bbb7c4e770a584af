// Every request that carries text the player typed, with a typed "í" (the
// packet-end byte) and a code 0 in it: each leaves as exactly one packet,
// the text cut at the code 0 and the "í" sent as "?", as the packet builder
// makes every field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/headless/headless.h"
#include "play_fixture.h"
#include "service_windows/frmBanCompte.h"
#include "service_windows/frmMiniJeux.h"
#include "service_windows/frmSocial.h"
#include "service_windows/frmVASK.h"
#include "service_windows/frmadmin.h"
#include "windows/frmMotDePasse.h"

namespace {

using platform::headless::Click;

// Typed: "J", "í", "m", a code 0, then "x" (which never leaves).
const std::string kTyped = std::string("J\xEDm") + '\0' + "x";
// As every field carries it.
const std::string kField = "J?m";

// Adds nothing to PlayTest, so the connected window, the local player and the scripted server come
// from its SetUp and the test only acts and reads back bytes.
class TypedTextTest : public PlayTest {};

// Each row pairs one player action with the exact bytes the server must receive. The rows run in
// table order on shared windows, and several send text that an earlier row typed, so moving or
// removing a row can change what later ones send.
TEST_F(TypedTextTest, EveryTypedRequestIsOnePacketMadeByTheBuilder) {
  SetPlayerAccessLevel(kMe, 5);
  Players[kMe].GuildRank = 5;
  // T is five bytes: J, 0xED, m, 0, x. The cut at the 0 leaves three, and 0xED becomes a question
  // mark, which gives F, "J?m".
  const std::string T = kTyped;
  const std::string F = kField;
  // The field what labels a failure, act performs the request, and sent is a complete framed
  // packet, so a second packet or a stray byte fails the comparison too.
  struct Case {
    std::string what;
    std::function<void()> act;
    std::string sent;
  };
  // The returned closure keeps its own copy of the line, because it runs long after this call has
  // returned.
  const auto chat = [this](std::string line) { return [this, line] { Enter(line); }; };
  // Literals holding \xED are split before a following a or b, since those letters are hex digits
  // and would be read as part of the escape. Most chat rows expect the text without its prefix,
  // but /info keeps the space after the command as part of its field.
  const std::vector<Case> cases = {
      // The chat line.
      {"map chat", chat(T), Packet("saymsg", {F})},
      {"broadcast", chat("'" + T), Packet("broadcastmsg", {F})},
      {"emote", chat("-" + T), Packet("emotemsg", {F})},
      {"guild chat", chat("*" + T), Packet("guildemsg", {F})},
      {"private message",
       chat("!B\xED"
            "b " +
            T),
       Packet("playermsg", {"B?b", F})},
      {"global chat", chat("\"" + T), Packet("globalmsg", {F})},
      {"admin chat", chat("=" + T), Packet("adminmsg", {F})},
      {"/info", chat("/info " + T), Packet("playerinforequest", {" " + F})},
      {"/name", chat("/name " + T), Packet("SETMOTD", {F})},
      {"/motd", chat("/motd " + T), Packet("SETMOTD", {F})},
      {"/ban", chat("/ban " + T), Packet("BANPLAYER", {F})},
      {"/setaccess", chat("/setaccess 3 " + T), Packet("SETACCESS", {F, "3"})},
      {"unknown command",
       chat("/d\xED"
            "a" +
            std::string(1, '\0') + "b"),
       Packet("checkcommands", {"/d?a"})},
      // The guild administration panel.
      {"GUILDTRAINEE",
       [this, T] {
         // The three guild rows that follow do not fill this box again; they send the name typed
         // here.
         form->txtName.SetText(T);
         form->cmdTrainee.OnClick();
       },
       Packet("GUILDTRAINEE", {F})},
      {"GUILDMEMBER", [this] { form->cmdMember.OnClick(); }, Packet("GUILDMEMBER", {F})},
      {"GUILDDISOWN", [this] { form->cmdDisown.OnClick(); }, Packet("GUILDDISOWN", {F})},
      {"GUILDCHANGEACCESS",
       [this] {
         // The name still comes from the GUILDTRAINEE row, and the packet puts it before the
         // access level.
         form->txtAccess.SetText("3");
         form->cmdAccess.OnClick();
       },
       Packet("GUILDCHANGEACCESS", {F, "3"})},
      // The password prompt.
      {"pass",
       [T] {
         frmMotDePasse().txtpass.SetText(T);
         frmMotDePasse().labconfirmer.OnClick();
       },
       Packet("pass", {F})},
      // Guild creation, private chat, command panel.
      {"MAKEGUILD",
       [T] {
         // Both boxes get the same text, which shows that the code 0 ends only its own field: the
         // second one still arrives after it.
         frmGuild().txtName.SetText(T);
         frmGuild().txtGuild.SetText(T);
         frmGuild().Command1.OnClick();
       },
       Packet("MAKEGUILD", {F, F})},
      {"sendchat",
       [T] {
         frmPlayerChat().txtSay.SetText(T);
         int key = platform::vbKeyReturn;
         frmPlayerChat().txtSay.OnKeyPress(key);
       },
       Packet("sendchat", {F})},
      {"GETOTHERSTATS",
       [T] {
         frmPlayerHelp().txtPlayer.SetText(T);
         frmPlayerHelp().Command1.OnClick();
       },
       Packet("GETOTHERSTATS", {F})},
      // Account suspension.
      {"008",
       [T] {
         // The 011 row sends this same box through the other button.
         frmBanCompte().txtCompte.SetText(T);
         frmBanCompte().cmdSuspendre.OnClick();
       },
       Packet("008", {F})},
      {"011", [] { frmBanCompte().Command1.OnClick(); }, Packet("011", {F})},
      {"009",
       [T] {
         // The account comes from this variable and not from the box filled above, so the packet
         // must carry "compte" and not "J?m". The list index 2 travels as the text "2".
         SuspendTargetAccount = "compte";
         frmBanCompte().ListBoxDuree.SetListIndex(2);
         frmBanCompte().txtRaison.SetText(T);
         frmBanCompte().cmdSubmit.OnClick();
       },
       Packet("009", {"compte", "2", F})},
      // Events panel.
      {"001",
       [T] {
         // The 004 and 005 rows reuse these two boxes, 004 sending two fields and 005 one.
         frmMiniJeux().NbrPtsEvent.SetText(T);
         frmMiniJeux().NamePtsEvent.SetText(T);
         frmMiniJeux().AddPtsEvent.OnClick();
       },
       Packet("001", {F, F})},
      {"004", [] { frmMiniJeux().Command10.OnClick(); }, Packet("004", {F, F})},
      {"005", [] { frmMiniJeux().Command11.OnClick(); }, Packet("005", {F})},
      // Administration panel.
      {"WARPMETO",
       [T] {
         // The warp, ban, kick, player information and access rows after this one all rely on this
         // name.
         frmadmin().txtPlayer.SetText(T);
         frmadmin().btnWarpMeTo.OnClick();
       },
       Packet("WARPMETO", {F})},
      {"WARPTOME", [] { frmadmin().btnWarptome.OnClick(); }, Packet("WARPTOME", {F})},
      {"BANPLAYER", [] { frmadmin().btnBan.OnClick(); }, Packet("BANPLAYER", {F})},
      {"KICKPLAYER", [] { frmadmin().btnKick.OnClick(); }, Packet("KICKPLAYER", {F})},
      {"PLAYERINFOREQUEST", [] { frmadmin().Command2.OnClick(); }, Packet("PLAYERINFOREQUEST", {F})},
      {"SETACCESS",
       [] {
         frmadmin().txtAccess.SetText("2");
         frmadmin().btnSetAccess.OnClick();
       },
       Packet("SETACCESS", {F, "2"})},
      {"SETMOTD",
       [T] {
         frmadmin().motd.SetText(T);
         frmadmin().Command14.OnClick();
       },
       Packet("SETMOTD", {F})},
      {"SETPLAYERSTR",
       [T] {
         // With the name typed in the next row, the text left in this panel supplies both fields
         // of SETPLAYERNAME.
         frmadmin().txtplayer2.SetText(T);
         frmadmin().txtValeur.SetText("5");
         frmadmin().Command5.OnClick();
       },
       Packet("SETPLAYERSTR", {F, "5"})},
      {"SETNAME",
       [T] {
         frmadmin().txtName.SetText(T);
         frmadmin().btnyname.OnClick();
       },
       Packet("SETNAME", {F})},
      {"SETPLAYERNAME", [] { frmadmin().btnname.OnClick(); }, Packet("SETPLAYERNAME", {F, F})},
      {"018",
       [T] {
         // Replaces the "5" left by the SETPLAYERSTR row. The second field of 018 comes from text
         // typed earlier, and 019 sends without typing anything.
         frmadmin().txtValeur.SetText(T);
         frmadmin().cmd_time.OnClick();
       },
       Packet("018", {F, F})},
      {"019", [] { frmadmin().cmd_mul_dmg.OnClick(); }, Packet("019", {F})},
      // Moderator panel.
      {"moderator WARPMETO",
       [T] {
         // The four moderator rows below send this name again.
         frmVASK().txtPlayer.SetText(T);
         frmVASK().Label3.OnClick();
       },
       Packet("WARPMETO", {F})},
      {"moderator KICKPLAYER", [] { frmVASK().Label5.OnClick(); }, Packet("KICKPLAYER", {F})},
      {"moderator PLAYERINFOREQUEST", [] { frmVASK().Label7.OnClick(); }, Packet("PLAYERINFOREQUEST", {F})},
      {"moderator averto", [] { frmVASK().Label1.OnClick(); }, Packet("averto", {F})},
      {"moderator averto2", [] { frmVASK().Label2.OnClick(); }, Packet("averto2", {F})},
  };
  // Loaded first: their loads send requests of their own.
  frmBanCompte();
  frmadmin();
  frmMiniJeux();
  frmVASK();
  // Takes and drops what the loads sent; otherwise those bytes would be counted with the first
  // row, the map chat.
  Sent();
  for (const Case& c : cases) {
    // A failed expectation does not stop the loop, so the row's label is what tells which request
    // went wrong.
    SCOPED_TRACE(c.what);
    c.act();
    // An action that sends nothing yields an empty string here, which differs from the framed
    // packet and fails the row.
    EXPECT_EQ(Sent(), c.sent);
  }
  // None of the requests may have ended the program; the fixture's handler records each exit code
  // here.
  EXPECT_TRUE(endCodes.empty());
}

}  // namespace
