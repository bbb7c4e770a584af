// One sound file, one process. `bench_sound_cost make <folder> [<name>...]`
// writes the hostile files named (with none, all but the gigabyte one) into
// the folder (a build with support/long_sounds.h and support/tone_sounds.h
// only): silence in ogg, mp3, wav or wma that lasts hours (see MakeFiles),
// effects of a second or a minute behind a cover picture of 16000 x 16000
// pixels (cover.mp3, cover.wav), small files whose header says 1 Hz
// (slow.ogg, slow.wav), a second of MP3 behind ten million empty ID3 tags
// (tags.mp3, 100 MB) or a hundred million (tags-1g.mp3, 1 GB), a second of
// Vorbis or Opus whose comment header holds 17 MiB (comment.ogg,
// comment-opus.ogg), five seconds of WAV behind a list chunk of twelve and a
// half million empty entries (list.wav, 100 MB), a MIDI title of 81,920
// notes in no time (flood.mid) and one of 2,048 notes every half second,
// which the synthesizer warns about without end (chords.mid); two seconds of
// MP3 with ten million empty ID3 tags between their frames (between.mp3,
// 100 MB), a second of MP3 behind a tag whose title frame says it holds 256
// MB (title-frame.mp3), five seconds of WAV behind a list whose one entry
// holds 600 MB (entry.wav, a file with a hole) or whose title runs to its
// end without a zero byte (unended.wav), a second of Vorbis whose comment
// header holds 300 MiB (comment-300m.ogg); and honest titles of ten minutes
// in MP3 and Vorbis (ten-minutes.mp3, ten-minutes.ogg), which show what
// checking a title costs, and a second of Vorbis whose comment holds just
// under 16 MiB, as a large cover does (cover-16m.ogg).
// `bench_sound_cost <effect|music> <file> [<seconds played>]` copies the file
// into SFX/ or Music/ of a fresh program folder and loads it through
// LoadSoundSample or PlayMusic on the mixer (SDL's silent driver); a title
// plays for the seconds played (none by default) before the figures are
// taken, and an effect is followed at once by an honest one (a tenth of a
// second of WAV), which says whether the file left the sound calls free; while
// a title plays, that honest effect is named every second, as a server
// would, and the longest call says how long the window thread was held.
// `bench_sound_cost named <file> <seconds>` plays the file as an
// effect through PlaySoundEffect every half second for that long, as a
// server naming it in its "sound" packet would, and also says how long the
// calls held the window thread. The measuring modes use only calls that
// older builds have too, so the same driver measures old and new builds on
// the same files.
// Prints one line: the outcome, the processor time of the whole process
// when the call returned (for `named`, when the last call returned) and one
// second later, the peak and final resident memory, the bytes written to
// the standard error stream, and whether the honest effect loaded.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Le16(uint16_t v) { return Le32(v).substr(0, 2); }

#ifdef KAVREN_SOUND_FILES

// An ordinary tone, as bytes.
bool Tone(const std::filesystem::path& folder, const testsupport::ToneSpec& spec, std::string& bytes) {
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
}

// `count` empty ID3 tags, then `sound`, written a piece at a time.
bool WriteStackedTags(const std::filesystem::path& path, uint64_t count, const std::string& sound) {
  std::string tags;
  for (int i = 0; i < 100000; ++i) tags.append("ID3\x03\0\0\0\0\0\0", 10);
  std::ofstream out(path, std::ios::binary);
  for (uint64_t left = count; left > 0;) {
    const uint64_t n = std::min<uint64_t>(left, 100000);
    out.write(tags.data(), static_cast<std::streamsize>(n * 10));
    left -= n;
  }
  out << sound;
  return static_cast<bool>(out);
}

