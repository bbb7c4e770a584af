/*
 * Owns the tables and globals that the client's modules share, and sizes them from the limits it
 * is given. SizeGameTables drives the work: it takes over the limits, re-creates the tables under
 * one memory budget, gives each map its tile grid, and then clears the records. The clearing
 * functions reset records in place and need tables that are already sized. Two small lists
 * remember which maps have had a transfer noted and which are marked not current; each sizing
 * empties both.
 */
#include "engine/modTypes.h"

#include <algorithm>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/frame_marks.h"
#include "platform/memory.h"
#include "platform/text.h"

using platform::Raise;
using platform::VbArray;
using platform::VbArray2;

// --- Limits and derived sizes ----------------------------------------------

std::string GameName;
// The limits stay 0 until SizeGameTables sets them, so loops from 1 to a limit do nothing before
// then.
int32_t MaxPlayers = 0;
int32_t MaxItems = 0;
int32_t MaxNpcs = 0;
int32_t MaxShops = 0;
int32_t MaxSpells = 0;
int32_t MaxMaps = 0;
int32_t MaxMapItems = 0;
int32_t MaxMapX = 0;
int32_t MaxMapY = 0;
int32_t MaxEmoticons = 0;
int32_t MaxLevel = 0;
int32_t MaxQuests = 0;
int32_t MaxCrafts = 0;

int32_t MapTileCount = 0;
int32_t ScreenTextLineCount = 0;
uint8_t MaxClassIndex = 0;
int32_t WeatherDropCapacity = 0;

// --- Tables ------------------------------------------------------------------

VbArray<PlayerRecord> Players;
VbArray<SpeechBubbleRecord> SpeechBubbles;
VbArray<MapRecord> Maps;
VbArray2<uint8_t> TileOpenFlags;
VbArray<ItemRecord> Items;
VbArray<NpcRecord> Npcs;
VbArray<ShopRecord> Shops;
VbArray<SpellRecord> Spells;
VbArray<QuestRecord> Quests;
VbArray<CraftRecord> Crafts;
VbArray<ClassRecord> Classes;
VbArray<MapItemRecord> MapItems;
VbArray<MapItemRecord> PendingMapItems;
// Tables built with bounds here have a fixed size, and SizeGameTables leaves them alone.
VbArray<MapNpcRecord> MapNpcs(1, MapNpcSlots);
VbArray<MapNpcRecord> PendingMapNpcs(1, MapNpcSlots);
VbArray<EmoticonRecord> Emoticons;
VbArray<ArrowRecord> ArrowKinds(1, ArrowKindCount);
VbArray<TradeTabRecord> TradeTabs(1, TradeTabCount);
VbArray<InvSlotRecord> BankSlots(1, BankSlotCount);
VbArray<TradeSlotRecord> MyTradeOffers(1, TradeLineCount);
VbArray<TradeSlotRecord> PartnerTradeOffers(1, TradeLineCount);
VbArray<ScreenTextRecord> ScreenTextsLeft;
VbArray<ScreenTextRecord> ScreenTextsRight;
VbArray<WeatherDropRecord> RainDrops;
VbArray<WeatherDropRecord> SnowDrops;

// --- Shared globals ------------------------------------------------------------

int32_t LocalPlayerIndex = 0;
bool SessionActive = false;
bool MapLoading = false;
bool ControlsFrozen = false;
bool KeyUpHeld = false;
bool KeyDownHeld = false;
bool KeyLeftHeld = false;
bool KeyRightHeld = false;
bool KeyShiftHeld = false;
bool KeyCtrlHeld = false;
int32_t SelectedInvSlot = 0;
bool QuestAccepted = false;
int32_t CurrentTransferMap = 0;
int32_t NightMode = 0;
int32_t CurrentWeather = 0;
int32_t WeatherIntensity = 0;
int32_t ViewOriginX = 0;
int32_t ViewOriginY = 0;
int32_t ViewScrollX = 0;
int32_t ViewScrollY = 0;
int32_t LocalScreenX = 0;
int32_t LocalScreenY = 0;
int32_t ViewMarginX = 0;
int32_t ViewMarginY = 0;
uint8_t TileAnimPhase = 0;
TickCount TileAnimTick = 0;
int32_t DealtDamage = 0;
TickCount DealtDamageTick = 0;
int32_t DealtDamageRise = 0;
int32_t DamageTargetNpc = 0;
int32_t TakenDamage = 0;
TickCount TakenDamageTick = 0;
int32_t TakenDamageRise = 0;
int32_t LastClickedTileX = 0;
int32_t LastClickedTileY = 0;
std::string ChatLineText;
std::string ThemeFolder;
int32_t CurrentShop = 0;
int32_t CurrentCraft = 0;
int32_t WarpOriginMap = 0;
int32_t QuestMinutesLeft = 0;
int32_t QuestSecondsLeft = 0;
int32_t FrameRate = 0;

