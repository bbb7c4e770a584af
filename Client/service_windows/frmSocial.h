// Three small windows of the player's social life: guild creation
// ("MAKEGUILD"), the private chat with one other player (opened by the
// server's "ppchatting", fed by "sendchat" both ways, hidden only by the
// server's "qchat"), and the command panel (statistics, a staff member's
// help and the game's web site).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

class FrmGuild : public SkinnedWindow {
 public:
  FrmGuild();

  platform::TextBox txtName{*this, "txtName"};    // first field of "MAKEGUILD"
  platform::TextBox txtGuild{*this, "txtGuild"};  // the guild's name
  platform::Label Command1{*this, "Command1"};    // create
  platform::Label Command2{*this, "Command2"};    // close symbol

 private:
  void CreateGuild();
};

FrmGuild& frmGuild();

class FrmPlayerChat : public SkinnedWindow {
 public:
  FrmPlayerChat();

  platform::Label Label1{*this, "Label1"};  // the partner's name
  platform::RichTextBox txtChat{*this, "txtChat"};
  platform::TextBox txtSay{*this, "txtSay"};
  platform::Label Label2{*this, "Label2"};  // asks the server to end the chat

  // Appends a line break and "name> text" at the end of the history in the
  // palette colour, and leaves the caret one character before the end so
  // the new line is in view.
  void AppendLine(std::string_view name, std::string_view text, int32_t paletteColour);
  // Empties the history and the line being typed.
  void ClearChat();

 private:
  void SayKey(int& keyAscii);
  void SendLine();
};

FrmPlayerChat& frmPlayerChat();

class FrmPlayerHelp : public platform::Form {
 public:
  FrmPlayerHelp();

  platform::TabControl SSTab1{*this, "SSTab1", 2};
  platform::ControlArray<platform::Label> Label1;  // the panel's title on each tab
  platform::Frame fraTarget{SSTab1.Page(0), "fraTarget"};
  platform::Label Label2{fraTarget, "Label2"};  // "Nom de la Cible :"
  platform::TextBox txtPlayer{fraTarget, "txtPlayer"};
  platform::CommandButton Command1{fraTarget, "Command1"};  // another player's statistics
  platform::Frame fraNoTarget{SSTab1.Page(0), "fraNoTarget"};
  platform::CommandButton btnAbsent{fraNoTarget, "btnAbsent"};  // own statistics
  platform::CommandButton Command3{fraNoTarget, "Command3"};    // a staff member's help
  platform::CommandButton Command2{fraNoTarget, "Command2"};    // the game's web site
  platform::Frame fraAdvice{SSTab1.Page(1), "fraAdvice"};
  platform::TextBox Text1{fraAdvice, "Text1"};

 private:
  void OpenWebSite();
};

FrmPlayerHelp& frmPlayerHelp();

namespace social_text {
const std::string& PanelTitle();       // "Panneau d'aide aux joueurs [0.4]"
const std::string& Advice();           // the three lines of the help tab
const std::string& ChatUnreachable();  // the private line could not leave
}  // namespace social_text
