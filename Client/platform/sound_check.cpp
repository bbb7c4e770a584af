#include "platform/sound_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/ogg_pages.h"

namespace platform::detail {

SoundFile::SoundFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = "not a file";
    return;
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

SoundFile::~SoundFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SoundFile::Open(std::string& why) const {
  if (error_.empty()) return true;
  why = "cannot read the file (" + error_ + ")";
  return false;
}

ssize_t SoundFile::ReadSome(uint64_t at, void* into, std::size_t n) const {
  if (!error_.empty()) return -1;
  ssize_t r;
  do {
    r = ::pread(fd_, into, n, static_cast<off_t>(at));
  } while (r < 0 && errno == EINTR);
  return r;
}

bool SoundFile::Read(uint64_t at, void* into, std::size_t n) const {
  if (at > size_ || n > size_ - at) return false;
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ReadSome(at + got, static_cast<char*>(into) + got, n - got);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

const uint8_t* SoundFile::Bytes(uint64_t at, std::size_t n) {
  // A few of the largest pieces asked for at a time.
  constexpr std::size_t kWindowBytes = 256 << 10;
  if (at >= windowAt_ && at - windowAt_ <= window_.size() && n <= window_.size() - (at - windowAt_))
    return window_.data() + (at - windowAt_);
  if (at > size_ || n > size_ - at) return nullptr;
  window_.resize(static_cast<std::size_t>(std::min<uint64_t>(size_ - at, std::max(n, kWindowBytes))));
  windowAt_ = at;
  if (!Read(at, window_.data(), window_.size())) {
    window_.clear();
    return nullptr;
  }
  return window_.data();
}

ssize_t ReadSoundView(const SoundFile& file, const SoundView& view, uint64_t at, void* into, std::size_t n) {
  if (view.end <= view.start || at >= view.end - view.start || n == 0) return 0;
  const uint64_t from = view.start + at;
  n = static_cast<std::size_t>(std::min<uint64_t>(n, view.end - from));
  const ssize_t r = file.ReadSome(from, into, n);
  if (r <= 0) return r;
  // The names of hidden chunks that the bytes read hold, whole or in part.
  auto* bytes = static_cast<uint8_t*>(into);
  const uint64_t to = from + static_cast<uint64_t>(r);
  for (auto h = std::lower_bound(view.hidden.begin(), view.hidden.end(), from < 3 ? 0 : from - 3);
       h != view.hidden.end() && *h < to; ++h) {
    for (uint64_t i = 0; i < 4; ++i)
      if (*h + i >= from && *h + i < to) bytes[*h + i - from] = static_cast<uint8_t>("JUNK"[i]);
  }
  return r;
}

namespace {

uint32_t Le32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool Refuse(std::string& why, std::string text) {
  why = std::move(text);
  return false;
}

// Wave formats the mixer's readers know: PCM, Microsoft ADPCM, IEEE float,
// A-law, mu-law, IMA ADPCM and the extensible header.
bool KnownWaveFormat(uint16_t tag) {
  return tag == 1 || tag == 2 || tag == 3 || tag == 6 || tag == 7 || tag == 0x11 || tag == 0xFFFE;
}

bool CheckWaveFormat(const unsigned char* fmt, uint32_t length, WaveFacts& facts, std::string& why) {
  if (length < 16) return Refuse(why, "damaged WAV file: its format chunk is too short");
  const uint16_t tag = Le16(fmt);
  facts.channels = Le16(fmt + 2);
  facts.rate = Le32(fmt + 4);
  const uint16_t blockAlign = Le16(fmt + 12);
  facts.bitsPerSample = Le16(fmt + 14);
  if (!KnownWaveFormat(tag)) return Refuse(why, "WAV file in a sound format that cannot be played");
  if (facts.channels < 1 || facts.channels > 8) return Refuse(why, "damaged WAV file: channel count out of range");
  if (facts.rate < 1 || facts.rate > 384000) return Refuse(why, "damaged WAV file: sample rate out of range");
  if (blockAlign == 0) return Refuse(why, "damaged WAV file: empty sample block");
  if (facts.bitsPerSample == 0 || facts.bitsPerSample > 64) {
    // ADPCM files may leave the sample size out; they hold 4 bits a sample.
    if (tag != 2 && tag != 0x11) return Refuse(why, "damaged WAV file: sample size out of range");
    facts.bitsPerSample = 4;
  }
  return true;
}

// The loops a sampler chunk declares must lie inside it.
bool CheckSampler(const SoundFile& file, uint64_t at, uint32_t length, std::string& why) {
  unsigned char head[36];
  if (length < sizeof head || !file.Read(at, head, sizeof head)) {
    return Refuse(why, "damaged WAV file: its sampler chunk is too short");
  }
  const uint64_t loops = Le32(head + 28);
  if (36 + loops * 24 > length)
    return Refuse(why, "damaged WAV file: its sampler chunk declares more loops than it holds");
  return true;
}

// Far more chunks than any WAV file has (a format, the sound, a few of
// texts, cues and loops).
constexpr int kMostWaveChunks = 4096;

bool TooManyChunks(std::string& why) { return Refuse(why, "damaged WAV file: more chunks than a sound file has"); }

// A list chunk of texts: each entry inside the list. Its entries count as
// chunks: each is a read of its own.
bool CheckList(const SoundFile& file, uint64_t at, uint32_t length, int& chunks, std::string& why) {
  if (length < 4) return Refuse(why, "damaged WAV file: a list chunk is too short");
  uint64_t entry = at + 4;
  const uint64_t end = at + length;
  while (entry < end) {
    if (++chunks > kMostWaveChunks) return TooManyChunks(why);
    unsigned char head[8];
    if (end - entry < 8 || !file.Read(entry, head, 8))
      return Refuse(why, "damaged WAV file: a list entry is cut short");
    const uint64_t size = Le32(head + 4);
    if (size > end - entry - 8) return Refuse(why, "damaged WAV file: a list entry runs past its list");
    entry += 8 + size + (size & 1);
  }
  return true;
}

// The readers that a WAV file's chunks are shown to, and how each goes from
// one chunk to the next: libavformat as RIFF says, over the pad byte after
// an odd length; the mixer's reader by the length alone, stopping at a
// chunk of none.
enum class WaveReader { Libav, Mixer };

// Calls `chunk(at, id, length)` for each chunk `reader` meets after the
// RIFF header, while it returns true; false when there are more chunks than
// a sound file has (the count then stops the walk).
template <typename Chunk>
bool WalkWaveChunks(const SoundFile& file, WaveReader reader, const Chunk& chunk) {
  uint64_t at = 12;
  for (int chunks = 0; at <= file.Size() && file.Size() - at >= 8; ++chunks) {
    if (chunks == kMostWaveChunks) return false;
    unsigned char head[8];
    if (!file.Read(at, head, sizeof head)) break;
    const uint32_t length = Le32(head + 4);
    if (reader == WaveReader::Mixer && length == 0) break;
    if (!chunk(at, std::string_view(reinterpret_cast<const char*>(head), 4), length)) break;
    at += 8 + uint64_t{length} + (reader == WaveReader::Libav ? (length & 1) : 0);
  }
  return true;
}

// A MIDI variable-length number: at most four bytes.
bool ReadVarLen(std::string_view track, size_t& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= track.size()) return false;
    const auto byte = static_cast<unsigned char>(track[at++]);
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// How long a MIDI title plays, counted long: its longest track at the
// slowest tempo it ever sets (or the default one, where ticks pass before a
// track's first tempo), and how many channel events it plays meanwhile.
struct MidiTiming {
  uint64_t channelEvents = 0;
  uint64_t longestTicks = 0;
  uint32_t slowestTempo = 0;  // microseconds a beat
};

constexpr uint32_t kDefaultMidiTempo = 500000;

bool CheckTrack(std::string_view track, MidiTiming& timing, std::string& why) {
  size_t at = 0;
  int running = 0;  // the last channel status, 0 when none may be reused
  uint64_t tick = 0;
  bool sawTempo = false;
  for (;;) {
    uint32_t delta = 0;
    if (!ReadVarLen(track, at, delta)) return Refuse(why, "damaged MIDI file: a track ends inside an event");
    tick += delta;
    if (at >= track.size()) return Refuse(why, "damaged MIDI file: a track ends inside an event");
    int status = static_cast<unsigned char>(track[at]);
    if (status < 0x80) {
      if (running == 0) return Refuse(why, "damaged MIDI file: an event without a status");
      status = running;
    } else {
      ++at;
    }
    if (status < 0xF0) {
      running = status;
      const size_t bytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (track.size() - at < bytes) return Refuse(why, "damaged MIDI file: a track ends inside an event");
      for (size_t i = 0; i < bytes; ++i) {
        if (static_cast<unsigned char>(track[at + i]) >= 0x80)
          return Refuse(why, "damaged MIDI file: a data byte out of range");
      }
      at += bytes;
      ++timing.channelEvents;
      continue;
    }
    running = 0;
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!ReadVarLen(track, at, length) || length > track.size() - at) {
        return Refuse(why, "damaged MIDI file: a system-exclusive event runs past its track");
      }
      at += length;
      continue;
    }
    if (status != 0xFF) return Refuse(why, "damaged MIDI file: an event that does not belong in a file");
    if (at >= track.size()) return Refuse(why, "damaged MIDI file: a track ends inside an event");
    const auto type = static_cast<unsigned char>(track[at++]);
    uint32_t length = 0;
    if (!ReadVarLen(track, at, length) || length > track.size() - at) {
      return Refuse(why, "damaged MIDI file: a meta event runs past its track");
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(track.data()) + at;
    at += length;
    switch (type) {
      case 0x2F:
        if (length != 0) return Refuse(why, "damaged MIDI file: a damaged end of track");
        if (!sawTempo && tick > 0) timing.slowestTempo = std::max(timing.slowestTempo, kDefaultMidiTempo);
        timing.longestTicks = std::max(timing.longestTicks, tick);
        return true;
      case 0x51:
        if (length != 3 || (data[0] | data[1] | data[2]) == 0) return Refuse(why, "damaged MIDI file: a damaged tempo");
        if (!sawTempo && tick > 0) timing.slowestTempo = std::max(timing.slowestTempo, kDefaultMidiTempo);
        sawTempo = true;
        timing.slowestTempo = std::max(timing.slowestTempo, uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2]);
        break;
      case 0x54:
        if (length != 5) return Refuse(why, "damaged MIDI file: a damaged time offset");
        break;
      case 0x58:
        if (length != 4) return Refuse(why, "damaged MIDI file: a damaged time signature");
        break;
      case 0x59:
        if (length != 2) return Refuse(why, "damaged MIDI file: a damaged key signature");
        break;
      default: break;
    }
  }
}

// MIDI files are small; a larger one is no title.
constexpr uint64_t kMaxMidiFileBytes = uint64_t{16} << 20;

// Far more notes a second than any piece of music plays. The title loops,
// so one that plays many more keeps the synthesizer busy without end (a
// title of a few thousand notes in no time at all costs it a whole core).
constexpr double kMaxMidiEventsPerSecond = 20000;

// --- MP3 titles -------------------------------------------------------------

// The length of the MPEG audio frame whose 4-byte header is `h`, 0 when `h`
// is no frame header. A frame of free bitrate gives none: `freeRate` is set
// and it ends where the next frame begins.
uint32_t Mp3FrameBytes(const uint8_t* h, bool& freeRate) {
  freeRate = false;
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = (h[1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
  const int layer = (h[1] >> 1) & 3;    // 3: layer I, 2: layer II, 1: layer III
  const int bitrateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  if (bitrateIndex == 0) {
    freeRate = true;
    return 0;
  }
  static constexpr uint32_t kRates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  static constexpr uint16_t kKbps[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 and 2.5, layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 and 2.5, layers II, III
  };
  const bool mpeg1 = version == 3;
  const int row = mpeg1 ? 3 - layer : layer == 3 ? 3 : 4;
  const uint32_t rate = kRates[mpeg1 ? 2 : version == 2 ? 1 : 0][rateIndex];
  const uint32_t bitsPerSecond = uint32_t{kKbps[row][bitrateIndex]} * 1000;
  const uint32_t pad = (h[2] >> 1) & 1;
  if (layer == 3) return (12 * bitsPerSecond / rate + pad) * 4;
  return (layer == 1 && !mpeg1 ? 72 : 144) * bitsPerSecond / rate + pad;
}

// The longest frame of free bitrate looked for: more than the highest such
// bitrate makes at the lowest sample rate.
constexpr uint64_t kMostFreeFrameBytes = 8192;

// Whether `h` is the 32-byte header or footer of an APE tag as the mixer's
// tag reader knows one: "APETAGEX", version 1 or 2, a reserved part of
// zeros.
bool IsApeTag(const uint8_t* h) {
  static constexpr uint8_t kZeros[8] = {};
  const uint32_t version = Le32(h + 8);
  return std::memcmp(h, "APETAGEX", 8) == 0 && (version == 1000 || version == 2000) &&
         std::memcmp(h + 24, kZeros, 8) == 0;
}

// The bytes of that APE tag, as the mixer's tag reader counts them: the
// size of its items and footer, 32 more when a version 2 tag says it has a
// header.
uint64_t ApeTagBytes(const uint8_t* h) {
  return uint64_t{Le32(h + 12)} + (Le32(h + 8) == 2000 && (Le32(h + 20) & 0x80000000u) != 0 ? 32 : 0);
}

// The MP3 file walked through between `start` and `end`: its frames, the
// tags and other bytes between them.
class Mp3Walk {
 public:
  Mp3Walk(SoundFile& file, uint64_t start, uint64_t end) : file_(file), start_(start), end_(end) {}

  // The length of the frame at `at` (to the end of the walk for a frame of
  // free bitrate with none after it), 0 when there is none there.
  uint64_t FrameAt(uint64_t at) {
    const uint8_t* h = at < end_ ? file_.Bytes(at, 4) : nullptr;
    if (h == nullptr || end_ - at < 4) return 0;
    bool freeRate = false;
    if (const uint32_t bytes = Mp3FrameBytes(h, freeRate); bytes != 0) return bytes;
    if (!freeRate) return 0;
    // The next header of the same stream and the same free bitrate.
    const uint8_t first[3] = {h[0], static_cast<uint8_t>(h[1] & 0xFE), static_cast<uint8_t>(h[2] & 0xFC)};
    const uint64_t most = std::min(kMostFreeFrameBytes, end_ - at);
    const uint8_t* b = file_.Bytes(at, static_cast<std::size_t>(most));
    for (uint64_t i = 4; b != nullptr && i + 3 <= most; ++i)
      if (b[i] == first[0] && (b[i + 1] & 0xFE) == first[1] && (b[i + 2] & 0xFC) == first[2]) return i;
    return most == end_ - at ? most : 0;
  }

  uint64_t TagAt(uint64_t at) {
    const uint8_t* h = at < end_ && end_ - at >= 10 ? file_.Bytes(at, 10) : nullptr;
    return h != nullptr ? Id3TagBytes(h) : 0;
  }

  // A frame that the frame or tag after it, or the end, shows to be one.
  bool SureFrameAt(uint64_t at) {
    const uint64_t bytes = FrameAt(at);
    if (bytes == 0 || bytes > end_ - at) return false;
    return bytes == end_ - at || FrameAt(at + bytes) != 0 || TagAt(at + bytes) != 0;
  }

  // Where the frames go on after other bytes from `at`: the next tag or
  // sure frame, or the end.
  uint64_t Resync(uint64_t at, const std::atomic<bool>* stop) {
    constexpr uint64_t kPiece = 64 << 10;
    while (at < end_) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return end_;
      const uint64_t n = std::min(kPiece, end_ - at);
      const uint8_t* b = file_.Bytes(at, static_cast<std::size_t>(n));
      if (b == nullptr) return end_;
      uint64_t i = 0;
      while (i < n && b[i] != 0xFF && b[i] != 'I') ++i;
      if (i == n) {
        at += n;
        continue;
      }
      if (TagAt(at + i) != 0 || SureFrameAt(at + i)) return at + i;
      at += i + 1;
    }
    return end_;
  }

  // Walks from the start: false with the reason when there are more than
  // kMostMp3Pieces tags or stretches of other bytes, or when `stop` is set.
  // `soundEnd` is where the last frame ends (the end of the walk for a last
  // frame cut short, or where no frame was found).
  bool Walk(uint64_t& soundEnd, std::string& why, const std::atomic<bool>* stop) {
    uint64_t at = start_;
    bool frames = false;
    int pieces = 0;
    soundEnd = end_;
    while (at < end_) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return Refuse(why, "the walk was stopped");
      if (const uint64_t bytes = FrameAt(at); bytes != 0) {
        frames = true;
        // A last frame cut short stays as it is.
        if (bytes > end_ - at) {
          soundEnd = end_;
          break;
        }
        at += bytes;
        soundEnd = at;
        continue;
      }
      if (++pieces > kMostMp3Pieces)
        return Refuse(why, "the file has more tags or damaged stretches between its frames than a sound file has");
      const uint64_t tag = TagAt(at);
      at = tag != 0 ? at + std::min(tag, end_ - at) : Resync(at + 1, stop);
    }
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return Refuse(why, "the walk was stopped");
    if (!frames) soundEnd = end_;
    return true;
  }

 private:
  SoundFile& file_;
  uint64_t start_;
  uint64_t end_;
};

// Whether a tag ends at `end` (after `start`) as the mixer's tag reader
// finds one behind the sound: an ID3 version 1 tag ("TAG" and 125 bytes),
// an APE tag's footer, a Lyrics3 tag's end, a MusicMatch tag's footer.
// `bytes` is set to the tag's length where it says it, 0 otherwise.
bool TagBehind(SoundFile& file, uint64_t start, uint64_t end, uint64_t& bytes) {
  bytes = 0;
  const auto at = [&](uint64_t back, std::size_t n) {
    return end - start >= back ? file.Bytes(end - back, n) : nullptr;
  };
  if (const uint8_t* id3 = at(128, 3); id3 != nullptr && std::memcmp(id3, "TAG", 3) == 0) {
    bytes = 128;
    return true;
  }
  if (const uint8_t* ape = at(32, 32); ape != nullptr && IsApeTag(ape)) {
    // The size counts the footer: a smaller one is damaged.
    if (ApeTagBytes(ape) >= 32) bytes = ApeTagBytes(ape);
    return true;
  }
  if (const uint8_t* lyrics = at(15, 15); lyrics != nullptr && std::memcmp(lyrics + 6, "LYRICS200", 9) == 0) {
    if (std::all_of(lyrics, lyrics + 6, [](uint8_t c) { return c >= '0' && c <= '9'; }))
      bytes = 15 + std::stoull(std::string(reinterpret_cast<const char*>(lyrics), 6));
    return true;
  }
  if (const uint8_t* lyrics = at(15, 15); lyrics != nullptr && std::memcmp(lyrics + 6, "LYRICSEND", 9) == 0) {
    // Lyrics3 version 1 gives no size: it begins at "LYRICSBEGIN", at most
    // 5,100 bytes before its end.
    const uint64_t most = std::min<uint64_t>(5100 + 20, end - start);
    const uint8_t* b = file.Bytes(end - most, static_cast<std::size_t>(most));
    const void* begin = b != nullptr ? ::memmem(b, static_cast<std::size_t>(most) - 9, "LYRICSBEGIN", 11) : nullptr;
    if (begin != nullptr) bytes = most - static_cast<uint64_t>(static_cast<const uint8_t*>(begin) - b);
    return true;
  }
  const uint8_t* musicMatch = at(48, 32);
  return musicMatch != nullptr && std::memcmp(musicMatch, "Brava Software Inc.             ", 32) == 0;
}

// --- Ogg titles --------------------------------------------------------------

// The Vorbis headers that begin a logical stream: identification, comment
// and setup.
constexpr int kOggHeaders = 3;

// A logical stream of an Ogg title being read: the packet being put
// together and how many have ended.
struct OggStream {
  uint64_t packet = 0;
  bool inPacket = false;  // the last page ended inside a packet
  bool skipping = false;  // the rest of a packet whose start was not seen
  int packets = 0;
};

}  // namespace

