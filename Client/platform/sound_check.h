// Inside the sound module: the structure of sound files checked before the
// readers of the mixer and of libavformat see them, and the view of a file
// they are shown. Those readers trust the lengths and counts a file declares
// (a WAV chunk longer than the file, a loop count no chunk could hold, a
// MIDI event cut short, an ID3 frame longer than their buffer, a text
// without its end) and then read past their buffers, reserve gigabytes or,
// for MIDI, fail again and again while the title loops, holding the audio
// thread; they hold whole what they read of tags and texts; and they step
// over any number of tags one by one. A file that passes holds every part it
// declares, and what a reader is shown of it holds nothing it reads whole
// that it does not need to play.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::detail {

// A sound file open for reading at chosen places; a FIFO or device is
// refused without being waited on.
class SoundFile {
 public:
  explicit SoundFile(const std::string& path);
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // False with the reason when the file could not be opened.
  bool Open(std::string& why) const;
  uint64_t Size() const { return size_; }
  // Exactly n bytes at `at`, or false when the file ends before them.
  bool Read(uint64_t at, void* into, std::size_t n) const;
  // Up to n bytes at `at`: the count read, 0 at the end, -1 on an error.
  ssize_t ReadSome(uint64_t at, void* into, std::size_t n) const;
  // The n bytes at `at` (at most a few kilobytes), read a large piece at a
  // time for a walk through the whole file; null when the file ends before
  // them. Valid until the next call.
  const uint8_t* Bytes(uint64_t at, std::size_t n);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string error_;
  std::vector<uint8_t> window_;
  uint64_t windowAt_ = 0;
};

// What a reader is shown of a sound file: its bytes from `start` to `end`,
// where the four bytes at each place of `hidden` (the names of chunks the
// reader does not need) read "JUNK", so the reader steps over those chunks
// without holding them.
struct SoundView {
  uint64_t start = 0;
  uint64_t end = 0;
  std::vector<uint64_t> hidden;  // places in the file, ascending
};

// Up to n bytes at `at` of the view (counted from its start): the count
// read, 0 at its end, -1 on an error.
ssize_t ReadSoundView(const SoundFile& file, const SoundView& view, uint64_t at, void* into, std::size_t n);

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

// The view of a WAV file for libavformat (effects): every chunk but the
// format, the sound and its count of samples hidden (texts, tags, cue lists
// and the like, which it would otherwise read whole), up to the most chunks
// a WAV file may have. Chunks follow one another as RIFF says, over the pad
// byte after an odd length.
void WaveEffectView(const SoundFile& file, SoundView& view);

// The view of a WAV title for the mixer's reader, which goes from chunk to
// chunk by their lengths alone (no pad byte) and stops at a chunk of none:
// every chunk it meets but the format, the sound and the sampler's loops is
// hidden (its reader holds texts and tags whole, and reads their texts up
// to a zero byte that may not be there); a sampler chunk it meets, which it
// holds whole, must hold its loops and no more than kMostHeldChunkBytes.
// False with the reason otherwise.
bool WaveTitleView(const std::string& path, SoundView& view, std::string& why);

// The most a reader may hold of one chunk, tag or packet it reads whole:
// a cover picture or a comment of the sizes real files carry.
inline constexpr uint64_t kMostHeldChunkBytes = uint64_t{16} << 20;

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

// The bytes of the ID3 tag whose 10-byte header is `h` ("ID3", a version,
// flags and a size in 7-bit bytes, then as much again for a footer), or 0
// when `h` is no tag header.
inline uint64_t Id3TagBytes(const uint8_t* h) {
  if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
    return 0;
  const uint64_t body = (uint64_t{h[6]} << 21) | (uint64_t{h[7]} << 14) | (uint64_t{h[8]} << 7) | h[9];
  return 10 + body + ((h[5] & 0x10) != 0 ? 10 : 0);
}

// Steps `at` over the tags one after another there (at the start of an MP3
// file): ID3 tags, and APE tags, which the mixer's tag reader also looks for
// there. False when there are more than kMostMp3Tags.
bool SkipTagsInFront(const SoundFile& file, uint64_t& at);

// Where an MP3 file's sound ends before `end`, the tags behind it left out:
// ID3 version 1, APE and Lyrics3 tags, in any order.
uint64_t EndBeforeTags(SoundFile& file, uint64_t start, uint64_t end);

// More tags or stretches of other bytes between an MP3 title's frames than
// a file joined from a few dozen others has: the mixer's reader steps over
// each one at every pass of the looping title while it holds the audio
// thread, and writes a line to the terminal for each one it finds damaged.
inline constexpr int kMostMp3Pieces = 64;

// The view of an MP3 title for the mixer's readers: from its first frame
// (its tags in front passed over, no more than kMostMp3Tags) to the end of
// its last frame (the tags behind it left out), so that the mixer's tag
// reader, which copies tag frames longer than its buffer and writes past
// another, finds no tag to read. The frames are walked through: no more
// than kMostMp3Pieces tags or stretches of other bytes between them, and
// no tag where the view ends. False with the reason otherwise, or when
// `stop` is set during the walk.
bool Mp3TitleView(const std::string& path, SoundView& view, std::string& why, const std::atomic<bool>* stop);

// Chained links of an Ogg title: the mixer's reader holds the headers of
// every link at once and reads each link's headers again as it plays.
inline constexpr int kMostOggLinks = 1024;
// The headers of all the links of an Ogg title together.
inline constexpr uint64_t kMostOggHeaderBytes = uint64_t{64} << 20;

// An Ogg title: every packet of its streams no larger than
// kMostHeldChunkBytes (the mixer's reader puts each one together whole,
// its comment header too), no more than kMostOggLinks links, whose headers
// hold no more than kMostOggHeaderBytes together. False with the reason
// otherwise, or when `stop` is set while its pages are read.
bool CheckOggTitle(const std::string& path, std::string& why, const std::atomic<bool>* stop);

// A module title (MOD or S3M): the mixer's reader holds the whole file and
// its samples again; no module is near this size.
inline constexpr uint64_t kMostModuleBytes = uint64_t{64} << 20;

}  // namespace platform::detail
