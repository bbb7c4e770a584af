// Before a character is chosen (or after a "maxinfo" of fewer players) the
// local player is not in the table: the windows show empty slots and do
// nothing, instead of ending the client from a click.
#include "platform/forms.h"
#include "platform/text.h"
#include "service_fixture.h"
#include "service_windows/frmFixItem.h"
#include "service_windows/frmPlayerTrade.h"
#include "service_windows/frmTrade.h"
#include "service_windows/frmsprites.h"

namespace {
class NoPlayerTest : public ServiceTest {};
}  // namespace

TEST_F(NoPlayerTest, WindowsWithoutALocalPlayerShowEmptySlotsAndSendNothing) {
  for (int32_t index : {0, kPlayers + 1}) {
    SCOPED_TRACE(index);
    Item(1, "Or", 0, ItemCurrency);
    LocalPlayerIndex = index;
    TradePacket(1, "1", "1").Send();
    platform::headless::Click(frmTrade().picFixItems);
    FrmFixItem& repair = frmFixItem();
    EXPECT_EQ(repair.cmbItem.List(0), "Slot inutilisé !"_cp);
    repair.cmbItem.SetListIndex(3);
    EXPECT_EQ(repair.txt_Label2.Caption(), "0 Or                  ");

    Dispatch("pptrading");
    FrmPlayerTrade& trade = frmPlayerTrade();
    EXPECT_EQ(trade.PlayerInv1.List(0), "<Aucun>");
    platform::headless::Click(trade.Command3);

    Dispatch("frmopen");
    platform::headless::Click(frmsprites().Zone(1));
    EXPECT_TRUE(platform::FormIsLoaded<Frmsprites>());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(endCodes.empty());
    for (platform::Form* f :
         {static_cast<platform::Form*>(&frmTrade()), static_cast<platform::Form*>(&frmPlayerTrade()),
          static_cast<platform::Form*>(&frmsprites())}) {
      f->Unload();
    }
  }
}
