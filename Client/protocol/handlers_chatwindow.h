// Handlers of the private chat: "ppchatting" opens a chat with a partner,
// "sendchat" brings the partner's line, "qchat" ends the chat.
#pragma once

#include "protocol/packet.h"

// "ppchatting": 1 partner (player index; outside the table is a run-time
// error). Empties the chat, names the partner and shows the window over the
// game window.
void HandlePrivateChatOpen(const PacketFields& fields);
// "sendchat": 1 text, 2 sender (player index). Appends "name> text"
// (trimmed) in colour 6; never shows the window.
void HandlePrivateChatLine(const PacketFields& fields);
// "qchat": empties the chat and hides the window (it stays loaded).
void HandlePrivateChatQuit(const PacketFields& fields);
