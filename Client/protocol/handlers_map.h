// The map transfer. When the local player enters a map the server asks
// whether the cached copy is current ("checkformap", answered "needmap"),
// then sends the map either as packets ("mapdatas", "maptiles", "mapnpcs")
// or as a download address ("mapdown"), then the map's items and NPCs
// ("mapitemdata", "mapnpcdata") and "mapdone", on which the client switches
// to the new map and its music. "mapkey" opens or closes a door or chest of
// the current map at any time.
//
// A map is saved to its cache file only when its header, every tile and its
// spawn slots have arrived. When any of the three map packets fails, the
// map is marked not current (apart from its revision, which may be any
// number, 0 included): the old cache file stays as it was and the next
// "checkformap" for that map asks for it again.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/packet.h"

void HandleCheckForMap(const PacketFields& fields);  // "checkformap"
void HandleMapDown(const PacketFields& fields);      // "mapdown"
void HandleMapDatas(const PacketFields& fields);     // "mapdatas"
void HandleMapTiles(const PacketFields& fields);     // "maptiles"
void HandleMapNpcs(const PacketFields& fields);      // "mapnpcs"
void HandleMapItemData(const PacketFields& fields);  // "mapitemdata"
void HandleMapNpcData(const PacketFields& fields);   // "mapnpcdata"
void HandleMapDone(const PacketFields& fields);      // "mapdone"
void HandleMapKey(const PacketFields& fields);       // "mapkey"

// A "mapdown" download blocks the client until it ends, however long a
// transfer that keeps moving takes; it is given up as stalled when fewer
// than MapDownloadStallBytes bytes arrive within MapDownloadStallMs, and the
// log says why. Tests shorten them.
extern long MapDownloadStallMs;
extern long long MapDownloadStallBytes;

// The largest map file "mapdown" accepts: the receive buffer's cap, the
// largest map the server could send as packets.
inline constexpr long long kMapDownloadMaxBytes = 64LL << 20;

// The address "mapdown" fetches map n from, given the server's base address
// and folder (both already trimmed and not empty): base and folder joined
// by exactly one "/", the folder ending with "/", then "map<n>.zqm".
std::string MapDownloadAddress(std::string base, std::string folder, int32_t n);
