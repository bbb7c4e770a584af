// Inside the sound module: the structure of WAV and MIDI files checked
// before the mixer's own readers see them. Those readers trust the lengths
// and counts a file declares (a WAV chunk longer than the file, a loop
// count no chunk could hold, a MIDI event cut short) and then read past
// their buffers, reserve gigabytes or, for MIDI, fail again and again while
// the title loops, holding the audio thread. A file that passes holds every
// part it declares.
#pragma once

#include <cstdint>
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
// thousand, the entries of its lists counted), a format chunk the mixer can play, one data chunk after it, a
// sampler chunk whose loops fit in it. False with the reason otherwise.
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

}  // namespace platform::detail
