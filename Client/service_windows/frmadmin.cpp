/*
 * Lays out the staff panel's controls in pixels and attaches the click handlers that turn its
 * boxes into server requests. The constructor sizes the form first, because BuildLayout reads
 * Width() and Height(), then wires the commands and sets the load handler. A typical click passes
 * through Allowed, then a presence test where the command has one, then a number reader that shows
 * its own box on bad input, and ends in a Request function or SendPacket. Access level and box
 * texts are read at the click, so the handlers keep no copy that could go stale. The first page
 * takes its target from txtPlayer, the second from txtplayer2, and nothing here copies one into
 * the other.
 */
#include "service_windows/frmadmin.h"

#include <functional>
#include <optional>
#include <string>

#include "engine/modEffects.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/frmBanCompte.h"
#include "service_windows/frmIndex.h"
#include "service_windows/frmMiniJeux.h"
#include "service_windows/frmStoreCraft.h"
#include "service_windows/item_lookup.h"
#include "service_windows/staff_access.h"
#include "service_windows/window_frame.h"

namespace admin_text {
const std::string& Title() { return "Panneau d'administration"_cp; }
const std::string& FillEveryBox() { return "Merci de renseigner une valeur dans toutes les cases !"_cp; }
const std::string& ExpTooLarge() { return "La valeur est trop grande !"_cp; }
const std::string& ExpTooLargeTitle() { return "Dépassement de capacités !"_cp; }
// The limits in this text are those of int32_t, the type the whole-number readers return; change
// both together.
const std::string& NotAWholeNumber() { return "La valeur doit être un nombre entier de -2147483648 à 2147483647 !"_cp; }
// Matches the uint8_t that ByteTyped returns, used for the access value and for another player's
// sprite.
const std::string& NotAByte() { return "La valeur doit être un nombre entier de 0 à 255 !"_cp; }
const std::string& BadNumberTitle() { return "Valeur invalide"_cp; }
const std::string& ReservedMenu() { return "Menu réservé aux administrateur/vask."_cp; }
const std::string& AdviceText() {
  // Joining the pieces makes a temporary, so the result is kept in a static: the function returns
  // a reference, which would dangle otherwise. The text is built once, at the first call.
  static const std::string text = "er d'indiquer le nom de la cible (Nom du joueur) avant \r\n"_cp +
                                  "d'appliquer une commande qui a pour but d'éditer les \r\n"_cp +
                                  "données d'un autre joueur que vous-même.\r\n"_cp;
  return text;
}
}  // namespace admin_text

