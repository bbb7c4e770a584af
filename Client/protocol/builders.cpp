/*
 * Turns game actions into single packets for the server: a caller's arguments, or fields of the
 * shared player, NPC and craft records, are formatted by MakePacket or PacketBuilder and passed to
 * SendPacket. Field order is the protocol, so reordering a chain changes what the server reads
 * even though it still compiles. When connected, SendPacket runs the message loop after sending,
 * so received packets may be handled, and shared records changed, before a function here returns.
 * Code that needs a record therefore reads it before the send and looks it up again afterwards.
 */
#include "protocol/builders.h"

#include "engine/modTypes.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"

namespace {

void SendNamed(std::string_view packetName) { SendPacket(MakePacket(packetName)); }

void SendText(std::string_view packetName, std::string_view text) { SendPacket(MakePacket(packetName, text)); }

void SendNumber(std::string_view packetName, int32_t value) { SendPacket(MakePacket(packetName, value)); }

// The 64-bit parameter lets int32_t and uint8_t callers share this helper. It also means
// MakePacket receives a wide integer even for a uint8_t, never a character-sized type.
void SendTextAndNumber(std::string_view packetName, std::string_view text, int64_t value) {
  SendPacket(MakePacket(packetName, text, value));
}

// Has to run before the warp packet is sent: the send can let the server's reply be handled before
// it returns, and by then the local player's map may already be the new one. The note is made even
// if the packet is then dropped for lack of a connection.
void NoteWarpOrigin() { WarpOriginMap = GetPlayerMap(LocalPlayerIndex); }

}  // namespace

// --- Front end ----------------------------------------------------------------

void RequestAccountCreation(std::string_view accountName, std::string_view password) {
  // Both texts are trimmed here and in RequestLogin alike, so a password typed with spaces around
  // it yields the same field at creation and at login.
  SendPacket(PacketBuilder("newfaccountied").TrimmedText(accountName).TrimmedText(password).Finish());
}

void RequestLogin(std::string_view accountName, std::string_view password) {
  // The empty text is a field of its own: it holds the fourth place after the packet name, so that
  // LoginClientMarker stays fifth. Removing it would shift the marker by one.
  SendPacket(PacketBuilder("logination")
                 .TrimmedText(accountName)
                 .TrimmedText(password)
                 .Text(LoginCheckCode)
                 .Text("")
                 .Text(LoginClientMarker)
                 .Finish());
}

void RequestClassList() { SendNamed("gatglasses"); }

void RequestCharacterCreation(std::string_view name, int32_t sex, int32_t classPosition, int32_t slot) {
  SendPacket(PacketBuilder("addachara").TrimmedText(name).Number(sex).Number(classPosition).Number(slot).Finish());
}

void RequestCharacterDeletion(int32_t slot) { SendNumber("delimbocharu", slot); }

void RequestEnterWithCharacter(int32_t slot) { SendNumber("usagakarim", slot); }

// --- Chat ---------------------------------------------------------------------------

void SendMapChat(std::string_view message) { SendText("saymsg", message); }
void SendGlobalChat(std::string_view message) { SendText("globalmsg", message); }
void SendBroadcastChat(std::string_view message) { SendText("broadcastmsg", message); }
void SendEmoteChat(std::string_view message) { SendText("emotemsg", message); }
void SendGuildChat(std::string_view message) { SendText("guildemsg", message); }
void SendAdminChat(std::string_view message) { SendText("adminmsg", message); }

// Both parameters have the same type, so swapping them at a call site compiles without complaint
// and sends the message as the target.
void SendPrivateChat(std::string_view message, std::string_view target) {
  SendPacket(MakePacket("playermsg", target, message));
}

// --- Movement and facing ---------------------------------------------------------

