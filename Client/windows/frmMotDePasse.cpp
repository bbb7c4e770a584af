/*
 * The constructor lays out the window and wires its two handlers: loading sets the picture,
 * translucency and an empty entry, and a click on the confirm zone runs Confirm.
 */
#include "windows/frmMotDePasse.h"

#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "engine/transparence.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"

FrmMotDePasse::FrmMotDePasse() : platform::Form("frmMotDePasse") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  ShowInTaskbar = false;
  Move(0, 0, 358, 178);
  CenterOnScreen();
  txtpass.Move(96, 66, 161, 17);
  txtpass.BorderStyle = 0;
  txtpass.Transparent = true;
  // The word typed is never shown.
  txtpass.PasswordChar = '*';
  labconfirmer.Move(136, 120, 105, 33);
  labconfirmer.SetBackStyle(platform::vbTransparent);
  labconfirmer.SetCaption("");
  labconfirmer.SetMousePointer(platform::vbHandPointer);
  labconfirmer.OnClick = [this] { Confirm(); };
  OnLoad = [this] {
    // A fixed picture, whatever theme the player chose.
    platform::Picture picture =
        LoadImageFile(platform::AppPath() + "\\Themes\\Thème_v2.5\\Jeu\\password.png"_cp, false);
    // Without a picture the window keeps its plain background, and the prompt still works.
    if (picture) SetPicture(std::move(picture));
    SetFormTranslucency(*this, 220, platform::RGB(255, 150, 150));
    txtpass.SetText("");
  };
}

void FrmMotDePasse::Confirm() {
  // Taken as typed: nothing is trimmed, and an empty entry is sent too.
  const std::string word = txtpass.Text();
  SendPacket(MakePacket("pass", word));
  // Sending let messages run; the window may be gone.
  if (!platform::FormIsLoaded<FrmMotDePasse>()) return;
  // Reached again through the accessor, because this object may have been replaced during the
  // send.
  FrmMotDePasse& f = frmMotDePasse();
  f.txtpass.SetText("");
  // Hiding does not unload, so the entry is emptied above rather than left to OnLoad.
  f.Hide();
}

FrmMotDePasse& frmMotDePasse() { return platform::FormInstance<FrmMotDePasse>(); }
