// Feeds arbitrary bytes to the sound loading of the game: the first byte
// picks the format (.wav, .mp3, .ogg, .wma, .mid, .mod, .s3m), the rest is
// the file. Every format is opened as music the way a map's title is
// (songs for modules, looping streams for the others), and the four formats
// that effects use are also loaded whole as an effect. The mixer runs on the
// silent audio driver, so the decoders are the ones the client uses.
//
// What must hold whatever the bytes: no crash, no sanitizer report, no hang,
// and the sound output still started afterwards.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/modSound.h"
#include "platform/paths.h"
#include "platform/sound.h"

namespace {

constexpr std::string_view kFormats[] = {".wav", ".mp3", ".ogg", ".wma", ".mid", ".mod", ".s3m"};
constexpr size_t kEffectFormats = 4;  // the first four are also effects

std::string gFolder;

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  char pattern[] = "/tmp/kavren-audio-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  gFolder = pattern;
  for (const char* sub : {"Config", "Music", "SFX"}) std::filesystem::create_directories(gFolder + "/" + sub);
  Put(gFolder + "/Config/Account.ini", "[CONFIG]\r\nMusic=1\r\nSound=1\r\n");
  platform::SetAppPath(gFolder);
  platform::SetSoundOutput(platform::SoundOutput::Mixer);
  MusicVolume = 100;
  SoundVolume = 100;
  if (!StartSound()) {
    std::fprintf(stderr, "the sound output does not start: %s\n", platform::SoundError().c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t format = data[0] % std::size(kFormats);
  const std::string name = "fuzz" + std::string(kFormats[format]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  Put(gFolder + "/Music/" + name, bytes);
  PlayMusic(name);
  StopMusic();
  if (format < kEffectFormats) {
    Put(gFolder + "/SFX/" + name, bytes);
    LoadSoundSample(name);
    // Effects are kept by name; the next input must load its own.
    ReleaseSoundSamples();
  }
  if (!platform::SoundIsReady()) {
    std::fprintf(stderr, "the sound output stopped\n");
    std::abort();
  }
  return 0;
}
