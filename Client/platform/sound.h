// Music and sound effects. Two kinds of music share the one music output, so
// one title plays at a time: songs (module music: .mid, .mod, .s3m) and
// streams (.wav, .mp3, .ogg decoded while they play; .wma decoded whole
// when opened). Samples (.wav, .mp3, .ogg, .wma) are short effects loaded
// whole and played on a free channel, many at once. Extensions are matched
// without regard to case.
//
// Volumes use the 0..255 scale throughout. Handles are positive numbers;
// 0 means none, and a call with a handle that is not (or no longer) valid
// does nothing. A file that cannot be played (missing, a format this build
// cannot decode, damaged) is never fatal: the load returns 0 and
// SoundError() says why in one sentence.
//
// Two outputs stand behind these calls: the mixer (SDL2_mixer; when no audio
// device can be opened it falls back to silent output so everything still
// runs), and the recording output used with the headless backend, which
// plays nothing and keeps a log of the calls for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using SoundHandle = int32_t;

// Which output SoundInit starts. Auto: the recording one while the headless
// backend runs (backend.h), the mixer otherwise.
enum class SoundOutput { Auto, Recording, Mixer };
void SetSoundOutput(SoundOutput output);  // takes effect at the next SoundInit

// Starts the output with a mixing rate (Hz) and a number of effect channels.
// Calling it again while started changes nothing and returns true.
bool SoundInit(int mixRateHz, int channels);
// Stops everything and releases every song, stream and sample.
void SoundShutdown();
bool SoundIsReady();
// The last failure, as a sentence ("" when none since the last success).
std::string SoundError();
// One line for the start-up log: the output in use and the formats that
// cannot be played with it.
std::string SoundStatus();
// Whether a file of this name's kind can be played by the running output
// (by its extension, without regard to case).
bool SoundCanPlay(std::string_view fileName);

// Songs (module music), looping while they play.
SoundHandle LoadSong(const std::string& path);
bool PlaySong(SoundHandle song);
void SetSongVolume(SoundHandle song, int volume);  // the song's master volume
void StopSong(SoundHandle song);
void FreeSong(SoundHandle song);

// Streams. The volume may be set before or while playing.
SoundHandle OpenStream(const std::string& path, bool loop);
bool PlayStream(SoundHandle stream);
void SetStreamVolume(SoundHandle stream, int volume);
void StopStream(SoundHandle stream);
void CloseStream(SoundHandle stream);

// Samples (effects). PlaySample starts the sample on a free channel at the
// given volume and returns the channel, or -1 when none is free or the
// sample is unknown. FreeSample lets a sound that is still playing finish
// before its memory goes. A file the output refused is refused again, with
// the same reason and without being read, until it changes (its size, its
// time of last change or the file itself); one refused in the moment it
// changed is read once more when it has settled, and the output started
// again reads it again.
SoundHandle LoadSample(const std::string& path);
int PlaySample(SoundHandle sample, int volume);
void SetChannelVolume(int channel, int volume);
void FreeSample(SoundHandle sample);

// Whether music (a song or a stream) is playing now.
bool MusicIsPlaying();

// The recording output's log: one entry per call that reached it, in order.
// `action` is the call's name ("Init", "LoadSong", "PlaySong",
// "SetSongVolume", "StopSong", "FreeSong", "OpenStream", "PlayStream",
// "SetStreamVolume", "StopStream", "CloseStream", "LoadSample",
// "PlaySample", "SetChannelVolume", "FreeSample", "Shutdown"); `file` is the
// path of the handle's file; `volume` is the volume given or in effect (-1
// when the call has none); `handle` the song, stream or sample (or the
// channel for SetChannelVolume); `ok` whether the call succeeded.
struct SoundCall {
  std::string action;
  std::string file;
  int volume = -1;
  int32_t handle = 0;
  bool ok = true;
};
std::vector<SoundCall> SoundCallLog();
void ClearSoundCallLog();

}  // namespace platform
