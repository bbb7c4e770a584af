// The client's copy of the game world: record types, enumerations, limits and
// the global tables every subsystem reads and writes directly, with the
// procedures that size and empty them and the player accessors.
//
// Everything here lives in the global namespace under the names the rest of
// the client uses (`Players`, `Maps`, `MaxPlayers`, `GetPlayerName`, ...).
// Game text is Windows-1252 bytes in std::string. The client is
// single-threaded: nothing here is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/vbruntime.h"

// ---------------------------------------------------------------------------
// Building blocks
// ---------------------------------------------------------------------------

// A fixed-width text field: always exactly N characters. Storing a shorter
// value pads it with spaces on the right, a longer one is cut. A record that
// has never been written holds N characters of code 0 (and so does the map
// cache file for it). Reading stops at the first code 0, so a field that was
// never written reads as empty text, on screen and in packets; Data() keeps
// all N characters for the file formats.
template <std::size_t N>
class FixedString {
 public:
  static constexpr std::size_t Width = N;

  FixedString() { chars_.fill('\0'); }
  explicit FixedString(std::string_view s) { Assign(s); }
  FixedString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) {
    const std::size_t n = s.size() < N ? s.size() : N;
    if (n > 0) std::memcpy(chars_.data(), s.data(), n);
    for (std::size_t i = n; i < N; ++i) chars_[i] = ' ';
  }

  std::string_view View() const {
    const void* zero = std::memchr(chars_.data(), '\0', N);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - chars_.data()) : N;
    return std::string_view(chars_.data(), n);
  }
  operator std::string_view() const { return View(); }
  std::string Str() const { return std::string(View()); }
  const char* Data() const { return chars_.data(); }
  char* Data() { return chars_.data(); }

  bool operator==(const FixedString& other) const = default;
  friend bool operator==(const FixedString& a, std::string_view b) { return a.View() == b; }

 private:
  std::array<char, N> chars_;
};

// A fixed-size array inside a record, indexed Lo..Hi as the client numbers it
// (inventory 1..24, spell slots 1..40, ...). An index outside raises error 9.
template <class T, int32_t Lo, int32_t Hi>
class BoundedArray {
  static_assert(Hi >= Lo, "a record array holds at least one element");

 public:
  static constexpr int32_t LBound() { return Lo; }
  static constexpr int32_t UBound() { return Hi; }
  static constexpr std::size_t Count() { return static_cast<std::size_t>(Hi - Lo + 1); }
  static constexpr bool InRange(int64_t i) { return i >= Lo && i <= Hi; }

