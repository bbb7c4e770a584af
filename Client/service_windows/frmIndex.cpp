/*
 * Lists the NPCs or crafts by number and turns the selected row into an edit request.
 * ShowIndexList puts the kind into LabEditChoose and asks the server, FillIndexList writes the
 * names that come back into the rows, and the button's request is built from both. The label's
 * caption is the only record of which list is shown, so its wording is program state as well as
 * display.
 */
#include "service_windows/frmIndex.h"

#include <vector>

#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/window_frame.h"

FrmIndex::FrmIndex() : platform::Form("frmIndex") {
  BorderStyle = platform::vbFixedSingle;
  SetCaption("Liste des index");
  Move(0, 0, Twips(4200), Twips(5400));
  CenterOnScreen();
  Label1.Move(Twips(120), Twips(120), Twips(2280), Twips(255));
  Label1.SetCaption("Affichage de la liste des :");
  LabEditChoose.Move(Twips(2400), Twips(120), Twips(1500), Twips(255));
  LabEditChoose.SetCaption("n/a");
  IstIndex.Move(Twips(120), Twips(480), Twips(3855), Twips(3960));
  Command1.Move(Twips(120), Twips(4560), Twips(3855), Twips(375));
  Command1.SetCaption("Edit");
  Command1.OnClick = [] { RequestEditSelectedIndexEntry(); };
}

FrmIndex& frmIndex() { return platform::FormInstance<FrmIndex>(); }

void ShowIndexList(IndexListKind kind) {
  FrmIndex& window = frmIndex();
  window.Show();
  const bool npcs = kind == IndexListKind::NpcList;
  // The captions first: the answer may be handled while the request leaves.
  window.LabEditChoose.SetCaption(npcs ? "PNJ" : "crafts");
  window.Command1.SetCaption(npcs ? "Modifier PNJ" : "Modifier craft");
  SendPacket(MakePacket(npcs ? "023" : "024"));
}

void FillIndexList(const std::vector<std::string_view>& names) {
  platform::ListBox& list = frmIndex().IstIndex;
  list.Clear();
  int64_t k = 0;
  // A blank name still takes a row: the third name is "3 : ..." at row 2, and an edit sends 2 + 1
  // = 3. Skipping names here would shift the numbers that follow.
  for (std::string_view name : names) list.AddItem(platform::CStr(++k) + " : " + platform::Trim(name));
}

void RequestEditSelectedIndexEntry() {
  FrmIndex& window = frmIndex();
  const int32_t row = window.IstIndex.ListIndex();
  if (row < 0) return;  // entry 0 does not exist: there is nothing to ask for
  const std::string& kind = window.LabEditChoose.Caption();
  // These texts must match the captions set in ShowIndexList; the initial "n/a" matches neither
  // and gives nullptr.
  const char* name = kind == "PNJ" ? "EDITNPC" : kind == "crafts" ? "EDITCRAFT" : nullptr;
  if (name == nullptr) return;
  // The server reads these two requests without a closing separator.
  SendPacket(PacketBuilder(name).Number(row + 1).FinishWithoutClosingSeparator());
}
