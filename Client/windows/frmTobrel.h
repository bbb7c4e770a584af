// The main game window. It carries the socket control of the connection to
// the game server; the window is loaded at start-up and lives for the run.
#pragma once

#include "platform/forms.h"
#include "platform/socket.h"

class FrmTobrel : public platform::Form {
 public:
  FrmTobrel();

  // The connection to the game server. Its data arrivals are handed to the
  // receive step only while it is connected; otherwise the bytes stay unread
  // in the socket.
  platform::Socket Socket;

  // The controls the engine draws and writes into. The rest of the window's
  // layout joins them when the window itself is built; geometry is set in
  // the constructor.
  // The game screen: the in-game loop copies every frame into it.
  platform::PictureBox picScreen{*this, "picScreen"};
  // The bottom bar and its chat history (AddChatText appends to it).
  platform::Frame Frame1{*this, "Frame1"};
  platform::RichTextBox txtchat{Frame1, "txtchat"};
  // The options panel over the game screen; "AutoScroll" keeps the chat
  // showing its last line.
  platform::PictureBox picOptions{picScreen, "picOptions"};
  platform::CheckBox chkAutoScroll{picOptions, "chkAutoScroll"};
};

FrmTobrel& frmTobrel();