  T& operator[](int64_t i) {
    if (!InRange(i)) platform::Raise(platform::ErrSubscript);
    return items_[static_cast<std::size_t>(i - Lo)];
  }
  const T& operator[](int64_t i) const {
    if (!InRange(i)) platform::Raise(platform::ErrSubscript);
    return items_[static_cast<std::size_t>(i - Lo)];
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::array<T, static_cast<std::size_t>(Hi - Lo + 1)> items_{};
};

// Sizes of the record arrays and of the tables that "maxinfo" does not size.
inline constexpr int32_t InventorySlots = 24;
inline constexpr int32_t SpellSlots = 40;
inline constexpr int32_t PlayerArrowSlots = 100;
inline constexpr int32_t QuestStepCount = 15;
inline constexpr int32_t QuestValueCount = 7;
inline constexpr int32_t NpcDropCount = 10;
inline constexpr int32_t CraftIngredientSlots = 10;
inline constexpr int32_t MapNpcSlots = 15;
inline constexpr int32_t MapNpcSpawnBytes = 24;
inline constexpr int32_t ArrowKindCount = 100;
inline constexpr int32_t TradeTabCount = 6;
inline constexpr int32_t TradeTabOffers = 66;
inline constexpr int32_t BankSlotCount = 30;
inline constexpr int32_t TradeLineCount = 8;
inline constexpr int32_t ScreenTextLinesAfterSizing = 6;

// Flags stored as 16-bit integers use -1 for true.
inline constexpr int16_t FlagTrue = -1;
inline constexpr int16_t FlagFalse = 0;

// Tick counts (platform::GetTickCount) are kept 64 bits wide in memory so
// that "start + duration" comparisons never wrap; they never reach a file or
// a packet.
using TickCount = int64_t;

// ---------------------------------------------------------------------------
// Enumerations (values as the code tests them)
// ---------------------------------------------------------------------------

enum TileAttribute : uint8_t {
  TileNone = 0,
  TileBlocked = 1,
  TileWarp = 2,
  TileDoor = 5,
  TileClassGate = 10,
  TileSpriteDecor = 13,
  TileSign = 14,
  TileDoorAlt = 15,
  TileChest = 22,
  TileCodeDoor = 23,
  TileNoMount = 24,
  TileLevelGate = 25,
  TileCoverArea = 26,
  TileGuildGate = 27,
  TileCoverAreaBlocked = 28,
};

enum Direction : uint8_t { DirUp = 0, DirDown = 1, DirLeft = 2, DirRight = 3 };

enum AccessLevel : uint8_t {
  AccessPlayer = 0,
  AccessModerator = 1,
  AccessMapper = 2,
  AccessDeveloper = 3,
  AccessAdmin = 4,
  AccessHeadAdmin = 5,
};

// The administration panel's legend line of an access level 0..5 (Windows-1252);
// any other value gives an empty text.
const std::string& AccessLevelLegend(int32_t level);

enum ItemType : uint8_t { ItemCurrency = 12, ItemSpellScroll = 13, ItemSpeed = 14 };

enum MoveMode : uint8_t { MoveNone = 0, MoveWalk = 1, MoveRun = 2 };

enum NpcBehaviour : uint8_t {
  NpcAttackOnSight = 0,
  NpcAttackWhenAttacked = 1,
  NpcFriendly = 2,
  NpcShopkeeper = 3,
  NpcGuard = 4,
  NpcQuestGiver = 5,
  NpcScripted = 6,
};

enum NpcSpawnPeriod : int32_t { SpawnAlways = 0, SpawnDay = 1, SpawnNight = 2 };

enum WeatherKind : int32_t { WeatherNone = 0, WeatherRain = 1, WeatherSnow = 2, WeatherStorm = 3 };

enum MenuAction : int32_t {
  MenuNewAccount = 0,
  MenuLogin = 2,
  MenuAskClasses = 4,
  MenuNewCharacter = 5,
  MenuDeleteCharacter = 6,
  MenuUseCharacter = 7,
};

// Indexes of the classic 16-colour palette used for chat and screen texts.
enum ChatColour : int32_t {
  ColourBlack = 0,
  ColourBlue = 1,
  ColourGreen = 2,
  ColourCyan = 3,
  ColourRed = 4,
  ColourMagenta = 5,
  ColourBrown = 6,  // notices
  ColourWhite = 7,
  ColourGrey = 8,
  ColourBrightBlue = 9,
  ColourBrightGreen = 10,  // weather notices
  ColourBrightCyan = 11,
  ColourBrightRed = 12,    // refusals and errors
  ColourPink = 13,         // the frame rate
  ColourYellow = 14,       // success
  ColourBrightWhite = 15,  // neutral information and usage lines
};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct InvSlotRecord {
  int32_t ItemNum = 0;  // 0 = empty
  int32_t Amount = 0;
  int32_t Durability = 0;
};

struct QuestStepRecord {
  int32_t Value1 = 0;
  int32_t KillCount = 0;
  int32_t Value3 = 0;
  std::string Text;
};

struct QuestProgressRecord {
  int32_t Reserved = 0;  // neither set nor read by the client
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  int32_t Value3 = 0;
  std::string ValueText;
  BoundedArray<QuestStepRecord, 1, QuestStepCount> Steps;
};

struct AnimCellRecord {
  uint8_t Active = 0;
  TickCount FrameTick = 0;
  int32_t Frame = 0;
  int32_t Loops = 0;
  int32_t Target = 0;
  int32_t TargetKind = 0;  // 0 = Target is a player, else a map NPC slot
};

struct ArrowFlightRecord {
  uint8_t Active = 0;
  int32_t Kind = 0;
  int32_t Picture = 0;
  TickCount MoveTick = 0;
  int32_t TravelX = 0;
  int32_t TravelY = 0;
  int32_t StartX = 0;
  int32_t StartY = 0;
  uint8_t Heading = 0;  // 0 down, 1 up, 2 right, 3 left
};

struct ArrowRecord {
  std::string Name;
  int32_t Picture = 0;
  uint8_t Range = 0;
};

struct PlayerRecord {
  FixedString<20> Name;
  std::string Guild;
  uint8_t GuildRank = 0;
  int32_t Class = 0;
  int32_t Sprite = 0;
  int32_t LargeSprite = 0;
  int32_t Level = 0;
  uint8_t AccessLevel = 0;
  uint8_t PkStatus = 0;
  int32_t Hp = 0;
  int32_t Mp = 0;
  int32_t StatPoints = 0;
  int32_t WornArmorSlot = 0;
  int32_t WornWeaponSlot = 0;
  int32_t WornHelmetSlot = 0;
  int32_t WornShieldSlot = 0;
  BoundedArray<InvSlotRecord, 1, InventorySlots> Inv;
  BoundedArray<int32_t, 1, SpellSlots> Spells;
  int32_t Map = 0;
  uint8_t TileX = 0;
  uint8_t TileY = 0;
  uint8_t Direction = 0;
  int32_t MaxHp = 0;
  int32_t MaxMp = 0;
  int16_t XOffset = 0;
  int16_t YOffset = 0;
  uint8_t Moving = 0;
  uint8_t Attacking = 0;
  TickCount AttackTimer = 0;
  TickCount PickUpTick = 0;
  uint8_t CastFreeze = 0;
  int32_t ActiveSpell = 0;
  // 1..MapTileCount; only the cells reached take memory (the first free
  // one is taken each time, so few ever are).
  platform::LazyVbArray<AnimCellRecord> SpellAnimCells;
  int32_t SpellAnimRunning = 0;  // cells of SpellAnimCells that are active
  AnimCellRecord BloodAnim;
  int32_t EmoticonNum = 0;
  TickCount EmoticonTick = 0;
  int32_t EmoticonFrame = 0;
  int32_t LevelUpBob = 0;
  TickCount LevelUpTick = 0;
  BoundedArray<ArrowFlightRecord, 1, PlayerArrowSlots> Arrows;
  int32_t CurrentQuest = 0;
  QuestProgressRecord QuestProgress;
  uint8_t StepFrame = 0;
};

// The raw 24-byte spawn settings block of one spawn slot, carried as stored.
struct MapNpcSpawnRecord {
  BoundedArray<uint8_t, 0, MapNpcSpawnBytes - 1> Bytes;
};

// The texts of a tile (a sign's words, a door's code, a guild's name).
// Nearly every tile has none, so they are held out of line: a tile without
// any holds a null pointer, and one with texts a box of its three.
class TileTexts {
 public:
  TileTexts() = default;
  TileTexts(const TileTexts& other) : box_(other.box_ ? std::make_unique<Box>(*other.box_) : nullptr) {}
  TileTexts& operator=(const TileTexts& other) {
    if (this != &other) box_ = other.box_ ? std::make_unique<Box>(*other.box_) : nullptr;
    return *this;
  }
  TileTexts(TileTexts&&) noexcept = default;
  TileTexts& operator=(TileTexts&&) noexcept = default;

