#include "windows/frmTobrel.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "engine/front_end.h"
#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modEffects.h"
#include "engine/modGameLogic.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "platform/forms_edit.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/staff_access.h"
#include "service_windows/window_frame.h"
#include "windows/frmTobrel_services.h"
#include "windows/quest_countdown.h"
#include "engine/modChat.h"
#include "windows/frmTobrel_inventory.h"
#include "windows/frmTobrel_play.h"

int16_t PanelDragX = 0;
int16_t PanelDragY = 0;

namespace {

constexpr const char* kSource = "frmTobrel";

// Heights of the frames when open; collapsed they keep their title strip.
constexpr int32_t kSideWindowOpenHeight = 199;
constexpr int32_t kMenuOpenHeight = 291;
constexpr int32_t kCollapsedHeight = 21;

std::string AccountIni() { return platform::AppPath() + "\\Config\\Account.ini"; }

void Bip() { PlaySoundEffect("bip.wav"); }

// The option boxes sound when the player clicks them; start-up sets them from
// the saved options while the panel is hidden, and that stays silent.
void OptionClickSound(const platform::CheckBox& box) {
  if (box.IsEffectivelyVisible()) PlaySoundEffect("bip2.wav");
}

// A transparent click zone laid over the skin pictures.
// The inventory's scroll arrows as the game draws them when the theme has
// no picture of its own: a raised dark button holding a light triangle.
platform::Picture ScrollArrowPicture(bool up) {
  constexpr int32_t kSide = 18;
  auto picture = std::make_shared<platform::Surface>(kSide, kSide);
  const platform::Pixel face = platform::MakePixel(74, 58, 40);
  const platform::Pixel light = platform::MakePixel(160, 132, 92);
  const platform::Pixel shadow = platform::MakePixel(34, 26, 18);
  const platform::Pixel arrow = platform::MakePixel(240, 220, 170);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      platform::Pixel p = face;
      if (x == 0 || y == 0) p = light;
      if (x == kSide - 1 || y == kSide - 1) p = shadow;
      // Six rows of triangle (y 6 to 11), one pixel wider on each side per
      // row, pointing up or down.
      const int32_t row = up ? y - 6 : 11 - y;
      if (row >= 0 && row <= 5 && x >= 8 - row && x <= 9 + row) p = arrow;
      picture->SetPixel(x, y, p);
    }
  }
  return picture;
}

void MakeZone(platform::Label& zone, int32_t left, int32_t top, int32_t width, int32_t height,
              std::string_view tip = {}) {
  zone.Move(left, top, width, height);
  KeepInsideContainer(zone);
  zone.SetBackStyle(platform::vbTransparent);
  zone.SetCaption("");
  zone.SetMousePointer(platform::vbHandPointer);
  if (!tip.empty()) zone.ToolTipText = std::string(tip);
}

// A drag strip: transparent, the ordinary pointer.
void MakeStrip(platform::Label& strip, int32_t left, int32_t top, int32_t width, int32_t height) {
  strip.Move(left, top, width, height);
  strip.SetBackStyle(platform::vbTransparent);
  strip.SetCaption("");
}

// A frame that only holds a skin picture and its zones.
void MakeSkinFrame(platform::Frame& frame, int32_t left, int32_t top, int32_t width, int32_t height) {
  frame.Move(left, top, width, height);
  frame.BorderStyle = 0;
  frame.SetCaption("");
}

void MakeLabel(platform::Label& label, int32_t left, int32_t top, int32_t width, int32_t height,
               std::string_view caption) {
  label.Move(left, top, width, height);
  label.SetBackStyle(platform::vbTransparent);
  label.SetCaption(std::string(caption));
}

platform::FontInfo Tahoma(double size, bool bold = false) { return {"Tahoma", size, bold}; }

// One option box of the options panel and the key it keeps.
struct OptionBox {
  platform::CheckBox FrmTobrel::*box;
  const char* key;
};

constexpr std::array<OptionBox, 11> kOptionBoxes{{
    {&FrmTobrel::chkplayername, "PlayerName"},
    {&FrmTobrel::chkplayerdamage, "PlayerDamage"},
    {&FrmTobrel::chkplayerbar, "PlayerBar"},
    {&FrmTobrel::chknobj, "NomObjet"},
    {&FrmTobrel::chkAutoScroll, "AutoScroll"},
    {&FrmTobrel::chknpcname, "NPCName"},
    {&FrmTobrel::chknpcdamage, "NPCDamage"},
    {&FrmTobrel::chknpcbar, "NpcBar"},
    {&FrmTobrel::chkmusic, "Music"},
    {&FrmTobrel::chksound, "Sound"},
    {&FrmTobrel::chkbubblebar, "SpeechBubbles"},
}};