uint8_t TallSpriteSetting = 0;
uint8_t SpriteHeightFactor = 0;
uint8_t NpcSpriteExtraHeight = 0;
int32_t NameColourLevel1 = 0;
int32_t NameColourLevel2 = 0;
int32_t NameColourLevel3 = 0;
int32_t NameColourLevel4 = 0;

VbArray<uint8_t> MapNpcStepFrames(1, MapNpcSlots);

const std::string& AccessLevelLegend(int32_t level) {
  // The function returns a reference, so the empty text for an unknown level must outlive the
  // call.
  static const std::string none;
  switch (level) {
    case AccessPlayer: return "0 : Joueur - Compte normal [+0]"_cp;
    case AccessModerator: return "1 : Modérateur - Compte supérieur [+1]"_cp;
    case AccessMapper: return "2 : Mappeur - Compte supérieur [+2]"_cp;
    case AccessDeveloper: return "3 : Développeur - Compte supérieur [+3]"_cp;
    case AccessAdmin: return "4 : Administrateur - Compte supérieur [+4]"_cp;
    case AccessHeadAdmin: return "5 : Administrateur en chef - Compte supérieur [+5]"_cp;
    default: return none;
  }
}

// --- Sizing ----------------------------------------------------------------------

namespace {

constexpr uint64_t kTooBig = std::numeric_limits<uint64_t>::max();

uint64_t MulSaturating(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  // A wrapped product would look small and slip under the ceiling: 2^40 times 2^30 would come out
  // as 0. Holding the result at the largest value keeps it recognisable as too big.
  if (__builtin_mul_overflow(a, b, &r)) return kTooBig;
  return r;
}

uint64_t AddSaturating(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return kTooBig;
  return r;
}

// Element count of the bounds lo..hi; an upper bound below the lower one is a
// subscript error, as re-creating such a table is in the client's run time.
uint64_t CountOf(int32_t lo, int32_t hi) {
  // With a lower bound of 1, a limit of 0 is already refused, whereas bounds 0..0 are valid and
  // count one element.
  if (hi < lo) Raise(platform::ErrSubscript);
  // Widened before subtracting, since 0..2147483647 has 2147483648 elements, one more than int32_t
  // can hold.
  return static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
}

// Keeps the running total of what this sizing allocates and refuses, before
// allocating, anything that would pass the ceiling.
class SizingBudget {
 public:
  void Reserve(uint64_t bytes) {
    // The total only grows: memory given back by the tables being replaced is not deducted.
    used_ = AddSaturating(used_, bytes);
    if (used_ > TableMemoryCeiling) Raise(platform::ErrOutOfMemory);
  }

