#include "protocol/handlers_player.h"

#include <cmath>
#include <string>

#include "engine/modTypes.h"
#include "platform/vbruntime.h"
#include "windows/frmTobrel.h"
#include "windows/frmTobrel_equipment.h"

using platform::CStr;

namespace {

// A 32-bit sum, as the statistics line adds the bonuses: beyond 32 bits is
// an overflow error of the handler.
int32_t AddChecked(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum < INT32_MIN || sum > INT32_MAX) platform::Raise(platform::ErrOverflow);
  return static_cast<int32_t>(sum);
}

void SetBarWidth(platform::PictureBox& box, platform::Shape& fill, int64_t value, int64_t maximum) {
  const int32_t twips = frmTobrel().TwipsPerPixelX;
  fill.SetWidth(StatBarWidth(value, maximum, twips, box.Width()));
}

// "playerhp" and "playermp": bar and caption only for a maximum of 1 or more.
void ShowPointsBar(platform::PictureBox& box, platform::Shape& fill, platform::Label& caption, int32_t points,
                   int32_t maximum) {
  if (maximum < 1) return;
  SetBarWidth(box, fill, points, maximum);
  caption.SetCaption(CStr(points) + " / " + CStr(maximum));
}

// "12 (+3)": the value without the worn items, then their share.
std::string StatCaption(int32_t value, int32_t bonus) {
  if (bonus == 0) return CStr(value);
  const int64_t base = static_cast<int64_t>(value) - bonus;
  if (base < INT32_MIN || base > INT32_MAX) platform::Raise(platform::ErrOverflow);
  if (bonus > 0) return CStr(base) + " (+" + CStr(bonus) + ")";
  return CStr(base) + " (" + CStr(bonus) + ")";
}

struct StatBonus {
  int32_t strength = 0;
  int32_t defence = 0;
  int32_t magic = 0;
  int32_t speed = 0;
};

// Adds the bonuses of the item worn in `wornSlot` (0: nothing worn). A mount
// worn as armour adds nothing.
void AddWornBonus(StatBonus& sum, int32_t wornSlot, bool isArmour) {
  if (wornSlot < 1) return;
  const int32_t item = GetPlayerInventoryItem(LocalPlayerIndex, wornSlot);
  if (item < 1) return;
  const ItemRecord& def = Items[item];
  if (isArmour && def.Type == ItemSpeed) return;
  sum.strength = AddChecked(sum.strength, def.AddStrength);
  sum.defence = AddChecked(sum.defence, def.AddDefence);
  sum.magic = AddChecked(sum.magic, def.AddMagic);
  sum.speed = AddChecked(sum.speed, def.AddSpeed);
}

}  // namespace

int32_t StatBarWidth(int64_t value, int64_t maximum, int32_t twipsPerPixel, int32_t boxWidth) {
  if (maximum < 1 || twipsPerPixel < 1 || boxWidth < 1) return 0;
  const double pixels = static_cast<double>(value) * StatBarFullTwips / static_cast<double>(maximum) / twipsPerPixel;
  // The server may send more points than the maximum, or fewer than none:
  // the bar stays inside its box instead of growing past it or failing on
  // a negative width.
  if (!(pixels > 0)) return 0;
  if (pixels >= boxWidth) return boxWidth;
  return static_cast<int32_t>(std::nearbyint(pixels));
}

// "playerdata": 1 player, 2 name, 3 sprite, 4 map, 5 x, 6 y, 7 direction,
// 8 access level, 9 player-killer status, 10 guild, 11 guild rank, 12 class,
// 13 level, 14 large sprite; each stored as it is read.
void HandlePlayerData(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  SetPlayerName(n, fields.View(2));
  SetPlayerSprite(n, fields.Long(3));
  SetPlayerMap(n, fields.Long(4));
  SetPlayerTileX(n, fields.Long(5));
  SetPlayerTileY(n, fields.Long(6));
  SetPlayerDirection(n, fields.Long(7));
  SetPlayerAccessLevel(n, fields.Long(8));
  SetPlayerPkStatus(n, fields.Long(9));
  SetPlayerGuild(n, fields.View(10));
  SetPlayerGuildRank(n, fields.Long(11));
  SetPlayerClass(n, fields.Long(12));
  SetPlayerLevel(n, fields.Long(13));
  SetPlayerLargeSprite(n, fields.Long(14));
}

// "playerinv": 1 player, then item, amount and durability of slots 1..24.
void HandlePlayerInv(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  for (int32_t slot = 1; slot <= InventorySlots; ++slot) {
    const int64_t first = 2 + 3 * static_cast<int64_t>(slot - 1);
    SetPlayerInventoryItem(n, slot, fields.Long(first));
    SetPlayerInventoryAmount(n, slot, fields.Long(first + 1));
    SetPlayerInventoryDurability(n, slot, fields.Long(first + 2));
  }
  if (n == LocalPlayerIndex) RefreshEquipmentPictures();
}

