// The main game window: the game screen with its floating frames and panels,
// the bottom bar with the chat and the character's bars, the options panel,
// and the socket control of the connection to the game server. The window is
// loaded at start-up (the start-up procedure fills the option boxes, the
// panel colour and the cursor) and lives for the whole run; every module
// reaches its controls directly.
#pragma once

#include <cstdint>

#include "platform/forms.h"
#include "platform/socket.h"

class FrmTobrel : public platform::Form {
 public:
  FrmTobrel();

  // The connection to the game server. Its data arrivals are handed to the
  // receive step only while it is connected; otherwise the bytes stay unread
  // in the socket.
  platform::Socket Socket;

  // Which floating frame is being dragged.
  enum DragCode : int32_t {
    DragNone = 0,
    DragMenu = 1,        // fra_menu
    DragSideWindow = 2,  // fra_fenetre
    DragTextBox = 4,     // txtQ
    DragQuestLog = 5,    // picquete
  };
  int32_t DragImg = DragNone;
  // The mouse position within the drag strip when the drag began.
  int32_t DragX = 0;
  int32_t DragY = 0;
  // Screen twips per pixel, read once at load. Mouse positions here are
  // already pixels; the ratio is kept for the sizes that are written in
  // twips (the map item name tip).
  int32_t TwipsPerPixelX = 15;
  int32_t TwipsPerPixelY = 15;
  // The spell slot the Insert key casts (0: none memorised yet).
  int32_t MemorisedSpellSlot = 0;
  // The map tile last under the mouse over the game screen.
  int32_t LastHoverTileX = -1;
  int32_t LastHoverTileY = -1;

  // Hides every panel of the side window and the quest log (not the side
  // window itself).
  void ClearPic();

  // ---- Layout. Controls are declared container first; within a container
  // later controls lie on top of earlier ones. -----------------------------

  // The game screen: the in-game loop copies every frame into it. It holds
  // the floating frames and panels.
  platform::PictureBox picScreen{*this, "picScreen"};

  // Side window: title strip zones and its panels.
  platform::Frame fra_fenetre{picScreen, "fra_fenetre"};
  platform::Image Image3{fra_fenetre, "Image3"};
  platform::Label lblmaskinv{fra_fenetre, "lblmaskinv"};
  platform::Label freduire{fra_fenetre, "freduire"};
  platform::Label lblmaskinvferm{fra_fenetre, "lblmaskinvferm"};
  platform::Label ffermer{fra_fenetre, "ffermer"};
  // Inventory panel: a viewport holding the scrolling grid of slots.
  platform::PictureBox picInv3{fra_fenetre, "picInv3"};
  platform::PictureBox Picture8{picInv3, "Picture8"};
  platform::PictureBox Picture9{Picture8, "Picture9"};
  platform::ControlArray<platform::PictureBox> picInv;  // 0..23
  platform::Shape SelectedItem{Picture9, "SelectedItem"};
  platform::ControlArray<platform::Shape> EquipS;  // 0..3
  platform::Image Up{picInv3, "Up"};
  platform::Image Down{picInv3, "Down"};
  platform::Label lblUseItem{picInv3, "lblUseItem"};
  platform::Label lblDropItem{picInv3, "lblDropItem"};
  platform::VScrollBar VScroll1{picInv3, "VScroll1"};
  // Equipment panel (takes the theme colour with the other panels).
  platform::PictureBox picEquip{fra_fenetre, "picEquip"};
  // Spell panel.
  platform::PictureBox picPlayerSpells{fra_fenetre, "picPlayerSpells"};
  platform::ListBox lstSpells{picPlayerSpells, "lstSpells"};
  platform::Label lblCast{picPlayerSpells, "lblCast"};
  // Online list.
  platform::PictureBox picWhosOnline{fra_fenetre, "picWhosOnline"};
  platform::ListBox lstOnline{picWhosOnline, "lstOnline"};
  // Guild panel.
  platform::PictureBox picGuild{fra_fenetre, "picGuild"};
  platform::Label Label16{picGuild, "Label16"};  // "Nom de la Guilde:"
  platform::Label lblGuild{picGuild, "lblGuild"};
  platform::Label Label17{picGuild, "Label17"};  // "Votre access:"
  platform::Label lblRank{picGuild, "lblRank"};
  platform::Label cmdLeave{picGuild, "cmdLeave"};
  // Guild administration panel. Label11(1) is its "Nom:" caption; Label11(0)
  // is the escape menu's corner close zone.
  platform::PictureBox picGuildAdmin{fra_fenetre, "picGuildAdmin"};
  platform::ControlArray<platform::Label> Label11;
  platform::TextBox txtName{picGuildAdmin, "txtName"};
  platform::Label Label18{picGuildAdmin, "Label18"};  // "Access:"
  platform::TextBox txtAccess{picGuildAdmin, "txtAccess"};
  platform::CommandButton cmdTrainee{picGuildAdmin, "cmdTrainee"};
  platform::CommandButton cmdMember{picGuildAdmin, "cmdMember"};
  platform::CommandButton cmdDisown{picGuildAdmin, "cmdDisown"};
  platform::CommandButton cmdAccess{picGuildAdmin, "cmdAccess"};
  // Quest countdown.
  platform::PictureBox tmpsquete{fra_fenetre, "tmpsquete"};
  platform::Label minute{tmpsquete, "minute"};
  platform::Label seconde{tmpsquete, "seconde"};

