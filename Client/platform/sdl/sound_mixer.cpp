// The mixer output: SDL2_mixer on the default audio device, or on SDL's
// silent "dummy" driver when no device can be opened (a machine without
// sound still runs the game, just quietly).
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_decode.h"
#include "platform/bounded_work.h"
#include "platform/log_limit.h"
#include "platform/sound_check.h"
#include "platform/sound_device.h"

namespace platform::detail {

namespace {

// A title as the mixer holds it. WMA titles are decoded first; the mixer
// then reads the decoded image while it plays, so the image lives as long
// as the title.
struct MixerMusic {
  Mix_Music* music = nullptr;
  std::shared_ptr<DecodedSound> decoded;
};

// An effect: the mixer's chunk, which plays the samples where they are, and
// the samples, decoded to the output's format. The chunk comes first, so
// the mixer's channels, which point at it, point at the whole effect.
struct MixerSample {
  Mix_Chunk chunk{};
  DecodedSound sound;
};

// Every effect not freed yet. The client does not free its effects before
// it ends; this list, never destroyed, keeps what they hold reachable until
// the process ends with them (the leak checker would take them for lost).
std::vector<MixerSample*>& LiveSamples() {
  static auto* live = new std::vector<MixerSample*>;
  return *live;
}

// What a load on the worker made, or why it failed (the library's error
// text belongs to the thread that met it).
struct Loaded {
  Mix_Music* music = nullptr;
  DecodedSound sound;
  std::string error;
};

// The synthesizer behind MIDI titles (FluidSynth, which the mixer links)
// writes its warnings to the terminal itself, and some titles make it repeat
// one millions of times a second while they play. Its messages go to the
// client's log instead, a few a minute.
LogLimit& SynthLog() {
  static LogLimit limit("Synthesizer", 5, std::chrono::seconds(60));
  return limit;
}

extern "C" void SynthMessage(int, const char* message, void*) {
  SynthLog().Log(message != nullptr ? message : "", LogLimit::Clock::now());
}

void RouteSynthMessages() {
  static const bool routed = [] {
    void* lib = nullptr;
    for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so.2"})
      if (lib == nullptr) lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    void* setter = lib != nullptr ? dlsym(lib, "fluid_set_log_function") : nullptr;
    if (setter == nullptr) return false;
    using Printer = void (*)(int, const char*, void*);
    using Setter = Printer (*)(int, Printer, void*);
    // Panic (0), error, warning and information (3); its debugging messages
    // (4) stay where its build sends them (nowhere in a release build).
    for (int level = 0; level <= 3; ++level) reinterpret_cast<Setter>(setter)(level, &SynthMessage, nullptr);
    return true;
  }();
  (void)routed;
}

SoundContainer ContainerOf(const std::string& ext) {
  if (ext == ".ogg") return SoundContainer::Ogg;
  if (ext == ".mp3") return SoundContainer::Mp3;
  if (ext == ".wma") return SoundContainer::Asf;
  return SoundContainer::Wave;
}

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

std::string MixerError() {
  const char* text = Mix_GetError();
  return text != nullptr && *text != '\0' ? text : "the file cannot be decoded";
}

// An S3M module carries its mark at byte 44; a MOD file has none that all
// share, but is no MIDI file. The mixer's reader holds the whole module.
bool IsModule(const std::string& path, const std::string& ext, std::string& error) {
  const SoundFile file(path);
  if (!file.Open(error)) return false;
  if (file.Size() > kMostModuleBytes) {
    error = "file too large for a module title";
    return false;
  }
  unsigned char mark[4] = {};
  const bool ok = ext == ".s3m" ? file.Read(44, mark, 4) && std::memcmp(mark, "SCRM", 4) == 0
                                : file.Read(0, mark, 4) && std::memcmp(mark, "MThd", 4) != 0;
  if (!ok) error = ext == ".s3m" ? "not an S3M module" : "not a MOD module";
  return ok;
}

// A title as the mixer's reader is shown it (see SoundView), read where it
// lies: the reader reads it while the title plays, on the audio thread.
struct ViewedTitle {
  explicit ViewedTitle(const std::string& path) : file(path) {}
  SoundFile file;
  SoundView view;
  uint64_t at = 0;
};

ViewedTitle* TitleOf(SDL_RWops* rw) { return static_cast<ViewedTitle*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL TitleSize(SDL_RWops* rw) {
  const SoundView& view = TitleOf(rw)->view;
  return static_cast<Sint64>(view.end - view.start);
}

Sint64 SDLCALL TitleSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  ViewedTitle* title = TitleOf(rw);
  const auto size = static_cast<Sint64>(title->view.end - title->view.start);
  Sint64 base = 0;
  if (whence == RW_SEEK_CUR) base = static_cast<Sint64>(title->at);
  else if (whence == RW_SEEK_END) base = size;
  else if (whence != RW_SEEK_SET) return SDL_SetError("unknown seek");
  if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > INT64_MAX - base))
    return SDL_SetError("seek out of the file");
  title->at = static_cast<uint64_t>(base + offset);
  return base + offset;
}

