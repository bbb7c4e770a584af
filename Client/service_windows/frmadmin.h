// The administration panel: the staff's window on four pages. Each command
// tests the local player's access level at the click (the level may change
// while the panel is open), reads its boxes and sends one request or opens
// one window; the server checks and carries out every request again. A
// refused command writes its red line and sends nothing. A number typed in a
// box is checked before anything leaves: one that is not a number or does
// not fit its field is refused with a box, never narrowed.
//
// The panel's load asks the server for its state ("014", "015", "022"); the
// answers "014", "015" and "016" tick its two server options and fill the
// five damage settings. Ticking or clearing an option, by the user or by an
// answer, sends its new state back ("016" or "017" with "1" or "0").
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"

class Frmadmin : public platform::Form {
 public:
  Frmadmin();

  // The pages, in order: 0 "Commandes" (a named player and the world),
  // 1 "Commandes" (a player's data), 2 "Serveur", 3 "Aide".
  enum Page : int { PageCommands = 0, PagePlayerData = 1, PageServer = 2, PageHelp = 3 };

  platform::TabControl SSTab1{*this, "SSTab1", 4};
  platform::CommandButton btnclose{*this, "btnclose"};

  // --- First page ---
  platform::Label lblVersion{SSTab1.Page(PageCommands), "lblVersion"};
  platform::Frame fraTarget{SSTab1.Page(PageCommands), "fraTarget"};
  platform::Label lblTarget{fraTarget, "lblTarget"};
  platform::TextBox txtPlayer{fraTarget, "txtPlayer"};
  platform::Frame fraMaster{SSTab1.Page(PageCommands), "fraMaster"};
  platform::CommandButton btnWarpMeTo{fraMaster, "btnWarpMeTo"};
  platform::CommandButton btnWarptome{fraMaster, "btnWarptome"};
  platform::CommandButton btnBan{fraMaster, "btnBan"};
  platform::CommandButton btnSetAccess{fraMaster, "btnSetAccess"};
  platform::CommandButton btnKick{fraMaster, "btnKick"};
  platform::CommandButton Command2{fraMaster, "Command2"};
  platform::Label lblAccess{fraMaster, "lblAccess"};
  platform::TextBox txtAccess{fraMaster, "txtAccess"};
  platform::Line linColumns1{SSTab1.Page(PageCommands), "linColumns1"};
  platform::Frame fraMaps{SSTab1.Page(PageCommands), "fraMaps"};
  platform::CommandButton btnLOC{fraMaps, "btnLOC"};
  platform::CommandButton btnRespawn{fraMaps, "btnRespawn"};
  platform::CommandButton btnWarpto{fraMaps, "btnWarpto"};
  platform::Label lblMap{fraMaps, "lblMap"};
  platform::TextBox txtMap{fraMaps, "txtMap"};
  platform::CommandButton Command15{fraMaps, "Command15"};
  platform::Frame fraWorld{SSTab1.Page(PageCommands), "fraWorld"};
  platform::CommandButton Command13{fraWorld, "Command13"};
  platform::CommandButton Command14{fraWorld, "Command14"};
  platform::Label lblMotd{fraWorld, "lblMotd"};
  platform::TextBox motd{fraWorld, "motd"};

  // --- Second page ---
  platform::Frame fraTarget2{SSTab1.Page(PagePlayerData), "fraTarget2"};
  platform::Label lblTarget2{fraTarget2, "lblTarget2"};
  platform::TextBox txtplayer2{fraTarget2, "txtplayer2"};
  platform::Frame fraStats{SSTab1.Page(PagePlayerData), "fraStats"};
  platform::CommandButton Command5{fraStats, "Command5"};
  platform::CommandButton Command3{fraStats, "Command3"};
  platform::CommandButton Command4{fraStats, "Command4"};
  platform::CommandButton Command6{fraStats, "Command6"};
  platform::CommandButton Command7{fraStats, "Command7"};
  platform::CommandButton Command8{fraStats, "Command8"};
  platform::CommandButton Command9{fraStats, "Command9"};
  platform::CommandButton Command12{fraStats, "Command12"};
  platform::CommandButton Command10{fraStats, "Command10"};
  platform::CommandButton Command11{fraStats, "Command11"};
  platform::CommandButton cmd_time{fraStats, "cmd_time"};
  platform::CommandButton cmd_mul_dmg{fraStats, "cmd_mul_dmg"};
  platform::CommandButton cmd_dev_player_deg{fraStats, "cmd_dev_player_deg"};
  platform::CommandButton cmd_div_weapon_deg{fraStats, "cmd_div_weapon_deg"};
  platform::Label lblValeur{fraStats, "lblValeur"};
  platform::TextBox txtValeur{fraStats, "txtValeur"};
  platform::Line linColumns2{SSTab1.Page(PagePlayerData), "linColumns2"};
  platform::Frame fraName{SSTab1.Page(PagePlayerData), "fraName"};
  platform::CommandButton btnyname{fraName, "btnyname"};
  platform::CommandButton btnname{fraName, "btnname"};
  platform::Label lblName{fraName, "lblName"};
  platform::TextBox txtName{fraName, "txtName"};
  platform::Frame fraSprite{SSTab1.Page(PagePlayerData), "fraSprite"};
  platform::CommandButton btnSprite{fraSprite, "btnSprite"};
  platform::CommandButton btnPlayerSprite{fraSprite, "btnPlayerSprite"};
  platform::Label lblSprite{fraSprite, "lblSprite"};
  platform::TextBox txtSprite{fraSprite, "txtSprite"};