// Whether the control that has the focus takes what is typed (a character,
// or a paste) as its own: a text box the player can write in types it, and
// a button or a box acts on the space bar (at its key down, already).
bool TakesTyping(const platform::Control* focused, bool space) {
  if (focused == nullptr) return false;
  if (const auto* box = dynamic_cast<const platform::EditBox*>(focused)) return !box->Locked;
  if (!space) return false;
  return dynamic_cast<const platform::CommandButton*>(focused) != nullptr ||
         dynamic_cast<const platform::CheckBox*>(focused) != nullptr ||
         dynamic_cast<const platform::OptionButton*>(focused) != nullptr;
}

}  // namespace

void DragPictureBox(platform::PictureBox& box, int button, int /*shift*/, int32_t x, int32_t y) {
  const int16_t left = platform::CInt(box.Left(), kSource);
  const int16_t top = platform::CInt(box.Top(), kSource);
  if (button != platform::vbLeftButton) return;
  box.Move(left + x - PanelDragX, top + y - PanelDragY);
}

FrmTobrel::FrmTobrel() : platform::Form("frmTobrel") {
  BuildLayout();
  WireEvents();
  OnLoad = [this] {
    LoadSkins();
    // Mouse positions are pixels here, as are the frames' positions.
    TwipsPerPixelX = 15;
    TwipsPerPixelY = 15;
    LoadFonts();
    fra_menu.SetVisible(false);
    fra_fenetre.SetVisible(false);
    // The bottom bar's picture shows through behind the chat's text.
    txtMyTextBox.Transparent = true;
    txtchat.Transparent = true;
  };
}

