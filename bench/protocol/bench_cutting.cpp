// Cutting and dispatching received bytes against a plain scan of the same
// bytes. The receive step must stay linear in the bytes received: many
// small packets in one read, and one very large packet (the tiles of a whole
// map), arriving whole or in socket-sized pieces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "protocol/packet.h"

namespace {

std::string Frame(const std::string& name, const std::vector<std::string>& fields) {
  std::string p = name;
  for (const std::string& f : fields) {
    p += FieldSeparatorChar;
    p += f;
  }
  p += FieldSeparatorChar;
  p += PacketEndChar;
  return p;
}

const std::vector<std::string> kSmallNames = {"playerhp", "npchp",  "playermove", "npcmove",
                                              "saymsg",   "mapmsg", "playerxy",   "attack"};

// 10 000 small packets of the kinds that flow during play, 1 to 5 fields.
std::string SmallPackets() {
  std::string all;
  for (int i = 0; i < 10000; ++i) {
    std::vector<std::string> fields;
    for (int f = 0; f <= i % 5; ++f) fields.push_back(std::to_string((i * 7 + f * 13) % 1000));
    all += Frame(kSmallNames[static_cast<size_t>(i) % kSmallNames.size()], fields);
  }
  return all;
}

// One "maptiles" packet for a side x side map: 34 fields a tile, mostly
// small numbers, a few layers set, texts empty.
std::string MapTiles(int side) {
  std::vector<std::string> fields;
  fields.reserve(static_cast<size_t>(side) * side * 34);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      for (int f = 0; f < 34; ++f) {
        if (f >= 13 && f <= 15) {
          fields.emplace_back();
        } else if (f == 0) {
          fields.push_back(std::to_string((x * 31 + y * 17) % 2000));
        } else if (f >= 17 && f <= 29) {
          fields.push_back(std::to_string((x + y) % 12));
        } else {
          fields.push_back((x + f) % 9 == 0 ? std::to_string(x * y % 700) : "0");
        }
      }
    }
  }
  return Frame("maptiles", fields);
}

// Handlers that touch every field, so the split is really used.
struct FieldCounter {
  int64_t fields = 0;
  int64_t bytes = 0;
  std::vector<std::unique_ptr<ScopedPacketHandler>> handlers;
  explicit FieldCounter(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      handlers.push_back(std::make_unique<ScopedPacketHandler>(name, [this](const PacketFields& f) {
        fields += f.Count();
        for (int64_t i = 0; i < f.Count(); ++i) bytes += static_cast<int64_t>(f.View(i).size());
      }));
    }
  }
};

// The baseline: find every PacketEnd with memchr.
int64_t ScanPacketEnds(const std::string& bytes) {
  int64_t count = 0;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (const void* hit = std::memchr(p, PacketEndChar, static_cast<size_t>(end - p))) {
    ++count;
    p = static_cast<const char*>(hit) + 1;
  }
  return count;
}

// A stricter baseline: find every framing byte (field separators too), the
// least any splitter must look at.
int64_t ScanFramingBytes(const std::string& bytes) {
  int64_t count = 0;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (const void* hit = std::memchr(p, FieldSeparatorChar, static_cast<size_t>(end - p))) {
    ++count;
    p = static_cast<const char*>(hit) + 1;
  }
  return count + ScanPacketEnds(bytes);
}

void CutInPieces(const std::string& bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    AcceptReceivedBytes(std::string_view(bytes).substr(at, piece));
  }
}

void BM_SmallPackets_CutAndDispatch(benchmark::State& state) {
  const std::string bytes = SmallPackets();
  FieldCounter counter(kSmallNames);
  for (auto _ : state) AcceptReceivedBytes(bytes);
  benchmark::DoNotOptimize(counter.fields);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["packets"] = 10000;
}

// The same packets with no handler for their names: cutting and the name
// lookup alone.
void BM_SmallPackets_CutOnly(benchmark::State& state) {
  const std::string bytes = SmallPackets();
  for (auto _ : state) AcceptReceivedBytes(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_SmallPackets_ScanPacketEnd(benchmark::State& state) {
  const std::string bytes = SmallPackets();
  for (auto _ : state) benchmark::DoNotOptimize(ScanPacketEnds(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_SmallPackets_ScanFramingBytes(benchmark::State& state) {
  const std::string bytes = SmallPackets();
  for (auto _ : state) benchmark::DoNotOptimize(ScanFramingBytes(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// range(0): map side; range(1): arrival size in bytes, 0 = the whole packet
// in one read.
void BM_MapTiles_CutAndDispatch(benchmark::State& state) {
  const std::string bytes = MapTiles(static_cast<int>(state.range(0)));
  FieldCounter counter({"maptiles"});
  const size_t piece = state.range(1) > 0 ? static_cast<size_t>(state.range(1)) : bytes.size();
  for (auto _ : state) CutInPieces(bytes, piece);
  benchmark::DoNotOptimize(counter.fields);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["fields"] = static_cast<double>(counter.fields) / static_cast<double>(state.iterations());
}

void BM_MapTiles_ScanPacketEnd(benchmark::State& state) {
  const std::string bytes = MapTiles(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ScanPacketEnds(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_MapTiles_ScanFramingBytes(benchmark::State& state) {
  const std::string bytes = MapTiles(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ScanFramingBytes(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(BM_SmallPackets_CutAndDispatch);
BENCHMARK(BM_SmallPackets_CutOnly);
BENCHMARK(BM_SmallPackets_ScanPacketEnd);
BENCHMARK(BM_SmallPackets_ScanFramingBytes);
BENCHMARK(BM_MapTiles_CutAndDispatch)
    ->Args({100, 0})
    ->Args({100, 65536})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({200, 65536});
BENCHMARK(BM_MapTiles_ScanPacketEnd)->Arg(100)->Arg(50)->Arg(200);
BENCHMARK(BM_MapTiles_ScanFramingBytes)->Arg(100)->Arg(50)->Arg(200);

BENCHMARK_MAIN();