  // Text i (0..2); empty when the tile has none.
  const std::string& Get(int i) const { return box_ ? box_->text[i] : Empty(); }
  // Whether the tile holds a box (it may hold one of empty texts while a
  // map is read into it).
  bool Held() const { return box_ != nullptr; }
  void Set(int i, std::string_view text) {
    if (text.empty() && !box_) return;
    Mutable(i).assign(text.data(), text.size());
    DropIfEmpty();
  }
  // Text i to write into, the box made when the tile had none.
  std::string& Mutable(int i) {
    if (!box_) box_ = std::make_unique<Box>();
    return box_->text[i];
  }
  void DropIfEmpty() noexcept {
    if (box_ && box_->text[0].empty() && box_->text[1].empty() && box_->text[2].empty()) box_.reset();
  }
  void Clear() noexcept { box_.reset(); }

 private:
  struct Box {
    std::string text[3];
  };
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::unique_ptr<Box> box_;
};

// One tile. The numbers and sheets lie in the order of the map cache file,
// each run of them together; the texts are held apart.
struct TileRecord {
  int32_t Ground = 0;
  int32_t Under1 = 0;
  int32_t Under1Alt = 0;
  int32_t Under2 = 0;
  int32_t Under2Alt = 0;
  int32_t Under3 = 0;
  int32_t Under3Alt = 0;
  int32_t Over1 = 0;
  int32_t Over1Alt = 0;
  int32_t Over2 = 0;
  int32_t Over2Alt = 0;
  int32_t Over3 = 0;
  int32_t Over3Alt = 0;
  uint8_t Attribute = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  int32_t Value3 = 0;
  int32_t Light = 0;
  uint8_t GroundSheet = 0;
  uint8_t Under1Sheet = 0;
  uint8_t Under1AltSheet = 0;
  uint8_t Under2Sheet = 0;
  uint8_t Under2AltSheet = 0;
  uint8_t Under3Sheet = 0;
  uint8_t Under3AltSheet = 0;
  uint8_t Over1Sheet = 0;
  uint8_t Over1AltSheet = 0;
  uint8_t Over2Sheet = 0;
  uint8_t Over2AltSheet = 0;
  uint8_t Over3Sheet = 0;
  uint8_t Over3AltSheet = 0;
  TileTexts Texts;