void FrmTobrel::BuildLayout() {
  SetCaption("Kavren v2.5");
  BorderStyle = platform::vbFixedSingle;
  ControlBox = true;
  // Every key reaches the window before the control that has the focus.
  KeyPreview = true;
  Move(0, 0, 960, 900);
  CenterOnScreen();

  // --- Game screen ---------------------------------------------------------
  picScreen.Move(0, 0, 960, 768);
  picScreen.SetBackColor(platform::vbBlack);
  picScreen.SetVisible(false);

  // --- Side window ---------------------------------------------------------
  MakeSkinFrame(fra_fenetre, 776, 552, 173, kSideWindowOpenHeight);
  Image3.Move(0, 0, 173, kSideWindowOpenHeight);
  MakeStrip(lblmaskinv, 0, 0, 120, 25);
  MakeZone(freduire, 122, 2, 22, 21);
  // The close icon and the strip's right end around it: the wider zone
  // beneath closes with a sound, the icon itself closes quietly.
  MakeZone(lblmaskinvferm, 146, 0, 27, 25);
  MakeZone(ffermer, 148, 2, 21, 21);

  const auto makePanel = [](platform::PictureBox& panel) {
    panel.Move(8, 24, 160, 167);
    panel.SetVisible(false);
  };
  makePanel(picInv3);
  Picture8.Move(4, 4, 137, 129);
  Picture9.Move(0, 0, 126, 529);
  for (int i = 0; i < 24; ++i) {
    platform::PictureBox& slot = picInv.Add(Picture9, "picInv", i);
    slot.Move(8 + 40 * (i % 3), 8 + 40 * (i / 3), 32, 32);
    slot.SetBackColor(platform::vbBlack);
  }
  SelectedItem.Move(7, 7, 35, 35);
  SelectedItem.SetBorderColor(platform::vbRed);
  SelectedItem.SetBorderWidth(2);
  for (int i = 0; i < 4; ++i) {
    platform::Shape& frame = EquipS.Add(Picture9, "EquipS", i);
    frame.Move(6, 6, 36, 36);
    frame.SetBorderColor(platform::vbYellow);
    frame.SetBorderWidth(3);
    frame.SetVisible(false);
  }
  Up.SetPicture(ScrollArrowPicture(true));
  Up.Move(142, 4, 18, 18);
  Up.SetMousePointer(platform::vbHandPointer);
  Down.SetPicture(ScrollArrowPicture(false));
  Down.Move(142, 115, 18, 18);
  Down.SetMousePointer(platform::vbHandPointer);
  // Both on the left, so the quest countdown, which stands over the panel's
  // bottom right, hides neither.
  MakeZone(lblUseItem, 8, 140, 34, 17);
  lblUseItem.SetCaption("Utiliser");
  lblUseItem.SetFont(Tahoma(6.75));
  MakeZone(lblDropItem, 46, 140, 28, 17);
  lblDropItem.SetCaption("Jeter");
  lblDropItem.SetFont(Tahoma(6.75));
  VScroll1.Move(142, 24, 17, 88);
  VScroll1.SetMin(0);
  VScroll1.SetMax(3);
  VScroll1.SetVisible(false);

  makePanel(picEquip);

  makePanel(picPlayerSpells);
  lstSpells.Move(4, 4, 152, 134);
  lstSpells.SetFont(platform::FontInfo{"Verdana", 6.75, true});
  MakeZone(lblCast, 50, 144, 60, 17);
  lblCast.SetCaption("Lancer");

  makePanel(picWhosOnline);
  lstOnline.Move(4, 4, 152, 159);
  lstOnline.SetFont(Tahoma(6.75));

  makePanel(picGuild);
  MakeLabel(Label16, 8, 8, 144, 17, "Nom de la Guilde:");
  MakeLabel(lblGuild, 8, 28, 144, 17, "");
  MakeLabel(Label17, 8, 56, 144, 17, "Votre access:");
  MakeLabel(lblRank, 8, 76, 144, 17, "");
  MakeZone(cmdLeave, 8, 136, 144, 21);
  cmdLeave.SetCaption("Quitter la Guilde");

  makePanel(picGuildAdmin);
  {
    platform::Label& nom = Label11.Add(picGuildAdmin, "Label11", 1);
    MakeLabel(nom, 4, 8, 44, 17, "Nom:");
    nom.SetFont(Tahoma(6.75));
  }
  txtName.Move(50, 6, 104, 19);
  MakeLabel(Label18, 4, 32, 44, 17, "Access:");
  Label18.SetFont(Tahoma(6.75));
  txtAccess.Move(50, 30, 104, 19);
  const auto makeGuildButton = [](platform::CommandButton& b, int32_t top, std::string_view caption) {
    b.Move(4, top, 152, 22);
    b.SetCaption(std::string(caption));
    b.SetFont(Tahoma(6.75));
  };
  makeGuildButton(cmdTrainee, 58, "Recruter");
  makeGuildButton(cmdMember, 84, "Recruter (comme recruteur)");
  makeGuildButton(cmdDisown, 110, "Faire quitter la Guilde");
  makeGuildButton(cmdAccess, 136, "Changer l'Access");

  tmpsquete.Move(84, 164, 81, 31);
  tmpsquete.SetVisible(false);
  MakeLabel(minute, 0, 0, 45, 31, "00:");
  minute.SetFont(Tahoma(20.25));
  minute.ToolTipText = "Minutes restante avant la fin de la quête en cour"_cp;
  MakeLabel(seconde, 45, 0, 36, 31, "00");
  seconde.SetFont(Tahoma(20.25));
  seconde.ToolTipText = "Secondes restante avant la fin de la quête en cour"_cp;

  // --- Escape menu -----------------------------------------------------------
  MakeSkinFrame(fra_menu, 352, 216, 270, 179);
  Image5.Move(0, 0, 270, 179);
  MakeZone(menu_opt, 40, 32, 190, 25, "Options");
  MakeZone(Label3, 40, 64, 190, 25);
  MakeZone(Label2, 40, 104, 190, 25);
  MakeZone(menu_quit, 40, 144, 190, 25, "Quitter");
  MakeStrip(lblmaskmenu, 0, 0, 220, 25);
  MakeZone(mreduire, 222, 2, 21, 21);
  MakeZone(mfermer, 246, 2, 21, 21);
  MakeZone(Label11.Add(fra_menu, "Label11", 0), 245, 154, 25, 25);

  // --- Quit confirmation --------------------------------------------------------
  MakeSkinFrame(FraQuit, 344, 288, 265, 97);
  FraQuit.SetVisible(false);
  img_quit.Move(0, 0, 265, 97);
  MakeLabel(Label7, 8, 16, 249, 21, "Voulez-vous quitter Kavren ?");
  Label7.SetAlignment(platform::vbCenter);
  Label7.SetFont(platform::FontInfo{"Arial", 11.25, true});
  Command3.Move(40, 56, 81, 25);
  Command3.SetCaption("Quitter");
  Command4.Move(144, 56, 81, 25);
  Command4.SetCaption("Annuler");

  // --- Options panel -------------------------------------------------------------
  picOptions.Move(0, 120, 192, 303);
  picOptions.SetBackColor(platform::vbWhite);
  picOptions.SetVisible(false);
  const auto heading = [](platform::Label& l, int32_t top, std::string_view caption) {
    MakeLabel(l, 8, top, 176, 15, caption);
    l.SetFont(Tahoma(8.25, true));
    l.SetForeColor(platform::vbBlue);
  };
  const auto option = [this](platform::CheckBox& box, int32_t left, int32_t top, int32_t width,
                             std::string_view caption) {
    box.Move(left, top, width, 16);
    box.SetCaption(std::string(caption));
    box.SetFont(Tahoma(6.75));
    box.SetBackColor(picOptions.BackColor());
    box.SetValue(platform::vbChecked);
  };
  // The full-width boxes reach the panel's right edge: the longest captions
  // need every pixel of it with the stand-in for Tahoma.
  constexpr int32_t kOptionWidth = 184;
  heading(Label6, 4, "-- Affichage du Joueur --");
  option(chkplayername, 8, 20, kOptionWidth, "Nom");
  option(chkplayerdamage, 8, 36, kOptionWidth, "Dommages au dessus du personnage.");
  option(chkplayerbar, 8, 52, kOptionWidth, "Mini-barre de vies.");
  option(chknobj, 8, 68, kOptionWidth, "Nom de l'objet survolé par la souris."_cp);
  option(chkAutoScroll, 8, 84, kOptionWidth, "Centrage du personnage sur l'écran."_cp);
  heading(Label12, 104, "-- Affichage des PNJs --");
  option(chknpcname, 8, 120, kOptionWidth, "Noms");
  option(chknpcdamage, 8, 136, kOptionWidth, "Dommages au dessus des personnages.");
  option(chknpcbar, 8, 152, kOptionWidth, "Mini-barre de vies.");
  heading(Label13, 172, "-- Musique / Sons --");
  option(chkmusic, 8, 188, 84, "Musique");
  option(chksound, 96, 188, 88, "Effets sonores");
  heading(Label14, 208, "-- Affichage du Chat --");
  option(chkbubblebar, 8, 224, kOptionWidth, "Bulles de dialogue.");
  MakeLabel(lblLines, 8, 242, 176, 15, "Nombre de ligne écrites sur l'écran :"_cp);
  lblLines.SetFont(Tahoma(6.75));
  scrlBltText.Move(8, 258, 148, 16);
  scrlBltText.SetMin(4);
  scrlBltText.SetMax(20);
  scrlBltText.SetValue(6);
  MakeLabel(txt_lblLines, 160, 258, 24, 16, "6");
  Command1.Move(64, 278, 64, 21);
  Command1.SetCaption("Ok");

  // --- Quest log -----------------------------------------------------------------
  picquete.Move(400, 288, 223, 286);
  picquete.SetVisible(false);
  quetetxt.Move(12, 32, 199, 186);
  quetetxt.MultiLine = true;
  quetetxt.VerticalScrollBar = true;
  quetetxt.Locked = true;
  MakeLabel(qt, 12, 224, 120, 17, "");
  MakeLabel(av, 136, 224, 75, 17, "");
  MakeZone(qf, 196, 4, 21, 21);
  MakeZone(artquete, 40, 252, 143, 25);

  // --- NPC text box ------------------------------------------------------------
  txtQ.Move(168, 648, 636, 105);
  txtQ.SetVisible(false);
  TxtQ2.Move(12, 10, 560, 84);
  TxtQ2.MultiLine = true;
  TxtQ2.VerticalScrollBar = true;
  TxtQ2.Locked = true;
  TxtQ2.SetForeColor(platform::RGB(0, 128, 0));
  TxtQ2.SetFont(platform::FontInfo{"Arial", 9.75});
  MakeZone(OK, 580, 72, 48, 25);

  // --- Map item name tip, screenshot holder --------------------------------------
  ObjNm.Move(0, 0, 80, 17);
  ObjNm.SetVisible(false);
  MakeLabel(OName, 8, 0, 64, 17, "");
  OName.AutoSize = true;
  ScreenShot.Move(0, 0, 1, 1);
  ScreenShot.SetVisible(false);

  // --- Bottom bar ------------------------------------------------------------------
  MakeSkinFrame(Frame1, 0, 768, 960, 132);
  Image2.Move(0, 0, 960, 132);
  txtchat.Move(8, 3, 369, 101);
  txtchat.Locked = true;
  txtMyTextBox.Move(4, 110, 371, 17);
  txtMyTextBox.SetMaxLength(150);
  txtMyTextBox.BorderStyle = 0;
  // The arrows walk, Shift with them runs and End turns, whichever control
  // has the focus: in the chat line the arrows move the caret and never
  // select, so a player who runs while typing loses nothing; the chat
  // history's view stays where the player scrolled it.
  txtMyTextBox.CaretKeys = platform::CaretKeyUse::ArrowsMove;
  txtchat.CaretKeys = platform::CaretKeyUse::None;
  const auto bar = [](platform::PictureBox& box, platform::Shape& fill, platform::Label& text, int32_t top,
                      int32_t colour) {
    box.Move(848, top, 107, 12);
    fill.Move(0, 0, 107, 12);
    fill.SetFillStyle(0);
    fill.SetFillColor(colour);
    fill.SetBorderColor(colour);
    MakeLabel(text, 0, 0, 107, 12, "");
    text.SetAlignment(platform::vbCenter);
    text.SetFont(Tahoma(6));
  };
  bar(vie, svie, lvie, 24, platform::RGB(255, 0, 0));
  bar(mana, smana, lmana, 48, platform::RGB(75, 136, 203));
  bar(xp, sexp, lexp, 72, platform::RGB(0, 192, 0));
  MakeLabel(lblSTR, 728, 14, 60, 15, "");
  MakeLabel(lblDEF, 728, 32, 60, 15, "");
  MakeLabel(lblMAGI, 728, 50, 60, 15, "");
  MakeLabel(lblSPEED, 728, 68, 60, 15, "");
  MakeLabel(lblPoints, 744, 92, 60, 15, "");
  const auto plus = [](platform::Label& l, int32_t top) {
    MakeZone(l, 792, top, 12, 15);
    l.SetCaption("+");
    l.SetVisible(false);
  };
  plus(AddStr, 14);
  plus(AddDef, 32);
  plus(AddMagi, 50);
  plus(AddSpeed, 68);
  MakeLabel(monnom, 717, 112, 100, 15, "");
  monnom.SetAlignment(platform::vbCenter);
  monnom.AutoSize = true;
  MakeZone(lblHideStat, 672, 88, 17, 17);
  MakeZone(Lab_echap, 936, 0, 25, 25);
  MakeZone(menu_inv, 416, 8, 104, 24, "Inventaire");
  MakeZone(menu_sort, 432, 40, 104, 24, "Sorts");
  MakeZone(menu_who, 432, 72, 104, 24, "Qui est en ligne ?");
  MakeZone(menu_guild, 440, 96, 104, 24);
  MakeZone(Labevask, 560, 112, 80, 17);
  Labevask.SetCaption("Panel VASK");
  Labevask.SetVisible(false);
  Labevask.OnClick = [] {
    Bip();
    OpenModeratorPanelFromLabel();
  };

  // --- Item description box -----------------------------------------------------------
  itmDesc.Move(0, 0, 185, 297);
  itmDesc.SetBackColor(platform::vbWhite);
  itmDesc.SetVisible(false);
  MakeLabel(descName, 4, 4, 177, 13, "Nom de l'objet");
  descName.SetAlignment(platform::vbCenter);
  MakeLabel(Label5, 4, 24, 177, 13, "-- Statistiques Requises --");
  Label5.SetAlignment(platform::vbCenter);
  Label5.SetForeColor(platform::RGB(128, 0, 0));
  MakeLabel(descStr, 8, 44, 70, 13, "Force :");
  MakeLabel(txt_descStr, 80, 44, 97, 13, "");
  MakeLabel(descSpeed, 8, 60, 70, 13, "Vitesse :");
  MakeLabel(txt_descSpeed, 80, 60, 97, 13, "");
  MakeLabel(descDef, 8, 76, 70, 13, "Défense :"_cp);
  MakeLabel(txt_descDef, 80, 76, 97, 13, "");
  MakeLabel(Label15, 4, 96, 177, 13, "-- Statistiques Fournies --");
  Label15.SetAlignment(platform::vbCenter);
  Label15.SetForeColor(platform::RGB(128, 0, 0));
  MakeLabel(descHpMp, 4, 112, 177, 13, "");
  descHpMp.SetAlignment(platform::vbCenter);
  MakeLabel(descSD, 4, 126, 177, 13, "");
  descSD.SetAlignment(platform::vbCenter);
  MakeLabel(descMS, 4, 140, 177, 13, "");
  descMS.SetAlignment(platform::vbCenter);
  MakeLabel(Usure, 4, 156, 177, 13, "");
  MakeLabel(Label10, 4, 172, 177, 13, "-- Description --");
  Label10.SetAlignment(platform::vbCenter);
  Label10.SetForeColor(platform::RGB(128, 0, 0));
  MakeLabel(desc, 11, 188, 163, 113, "");
  desc.SetAlignment(platform::vbCenter);
  desc.WordWrap = true;
  desc.ToolTipText = "Description de l'objet";

  // --- Timers ----------------------------------------------------------------------------
  quetetimersec.SetEnabled(false);
  tmrRainDrop.SetEnabled(false);
  tmrSnowDrop.SetEnabled(false);
}

