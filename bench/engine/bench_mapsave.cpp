// Saving a 200 x 200 map to the cache against the same work done on bytes
// already encoded: the save against temporary file + write + fsync + rename
// of its bytes, and (on a memory file system, where the file system costs
// least) the encoding and one write against one write of the same bytes.
// The folder is given by KAVREN_BENCH_DIR (default: the system's temporary
// folder).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/modDatabase.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "support/game_limits.h"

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
  SizeGameTables(testsupport::Limits({.name = "Bench", .lastX = 199, .lastY = 199}));
  MapRecord& m = Maps[1];
  m.Name = "Grande plaine";
  m.MusicFile = "plaine.ogg";
  for (int32_t y = 0; y <= 199; ++y) {
    for (int32_t x = 0; x <= 199; ++x) {
      TileRecord& t = m.Tiles(x, y);
      t.Ground = (x * 31 + y * 17) % 2000;
      t.Over1 = (x + y) % 5 == 0 ? x * y % 700 : 0;
      t.GroundSheet = static_cast<uint8_t>((x + y) % 12);
      if ((x * y) % 97 == 0) t.Texts.Set(0, "Panneau");
    }
  }
}

// One write of `bytes` to `path`, created or truncated; false on failure.
bool WriteOnce(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && ok;
}

void CountBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The save as the game does it: encoding, temporary file, one write, fsync,
// rename.
void BM_SaveMapToCache(benchmark::State& state) {
  Prepare();
  for (auto _ : state) SaveMapToCache(1);
  CountBytes(state, MapFileImage(Maps[1]).size());
}

// The like-for-like baseline of the save: the same bytes, already encoded,
// into a fresh temporary file with one write, fsync and rename.
void BM_TempWriteFsyncRename(benchmark::State& state) {
  Prepare();
  const std::string bytes(MapFileImage(Maps[1]));
  const std::string path = (BenchFolder() / "Maps" / "renamed.zqm").string();
  for (auto _ : state) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("cannot write");
    }
    if (fd >= 0) ::close(fd);
    if (std::rename(temp.c_str(), path.c_str()) != 0) state.SkipWithError("cannot rename");
  }
  CountBytes(state, bytes.size());
}

// Without the file system's share (run it on a memory file system): the
// save's encoding and one write of its image, against one write of the same
// bytes, and the encoding alone.
void BM_EncodeAndOneWrite(benchmark::State& state) {
  Prepare();
  const std::string path = (BenchFolder() / "Maps" / "encoded.zqm").string();
  for (auto _ : state) {
    if (!WriteOnce(path, MapFileImage(Maps[1]))) state.SkipWithError("cannot write");
  }
  CountBytes(state, MapFileImage(Maps[1]).size());
}

void BM_OneWriteOfTheSameBytes(benchmark::State& state) {
  Prepare();
  const std::string bytes(MapFileImage(Maps[1]));
  const std::string path = (BenchFolder() / "Maps" / "raw.zqm").string();
  for (auto _ : state) {
    if (!WriteOnce(path, bytes)) state.SkipWithError("cannot write");
  }
  CountBytes(state, bytes.size());
}

void BM_EncodeOnly(benchmark::State& state) {
  Prepare();
  for (auto _ : state) benchmark::DoNotOptimize(MapFileImage(Maps[1]).data());
  CountBytes(state, MapFileImage(Maps[1]).size());
}

BENCHMARK(BM_SaveMapToCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TempWriteFsyncRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeAndOneWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
