// The common requests to the game server, one small procedure a packet. Each
// formats its packet and hands it to SendPacket once; none checks its
// arguments, connects or waits for an answer (a packet sent while not
// connected is dropped). Arguments come in the packet's field order, except
// SendPrivateChat (message first, target second). Text arguments can never
// break the framing: bytes 0 and 0xED in them are sent as '?'.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/check_codes.h"

// --- Front end ----------------------------------------------------------------
void RequestAccountCreation(std::string_view accountName, std::string_view password);  // "newfaccountied", trimmed
void RequestLogin(std::string_view accountName, std::string_view password);            // "logination"
void RequestClassList();                                                               // "gatglasses"
void RequestCharacterCreation(std::string_view name, int32_t sex, int32_t classPosition,
                              int32_t slot);   // "addachara"
void RequestCharacterDeletion(int32_t slot);   // "delimbocharu"
void RequestEnterWithCharacter(int32_t slot);  // "usagakarim"

// --- Chat ---------------------------------------------------------------------------
void SendMapChat(std::string_view message);        // "saymsg"
void SendGlobalChat(std::string_view message);     // "globalmsg"
void SendBroadcastChat(std::string_view message);  // "broadcastmsg"
void SendEmoteChat(std::string_view message);      // "emotemsg"
void SendGuildChat(std::string_view message);      // "guildemsg"
void SendAdminChat(std::string_view message);      // "adminmsg"
// "playermsg": the target goes first on the wire.
void SendPrivateChat(std::string_view message, std::string_view target);

// --- Movement and facing (from the local player's record) ----------------------
void SendMovement();        // "playermove"
void SendFacing();          // "playerdir"
void SendMapEdgeRequest();  // "requestnewmap"

// --- World ------------------------------------------------------------------------
void SendGameTime();  // "GmTime": NightMode, 0 or 1

// --- Items and the online list ---------------------------------------------------
void RequestUseItem(int32_t slot);                            // "USEITEM"
void RequestDropItem(std::string_view slot, int32_t amount);  // "MAPDROPITEM", slot as decimal text
void RequestOnlineList();                                     // "ONLINELIST"

// --- Requests without a target ------------------------------------------------------
void RequestOwnStats();                               // "GETSTATS"
void RequestOtherStats(std::string_view playerName);  // "GETOTHERSTATS"
void RequestAdminHelp();                              // "GETADMINHELP"
void RequestWhosOnline();                             // "WHOSONLINE"
void RequestTradeAccept();                            // "ATRADE"
void RequestTradeDecline();                           // "DTRADE"
void RequestPartyJoin();                              // "JOINPARTY"
void RequestPartyLeave();                             // "LEAVEPARTY"

// --- Staff requests (the callers check the access level) ----------------------------
// The three warps first note the local player's map in WarpOriginMap.
void RequestWarpMeTo(std::string_view playerName);                                 // "WARPMETO"
void RequestWarpToMe(std::string_view playerName);                                 // "WARPTOME"
void RequestWarpToMap(int32_t mapNum);                                             // "WARPTO"
void RequestSetAccess(std::string_view playerName, uint8_t access);                // "SETACCESS"
void RequestSetOwnSprite(int32_t sprite);                                          // "SETSPRITE"
void RequestSetOwnName(std::string_view newName);                                  // "SETNAME"
void RequestPlayerInfo(std::string_view playerName);                               // "PLAYERINFOREQUEST"
void RequestKick(std::string_view playerName);                                     // "KICKPLAYER"
void RequestBan(std::string_view playerName);                                      // "BANPLAYER"
void RequestWarning(std::string_view playerName);                                  // "averto"
void RequestSecondWarning(std::string_view playerName);                            // "averto2"
void RequestBanList();                                                             // "BANLIST"
void RequestBanClear();                                                            // "BANDESTROY"
void RequestMapRespawn();                                                          // "MAPRESPAWN"
void RequestLocation();                                                            // "REQUESTLOCATION"
void RequestSetMotd(std::string_view motd);                                        // "SETMOTD"
void RequestSetPlayerSprite(std::string_view playerName, uint8_t sprite);          // "SETPLAYERSPRITE"
void RequestSetPlayerName(std::string_view playerName, std::string_view newName);  // "SETPLAYERNAME"
void RequestSetPlayerStr(std::string_view playerName, int32_t value);              // "SETPLAYERSTR"
void RequestSetPlayerDef(std::string_view playerName, int32_t value);              // "SETPLAYERDEF"
void RequestSetPlayerVit(std::string_view playerName, int32_t value);              // "SETPLAYERVIT"
void RequestSetPlayerMagi(std::string_view playerName, int32_t value);             // "SETPLAYERMAGI"
void RequestSetPlayerPk(std::string_view playerName, int32_t value);               // "SETPLAYERPK"
void RequestSetPlayerLevel(std::string_view playerName, int32_t value);            // "SETPLAYERNIVEAU"
void RequestSetPlayerExp(std::string_view playerName, int32_t value);              // "SETPLAYEREXP"
void RequestSetPlayerPoints(std::string_view playerName, int32_t value);           // "SETPLAYERPOINT"
void RequestSetPlayerMaxHp(std::string_view playerName, int32_t value);            // "SETPLAYERMAXPV"
void RequestSetPlayerMaxMp(std::string_view playerName, int32_t value);            // "SETPLAYERMAXPM"

// --- Definition uploads of the staff editors -----------------------------------------
// "SAVENPC": the whole record Npcs(npcNum), 48 fields.
void UploadNpcDefinition(int32_t npcNum);
// "SAVECRAFT": the whole record Crafts(craftNum), 29 fields; then empties the
// local record (also when nothing could be sent).
void UploadCraftDefinition(int32_t craftNum);

// Does nothing; the answer to packets that need none.
void IgnorePacket();