namespace {

// Colour argument of AddChatText for the refusal lines.
constexpr int kRed = 12;

// Refusal lines of the access tests, one per command.
namespace refusal {
const std::string& WarpMeTo() { return "Vous n'êtes pas autorisé à vous téléporter vers des joueurs !"_cp; }
const std::string& WarpToMe() { return "Vous n'êtes pas autorisé à téléporter des joueurs vers vous !"_cp; }
const std::string& Ban() { return "Vous n'êtes pas autorisé à bannir des joueurs !"_cp; }
const std::string& SetAccess() { return "Vous n'êtes pas autorisé à éditer l'accès des joueurs !"_cp; }
const std::string& Kick() { return "Vous n'êtes pas autorisé à déconnecter des joueurs !"_cp; }
const std::string& Info() { return "Vous n'êtes pas autorisé à connaitre les informations des joueurs !"_cp; }
const std::string& Locate() { return "Vous n'êtes pas autorisé à localiser des joueurs !"_cp; }
const std::string& Respawn() { return "Vous n'êtes pas autorisé à réinitialiser des cartes !"_cp; }
const std::string& WarpToMap() { return "Vous n'êtes pas autorisé à vous téléporter sur des cartes !"_cp; }
const std::string& MapList() {
  return "Vous n'êtes pas autorisé à visualiser et à téléporter des joueurs ou vous-même !"_cp;
}
const std::string& DayNight() { return "Vous n'êtes pas autorisé à changer le temps !"_cp; }
const std::string& Motd() { return "Vous n'êtes pas autorisé à éditer le MOTD !"_cp; }
const std::string& Str() { return "Vous n'êtes pas autorisé à éditer la force des joueurs !"_cp; }
const std::string& Def() { return "Vous n'êtes pas autorisé à éditer la défense des joueurs !"_cp; }
const std::string& Vit() { return "Vous n'êtes pas autorisé à éditer la vitesse des joueurs !"_cp; }
const std::string& Magi() { return "Vous n'êtes pas autorisé à éditer la magie des joueurs !"_cp; }
const std::string& Pk() { return "Vous n'êtes pas autorisé à éditer les Pk !"_cp; }
const std::string& Level() { return "Vous n'êtes pas autorisé à éditer les niveaux !"_cp; }
const std::string& Exp() { return "Vous n'êtes pas autorisé à éditer l'expérience !"_cp; }
const std::string& Points() { return "Vous n'êtes pas autorisé à éditer les points des joueurs !"_cp; }
const std::string& Hp() { return "Vous n'êtes pas autorisé à éditer les Pv des joueurs !"_cp; }
const std::string& Mp() { return "Vous n'êtes pas autorisé à éditer les Pm des joueurs !"_cp; }
const std::string& Time() { return "Vous n'êtes pas autorisé à éditer le temps en jeu des joueurs !"_cp; }
// Shared by Command1 on the server page and the three buttons that send a single value from
// txtValeur.
const std::string& Value() { return "Vous n'êtes pas autorisé à éditer cette valeur!"_cp; }
// Shared by btnyname (own name) and btnname (another player's name).
const std::string& Name() { return "Vous n'êtes pas autorisé à éditer le nom des joueurs !"_cp; }
// Shared by btnSprite and btnPlayerSprite.
const std::string& Sprite() { return "Vous n'êtes pas autorisé à éditer le sprite des joueurs !"_cp; }
}  // namespace refusal

// The access test of a command: below `level` the refusal line (when the
// command has one) goes to the chat and the command ends.
bool Allowed(int32_t level, const std::string* refusalLine) {
  // Levels are ordered numbers, so a command names the lowest one that may use it and higher ones
  // pass too. The level is fetched on each call, so a change takes effect at the next click.
  if (LocalAccessLevel() >= level) return true;
  // The line is passed by pointer so that nullptr can mean a silent refusal, as the buttons
  // opening the events panel and the index lists use it.
  if (refusalLine != nullptr) AddChatText(*refusalLine, kRed);
  return false;
}

// Common box of the three readers below; the caller still gets the empty optional and must stop on
// it.
void RefuseNumber(const std::string& text) {
  platform::MsgBox(text, platform::vbExclamation, admin_text::BadNumberTitle());
}

// Typed numbers, each refused with its box when it does not read as the
// field needs.
std::optional<int32_t> WholeNumberTyped(const platform::TextBox& box) {
  // The optional tells a typed 0 from unreadable text: 0 comes back as a value and is sent, while
  // a failed reading comes back empty after the box has been shown. Callers therefore test the
  // optional, not the number.
  std::optional<int32_t> value = platform::WholeNumberOf(box.Text());
  if (!value) RefuseNumber(admin_text::NotAWholeNumber());
  return value;
}
std::optional<uint8_t> ByteTyped(const platform::TextBox& box) {
  // Reading straight into a byte keeps a large number from wrapping: 256 is refused with the box
  // instead of becoming 0.
  std::optional<uint8_t> value = platform::ByteNumberOf(box.Text());
  if (!value) RefuseNumber(admin_text::NotAByte());
  return value;
}
// Differs from WholeNumberTyped in the platform reader it calls; the map number and the player's
// own sprite go through this one. The refusal text is the same.
std::optional<int32_t> LeadingNumberTyped(const platform::TextBox& box) {
  std::optional<int32_t> value = platform::LeadingWholeNumberOf(box.Text());
  if (!value) RefuseNumber(admin_text::NotAWholeNumber());
  return value;
}

std::string Trimmed(const platform::TextBox& box) { return platform::Trim(box.Text()); }
// A box holding just spaces counts as empty, since the text is trimmed first. Command1 on the
// server page deliberately tests the raw text instead.
bool Empty(const platform::TextBox& box) { return Trimmed(box).empty(); }

// Width of one of the two columns of a page.
constexpr int32_t kColumn = 230;

void Place(platform::Control& c, int32_t left, int32_t top, int32_t width, int32_t height) {
  c.Move(left, top, width, height);
}
// Height is fixed at 22, so rows stacked 24 apart, as in the layout below, keep a gap of 2 pixels.
void Button(platform::CommandButton& b, int32_t left, int32_t top, int32_t width, const std::string& caption) {
  b.SetCaption(caption);
  Place(b, left, top, width, 22);
}
// The transparent background matters where labels overlap, as the legend lines do: the lower one
// does not paint over the one above.
void LabelText(platform::Label& l, int32_t left, int32_t top, int32_t width, const std::string& caption) {
  l.SetBackStyle(platform::vbTransparent);
  l.SetCaption(caption);
  Place(l, left, top, width, 16);
}
void Box(platform::TextBox& t, int32_t left, int32_t top, int32_t width) {
  Place(t, left, top, width, 20);
  // Attached once at layout time, so a box placed through this helper gets the select-all
  // behaviour without a handler of its own.
  SelectAllOnFocus(t);
}

}  // namespace