bool CheckWaveFile(const std::string& path, WaveFacts& facts, std::string& why) {
  facts = WaveFacts{};
  const SoundFile file(path);
  if (!file.Open(why)) return false;
  unsigned char riff[12];
  if (!file.Read(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return Refuse(why, "not a WAV file");
  }
  bool haveFormat = false, haveData = false;
  uint64_t at = 12;
  int chunks = 0;
  while (file.Size() - at >= 8) {
    // Each chunk is a read of its own: a file of millions of empty chunks
    // would hold the window thread for seconds.
    if (++chunks > kMostWaveChunks) return TooManyChunks(why);
    unsigned char head[8];
    if (!file.Read(at, head, 8)) return Refuse(why, "cannot read the file");
    const std::string_view id(reinterpret_cast<const char*>(head), 4);
    const uint32_t length = Le32(head + 4);
    const uint64_t body = at + 8;
    if (length > file.Size() - body) return Refuse(why, "damaged WAV file: a chunk runs past the end of the file");
    if (id == "fmt ") {
      if (haveFormat) return Refuse(why, "damaged WAV file: two format chunks");
      unsigned char fmt[16];
      if (length >= sizeof fmt && !file.Read(body, fmt, sizeof fmt)) return Refuse(why, "cannot read the file");
      if (!CheckWaveFormat(fmt, length, facts, why)) return false;
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return Refuse(why, "damaged WAV file: sound data before its format");
      if (haveData) return Refuse(why, "damaged WAV file: two data chunks");
      facts.dataBytes = length;
      haveData = true;
    } else if (id == "smpl") {
      if (!CheckSampler(file, body, length, why)) return false;
    } else if (id == "LIST") {
      if (!CheckList(file, body, length, chunks, why)) return false;
    }
    at = body + length + (length & 1);
    if (at > file.Size()) break;  // the last chunk's pad byte may be missing
  }
  if (!haveData)
    return Refuse(why, haveFormat ? "damaged WAV file: no sound data" : "damaged WAV file: no format chunk");
  return true;
}

uint64_t DecodedWaveBytes(const WaveFacts& facts, int outRate, int outChannels) {
  if (facts.channels == 0 || facts.rate == 0 || facts.bitsPerSample == 0) return UINT64_MAX;
  const uint64_t frames = facts.dataBytes * 8 / (uint64_t{facts.bitsPerSample} * facts.channels) + 1;
  const uint64_t rate = static_cast<uint64_t>(std::max(outRate, 1));
  const uint64_t channels = static_cast<uint64_t>(std::max(outChannels, 1));
  // Frames at the output rate, rounded up, of 16-bit samples.
  return (frames * rate / facts.rate + 1) * channels * 2;
}

bool CheckMidiFile(const std::string& path, std::string& why) {
  const SoundFile file(path);
  if (!file.Open(why)) return false;
  if (file.Size() > kMaxMidiFileBytes) return Refuse(why, "file too large for a MIDI title");
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  if (!file.Read(0, bytes.data(), bytes.size())) return Refuse(why, "cannot read the file");
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 14 || std::memcmp(b, "MThd", 4) != 0) return Refuse(why, "not a MIDI file");
  const uint32_t headerLength = Be32(b + 4);
  const uint16_t format = Be16(b + 8);
  const uint16_t tracks = Be16(b + 10);
  const uint16_t division = Be16(b + 12);
  if (headerLength < 6 || headerLength > bytes.size() - 8)
    return Refuse(why, "damaged MIDI file: its header is cut short");
  if (format > 2) return Refuse(why, "MIDI file of an unknown kind");
  if (tracks == 0) return Refuse(why, "damaged MIDI file: no track");
  if (division == 0 || (division & 0x8000) != 0)
    return Refuse(why, "MIDI file with a time division that cannot be played");
  size_t at = 8 + size_t{headerLength};
  uint32_t found = 0;
  MidiTiming timing;
  while (found < tracks) {
    if (bytes.size() - at < 8) return Refuse(why, "damaged MIDI file: fewer tracks than its header declares");
    const uint32_t length = Be32(b + at + 4);
    if (length > bytes.size() - at - 8) return Refuse(why, "damaged MIDI file: a track runs past the end of the file");
    if (std::memcmp(b + at, "MTrk", 4) == 0) {
      if (!CheckTrack(std::string_view(bytes).substr(at + 8, length), timing, why)) return false;
      ++found;
    }
    at += 8 + size_t{length};
  }
  const double seconds = static_cast<double>(timing.longestTicks) * timing.slowestTempo / 1e6 / division;
  if (static_cast<double>(timing.channelEvents) > kMaxMidiEventsPerSecond * seconds)
    return Refuse(why, "MIDI title with more events than it could play in its time");
  return true;
}

