/*
 * Writes the server's answers to staff requests into the suspension window, the administration
 * panel and the map list. Handlers copy the fields they need before touching a window, so a bad
 * field raises its error while the controls still hold their old content. Recording a suspension
 * or answering a reactivation sends "010", and the reply to that request comes back through the
 * list handler here.
 */
#include "protocol/handlers_staff.h"

#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "service_windows/frmBanCompte.h"
#include "service_windows/frmMapReport.h"
#include "service_windows/frmadmin.h"
#include "windows/frmTobrel.h"

namespace {

// Raises error 9 unless field `last` exists (the list would read past the
// packet), before the caller changes anything.
void RequireField(const PacketFields& fields, int64_t last) {
  // Fields are numbered from 0: with a Count of 5, index 4 passes and index 5 raises.
  if (last >= fields.Count()) platform::Raise(platform::ErrSubscript);
}

void AskForSuspendedList() { SendPacket(MakePacket("010")); }

}  // namespace

void HandleAccountCheck(const PacketFields& fields) {
  const std::string account = fields.Text(1);
  // Loaded first: its load empties SuspendTargetAccount.
  FrmBanCompte& window = frmBanCompte();
  SuspendTargetAccount = account;
  if (!account.empty()) {
    window.lblInfo.SetCaption(ban_text::SuspendLine(account));
    window.ShowSuspensionForm(true);
  } else {
    window.lblInfo.SetCaption(ban_text::NotFoundLine(window.AskedAccount()));
  }
}

void HandleAccountSuspended(const PacketFields&) {
  FrmBanCompte& window = frmBanCompte();
  window.lblInfo.SetCaption(ban_text::Suspended());
  window.ShowSuspensionForm(false);
  AskForSuspendedList();
}

void HandleSuspendedList(const PacketFields& fields) {
  // This is the index of the last name, not the number of names: 4 means fields 2, 3 and 4, while
  // 1 or less just empties the list.
  const int32_t last = fields.Long(1);
  if (last >= 2) RequireField(fields, last);
  std::vector<std::string> names;
  // The 64-bit counter can step past the largest 32-bit value of last without overflowing.
  for (int64_t j = 2; j <= last; ++j) names.push_back(fields.Trimmed(j));
  platform::ListBox& list = frmBanCompte().listBan;
  list.Clear();
  for (std::string& name : names) list.AddItem(std::move(name));
}

void HandleAccountReactivated(const PacketFields& fields) {
  const std::string account = fields.Text(1);
  // Compared as received: 1.4 is none of the three outcomes.
  const double outcome = fields.StrictNumber(2);
  FrmBanCompte& window = frmBanCompte();
  // Stays null for any other number, which leaves the caption as it was; the list is requested all
  // the same.
  const char* tail = nullptr;
  if (outcome == 1) tail = ".ini a été réactivé.";
  if (outcome == 0) tail = ".ini est introuvable.";
  if (outcome == 2) tail = ".ini n'est pas suspendu...";
  // Only the tail is converted, because the account name already comes as Windows-1252 bytes from
  // the packet.
  if (tail != nullptr) window.lblInfo.SetCaption("Le compte " + account + platform::Utf8ToWin1252(tail));
  AskForSuspendedList();
}

void HandleServerLogging(const PacketFields& fields) {
  // Only 1 itself is on: 0.6 or 3000000000 is off, never rounded first.
  const double on = fields.StrictNumber(1);
  // A change runs the box's click, which sends the state back.
  frmadmin().cmd_logs.SetValue(on == 1 ? platform::vbChecked : platform::vbUnchecked);
}

void HandleNpcAttackProtection(const PacketFields& fields) {
  const double on = fields.StrictNumber(1);
  frmadmin().cmd_protect.SetValue(on == 1 ? platform::vbChecked : platform::vbUnchecked);
}

void HandleDamageSettings(const PacketFields& fields) {
  const std::string settings[] = {fields.Text(1), fields.Text(2), fields.Text(3), fields.Text(4), fields.Text(5)};
  Frmadmin& panel = frmadmin();
  panel.MUL_NPC_DEG.SetText(settings[0]);
  panel.DIV_PLAYER_DEG.SetText(settings[1]);
  panel.DIV_WEAPON_DEG.SetText(settings[2]);
  panel.DIV_SPELL_DEG.SetText(settings[3]);
  panel.DIV_DEF_PLAYER.SetText(settings[4]);
}

void HandleMapReport(const PacketFields& fields) {
  const int32_t maps = MaxMaps;
  // Field 0 is the packet's name, so map n sits in field n and lands in names[n - 1].
  if (maps >= 1) RequireField(fields, maps);
  std::vector<std::string> names;
  for (int64_t n = 1; n <= maps; ++n) names.push_back(fields.Text(n));
  FrmMapReport& window = frmMapReport();
  window.Fill(names);
  window.Show(platform::vbModeless, &frmTobrel());
}
