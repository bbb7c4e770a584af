/*
 * Runs the private chat on the one window that frmPlayerChat() returns, so a new partner reuses it
 * once the old text is cleared.
 */
#include "protocol/handlers_chatwindow.h"

#include <string>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/vbruntime.h"
#include "service_windows/frmSocial.h"
#include "windows/frmTobrel.h"

void HandlePrivateChatOpen(const PacketFields& fields) {
  // The name is looked up before the window is touched, so an index outside the table raises its
  // error with the previous chat intact.
  const std::string partner = platform::Trim(Players[fields.Long(1)].Name);
  FrmPlayerChat& window = frmPlayerChat();
  window.ClearChat();
  window.Label1.SetCaption(partner);
  window.Show(platform::vbModeless, &frmTobrel());
}

void HandlePrivateChatLine(const PacketFields& fields) {
  const std::string text = fields.Trimmed(1);
  const std::string sender = GetPlayerName(fields.Long(2));
  frmPlayerChat().AppendLine(sender, text, platform::QBColor(6));
}

void HandlePrivateChatQuit(const PacketFields&) {
  FrmPlayerChat& window = frmPlayerChat();
  window.ClearChat();
  window.Hide();
}