bool SkipTagsInFront(const SoundFile& file, uint64_t& at) {
  for (int tags = 0;; ++tags) {
    uint8_t h[32];
    uint64_t bytes = file.Read(at, h, 10) ? Id3TagBytes(h) : 0;
    // An APE tag's header counts itself whatever its size says.
    if (bytes == 0 && file.Read(at, h, 32) && IsApeTag(h)) bytes = std::max<uint64_t>(ApeTagBytes(h), 32);
    if (bytes == 0) return true;
    if (tags == kMostMp3Tags) return false;
    at += bytes;
  }
}

uint64_t EndBeforeTags(SoundFile& file, uint64_t start, uint64_t end) {
  constexpr int kMostTagsBehind = 8;
  uint64_t bytes = 0;
  for (int tag = 0; tag < kMostTagsBehind && TagBehind(file, start, end, bytes); ++tag) {
    if (bytes == 0 || bytes > end - start) break;
    end -= bytes;
  }
  return end;
}

void WaveEffectView(const SoundFile& file, SoundView& view) {
  view.start = 0;
  view.end = file.Size();
  view.hidden.clear();
  WalkWaveChunks(file, WaveReader::Libav, [&view](uint64_t at, std::string_view id, uint32_t) {
    if (id != "fmt " && id != "data" && id != "fact") view.hidden.push_back(at);
    return true;
  });
}