 private:
  uint64_t used_ = 0;
};

// Runs an allocation and turns its failure into error 7.
template <class F>
void Allocating(F&& allocate) {
  // bad_alloc means that memory ran out, length_error that a container cannot hold so many
  // elements. Both become the same error; other exceptions pass through unchanged.
  try {
    allocate();
  } catch (const std::bad_alloc&) {
    Raise(platform::ErrOutOfMemory);
  } catch (const std::length_error&) {
    Raise(platform::ErrOutOfMemory);
  }
}

template <class T>
void Recreate(VbArray<T>& table, int32_t lo, int32_t hi, SizingBudget& budget) {
  // Reserving comes first, so a refused table is not touched. sizeof(T) covers the records alone,
  // not the text or grids they own; the tile grids are therefore reserved separately.
  budget.Reserve(MulSaturating(CountOf(lo, hi), sizeof(T)));
  Allocating([&] { table.ReDim(lo, hi); });
}

// A grid as large as a map's tiles goes back to the system page by page
// right after it is made, when its elements start as zero bytes: a map that
// is never filled (most of those "maxinfo" announces, until the player goes
// there) then costs no resident memory, and its tiles read as empty until
// they are written.
constexpr size_t kZeroPagesFrom = size_t{1} << 20;

template <class T>
void Recreate(VbArray2<T>& table, int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
  // This overload takes no budget: the caller must have reserved the grid's bytes already.
  Allocating([&] { table.ReDim(lo1, hi1, lo2, hi2); });
  const size_t bytes = table.Count() * sizeof(T);
  // Both conditions matter. Grids under 1048576 bytes are left as they are, and a type whose fresh
  // elements are not all zero bytes would lose its starting values if its pages were dropped.
  if (bytes >= kZeroPagesFrom && platform::ValueInitIsZeroBytes<T>()) {
    platform::ReleaseZeroPages(&table(lo1, lo2), bytes);
  }
}

}  // namespace

void SizeScreenTextLists(int32_t lineCount) {
  // Called only for its check: a line count below 1 raises before either list has changed.
  CountOf(1, lineCount);
  Allocating([&] {
    ScreenTextsLeft.ReDim(1, lineCount);
    ScreenTextsRight.ReDim(1, lineCount);
  });
  // Set once both lists exist, because ClearPlayerRecord walks them up to this count.
  ScreenTextLineCount = lineCount;
  // Every line shown goes: the next frame shows it, even on a still scene.
  MarkScene(SceneChange::World);
}

namespace {
uint64_t mapSizeChanges = 0;
}  // namespace

uint64_t MapSizeChanges() { return mapSizeChanges; }

namespace {
// Maps whose transfer began after the last sizing.
std::vector<int32_t>& TransferredMaps() {
  static std::vector<int32_t> maps;
  return maps;
}
}  // namespace

void NoteMapTransfer(int32_t n) {
  std::vector<int32_t>& maps = TransferredMaps();
  // A map is listed once, however many transfers are noted for it.
  if (std::find(maps.begin(), maps.end(), n) == maps.end()) maps.push_back(n);
}

bool MapTransferNoted(int32_t n) {
  const std::vector<int32_t>& maps = TransferredMaps();
  return std::find(maps.begin(), maps.end(), n) != maps.end();
}

namespace {
std::set<int32_t>& NotCurrentMaps() {
  static std::set<int32_t> maps;
  return maps;
}
}  // namespace

void SetMapNotCurrent(int32_t n, bool notCurrent) {
  if (notCurrent) {
    // Marking a map twice, or unmarking one that was never marked, changes nothing.
    NotCurrentMaps().insert(n);
  } else {
    NotCurrentMaps().erase(n);
  }
}

bool MapNotCurrent(int32_t n) { return NotCurrentMaps().count(n) != 0; }

