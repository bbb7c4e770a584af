/*
 * Plays one music title at a time and overlapping short effects through the platform's sound
 * output. StartSound has to succeed first, since the ready flags gate every playing call. A file
 * name is checked, joined to its folder, looked up and only then resolved to a disk path for
 * loading. The title playing is held in the current name and handles, loaded effects in a cache by
 * name, and the latest effects in a ring that refers to the cached samples.
 */
#include "engine/modSound.h"

#include <map>

#include "engine/ModINI.h"
#include "engine/shutdown.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "platform/vbruntime.h"

bool MusicReady = false;
bool SoundReady = false;
int32_t MusicVolume = 100;
int32_t SoundVolume = 100;
std::string CurrentMusicName;
platform::SoundHandle CurrentSong = 0;
platform::SoundHandle CurrentStream = 0;
platform::VbArray<EffectSlotRecord> EffectRing(1, EffectRingSize);
int32_t EffectRingCursor = 0;

namespace {

constexpr int kMixRateHz = 44100;
constexpr int kChannels = 32;

// Effect samples by upper-cased file name (files are found without regard to
// letter case, so "Bip.wav" and "bip.wav" are one sample).
std::map<std::string, platform::SoundHandle>& SampleCache() {
  // A static inside the function is built at the first call, so the cache does not depend on the
  // order in which globals are initialised.
  static std::map<std::string, platform::SoundHandle> cache;
  return cache;
}

// The player's option, read now: on when its leading number is not 0.
bool OptionIsOn(std::string_view key) {
  const std::string value = ReadIniValue("CONFIG", key, platform::AppPath() + "\\Config\\Account.ini");
  // Text with no leading number counts as 0, so a value such as "yes" turns the option off.
  return platform::Val(value) != 0;
}

// The client path of a file of a media folder ("Music", "SFX").
std::string MediaPath(std::string_view folder, std::string_view fileName) {
  std::string path = platform::AppPath();
  path += '\\';
  path += folder;
  path += '\\';
  path += fileName;
  return path;
}

// The path handed to the sound output: a file on disk.
std::string DiskPath(const std::string& clientPath) { return platform::ResolvePath(clientPath); }

bool EndsWith(std::string_view s, std::string_view ending) {
  // The length test must come first: for a name shorter than the ending the unsigned subtraction
  // would wrap, and substr would throw.
  return s.size() >= ending.size() && s.substr(s.size() - ending.size()) == ending;
}

}  // namespace

bool IsSafeMediaFileName(std::string_view fileName) {
  if (fileName.empty()) return false;
  bool onlyDots = true;
  for (char c : fileName) {
    // Where char is signed, an accented letter such as byte 233 would be negative and be refused
    // as a control character; the cast prevents that.
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/' || c == ':' || code < 32 || code == 127) return false;
    if (c != '.') onlyDots = false;
  }
  return !onlyDots;
}

bool StartSound() {
  // Handles kept from an earlier start mean nothing to a new output.
  ReleaseSoundSamples();
  try {
    if (!platform::SoundInit(kMixRateHz, kChannels)) {
      SoundReady = false;
      return false;
    }
  } catch (const std::exception&) {
    SoundReady = false;
    return false;
  }
  SoundReady = true;
  MusicReady = true;
  // Being static, the release is registered once, at the first successful start, however often
  // sound is started again.
  static const ShutdownReleaseId releaseMusic = AddShutdownRelease("music", [] { StopMusic(); });
  (void)releaseMusic;
  return true;
}

void StopMusic() {
  if (CurrentStream != 0) {
    platform::StopStream(CurrentStream);
    platform::CloseStream(CurrentStream);
    CurrentStream = 0;
  }
  if (CurrentSong != 0) {
    platform::StopSong(CurrentSong);
    platform::FreeSong(CurrentSong);
    CurrentSong = 0;
  }
  // The name must go with the handles, because PlayMusic ignores a title whose name is still
  // current and could not start it again.
  CurrentMusicName.clear();
}

