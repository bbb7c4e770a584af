// Loading the map cache at login: 500 cached maps of 50 x 50 tiles read as
// "maxinfo" reads them, against reading the same files raw into memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "support/game_limits.h"

namespace {

constexpr int32_t kMaps = 500;

GameLimits BenchLimits() {
  return testsupport::Limits({.players = 50,
                              .items = 500,
                              .npcs = 500,
                              .shops = 50,
                              .spells = 200,
                              .maps = kMaps,
                              .mapItems = 100,
                              .lastX = 49,  // 50 x 50 tiles
                              .lastY = 49,
                              .emoticons = 20,
                              .level = 100,
                              .quests = 50,
                              .crafts = 50});
}

// A program folder with 500 cache files of plausible content: every layer
// set on part of the tiles, a few attributes and sign texts.
class CacheFolder {
 public:
  CacheFolder() {
    folder_ = std::filesystem::temp_directory_path() / "kavren-bench-mapcache";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Maps");
    platform::SetAppPath(folder_.string());
    SizeGameTables(BenchLimits());
    std::mt19937 rng(7);
    for (int32_t n = 1; n <= kMaps; ++n) {
      MapRecord& m = Maps[n];
      m.Name = "Carte " + std::to_string(n);
      m.VersionNumber = n;
      m.MusicFile = "theme" + std::to_string(n % 7) + ".mid";
      for (int32_t y = 0; y <= 49; ++y) {
        for (int32_t x = 0; x <= 49; ++x) {
          TileRecord& t = m.Tiles(x, y);
          t.Ground = static_cast<int32_t>(rng() % 300);
          t.GroundSheet = static_cast<uint8_t>(rng() % 5);
          if (rng() % 3 == 0) t.Under1 = static_cast<int32_t>(rng() % 300);
          if (rng() % 5 == 0) t.Over1 = static_cast<int32_t>(rng() % 300);
          if (rng() % 10 == 0) t.Attribute = TileBlocked;
          if (rng() % 200 == 0) {
            t.Attribute = TileSign;
            t.Texts.Set(0, "Bienvenue au village");
            t.Texts.Set(1, "Attention aux loups");
          }
        }
      }
      SaveMapToCache(n);
      paths_.push_back(platform::ResolvePath(MapCacheFile(n)));
    }
  }
  ~CacheFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::filesystem::path folder_;
  std::vector<std::string> paths_;
};

CacheFolder& Cache() {
  static CacheFolder cache;
  return cache;
}

// The login step: every map 1..MaxMaps read from its cache file.
void BM_LoadAllMapsFromCache(benchmark::State& state) {
  Cache();
  SizeGameTables(BenchLimits());
  for (auto _ : state) {
    LoadAllMapsFromCache();
    benchmark::DoNotOptimize(Maps[kMaps].VersionNumber);
  }
  if (GetLocalMapRevision(kMaps) != kMaps) state.SkipWithError("maps were not loaded");
  state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_LoadAllMapsFromCache)->Unit(benchmark::kMillisecond);

// The same files read raw: open, read the whole file into a buffer, close.
void BM_RawReadOfTheSameFiles(benchmark::State& state) {
  const std::vector<std::string>& paths = Cache().Paths();
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& path : paths) {
      std::FILE* f = std::fopen(path.c_str(), "rb");
      std::fseek(f, 0, SEEK_END);
      const long size = std::ftell(f);
      std::fseek(f, 0, SEEK_SET);
      std::vector<char> bytes(static_cast<size_t>(size));
      total += std::fread(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      benchmark::DoNotOptimize(bytes.data());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_RawReadOfTheSameFiles)->Unit(benchmark::kMillisecond);

// For reference: the decoding alone, from file images already in memory into
// the 500 map records (no file access). What remains above the raw read is
// mostly writing 500 x 2500 tile records of 192 bytes each.
void BM_DecodeImagesIntoMaps(benchmark::State& state) {
  std::vector<std::string> images;
  for (const std::string& path : Cache().Paths()) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes(300'000, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    images.push_back(std::move(bytes));
  }
  SizeGameTables(BenchLimits());
  for (auto _ : state) {
    for (int32_t n = 1; n <= kMaps; ++n) {
      if (!DecodeMapRecord(images[static_cast<size_t>(n - 1)], MaxMapX, MaxMapY, Maps[n])) {
        state.SkipWithError("invalid image");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_DecodeImagesIntoMaps)->Unit(benchmark::kMillisecond);

// For reference: the whole "maxinfo" table work, sizing included.
void BM_SizeTablesThenLoadAllMaps(benchmark::State& state) {
  Cache();
  for (auto _ : state) {
    SizeGameTables(BenchLimits());
    LoadAllMapsFromCache();
    benchmark::DoNotOptimize(Maps[kMaps].VersionNumber);
  }
  state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_SizeTablesThenLoadAllMaps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