  const std::string& Text1() const { return Texts.Get(0); }
  const std::string& Text2() const { return Texts.Get(1); }
  const std::string& Text3() const { return Texts.Get(2); }
};
// A map of 512 x 512 tiles holds a quarter of a million of them.
static_assert(sizeof(TileRecord) <= 96);

// One map. Field order is also the order of the map cache file.
struct MapRecord {
  FixedString<40> Name;
  int32_t VersionNumber = 0;
  uint8_t Kind = 0;
  int32_t UpMap = 0;
  int32_t DownMap = 0;
  int32_t LeftMap = 0;
  int32_t RightMap = 0;
  std::string MusicFile;
  int32_t HomeMap = 0;
  uint8_t HomeX = 0;
  uint8_t HomeY = 0;
  int32_t SpareValue = 0;
  uint8_t Sheltered = 0;
  platform::VbArray2<TileRecord> Tiles;  // (0..MaxMapX, 0..MaxMapY), column first
  BoundedArray<int32_t, 1, MapNpcSlots> SpawnNpcs;
  BoundedArray<MapNpcSpawnRecord, 1, MapNpcSlots> SpawnSettings;
};

struct ItemRecord {
  FixedString<20> Name;
  FixedString<150> Description;
  int32_t Picture = 0;
  uint8_t Type = 0;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
  int32_t Param3 = 0;
  int32_t StrengthReq = 0;
  int32_t DefenceReq = 0;
  int32_t SpeedReq = 0;
  int32_t ClassReq = 0;  // -1 = any class
  uint8_t SpareByte = 0;
  int32_t AddHp = 0;
  int32_t AddMp = 0;
  int32_t AddSp = 0;
  int32_t AddStrength = 0;
  int32_t AddDefence = 0;
  int32_t AddMagic = 0;
  int32_t AddSpeed = 0;
  int32_t AddExp = 0;
  int32_t AttackSpeed = 0;
  int32_t NameColour = 0;
};

struct NpcDropRecord {
  int32_t ItemNum = 0;
  int32_t ItemValue = 0;
  int32_t Chance = 0;
};

struct NpcRecord {
  FixedString<20> Name;
  std::string TalkText;
  int32_t Sprite = 0;
  int32_t RespawnSeconds = 0;
  uint8_t Behaviour = 0;
  uint8_t Range = 0;
  int32_t Strength = 0;
  int32_t Defence = 0;
  int32_t Speed = 0;
  int32_t Magic = 0;
  int32_t LargeSprite = 0;
  int32_t MaxHp = 0;
  int32_t ExpGiven = 0;
  int32_t SpawnPeriod = 0;
  BoundedArray<NpcDropRecord, 1, NpcDropCount> Drops;
  int32_t BehaviourNumber = 0;
  int16_t Invincible = 0;  // -1 true
  int16_t Flying = 0;      // -1 true
};

struct ShopRecord {
  FixedString<20> Name;
  FixedString<100> FarewellText;
};

struct SpellRecord {
  FixedString<20> Name;
  int32_t ClassReq = 0;
  int32_t AnimRow = 0;
  int32_t AnimInterval = 0;
  int32_t AnimFrames = 0;
};

struct QuestRecord {
  FixedString<40> Name;
  int32_t Value1 = 0;
  std::string LogText;
  std::string Text2;
  int32_t TimeLimit = 0;
  int32_t PointsGoal = 0;
  int32_t Value2 = 0;
  int32_t Value3 = 0;
  std::string Text3;
  BoundedArray<int32_t, 1, QuestValueCount> Values;
  BoundedArray<QuestStepRecord, 1, QuestStepCount> Steps;
  int32_t Value4 = 0;
};

struct CraftRecord {
  FixedString<20> Name;
  int32_t LevelRequired = 0;
  int32_t ResultItem = 0;
  uint8_t ResultQuantity = 0;
  std::string Description;
  uint8_t IngredientCount = 0;
  uint8_t ShownInShop = 0;
  int32_t OnlyMap = 0;
  BoundedArray<int32_t, 1, CraftIngredientSlots> IngredientItem;
  BoundedArray<int32_t, 1, CraftIngredientSlots> IngredientQuantity;
};

struct ClassRecord {
  FixedString<20> Name;
  int32_t MaleSprite = 0;
  int32_t FemaleSprite = 0;
  int32_t Locked = 0;  // non-zero: not offered at character creation
  int32_t Strength = 0;
  int32_t Defence = 0;
  int32_t Speed = 0;
  int32_t Magic = 0;
  int32_t Hp = 0;
  int32_t Mp = 0;
  int32_t Sp = 0;
};

struct MapNpcRecord {
  int32_t NpcNum = 0;  // 0 = empty slot
  int32_t Spare1 = 0;
  int32_t Hp = 0;
  int32_t MaxHp = 0;
  int32_t Spare2 = 0;
  int32_t Spare3 = 0;
  int32_t Spare4 = 0;
  uint8_t TileX = 0;
  uint8_t TileY = 0;
  int32_t Spare5 = 0;
  int32_t Spare6 = 0;
  uint8_t Direction = 0;
  uint8_t SpawnByte = 0;
  int16_t XOffset = 0;
  int16_t YOffset = 0;
  uint8_t Moving = 0;
  uint8_t Attacking = 0;
  TickCount AttackTimer = 0;
};

struct MapItemRecord {
  int32_t ItemNum = 0;  // 0 = empty
  int32_t Amount = 0;
  int32_t Durability = 0;
  uint8_t TileX = 0;
  uint8_t TileY = 0;
};

struct SpeechBubbleRecord {
  std::string Text;
  TickCount SetTick = 0;
};

struct EmoticonRecord {
  int32_t Picture = 0;
  std::string Command;  // empty = free entry
};

struct ScreenTextRecord {
  std::string Text;
  uint8_t Active = 0;
  int32_t Colour = 0;  // below 16 a palette index, else an RGB colour
  TickCount StartTick = 0;
  uint8_t Done = 0;
  int32_t Rise = 0;
};

struct WeatherDropRecord {
  int32_t X = 0;
  int32_t Y = 0;
  int16_t Active = 0;  // -1 true
  uint8_t Speed = 0;
};

struct TradeOfferRecord {
  int32_t GiveItem = 0;  // below 1: empty offer
  int32_t GetItem = 0;
  int32_t GiveValue = 0;
  int32_t GetValue = 0;
};

struct TradeTabRecord {
  BoundedArray<TradeOfferRecord, 1, TradeTabOffers> Offers;
  int32_t Selected = 0;
  int32_t SelectedOffer = 0;
};

struct TradeSlotRecord {
  int32_t InvSlot = 0;  // 0 = free line
  std::string Name;
  int32_t Amount = 0;
};

// ---------------------------------------------------------------------------
// Limits ("maxinfo") and derived sizes
// ---------------------------------------------------------------------------

extern std::string GameName;
extern int32_t MaxPlayers;
extern int32_t MaxItems;
extern int32_t MaxNpcs;
extern int32_t MaxShops;
extern int32_t MaxSpells;
extern int32_t MaxMaps;
extern int32_t MaxMapItems;
extern int32_t MaxMapX;
extern int32_t MaxMapY;
extern int32_t MaxEmoticons;
extern int32_t MaxLevel;
extern int32_t MaxQuests;
extern int32_t MaxCrafts;

extern int32_t MapTileCount;         // MaxMapX * MaxMapY: spell-animation cells per player
extern int32_t ScreenTextLineCount;  // on-screen message lines per side
extern uint8_t MaxClassIndex;        // Classes 0..MaxClassIndex
extern int32_t WeatherDropCapacity;  // RainDrops and SnowDrops 1..WeatherDropCapacity

// ---------------------------------------------------------------------------
// Global tables
// ---------------------------------------------------------------------------

extern platform::VbArray<PlayerRecord> Players;                // 1..MaxPlayers
extern platform::VbArray<SpeechBubbleRecord> SpeechBubbles;    // 1..MaxPlayers
extern platform::VbArray<MapRecord> Maps;                      // 1..MaxMaps
extern platform::VbArray2<uint8_t> TileOpenFlags;              // (0..MaxMapX, 0..MaxMapY), current map
extern platform::VbArray<ItemRecord> Items;                    // 1..MaxItems
extern platform::VbArray<NpcRecord> Npcs;                      // 1..MaxNpcs
extern platform::VbArray<ShopRecord> Shops;                    // 1..MaxShops
extern platform::VbArray<SpellRecord> Spells;                  // 1..MaxSpells
extern platform::VbArray<QuestRecord> Quests;                  // 1..MaxQuests
extern platform::VbArray<CraftRecord> Crafts;                  // 1..MaxCrafts
extern platform::VbArray<ClassRecord> Classes;                 // 0..MaxClassIndex
extern platform::VbArray<MapItemRecord> MapItems;              // 1..MaxMapItems
extern platform::VbArray<MapItemRecord> PendingMapItems;       // 1..MaxMapItems
extern platform::VbArray<MapNpcRecord> MapNpcs;                // 1..15, fixed
extern platform::VbArray<MapNpcRecord> PendingMapNpcs;         // 1..15, fixed
extern platform::VbArray<EmoticonRecord> Emoticons;            // 0..MaxEmoticons
extern platform::VbArray<ArrowRecord> ArrowKinds;              // 1..100, fixed
extern platform::VbArray<TradeTabRecord> TradeTabs;            // 1..6, fixed
extern platform::VbArray<InvSlotRecord> BankSlots;             // 1..30, fixed
extern platform::VbArray<TradeSlotRecord> MyTradeOffers;       // 1..8, fixed
extern platform::VbArray<TradeSlotRecord> PartnerTradeOffers;  // 1..8, fixed
extern platform::VbArray<ScreenTextRecord> ScreenTextsLeft;    // 1..ScreenTextLineCount
extern platform::VbArray<ScreenTextRecord> ScreenTextsRight;   // 1..ScreenTextLineCount
extern platform::VbArray<WeatherDropRecord> RainDrops;         // 1..WeatherDropCapacity
extern platform::VbArray<WeatherDropRecord> SnowDrops;         // 1..WeatherDropCapacity

// ---------------------------------------------------------------------------
// Shared globals
// ---------------------------------------------------------------------------

extern int32_t LocalPlayerIndex;
extern bool SessionActive;
extern bool MapLoading;
extern bool ControlsFrozen;
extern bool KeyUpHeld;
extern bool KeyDownHeld;
extern bool KeyLeftHeld;
extern bool KeyRightHeld;
extern bool KeyShiftHeld;
extern bool KeyCtrlHeld;
extern int32_t SelectedInvSlot;
extern bool QuestAccepted;
extern int32_t CurrentTransferMap;
extern int32_t NightMode;
extern int32_t CurrentWeather;
extern int32_t WeatherIntensity;
extern int32_t ViewOriginX;
extern int32_t ViewOriginY;
// The rest of the camera, set by the frame loop with the origin every frame
// that is not a map-loading frame. A point at map pixel (px, py) lands on the
// back buffer at (px - ViewOriginX * 32 + ViewMarginX - ViewScrollX,
// py - ViewOriginY * 32 + ViewMarginY - ViewScrollY); the local player at
// (LocalScreenX + ViewMarginX, LocalScreenY + ViewMarginY).
extern int32_t ViewScrollX;  // pixels scrolled inside the first visible column
extern int32_t ViewScrollY;
extern int32_t LocalScreenX;  // the local player's pixel position in the view
extern int32_t LocalScreenY;
extern int32_t ViewMarginX;  // 32, or 0 along an axis where the map is smaller than the view
extern int32_t ViewMarginY;
// Animation phase of the tile layers (0 or 1; 1 draws the alternate
// pictures), flipped every 250 ms by the logic step, and when it last was.
extern uint8_t TileAnimPhase;
extern TickCount TileAnimTick;
// The last damage numbers: dealt to a map NPC (white, over that NPC) and
// taken by the local player (red, over him), each shown 2000 ms from its
// tick while it climbs one pixel a frame.
extern int32_t DealtDamage;
extern TickCount DealtDamageTick;
extern int32_t DealtDamageRise;
extern int32_t DamageTargetNpc;
extern int32_t TakenDamage;
extern TickCount TakenDamageTick;
extern int32_t TakenDamageRise;
extern int32_t LastClickedTileX;
extern int32_t LastClickedTileY;
extern std::string ChatLineText;
extern std::string ThemeFolder;
extern int32_t CurrentShop;
// The craft recipe the craft shop shows and the craft editor edits: both
// windows set it, whichever set it last wins. 0 at start-up.
extern int32_t CurrentCraft;
extern int32_t WarpOriginMap;
extern int32_t QuestMinutesLeft;
extern int32_t QuestSecondsLeft;
extern int32_t FrameRate;

// Display constants the server sends in "picvalue".
extern uint8_t TallSpriteSetting;     // above 1: the upper halves of tall sprites are drawn
extern uint8_t SpriteHeightFactor;    // sprite rows are 32 x this many pixels high
extern uint8_t NpcSpriteExtraHeight;  // pixels a normal NPC sprite reaches above its tile
extern int32_t NameColourLevel1;      // name colours (colour values) of access levels 1..4
extern int32_t NameColourLevel2;
extern int32_t NameColourLevel3;
extern int32_t NameColourLevel4;

// The walking frame (0 or 2) of each map NPC slot 1..15, toggled at every step.
extern platform::VbArray<uint8_t> MapNpcStepFrames;

// The packet framing characters: code 0 between fields, code 237 at the end.
inline const std::string FieldSeparator(1, '\0');
inline const std::string PacketEnd(1, '\xED');

// ---------------------------------------------------------------------------
// Sizing ("maxinfo")
// ---------------------------------------------------------------------------

// The game name and the thirteen limits of "maxinfo", as the packet carries them.
struct GameLimits {
  std::string GameName;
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
};

// Stores the limits (GameName trimmed) and re-creates every table they size,
// empty, in the client's order: Quests, Maps, Players, Items, Npcs, MapItems,
// Shops, Spells, SpeechBubbles, PendingMapItems, Crafts, each map's tiles,
// TileOpenFlags, Emoticons; then MapTileCount, the screen-text lists (6
// lines), every player's SpellAnimCells, empty emoticons, closed doors and
// every player cleared. Maps are NOT read from the cache here (see
// LoadAllMapsFromCache in modDatabase.h).
//
// Raises RuntimeError, with the tables before the failing one already
// re-created: error 9 for bounds whose upper value is below the lower one
// (a table 1..0, MapTileCount 0), error 6 when MaxMapX * MaxMapY does not fit
// in 32 bits, error 7 when the tables would not fit in memory (sizes are
// multiplied with overflow checks and held against a ceiling before anything
// is allocated; an allocation failure also becomes error 7).
void SizeGameTables(const GameLimits& limits);

// How many sizings so far changed MaxMapX or MaxMapY: what keeps buffers
// shaped by the map size (the map cache) tells by it that they are stale.
uint64_t MapSizeChanges();

// Notes that the server began sending map n ("mapdatas"); the note lasts
// until the tables are sized again.
void NoteMapTransfer(int32_t n);
bool MapTransferNoted(int32_t n);

// A map whose transfer failed part-way holds what arrived, which is not the
// server's map whatever its revision says (0 is a revision like any other),
// so "checkformap" asks for it again. The mark stays until the map is saved
// after a whole transfer or loaded whole from its file, or the tables are
// sized again (which re-creates every map).
void SetMapNotCurrent(int32_t n, bool notCurrent);
bool MapNotCurrent(int32_t n);

// Re-creates ScreenTextsLeft and ScreenTextsRight as 1..lineCount and sets
// ScreenTextLineCount (error 9 for a count below 1). The lines shown go, so
// the scene is marked.
void SizeScreenTextLists(int32_t lineCount);

// Upper bound, in bytes, of what the tables sized by "maxinfo" may take.
// Larger limits are refused with error 7 before anything is allocated. The
// fuzz build sets a smaller one.
#ifdef KAVREN_TABLE_MEMORY_CEILING
inline constexpr uint64_t TableMemoryCeiling = KAVREN_TABLE_MEMORY_CEILING;
#else
inline constexpr uint64_t TableMemoryCeiling = uint64_t{4} << 30;
#endif

// The largest map the client plays: at most 1024 tiles along a side and
// 512 x 512 tiles in all (32 pixels a tile: 32768 pixels a side, 2^28 in
// all). "maxinfo" asking for more is refused with error 7 when the map grids
// are sized, before they are allocated.
inline constexpr int64_t MaxMapSideTiles = 1024;
inline constexpr int64_t MaxMapTiles = int64_t{512} * 512;

// ---------------------------------------------------------------------------
// Clearing procedures
// ---------------------------------------------------------------------------

void ClearPlayerRecord(int32_t n);
void ClearQuestProgress();  // the local player's quest progress
void ClearCraftRecords();   // every craft 1..MaxCrafts
void ClearCraftRecord(int32_t n);
void ClearTileOpenFlags();  // every door and chest of the current map closed

// ---------------------------------------------------------------------------
// Player accessors
//
// An index outside Players, or an inventory slot outside 1..24, raises error
// 9, except GetPlayerName (empty text outside 1..MaxPlayers) and GetPlayerMap
// (0 below 1). Setters of byte fields raise error 6 outside 0..255.
// ---------------------------------------------------------------------------

std::string GetPlayerName(int32_t n);  // trimmed
void SetPlayerName(int32_t n, std::string_view name);
std::string GetPlayerGuild(int32_t n);  // trimmed
void SetPlayerGuild(int32_t n, std::string_view guild);
uint8_t GetPlayerGuildRank(int32_t n);
void SetPlayerGuildRank(int32_t n, int32_t rank);
void SetPlayerClass(int32_t n, int32_t classNum);
int32_t GetPlayerSprite(int32_t n);
void SetPlayerSprite(int32_t n, int32_t sprite);
int32_t GetPlayerLargeSprite(int32_t n);
void SetPlayerLargeSprite(int32_t n, int32_t sprite);
void SetPlayerLevel(int32_t n, int32_t level);
uint8_t GetPlayerAccessLevel(int32_t n);
void SetPlayerAccessLevel(int32_t n, int32_t access);
uint8_t GetPlayerPkStatus(int32_t n);
void SetPlayerPkStatus(int32_t n, int32_t pk);
int32_t GetPlayerHP(int32_t n);
void SetPlayerHP(int32_t n, int32_t hp);  // lowered to MaxHp when greater
int32_t GetPlayerMP(int32_t n);
void SetPlayerMP(int32_t n, int32_t mp);  // lowered to MaxMp when greater
int32_t GetPlayerMaxHP(int32_t n);
int32_t GetPlayerMaxMP(int32_t n);
int32_t GetPlayerStatPoints(int32_t n);
int32_t GetPlayerMap(int32_t n);
void SetPlayerMap(int32_t n, int32_t mapNum);
int32_t GetPlayerTileX(int32_t n);
void SetPlayerTileX(int32_t n, int32_t x);
int32_t GetPlayerTileY(int32_t n);
void SetPlayerTileY(int32_t n, int32_t y);
uint8_t GetPlayerDirection(int32_t n);
void SetPlayerDirection(int32_t n, int32_t dir);
int32_t GetPlayerInventoryItem(int32_t n, int32_t slot);
void SetPlayerInventoryItem(int32_t n, int32_t slot, int32_t itemNum);
int32_t GetPlayerInventoryAmount(int32_t n, int32_t slot);
void SetPlayerInventoryAmount(int32_t n, int32_t slot, int32_t amount);
int32_t GetPlayerInventoryDurability(int32_t n, int32_t slot);
void SetPlayerInventoryDurability(int32_t n, int32_t slot, int32_t durability);
int32_t GetPlayerWornArmorSlot(int32_t n);
void SetPlayerWornArmorSlot(int32_t n, int32_t slot);
int32_t GetPlayerWornWeaponSlot(int32_t n);
void SetPlayerWornWeaponSlot(int32_t n, int32_t slot);
int32_t GetPlayerWornHelmetSlot(int32_t n);
void SetPlayerWornHelmetSlot(int32_t n, int32_t slot);
int32_t GetPlayerWornShieldSlot(int32_t n);
void SetPlayerWornShieldSlot(int32_t n, int32_t slot);
