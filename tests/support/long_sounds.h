// Sound files that decode to hours of silence while staying small on disk
// (one silent packet repeated), in each format the client plays effects in:
// what a hostile server's folder can hold. Written with libavformat and
// libavcodec, or by hand where the format is plain.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

enum class LongSoundKind {
  Ogg,  // Vorbis, 8 kHz mono
  Mp3,  // MPEG 2.5 layer III frames of silence, 8 kHz mono, 72 bytes each
  Wav,  // 8-bit PCM, 2 kHz mono (the only one whose file grows with the time)
  Wma,  // WMA version 2, 22050 Hz mono at 24 kbit/s
};

// Writes `seconds` of silence to `path`. False with the reason when this
// machine's libraries cannot make the file.
bool WriteLongSilence(const std::string& path, LongSoundKind kind, double seconds, std::string& why);

// A MIDI title (one track) that strikes all 128 notes on all 16 channels at
// once, `rounds` times, `gapTicks` apart (96 ticks a beat), at `tempo`
// microseconds a beat: far more notes than the synthesizer has voices for.
std::string NoteStormMidi(uint32_t tempo, int rounds, int gapTicks);

}  // namespace testsupport
