#include "service_windows/frmMapReport.h"

#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/window_frame.h"

FrmMapReport::FrmMapReport() : Form("frmMapReport") {
  BorderStyle = platform::vbFixedSingle;
  SetCaption("Liste des Cartes");
  // Outer 5175 x 4230 twips: the client area inside the border and title.
  Move(Twips(1200), Twips(1200), Twips(5175) - 6, Twips(4230) - 31);
  lstIndex.Move(Twips(120), Twips(120), Twips(4935), Twips(4020) - 31);
  lstIndex.SetFont(platform::FontInfo{"Tahoma", 6.75});
  lstIndex.SetBackColor(platform::vbWhite);
  // Sent directly: this warp does not note the map it leaves.
  lstIndex.OnDblClick = [this] {
    const int32_t row = lstIndex.ListIndex();
    if (row < 0) return;
    SendPacket(MakePacket("WARPTO", static_cast<int64_t>(row) + 1));
  };
}

void FrmMapReport::Fill(const std::vector<std::string>& names) {
  lstIndex.Clear();
  int64_t n = 0;
  for (const std::string& name : names) lstIndex.AddItem(platform::CStr(++n) + ": " + platform::Trim(name));
}

FrmMapReport& frmMapReport() { return platform::FormInstance<FrmMapReport>(); }