Frmadmin::Frmadmin() : Form("frmadmin") {
  BorderStyle = platform::vbFixedSingle;
  SetCaption(admin_text::Title());
  // The height of 6615 twips (outer) holds the pages; 4860 twips of width
  // do not hold the captions of two columns side by side, so the width is
  // what the two columns need.
  Move(0, 0, 2 * kColumn + 18, Twips(6615) - 31);
  BuildLayout();
  WireCommands();
  OnLoad = [this] {
    CenterOnScreen();
    // The three state requests leave when the form loads, not when it is constructed, and nothing
    // here waits for the answers.
    SendPacket(MakePacket("014"));
    SendPacket(MakePacket("015"));
    SendPacket(MakePacket("022"));
  };
}

// Coordinates are relative to the container given in the header: btnWarpMeTo at (6, 16) inside
// fraMaster at (4, 88) stands at about (10, 104) on its page. Moving a frame therefore moves its
// contents with it.
void Frmadmin::BuildLayout() {
  // The tab control ends at Height() - 34 and the close button starts at Height() - 30, which
  // leaves 4 pixels between them.
  Place(SSTab1, 4, 4, Width() - 8, Height() - 38);
  SSTab1.SetTabCaption(PageCommands, "Commandes");
  SSTab1.SetTabCaption(PagePlayerData, "Commandes");
  SSTab1.SetTabCaption(PageServer, "Serveur");
  SSTab1.SetTabCaption(PageHelp, "Aide");
  // Selects the server page, so the panel opens there rather than on the first page.
  SSTab1.SetTab(PageServer);
  Button(btnclose, 4, Height() - 30, Width() - 8, "Fermer le panneau");

  const std::string version = "Panneau d'administration [0.4]";
  // With col at 230, left frames run from x 4 to 226, the dividing line stands at 230 and right
  // frames run from 234 to 456.
  const int32_t col = kColumn;  // each page has two columns divided by a line

  // First page: the target and the master commands on the left, the maps
  // and the environment on the right.
  LabelText(lblVersion, 4, 4, 300, version);
  fraTarget.SetCaption("Cible de la Commande");
  Place(fraTarget, 4, 22, col - 8, 62);
  LabelText(lblTarget, 6, 16, col - 20, "Nom du Joueur concerné :"_cp);
  Box(txtPlayer, 6, 34, col - 20);
  fraMaster.SetCaption("Commandes Maître de Jeu"_cp);
  Place(fraMaster, 4, 88, col - 8, 226);
  Button(btnWarpMeTo, 6, 16, col - 20, "Téléportez-moi vers.."_cp);
  Button(btnWarptome, 6, 40, col - 20, "Téléporter vers moi"_cp);
  Button(btnBan, 6, 64, col - 20, "Bannir");
  Button(btnSetAccess, 6, 88, col - 20, "Éditer les accès"_cp);
  Button(btnKick, 6, 112, col - 20, "Déconnecter"_cp);
  Button(Command2, 6, 136, col - 20, "Informations du joueur");
  LabelText(lblAccess, 6, 164, col - 20, "Valeur de l'accès :"_cp);
  Box(txtAccess, 6, 182, col - 20);
  // The line ends at 314, where both columns end: 88 + 226 on the left and 186 + 128 on the right.
  // Change the frame heights and this end point together.
  linColumns1.SetPoints(col, 22, col, 314);
  fraMaps.SetCaption("Commandes de Cartes");
  Place(fraMaps, col + 4, 22, col - 8, 160);
  Button(btnLOC, 6, 16, col - 20, "Position");
  Button(btnRespawn, 6, 40, col - 20, "Réinitialiser"_cp);
  Button(btnWarpto, 6, 64, col - 20, "Téléporter vers.."_cp);
  LabelText(lblMap, 6, 90, col - 20, "Numéro de la Map :"_cp);
  Box(txtMap, 6, 106, col - 20);
  Button(Command15, 6, 130, col - 20, "Menu de téléportation"_cp);
  fraWorld.SetCaption("Environnement");
  Place(fraWorld, col + 4, 186, col - 8, 128);
  Button(Command13, 6, 16, col - 20, "Jour / Nuit");
  Button(Command14, 6, 40, col - 20, "Éditer le mot de bienvenue"_cp);
  LabelText(lblMotd, 6, 66, col - 20, "Mot de bienvenue :");
  Box(motd, 6, 84, col - 20);

  // Second page: the target and the statistics on the left, the name and
  // the sprite on the right.
  fraTarget2.SetCaption("Cible de la Commande");
  Place(fraTarget2, 4, 4, col - 8, 62);
  LabelText(lblTarget2, 6, 16, col - 20, "Nom du Joueur concerné :"_cp);
  Box(txtplayer2, 6, 34, col - 20);
  fraStats.SetCaption("Changement de Stats");
  Place(fraStats, 4, 70, col - 8, 270);
  // (230 - 24) / 2 gives 103, so two buttons with a gap of 4 fill the 210 pixels that a full-width
  // control takes in this frame.
  const int32_t half = (col - 24) / 2;
  struct StatButton {
    platform::CommandButton* button;
    const char* caption;
  };
  // The order here is the order on screen, left to right and then down; the handlers are attached
  // by name in WireCommands, so reordering changes the look and not the action.
  const StatButton stats[] = {
      {&Command5, "Éditer la force"},
      {&Command3, "Éditer la défense"},
      {&Command4, "Éditer la vitesse"},
      {&Command6, "Éditer la magie"},
      {&Command7, "Éditer le PK"},
      {&Command8, "Éditer le niveau"},
      {&Command9, "Éditer l'expérience"},
      {&Command12, "Éditer les points"},
      {&Command10, "Éditer le PV"},
      {&Command11, "Éditer le PM"},
      {&cmd_time, "Éditer temps en jeu"},
      {&cmd_mul_dmg, "x Dégât PNJ"},
      {&cmd_dev_player_deg, "/ Dégât joueur"},
      {&cmd_div_weapon_deg, "/ Dégât armes"},
  };
  // Counts buttons, not lines: the remainder by 2 picks the column and the quotient picks the
  // line.
  int32_t row = 0;
  for (const StatButton& s : stats) {
    // Entry 0 lands at (6, 16), entry 1 at (113, 16) and the last, entry 13, at (113, 160), ending
    // at 182. A fifteenth entry would start at 184 and run into lblValeur at 190. The captions are
    // plain char pointers in UTF-8, so they are converted here, while the other accented captions
    // use the _cp suffix.
    Button(*s.button, 6 + (row % 2) * (half + 4), 16 + (row / 2) * 24, half, platform::Utf8ToWin1252(s.caption));
    s.button->SetFontSize(6.75);
    ++row;
  }
  LabelText(lblValeur, 6, 190, col - 20, "Nouvelle valeur :");
  lblValeur.SetForeColor(platform::vbRed);
  Box(txtValeur, 6, 208, col - 20);
  linColumns2.SetPoints(col, 4, col, 340);
  fraName.SetCaption("Commande de Nom");
  Place(fraName, col + 4, 4, col - 8, 112);
  Button(btnyname, 6, 16, col - 20, "Éditer votre nom"_cp);
  Button(btnname, 6, 40, col - 20, "Éditer le nom du joueur"_cp);
  LabelText(lblName, 6, 66, col - 20, "Nouveau nom :");
  Box(txtName, 6, 84, col - 20);
  fraSprite.SetCaption("Commande du Sprite");
  Place(fraSprite, col + 4, 120, col - 8, 112);
  Button(btnSprite, 6, 16, col - 20, "Éditer votre sprite"_cp);
  Button(btnPlayerSprite, 6, 40, col - 20, "Éditer le sprite du joueur"_cp);
  LabelText(lblSprite, 6, 66, col - 20, "Numéro du sprite :"_cp);
  Box(txtSprite, 6, 84, col - 20);

  // "Serveur".
  fraDamage.SetCaption("Gestion des dégâts/protections des joueurs/PNJs"_cp);
  Place(fraDamage, 4, 4, 2 * col - 8, 150);
  struct DamageRow {
    platform::Label* label;
    platform::TextBox* box;
    const char* caption;
  };
  const DamageRow damage[] = {
      {&lblMulNpc, &MUL_NPC_DEG, "Mutiplication des dégâts PNJ :"},
      {&lblDivPlayer, &DIV_PLAYER_DEG, "Division des dégâts joueur :"},
      {&lblDivWeapon, &DIV_WEAPON_DEG, "Division des dégâts des armes joueur :"},
      {&lblDivSpell, &DIV_SPELL_DEG, "Division des dégâts des sorts joueur :"},
      {&lblDivDef, &DIV_DEF_PLAYER, "Division des protections joueur :"},
  };
  // The counter is reused from the statistics grid and must restart at 0, or the rows would begin
  // 14 places too low.
  row = 0;
  for (const DamageRow& d : damage) {
    // Rows are 22 apart; the label sits 2 pixels lower than its box so that the texts line up. The
    // fifth box runs from 104 to 124, exactly where Command1 begins, so a sixth row needs that
    // button moved down.
    LabelText(*d.label, 6, 18 + row * 22, 2 * col - 80, platform::Utf8ToWin1252(d.caption));
    Place(*d.box, 2 * col - 70, 16 + row * 22, 56, 20);
    ++row;
  }
  Button(Command1, 6, 124, 2 * col - 20, "Mettre à jour"_cp);
  fraOptions.SetCaption("Options serveur");
  Place(fraOptions, 4, 158, 2 * col - 8, 66);
  Button(cmd_restart, 6, 16, 2 * col - 20, "Redémarrer Serveur"_cp);
  cmd_logs.SetCaption("Activer les logs");
  Place(cmd_logs, 6, 42, col - 10, 18);
  cmd_protect.SetCaption("Sécurité attaques PNJ"_cp);
  Place(cmd_protect, col, 42, col - 20, 18);
  fraManage.SetCaption("Gestion");
  Place(fraManage, 4, 228, 2 * col - 8, 68);
  Button(Command16, 6, 16, col - 14, "Comptes suspendues");
  Button(Command17, col - 4, 16, col - 14, "Mini jeux / event");
  Button(Command18, 6, 40, col - 14, "Editeur PNJ");
  Button(Command19, col - 4, 40, col - 14, "Editeur Craft");
  Button(Command20, 4, 300, 2 * col - 8, "Store Craft");

  // "Aide".
  fraLegend.SetCaption("Légende :"_cp);
  Place(fraLegend, 4, 4, 2 * col - 8, 150);
  Place(picLegend, 6, 16, 2 * col - 20, 128);
  picLegend.SetBackColor(platform::vbWhite);
  fraAdvice.SetCaption("Conseil");
  Place(fraAdvice, 4, 158, 2 * col - 8, 100);
  Place(txtAdvice, 6, 16, 2 * col - 20, 78);
  txtAdvice.MultiLine = true;
  txtAdvice.VerticalScrollBar = true;
  // The advice can be scrolled and read but not edited.
  txtAdvice.Locked = true;
  txtAdvice.SetText(admin_text::AdviceText());
  LabelText(lblVersion2, 4, 264, 300, version);
  // Called after picLegend has been placed, because the legend lines take their width from it: 440
  // here, so each label is 432 wide.
  BuildLegend(picLegend.Width());
}

