/*
 * Opens the service windows from the escape menu and the F2 key, and asks the server for a private
 * chat from the online list. Menu entries hide the menu before showing their window;
 * ShowCommandPanel serves both the menu and the key.
 */
#include "windows/frmTobrel_services.h"

#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/frmSocial.h"
#include "service_windows/item_lookup.h"
#include "windows/frmTobrel.h"

namespace {

void ShowCommandPanel() { frmPlayerHelp().Show(); }

}  // namespace

void WireServiceOpeners(FrmTobrel& form) {
  form.Label2.OnClick = [&form] {
    PlaySoundEffect("bip.wav");
    form.fra_menu.SetVisible(false);
    ShowCommandPanel();
  };
  form.Label3.OnClick = [&form] {
    PlaySoundEffect("bip.wav");
    // The server checks again; the menu only opens the window for founders.
    if (!LocalPlayerKnown() || Players[LocalPlayerIndex].Class != kGuildFounderClass) return;
    form.fra_menu.SetVisible(false);
    frmGuild().Show();
  };
  form.lstOnline.OnDblClick = [&form] {
    const int32_t row = form.lstOnline.ListIndex();
    // No row selected gives -1, and nothing is sent.
    if (row < 0) return;
    SendPacket(MakePacket("playerchat", platform::Trim(form.lstOnline.List(row))));
  };
}

// Keys other than F2 are ignored.
void ServiceKeyUp(int keyCode) {
  if (keyCode == platform::vbKeyF2) ShowCommandPanel();
}