void PlayMusic(std::string_view fileName) {
  if (!MusicReady) return;
  // This test precedes the file checks, so switching music off stops the current title even when
  // the requested file is missing.
  if (!OptionIsOn("Music")) {
    StopMusic();
    return;
  }
  if (MusicVolume <= 0) return;
  if (!IsSafeMediaFileName(fileName)) return;
  const std::string clientPath = MediaPath("Music", fileName);
  if (!platform::FileExists(clientPath)) return;
  // Must stand before StopMusic, so that asking for the running title again does not restart it.
  if (fileName == CurrentMusicName) return;

  // Every refusal above leaves the old title playing. From here on it is gone, and a failed load
  // or start ends in silence with an empty name, so the same title can be tried again.
  StopMusic();

  const std::string disk = DiskPath(clientPath);
  if (EndsWith(fileName, ".mid") || EndsWith(fileName, ".s3m") || EndsWith(fileName, ".mod")) {
    const platform::SoundHandle song = platform::LoadSong(disk);
    if (song == 0) return;
    if (!platform::PlaySong(song)) {
      // CurrentSong is not set yet, so StopMusic could not find this song; it has to be freed
      // here. The stream branch closes its handle for the same reason.
      platform::FreeSong(song);
      return;
    }
    platform::SetSongVolume(song, MusicVolume);
    CurrentSong = song;
  } else if (EndsWith(fileName, ".wav") || EndsWith(fileName, ".mp3") || EndsWith(fileName, ".ogg") ||
             EndsWith(fileName, ".wma")) {
    const platform::SoundHandle stream = platform::OpenStream(disk, true);
    if (stream == 0) return;
    platform::SetStreamVolume(stream, MusicVolume);
    if (!platform::PlayStream(stream)) {
      platform::CloseStream(stream);
      return;
    }
    platform::SetStreamVolume(stream, MusicVolume);
    CurrentStream = stream;
  } else {
    return;
  }
  CurrentMusicName = std::string(fileName);
}

platform::SoundHandle LoadSoundSample(std::string_view fileName) {
  if (!SoundReady || !OptionIsOn("Sound")) return 0;
  if (!IsSafeMediaFileName(fileName)) return 0;
  const std::string key = platform::UCase(fileName);
  auto& cache = SampleCache();
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  const std::string clientPath = MediaPath("SFX", fileName);
  if (!platform::FileExists(clientPath)) return 0;
  const platform::SoundHandle sample = platform::LoadSample(DiskPath(clientPath));
  // Failed loads are not cached, so the next call tries the file again.
  if (sample != 0) cache.emplace(key, sample);
  return sample;
}

void PlaySoundEffect(std::string_view fileName) {
  if (!SoundReady || !OptionIsOn("Sound")) return;
  if (!IsSafeMediaFileName(fileName)) return;
  if (!platform::FileExists(MediaPath("SFX", fileName))) return;

  const int32_t previous = EffectRingCursor;
  int32_t slot = EffectRingCursor + 1;
  // The cursor runs 1..30 and wraps: 0 leads to slot 1, 29 to 30, and 30 to 31 and so back to 1.
  if (slot > EffectRingSize || slot < 1) slot = 1;
  EffectRingCursor = slot;
  EffectSlotRecord& entry = EffectRing[slot];
  entry.Sample = LoadSoundSample(fileName);
  if (entry.Sample == 0) {
    // The cursor steps back, so the next effect reuses this slot and a failed load does not use up
    // a place in the ring.
    EffectRingCursor = previous;
    return;
  }
  entry.Value1 = -1;
  entry.Value2 = -1;
  entry.Channel = platform::PlaySample(entry.Sample, SoundVolume);
  // A negative channel means that the effect got none, so there is no volume to set.
  if (entry.Channel >= 0) platform::SetChannelVolume(entry.Channel, SoundVolume);
}

void ReleaseSoundSamples() {
  for (const auto& [name, sample] : SampleCache()) platform::FreeSample(sample);
  SampleCache().clear();
  // The ring holds the handles just freed, so it is emptied together with the cache.
  for (EffectSlotRecord& slot : EffectRing) slot = EffectSlotRecord{};
  EffectRingCursor = 0;
}
