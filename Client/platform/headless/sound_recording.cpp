// The recording output: plays nothing. Loads succeed for any file that the
// front has checked (it exists and has a known extension), so the client's
// sound logic runs exactly as with real output while the calls are logged.
#include <cstdint>

#include "platform/sound_device.h"

namespace platform::detail {

namespace {

class RecordingDevice : public SoundDevice {
 public:
  bool Start(int mixRateHz, int channels, std::string& error) override {
    channels_ = channels > 0 ? channels : 32;
    return true;
  }
  void Stop() override { musicPlaying_ = false; }
  std::string Describe() const override { return "recording output (nothing is played)"; }
  bool Decodes(std::string_view extension, std::string& why) const override {
    for (std::string_view known : {".wav", ".mod", ".s3m", ".mid", ".mp3", ".ogg", ".wma"})
      if (extension == known) return true;
    why = std::string(extension) + " files are not supported";
    return false;
  }

  void* LoadMusic(const std::string& path, std::string& error) override { return NextToken(); }
  bool PlayMusic(void* music, bool loop, int volume, std::string& error) override {
    musicPlaying_ = true;
    return true;
  }
  void SetMusicVolume(int volume) override {}
  void HaltMusic() override { musicPlaying_ = false; }
  bool MusicPlaying() const override { return musicPlaying_; }
  void FreeMusic(void* music) override {}

  void* LoadSample(const std::string& path, std::string& error) override { return NextToken(); }
  int PlaySample(void* sample, int volume) override {
    // Nothing ever finishes here, so channels are handed out in turn.
    int channel = nextChannel_;
    nextChannel_ = (nextChannel_ + 1) % channels_;
    return channel;
  }
  void SetChannelVolume(int channel, int volume) override {}
  bool SampleInUse(void* sample) const override { return false; }
  void FreeSample(void* sample) override {}

 private:
  // Distinct non-null tokens; never dereferenced.
  void* NextToken() { return reinterpret_cast<void*>(++lastToken_); }

  uintptr_t lastToken_ = 0;
  int channels_ = 32;
  int nextChannel_ = 0;
  bool musicPlaying_ = false;
};

}  // namespace

std::unique_ptr<SoundDevice> MakeRecordingDevice() { return std::make_unique<RecordingDevice>(); }

}  // namespace platform::detail
