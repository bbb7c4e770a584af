/*
 * Fills the game window's spell and online lists row by row, clearing each first, and opens the
 * password prompt over that window.
 */
#include "protocol/handlers_gamewindow.h"

#include <string>

#include "engine/modTypes.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "windows/frmMotDePasse.h"
#include "windows/frmTobrel.h"

void HandleSpells(const PacketFields& fields) {
  FrmTobrel& f = frmTobrel();
  f.picPlayerSpells.SetVisible(true);
  f.lstSpells.Clear();
  for (int32_t slot = 1; slot <= SpellSlots; ++slot) {
    const int32_t spell = fields.Long(slot);
    // Before a character is chosen there is no record to keep them in; the
    // list still shows them.
    if (Players.InRange(LocalPlayerIndex)) Players[LocalPlayerIndex].Spells[slot] = spell;
    // A free slot still gets a row, so the row index stays slot - 1: slot 5 is row 4.
    if (spell != 0) {
      f.lstSpells.AddItem(platform::CStr(slot) + ": " + platform::Trim(Spells[spell].Name.View()));
    } else {
      f.lstSpells.AddItem("<Emplacement de sort libre>");
    }
  }
  f.lstSpells.SetListIndex(0);
}

void HandleOnlineList(const PacketFields& fields) {
  FrmTobrel& f = frmTobrel();
  f.lstOnline.Clear();
  const int32_t count = fields.Long(1);
  // Names sit in the even fields: a count of 3 reads fields 2, 4 and 6.
  for (int64_t i = 1; i <= count; ++i) f.lstOnline.AddItem(fields.Trimmed(2 * i));
}

void HandleOpenPasswordPrompt(const PacketFields&) { frmMotDePasse().Show(platform::vbModeless, &frmTobrel()); }
