// Inside the sound module: sound files decoded whole with libavformat and
// libavcodec into PCM the mixer plays as it is. Effects of every format go
// this way, and music in Windows Media Audio files, which the mixer cannot
// read. The decoder stops at a bound on what it makes and as soon as its
// caller gives up on it, so no file can make it hold more memory or run
// longer than the caller allows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// The containers read, each with the codecs the client plays in it: WAV
// (PCM, ADPCM, A-law, mu-law, float), Ogg (Vorbis and Opus, chained links
// too), MP3 (MPEG audio layers 1 to 3) and ASF (WMA). The reader is chosen
// by the caller, never guessed from the bytes, so a file named as one kind
// cannot reach another kind's reader.
enum class SoundContainer { Wave, Ogg, Mp3, Asf };

// The sample rates a sound may have: what sound cards and encoders use,
// from the oldest cards' few kilohertz to studio rates. A rate outside is
// refused at once: a few bytes at 1 Hz would be hours at the output's rate.
inline constexpr int kLowestSoundRate = 1000;
inline constexpr int kHighestSoundRate = 384000;

// A decoded sound: a RIFF WAVE image of signed 16-bit samples, in memory
// that grows in place (no copy of what is already decoded while it grows).
class DecodedSound {
 public:
  static constexpr std::size_t kHeaderBytes = 44;

  DecodedSound() = default;
  ~DecodedSound();
  DecodedSound(DecodedSound&& other) noexcept;
  DecodedSound& operator=(DecodedSound&& other) noexcept;
  DecodedSound(const DecodedSound&) = delete;
  DecodedSound& operator=(const DecodedSound&) = delete;

  // The whole image (header and samples); empty when nothing was decoded.
  std::string_view Wave() const { return {reinterpret_cast<const char*>(bytes_), size_}; }
  // The samples alone, interleaved.
  uint8_t* Samples() { return size_ > kHeaderBytes ? bytes_ + kHeaderBytes : nullptr; }
  std::size_t SampleBytes() const { return size_ > kHeaderBytes ? size_ - kHeaderBytes : 0; }
  void Clear();

 private:
  friend class SoundDecoder;
  bool Grow(std::size_t size);  // false when memory runs out
  void Shrink(std::size_t size);

  uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Whether this build can decode files of the container.
bool SoundDecodingAvailable(SoundContainer container);

// Decodes the sound file at `path` into `sound`, converted to `rate` Hz on
// `channels` channels (1 to 8). The sound keeps its own length (what its
// container says it lasts: no encoder delay, no padding after its end) and
// its own level: a mono sound plays at its level on each output channel.
// Frames whose rate, channels or sample format differ from the ones before
// (chained Ogg links, MP3 frames) are converted as they are.
// False with a reason in `error` when the file cannot be read, holds no
// sound of a codec the container may hold, has a rate outside the range
// above, is an MP3 file with more tags in front of its sound than taggers
// write (4,096), decodes to nothing, when the samples would be larger than
// `maxPcmBytes`, or when `cancel` (if given) is set while it runs: the
// decoder checks it between every two packets, between every two steps of
// the conversion (each a bounded piece of output) and while the file is
// read, and then stops at once. Nothing is kept on failure.
bool DecodeSound(const std::string& path, SoundContainer container, int rate, int channels, DecodedSound& sound,
                 std::string& error, std::size_t maxPcmBytes, const std::atomic<bool>* cancel = nullptr);

}  // namespace platform::detail
