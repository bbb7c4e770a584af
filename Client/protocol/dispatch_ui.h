// What the dispatcher's error path shows and does, apart from the texts:
// the critical "Erreur" box, the box naming the packet under the
// application's title, then ShutdownClient.
#pragma once

#include <string>

void ShowDispatchErrorBoxes(const std::string& errorText, const std::string& packetText);
