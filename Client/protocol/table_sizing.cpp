#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/forms.h"
#include "protocol/packet_handlers.h"

// "maxinfo": 1 game name, then MaxPlayers, MaxItems, MaxNpcs, MaxShops,
// MaxSpells, MaxMaps, MaxMapItems, MaxMapX, MaxMapY, MaxEmoticons, MaxLevel,
// MaxQuests, MaxCrafts. Each value is stored as soon as it is read, so a
// packet cut short leaves the ones before the gap stored. The sizing refuses
// bounds that are upside down or too large for memory with a run-time error
// before it allocates, which ends in the dispatcher's error report.
void HandleMaxInfo(const PacketFields& fields) {
  GameName = fields.Trimmed(1);
  MaxPlayers = fields.Long(2);
  MaxItems = fields.Long(3);
  MaxNpcs = fields.Long(4);
  MaxShops = fields.Long(5);
  MaxSpells = fields.Long(6);
  MaxMaps = fields.Long(7);
  MaxMapItems = fields.Long(8);
  MaxMapX = fields.Long(9);
  MaxMapY = fields.Long(10);
  MaxEmoticons = fields.Long(11);
  MaxLevel = fields.Long(12);
  MaxQuests = fields.Long(13);
  MaxCrafts = fields.Long(14);

  GameLimits limits;
  limits.GameName = GameName;
  limits.MaxPlayers = MaxPlayers;
  limits.MaxItems = MaxItems;
  limits.MaxNpcs = MaxNpcs;
  limits.MaxShops = MaxShops;
  limits.MaxSpells = MaxSpells;
  limits.MaxMaps = MaxMaps;
  limits.MaxMapItems = MaxMapItems;
  limits.MaxMapX = MaxMapX;
  limits.MaxMapY = MaxMapY;
  limits.MaxEmoticons = MaxEmoticons;
  limits.MaxLevel = MaxLevel;
  limits.MaxQuests = MaxQuests;
  limits.MaxCrafts = MaxCrafts;
  SizeGameTables(limits);

  // Lets window messages run before each map: packets behind this one may
  // be handled in between, with every table already sized.
  LoadAllMapsFromCache();

  platform::SetAppTitle(GameName);
}
