#include "windows/frmSand.h"

#include "engine/modDirectX.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {
// 7485 x 1620 twips.
constexpr int32_t kWidth = 499;
constexpr int32_t kHeight = 108;
// Room between the two windows for this window's title bar and border.
constexpr int32_t kGap = 40;
}  // namespace

FrmSand::FrmSand() : Form("frmSand") {
  BorderStyle = platform::vbFixedSingle;
  ControlBox = true;
  SetCaption("Kavren v2.5");
  Move(0, 0, kWidth, kHeight);
  CenterOnScreen();
  OnLoad = [this] {
    SetPicture(LoadImageFile(platform::AppPath() + "\\Themes\\Thème_v2.5\\Login\\Wellcom.png"_cp, false));
  };
}

void FrmSand::PlaceBeside(const platform::Form& titleWindow) {
  int32_t top = titleWindow.Top() - kGap - Height();
  if (top < 0) top = titleWindow.Top() + titleWindow.Height() + kGap;
  if (top + Height() > platform::ScreenHeight()) return;  // no room: it stays centred
  Move((platform::ScreenWidth() - Width()) / 2, top);
}

FrmSand& frmSand() { return platform::FormInstance<FrmSand>(); }