bool WaveTitleView(const std::string& path, SoundView& view, std::string& why) {
  const SoundFile file(path);
  if (!file.Open(why)) return false;
  view.start = 0;
  view.end = file.Size();
  view.hidden.clear();
  bool checked = true;
  const bool counted = WalkWaveChunks(file, WaveReader::Mixer, [&](uint64_t at, std::string_view id, uint32_t length) {
    if (id == "smpl") {
      checked = length <= kMostHeldChunkBytes
                    ? CheckSampler(file, at + 8, length, why)
                    : Refuse(why, "damaged WAV file: a sampler chunk larger than a sound file carries");
    } else if (id != "fmt " && id != "data") {
      view.hidden.push_back(at);
    }
    return checked;
  });
  if (!counted) return TooManyChunks(why);
  return checked;
}

bool Mp3TitleView(const std::string& path, SoundView& view, std::string& why, const std::atomic<bool>* stop) {
  SoundFile file(path);
  if (!file.Open(why)) return false;
  // The tags in front: ID3 tags, and APE tags, which the mixer's tag reader
  // also looks for there. What the view begins with is neither.
  uint64_t start = 0;
  if (!SkipTagsInFront(file, start)) return Refuse(why, kTooManyMp3Tags);
  start = std::min(start, file.Size());
  const uint64_t end = EndBeforeTags(file, start, file.Size());
  uint64_t soundEnd = end;
  if (!Mp3Walk(file, start, end).Walk(soundEnd, why, stop)) return false;
  uint64_t tagBytes = 0;
  if (TagBehind(file, start, soundEnd, tagBytes)) return Refuse(why, "damaged MP3 file: a tag inside its last frame");
  view.start = start;
  view.end = soundEnd;
  view.hidden.clear();
  return true;
}

