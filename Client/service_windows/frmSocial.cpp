/*
 * Builds three small windows and turns their clicks and keys into packets: guild creation, private
 * chat and a command panel. The guild window sends its two names and closes at once. In the chat,
 * Enter goes through SayKey to SendLine, which shows the line with AppendLine, sends it and
 * empties the input box. The panel's buttons ask for statistics or an administrator's help, or
 * open the web site named in the client's settings.
 */
#include "service_windows/frmSocial.h"

#include <string>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/handlers_chat.h"
#include "protocol/packet.h"
#include "service_windows/item_lookup.h"

namespace social_text {
const std::string& PanelTitle() {
  static const std::string text = "Panneau d'aide aux joueurs [0.4]";
  return text;
}
const std::string& Advice() {
  return "Veuillez ne pas oublier d'indiquer le \r\nnom de la cible (Nom du joueur) \r\navant d'exécuter une commande.\r\n"_cp;
}
const std::string& ChatUnreachable() { return "Le serveur n'a pas pu être joint : ton message n'a pas été envoyé."_cp; }
}  // namespace social_text

// --- Guild creation -----------------------------------------------------------

FrmGuild::FrmGuild() : SkinnedWindow("frmGuild") {
  BorderStyle = platform::vbBSNone;
  SetCaption("Création de Guilde"_cp);
  SetBackColor(platform::RGB(152, 146, 120));
  Move(0, 0, Twips(5115), Twips(5235));
  CenterOnScreen();
  txtName.SetFont(platform::FontInfo{"Tahoma", 6.75});
  txtName.Move(Twips(720), Twips(1440), Twips(2655), Twips(240));
  txtGuild.SetFont(platform::FontInfo{"Tahoma", 6.75});
  txtGuild.Move(Twips(720), Twips(2160), Twips(2655), Twips(240));
  PlaceZone(Command1, 2160, 4800, 645, 330);
  PlaceZone(Command2, 4560, 0, 555, 330);
  // Only Command1 sends the request; Command2 closes the window and drops what was typed.
  Command1.OnClick = [this] { CreateGuild(); };
  Command2.OnClick = [this] { Unload(); };
  EnableWindowDrag();
  OnLoad = [this] { LoadThemedBackground("\\creeguilde", kPictureExtensionsWithoutBmp); };
}

// The texts are read before Unload closes the form. The window does not wait for the server's
// answer, so after a refusal the player has to open it again.
void FrmGuild::CreateGuild() {
  // The server checks the class, the money and the names.
  SendPacket(MakePacket("MAKEGUILD", txtName.Text(), txtGuild.Text()));
  Unload();
}

FrmGuild& frmGuild() { return platform::FormInstance<FrmGuild>(); }

// --- Private chat -------------------------------------------------------------

FrmPlayerChat::FrmPlayerChat() : SkinnedWindow("frmPlayerChat") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  SetCaption("Discutions");
  Move(0, 0, Twips(8190), Twips(6855));
  Label1.SetBackStyle(platform::vbTransparent);
  Label1.SetFont(platform::FontInfo{"Arial", 11.25, true});
  Label1.Move(Twips(2160), Twips(525), Twips(2895), Twips(255));
  txtChat.Move(Twips(360), Twips(840), Twips(7455), Twips(5415));
  txtChat.Locked = true;
  txtSay.Move(Twips(360), Twips(6360), Twips(7455), Twips(285));
  PlaceZone(Label2, 7560, 0, 645, 315);

  // The text box and the form share one handler. SayKey sets the key to 0 through the reference,
  // so if the same Enter reaches both, the second call sees 0 and the line is sent once.
  txtSay.OnKeyPress = [this](int& keyAscii) { SayKey(keyAscii); };
  OnKeyPress = [this](int& keyAscii) { SayKey(keyAscii); };
  SelectAllOnFocus(txtSay);
  // The log is only for reading, so focus moves on to the input box, ready for typing. While that
  // box is hidden or disabled it cannot take the focus, and the hand-over is skipped.
  txtChat.OnGotFocus = [this] {
    if (txtSay.IsEffectivelyVisible() && txtSay.IsEffectivelyEnabled()) txtSay.SetFocus();
  };
  // Only the server's "qchat" hides the window: the chat ends for both.
  Label2.OnClick = [] { SendPacket(MakePacket("qchat")); };
  EnableWindowDrag();
  OnLoad = [this] { LoadThemedBackground("\\Jeu\\chat", kEveryPictureExtension); };
}

// Keys other than Enter pass through untouched. Enter is swallowed, so the text box does not
// handle it as well.
void FrmPlayerChat::SayKey(int& keyAscii) {
  if (keyAscii != platform::vbKeyReturn) return;
  keyAscii = 0;
  SendLine();
}

// A line of spaces alone is ignored and stays in the box. The trimmed text serves for that test
// and for the player's own log, while the packet carries the text as typed: "  salut " is shown as
// "salut" but sent with its spaces.
void FrmPlayerChat::SendLine() {
  const std::string typed = txtSay.Text();
  const std::string trimmed = platform::Trim(typed);
  if (trimmed.empty()) return;
  // Offline the line would be shown as said and then lost: it stays in the
  // box, unsaid, and the player is told why.
  if (!IsSocketConnected()) {
    platform::MsgBox(social_text::ChatUnreachable(), platform::vbOKOnly | platform::vbExclamation);
    return;
  }
  // The player's own line is written here, without waiting for the server. The input box is
  // emptied last, after its text has been shown and sent.
  AppendLine(GetPlayerName(LocalPlayerIndex), trimmed, platform::QBColor(0));
  SendPacket(MakePacket("sendchat", typed));
  txtSay.SetText("");
}