void SendMovement() {
  // The index is read once so that all the fields describe the same player. They are gathered
  // before SendPacket can run other handlers, so the packet is one consistent snapshot of
  // direction, movement and tile.
  const int32_t me = LocalPlayerIndex;
  SendPacket(PacketBuilder("playermove")
                 .Number(GetPlayerDirection(me))
                 .Number(Players[me].Moving)
                 .Number(ClientCheckCode)
                 .Number(GetPlayerTileX(me))
                 .Number(GetPlayerTileY(me))
                 .Finish());
}

void SendFacing() { SendNumber("playerdir", GetPlayerDirection(LocalPlayerIndex)); }

// Carries the same value as SendFacing; only the packet name tells the two requests apart. The
// local player's direction must therefore already be the one in which the map is being left.
void SendMapEdgeRequest() { SendNumber("requestnewmap", GetPlayerDirection(LocalPlayerIndex)); }

// --- World -----------------------------------------------------------------------

void SendGameTime() { SendNumber("GmTime", NightMode); }

// --- Items and the online list ---------------------------------------------------

void RequestUseItem(int32_t slot) { SendNumber("USEITEM", slot); }

void RequestDropItem(std::string_view slot, int32_t amount) { SendTextAndNumber("MAPDROPITEM", slot, amount); }

void RequestOnlineList() { SendNamed("ONLINELIST"); }

// --- Requests without a target ------------------------------------------------------

void RequestOwnStats() { SendNamed("GETSTATS"); }
void RequestOtherStats(std::string_view playerName) { SendText("GETOTHERSTATS", playerName); }
void RequestAdminHelp() { SendNamed("GETADMINHELP"); }
void RequestWhosOnline() { SendNamed("WHOSONLINE"); }
void RequestTradeAccept() { SendNamed("ATRADE"); }
void RequestTradeDecline() { SendNamed("DTRADE"); }
void RequestPartyJoin() { SendNamed("JOINPARTY"); }
void RequestPartyLeave() { SendNamed("LEAVEPARTY"); }

// --- Staff requests -------------------------------------------------------------------

void RequestWarpMeTo(std::string_view playerName) {
  // Noted first, as in the other two warps, because SendText may not return until other packets
  // have been handled.
  NoteWarpOrigin();
  SendText("WARPMETO", playerName);
}

void RequestWarpToMe(std::string_view playerName) {
  NoteWarpOrigin();
  SendText("WARPTOME", playerName);
}

void RequestWarpToMap(int32_t mapNum) {
  NoteWarpOrigin();
  SendNumber("WARPTO", mapNum);
}

// An access of 3, for example, is widened to the 64-bit number 3 on its way through
// SendTextAndNumber.
void RequestSetAccess(std::string_view playerName, uint8_t access) {
  SendTextAndNumber("SETACCESS", playerName, access);
}
void RequestSetOwnSprite(int32_t sprite) { SendNumber("SETSPRITE", sprite); }
void RequestSetOwnName(std::string_view newName) { SendText("SETNAME", newName); }
void RequestPlayerInfo(std::string_view playerName) { SendText("PLAYERINFOREQUEST", playerName); }
void RequestKick(std::string_view playerName) { SendText("KICKPLAYER", playerName); }
void RequestBan(std::string_view playerName) { SendText("BANPLAYER", playerName); }
void RequestWarning(std::string_view playerName) { SendText("averto", playerName); }
void RequestSecondWarning(std::string_view playerName) { SendText("averto2", playerName); }
void RequestBanList() { SendNamed("BANLIST"); }
void RequestBanClear() { SendNamed("BANDESTROY"); }
void RequestMapRespawn() { SendNamed("MAPRESPAWN"); }
void RequestLocation() { SendNamed("REQUESTLOCATION"); }
void RequestSetMotd(std::string_view motd) { SendText("SETMOTD", motd); }

void RequestSetPlayerSprite(std::string_view playerName, uint8_t sprite) {
  SendTextAndNumber("SETPLAYERSPRITE", playerName, sprite);
}

// The current name goes first and the new one second; both are plain text views, so the compiler
// can't catch a swap.
void RequestSetPlayerName(std::string_view playerName, std::string_view newName) {
  SendPacket(MakePacket("SETPLAYERNAME", playerName, newName));
}

