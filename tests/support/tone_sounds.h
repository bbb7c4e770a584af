// Ordinary sound effects made up by the tests: a short tone in each format
// and codec the client plays effects in, encoded with libavcodec and written
// with libavformat as any tool would write them; and the pieces of hostile
// files built around them (a cover picture, a header that says 1 Hz).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

enum class ToneCodec {
  PcmU8,     // WAV
  PcmS16,    // WAV
  PcmS24,    // WAV
  PcmFloat,  // WAV
  Alaw,      // WAV
  Mulaw,     // WAV
  ImaAdpcm,  // WAV
  MsAdpcm,   // WAV
  Vorbis,    // Ogg
  Opus,      // Ogg (always coded at 48 kHz)
  Mp3,       // MP3 (with the encoder's delay and padding in its header)
  Wma,       // ASF, WMA version 2
};

const char* ToneCodecName(ToneCodec codec);
// ".wav", ".ogg", ".mp3" or ".wma".
const char* ToneExtension(ToneCodec codec);

struct ToneSpec {
  ToneCodec codec = ToneCodec::PcmS16;
  int rate = 44100;
  int channels = 1;  // 1 or 2
  int64_t frames = 0;
  // Each channel is a sine of its own frequency (`hz` times its number plus
  // one) with this peak, full scale being 1.
  std::array<double, 2> peaks{0.5, 0.25};
  double hz = 440;
  // A comment of this many bytes among the file's tags (where a cover
  // picture goes: an Ogg file's comment header).
  std::size_t commentBytes = 0;
};

// Writes the tone to `path`. Returns the frames the file holds: the tone's
// own, rounded up to whole blocks where the codec stores whole blocks only
// (ADPCM); -1 with the reason when this machine's libraries cannot write it.
int64_t WriteTone(const std::string& path, const ToneSpec& spec, std::string& why);

// The level of each channel of a sound file as its own codec decodes it, at
// its own rate and channel count (libavformat and libavcodec, nothing
// converted): the root mean square over the middle three fifths of it, full
// scale 32767. False with the reason when it cannot be decoded.
bool FileLevels(const std::string& path, std::array<double, 2>& levels, int& channels, std::string& why);

// An ID3 tag (version 2.3) holding one cover picture: a PNG of `side` x
// `side` black pixels (a few hundred kilobytes for 16000, a gigabyte and
// more once decoded).
std::string Id3TagWithCover(int side);
// An ID3 tag (version 2.3) holding `picture` as its cover.
std::string Id3Tag(const std::string& picture);
// An APE tag (version 2, with its header) holding `picture` as its cover.
std::string ApeTag(const std::string& picture);

// The Ogg file `bytes` with the sample rate of its Vorbis streams' first
// header set to `rate` (and the page's checksum made to match).
std::string WithVorbisRate(std::string bytes, uint32_t rate);

// The Ogg file `link` played `links` times over, each time as a link of its
// own (its pages given a serial number of their own).
std::string ChainedOgg(const std::string& link, int links);

}  // namespace testsupport
