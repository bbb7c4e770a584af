#include "windows/frmsplash.h"

#include <string>

#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "engine/ModINI.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "windows/frmMainMenu.h"
#include "windows/theme_colour.h"

namespace {

// Design sizes in pixels (the window is 4200 x 1245 twips).
constexpr int32_t kWidth = 280;
constexpr int32_t kHeight = 83;
constexpr int32_t kBarLeft = 8;
constexpr int32_t kBarTop = 50;
constexpr int32_t kBarHeight = 25;  // 375 twips
constexpr int32_t kBarStartTwips = 255;

}  // namespace

FrmSplash::FrmSplash() : Form("frmsplash") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  ShowInTaskbar = false;
  KeyPreview = true;
  Move(0, 0, kWidth, kHeight);
  CenterOnScreen();
  SetBackColor(platform::vbWhite);

  Label1.Move(0, 8, kWidth, 16);
  Label1.SetAlignment(platform::vbCenter);
  Label1.SetBackStyle(platform::vbTransparent);
  Label1.SetForeColor(platform::vbBlue);
  Label1.SetCaption("Chargement des données en cours..."_cp);

  lblStatus.Move(0, 28, kWidth, 16);
  lblStatus.SetAlignment(platform::vbCenter);
  lblStatus.SetBackStyle(platform::vbTransparent);
  lblStatus.SetCaption("");

  Shape1.Move(kBarLeft, kBarTop, TwipsToPixels(kBarStartTwips), kBarHeight);
  Shape1.SetFillStyle(0);
  Shape1.SetFillColor(platform::RGB(128, 192, 255));
  Shape1.SetBorderColor(platform::vbBlack);
  progressTwips_ = kBarStartTwips;

  OnLoad = [this] { LoadThemeColours(); };
  OnKeyPress = [this](int& keyAscii) {
    if (keyAscii != platform::vbKeyEscape) return;
    keyAscii = 0;
    EscapePressed();
  };
}

void FrmSplash::SetProgressTwips(int32_t twips) {
  progressTwips_ = twips;
  Shape1.SetWidth(TwipsToPixels(twips < 0 ? 0 : twips));
}

void FrmSplash::LoadThemeColours() {
  ThemeFolder = ReadIniValue("Themes", "Theme", platform::AppPath() + "\\Themes.ini");
  Shape1.SetFillColor(ReadThemeColour("BARE"));
  SetBackColor(ReadThemeColour("FOND"));
}

void FrmSplash::EscapePressed() {
  ReleaseGraphics();
  StopMusic();
  SessionActive = false;
  CloseSocket();
  // The connection is gone, so a map transfer that was under way can never
  // finish: its flag must not keep the client from shutting down later.
  MapLoading = false;
  // Back to the title window, with the panel the abandoned request had
  // hidden, so the player can try again.
  frmMainMenu().Show();
  frmMainMenu().RestoreHiddenPanel();
  ConnectAttemptActive = false;
  Unload();
}

FrmSplash& frmsplash() { return platform::FormInstance<FrmSplash>(); }
