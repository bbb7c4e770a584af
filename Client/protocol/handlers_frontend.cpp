// Front-end answers of the server.
#include <string>

#include "engine/ModINI.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "protocol/packet_handlers.h"
#include "windows/frmServerChooser.h"

namespace {

// The updater lives in the program folder. Its Linux build carries no
// extension; a copy named as on Windows is accepted too.
std::string UpdaterPath() {
  for (const char* name : {"\\Norv", "\\Norv.exe"}) {
    const std::string candidate = platform::AppPath() + name;
    if (platform::FileExists(candidate)) return platform::ResolvePath(candidate);
  }
  return platform::ResolvePath(platform::AppPath() + "\\Norv");
}

void StartUpdaterAndEnd() {
  platform::MsgBox("Une nouvelle mise à jour est disponible !\r\nLancement de l'updater..."_cp,
                   platform::vbOKOnly);
  const std::string updater = UpdaterPath();
  // The program folder is the updater's working folder, where it finds the
  // files it replaces.
  if (!platform::StartProgram(updater, {}, platform::ResolvePath(platform::AppPath()))) {
    platform::Raise(platform::ErrFileNotFound, "serverresults");
  }
  // The updater takes over: the client ends at once, without its own
  // shutdown (the updater reads Config\Updater.ini as it was).
  platform::EndProgram(0);
}

}  // namespace

void HandleServerResults(const PacketFields& fields) {
  SendPacket(MakePacket("verifclient", ClientCheckCode));
  const std::string localVersion =
      ReadIniValue("VERSION", "Version", platform::AppPath() + "\\Config\\info.ini");
  if (localVersion != fields.View(3)) {
    StartUpdaterAndEnd();
    return;
  }
  FrmServerChooser& chooser = frmServerChooser();
  chooser.lab_ON.SetVisible(true);
  chooser.lab_off.SetVisible(false);
  chooser.lab_ON.SetCaption(chooser_text::Online());
  chooser.lab_info.SetCaption(chooser_text::PlayersOnline(platform::CStr(fields.Long(2))));
  AwaitingServerAnswer = false;
}
