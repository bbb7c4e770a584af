// Start-up: the procedure the program begins in, the optional start-up log,
// the loading window's status line and the file test on a full path.
#pragma once

#include <string>
#include <string_view>

// Shared drag state of the borderless windows: true while one of them is
// being moved with the mouse.
extern bool WindowDragActive;
// True while a front-end request waits for its connection; clearing it lets
// that wait end quietly (the loading window's Escape does so).
extern bool ConnectAttemptActive;

// Prepares the program folder, the settings, sound, cursors and the tile
// sheet tables while the loading window shows, points the socket at the
// configured server and shows the server chooser (which probes the servers
// before this returns). Any run-time error stops start-up with one "Erreur"
// box and ends the client through ShutdownClient.
void Main();

// One turn of the program's outer loop once Main has returned: lets pending
// window messages run. A run-time error that a handler lets escape (an event
// of a window outside the game, a timer) shows the same "Erreur" box as
// start-up and ends the client through ShutdownClient.
void RunOuterLoopOnce();

// True when the server hung up while a map was loading (until the next
// connection): the transfer was cut off. The hang-up clears MapLoading so
// that the client can still end.
bool MapTransferCutOff();

// Appends one record to Logs.txt in the program folder (created when
// missing): the text between double quotes, then CR LF. The caller decides
// whether to log. Raises error 75 when the file cannot be written.
void WriteDebugLog(std::string_view text);

// The status line of the loading window.
void SetSplashStatus(std::string_view text);

// True when `path` (a full path) names an existing ordinary file. Folders
// and hidden files (a name starting with a dot) count as missing; the name
// is taken literally (no wildcards).
bool FileExistsAtPath(std::string_view path);
