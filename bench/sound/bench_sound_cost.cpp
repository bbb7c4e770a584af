// One sound file, one process: bench_sound_cost <effect|music> <file name>
// <kind> <seconds> [<seconds played>], where kind is ogg, mp3, wav or wma
// (silence that lasts `seconds`, see support/long_sounds.h), flood (a MIDI
// title of 81,920 notes in no time) or chords (2,048 notes every half
// second, which the synthesizer warns about without end). A title plays
// for the seconds played (none by default) before the figures are taken. The
// file is written into SFX/ or Music/ of a fresh program folder and loaded
// through LoadSoundSample or PlayMusic on the mixer (SDL's silent driver).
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
#include "support/long_sounds.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s <effect|music> <file name> <ogg|mp3|wav|wma|flood|chords> <seconds> [<played>]\n",
                 argv[0]);
    return 2;
  }
  const std::string use = argv[1], name = argv[2], kind = argv[3];
  const double seconds = std::atof(argv[4]);
  const double played = argc == 6 ? std::atof(argv[5]) : 0.0;
  char pattern[] = "/tmp/kavren-sound-cost-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  for (const char* sub : {"Config", "Music", "SFX"}) std::filesystem::create_directories(folder / sub);
  std::ofstream(folder / "Config" / "Account.ini") << "[CONFIG]\r\nMusic=1\r\nSound=1\r\n";
  const std::string path = (folder / (use == "music" ? "Music" : "SFX") / name).string();
  std::string why;
  bool written = true;
  if (kind == "flood") std::ofstream(path, std::ios::binary) << testsupport::NoteStormMidi(1, 40, 1);
  else if (kind == "chords") std::ofstream(path, std::ios::binary) << testsupport::NoteStormMidi(500000, 1, 96);
  else {
    const testsupport::LongSoundKind k = kind == "ogg"   ? testsupport::LongSoundKind::Ogg
                                         : kind == "mp3" ? testsupport::LongSoundKind::Mp3
                                         : kind == "wma" ? testsupport::LongSoundKind::Wma
                                                         : testsupport::LongSoundKind::Wav;
    written = testsupport::WriteLongSilence(path, k, seconds, why);
  }
  if (!written) {
    std::fprintf(stderr, "cannot write the file: %s\n", why.c_str());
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
