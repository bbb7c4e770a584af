// The mixer output: SDL2_mixer on the default audio device, or on SDL's
// silent "dummy" driver when no device can be opened (a machine without
// sound still runs the game, just quietly).
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_decode.h"
#include "platform/sound_device.h"

namespace platform::detail {

namespace {

// A title as the mixer holds it. WMA titles are decoded first; the mixer
// then reads the decoded image while it plays, so the image lives as long
// as the title.
struct MixerMusic {
  Mix_Music* music = nullptr;
  std::string decoded;
};

bool IsWma(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".wma";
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
    channels_ = Mix_AllocateChannels(channels);
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver != nullptr ? driver : "?";
    started_ = true;
    return true;
  }

  void Stop() override {
    if (!started_) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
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
      if (WmaDecodingAvailable()) return true;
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
    auto item = std::make_unique<MixerMusic>();
    if (IsWma(path)) {
      if (!DecodeWma(path, item->decoded, error)) return nullptr;
      SDL_RWops* rw = SDL_RWFromConstMem(item->decoded.data(), static_cast<int>(item->decoded.size()));
      item->music = rw != nullptr ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    } else {
      item->music = Mix_LoadMUS(path.c_str());
    }
    if (item->music == nullptr) {
      error = Mix_GetError();
      return nullptr;
    }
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
  void HaltMusic() override { Mix_HaltMusic(); }
  bool MusicPlaying() const override { return Mix_PlayingMusic() != 0; }
  void FreeMusic(void* music) override {
    auto* item = static_cast<MixerMusic*>(music);
    Mix_FreeMusic(item->music);
    delete item;
  }

  void* LoadSample(const std::string& path, std::string& error) override {
    Mix_Chunk* chunk = nullptr;
    if (IsWma(path)) {
      // The mixer copies the sound into the sample.
      std::string decoded;
      if (!DecodeWma(path, decoded, error)) return nullptr;
      SDL_RWops* rw = SDL_RWFromConstMem(decoded.data(), static_cast<int>(decoded.size()));
      chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    } else {
      // The mixer does not release every file it was asked to close when it
      // refuses the sound (a damaged Ogg file leaves it open), so the file
      // stays ours; the sample holds its own copy of the sound.
      SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
      chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 0) : nullptr;
      if (rw != nullptr) SDL_RWclose(rw);
    }
    if (chunk == nullptr) error = Mix_GetError();
    return chunk;
  }

  int PlaySample(void* sample, int volume) override {
    // The volume is set on a free channel before it starts, so the first
    // moments do not play at the previous sound's volume.
    for (int channel = 0; channel < channels_; ++channel) {
      if (Mix_Playing(channel) != 0) continue;
      Mix_Volume(channel, ToMixerVolume(volume));
      return Mix_PlayChannel(channel, static_cast<Mix_Chunk*>(sample), 0);
    }
    return -1;
  }

  void SetChannelVolume(int channel, int volume) override {
    if (channel >= 0 && channel < channels_) Mix_Volume(channel, ToMixerVolume(volume));
  }

  bool SampleInUse(void* sample) const override {
    for (int channel = 0; channel < channels_; ++channel)
      if (Mix_Playing(channel) != 0 && Mix_GetChunk(channel) == sample) return true;
    return false;
  }

  void FreeSample(void* sample) override { Mix_FreeChunk(static_cast<Mix_Chunk*>(sample)); }

 private:
  // Decoded to the output's own rate and channels, so the mixer plays the
  // samples as they are.
  bool DecodeWma(const std::string& path, std::string& decoded, std::string& error) const {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
      error = "the sound output is not open";
      return false;
    }
    if (channels > 2) channels = 2;
    // The mixer reads the image through a 32-bit size.
    return DecodeWmaToWave(path, rate, channels, decoded, error, std::size_t{1} << 30);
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

}  // namespace platform::detail
