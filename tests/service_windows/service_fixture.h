// What the service window tests share: a program folder with a theme, the
// game tables sized small and filled by each test, the item sheet whose
// cells encode their own numbers, boxes answered by a responder, and the
// program end caught by the EndProgram hook.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/headless/headless.h"
#include "folder/fixture_folder.h"
#include "support/scripted_server.h"

class ServiceTest : public ::testing::Test {
 protected:
  static constexpr int32_t kItems = 10;
  static constexpr int32_t kShops = 3;
  static constexpr int32_t kSpells = 5;
  static constexpr int32_t kCrafts = 3;
  static constexpr int32_t kPlayers = 4;
  static constexpr int32_t kMe = 2;  // LocalPlayerIndex

  void SetUp() override;
  void TearDown() override;

  // The table sizes every service window test starts from.
  static GameLimits TableLimits();

  // Item n of the table: its name (padded as stored), picture and type.
  ItemRecord& Item(int32_t n, std::string_view name, int32_t picture = 0, uint8_t type = 0);
  // Puts an item in an inventory slot of the local player.
  void Holds(int32_t slot, int32_t item, int32_t amount = 1, int32_t durability = 0);
  // Loads GFX\items.png (6 x 4 cells encoding 0..23) into ItemsSurface.
  void LoadItemSheet();
  // Points the game socket at the server and connects.
  void ConnectTo(const testsupport::ScriptedServer& server);
  // The boxes shown so far, and a fresh start.
  const std::vector<platform::headless::DialogRecord>& Boxes() const { return responder->Shown(); }
  void ResetBoxes();

  testsupport::FixtureFolder folder;
  std::unique_ptr<platform::headless::DialogResponder> responder;
  std::vector<int> endCodes;
};

// The packet the client sends, as the server receives it.
std::string Sent(std::string_view name, const std::vector<std::string>& fields = {});

// Runs one packet through the dispatcher, as if it had arrived.
void Dispatch(std::string_view name, const std::vector<std::string>& fields = {});

// The 1587 fields of a "trade" packet: shop, repair flag, currency, then
// every offer "0"; Offer() sets one offer's four numbers.
struct TradePacket {
  std::vector<std::string> fields;
  TradePacket(int32_t shop, std::string repairFlag, std::string currency);
  // Offer o (1..66) of tab t (1..6): asked item, asked amount, given item,
  // given amount.
  TradePacket& Offer(int32_t t, int32_t o, int32_t getItem, int32_t getValue, int32_t giveItem, int32_t giveValue);
  void Send() const { Dispatch("trade", fields); }
};
