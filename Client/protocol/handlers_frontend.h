// Handlers of the server's answers to the front end: messages, the
// character list, login, the class lists and entering the game.
#pragma once

#include "protocol/packet.h"

// "alertmsg": back to the title window, the message, then the end.
void HandleAlertMessage(const PacketFields& fields);
// "plainmsg": the panel or window of the code (field 2), then the message.
void HandlePlainMessage(const PacketFields& fields);
// "allchars": the three character slots into the title window's list.
void HandleAllCharacters(const PacketFields& fields);
// "loginok": the local player's index; the loading window takes over.
void HandleLoginOk(const PacketFields& fields);
// "newcharclasses": the class table with sprites; opens character creation.
void HandleNewCharacterClasses(const PacketFields& fields);
// "classesdata": the class table without sprites; shows nothing.
void HandleClassesData(const PacketFields& fields);
// "ingame": enters the game and runs the in-game loop until it ends.
void HandleInGame(const PacketFields& fields);
