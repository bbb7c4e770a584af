// "maptiles" for maps of 100 x 100 and 200 x 200 tiles: the handler (split
// and store every field) against splitting the same packet and reading its
// numbers with std::from_chars, in the same run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "protocol/handlers_map.h"
#include "protocol/packet.h"
#include "support/game_limits.h"

namespace {

// The packet's text (without PacketEnd) for a side x side map: mostly small
// numbers, a few layers set, the odd text.
std::string MapTilesPacket(int side) {
  std::string p = "maptiles";
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      for (int f = 0; f < 34; ++f) {
        p += FieldSeparatorChar;
        if (f >= 13 && f <= 15) {
          if (f == 13 && (x * y) % 97 == 0) p += "Panneau";
        } else if (f == 0) {
          p += std::to_string((x * 31 + y * 17) % 2000);
        } else if (f == 16) {
          p += std::to_string(-((x + y) % 3));
        } else if (f == 9 || (f >= 17 && f <= 25) || f == 28 || f == 29 || f == 31 || f == 33) {
          p += std::to_string((x + y + f) % 12);
        } else {
          p += (x + f) % 9 == 0 ? std::to_string(x * y % 7000) : "0";
        }
      }
    }
  }
  p += FieldSeparatorChar;
  return p;
}

void SizeFor(int side) {
  SizeGameTables(testsupport::Limits({.name = "Bench", .lastX = side - 1, .lastY = side - 1}));
  CurrentTransferMap = 1;
}

void BM_MapTilesHandler(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  SizeFor(side);
  const std::string packet = MapTilesPacket(side);
  PacketFields fields;
  for (auto _ : state) {
    fields.Assign(packet);
    HandleMapTiles(fields);
    benchmark::DoNotOptimize(Maps[1].Tiles(side - 1, side - 1).Ground);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packet.size()));
}

void BM_MapTilesSplitAndFromChars(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string packet = MapTilesPacket(side);
  PacketFields fields;
  for (auto _ : state) {
    fields.Assign(packet);
    int64_t sum = 0;
    const int64_t count = static_cast<int64_t>(side) * side * 34;
    for (int64_t i = 0; i < count; ++i) {
      const int64_t k = i % 34;
      if (k >= 13 && k <= 15) continue;
      const std::string_view t = fields.View(1 + i);
      int32_t v = 0;
      std::from_chars(t.data(), t.data() + t.size(), v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packet.size()));
}

BENCHMARK(BM_MapTilesHandler)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapTilesSplitAndFromChars)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