  // --- "Serveur" ---
  platform::Frame fraDamage{SSTab1.Page(PageServer), "fraDamage"};
  platform::Label lblMulNpc{fraDamage, "lblMulNpc"};
  platform::TextBox MUL_NPC_DEG{fraDamage, "MUL_NPC_DEG"};
  platform::Label lblDivPlayer{fraDamage, "lblDivPlayer"};
  platform::TextBox DIV_PLAYER_DEG{fraDamage, "DIV_PLAYER_DEG"};
  platform::Label lblDivWeapon{fraDamage, "lblDivWeapon"};
  platform::TextBox DIV_WEAPON_DEG{fraDamage, "DIV_WEAPON_DEG"};
  platform::Label lblDivSpell{fraDamage, "lblDivSpell"};
  platform::TextBox DIV_SPELL_DEG{fraDamage, "DIV_SPELL_DEG"};
  platform::Label lblDivDef{fraDamage, "lblDivDef"};
  platform::TextBox DIV_DEF_PLAYER{fraDamage, "DIV_DEF_PLAYER"};
  platform::CommandButton Command1{fraDamage, "Command1"};
  platform::Frame fraOptions{SSTab1.Page(PageServer), "fraOptions"};
  platform::CommandButton cmd_restart{fraOptions, "cmd_restart"};
  platform::CheckBox cmd_logs{fraOptions, "cmd_logs"};
  platform::CheckBox cmd_protect{fraOptions, "cmd_protect"};
  platform::Frame fraManage{SSTab1.Page(PageServer), "fraManage"};
  platform::CommandButton Command16{fraManage, "Command16"};
  platform::CommandButton Command17{fraManage, "Command17"};
  platform::CommandButton Command18{fraManage, "Command18"};
  platform::CommandButton Command19{fraManage, "Command19"};
  platform::CommandButton Command20{SSTab1.Page(PageServer), "Command20"};

  // --- "Aide" ---
  platform::Frame fraLegend{SSTab1.Page(PageHelp), "fraLegend"};
  platform::PictureBox picLegend{fraLegend, "picLegend"};
  platform::Label lblLegendTitle{picLegend, "lblLegendTitle"};  // "Les accès.."
  platform::Label lblLegendIntro{picLegend, "lblLegendIntro"};
  platform::ControlArray<platform::Label> lblLegend;  // one line per access level, 0..5
  platform::Frame fraAdvice{SSTab1.Page(PageHelp), "fraAdvice"};
  platform::TextBox txtAdvice{fraAdvice, "txtAdvice"};
  platform::Label lblVersion2{SSTab1.Page(PageHelp), "lblVersion2"};

 private:
  void BuildLayout();
  void WireCommands();
  void BuildLegend(int32_t width);
};

Frmadmin& frmadmin();

// Shows the panel modeless and without owner (its first showing loads it,
// which asks the server for its state).
void ShowAdminPanel();

namespace admin_text {
const std::string& Title();             // "Panneau d'administration"
const std::string& FillEveryBox();      // "Merci de renseigner une valeur dans toutes les cases !"
const std::string& ExpTooLarge();       // "La valeur est trop grande !"
const std::string& ExpTooLargeTitle();  // "Dépassement de capacités !"
const std::string& NotAWholeNumber();   // a 32-bit whole number was expected
const std::string& NotAByte();          // a number from 0 to 255 was expected
const std::string& BadNumberTitle();    // "Valeur invalide"
const std::string& ReservedMenu();      // "Menu réservé aux administrateur/vask."
const std::string& AdviceText();        // the three lines of "Conseil"
}  // namespace admin_text
