/*
 * Offers staff actions on the player whose name is typed in the box: warping, kicking, banning,
 * account information and warnings. The panel is one picture with click zones laid over its
 * captions, and each zone reads the name when clicked and passes it to a request builder. Five of
 * the actions first go through a local access check that prints a refusal in the chat. The
 * constructor installs a drawn picture, which loading replaces when a themed one is found.
 */
#include "service_windows/frmVASK.h"

#include <memory>
#include <string>

#include "engine/modText.h"
#include "platform/font.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "service_windows/staff_access.h"
#include "service_windows/window_frame.h"

namespace vask_text {
const std::string& BanReminder() {
  return "Vous venez de bannir un joueur, veuillez faire votre rapport sur le forum, merci."_cp;
}
const std::string& WarningHint() { return "Choisisez en dessous entre un ou deux avertissement."_cp; }
const std::string& NotReached() { return "Le serveur n'a pas pu être joint : le bannissement n'a pas été envoyé."_cp; }
}  // namespace vask_text

namespace {

constexpr int32_t kWidth = 302;
constexpr int32_t kHeight = 305;
constexpr int kRed = 12;
constexpr int kWhite = 15;

// The index is the zone number given to Allowed, 0 to 4 in the order of the lines below; nothing
// checks the range, so a new guarded zone needs its line here.
const std::string& Refusal(int zone) {
  static const std::string lines[] = {
      "Vous n'êtes pas autorisé à vous téléporter vers des joueurs !"_cp,
      "Vous n'êtes pas autorisé à téléporter des joueurs vers vous !"_cp,
      "Vous n'êtes pas autorisé à déconnecter des joueurs !"_cp,
      "Vous n'êtes pas autorisé à bannir des joueurs !"_cp,
      "Vous n'êtes pas autorisé à connaitre les informations des joueurs !"_cp,
  };
  return lines[zone];
}

// The five guarded zones: refused at level 0 with their line.
bool Allowed(int zone) {
  // The refusal is printed here, so a handler only has to stop when the result is false.
  if (LocalAccessLevel() >= 1) return true;
  AddChatText(Refusal(zone), kRed);
  return false;
}

}  // namespace

// Draws the panel in code so that it can be used without any theme file. Its captions sit at the
// same twips positions as the click zones the constructor places.
platform::Picture BuiltInModeratorPicture() {
  auto picture = std::make_shared<platform::Surface>(kWidth, kHeight);
  platform::Surface& s = *picture;
  s.Fill(platform::Color(38, 42, 56));
  s.SetFillStyle(platform::FillStyle::Transparent);
  s.SetForeColor(platform::Color(120, 130, 160));
  s.DrawBox(0, 0, kWidth, kHeight);
  // The light frame behind the name box.
  s.FillRect(platform::Rect::FromSize(Twips(400) - 3, Twips(1330) - 3, Twips(3825) + 6, Twips(350) + 6),
             platform::Color(225, 228, 236));
  try {
    // All three fonts are fetched before the first text is drawn, so a missing font leaves the
    // plain frame and not a half-written panel.
    const auto title = platform::Font::Get("Arial", 18, true);
    const auto text = platform::Font::Get("Arial", 14);
    const auto bold = platform::Font::Get("Arial", 14, true);
    const platform::Color white(255, 255, 255), gold(240, 200, 90), grey(190, 195, 210);
    s.DrawText(16, 14, "Panel des VASK", *title, gold);
    s.DrawText(Twips(400), Twips(1330) - 22, "Nom du joueur concerné :"_cp, *text, grey);
    s.DrawText(Twips(3960) + 13, 8, "X", *title, white);
    struct Line {
      int32_t left, top;
      const char* text;
      bool heading;
    };
    // Left and top repeat the PlaceZone calls of the constructor: "Bannir le joueur" at 960, 3120
    // lies under Label6. Moving one without the other separates a caption from its click area.
    // Headings are drawn bold and gold.
    const Line lines[] = {
        {960, 2040, "Se téléporter vers le joueur", false},
        {960, 2400, "Téléporter le joueur vers moi", false},
        {960, 2760, "Déconnecter le joueur", false},
        {960, 3120, "Bannir le joueur", false},
        {960, 3480, "Informations du compte", false},
        {960, 3840, "Avertir le joueur :", true},
        {1080, 4150, "Avertissement 1", false},
        {2760, 4155, "Avertissement 2", false},
    };
    for (const Line& l : lines) {
      s.DrawText(Twips(l.left), Twips(l.top), platform::Utf8ToWin1252(l.text), l.heading ? *bold : *text,
                 l.heading ? gold : white);
    }
  } catch (const platform::FontError&) {
    // No font at all on this system: the panel keeps its plain picture.
  }
  return picture;
}

