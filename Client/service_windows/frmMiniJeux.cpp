/*
 * Builds a panel whose buttons each send one numbered request to the server. The constructor
 * places the controls, then wires the clicks: event buttons share one helper that sends and
 * unloads, while the point buttons read the two text boxes and leave the panel up. The score
 * button also works out a web address and opens it if it passes a check. Background, centring and
 * translucency wait for the load step.
 */
#include "service_windows/frmMiniJeux.h"

#include <algorithm>
#include <string>

#include "engine/ModINI.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/handlers_chat.h"
#include "protocol/packet.h"

namespace {

void PlaceButton(platform::CommandButton& b, int32_t left, int32_t top, int32_t width, int32_t height,
                 const std::string& caption) {
  b.Move(Twips(left), Twips(top), Twips(width), Twips(height));
  b.SetFont(platform::FontInfo{"Arial", 8.25});
  b.SetCaption(caption);
}

void PlaceLabel(platform::Label& l, int32_t left, int32_t top, int32_t width, int32_t height,
                const std::string& caption) {
  l.SetBackStyle(platform::vbTransparent);
  l.Move(Twips(left), Twips(top), Twips(width), Twips(height));
  l.SetCaption(caption);
}

}  // namespace

std::string ScorePageAddress() {
  // Trimming comes before the empty test, so a setting made only of blanks also falls back to the
  // default site's address.
  std::string address =
      platform::Trim(ReadIniValue("CONFIG", "ScoresZibo", platform::AppPath() + "\\Config\\Client.ini"));
  if (address.empty()) address = std::string(DefaultWebSite) + "ScoresZibo.txt";
  return address;
}

FrmMiniJeux::FrmMiniJeux() : SkinnedWindow("frmMiniJeux") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  ShowInTaskbar = false;
  SetCaption("Form2");
  Move(0, 0, Twips(6810), Twips(3210));

  PlaceButton(Command1, 240, 1200, 1815, 375, "CW Cimes Ensablés"_cp);
  PlaceButton(Command2, 240, 1680, 1815, 375, "CW Palais des glaces");
  PlaceButton(Command4, 240, 2280, 1815, 375, "Terminer Zududud Oduz");
  PlaceButton(Command3, 2400, 1200, 1815, 375, "Gamezibo !");
  PlaceButton(Command5, 2400, 1680, 1815, 375, "Pause / Reprendre");
  PlaceButton(Command6, 2400, 2280, 1815, 375, "Voir scores");
  PlaceButton(Command7, 4560, 1200, 1815, 375, "Survival ON");
  PlaceButton(Command8, 4560, 1680, 1815, 375, "Survival OFF");
  PlaceButton(Command9, 4560, 2280, 1815, 375, "Commencer Survival");
  PlaceLabel(Label3, 120, 2880, 735, 255, "Fermer");
  PlaceLabel(Label1, 960, 2880, 495, 255, "Nbr PE");
  // Where no Impact is installed its stand-in is wider than the 495 twips:
  // the caption takes its text's width and keeps its right edge beside the
  // points box, growing leftwards into the room after "Fermer".
  Label1.AutoSize = true;
  Label1.SetFont(platform::FontInfo{"Impact", 9});
  // The font must be set before this line, because Width follows the text in that font. At 15
  // twips to the pixel the box starts at 96: a text 40 wide gives min(64, 96 - 2 - 40) = 54, while
  // one 20 wide stays at 64.
  Label1.SetLeft(std::min(Label1.Left(), Twips(1440) - 2 - Label1.Width()));
  NbrPtsEvent.Move(Twips(1440), Twips(2880), Twips(615), Twips(285));
  PlaceLabel(Label2, 2160, 2880, 255, 255, "à"_cp);
  Label2.SetFont(platform::FontInfo{"Impact", 9});
  NamePtsEvent.Move(Twips(2280), Twips(2880), Twips(1095), Twips(285));
  PlaceButton(AddPtsEvent, 3600, 2880, 975, 255, "Donner");
  PlaceButton(Command10, 4680, 2880, 975, 255, "Prendre");
  PlaceButton(Command11, 5880, 2880, 735, 255, "Voir");

  // The nine event buttons send their request and close the panel.
  const auto eventButton = [this](platform::CommandButton& button, const char* request) {
    // The click handler keeps the bare request pointer after the constructor has returned. That
    // holds because the callers below pass string literals, which live as long as the program; a
    // temporary string's c_str() would dangle.
    button.OnClick = [this, request] {
      SendPacket(MakePacket(request));
      Unload();
    };
  };
  eventButton(Command1, "123");
  eventButton(Command2, "321");
  eventButton(Command4, "456");
  eventButton(Command3, "654");
  eventButton(Command5, "789");
  eventButton(Command7, "357");
  eventButton(Command8, "753");
  eventButton(Command9, "111");
  // Wired by hand because it has a further step after closing. What follows Unload uses no member
  // of the form, so it does not depend on the window still being there.
  Command6.OnClick = [this] {
    SendPacket(MakePacket("987"));
    Unload();
    // Only a web address goes to the browser: the setting is a file the
    // player can edit, and the opener would run or open anything else.
    const std::string address = ScorePageAddress();
    // An address that is turned down is dropped without a message; by then the request has been
    // sent and the panel closed.
    if (IsOpenableAddress(address))
      platform::OpenAddress(platform::Win1252ToUtf8(address), platform::ResolvePath(platform::AppPath()));
  };
  // The points travel as typed; the server reads them.
  AddPtsEvent.OnClick = [this] {
    // The points go first and the name second, the same order as in "004" below. Only the name is
    // trimmed.
    SendPacket(PacketBuilder("001").Text(NbrPtsEvent.Text()).TrimmedText(NamePtsEvent.Text()).Finish());
  };
  Command10.OnClick = [this] {
    SendPacket(PacketBuilder("004").Text(NbrPtsEvent.Text()).TrimmedText(NamePtsEvent.Text()).Finish());
  };
  // Asks by name alone; whatever stands in the points box is ignored.
  Command11.OnClick = [this] { SendPacket(PacketBuilder("005").TrimmedText(NamePtsEvent.Text()).Finish()); };
  Label3.OnClick = [this] { Unload(); };

  EnableWindowDrag();
  // Centring relies on the size given by Move in the constructor, which left the window at the top
  // left corner.
  OnLoad = [this] {
    CenterOnScreen();
    SetPicture(LoadFixedPicture("\\Themes\\Thème_v2.5\\Jeu\\Mini-Jeux.png"_cp));
    ApplySkinTranslucency(*this);
  };
}

FrmMiniJeux& frmMiniJeux() { return platform::FormInstance<FrmMiniJeux>(); }

// Modeless, so the call returns at once and the caller carries on while the panel is open.
void ShowEventsPanel() { frmMiniJeux().Show(platform::vbModeless); }