bool CheckOggTitle(const std::string& path, std::string& why, const std::atomic<bool>* stop) {
  OggFile file;
  if (!file.Open(path, why)) return false;
  // The streams begun by a first page; pages of any other stream are passed
  // over by the mixer's reader as by this walk.
  std::map<uint32_t, OggStream> streams;
  int links = 0;
  uint64_t headerBytes = 0;
  OggPage page;
  while (file.NextPage(page, stop)) {
    if ((page.flags & OggPage::kFirst) != 0) {
      if (++links > kMostOggLinks) return Refuse(why, "the Ogg file has more links than a sound file has");
      streams[page.serial] = OggStream{};
    }
    const auto found = streams.find(page.serial);
    if (found == streams.end()) continue;
    OggStream& s = found->second;
    if ((page.flags & OggPage::kContinued) == 0) {
      s.packet = 0;
      s.skipping = false;
    } else if (!s.inPacket) {
      s.skipping = true;
    }
    for (const uint8_t segment : page.lacing) {
      s.packet += segment;
      if (s.packet > kMostHeldChunkBytes)
        return Refuse(why, "the Ogg file holds a packet larger than a sound file carries");
      if (segment == 255) continue;
      if (!s.skipping && s.packets++ < kOggHeaders) headerBytes += s.packet;
      s.packet = 0;
      s.skipping = false;
    }
    s.inPacket = !page.lacing.empty() && page.lacing.back() == 255;
    if (headerBytes > kMostOggHeaderBytes)
      return Refuse(why, "the Ogg file's headers are larger together than a sound file's");
  }
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) return Refuse(why, "the walk was stopped");
  return true;
}

}  // namespace platform::detail
