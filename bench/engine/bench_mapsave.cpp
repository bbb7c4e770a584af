// Saving a 200 x 200 map to the cache against writing the same bytes with
// one write. The folder is given by KAVREN_BENCH_DIR (default: the system's
// temporary folder); on a memory file system the save's fsync costs next to
// nothing, which shows the save "before the fsync".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/bench_tables.h"
#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/paths.h"

namespace {

std::filesystem::path BenchFolder() {
  const char* dir = std::getenv("KAVREN_BENCH_DIR");
  const std::filesystem::path base = dir != nullptr ? dir : std::filesystem::temp_directory_path().string();
  return base / "kavren-bench-mapsave";
}

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::filesystem::path folder = BenchFolder();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "Maps");
  platform::SetAppPath(folder.string());
  SizeGameTables(benchcommon::OneMapLimits(199, 199));
  MapRecord& m = Maps[1];
  m.Name = "Grande plaine";
  m.MusicFile = "plaine.ogg";
  for (int32_t y = 0; y <= 199; ++y) {
    for (int32_t x = 0; x <= 199; ++x) {
      TileRecord& t = m.Tiles(x, y);
      t.Ground = (x * 31 + y * 17) % 2000;
      t.Over1 = (x + y) % 5 == 0 ? x * y % 700 : 0;
      t.GroundSheet = static_cast<uint8_t>((x + y) % 12);
      if ((x * y) % 97 == 0) t.Text1 = "Panneau";
    }
  }
}

void BM_SaveMapToCache(benchmark::State& state) {
  Prepare();
  for (auto _ : state) SaveMapToCache(1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(EncodeMapRecord(Maps[1]).size()));
}

void BM_OneWriteOfTheSameBytes(benchmark::State& state) {
  Prepare();
  const std::string bytes = EncodeMapRecord(Maps[1]);
  const std::string path = (BenchFolder() / "Maps" / "raw.zqm").string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("cannot write");
    }
    if (fd >= 0) ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The same bytes with one write into a fresh temporary file that is then
// renamed over the target, as the save replaces its file: what the file
// system itself costs beyond the plain write.
void BM_OneWriteIntoAFreshFileRenamed(benchmark::State& state) {
  Prepare();
  const std::string bytes = EncodeMapRecord(Maps[1]);
  const std::string path = (BenchFolder() / "Maps" / "renamed.zqm").string();
  for (auto _ : state) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("cannot write");
    }
    if (fd >= 0) ::close(fd);
    if (std::rename(temp.c_str(), path.c_str()) != 0) state.SkipWithError("cannot rename");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_SaveMapToCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWriteIntoAFreshFileRenamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
