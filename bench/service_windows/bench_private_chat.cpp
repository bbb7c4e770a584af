// Private chat with a long history: one "sendchat" dispatched into the chat
// window and the window painted, with 10 and with 10,000 lines already in
// the history, in the same run. Appending and painting must not grow with
// the history (goal: the long one at most 1.5 times the short one).
// AppendOnly: the same without painting.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/forms.h"
#include "protocol/dispatch.h"
#include "protocol/packet.h"
#include "service_windows/frmSocial.h"
#include "support/game_limits.h"

namespace {

void SizeTables() {
  SizeGameTables(testsupport::Limits({.players = 4,
                                      .items = 2,
                                      .npcs = 2,
                                      .shops = 2,
                                      .spells = 2,
                                      .maps = 2,
                                      .mapItems = 2,
                                      .lastX = 3,
                                      .lastY = 3,
                                      .emoticons = 2,
                                      .level = 10,
                                      .quests = 2,
                                      .crafts = 2}));
  SetPlayerName(3, "Lea");
  LocalPlayerIndex = 2;
}

// The packet as the receive step hands it over (without its end byte).
std::string SendChat(const std::string& text) {
  std::string p = "sendchat";
  p += FieldSeparatorChar;
  p += text;
  p += FieldSeparatorChar;
  p += "3";
  p += FieldSeparatorChar;
  return p;
}

// With `paint`, the window is painted after each line.
void SendChat(benchmark::State& state, bool paint) {
  platform::SelectBackend(platform::BackendKind::Headless);
  SizeTables();
  FrmPlayerChat& chat = frmPlayerChat();
  chat.ClearChat();
  for (int64_t i = 0; i < state.range(0); ++i) {
    // Every line as long as the others, so only the history's length varies.
    chat.AppendLine("Lea", "une ligne de discussion numero " + std::to_string(i % 10), platform::QBColor(6));
  }
  chat.Show();
  const std::string packet = SendChat("  salut, on se retrouve a la banque ?  ");
  const int32_t before = static_cast<int32_t>(chat.txtChat.Text().size());
  for (auto _ : state) {
    DispatchPacket(packet);
    if (paint) benchmark::DoNotOptimize(chat.Render());
    state.PauseTiming();
    // Back to the same history for the next round.
    chat.txtChat.SetSelStart(before);
    chat.txtChat.SetSelLength(static_cast<int32_t>(chat.txtChat.Text().size()) - before);
    chat.txtChat.SetSelText("");
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(state.range(0));
  chat.Unload();
}

void SendChatIntoHistory(benchmark::State& state) { SendChat(state, true); }
void AppendOnly(benchmark::State& state) { SendChat(state, false); }

}  // namespace

// 10 lines do not fill the box (11 rows painted against 24 when it is
// full); 100 lines fill it, so 100 against 10,000 shows what the history
// itself costs.
BENCHMARK(SendChatIntoHistory)->Arg(10)->Arg(100)->Arg(10000);
BENCHMARK(AppendOnly)->Arg(10)->Arg(10000);

BENCHMARK_MAIN();