// "playerinvupdate": 1 slot, 2 player (the reverse of "playerinv"), 3 item,
// 4 amount, 5 durability.
void HandlePlayerInvUpdate(const PacketFields& fields) {
  const int32_t slot = fields.Long(1);
  const int32_t n = fields.Long(2);
  SetPlayerInventoryItem(n, slot, fields.Long(3));
  SetPlayerInventoryAmount(n, slot, fields.Long(4));
  SetPlayerInventoryDurability(n, slot, fields.Long(5));
  if (n == LocalPlayerIndex) RefreshEquipmentPictures();
}

// "playerworneq": 1 player, then the inventory slots of the worn armour,
// weapon, helmet and shield (0: nothing worn). A player below 1 is ignored.
void HandlePlayerWornEq(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  if (n < 1) return;
  SetPlayerWornArmorSlot(n, fields.Long(2));
  SetPlayerWornWeaponSlot(n, fields.Long(3));
  SetPlayerWornHelmetSlot(n, fields.Long(4));
  SetPlayerWornShieldSlot(n, fields.Long(5));
  if (n == LocalPlayerIndex) RefreshEquipmentPictures();
}

// "playerpoints": 1 the local player's free statistic points.
void HandlePlayerPoints(const PacketFields& fields) {
  const int32_t points = fields.Long(1);
  Players[LocalPlayerIndex].StatPoints = points;
  frmTobrel().lblPoints.SetCaption(CStr(points));
}

// "playerhp": 1 maximum, 2 hit points (lowered to the maximum).
void HandlePlayerHp(const PacketFields& fields) {
  const int32_t me = LocalPlayerIndex;
  Players[me].MaxHp = fields.Long(1);
  SetPlayerHP(me, fields.Long(2));
  FrmTobrel& form = frmTobrel();
  ShowPointsBar(form.vie, form.svie, form.lvie, GetPlayerHP(me), GetPlayerMaxHP(me));
}

// "playermp": 1 maximum, 2 magic points (lowered to the maximum).
void HandlePlayerMp(const PacketFields& fields) {
  const int32_t me = LocalPlayerIndex;
  Players[me].MaxMp = fields.Long(1);
  SetPlayerMP(me, fields.Long(2));
  FrmTobrel& form = frmTobrel();
  ShowPointsBar(form.mana, form.smana, form.lmana, GetPlayerMP(me), GetPlayerMaxMP(me));
}

// "playerstatspacket": 1 strength, 2 defence, 3 speed, 4 magic (totals with
// the worn items' bonuses), 5 experience needed, 6 current experience,
// 7 level.
void HandlePlayerStatsPacket(const PacketFields& fields) {
  const int32_t me = LocalPlayerIndex;
  StatBonus bonus;
  AddWornBonus(bonus, GetPlayerWornWeaponSlot(me), false);
  AddWornBonus(bonus, GetPlayerWornArmorSlot(me), true);
  AddWornBonus(bonus, GetPlayerWornShieldSlot(me), false);
  AddWornBonus(bonus, GetPlayerWornHelmetSlot(me), false);

  FrmTobrel& form = frmTobrel();
  form.lblSTR.SetCaption(StatCaption(fields.Long(1), bonus.strength));
  form.lblDEF.SetCaption(StatCaption(fields.Long(2), bonus.defence));
  form.lblSPEED.SetCaption(StatCaption(fields.Long(3), bonus.speed));
  form.lblMAGI.SetCaption(StatCaption(fields.Long(4), bonus.magic));

  const int32_t needed = fields.Long(5);
  const int32_t current = fields.Long(6);
  form.lexp.SetCaption(CStr(current) + " / " + CStr(needed));
  if (needed >= 1) SetBarWidth(form.xp, form.sexp, current, needed);

  const int32_t level = fields.Long(7);
  const std::string className = platform::Trim(Classes[Players[me].Class].Name.View());
  form.monnom.SetCaption(GetPlayerName(me) + " - " + className + " - Niv" + CStr(level));
  Players[me].Level = level;
}

// "checksprite": 1 player, 2 sprite, written straight into the record.
void HandleCheckSprite(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  Players[n].Sprite = fields.Long(2);
}

// "PLAYERSPRITES": 1 player, 2 sprite, through the setter.
void HandlePlayerSprites(const PacketFields& fields) {
  const int32_t n = fields.Long(1);
  SetPlayerSprite(n, fields.Long(2));
}

// "changedir": 1 direction, 2 player (the reverse of "playerdir"); no range
// test and the step under way goes on.
void HandleChangeDir(const PacketFields& fields) {
  const uint8_t dir = fields.Byte(1);
  Players[fields.Long(2)].Direction = dir;
}