void Frmadmin::BuildLegend(int32_t width) {
  LabelText(lblLegendTitle, 4, 2, width - 8, "Les accès.."_cp);
  lblLegendTitle.SetFont(platform::FontInfo{"MS Sans Serif", 12, true});
  // LabelText has just set the height to 16, too low for the 12-point bold font, so it is raised
  // afterwards. The title then ends at 22, where the introduction starts.
  lblLegendTitle.SetHeight(20);
  LabelText(lblLegendIntro, 4, 22, width - 8, "Voici les différents niveau d'accès possible :"_cp);
  // Relies on the access levels being consecutive numbers starting at 0, since the level serves
  // both as index in the control array and as line number. Level 5 is drawn at 38 + 5 * 14 = 108
  // and ends at 124, inside the picture's 128.
  for (int32_t level = AccessPlayer; level <= AccessHeadAdmin; ++level) {
    LabelText(lblLegend.Add(picLegend, "lblLegend", level), 4, 38 + level * 14, width - 8, AccessLevelLegend(level));
  }
}

// Handlers that read boxes capture this, which holds because the buttons are members of the same
// form. The access test comes first in the guarded handlers, so a refused user gets the red line
// and no box about the typed values.
void Frmadmin::WireCommands() {
  // Hides the form without unloading it, so the texts typed in the boxes are still there at the
  // next showing.
  btnclose.OnClick = [this] { Hide(); };

  // --- First page: no presence test; an empty target is an empty name. ---
  btnWarpMeTo.OnClick = [this] {
    if (Allowed(AccessMapper, &refusal::WarpMeTo())) RequestWarpMeTo(Trimmed(txtPlayer));
  };
  btnWarptome.OnClick = [this] {
    if (Allowed(AccessMapper, &refusal::WarpToMe())) RequestWarpToMe(Trimmed(txtPlayer));
  };
  btnBan.OnClick = [this] {
    if (Allowed(AccessDeveloper, &refusal::Ban())) RequestBan(Trimmed(txtPlayer));
  };
  btnSetAccess.OnClick = [this] {
    if (!Allowed(AccessAdmin, &refusal::SetAccess())) return;
    // An unreadable level stops here after its box; 0 is a valid value and is sent.
    if (const auto access = ByteTyped(txtAccess)) RequestSetAccess(Trimmed(txtPlayer), *access);
  };
  btnKick.OnClick = [this] {
    if (Allowed(AccessModerator, &refusal::Kick())) RequestKick(Trimmed(txtPlayer));
  };
  Command2.OnClick = [this] {
    if (Allowed(AccessDeveloper, &refusal::Info())) RequestPlayerInfo(Trimmed(txtPlayer));
  };
  btnLOC.OnClick = [] {
    if (Allowed(AccessMapper, &refusal::Locate())) RequestLocation();
  };
  btnRespawn.OnClick = [] {
    if (Allowed(AccessMapper, &refusal::Respawn())) RequestMapRespawn();
  };
  btnWarpto.OnClick = [this] {
    if (!Allowed(AccessMapper, &refusal::WarpToMap())) return;
    if (const auto map = LeadingNumberTyped(txtMap)) RequestWarpToMap(*map);
  };
  Command15.OnClick = [] {
    if (Allowed(AccessMapper, &refusal::MapList())) SendPacket(MakePacket("mapreport"));
  };
  Command13.OnClick = [] {
    if (Allowed(AccessMapper, &refusal::DayNight())) ToggleNightMode();
  };
  Command14.OnClick = [this] {
    if (Allowed(AccessDeveloper, &refusal::Motd())) RequestSetMotd(Trimmed(motd));
  };

  // --- Second page: the target is txtplayer2; a command that names a player
  // does nothing while its boxes are empty. ---
  using Setter = void (*)(std::string_view, int32_t);
  // Builds the handler shared by the eight statistics that differ just in refusal line and request
  // function. The refusal line is captured by reference, so the string passed must outlive the
  // button; a temporary would dangle once the click comes.
  const auto stat = [this](platform::CommandButton& button, const std::string& refusalLine, Setter send) {
    button.OnClick = [this, &refusalLine, send] {
      if (!Allowed(AccessDeveloper, &refusalLine)) return;
      // An empty box ends the command silently, before the number reader could complain about it.
      if (Empty(txtplayer2) || Empty(txtValeur)) return;
      // The setter receives a view of a temporary string, valid until the call returns; a setter
      // that keeps the name must copy it.
      if (const auto value = WholeNumberTyped(txtValeur)) send(Trimmed(txtplayer2), *value);
    };
  };
  stat(Command5, refusal::Str(), RequestSetPlayerStr);
  stat(Command3, refusal::Def(), RequestSetPlayerDef);
  stat(Command4, refusal::Vit(), RequestSetPlayerVit);
  stat(Command6, refusal::Magi(), RequestSetPlayerMagi);
  stat(Command7, refusal::Pk(), RequestSetPlayerPk);
  stat(Command12, refusal::Points(), RequestSetPlayerPoints);
  stat(Command10, refusal::Hp(), RequestSetPlayerMaxHp);
  stat(Command11, refusal::Mp(), RequestSetPlayerMaxMp);
  // Not made with stat because the level has an upper limit to test between reading and sending.
  Command8.OnClick = [this] {
    if (!Allowed(AccessDeveloper, &refusal::Level())) return;
    if (Empty(txtplayer2) || Empty(txtValeur)) return;
    const auto level = WholeNumberTyped(txtValeur);
    if (!level) return;
    // The value sent is the one held against the highest level, so 99.5
    // (sent as 100) is dropped with MaxLevel 100, without a word, like an
    // empty box. Negative levels pass: the server decides on them.
    if (*level >= MaxLevel) return;
    RequestSetPlayerLevel(Trimmed(txtplayer2), *level);
  };
  Command9.OnClick = [this] {
    if (!Allowed(AccessDeveloper, &refusal::Exp())) return;
    if (Empty(txtplayer2) || Empty(txtValeur)) return;
    // Calls the platform reader directly rather than WholeNumberTyped, so that this command shows
    // its own message: 3000000000 does not fit 32 bits and brings up the "too large" box.
    const auto exp = platform::WholeNumberOf(txtValeur.Text());
    if (!exp) {
      platform::MsgBox(admin_text::ExpTooLarge(), platform::vbExclamation, admin_text::ExpTooLargeTitle());
      return;
    }
    RequestSetPlayerExp(Trimmed(txtplayer2), *exp);
  };
  cmd_time.OnClick = [this] {
    if (!Allowed(AccessDeveloper, &refusal::Time())) return;
    if (Empty(txtplayer2) || Empty(txtValeur)) return;
    PacketBuilder packet("018");
    // The player comes first, then the value, and the value travels as text: " 12 " leaves as
    // "12".
    packet.TrimmedText(txtplayer2.Text()).TrimmedText(txtValeur.Text());
    // Finish consumes the builder, so packet must not be used after this line.
    SendPacket(std::move(packet).Finish());
  };
  // Handler for a setting that names no player: txtplayer2 is not read, and the value is sent as
  // trimmed text. The packet name is kept as a bare pointer, so pass a string literal, which lives
  // as long as the program.
  const auto oneValue = [this](platform::CommandButton& button, const char* name) {
    button.OnClick = [this, name] {
      if (!Allowed(AccessDeveloper, &refusal::Value())) return;
      if (Empty(txtValeur)) return;
      SendPacket(PacketBuilder(name).TrimmedText(txtValeur.Text()).Finish());
    };
  };
  oneValue(cmd_mul_dmg, "019");
  oneValue(cmd_dev_player_deg, "020");
  oneValue(cmd_div_weapon_deg, "021");
  btnyname.OnClick = [this] {
    if (Allowed(AccessMapper, &refusal::Name())) RequestSetOwnName(Trimmed(txtName));
  };
  btnname.OnClick = [this] {
    if (!Allowed(AccessMapper, &refusal::Name())) return;
    // Both names are needed, the current one to find the player and the new one to give.
    if (Empty(txtplayer2) || Empty(txtName)) return;
    RequestSetPlayerName(Trimmed(txtplayer2), Trimmed(txtName));
  };
  btnSprite.OnClick = [this] {
    if (!Allowed(AccessMapper, &refusal::Sprite())) return;
    // The player's own sprite is passed on as a 32-bit number, whereas btnPlayerSprite below
    // accepts 0 to 255.
    if (const auto sprite = LeadingNumberTyped(txtSprite)) RequestSetOwnSprite(*sprite);
  };
  btnPlayerSprite.OnClick = [this] {
    if (!Allowed(AccessMapper, &refusal::Sprite())) return;
    if (Empty(txtplayer2) || Empty(txtSprite)) return;
    if (const auto sprite = ByteTyped(txtSprite)) RequestSetPlayerSprite(Trimmed(txtplayer2), *sprite);
  };

  // --- "Serveur" ---
  Command1.OnClick = [this] {
    if (!Allowed(AccessDeveloper, &refusal::Value())) return;
    // Not trimmed: a box holding a space is filled, and the space is sent.
    for (const platform::TextBox* box :
         {&MUL_NPC_DEG, &DIV_PLAYER_DEG, &DIV_WEAPON_DEG, &DIV_SPELL_DEG, &DIV_DEF_PLAYER}) {
      // Stops at the first empty box, so the user sees one message however many are empty, and
      // nothing is sent unless all five are filled.
      if (box->Text().empty()) {
        platform::MsgBox(admin_text::FillEveryBox(), platform::vbOKOnly);
        return;
      }
    }
    // The fields go as typed text in this fixed order, the same as in the loop above and on
    // screen; swapping two would put one setting's value in another's place.
    SendPacket(MakePacket("019", MUL_NPC_DEG.Text(), DIV_PLAYER_DEG.Text(), DIV_WEAPON_DEG.Text(), DIV_SPELL_DEG.Text(),
                          DIV_DEF_PLAYER.Text()));
  };
  cmd_restart.OnClick = [] { SendPacket(MakePacket("013")); };
  // Any state other than vbChecked is sent as 0.
  cmd_logs.OnClick = [this] { SendPacket(MakePacket("016", cmd_logs.Value() == platform::vbChecked ? 1 : 0)); };
  cmd_protect.OnClick = [this] { SendPacket(MakePacket("017", cmd_protect.Value() == platform::vbChecked ? 1 : 0)); };
  Command16.OnClick = [] {
    if (Allowed(AccessModerator, &admin_text::ReservedMenu())) ShowSuspensionWindow();
  };
  Command17.OnClick = [] {
    // With no refusal line, a click below the mapper level does nothing visible; the two index
    // lists below behave the same.
    if (Allowed(AccessMapper, nullptr)) ShowEventsPanel();
  };
  Command18.OnClick = [] {
    if (Allowed(AccessMapper, nullptr)) ShowIndexList(IndexListKind::NpcList);
  };
  Command19.OnClick = [] {
    if (Allowed(AccessMapper, nullptr)) ShowIndexList(IndexListKind::CraftList);
  };
  Command20.OnClick = [] { frmStoreCraft().Show(platform::vbModeless); };
}

Frmadmin& frmadmin() { return platform::FormInstance<Frmadmin>(); }

// Modeless, so the game stays usable while the panel is open.
void ShowAdminPanel() { frmadmin().Show(platform::vbModeless); }
