#include "windows/frmSand.h"

#include "engine/modDirectX.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {
// 7485 x 1620 twips.
constexpr int32_t kWidth = 499;
constexpr int32_t kHeight = 108;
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

FrmSand& frmSand() { return platform::FormInstance<FrmSand>(); }
