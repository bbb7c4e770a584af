// The demonstration program folder: settings pointing at the demonstration
// server on 127.0.0.1, the demonstration's tile sheets, sprites, cursor and
// theme pictures (drawn by demo_art), and a few sounds.
#pragma once

#include <string>

#include "folder/fixture_folder.h"

namespace demo {

// Lays the demonstration out in `folder`. A folder used before keeps its
// settings: the player's remembered account, password and options
// (Config\Account.ini), the client's own settings (Config\Client.ini) and
// the chosen theme stay as they are; only the server's address and port are
// written again, and the pictures and sounds are drawn again.
void LayOutDemoFolder(testsupport::FixtureFolder& folder, int port, const std::string& version);

}  // namespace demo