// The files by name (see the top of this file); with no name given, all
// but the gigabyte one.
int MakeFiles(const std::filesystem::path& folder, std::vector<std::string> names) {
  using testsupport::ToneCodec;
  using K = testsupport::LongSoundKind;
  std::filesystem::create_directories(folder);
  const auto silence = [&](K kind, double seconds) {
    return [&folder, kind, seconds](const std::string& name) {
      std::string why;
      if (testsupport::WriteLongSilence((folder / name).string(), kind, seconds, why)) return true;
      std::fprintf(stderr, "cannot write %s: %s\n", name.c_str(), why.c_str());
      return false;
    };
  };
  const auto put = [&folder](const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return true;
  };
  // A minute of MP3 (about 1 MB with its cover), five seconds of WAV, a
  // Vorbis tone of 4 KB, a second of MP3 and of Vorbis and Opus with a
  // comment of 17 MiB.
  const auto mp3Minute = [&](std::string& b) { return Tone(folder, {ToneCodec::Mp3, 44100, 2, 44100 * 60}, b); };
  const auto wavSeconds = [&](std::string& b) { return Tone(folder, {ToneCodec::PcmS16, 22050, 1, 22050 * 5}, b); };
  const auto commented = [&](ToneCodec codec, int rate) {
    return [&folder, codec, rate, &put](const std::string& name) {
      testsupport::ToneSpec spec{codec, rate, 1, rate};
      spec.commentBytes = std::size_t{17} << 20;
      std::string bytes;
      return Tone(folder, spec, bytes) && put(name, bytes);
    };
  };
  const auto holed = [&folder](const std::string& name, const std::string& head, uint64_t hole,
                               const std::string& tail) {
    std::ofstream out(folder / name, std::ios::binary);
    out << head;
    out.seekp(static_cast<std::streamoff>(head.size() + hole));
    out << tail;
    return static_cast<bool>(out);
  };
  const auto stacked = [&folder](uint64_t count) {
    return [&folder, count](const std::string& name) {
      std::string second;
      return Tone(folder, {ToneCodec::Mp3, 44100, 2, 44100}, second) && WriteStackedTags(folder / name, count, second);
    };
  };
  using Writer = std::function<bool(const std::string&)>;
  const std::vector<std::pair<std::string, Writer>> files = {
      {"hours.ogg", silence(K::Ogg, 36000)},
      {"hours.mp3", silence(K::Mp3, 3600)},
      {"hours.wma", silence(K::Wma, 3600)},
      {"hour.wav", silence(K::Wav, 3600)},
      {"minutes.wav", silence(K::Wav, 900)},
      {"bound.ogg", silence(K::Ogg, 1500)},
      {"frame.mp3", silence(K::Mp3, 0)},
      {"hour.ogg", silence(K::Ogg, 3600)},
      {"cover.mp3",
       [&](const std::string& name) {
         std::string mp3;
         return mp3Minute(mp3) && put(name, testsupport::Id3TagWithCover(16000) + mp3);
       }},
      {"cover.wav",
       [&](const std::string& name) {
         std::string wav;
         if (!wavSeconds(wav)) return false;
         // The WAV file's chunks after its RIFF header, the cover's chunk in
         // front.
         const std::string cover = testsupport::Id3TagWithCover(16000);
         const std::string chunks = wav.substr(12);
         const std::string id3 =
             "id3 " + Le32(static_cast<uint32_t>(cover.size())) + cover + (cover.size() % 2 ? "\0" : "");
         return put(name, "RIFF" + Le32(static_cast<uint32_t>(4 + id3.size() + chunks.size())) + "WAVE" + id3 + chunks);
       }},
      {"slow.ogg",
       [&](const std::string& name) {
         std::string ogg;
         return Tone(folder, {ToneCodec::Vorbis, 8000, 1, 800}, ogg) && put(name, testsupport::WithVorbisRate(ogg, 1));
       }},
      // 2.8 KB of 16-bit mono samples at 1 Hz.
      {"slow.wav",
       [&](const std::string& name) {
         const std::string fmt = Le32(0x10001) + Le32(1) + Le32(2) + Le32(0x100002);
         return put(name, "RIFF" + Le32(4 + 24 + 8 + 2800) + "WAVEfmt " + Le32(16) + fmt + "data" + Le32(2800) +
                              std::string(2800, '\x10'));
       }},
      // Ten million empty ID3 tags (100 MB) in front of a second of sound,
      // and a hundred million (1 GB).
      {"tags.mp3", stacked(10'000'000)},
      {"tags-1g.mp3", stacked(100'000'000)},
      {"comment.ogg", commented(ToneCodec::Vorbis, 44100)},
      {"comment-opus.ogg", commented(ToneCodec::Opus, 48000)},
      // Five seconds of WAV behind a list chunk of twelve and a half million
      // empty entries (100 MB).
      {"list.wav",
       [&](const std::string& name) {
         std::string wav;
         if (!wavSeconds(wav)) return false;
         std::string list = "INFO";
         for (int i = 0; i < 12'500'000; ++i) list.append("IXXX\0\0\0\0", 8);
         const std::string chunks = "LIST" + Le32(static_cast<uint32_t>(list.size())) + list + wav.substr(12);
         return put(name, "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks);
       }},
      // Two seconds of MP3 joined, ten million empty ID3 tags between them.
      {"between.mp3",
       [&](const std::string& name) {
         std::string second;
         if (!Tone(folder, {ToneCodec::Mp3, 44100, 2, 44100}, second) ||
             !WriteStackedTags(folder / name, 10'000'000, second))
           return false;
         std::ofstream joined(folder / "joined.mp3", std::ios::binary);
         joined << second;
         joined << std::ifstream(folder / name, std::ios::binary).rdbuf();
         joined.close();
         std::filesystem::rename(folder / "joined.mp3", folder / name);
         return true;
       }},
      // A title frame that says it holds 256 MB and holds 12 bytes.
      {"title-frame.mp3",
       [&](const std::string& name) {
         std::string second;
         const std::string frame("TIT2\x0F\xFF\xFF\xFF\0\0\0abcdefghijk", 22);
         return Tone(folder, {ToneCodec::Mp3, 44100, 2, 44100}, second) &&
                put(name, std::string("ID3\x03\0\0\0\0\0\x16", 10) + frame + second);
       }},
      // A list whose one entry holds 600 MB, left as a hole of the file.
      {"entry.wav",
       [&](const std::string& name) {
         std::string wav;
         if (!wavSeconds(wav)) return false;
         const uint32_t entry = 600'000'000;
         const std::string fmt = wav.substr(12, 24);
         const std::string rest = wav.substr(36);
         const std::string head = "RIFF" + Le32(static_cast<uint32_t>(4 + 24 + 20 + entry + rest.size())) + "WAVE" +
                                  fmt + "LIST" + Le32(12 + entry) + "INFOICMT" + Le32(entry);
         return holed(name, head, entry, rest);
       }},
      // A list whose title ("abcd") runs to the list's end.
      {"unended.wav",
       [&](const std::string& name) {
         std::string wav;
         if (!wavSeconds(wav)) return false;
         const std::string list = "LIST" + Le32(16) + "INFOINAM" + Le32(4) + "abcd";
         return put(name, "RIFF" + Le32(static_cast<uint32_t>(wav.size() - 8 + list.size())) + "WAVE" +
                              wav.substr(12, 24) + list + wav.substr(36));
       }},
      {"comment-300m.ogg",
       [&](const std::string& name) {
         testsupport::ToneSpec spec{ToneCodec::Vorbis, 44100, 1, 44100};
         spec.commentBytes = std::size_t{300} << 20;
         std::string bytes;
         return Tone(folder, spec, bytes) && put(name, bytes);
       }},
      {"ten-minutes.mp3",
       [&](const std::string& name) {
         std::string bytes;
         return Tone(folder, {ToneCodec::Mp3, 44100, 2, 44100 * 600}, bytes) && put(name, bytes);
       }},
      {"ten-minutes.ogg",
       [&](const std::string& name) {
         std::string bytes;
         return Tone(folder, {ToneCodec::Vorbis, 44100, 2, 44100 * 600}, bytes) && put(name, bytes);
       }},
      // A comment of 16 MiB less room for the rest of its header.
      {"cover-16m.ogg",
       [&](const std::string& name) {
         testsupport::ToneSpec spec{ToneCodec::Vorbis, 44100, 1, 44100};
         spec.commentBytes = (std::size_t{16} << 20) - 1024;
         std::string bytes;
         return Tone(folder, spec, bytes) && put(name, bytes);
       }},
      {"flood.mid", [&](const std::string& name) { return put(name, testsupport::NoteStormMidi(1, 40, 1)); }},
      {"chords.mid", [&](const std::string& name) { return put(name, testsupport::NoteStormMidi(500000, 1, 96)); }},
  };
  if (names.empty()) {
    for (const auto& [name, writer] : files)
      if (name != "tags-1g.mp3") names.push_back(name);
  }
  for (const std::string& name : names) {
    const auto found = std::find_if(files.begin(), files.end(), [&](const auto& file) { return file.first == name; });
    if (found == files.end()) {
      std::fprintf(stderr, "no file is called %s\n", name.c_str());
      return 2;
    }
    if (!found->second(name)) return 1;
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "make") {
#ifdef KAVREN_SOUND_FILES
    return MakeFiles(argv[2], std::vector<std::string>(argv + 3, argv + argc));
#else
    std::fprintf(stderr, "this build cannot write the files\n");
    return 2;
#endif
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s make <folder> [<name>...] | %s <effect|music|named> <file> [<seconds played>]\n",
                 argv[0], argv[0]);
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
  // An honest effect beside it: a tenth of a second of a 16-bit mono tone.
  std::string tone;
  for (int i = 0; i < 2205; ++i) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 22050)));
    tone += static_cast<char>(v & 0xFF);
    tone += static_cast<char>(v >> 8);
  }
  std::ofstream(folder / "SFX" / "honest.wav", std::ios::binary)
      << "RIFF" + Le32(static_cast<uint32_t>(36 + tone.size())) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) +
             Le32(22050) + Le32(44100) + Le16(2) + Le16(16) + "data" + Le32(static_cast<uint32_t>(tone.size())) + tone;
  // As files installed before the game started. The time of status change
  // of a file cannot be put back: a file named again and again is waited
  // for until the copy is two seconds old, as the client counts a file that
  // has settled (it reads a file refused in the moment it changed once more).
  for (const char* sub : {"Music", "SFX"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder / sub))
      std::filesystem::last_write_time(entry.path(),
                                       std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  if (use == "named") std::this_thread::sleep_for(std::chrono::milliseconds(2100));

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
  std::string honest;
  // The honest effect named every `every` for the seconds played: each call
  // holds the window thread while it runs; a call that ends more than a
  // quarter of a second after its turn leaves the window that much behind.
  const auto nameAgainAndAgain = [&](const std::string& effect, std::chrono::milliseconds every) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int made = 0, late = 0;
    double longest = 0;
    for (Clock::time_point turn = start; turn < start + std::chrono::duration<double>(played); turn += every) {
      std::this_thread::sleep_until(turn);
      const Clock::time_point called = Clock::now();
      PlaySoundEffect(effect);
      const Clock::time_point ended = Clock::now();
      ++made;
      longest = std::max(longest, std::chrono::duration<double>(ended - called).count());
      if (ended - turn > std::chrono::milliseconds(250)) ++late;
    }
    char text[128];
    std::snprintf(text, sizeof text, " | %d calls, longest %.2f s, %d late", made, longest, late);
    return std::string(text);
  };
  if (use == "music") {
    PlayMusic(name);
    outcome = platform::MusicIsPlaying() ? "playing" : "refused: " + platform::SoundError();
    if (played > 0) {
      calls = nameAgainAndAgain("honest.wav", std::chrono::seconds(1));
      honest = platform::SoundError().empty() ? " | honest effect meanwhile: played"
                                              : " | honest effect meanwhile: refused: " + platform::SoundError();
    }
  } else if (use == "named") {
    calls = nameAgainAndAgain(name, std::chrono::milliseconds(500));
    outcome = platform::SoundError().empty() ? "played" : "refused: " + platform::SoundError();
  } else {
    outcome = LoadSoundSample(name) != 0 ? "loaded" : "refused: " + platform::SoundError();
  }
  const double atReturn = CpuSeconds() - before;
  const double peakAtReturn = PeakRssMb();
  // An honest effect named a moment after the file.
  if (use == "effect") {
    honest = LoadSoundSample("honest.wav") != 0 ? " | honest effect after it: loaded"
                                                : " | honest effect after it: refused: " + platform::SoundError();
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double later = CpuSeconds() - before;
  StopMusic();
  ReleaseSoundSamples();
  const double rssAfter = RssMb();
  std::fflush(stderr);
  const auto errBytes = std::filesystem::file_size(errPath);
  dup2(savedErr, 2);
  std::filesystem::remove_all(folder);
  // Files named by their names alone.
  const std::string sfx = (folder / "SFX").string() + "/";
  for (std::string* text : {&outcome, &honest}) {
    const size_t at = text->find(path);
    if (at != std::string::npos) text->replace(at, path.size(), name);
    const size_t in = text->find(sfx);
    if (in != std::string::npos) text->erase(in, sfx.size());
  }
  std::printf(
      "%-7s %-16s %9.1f MB file | cpu %.2f s at return, %.2f s one second later | peak %.0f MB, %.0f MB "
      "after | %llu bytes of log%s%s | %s\n",
      use.c_str(), name.c_str(), static_cast<double>(fileBytes) / 1e6, atReturn, later, peakAtReturn, rssAfter,
      static_cast<unsigned long long>(errBytes), calls.c_str(), honest.c_str(), outcome.c_str());
  return 0;
}