// Adds one line at the end of the log, such as "Bob> salut", with the line break in front of it.
// The order matters: the caret goes to the end first, then the colour is set for that empty
// selection, and only then is the text inserted, so earlier lines keep their own colours.
void FrmPlayerChat::AppendLine(std::string_view name, std::string_view text, int32_t paletteColour) {
  std::string line = "\r\n";
  line.append(name).append("> ").append(text);
  txtChat.SetSelStart(static_cast<int32_t>(txtChat.Text().size()));
  txtChat.SetSelColor(paletteColour);
  txtChat.SetSelText(line);
  // The caret ends up near the end of the log, at the newest line. The inserted text has at least
  // the line break and "> ", so the position does not fall below 0.
  txtChat.SetSelStart(static_cast<int32_t>(txtChat.Text().size()) - 1);
}

// Empties the input box as well, so a half-typed line does not carry over into the next chat.
void FrmPlayerChat::ClearChat() {
  txtChat.SetText("");
  txtSay.SetText("");
}

FrmPlayerChat& frmPlayerChat() { return platform::FormInstance<FrmPlayerChat>(); }

// --- Command panel ------------------------------------------------------------

FrmPlayerHelp::FrmPlayerHelp() : platform::Form("frmPlayerHelp") {
  BorderStyle = platform::vbFixedDialog;
  SetCaption("Panneau de commande");
  SetFont(platform::FontInfo{"Tahoma", 6.75});
  Move(0, 0, Twips(3270), Twips(3480));
  CenterOnScreen();
  SSTab1.Move(Twips(120), Twips(120), Twips(3000), Twips(3255));
  SSTab1.SetTabCaption(0, "Commande");
  SSTab1.SetTabCaption(1, "Aide");
  // Each tab page needs a title label of its own, as a control sits in one container; the tab
  // number serves as the label's index.
  for (int tab : {0, 1}) {
    platform::Label& title = Label1.Add(SSTab1.Page(tab), "Label1", tab);
    title.SetBackStyle(platform::vbTransparent);
    title.Move(Twips(120), Twips(120), Twips(2760), Twips(255));
    title.SetCaption(social_text::PanelTitle());
  }
  fraTarget.SetCaption("Commande avec Cible");
  fraTarget.Move(Twips(120), Twips(420), Twips(2760), Twips(1215));
  Label2.SetCaption("Nom de la Cible :");
  // 1215 twips would end one pixel under the name box beside it.
  Label2.Move(Twips(120), Twips(240), Twips(1320 - 120), Twips(255));
  // The caption beside it ends at 120 + 1200 = 1320 twips, exactly where this box starts.
  txtPlayer.Move(Twips(1320), Twips(240), Twips(1320), Twips(285));
  Command1.SetCaption("Informations sur le Joueur");
  Command1.Move(Twips(120), Twips(660), Twips(2520), Twips(375));
  fraNoTarget.SetCaption("Commande sans Cible");
  fraNoTarget.Move(Twips(120), Twips(1680), Twips(2760), Twips(1095));
  // The captions are plain UTF-8 literals here, so the loop converts them to Windows-1252 before
  // they reach the buttons.
  const struct {
    platform::CommandButton* button;
    const char* caption;
  } buttons[] = {
      {&btnAbsent, "Mes informations"}, {&Command3, "Demander de l'aide à un admin !"}, {&Command2, "Site Web du jeu"}};
  // The tops come out as 240, 510 and 780. The last button ends at 780 + 255 = 1035, inside the
  // frame's 1095; a fourth would end at 1305 and need a taller frame.
  int32_t top = 240;
  for (const auto& b : buttons) {
    b.button->SetCaption(platform::Utf8ToWin1252(b.caption));
    b.button->Move(Twips(120), Twips(top), Twips(2520), Twips(255));
    top += 270;
  }
  fraAdvice.SetCaption("Conseil");
  fraAdvice.Move(Twips(120), Twips(420), Twips(2760), Twips(1215));
  Text1.MultiLine = true;
  Text1.VerticalScrollBar = true;
  Text1.Locked = true;
  Text1.Move(Twips(120), Twips(240), Twips(2520), Twips(855));
  Text1.SetText(social_text::Advice());

  btnAbsent.OnClick = [] { RequestOwnStats(); };
  // The name is read at the click, not when the handler is set, and loses its outer spaces, so "
  // Bob " asks about "Bob".
  Command1.OnClick = [this] { RequestOtherStats(platform::Trim(txtPlayer.Text())); };
  Command3.OnClick = [] { RequestAdminHelp(); };
  Command2.OnClick = [this] { OpenWebSite(); };
}

// The address is checked in the form in which it was read and converted to UTF-8 only for the call
// that opens it. The result of that call is dropped on purpose: a browser that does not start
// gives no message.
void FrmPlayerHelp::OpenWebSite() {
  // Read at each click, so an edited setting counts at once.
  const std::string site = ReadIniValue("CONFIG", "WebSite", platform::AppPath() + "\\Config\\Client.ini");
  // An empty setting, or one that is not a web page (the rule of the
  // server's "lance"), opens nothing.
  if (!IsOpenableAddress(site)) return;
  (void)platform::OpenAddress(platform::Win1252ToUtf8(site), platform::AppPath());
}

FrmPlayerHelp& frmPlayerHelp() { return platform::FormInstance<FrmPlayerHelp>(); }
