// The player accessors: an index check and a field access, nothing more;
// they are called many times a frame.
#include "engine/modTypes.h"

namespace {

// A byte field takes 0..255; anything else is an overflow of the caller.
uint8_t ByteValue(int32_t value) {
  // The check has to come before the cast, which would wrap silently: 256 would be stored as 0 and
  // -1 as 255. Here 255 passes and 256 raises the overflow error.
  if (value < 0 || value > 255) platform::Raise(platform::ErrOverflow);
  return static_cast<uint8_t>(value);
}

}  // namespace

std::string GetPlayerName(int32_t n) {
  // An index outside 1..MaxPlayers gives an empty name without touching the table. While
  // MaxPlayers is still 0, that holds for any index.
  if (n < 1 || n > MaxPlayers) return std::string();
  // Blanks are trimmed on the way out; SetPlayerName does no trimming of its own.
  return platform::Trim(Players[n].Name);
}
void SetPlayerName(int32_t n, std::string_view name) { Players[n].Name = name; }

std::string GetPlayerGuild(int32_t n) { return platform::Trim(Players[n].Guild); }
void SetPlayerGuild(int32_t n, std::string_view guild) { Players[n].Guild = std::string(guild); }

uint8_t GetPlayerGuildRank(int32_t n) { return Players[n].GuildRank; }
void SetPlayerGuildRank(int32_t n, int32_t rank) {
  PlayerRecord& p = Players[n];
  // ByteValue runs before the store, so a rank that raises leaves the old rank in the record. The
  // access level, PK status, tile and direction setters behave the same way.
  p.GuildRank = ByteValue(rank);
}

void SetPlayerClass(int32_t n, int32_t classNum) { Players[n].Class = classNum; }

int32_t GetPlayerSprite(int32_t n) { return Players[n].Sprite; }
void SetPlayerSprite(int32_t n, int32_t sprite) { Players[n].Sprite = sprite; }

int32_t GetPlayerLargeSprite(int32_t n) { return Players[n].LargeSprite; }
void SetPlayerLargeSprite(int32_t n, int32_t sprite) { Players[n].LargeSprite = sprite; }

void SetPlayerLevel(int32_t n, int32_t level) { Players[n].Level = level; }

uint8_t GetPlayerAccessLevel(int32_t n) { return Players[n].AccessLevel; }
void SetPlayerAccessLevel(int32_t n, int32_t access) {
  PlayerRecord& p = Players[n];
  p.AccessLevel = ByteValue(access);
}

uint8_t GetPlayerPkStatus(int32_t n) { return Players[n].PkStatus; }
void SetPlayerPkStatus(int32_t n, int32_t pk) {
  PlayerRecord& p = Players[n];
  p.PkStatus = ByteValue(pk);
}

int32_t GetPlayerHP(int32_t n) { return Players[n].Hp; }
void SetPlayerHP(int32_t n, int32_t hp) {
  PlayerRecord& p = Players[n];
  // The value is stored first and then cut to the maximum: with MaxHp 80, 100 becomes 80. There is
  // no lower limit, so -5 stays -5. The maximum must be in the record beforehand, because a
  // cleared record has MaxHp 0 and turns any positive value into 0.
  p.Hp = hp;
  if (p.Hp > GetPlayerMaxHP(n)) p.Hp = GetPlayerMaxHP(n);
}

int32_t GetPlayerMP(int32_t n) { return Players[n].Mp; }
void SetPlayerMP(int32_t n, int32_t mp) {
  PlayerRecord& p = Players[n];
  p.Mp = mp;
  // Same upper limit as for HP, taken from MaxMp, which must likewise be set first.
  if (p.Mp > GetPlayerMaxMP(n)) p.Mp = GetPlayerMaxMP(n);
}

int32_t GetPlayerMaxHP(int32_t n) { return Players[n].MaxHp; }
int32_t GetPlayerMaxMP(int32_t n) { return Players[n].MaxMp; }
int32_t GetPlayerStatPoints(int32_t n) { return Players[n].StatPoints; }

int32_t GetPlayerMap(int32_t n) {
  // Only indexes below 1 are answered here, with the same 0 that a cleared record holds; a high
  // index still goes to the table.
  if (n < 1) return 0;
  return Players[n].Map;
}
void SetPlayerMap(int32_t n, int32_t mapNum) { Players[n].Map = mapNum; }

int32_t GetPlayerTileX(int32_t n) { return Players[n].TileX; }
void SetPlayerTileX(int32_t n, int32_t x) {
  PlayerRecord& p = Players[n];
  // The limit is that of a byte, not of the map: column 200 is accepted even when MaxMapX is 30.
  // Callers must compare with the map bounds themselves.
  p.TileX = ByteValue(x);
}

int32_t GetPlayerTileY(int32_t n) { return Players[n].TileY; }
void SetPlayerTileY(int32_t n, int32_t y) {
  PlayerRecord& p = Players[n];
  p.TileY = ByteValue(y);
}

uint8_t GetPlayerDirection(int32_t n) { return Players[n].Direction; }
void SetPlayerDirection(int32_t n, int32_t dir) {
  PlayerRecord& p = Players[n];
  p.Direction = ByteValue(dir);
}

// Item number, amount and durability are separate fields of one slot, and each setter changes just
// its own. Putting another item in a slot therefore takes all three setters, or the old amount and
// durability remain.
int32_t GetPlayerInventoryItem(int32_t n, int32_t slot) { return Players[n].Inv[slot].ItemNum; }
void SetPlayerInventoryItem(int32_t n, int32_t slot, int32_t itemNum) { Players[n].Inv[slot].ItemNum = itemNum; }

int32_t GetPlayerInventoryAmount(int32_t n, int32_t slot) { return Players[n].Inv[slot].Amount; }
void SetPlayerInventoryAmount(int32_t n, int32_t slot, int32_t amount) { Players[n].Inv[slot].Amount = amount; }

int32_t GetPlayerInventoryDurability(int32_t n, int32_t slot) { return Players[n].Inv[slot].Durability; }
void SetPlayerInventoryDurability(int32_t n, int32_t slot, int32_t durability) {
  Players[n].Inv[slot].Durability = durability;
}

int32_t GetPlayerWornArmorSlot(int32_t n) { return Players[n].WornArmorSlot; }
// The worn slot numbers are stored without a range check; ClearPlayerRecord resets them to 0.
void SetPlayerWornArmorSlot(int32_t n, int32_t slot) { Players[n].WornArmorSlot = slot; }
int32_t GetPlayerWornWeaponSlot(int32_t n) { return Players[n].WornWeaponSlot; }
void SetPlayerWornWeaponSlot(int32_t n, int32_t slot) { Players[n].WornWeaponSlot = slot; }
int32_t GetPlayerWornHelmetSlot(int32_t n) { return Players[n].WornHelmetSlot; }
void SetPlayerWornHelmetSlot(int32_t n, int32_t slot) { Players[n].WornHelmetSlot = slot; }
int32_t GetPlayerWornShieldSlot(int32_t n) { return Players[n].WornShieldSlot; }
void SetPlayerWornShieldSlot(int32_t n, int32_t slot) { Players[n].WornShieldSlot = slot; }