void FrmTobrel::LoadSkins() {
  struct Skin {
    const char* path;
    void (*apply)(FrmTobrel&, platform::Picture);
  };
  static constexpr std::array<Skin, 9> kSkins{{
      {"\\Jeu\\Text", [](FrmTobrel& f, platform::Picture p) { f.txtQ.SetPicture(std::move(p)); }},
      {"\\info", [](FrmTobrel& f, platform::Picture p) { f.SetPicture(std::move(p)); }},
      {"\\Jeu\\inventaire", [](FrmTobrel& f, platform::Picture p) { f.Image3.SetPicture(std::move(p)); }},
      {"\\Jeu\\menu", [](FrmTobrel& f, platform::Picture p) { f.Image2.SetPicture(std::move(p)); }},
      {"\\Jeu\\Quit", [](FrmTobrel& f, platform::Picture p) { f.img_quit.SetPicture(std::move(p)); }},
      {"\\Jeu\\quete", [](FrmTobrel& f, platform::Picture p) { f.picquete.SetPicture(std::move(p)); }},
      {"\\Jeu\\menu_echap", [](FrmTobrel& f, platform::Picture p) { f.Image5.SetPicture(std::move(p)); }},
      // The inventory's arrows keep the game's own drawing without these.
      {"\\Jeu\\Up", [](FrmTobrel& f, platform::Picture p) { f.Up.SetPicture(std::move(p)); }},
      {"\\Jeu\\Down", [](FrmTobrel& f, platform::Picture p) { f.Down.SetPicture(std::move(p)); }},
  }};
  // Every extension in turn, so when a picture exists in several formats the
  // last one found is the one that stays.
  static constexpr std::array<const char*, 4> kExtensions{".gif", ".jpg", ".png", ".bmp"};
  for (const char* ext : kExtensions) {
    for (const Skin& skin : kSkins) {
      std::string relative = ThemeFolder + skin.path + ext;
      while (!relative.empty() && relative.front() == '\\') relative.erase(0, 1);
      if (!FileExistsInAppFolder(relative)) continue;
      platform::Picture picture = LoadImageFile(platform::AppPath() + "\\" + relative, false);
      // A file that cannot be read leaves what the control already shows.
      if (picture) skin.apply(*this, std::move(picture));
    }
  }
}

