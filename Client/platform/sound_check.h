// Inside the sound module: the structure of WAV, MIDI and MP3 files
// checked before the mixer's own readers see them. Those readers trust the
// lengths and counts a file declares (a WAV chunk longer than the file, a
// loop count no chunk could hold, a MIDI event cut short) and then read past
// their buffers, reserve gigabytes or, for MIDI, fail again and again while
// the title loops, holding the audio thread; and they step over any number
// of tags one by one. A file that passes holds every part it declares.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace platform::detail {

// What a WAV file holds, as far as the check read it.
struct WaveFacts {
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bitsPerSample = 0;
  uint64_t dataBytes = 0;
};

// The most memory one sound may make the mixer hold once decoded.
inline constexpr uint64_t kMaxDecodedSoundBytes = uint64_t{256} << 20;

// A RIFF WAVE file: every chunk inside the file (a missing pad byte after
// the last one is allowed), no more chunks than a sound file has (a few
// thousand, the entries of its lists counted), a format chunk the mixer can
// play, one data chunk after it, a sampler chunk whose loops fit in it.
// False with the reason otherwise.
bool CheckWaveFile(const std::string& path, WaveFacts& facts, std::string& why);

// The bytes a WAV sample takes once converted to the output (16-bit samples
// at `outRate` Hz on `outChannels` channels), counted high.
uint64_t DecodedWaveBytes(const WaveFacts& facts, int outRate, int outChannels);

// A standard MIDI file: its header, then as many track chunks as it
// declares, each a sequence of whole events (a status byte or a running
// status, data bytes below 128, system-exclusive and meta events inside the
// track, the fixed lengths of tempo, time and key events) up to its
// end-of-track event, and no more channel events than a title plays in the
// time its ticks take (a title that plays thousands of notes in no time
// keeps the synthesizer busy without end as it loops). False with the
// reason otherwise.
bool CheckMidiFile(const std::string& path, std::string& why);

// More tags in front of an MP3 file's sound than taggers write (one, now and
// then two): such a file is refused, not read a tag at a time.
inline constexpr int kMostMp3Tags = 4096;
inline constexpr const char* kTooManyMp3Tags = "the file has more tags in front of its sound than a sound file has";

// Steps `at` over the ID3 tags one after another there (at the start of an
// MP3 file): "ID3", a version, flags and a size in 7-bit bytes, then as much
// again for a footer. `read(at, header)` reads a tag's 10-byte header, false
// when the file ends before it. False when there are more than kMostMp3Tags.
template <typename Read>
bool SkipId3Tags(const Read& read, uint64_t& at) {
  uint8_t h[10];
  int tags = 0;
  while (read(at, h) && std::memcmp(h, "ID3", 3) == 0 && h[3] != 0xFF && h[4] != 0xFF &&
         ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0) {
    if (++tags > kMostMp3Tags) return false;
    const uint64_t body = (uint64_t{h[6]} << 21) | (uint64_t{h[7]} << 14) | (uint64_t{h[8]} << 7) | h[9];
    at += 10 + body + ((h[5] & 0x10) != 0 ? 10 : 0);
  }
  return true;
}

// An MP3 title: no more tags in front of its sound than kMostMp3Tags (the
// mixer's reader writes a warning to the terminal for each tag it finds
// damaged). False with the reason otherwise.
bool CheckMp3File(const std::string& path, std::string& why);

}  // namespace platform::detail