void SizeGameTables(const GameLimits& limits) {
  // The maps are about to be re-created: a transfer begun before belongs
  // to tables that no longer exist.
  TransferredMaps().clear();
  NotCurrentMaps().clear();
  GameName = platform::Trim(limits.GameName);
  MaxPlayers = limits.MaxPlayers;
  MaxItems = limits.MaxItems;
  MaxNpcs = limits.MaxNpcs;
  MaxShops = limits.MaxShops;
  MaxSpells = limits.MaxSpells;
  MaxMaps = limits.MaxMaps;
  MaxMapItems = limits.MaxMapItems;
  // Compared before the old bounds are overwritten. A change of one or both sides counts once, and
  // a sizing with the same bounds does not count, although it re-creates the grids too.
  if (MaxMapX != limits.MaxMapX || MaxMapY != limits.MaxMapY) ++mapSizeChanges;
  MaxMapX = limits.MaxMapX;
  MaxMapY = limits.MaxMapY;
  MaxEmoticons = limits.MaxEmoticons;
  MaxLevel = limits.MaxLevel;
  MaxQuests = limits.MaxQuests;
  MaxCrafts = limits.MaxCrafts;

  // One budget serves the whole sizing, so the ceiling applies to the sum of the tables and not to
  // each one.
  SizingBudget budget;
  Recreate(Quests, 1, MaxQuests, budget);
  Recreate(Maps, 1, MaxMaps, budget);
  Recreate(Players, 1, MaxPlayers, budget);
  Recreate(Items, 1, MaxItems, budget);
  Recreate(Npcs, 1, MaxNpcs, budget);
  Recreate(MapItems, 1, MaxMapItems, budget);
  Recreate(Shops, 1, MaxShops, budget);
  Recreate(Spells, 1, MaxSpells, budget);
  Recreate(SpeechBubbles, 1, MaxPlayers, budget);
  Recreate(PendingMapItems, 1, MaxMapItems, budget);
  Recreate(Crafts, 1, MaxCrafts, budget);

  // Every map gets the same grid: check the whole of it before the first one
  // is allocated, so absurd bounds fail at once instead of after gigabytes.
  const uint64_t columns = CountOf(0, MaxMapX);
  const uint64_t rows = CountOf(0, MaxMapY);
  // The limits are highest indexes, so each side has one tile more: MaxMapX 19 and MaxMapY 14 give
  // 20 columns, 15 rows and 300 tiles.
  const uint64_t tilesPerMap = MulSaturating(columns, rows);
  // The sides are tested apart from the product, since a long, narrow strip can have few tiles and
  // still be too long.
  if (columns > static_cast<uint64_t>(MaxMapSideTiles) || rows > static_cast<uint64_t>(MaxMapSideTiles) ||
      tilesPerMap > static_cast<uint64_t>(MaxMapTiles)) {
    Raise(platform::ErrOutOfMemory);
  }
  // Reserves the grids of all maps at once, as the loop below uses the overload without a budget.
  budget.Reserve(MulSaturating(MulSaturating(tilesPerMap, sizeof(TileRecord)), static_cast<uint64_t>(MaxMaps)));
  for (int32_t i = 1; i <= MaxMaps; ++i) Recreate(Maps[i].Tiles, 0, MaxMapX, 0, MaxMapY);

  // The flags take one byte per tile, so the tile count is also the byte count.
  budget.Reserve(tilesPerMap);
  Recreate(TileOpenFlags, 0, MaxMapX, 0, MaxMapY);
  // Emoticons count from 0, so this table has MaxEmoticons + 1 entries.
  Recreate(Emoticons, 0, MaxEmoticons, budget);

  int32_t product = 0;
  // Multiplies the two upper bounds themselves, so 19 and 14 give 266. A product beyond int32_t
  // raises an overflow instead of being stored wrapped.
  if (__builtin_mul_overflow(MaxMapX, MaxMapY, &product)) Raise(platform::ErrOverflow);
  MapTileCount = product;

  // Must precede the clearing of the players below, which also writes to these lists.
  SizeScreenTextLists(ScreenTextLinesAfterSizing);

  // The cells take memory only as spells use them: nothing to reserve.
  CountOf(1, MapTileCount);
  // A map bound of 0 makes MapTileCount 0, which the check above refuses before any player's cells
  // are sized.
  for (int32_t i = 1; i <= MaxPlayers; ++i) Players[i].SpellAnimCells.ReDim(1, MapTileCount);

  for (int32_t i = 0; i <= MaxEmoticons; ++i) {
    Emoticons[i].Picture = 0;
    Emoticons[i].Command.clear();
  }
  ClearTileOpenFlags();
  // Comes last because each call empties the spell cells, which need their bounds by then.
  for (int32_t i = 1; i <= MaxPlayers; ++i) ClearPlayerRecord(i);
}

// --- Clearing --------------------------------------------------------------------

void ClearTileOpenFlags() {
  // Uses the table's own bounds, so the loop fits the grid as it stands, whatever the limits say.
  for (int32_t x = TileOpenFlags.LBound1(); x <= TileOpenFlags.UBound1(); ++x) {
    for (int32_t y = TileOpenFlags.LBound2(); y <= TileOpenFlags.UBound2(); ++y) {
      TileOpenFlags(x, y) = 0;
    }
  }
}