FrmVASK::FrmVASK() : Form("frmVASK") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  ShowInTaskbar = false;
  SetCaption("Panel des VASK");
  Move(0, 0, kWidth, kHeight);
  // This picture stays in place when OnLoad finds no themed one.
  SetPicture(BuiltInModeratorPicture());

  // The drawn picture repeats these bounds for its light plate, which extends 3 pixels beyond the
  // box on each side.
  txtPlayer.Move(Twips(400), Twips(1330), Twips(3825), Twips(350));
  txtPlayer.SetFont(platform::FontInfo{"Arial", 9, true});
  txtPlayer.BorderStyle = 0;
  SelectAllOnFocus(txtPlayer);

  PlaceZone(Label8, 3960, 0, 615, 615);
  PlaceZone(Label3, 960, 2040, 2295, 255);
  PlaceZone(Label4, 960, 2400, 2775, 255);
  PlaceZone(Label5, 960, 2760, 2295, 255);
  PlaceZone(Label6, 960, 3120, 1815, 255);
  PlaceZone(Label7, 960, 3480, 2175, 255);
  PlaceZone(Label9, 960, 3840, 1695, 255);
  PlaceZone(Label1, 1080, 4150, 1335, 255);
  PlaceZone(Label2, 2760, 4155, 1335, 255);

  // Each handler keeps a copy of this function, not of the text, so the name is read and trimmed
  // at the moment of the click.
  const auto name = [this] { return platform::Trim(txtPlayer.Text()); };
  Label3.OnClick = [name] {
    if (Allowed(0)) RequestWarpMeTo(name());
  };
  Label4.OnClick = [name] {
    if (Allowed(1)) RequestWarpToMe(name());
  };
  Label5.OnClick = [name] {
    if (Allowed(2)) RequestKick(name());
  };
  Label6.OnClick = [name] {
    if (!Allowed(3)) return;
    // The reminder to report the ban is shown only when the ban left.
    const bool connected = IsSocketConnected();
    // The connection state was read before this call, so it describes the moment of sending. It
    // selects both the message and its colour: a white reminder, or a red notice that the server
    // was not reached.
    RequestBan(name());
    AddChatText(connected ? vask_text::BanReminder() : vask_text::NotReached(), connected ? kWhite : kRed);
  };
  Label7.OnClick = [name] {
    if (Allowed(4)) RequestPlayerInfo(name());
  };
  Label1.OnClick = [name] { RequestWarning(name()); };
  Label2.OnClick = [name] { RequestSecondWarning(name()); };
  // This caption is only a heading for the two warning zones, so clicking it prints a hint and
  // sends nothing.
  Label9.OnClick = [] { AddChatText(vask_text::WarningHint(), kRed); };
  // Hiding keeps the form loaded, so the typed name is still there the next time the panel is
  // shown.
  Label8.OnClick = [this] { Hide(); };

  OnLoad = [this] {
    CenterOnScreen();
    // The result is empty when no themed file is found, and the test then skips the replacement.
    if (platform::Picture themed = FindThemedPicture("\\Jeu\\VASK", kPictureExtensionsWithoutBmp)) {
      SetPicture(std::move(themed));
    }
    // The name box lets the picture show through.
    txtPlayer.Transparent = true;
  };
}

FrmVASK& frmVASK() { return platform::FormInstance<FrmVASK>(); }

// Modeless, so the game window keeps responding while the panel is open.
void ShowModeratorPanel() { frmVASK().Show(platform::vbModeless); }
