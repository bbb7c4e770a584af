// Music and sound effects: one music title at a time from the "Music" folder
// (module titles as songs, other formats as looping streams) and short
// effects from the "SFX" folder, honouring the player's "Music" and "Sound"
// options, which are read from Config\Account.ini at every call so that a
// change takes effect at once.
//
// File names come from the server and from map files, so they are accepted
// only as plain names of a file directly inside their folder (see
// IsSafeMediaFileName).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sound.h"
#include "platform/vbruntime.h"

// One slot of the ring of the last effects started.
struct EffectSlotRecord {
  platform::SoundHandle Sample = 0;
  int32_t Value1 = 0;  // set to -1 when the slot is filled; nothing reads it
  int32_t Value2 = 0;  // set to -1 when the slot is filled; nothing reads it
  int32_t Value3 = 0;
  int32_t Channel = -1;
};

inline constexpr int32_t EffectRingSize = 30;

// The sound library started (both false until StartSound succeeds).
extern bool MusicReady;
extern bool SoundReady;
// Volumes on the 0..255 scale: 100 each (Main sets them before StartSound).
extern int32_t MusicVolume;
extern int32_t SoundVolume;
// The title playing ("" for none) and its handle: at most one of the two
// handles is non-zero.
extern std::string CurrentMusicName;
extern platform::SoundHandle CurrentSong;
extern platform::SoundHandle CurrentStream;
// The last 30 effects (slots 1..30) and the slot of the last one (0 before
// the first).
extern platform::VbArray<EffectSlotRecord> EffectRing;
extern int32_t EffectRingCursor;

// Starts the sound output (44100 Hz, 32 channels). False when it cannot be
// started: the run then goes on without music and effects.
bool StartSound();

// Plays a title of the Music folder, unless music is off (then any title
// playing stops), the volume is 0, the name is not a plain file name of that
// folder or the file is missing, or the title already plays. ".mid", ".s3m"
// and ".mod" play as songs; ".wav", ".mp3", ".ogg" and ".wma" as looping
// streams (endings compared exactly, letter case included); with any other
// ending the title playing stops and nothing follows.
void PlayMusic(std::string_view fileName);
// Stops and frees the title playing, if any.
void StopMusic();

// Plays an effect of the SFX folder on a free channel, unless effects are
// off, the name is not a plain file name of that folder or the file is
// missing. Samples are kept by file name, so an effect played again reuses
// its sample.
void PlaySoundEffect(std::string_view fileName);
// The sample of an effect file (loaded on first use, then the same handle);
// 0 when sound is not ready, effects are off, the name is refused or the
// file cannot be loaded.
platform::SoundHandle LoadSoundSample(std::string_view fileName);
// Frees every kept sample (sounds still playing finish first) and empties
// the ring.
void ReleaseSoundSamples();

// True when `fileName` names a file directly inside a media folder: not
// empty, no '\' or '/' separator, no drive or stream colon, no control
// character, and not made of dots only ("." and ".." name folders). Anything
// else could reach files outside the Music or SFX folder.
bool IsSafeMediaFileName(std::string_view fileName);
