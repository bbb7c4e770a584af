// The names the client understands, in the order the dispatcher compares
// them, each with its handler. A null handler accepts the name and does
// nothing, exactly like a name that is not listed; it is replaced by the real
// handler when that packet's handling is built.
#include "protocol/packet_table.h"

#include "protocol/builders.h"
#include "protocol/handlers_bank.h"
#include "protocol/handlers_chat.h"
#include "protocol/handlers_chatwindow.h"
#include "protocol/handlers_craftshop.h"
#include "protocol/handlers_definitions.h"
#include "protocol/handlers_effects.h"
#include "protocol/handlers_trade.h"
#include "protocol/handlers_display.h"
#include "protocol/handlers_editors.h"
#include "protocol/handlers_frontend.h"
#include "protocol/handlers_gamewindow.h"
#include "protocol/handlers_map.h"
#include "protocol/handlers_movement.h"
#include "protocol/handlers_player.h"
#include "protocol/handlers_quest.h"
#include "protocol/handlers_staff.h"
#include "protocol/packet_handlers.h"

namespace {

// "112258" is answered by nothing on purpose.
void HandleIgnoredByDesign(const PacketFields&) { IgnorePacket(); }

}  // namespace

// Gives the dispatcher its table of names and handlers. The entries share one handler signature,
// so the compiler cannot notice two handlers swapped between names; check each pair against the
// packet layout described beside the handler's declaration. Names are texts, including the numeric
// ones: "008" keeps its zeros and is not the number 8. Some names begin with another listed name,
// such as "mapmsg2" and "mapmsg" or "frmopen2" and "frmopen", so a lookup has to compare whole
// names, not beginnings.
const std::vector<PacketRoute>& PacketRoutes() {
  // Built on the first call and kept until the program ends; later calls reuse the same vector,
  // and building it runs no handler. Several names may share one handler: six chat names lead to
  // HandleChatMessage, and "017" and "018" both lead to HandleIndexList. The name stays in field 0
  // of the packet, so a shared handler can still tell which one arrived. A new handler needs its
  // header included above as well as its entry here, since declaring it alone connects it to no
  // packet name.
  static const std::vector<PacketRoute> routes = {
      {"datacofr", HandleBankContents},
      {"picvalue", HandlePicValue},
      {"maxinfo", HandleMaxInfo},
      {"serverresults", HandleServerResults},
      {"npchp", HandleNpcHp},
      {"alertmsg", HandleAlertMessage},
      {"plainmsg", HandlePlainMessage},
      {"allchars", HandleAllCharacters},
      {"loginok", HandleLoginOk},
      {"frmopen2", HandleOpenPasswordPrompt},
      {"frmopencraftstore", HandleOpenCraftStore},
      {"newcharclasses", HandleNewCharacterClasses},
      {"classesdata", HandleClassesData},
      {"ingame", HandleInGame},
      {"playerinv", HandlePlayerInv},
      {"playerinvupdate", HandlePlayerInvUpdate},
      {"playerworneq", HandlePlayerWornEq},
      {"playerpoints", HandlePlayerPoints},
      {"playerhp", HandlePlayerHp},
      {"playermp", HandlePlayerMp},
      {"mapmsg2", HandleSpeechBubble},
      {"playerstatspacket", HandlePlayerStatsPacket},
      {"playerdata", HandlePlayerData},
      {"PLAYERSPRITES", HandlePlayerSprites},
      {"playermove", HandlePlayerMove},
      {"npcmove", HandleNpcMove},
      {"playerdir", HandlePlayerDir},
      {"npcdir", HandleNpcDir},
      {"playerxy", HandlePlayerXY},
      {"attack", HandleAttack},
      {"conoff", HandleConOff},
      {"npcattack", HandleNpcAttack},
      {"checkformap", HandleCheckForMap},
      {"mapdown", HandleMapDown},
      {"mapdatas", HandleMapDatas},
      {"maptiles", HandleMapTiles},
      {"mapnpcs", HandleMapNpcs},
      {"mapitemdata", HandleMapItemData},
      {"mapnpcdata", HandleMapNpcData},
      {"mapdone", HandleMapDone},
      {"globalmsg", HandleChatMessage},
      {"adminmsg", HandleChatMessage},
      {"saymsg", HandleChatMessage},
      {"playermsg", HandleChatMessage},
      {"broadcastmsg", HandleChatMessage},
      {"mapmsg", HandleChatMessage},
      {"bank", HandleBank},
      {"qmsg", HandleQuestMessage},
      {"lance", HandleLance},
      {"spawnitem", HandleSpawnItem},
      {"updateitem", HandleUpdateItem},
      {"spawnnpc", HandleSpawnNpc},
      {"npcdead", HandleNpcDead},
      {"updatenpc", HandleUpdateNpc},
      {"updatecraft", HandleUpdateCraft},
      {"mapkey", HandleMapKey},
      {"updateshop", HandleUpdateShop},
      {"quetecour", HandleQuestCurrent},
      {"playerquete", HandlePlayerQuest},
      {"finquete", HandleQuestFinished},
      {"terminequete", HandleQuestEnded},
      {"tempsquete", HandleQuestTime},
      {"tuerquete", HandleQuestKill},
      {"xpquete", HandleQuestPoints},
      {"updatequete", HandleUpdateQuete},
      {"updatespell", HandleUpdateSpell},
      {"trade", HandleTrade},
      {"spells", HandleSpells},
      {"weather", HandleWeather},
      {"onlinelist", HandleOnlineList},
      {"010", HandleSuspendedList},
      {"blitplayerdmg", HandleBlitPlayerDamage},
      {"blitnpcdmg", HandleBlitNpcDamage},
      {"pptrading", HandlePlayerTrading},
      {"qtrade", HandleQuitTrade},
      {"updatetradeitem", HandleUpdateTradeItem},
      {"trading", HandleTrading},
      {"ppchatting", HandlePrivateChatOpen},
      {"qchat", HandlePrivateChatQuit},
      {"sendchat", HandlePrivateChatLine},
      {"sound", HandleSound},
      {"spritechange", HandleSpriteChange},
      {"changedir", HandleChangeDir},
      {"frmopen", HandleOpenSpriteShop},
      {"prompt", HandlePrompt},
      {"updateemoticon", HandleUpdateEmoticon},
      {"updatearrow", HandleUpdateArrow},
      {"checkarrows", HandleCheckArrows},
      {"checksprite", HandleCheckSprite},
      {"mapreport", HandleMapReport},
      {"time", HandleTime},
      {"bloodanim", HandleBloodAnim},
      {"spellanim", HandleSpellAnim},
      {"checkemoticons", HandleCheckEmoticons},
      {"levelup", HandleLevelUp},
      {"damagedisplay", HandleDamageDisplay},
      {"itembreak", HandleItemBreak},
      {"112258", HandleIgnoredByDesign},
      {"008", HandleAccountCheck},
      {"009", HandleAccountSuspended},
      {"011", HandleAccountReactivated},
      {"014", HandleServerLogging},
      {"015", HandleNpcAttackProtection},
      {"016", HandleDamageSettings},
      {"017", HandleIndexList},
      {"018", HandleIndexList},
      {"019", HandleCraftItemLists},
      {"020", HandleCraftList},
      {"021", HandleCraftRecipe},
      {"editnpc", HandleEditNpc},
      {"editcraft", HandleEditCraft},
  };
  // Returns a reference to the static table, not a copy. The vector is const, so its entries never
  // move or change once built, and a caller may keep a pointer to a route between packets.
  return routes;
}
