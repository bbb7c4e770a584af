// The requests the player makes before being in the game, and the hand-over
// from the menus to the game window.
#pragma once

#include "engine/modTypes.h"

// Shows the loading window, connects (3000 ms at most), writes the status
// line and sends the request of `action`, reading its values from the title
// window and the character creation window. When the server cannot be
// reached (and the player did not abandon the attempt with Escape), the
// title window comes back with the panel the request had hidden and the box
// "Désolé mais le serveur semble être indisponible ! ...". Actions 2 to 7
// also report a connection that dropped while the request was being sent.
void SubmitMenuAction(MenuAction action);

// The connection dropped: when the player was waiting on the loading window
// for the answer to a login or "play" request (the character list, or the
// tables and map transfer that precede the game), that answer will never come. The title
// window comes back with its login panel and the box "La connexion avec le
// serveur a été perdue. ...". Nothing happens in the game (which ends on a
// hang-up by itself), while a request is being sent (which reports the
// server as unavailable) or while the server chooser probes (which moves on
// to the next server).
void ReturnToTitleOnLostConnection();

// The server answered the front end ("allchars", "plainmsg", "alertmsg"):
// nothing is awaited any more.
void FrontEndAnswerArrived();

// Leaves the menus for the game: stops the music, shows the game window,
// hides the title and loading windows, shows the game screen and starts the
// graphics.
void EnterGame();

// The loading window shown in front with the keyboard focus, so that its
// Escape reaches it.
void ShowLoadingWindow();