size_t SDLCALL TitleRead(SDL_RWops* rw, void* into, size_t size, size_t count) {
  ViewedTitle* title = TitleOf(rw);
  if (size == 0 || count == 0) return 0;
  const size_t want = count > SIZE_MAX / size ? SIZE_MAX / size * size : size * count;
  size_t got = 0;
  while (got < want) {
    const ssize_t r = ReadSoundView(title->file, title->view, title->at, static_cast<char*>(into) + got, want - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
    title->at += static_cast<uint64_t>(r);
  }
  return got / size;
}

size_t SDLCALL TitleWrite(SDL_RWops*, const void*, size_t, size_t) {
  SDL_SetError("a title is not written");
  return 0;
}

int SDLCALL TitleClose(SDL_RWops* rw) {
  delete TitleOf(rw);
  SDL_FreeRW(rw);
  return 0;
}

// The title at `path` as the mixer's reader is shown `view` of it.
SDL_RWops* OpenTitle(const std::string& path, const SoundView& view, std::string& error) {
  auto title = std::make_unique<ViewedTitle>(path);
  if (!title->file.Open(error)) return nullptr;
  title->view = view;
  SDL_RWops* rw = SDL_AllocRW();
  if (rw == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  rw->size = TitleSize;
  rw->seek = TitleSeek;
  rw->read = TitleRead;
  rw->write = TitleWrite;
  rw->close = TitleClose;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = title.release();
  return rw;
}

// Whether the file begins as an Ogg or MP3 file does.
bool StartsAs(const std::string& path, const std::string& ext, std::string& error) {
  unsigned char head[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  const size_t got = file != nullptr ? std::fread(head, 1, sizeof head, file) : 0;
  if (file != nullptr) std::fclose(file);
  const bool ok = ext == ".ogg"
                      ? got == 4 && std::memcmp(head, "OggS", 4) == 0
                      : got >= 3 && (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0));
  if (!ok) error = ext == ".ogg" ? "not an Ogg file" : "not an MP3 file";
  return ok;
}

// ALSA prints a paragraph of its own errors to the terminal when it finds no
// sound card; while the device is probed its error printer is silenced, so
// a machine without sound gets the one line this backend writes instead.
// libasound is looked up at run time (SDL loads it the same way), so
// nothing links against it.
extern "C" void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
 public:
  QuietAlsa() { Set(reinterpret_cast<void*>(&QuietAlsaError)); }
  ~QuietAlsa() { Set(nullptr); }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  static void Set(void* handler) {
    static void* const setter = [] {
      void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
      if (lib == nullptr) lib = dlopen("libasound.so.2", RTLD_NOW);
      return lib != nullptr ? dlsym(lib, "snd_lib_error_set_handler") : nullptr;
    }();
    if (setter == nullptr) return;
    using Setter = int (*)(void*);
    reinterpret_cast<Setter>(setter)(handler);
  }
};

int ToMixerVolume(int volume) {
  if (volume < 0) volume = 0;
  if (volume > 255) volume = 255;
  return (volume * MIX_MAX_VOLUME + 127) / 255;
}

class MixerDevice : public SoundDevice {
 public:
  ~MixerDevice() override { Stop(); }

  bool Start(int mixRateHz, int channels, std::string& error) override {
    if (started_) return true;
    if (mixRateHz <= 0) mixRateHz = MIX_DEFAULT_FREQUENCY;
    if (channels <= 0) channels = 32;
    bool opened = false;
    {
      const QuietAlsa quiet;
      opened = Open(mixRateHz);
    }
    if (!opened) {
      std::string first = SDL_GetError();
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      if (!Open(mixRateHz)) {
        error = "cannot start the sound output: " + first + "; silent output: " + SDL_GetError();
        return false;
      }
      fallbackReason_ = first;
      std::fprintf(stderr, "KavrenGame: no sound device (%s); the game plays without sound.\n", first.c_str());
    }
    decoders_ = Mix_Init(MIX_INIT_MOD | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID);
    RouteSynthMessages();
    channels_ = Mix_AllocateChannels(channels);
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver != nullptr ? driver : "?";
    started_ = true;
    return true;
  }

  void Stop() override {
    if (!started_) return;
    Mix_HaltChannel(-1);
    HaltMusic();
    Mix_CloseAudio();
    while (Mix_Init(0) != 0) Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
  }

  std::string Describe() const override {
    std::string text = "SDL2_mixer on the \"" + driver_ + "\" audio driver";
    if (!fallbackReason_.empty()) text += " (no audio device: " + fallbackReason_ + ")";
    return text;
  }

  bool Decodes(std::string_view extension, std::string& why) const override {
    struct Need {
      std::string_view extension;
      int flag;
      const char* name;
    };
    static const Need needs[] = {
        {".wav", 0, "WAV"},
        {".mod", MIX_INIT_MOD, "MOD"},
        {".s3m", MIX_INIT_MOD, "S3M"},
        {".mid", MIX_INIT_MID, "MIDI"},
        {".mp3", MIX_INIT_MP3, "MP3"},
        {".ogg", MIX_INIT_OGG, "Ogg Vorbis"},
    };
    if (extension == ".wma") {
      if (SoundDecodingAvailable(SoundContainer::Asf)) return true;
      why = "WMA decoding is not available";
      return false;
    }
    for (const Need& n : needs) {
      if (n.extension != extension) continue;
      if (n.flag == 0 || (decoders_ & n.flag) != 0) return true;
      why = std::string(n.name) + " decoding is not available";
      return false;
    }
    why = std::string(extension) + " files are not supported";
    return false;
  }

  void* LoadMusic(const std::string& path, std::string& error) override {
    const std::string ext = LowerExtension(path);
    Mix_MusicType type = MUS_NONE;
    if (ext == ".wav" || ext == ".wma") type = MUS_WAV;
    else if (ext == ".mid") type = MUS_MID;
    else if (ext == ".mod" || ext == ".s3m") type = MUS_MOD;
    else if (ext == ".mp3") type = MUS_MP3;
    else if (ext == ".ogg") type = MUS_OGG;
    if (type == MUS_NONE) {
      error = ext + " files are not supported";
      return nullptr;
    }
    if (ext == ".mid") {
      if (!CheckMidiFile(path, error)) return nullptr;
    } else if (ext == ".mod" || ext == ".s3m") {
      // The module reader tries every format it knows on the bytes, MIDI
      // among them; a module must hold what its name says.
      if (!IsModule(path, ext, error)) return nullptr;
    }
    auto result = std::make_shared<Loaded>();
    auto item = std::make_unique<MixerMusic>();
    item->decoded = std::make_shared<DecodedSound>();
    const bool wma = ext == ".wma";
    int rate = 0, channels = 0;
    if (wma && !OutputSpec(rate, channels, error)) return nullptr;
    // The music reader converts the image to the output's channels.
    channels = std::min(channels, 2);
    const std::size_t most = LoadLimits().maxDecodedBytes;
    // The library is told the format the name gives: it never guesses one
    // from the bytes, so a file named as one kind cannot reach another
    // kind's reader. WAV, MP3 and Ogg titles are checked on the worker,
    // within its budget (an MP3 or Ogg file is read through to its end), and
    // WAV and MP3 titles are read through their view.
    const auto load = [result, decoded = item->decoded, path, ext, type, wma, rate, channels,
                       most](const StopFlag& stop) {
      SDL_RWops* rw = nullptr;
      SoundView view;
      if (wma) {
        if (!DecodeSound(path, SoundContainer::Asf, rate, channels, *decoded, result->error, most, &stop)) return;
        const std::string_view wave = decoded->Wave();
        rw = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
      } else if (ext == ".wav") {
        WaveFacts facts;
        if (!CheckWaveFile(path, facts, result->error) || !WaveTitleView(path, view, result->error)) return;
        rw = OpenTitle(path, view, result->error);
      } else if (ext == ".mp3") {
        if (!Mp3TitleView(path, view, result->error, &stop)) return;
        rw = OpenTitle(path, view, result->error);
      } else {
        if (ext == ".ogg" && !CheckOggTitle(path, result->error, &stop)) return;
        rw = SDL_RWFromFile(path.c_str(), "rb");
      }
      result->music = rw != nullptr ? Mix_LoadMUSType_RW(rw, type, 1) : nullptr;
      if (result->music == nullptr && result->error.empty()) result->error = MixerError();
      // The library's per-thread error text is freed with the thread only
      // when the library made the thread.
      SDL_TLSCleanup();
    };
    if (!RunLoad(load, result, error)) return nullptr;
    item->music = result->music;
    return item.release();
  }

  bool PlayMusic(void* music, bool loop, int volume, std::string& error) override {
    Mix_VolumeMusic(ToMixerVolume(volume));
    if (Mix_PlayMusic(static_cast<MixerMusic*>(music)->music, loop ? -1 : 0) != 0) {
      error = Mix_GetError();
      return false;
    }
    return true;
  }

  void SetMusicVolume(int volume) override { Mix_VolumeMusic(ToMixerVolume(volume)); }
  void HaltMusic() override {
    Mix_HaltMusic();
    // What the synthesizer said about the title and was not written.
    SynthLog().Flush();
  }
  bool MusicPlaying() const override { return Mix_PlayingMusic() != 0; }
  void FreeMusic(void* music) override {
    auto* item = static_cast<MixerMusic*>(music);
    Mix_FreeMusic(item->music);
    delete item;
  }

  void* LoadSample(const std::string& path, std::string& error) override {
    const std::string ext = LowerExtension(path);
    int rate = 0, channels = 0;
    if (!OutputSpec(rate, channels, error)) return nullptr;
    const std::size_t most = LoadLimits().maxDecodedBytes;
    if (ext == ".wav") {
      WaveFacts facts;
      if (!CheckWaveFile(path, facts, error)) return nullptr;
      if (DecodedWaveBytes(facts, rate, channels) > most) {
        error = "the sound is too long to be held as an effect";
        return nullptr;
      }
    } else if (ext == ".ogg" || ext == ".mp3") {
      if (!StartsAs(path, ext, error)) return nullptr;
    } else if (ext != ".wma") {
      error = ext + " files are not played as a sample";
      return nullptr;
    }
    // Every effect is decoded by our own reader, which stops at the bound
    // and when its budget runs out; the mixer then plays the samples where
    // they are.
    auto result = std::make_shared<Loaded>();
    const SoundContainer container = ContainerOf(ext);
    const auto load = [result, path, container, rate, channels, most](const StopFlag& stop) {
      if (!DecodeSound(path, container, rate, channels, result->sound, result->error, most, &stop) &&
          result->error.find("too long") != std::string::npos)
        result->error = "the sound is too long to be held as an effect";
    };
    if (!RunLoad(load, result, error)) return nullptr;
    auto* sample = new MixerSample;
    sample->sound = std::move(result->sound);
    sample->chunk.allocated = 0;  // the samples are the effect's, not the mixer's
    sample->chunk.abuf = sample->sound.Samples();
    sample->chunk.alen = static_cast<Uint32>(sample->sound.SampleBytes());
    sample->chunk.volume = MIX_MAX_VOLUME;
    LiveSamples().push_back(sample);
    return sample;
  }

  int PlaySample(void* sample, int volume) override {
    // The volume is set on a free channel before it starts, so the first
    // moments do not play at the previous sound's volume.
    for (int channel = 0; channel < channels_; ++channel) {
      if (Mix_Playing(channel) != 0) continue;
      Mix_Volume(channel, ToMixerVolume(volume));
      return Mix_PlayChannel(channel, &static_cast<MixerSample*>(sample)->chunk, 0);
    }
    return -1;
  }

  void SetChannelVolume(int channel, int volume) override {
    if (channel >= 0 && channel < channels_) Mix_Volume(channel, ToMixerVolume(volume));
  }

  bool SampleInUse(void* sample) const override {
    const Mix_Chunk* chunk = &static_cast<MixerSample*>(sample)->chunk;
    for (int channel = 0; channel < channels_; ++channel)
      if (Mix_Playing(channel) != 0 && Mix_GetChunk(channel) == chunk) return true;
    return false;
  }

  // Channels still playing the effect stop first (once the output is
  // closed, none plays).
  void FreeSample(void* sample) override {
    auto* item = static_cast<MixerSample*>(sample);
    for (int channel = 0; started_ && channel < channels_; ++channel)
      if (Mix_GetChunk(channel) == &item->chunk) Mix_HaltChannel(channel);
    auto& live = LiveSamples();
    live.erase(std::remove(live.begin(), live.end(), item), live.end());
    delete item;
  }

 private:
  // The output's own rate and channels, so decoded sounds play as they are.
  // The output is opened for signed 16-bit samples, and the mixer converts
  // any other format the device wants itself.
  static bool OutputSpec(int& rate, int& channels, std::string& error) {
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
      error = "the sound output is not open";
      return false;
    }
    if (format != AUDIO_S16SYS || channels < 1 || channels > 8) {
      error = "the sound output's format cannot be decoded to";
      return false;
    }
    return true;
  }

  // Runs a load on a worker within its budget. A load that overruns is
  // told to stop and given up: its title is skipped, and whatever it made is
  // freed on the worker. Our own decoder stops at once; the mixer's readers
  // do not, and while one of them still runs no other load starts, so two
  // never share a decoder's state.
  static bool RunLoad(const std::function<void(const StopFlag&)>& load, const std::shared_ptr<Loaded>& result,
                      std::string& error) {
    if (AbandonedWorkers() > 0) {
      error = "an earlier sound file is still being decoded";
      return false;
    }
    std::string late;
    const auto release = [result] {
      if (result->music != nullptr) Mix_FreeMusic(result->music);
      result->music = nullptr;
      result->sound.Clear();
      SDL_TLSCleanup();
    };
    if (!RunWithinBudget(load, release, LoadLimits().budget, late)) {
      error = "skipped, as decoding did not end in time (" + late + ")";
      return false;
    }
    if (result->music == nullptr && result->sound.SampleBytes() == 0) {
      error = result->error;
      return false;
    }
    return true;
  }

  bool Open(int mixRateHz) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(mixRateHz, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  }

  bool started_ = false;
  int decoders_ = 0;
  int channels_ = 0;
  std::string driver_;
  std::string fallbackReason_;
};

}  // namespace

std::unique_ptr<SoundDevice> MakeMixerDevice() { return std::make_unique<MixerDevice>(); }

SoundLoadLimits& LoadLimits() {
  static SoundLoadLimits limits;
  return limits;
}

}  // namespace platform::detail