void RequestSetPlayerStr(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERSTR", playerName, value);
}
void RequestSetPlayerDef(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERDEF", playerName, value);
}
void RequestSetPlayerVit(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERVIT", playerName, value);
}
void RequestSetPlayerMagi(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERMAGI", playerName, value);
}
void RequestSetPlayerPk(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERPK", playerName, value);
}
// This packet name, like those for the maximum HP and MP below, doesn't follow the function's
// name. It is the string the server receives, so renaming the function must not touch it.
void RequestSetPlayerLevel(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERNIVEAU", playerName, value);
}
void RequestSetPlayerExp(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYEREXP", playerName, value);
}
void RequestSetPlayerPoints(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERPOINT", playerName, value);
}
void RequestSetPlayerMaxHp(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERMAXPV", playerName, value);
}
void RequestSetPlayerMaxMp(std::string_view playerName, int32_t value) {
  SendTextAndNumber("SETPLAYERMAXPM", playerName, value);
}

// --- Definition uploads ---------------------------------------------------------------

void UploadNpcDefinition(int32_t npcNum) {
  const NpcRecord& npc = Npcs[npcNum];
  PacketBuilder packet("SAVENPC");
  // These calls write 18 fields, the number first. The drops follow directly, with no count in
  // front of them.
  packet.Number(npcNum)
      .TrimmedText(npc.Name.View())
      .TrimmedText(npc.TalkText)
      .Number(npc.Sprite)
      .Number(npc.RespawnSeconds)
      .Number(npc.Behaviour)
      .Number(npc.Range)
      .Number(npc.Strength)
      .Number(npc.Defence)
      .Number(npc.Speed)
      .Number(npc.Magic)
      .Number(npc.LargeSprite)
      .Number(npc.MaxHp)
      .Number(npc.ExpGiven)
      .Number(npc.SpawnPeriod)
      .Number(npc.BehaviourNumber)
      .Number(npc.Invincible)
      .Number(npc.Flying);
  // Drops are numbered from 1 and each adds three fields: drop 1 fills fields 19 to 21, drop 2
  // fields 22 to 24. Every slot is sent, used or not, so the packet always has the same number of
  // fields.
  for (int32_t i = 1; i <= NpcDropCount; ++i) {
    const NpcDropRecord& drop = npc.Drops[i];
    packet.Number(drop.Chance).Number(drop.ItemNum).Number(drop.ItemValue);
  }
  // Finish is called on the moved builder, which gives up its contents; packet must not be used
  // after this.
  SendPacket(std::move(packet).Finish());
}

void UploadCraftDefinition(int32_t craftNum) {
  const CraftRecord& craft = Crafts[craftNum];
  PacketBuilder packet("SAVECRAFT");
  // Nine fields come before the ingredients. The name is trimmed, but the description is sent with
  // its surrounding spaces kept.
  packet.Number(craftNum)
      .TrimmedText(craft.Name.View())
      .Number(craft.LevelRequired)
      .Number(craft.ResultItem)
      .Number(craft.ResultQuantity)
      .Text(craft.Description)
      .Number(craft.IngredientCount)
      .Number(craft.ShownInShop)
      .Number(craft.OnlyMap);
  // Runs over all the slots whatever IngredientCount says, keeping the layout fixed: ingredient 1
  // fills fields 10 and 11, ingredient 2 fields 12 and 13.
  for (int32_t i = 1; i <= CraftIngredientSlots; ++i) {
    packet.Number(craft.IngredientItem[i]).Number(craft.IngredientQuantity[i]);
  }
  SendPacket(std::move(packet).Finish());
  // A craft update handled while the packet was being sent is cleared too;
  // a "maxinfo" handled meanwhile may have left no such craft.
  if (Crafts.InRange(craftNum)) ClearCraftRecord(craftNum);
}

void IgnorePacket() {}
