// One sound file, one process. `bench_sound_cost make <folder>` writes the
// hostile files into the folder (a build with support/long_sounds.h and
// support/tone_sounds.h only): silence in ogg, mp3, wav or wma that lasts
// hours (see MakeFiles), effects of a second or a minute behind a cover
// picture of 16000 x 16000 pixels (cover.mp3, cover.wav), small files whose
// header says 1 Hz (slow.ogg, slow.wav), a MIDI title of 81,920 notes in no
// time (flood.mid) and one of 2,048 notes every half second, which the
// synthesizer warns about without end (chords.mid).
// `bench_sound_cost <effect|music> <file> [<seconds played>]` copies the file
// into SFX/ or Music/ of a fresh program folder and loads it through
// LoadSoundSample or PlayMusic on the mixer (SDL's silent driver); a title
// plays for the seconds played (none by default) before the figures are
// taken. `bench_sound_cost named <file> <seconds>` plays the file as an
// effect through PlaySoundEffect every half second for that long, as a
// server naming it in its "sound" packet would, and also says how long the
// calls held the window thread. The measuring modes use only calls that
// older builds have too, so the same driver measures old and new builds on
// the same files.
// Prints one line: the outcome, the processor time of the whole process
// when the call returned (for `named`, when the last call returned) and one
// second later, the peak and final resident memory, and the bytes written to
// the standard error stream.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
#if __has_include("support/long_sounds.h") && __has_include("support/tone_sounds.h")
#include "support/long_sounds.h"
#include "support/tone_sounds.h"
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
                           {"frame.mp3", K::Mp3, 0},     {"hour.ogg", K::Ogg, 3600}};
  std::filesystem::create_directories(folder);
  for (const Silence& f : files) {
    std::string why;
    if (!testsupport::WriteLongSilence((folder / f.name).string(), f.kind, f.seconds, why)) {
      std::fprintf(stderr, "cannot write %s: %s\n", f.name, why.c_str());
      return 1;
    }
  }
  // Ordinary tones, read back to be wrapped or changed.
  using testsupport::ToneCodec;
  const auto tone = [&](const testsupport::ToneSpec& spec, std::string& bytes) {
    const std::filesystem::path path = folder / (std::string("tone") + testsupport::ToneExtension(spec.codec));
    std::string why;
    if (testsupport::WriteTone(path.string(), spec, why) < 0) {
      std::fprintf(stderr, "cannot write a tone: %s\n", why.c_str());
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(path);
    return true;
  };
  std::string mp3, wav, ogg;
  // A minute of MP3 (about 1 MB with its cover), five seconds of WAV, a
  // Vorbis tone of 4 KB.
  if (!tone({ToneCodec::Mp3, 44100, 2, 44100 * 60}, mp3) || !tone({ToneCodec::PcmS16, 22050, 1, 22050 * 5}, wav) ||
      !tone({ToneCodec::Vorbis, 8000, 1, 800}, ogg)) {
    return 1;
  }
  const std::string cover = testsupport::Id3TagWithCover(16000);
  const auto le32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // The WAV file's chunks after its RIFF header, the cover's chunk in front.
  const std::string chunks = wav.substr(12);
  const std::string id3 = "id3 " + le32(static_cast<uint32_t>(cover.size())) + cover + (cover.size() % 2 ? "\0" : "");
  std::ofstream(folder / "cover.mp3", std::ios::binary) << cover + mp3;
  std::ofstream(folder / "cover.wav", std::ios::binary)
      << "RIFF" + le32(static_cast<uint32_t>(4 + id3.size() + chunks.size())) + "WAVE" + id3 + chunks;
  std::ofstream(folder / "slow.ogg", std::ios::binary) << testsupport::WithVorbisRate(ogg, 1);
  // 2.8 KB of 16-bit mono samples at 1 Hz.
  const std::string fmt = le32(0x10001) + le32(1) + le32(2) + le32(0x100002);
  std::ofstream(folder / "slow.wav", std::ios::binary) << "RIFF" + le32(4 + 24 + 8 + 2800) + "WAVEfmt " + le32(16) +
                                                              fmt + "data" + le32(2800) + std::string(2800, '\x10');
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
    std::fprintf(stderr, "usage: %s make <folder> | %s <effect|music|named> <file> [<seconds played>]\n", argv[0],
                 argv[0]);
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
  // As a file installed before the game started.
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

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
  std::string calls;
  if (use == "music") {
    PlayMusic(name);
    outcome = platform::MusicIsPlaying() ? "playing" : "refused: " + platform::SoundError();
    std::this_thread::sleep_for(std::chrono::duration<double>(played));
  } else if (use == "named") {
    // Named every half second: each call holds the window thread while it
    // runs; a call that ends more than a quarter of a second after its turn
    // leaves the window that much behind.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto step = std::chrono::milliseconds(500);
    int made = 0, late = 0;
    double longest = 0;
    for (Clock::time_point turn = start; turn < start + std::chrono::duration<double>(played); turn += step) {
      std::this_thread::sleep_until(turn);
      const Clock::time_point called = Clock::now();
      PlaySoundEffect(name);
      const Clock::time_point ended = Clock::now();
      ++made;
      longest = std::max(longest, std::chrono::duration<double>(ended - called).count());
      if (ended - turn > std::chrono::milliseconds(250)) ++late;
    }
    outcome = platform::SoundError().empty() ? "played" : "refused: " + platform::SoundError();
    char text[128];
    std::snprintf(text, sizeof text, " | %d calls, longest %.2f s, %d late", made, longest, late);
    calls = text;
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
      "after | %llu bytes of log%s | %s\n",
      use.c_str(), name.c_str(), static_cast<double>(fileBytes) / 1e6, atReturn, later, peakAtReturn, rssAfter,
      static_cast<unsigned long long>(errBytes), calls.c_str(), outcome.c_str());
  return 0;
}
