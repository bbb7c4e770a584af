// Inside the sound module: what an output must do. The public calls in
// sound.h keep the handles, volumes and the call log; an output only plays.
// Music and samples are passed around as opaque pointers of the output.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/bounded_work.h"
#include "platform/sound_check.h"

namespace platform::detail {

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  virtual bool Start(int mixRateHz, int channels, std::string& error) = 0;
  virtual void Stop() = 0;
  virtual std::string Describe() const = 0;
  // `extension` is lower-case with its dot (".mp3"); says whether the
  // output can decode it, and if not, why (for the error text).
  virtual bool Decodes(std::string_view extension, std::string& why) const = 0;

  virtual void* LoadMusic(const std::string& path, std::string& error) = 0;
  virtual bool PlayMusic(void* music, bool loop, int volume, std::string& error) = 0;
  virtual void SetMusicVolume(int volume) = 0;
  virtual void HaltMusic() = 0;
  virtual bool MusicPlaying() const = 0;
  virtual void FreeMusic(void* music) = 0;

  virtual void* LoadSample(const std::string& path, std::string& error) = 0;
  virtual int PlaySample(void* sample, int volume) = 0;
  virtual void SetChannelVolume(int channel, int volume) = 0;
  virtual bool SampleInUse(void* sample) const = 0;
  virtual void FreeSample(void* sample) = 0;
};

std::unique_ptr<SoundDevice> MakeMixerDevice();
std::unique_ptr<SoundDevice> MakeRecordingDevice();

// What one load of the mixer output may cost: the budget of the worker that
// decodes it, and the most bytes an effect (or a WMA title) may decode to.
// Tests lower them to reach them quickly.
struct SoundLoadLimits {
  WorkBudget budget;
  std::size_t maxDecodedBytes = kMaxDecodedSoundBytes;
};
SoundLoadLimits& LoadLimits();

}  // namespace platform::detail
