// One sound file, one process. `bench_sound_cost make <folder>` writes the
// hostile files into the folder (a build with support/long_sounds.h only):
// silence in ogg, mp3, wav or wma that lasts hours (see MakeFiles), a MIDI
// title of 81,920 notes in no time (flood.mid) and one of 2,048 notes every
// half second, which the synthesizer warns about without end (chords.mid).
// `bench_sound_cost <effect|music> <file> [<seconds played>]` copies the file
// into SFX/ or Music/ of a fresh program folder and loads it through
// LoadSoundSample or PlayMusic on the mixer (SDL's silent driver); a title
// plays for the seconds played (none by default) before the figures are
// taken. The measuring modes use only calls that older builds have too, so
// the same driver measures old and new builds on the same files.
// Prints one line: the outcome, the processor time of the whole process
// when the call returned and one second later, the peak and final resident
// memory, and the bytes written to the standard error stream.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/modSound.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sound.h"
#if __has_include("support/long_sounds.h")
#include "support/long_sounds.h"
#define KAVREN_SOUND_FILES 1
#endif

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double RssMb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

#ifdef KAVREN_SOUND_FILES
// The files and how long each lasts (seconds of silence).
int MakeFiles(const std::filesystem::path& folder) {
  struct Silence {
    const char* name;
    testsupport::LongSoundKind kind;
    double seconds;
  };
  using K = testsupport::LongSoundKind;
  const Silence files[] = {{"hours.ogg", K::Ogg, 36000}, {"hours.mp3", K::Mp3, 3600},  {"hours.wma", K::Wma, 3600},
                           {"hour.wav", K::Wav, 3600},   {"minutes.wav", K::Wav, 900}, {"bound.ogg", K::Ogg, 1500},
                           {"frame.mp3", K::Mp3, 0}};
  std::filesystem::create_directories(folder);
  for (const Silence& f : files) {
    std::string why;
    if (!testsupport::WriteLongSilence((folder / f.name).string(), f.kind, f.seconds, why)) {
      std::fprintf(stderr, "cannot write %s: %s\n", f.name, why.c_str());
      return 1;
    }
  }
  std::ofstream(folder / "flood.mid", std::ios::binary) << testsupport::NoteStormMidi(1, 40, 1);
  std::ofstream(folder / "chords.mid", std::ios::binary) << testsupport::NoteStormMidi(500000, 1, 96);
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "make") {
#ifdef KAVREN_SOUND_FILES
    return MakeFiles(argv[2]);
#else
    std::fprintf(stderr, "this build cannot write the files\n");
    return 2;
#endif
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s make <folder> | %s <effect|music> <file> [<seconds played>]\n", argv[0], argv[0]);
    return 2;
  }
  const std::string use = argv[1];
  const std::filesystem::path source = argv[2];
  const std::string name = source.filename().string();
  const double played = argc == 4 ? std::atof(argv[3]) : 0.0;
  char pattern[] = "/tmp/kavren-sound-cost-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  for (const char* sub : {"Config", "Music", "SFX"}) std::filesystem::create_directories(folder / sub);
  std::ofstream(folder / "Config" / "Account.ini") << "[CONFIG]\r\nMusic=1\r\nSound=1\r\n";
  const std::string path = (folder / (use == "music" ? "Music" : "SFX") / name).string();
  std::error_code copied;
  std::filesystem::copy_file(source, path, copied);
  if (copied) {
    std::fprintf(stderr, "cannot copy %s: %s\n", source.c_str(), copied.message().c_str());
    return 1;
  }
  const auto fileBytes = std::filesystem::file_size(path);

  // What the client writes to its terminal goes to a file, to be counted.
  const std::string errPath = (folder / "stderr.txt").string();
  std::fflush(stderr);
  const int savedErr = dup(2);
  if (std::freopen(errPath.c_str(), "w", stderr) == nullptr) return 1;

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SetAppPath(folder.string());
  platform::SetSoundOutput(platform::SoundOutput::Mixer);
  MusicVolume = 100;
  SoundVolume = 100;
  if (!StartSound()) return 1;
  const double before = CpuSeconds();
  std::string outcome;
  if (use == "music") {
    PlayMusic(name);
    outcome = platform::MusicIsPlaying() ? "playing" : "refused: " + platform::SoundError();
    std::this_thread::sleep_for(std::chrono::duration<double>(played));
  } else {
    outcome = LoadSoundSample(name) != 0 ? "loaded" : "refused: " + platform::SoundError();
  }
  const double atReturn = CpuSeconds() - before;
  const double peakAtReturn = PeakRssMb();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double later = CpuSeconds() - before;
  StopMusic();
  ReleaseSoundSamples();
  const double rssAfter = RssMb();
  std::fflush(stderr);
  const auto errBytes = std::filesystem::file_size(errPath);
  dup2(savedErr, 2);
  std::filesystem::remove_all(folder);
  const size_t at = outcome.find(path);
  if (at != std::string::npos) outcome.replace(at, path.size(), name);
  std::printf(
      "%-7s %-16s %9.1f MB file | cpu %.2f s at return, %.2f s one second later | peak %.0f MB, %.0f MB "
      "after | %llu bytes of log | %s\n",
      use.c_str(), name.c_str(), static_cast<double>(fileBytes) / 1e6, atReturn, later, peakAtReturn, rssAfter,
      static_cast<unsigned long long>(errBytes), outcome.c_str());
  return 0;
}
