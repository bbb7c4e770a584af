/*
 * Builds the small game world that the service window tests run in and takes it down again. SetUp
 * selects the headless platform, points the program at a temporary folder, sizes the global tables
 * and clears the shop and trade state, which would otherwise carry over from one test to the next.
 * Tests then fill single records with Item and Holds, which need those tables sized first. Packets
 * are framed by one helper for both directions: Sent gives the bytes expected at the server, and
 * Dispatch feeds the same framing to the client's dispatcher.
 */
#include "service_fixture.h"

#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "service_windows/window_frame.h"
#include "support/game_limits.h"
#include "windows/frmTobrel.h"

GameLimits ServiceTest::TableLimits() {
  return testsupport::Limits({.players = kPlayers,
                              .items = kItems,
                              .npcs = 2,
                              .shops = kShops,
                              .spells = kSpells,
                              .mapItems = 2,
                              .lastX = 3,
                              .lastY = 3,
                              .level = 10,
                              .crafts = kCrafts});
}

void ServiceTest::SetUp() {
  platform::SelectBackend(platform::BackendKind::Headless);
  platform::headless::SetScreenSize(1024, 768);
  responder = std::make_unique<platform::headless::DialogResponder>();
  folder.MakeFolder("Config");
  folder.MakeFolder("GFX");
  platform::SetAppPath(folder.Root());
  // The handler captures this fixture, so TearDown has to take it away before the object is
  // destroyed.
  platform::SetEndProgramHandler([this](int code) { endCodes.push_back(code); });
  ThemeFolder = testsupport::kFixtureTheme;
  MapLoading = false;
  WindowDragActive = false;
  WindowDragOriginX = 0;
  WindowDragOriginY = 0;
  CloseSocket();

  SizeGameTables(TableLimits());
  MaxClassIndex = 2;
  Classes.ReDim(0, 2);
  LocalPlayerIndex = kMe;
  CurrentShop = 0;
  CurrentCraft = 0;
  for (TradeTabRecord& tab : TradeTabs) tab = TradeTabRecord{};
  for (TradeSlotRecord& line : MyTradeOffers) line = TradeSlotRecord{};
  for (TradeSlotRecord& line : PartnerTradeOffers) line = TradeSlotRecord{};
  ItemsSurface = platform::Surface();
}

// The forms are unloaded while the end handler and the responder still exist, so a program end or
// a box raised by an unload is still caught.
void ServiceTest::TearDown() {
  CloseSocket();
  platform::UnloadAllForms();
  ItemsSurface = platform::Surface();
  platform::SetEndProgramHandler({});
  responder.reset();
}

// Sets four fields and leaves the others as they were, so a second call for the same number keeps
// its ClassReq or Param1. The reference returned lets the caller set such fields in the same
// statement.
ItemRecord& ServiceTest::Item(int32_t n, std::string_view name, int32_t picture, uint8_t type) {
  ItemRecord& item = Items[n];
  item.Name = name;
  item.Description = "";
  item.Picture = picture;
  item.Type = type;
  return item;
}

void ServiceTest::Holds(int32_t slot, int32_t item, int32_t amount, int32_t durability) {
  InvSlotRecord& s = Players[kMe].Inv[slot];
  s.ItemNum = item;
  s.Amount = amount;
  s.Durability = durability;
}

void ServiceTest::LoadItemSheet() {
  folder.WriteSheet("GFX/items.png", 6, 4);
  ItemsSurface = LoadSurfaceFromFile(platform::AppPath() + "\\GFX\\items.png", ItemsSurfaceDesc);
}

void ServiceTest::ConnectTo(const testsupport::ScriptedServer& server) {
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = testsupport::ScriptedServer::kHost;
  socket.RemotePort = server.Port();
  ASSERT_TRUE(OpenConnection());
}

void ServiceTest::ResetBoxes() {
  // The old responder is destroyed before the new one is made; a plain assignment would have both
  // alive for a moment. References taken from Boxes() end here.
  responder.reset();
  responder = std::make_unique<platform::headless::DialogResponder>();
}

std::string Sent(std::string_view name, const std::vector<std::string>& fields) {
  return testsupport::FramePacket(name, fields);
}

void Dispatch(std::string_view name, const std::vector<std::string>& fields) {
  std::string packet = testsupport::FramePacket(name, fields);
  packet.pop_back();  // the end byte: the receive step cuts it off
  DispatchPacket(packet);
}

// 1587 is 3 leading fields plus 6 tabs of 66 offers with 4 numbers each: 3 + 1584.
TradePacket::TradePacket(int32_t shop, std::string repairFlag, std::string currency) : fields(1587, "0") {
  fields[0] = std::to_string(shop);
  fields[1] = std::move(repairFlag);
  fields[2] = std::move(currency);
}

TradePacket& TradePacket::Offer(int32_t t, int32_t o, int32_t getItem, int32_t getValue, int32_t giveItem,
                                int32_t giveValue) {
  // Tab 2, offer 1 gives 3 + 66 * 4 = 267, which is field 268 counted from 1. The numbers are not
  // checked, so t and o must stay within 1..6 and 1..66.
  const size_t first = 3 + static_cast<size_t>(((t - 1) * 66 + (o - 1)) * 4);  // field 4 is index 3
  fields[first] = std::to_string(getItem);
  fields[first + 1] = std::to_string(getValue);
  fields[first + 2] = std::to_string(giveItem);
  fields[first + 3] = std::to_string(giveValue);
  return *this;
}
