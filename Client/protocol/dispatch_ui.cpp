/*
 * Reports a failed packet to the player; both boxes must be answered, in turn, before
 * ShutdownClient runs.
 */
#include "protocol/dispatch_ui.h"

#include "engine/shutdown.h"
#include "platform/forms.h"

void ShowDispatchErrorBoxes(const std::string& errorText, const std::string& packetText) {
  platform::MsgBox(errorText, platform::vbCritical | platform::vbOKOnly, "Erreur");
  platform::MsgBox(packetText, platform::vbOKOnly);
  ShutdownClient();
}