  // Escape menu.
  platform::Frame fra_menu{picScreen, "fra_menu"};
  platform::Image Image5{fra_menu, "Image5"};
  platform::Label menu_opt{fra_menu, "menu_opt"};
  platform::Label Label3{fra_menu, "Label3"};
  platform::Label Label2{fra_menu, "Label2"};
  platform::Label menu_quit{fra_menu, "menu_quit"};
  platform::Label lblmaskmenu{fra_menu, "lblmaskmenu"};
  platform::Label mreduire{fra_menu, "mreduire"};
  platform::Label mfermer{fra_menu, "mfermer"};

  // Quit confirmation.
  platform::Frame FraQuit{picScreen, "FraQuit"};
  platform::Image img_quit{FraQuit, "img_quit"};
  platform::Label Label7{FraQuit, "Label7"};
  platform::CommandButton Command3{FraQuit, "Command3"};
  platform::CommandButton Command4{FraQuit, "Command4"};

  // Options panel; "AutoScroll" keeps the chat showing its last line.
  platform::PictureBox picOptions{picScreen, "picOptions"};
  platform::Label Label6{picOptions, "Label6"};  // "-- Affichage du Joueur --"
  platform::CheckBox chkplayername{picOptions, "chkplayername"};
  platform::CheckBox chkplayerdamage{picOptions, "chkplayerdamage"};
  platform::CheckBox chkplayerbar{picOptions, "chkplayerbar"};
  platform::CheckBox chknobj{picOptions, "chknobj"};
  platform::CheckBox chkAutoScroll{picOptions, "chkAutoScroll"};
  platform::Label Label12{picOptions, "Label12"};  // "-- Affichage des PNJs --"
  platform::CheckBox chknpcname{picOptions, "chknpcname"};
  platform::CheckBox chknpcdamage{picOptions, "chknpcdamage"};
  platform::CheckBox chknpcbar{picOptions, "chknpcbar"};
  platform::Label Label13{picOptions, "Label13"};  // "-- Musique / Sons --"
  platform::CheckBox chkmusic{picOptions, "chkmusic"};
  platform::CheckBox chksound{picOptions, "chksound"};
  platform::Label Label14{picOptions, "Label14"};  // "-- Affichage du Chat --"
  platform::CheckBox chkbubblebar{picOptions, "chkbubblebar"};
  platform::Label lblLines{picOptions, "lblLines"};
  platform::HScrollBar scrlBltText{picOptions, "scrlBltText"};
  platform::Label txt_lblLines{picOptions, "txt_lblLines"};
  platform::CommandButton Command1{picOptions, "Command1"};

  // Quest log.
  platform::PictureBox picquete{picScreen, "picquete"};
  platform::TextBox quetetxt{picquete, "quetetxt"};
  platform::Label qt{picquete, "qt"};
  platform::Label av{picquete, "av"};
  platform::Label qf{picquete, "qf"};
  platform::Label artquete{picquete, "artquete"};

  // NPC text box.
  platform::PictureBox txtQ{picScreen, "txtQ"};
  platform::TextBox TxtQ2{txtQ, "TxtQ2"};
  platform::Label OK{txtQ, "OK"};

  // Name tip of the map item under the mouse.
  platform::PictureBox ObjNm{picScreen, "ObjNm"};
  platform::Label OName{ObjNm, "OName"};

