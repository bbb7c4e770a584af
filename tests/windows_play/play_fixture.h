// What the game window play tests share: a program folder of their own,
// small game tables with a local player on a 10 x 10 map, the window shown
// and connected to a scripted server, and readers of the chat history and of
// the bytes the client sent.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "protocol/client_tcp.h"
#include "support/game_limits.h"
#include "support/scripted_server.h"
#include "windows/frmTobrel.h"

class PlayTest : public ::testing::Test {
 protected:
  static constexpr int32_t kMe = 1;
  static constexpr int32_t kGold = 1;   // a currency
  static constexpr int32_t kSword = 2;  // a weapon
  static constexpr int32_t kPotion = 3;

  void SetUp() override {
    static int counter = 0;
    root = std::filesystem::temp_directory_path() /
           ("kavren_play_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Config");
    previousApp = platform::AppPath();
    platform::SetAppPath(root.string());
    platform::SelectBackend(platform::BackendKind::Headless);
    platform::SetEndProgramHandler([this](int code) { endCodes.push_back(code); });
    MapLoading = false;
    ControlsFrozen = false;
    QuestAccepted = false;
    NightMode = 0;
    FrameRate = 0;
    ChatLineText.clear();
    SelectedInvSlot = 1;

    SizeGameTables(testsupport::Limits({.players = 3,
                                        .items = 5,
                                        .spells = 3,
                                        .maps = 2,
                                        .mapItems = 4,
                                        .lastX = 9,
                                        .lastY = 9,
                                        .emoticons = 2,
                                        .quests = 2}));
    LocalPlayerIndex = kMe;
    SetPlayerName(kMe, "Moi");
    SetPlayerMap(kMe, 1);
    SetPlayerTileX(kMe, 5);
    SetPlayerTileY(kMe, 5);
    SetPlayerDirection(kMe, 0);
    Items[kGold].Name = "Or";
    Items[kGold].Type = ItemCurrency;
    Items[kSword].Name = "Epee";
    Items[kSword].Type = 1;
    Items[kSword].Param1 = 50;
    Items[kPotion].Name = "Potion";
    Items[kPotion].Type = 6;
    Spells[1].Name = "Soin";
    Spells[2].Name = "Feu";
    Quests[1].Name = "Les loups";
    Quests[1].LogText = "Tuez dix loups.";
    Quests[1].TimeLimit = 1;

    form = &frmTobrel();
    form->Show();
    form->picScreen.SetVisible(true);
    form->Socket.RemoteHost = testsupport::ScriptedServer::kHost;
    form->Socket.RemotePort = server.Port();
    ASSERT_TRUE(OpenConnection());
    ASSERT_TRUE(server.WaitForClient());
  }

  void TearDown() override {
    CloseSocket();
    platform::UnloadAllForms();
    LocalPlayerIndex = 0;
    MapLoading = false;
    platform::SetEndProgramHandler(nullptr);
    platform::SetAppPath(previousApp);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // Everything the client sent since the last call: a marker packet is sent
  // after it and awaited, so "nothing" is known without waiting.
  std::string Sent() {
    static const std::string marker = std::string("zzmark") + '\0' + '\xED';
    SendPacket(marker);
    testsupport::PumpUntil([&] {
      const std::string u = server.Unread();
      return u.size() >= marker.size() && u.compare(u.size() - marker.size(), marker.size(), marker) == 0;
    });
    std::string all = server.TakeUnread();
    if (all.size() >= marker.size()) all.resize(all.size() - marker.size());
    return all;
  }

  static std::string Packet(const std::string& name, const std::vector<std::string>& fields = {}) {
    return testsupport::FramePacket(name, fields);
  }

  // The chat history's lines, without their line breaks.
  std::vector<std::string> ChatLines() const {
    std::vector<std::string> lines;
    const std::string& text = form->txtchat.Text();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // The palette index of the last chat line (-1 when there is none).
  int LastChatColour() const {
    const std::string& text = form->txtchat.Text();
    if (text.size() < 3) return -1;
    size_t start = text.rfind("\r\n", text.size() - 3);
    start = start == std::string::npos ? 0 : start + 2;
    const int32_t colour = form->txtchat.ColorAt(static_cast<int32_t>(start));
    for (int i = 0; i < 16; ++i) {
      if (platform::QBColor(i) == colour) return i;
    }
    return -1;
  }
  std::string LastChatLine() const {
    const std::vector<std::string> lines = ChatLines();
    return lines.empty() ? std::string() : lines.back();
  }
  void ClearChat() { form->txtchat.SetText(""); }

  void Hold(int32_t slot, int32_t item, int32_t amount = 0, int32_t durability = 0) {
    SetPlayerInventoryItem(kMe, slot, item);
    SetPlayerInventoryAmount(kMe, slot, amount);
    SetPlayerInventoryDurability(kMe, slot, durability);
  }

  TileRecord& Tile(int32_t x, int32_t y) { return Maps[1].Tiles(x, y); }

  // Types a whole line into the chat line and presses Enter.
  void Enter(const std::string& line) {
    form->txtMyTextBox.SetText(line);
    ChatLineText = line;
    platform::headless::PressKey(*form, platform::vbKeyReturn);
  }

  std::filesystem::path root;
  std::string previousApp;
  std::vector<int> endCodes;
  platform::headless::DialogResponder responder;
  testsupport::ScriptedServer server;
  FrmTobrel* form = nullptr;
};
