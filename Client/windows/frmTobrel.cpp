#include "windows/frmTobrel.h"

#include <cstdint>
#include <limits>

#include "platform/text.h"
#include "protocol/client_tcp.h"

FrmTobrel::FrmTobrel() : platform::Form("frmTobrel") {
  picScreen.Move(0, 0, 960, 768);
  picScreen.SetBackColor(platform::vbBlack);
  picScreen.SetVisible(false);
  Frame1.Move(0, 768, 960, 132);
  txtchat.Move(8, 3, 369, 101);
  picOptions.Move(0, 120, 192, 303);
  picOptions.SetBackColor(platform::vbWhite);
  picOptions.SetVisible(false);
  chkAutoScroll.Move(8, 96, 176, 17);
  chkAutoScroll.SetCaption("Centrage du personnage sur l'écran."_cp);
  chkAutoScroll.SetValue(platform::vbChecked);

  Socket.OnDataArrival = [](int64_t bytesTotal) {
    if (!IsSocketConnected()) return;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    ReceiveBytes(static_cast<int32_t>(bytesTotal > kMax ? kMax : bytesTotal));
  };
}

FrmTobrel& frmTobrel() { return platform::FormInstance<FrmTobrel>(); }