  // Holds a screenshot before it is saved.
  platform::PictureBox ScreenShot{picScreen, "ScreenShot"};

  // Bottom bar.
  platform::Frame Frame1{*this, "Frame1"};
  platform::Image Image2{Frame1, "Image2"};
  platform::RichTextBox txtchat{Frame1, "txtchat"};
  platform::TextBox txtMyTextBox{Frame1, "txtMyTextBox"};
  platform::PictureBox vie{Frame1, "vie"};
  platform::Shape svie{vie, "svie"};
  platform::Label lvie{vie, "lvie"};
  platform::PictureBox mana{Frame1, "mana"};
  platform::Shape smana{mana, "smana"};
  platform::Label lmana{mana, "lmana"};
  platform::PictureBox xp{Frame1, "xp"};
  platform::Shape sexp{xp, "sexp"};
  platform::Label lexp{xp, "lexp"};
  platform::Label lblSTR{Frame1, "lblSTR"};
  platform::Label lblDEF{Frame1, "lblDEF"};
  platform::Label lblMAGI{Frame1, "lblMAGI"};
  platform::Label lblSPEED{Frame1, "lblSPEED"};
  platform::Label lblPoints{Frame1, "lblPoints"};
  platform::Label AddStr{Frame1, "AddStr"};
  platform::Label AddDef{Frame1, "AddDef"};
  platform::Label AddMagi{Frame1, "AddMagi"};
  platform::Label AddSpeed{Frame1, "AddSpeed"};
  platform::Label monnom{Frame1, "monnom"};
  platform::Label lblHideStat{Frame1, "lblHideStat"};
  platform::Label Lab_echap{Frame1, "Lab_echap"};
  platform::Label menu_inv{Frame1, "menu_inv"};
  platform::Label menu_sort{Frame1, "menu_sort"};
  platform::Label menu_who{Frame1, "menu_who"};
  platform::Label menu_guild{Frame1, "menu_guild"};
  // "Panel VASK": created hidden; nothing shows it.
  platform::Label Labevask{Frame1, "Labevask"};

  // Item description box (over everything, placed by the inventory).
  platform::PictureBox itmDesc{*this, "itmDesc"};
  platform::Label descName{itmDesc, "descName"};
  platform::Label Label5{itmDesc, "Label5"};
  platform::Label descStr{itmDesc, "descStr"};
  platform::Label txt_descStr{itmDesc, "txt_descStr"};
  platform::Label descSpeed{itmDesc, "descSpeed"};
  platform::Label txt_descSpeed{itmDesc, "txt_descSpeed"};
  platform::Label descDef{itmDesc, "descDef"};
  platform::Label txt_descDef{itmDesc, "txt_descDef"};
  platform::Label Label15{itmDesc, "Label15"};
  platform::Label descHpMp{itmDesc, "descHpMp"};
  platform::Label descSD{itmDesc, "descSD"};
  platform::Label descMS{itmDesc, "descMS"};
  platform::Label Usure{itmDesc, "Usure"};
  platform::Label Label10{itmDesc, "Label10"};
  platform::Label desc{itmDesc, "desc"};

  // Timers: the quest countdown and the two weather ramps.
  platform::TimerControl quetetimersec{*this, "quetetimersec"};
  platform::TimerControl tmrRainDrop{*this, "tmrRainDrop"};
  platform::TimerControl tmrSnowDrop{*this, "tmrSnowDrop"};

 private:
  void BuildLayout();
  void LoadSkins();
  void LoadFonts();
  void WireEvents();
  // A character typed or a paste made while the focus is on a control that
  // does not take it (an inventory slot, a list, a panel closed under it)
  // is the chat line's: the focus goes back there and the key reaches it.
  void TypeIntoChatLine(int keyAscii);
  void MoveTypingToChatLine(bool space);
};

FrmTobrel& frmTobrel();

// Where the drag of the options panel began, in the panel's pixels.
extern int16_t PanelDragX;
extern int16_t PanelDragY;

// Moves a picture box with the mouse while the left button is held: its left
// and top move by the mouse's offset from PanelDragX/PanelDragY. Any other
// button does nothing. The position is a 16-bit value (error 6 beyond it).
void DragPictureBox(platform::PictureBox& box, int button, int shift, int32_t x, int32_t y);
