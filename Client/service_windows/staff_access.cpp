/*
 * Opens the staff windows from a key, a chat line or a label. Each opener reads LocalAccessLevel
 * afresh, and its bool result tells the caller whether the input was consumed.
 */
#include "service_windows/staff_access.h"

#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "service_windows/frmBanCompte.h"
#include "service_windows/frmVASK.h"
#include "service_windows/frmadmin.h"
#include "service_windows/item_lookup.h"

int32_t LocalAccessLevel() {
  if (!LocalPlayerKnown()) return AccessPlayer;
  return GetPlayerAccessLevel(LocalPlayerIndex);
}

bool OpenStaffWindowForKey(int keyCode) {
  if (keyCode == platform::vbKeyF1) {
    if (LocalAccessLevel() >= AccessMapper) ShowAdminPanel();
    // True even when the level is too low: the key counts as handled though no panel appears.
    return true;
  }
  if (keyCode == platform::vbKeyF3) {
    if (LocalAccessLevel() >= AccessModerator) {
      ShowSuspensionWindow();
    } else {
      AddChatText(admin_text::ReservedMenu(), 12);
    }
    return true;
  }
  return false;
}

bool OpenStaffWindowForChatLine(std::string_view line) {
  if (platform::LCase(line) != "/comptelist") return false;
  if (LocalAccessLevel() < AccessModerator) return false;
  ShowSuspensionWindow();
  return true;
}

void OpenModeratorPanelFromLabel() {
  // An unknown local player also reads as AccessPlayer, so the refusal box covers that case too.
  if (LocalAccessLevel() == AccessPlayer) {
    platform::MsgBox("Votre accès est insuffisant !"_cp);
    return;
  }
  ShowModeratorPanel();
}
