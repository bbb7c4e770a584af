// "019", the item lists of the craft editor, with 30 000 item names into an
// open editor, against a handler that only reads and trims the same fields
// in the same run: a first fill into empty lists, and a second, shorter fill
// (20 000 names) over lists of 30 000. Both must stay within a small factor
// of the plain reading (the rows are rebuilt, never replaced one by one).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/vbruntime.h"
#include "protocol/dispatch.h"
#include "protocol/packet.h"
#include "service_windows/frmCraft.h"
#include "support/game_limits.h"

namespace {

std::string ItemLists(int names) {
  std::string p = "019";
  p += FieldSeparatorChar;
  p += std::to_string(names + 2);
  p += FieldSeparatorChar;
  p += "0";
  for (int i = 1; i <= names; ++i) {
    p += FieldSeparatorChar;
    p += "  Objet numero " + std::to_string(i) + "   ";
  }
  p += FieldSeparatorChar;
  return p;
}

void Prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  platform::SelectBackend(platform::BackendKind::Headless);
  SizeGameTables(testsupport::Limits({.name = "Bench", .items = 30000}));
}

// The same reading as the real handler, without any window.
void ReadOnly(benchmark::State& state, int names) {
  Prepare();
  const std::string packet = ItemLists(names);
  ScopedPacketHandler only("019", [](const PacketFields& f) {
    const int32_t last = f.Long(1);
    benchmark::DoNotOptimize(f.Long(2));
    size_t total = 0;
    for (int64_t j = 3; j <= last; ++j) total += platform::Trim(f.View(j)).size();
    benchmark::DoNotOptimize(total);
  });
  for (auto _ : state) DispatchPacket(packet);
  state.SetItemsProcessed(state.iterations() * names);
}

void FirstFill(benchmark::State& state) {
  Prepare();
  const std::string packet = ItemLists(30000);
  for (auto _ : state) {
    state.PauseTiming();
    if (platform::FormIsLoaded<FrmCraft>()) frmCraft().Unload();
    frmCraft();
    state.ResumeTiming();
    DispatchPacket(packet);
  }
  benchmark::DoNotOptimize(frmCraft().cmbItem.ListCount());
  state.SetItemsProcessed(state.iterations() * 30000);
}

void SecondShorterFill(benchmark::State& state) {
  Prepare();
  const std::string longer = ItemLists(30000);
  const std::string shorter = ItemLists(20000);
  for (auto _ : state) {
    state.PauseTiming();
    DispatchPacket(longer);
    state.ResumeTiming();
    DispatchPacket(shorter);
  }
  benchmark::DoNotOptimize(frmCraft().cmbIngredient.ListCount());
  state.SetItemsProcessed(state.iterations() * 20000);
}

}  // namespace

BENCHMARK_CAPTURE(ReadOnly, names30000, 30000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadOnly, names20000, 20000)->Unit(benchmark::kMillisecond);
BENCHMARK(SecondShorterFill)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