void ClearPlayerRecord(int32_t n) {
  PlayerRecord& p = Players[n];
  p.Name = "";
  p.Guild.clear();
  p.GuildRank = 0;
  p.Class = 0;
  p.Level = 0;
  p.Sprite = 0;
  p.AccessLevel = 0;
  p.PkStatus = 0;
  p.Hp = 0;
  p.Mp = 0;
  p.CurrentQuest = 0;

  QuestProgressRecord& q = p.QuestProgress;
  q.Value1 = 0;
  q.Value2 = 0;
  q.Value3 = 0;
  q.ValueText.clear();
  for (QuestStepRecord& step : q.Steps) {
    step.Value1 = 0;
    step.KillCount = 0;
    step.Value3 = 0;
    step.Text.clear();
  }

  // Assigning a fresh record resets every field of the slot, including any added later.
  for (InvSlotRecord& slot : p.Inv) slot = InvSlotRecord{};
  p.WornArmorSlot = 0;
  p.WornWeaponSlot = 0;
  p.WornHelmetSlot = 0;
  p.WornShieldSlot = 0;

  p.Map = 0;
  p.TileX = 0;
  p.TileY = 0;
  p.Direction = 0;
  p.MaxHp = 0;
  p.MaxMp = 0;
  p.XOffset = 0;
  p.YOffset = 0;
  p.Moving = 0;
  p.Attacking = 0;
  p.AttackTimer = 0;
  p.PickUpTick = 0;
  p.CastFreeze = 0;
  // Emoticon 0 is a valid entry of the table, so -1 has to stand for none.
  p.EmoticonNum = -1;
  p.EmoticonTick = 0;
  p.EmoticonFrame = 0;
  p.SpellAnimCells.EmptyAll();
  p.SpellAnimRunning = 0;
  p.ActiveSpell = 0;

  // These two lists are shared, not kept per player, so clearing any player resets the texts for
  // the whole screen. Each line gets a different, rising start tick: three lines get 1, 2 and 3.
  for (int32_t j = 1; j <= ScreenTextLineCount; ++j) {
    ScreenTextsLeft[j].Active = 1;
    ScreenTextsLeft[j].StartTick = j;
    ScreenTextsRight[j].Active = 1;
    ScreenTextsRight[j].StartTick = j;
  }
  p.CurrentQuest = 0;
  // Also shared: clearing any player moves the selection back to the first slot.
  SelectedInvSlot = 1;
}

void ClearQuestProgress() {
  // Works on the local player alone, so LocalPlayerIndex must be set first; it starts at 0, while
  // the table starts at 1.
  PlayerRecord& p = Players[LocalPlayerIndex];
  p.CurrentQuest = 0;
  p.QuestProgress.Value1 = 0;
  p.QuestProgress.Value2 = 0;
  p.QuestProgress.Value3 = 0;
  p.QuestProgress.ValueText.clear();
  QuestAccepted = false;
  for (QuestStepRecord& step : p.QuestProgress.Steps) {
    step.Value1 = 0;
    step.KillCount = 0;
    step.Value3 = 0;
    // ClearPlayerRecord leaves this text empty instead, so code that reads it meets both "" and
    // "0" for a step without content.
    step.Text.assign(1, '0');  // the text of a zero
  }
}

void ClearCraftRecords() {
  for (int32_t i = 1; i <= MaxCrafts; ++i) ClearCraftRecord(i);
}

void ClearCraftRecord(int32_t n) {
  CraftRecord& c = Crafts[n];
  c.Name = "";
  c.LevelRequired = 0;
  c.ResultItem = 0;
  c.ResultQuantity = 0;
  c.Description.clear();
  c.IngredientCount = 0;
  c.ShownInShop = 0;
  c.OnlyMap = 0;
  // The loops run over the whole arrays, not just the first IngredientCount entries, so nothing of
  // an earlier recipe remains. The references make them write to the record itself.
  for (int32_t& item : c.IngredientItem) item = 0;
  for (int32_t& quantity : c.IngredientQuantity) quantity = 0;
}