void FrmTobrel::LoadFonts() {
  const std::string file = platform::AppPath() + "\\Config\\Ecriture.ini";
  const std::string face = platform::Trim(ReadIniValue("POLICE", "Police", file));
  if (!face.empty()) monnom.SetFontName(face);
  // A missing or unreadable size keeps the designed one.
  const double size = platform::Val(ReadIniValue("POLICE", "PoliceSize", file));
  if (size > 0 && size <= 1638) monnom.SetFontSize(size);
  const std::string chatFace = platform::Trim(ReadIniValue("POLICE", "PoliceChat", file));
  if (!chatFace.empty()) txtMyTextBox.SetFontName(chatFace);
}

void FrmTobrel::ClearPic() {
  picquete.SetVisible(false);
  picInv3.SetVisible(false);
  picPlayerSpells.SetVisible(false);
  picWhosOnline.SetVisible(false);
  picGuild.SetVisible(false);
  picGuildAdmin.SetVisible(false);
}

void FrmTobrel::WireEvents() {
  // --- Socket ------------------------------------------------------------------
  Socket.OnDataArrival = [](int64_t bytesTotal) {
    if (!IsSocketConnected()) return;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    ReceiveBytes(static_cast<int32_t>(bytesTotal > kMax ? kMax : bytesTotal));
  };
  Socket.OnClose = [] { ReturnToTitleOnLostConnection(); };

  // --- Closing the window ------------------------------------------------------------
  // No captures: ending the program drops this window while the handler runs.
  OnQueryUnload = [](int& cancel, int /*mode*/) {
    if (MapLoading) {
      cancel = 1;
      return;
    }
    ShutdownClient();
  };

  // --- Keys seen before the controls --------------------------------------------------
  // Every key down and key up steers the character, unless the server froze
  // the controls.
  OnKeyDown = [this](int& keyCode, int shift) {
    if (ControlsFrozen) return;
    UpdateKeyFlags(1, static_cast<int16_t>(keyCode), static_cast<int16_t>(shift));
    if (platform::edit::CommandOfKey(keyCode, shift) == platform::edit::Command::Paste) MoveTypingToChatLine(false);
  };
  OnKeyUp = [](int& keyCode, int shift) {
    if (ControlsFrozen) return;
    UpdateKeyFlags(0, static_cast<int16_t>(keyCode), static_cast<int16_t>(shift));
    ServiceKeyUp(keyCode);
    HandleGameKeyUp(keyCode);
    OpenStaffWindowForKey(keyCode);
  };
  OnKeyPress = [this](int& keyAscii) {
    if (ControlsFrozen) return;
    ProcessChatInput(keyAscii);
    if (keyAscii == platform::vbKeyReturn) {
      keyAscii = 0;
    } else if (keyAscii == platform::vbKeyEscape) {
      fra_menu.SetVisible(!fra_menu.Visible());
      fra_fenetre.SetVisible(false);
      keyAscii = 0;
    } else {
      TypeIntoChatLine(keyAscii);
    }
  };
  // The line copied at each key press is the line before that key. A paste
  // is no key: the pick-up on Enter reads the pasted line at once.
  txtMyTextBox.OnPaste = [this] { ChatLineText = txtMyTextBox.Text(); };

  // --- Dragging the floating frames ----------------------------------------------------
  const auto dragStart = [this](int32_t code) {
    return [this, code](int, int, int x, int y) {
      DragImg = code;
      DragX = x;
      DragY = y;
    };
  };
  const auto dragEnd = [this](int, int, int, int) {
    DragImg = DragNone;
    DragX = 0;
    DragY = 0;
  };
  const auto dragMove = [this](int32_t code, platform::Widget& frame) {
    return [this, code, &frame](int, int, int x, int y) {
      if (DragImg != code) return;
      frame.Move(frame.Left() + x - DragX, frame.Top() + y - DragY);
    };
  };
  lblmaskmenu.OnMouseDown = dragStart(DragMenu);
  lblmaskmenu.OnMouseMove = dragMove(DragMenu, fra_menu);
  lblmaskmenu.OnMouseUp = dragEnd;
  lblmaskinv.OnMouseDown = dragStart(DragSideWindow);
  lblmaskinv.OnMouseMove = dragMove(DragSideWindow, fra_fenetre);
  lblmaskinv.OnMouseUp = dragEnd;
  txtQ.OnMouseDown = dragStart(DragTextBox);
  txtQ.OnMouseMove = dragMove(DragTextBox, txtQ);
  txtQ.OnMouseUp = dragEnd;
  picquete.OnMouseDown = dragStart(DragQuestLog);
  picquete.OnMouseMove = [this](int, int, int x, int y) {
    // A release waiting in the queue ends the drag before this move counts.
    platform::DoEvents();
    if (DragImg != DragQuestLog) return;
    picquete.Move(picquete.Left() + x - DragX, picquete.Top() + y - DragY);
  };
  picquete.OnMouseUp = dragEnd;

  picOptions.OnMouseDown = [](int, int, int x, int y) {
    PanelDragX = platform::CInt(x, kSource);
    PanelDragY = platform::CInt(y, kSource);
  };
  picOptions.OnMouseMove = [this](int button, int shift, int x, int y) {
    DragPictureBox(picOptions, button, shift, x, y);
  };

  // --- Collapsing and closing ---------------------------------------------------------
  freduire.OnClick = [this] {
    fra_fenetre.SetHeight(fra_fenetre.Height() < kSideWindowOpenHeight ? kSideWindowOpenHeight : kCollapsedHeight);
  };
  mreduire.OnClick = [this] {
    fra_menu.SetHeight(fra_menu.Height() < kMenuOpenHeight ? kMenuOpenHeight : kCollapsedHeight);
  };
  lblmaskmenu.OnDblClick = [this] {
    fra_menu.SetHeight(fra_menu.Height() == kCollapsedHeight ? kMenuOpenHeight : kCollapsedHeight);
  };
  ffermer.OnClick = [this] { fra_fenetre.SetVisible(false); };
  Image3.OnClick = [this] { fra_fenetre.SetVisible(false); };
  lblmaskinvferm.OnClick = [this] {
    Bip();
    fra_fenetre.SetVisible(false);
  };
  mfermer.OnClick = [this] { fra_menu.SetVisible(false); };
  Label11.ForEach([this](platform::Label& l) { l.OnClick = [this] { fra_menu.SetVisible(false); }; });

  // --- Side window panels ---------------------------------------------------------------
  // The side window closes when it already shows the zone's panel and opens
  // in every other case; the panel is looked at before the others are cleared.
  const auto toggleSideWindow = [this](const platform::Widget& panel) {
    fra_fenetre.SetVisible(!(fra_fenetre.Visible() && panel.Visible()));
  };
  menu_inv.OnClick = [this, toggleSideWindow] {
    Bip();
    toggleSideWindow(picInv3);
    ClearPic();
    picInv3.SetVisible(true);
  };
  menu_sort.OnClick = [this, toggleSideWindow] {
    Bip();
    ClearPic();
    toggleSideWindow(picPlayerSpells);
    SendPacket(MakePacket("spells"));
  };
  menu_who.OnClick = [this, toggleSideWindow] {
    Bip();
    toggleSideWindow(picWhosOnline);
    RequestOnlineList();
    ClearPic();
    picWhosOnline.SetVisible(true);
  };
  menu_guild.OnClick = [this, toggleSideWindow] {
    Bip();
    toggleSideWindow(picGuild);
    ClearPic();
    lblGuild.SetCaption(GetPlayerGuild(LocalPlayerIndex));
    lblRank.SetCaption(platform::CStr(GetPlayerGuildRank(LocalPlayerIndex)));
    picGuild.SetVisible(true);
  };

  // --- Escape menu ------------------------------------------------------------------------
  Lab_echap.OnClick = [this] {
    Bip();
    fra_menu.SetVisible(true);
  };
  menu_opt.OnClick = [this] {
    Bip();
    picOptions.SetVisible(true);
    if (fra_fenetre.Visible()) fra_fenetre.SetVisible(false);
    fra_menu.SetVisible(false);
  };
  // Label2 (the command panel) and Label3 (guild creation).
  WireServiceOpeners(*this);
  menu_quit.OnClick = [this] {
    Bip();
    fra_menu.SetVisible(false);
    FraQuit.SetVisible(true);
  };

  // --- Quit confirmation ---------------------------------------------------------------------
  // No captures: ending the program drops this window while the handler runs.
  Command3.OnClick = [] {
    // A map transfer cut off by the server leaves the loading flag set, and
    // shutting down refuses while it is set. The player asked to quit: the
    // map cache is only ever replaced whole, so ending here loses nothing.
    MapLoading = false;
    ShutdownClient();
  };
  Command4.OnClick = [this] {
    Bip();
    FraQuit.SetVisible(false);
  };

  // --- Options panel ------------------------------------------------------------------------
  for (const OptionBox& option : kOptionBoxes) {
    platform::CheckBox& box = this->*option.box;
    const char* key = option.key;
    box.OnClick = [&box, key] {
      OptionClickSound(box);
      WriteIniValue("CONFIG", key, platform::CStr(box.Value()), AccountIni());
    };
  }
  chkmusic.OnClick = [this] {
    OptionClickSound(chkmusic);
    WriteIniValue("CONFIG", "Music", platform::CStr(chkmusic.Value()), AccountIni());
    if (LocalPlayerIndex > 0) {
      const int32_t map = GetPlayerMap(LocalPlayerIndex);
      // PlayMusic reads the option just written: off stops the title, on
      // starts the map's title again.
      if (Maps.InRange(map)) {
        PlayMusic(platform::Trim(Maps[map].MusicFile));
      } else {
        PlayMusic("");
      }
    }
  };
  Label6.OnClick = [] { SendPacket(MakePacket("getstats")); };
  Command1.OnClick = [this] {
    Bip();
    picOptions.SetVisible(false);
  };
  scrlBltText.OnChange = [this] {
    SizeScreenTextLists(scrlBltText.Value());
    txt_lblLines.SetCaption(platform::CStr(scrlBltText.Value()));
  };

  // --- Weather ramps -----------------------------------------------------------------------------
  tmrRainDrop.OnTimer = [] { RainDropTimerTick(); };
  tmrSnowDrop.OnTimer = [] { SnowDropTimerTick(); };

  // --- Quest countdown -----------------------------------------------------------------------------
  quetetimersec.OnTimer = [] { QuestCountdownTick(); };

  // --- Play: inventory, keys, panels ------------------------------------------------------------
  WireInventoryEvents(*this);
  WirePlayEvents(*this);
}

void FrmTobrel::TypeIntoChatLine(int keyAscii) {
  // Only what edits a line: a character, Backspace, or Ctrl+V.
  const bool paste = platform::edit::CommandOfCharacter(keyAscii) == platform::edit::Command::Paste;
  if (keyAscii != platform::vbKeyBack && keyAscii < platform::vbKeySpace && !paste) return;
  MoveTypingToChatLine(keyAscii == platform::vbKeySpace);
}

void FrmTobrel::MoveTypingToChatLine(bool space) {
  const platform::Control* focused = ActiveControl();
  if (focused == &txtMyTextBox || TakesTyping(focused, space)) return;
  if (!txtMyTextBox.IsEffectivelyVisible() || !txtMyTextBox.IsEffectivelyEnabled()) return;
  // The key goes on to the control that has the focus once this handler
  // returns: the chat line, from now on.
  txtMyTextBox.SetFocus();
}

FrmTobrel& frmTobrel() { return platform::FormInstance<FrmTobrel>(); }
