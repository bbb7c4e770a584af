// What the staff window tests share: a connected scripted server, the local
// player's access level, the chat lines written, and a marker packet that
// proves nothing else was sent before it.
#pragma once

#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_fixture.h"
#include "support/scripted_server.h"
#include "windows/frmTobrel.h"

class StaffTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    frmTobrel().txtchat.SetText("");
    NightMode = 0;
    ConnectTo(server);
  }
  void SetAccess(int32_t level) { Players[kMe].AccessLevel = static_cast<uint8_t>(level); }

  // Sends a marker and checks that `expected` and then the marker are the
  // next bytes the server received: nothing else was sent meanwhile.
  ::testing::AssertionResult SentExactly(const std::string& expected) {
    SendPacket(MakePacket("MARK"));
    return server.ExpectBytes(expected + Sent("MARK"));
  }
  ::testing::AssertionResult SentNothing() { return SentExactly(""); }

  // The chat lines, each with its palette colour index (-1 when none fits).
  struct ChatLine {
    std::string text;
    int colour;
    friend bool operator==(const ChatLine&, const ChatLine&) = default;
  };
  static std::vector<ChatLine> ChatLines() {
    const platform::RichTextBox& chat = frmTobrel().txtchat;
    std::vector<ChatLine> lines;
    size_t start = 0;
    const std::string& text = chat.Text();
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      int colour = -1;
      for (int i = 0; i < 16; ++i) {
        if (chat.ColorAt(static_cast<int32_t>(start)) == platform::QBColor(i)) colour = i;
      }
      lines.push_back({text.substr(start, end - start), colour});
      start = end + 2;
    }
    return lines;
  }
  static void ClearChat() { frmTobrel().txtchat.SetText(""); }

  testsupport::ScriptedServer server;
};
