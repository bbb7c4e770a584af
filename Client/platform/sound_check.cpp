#include "platform/sound_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform::detail {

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

// A plain file read in pieces at chosen places; a FIFO or device is refused
// without being waited on.
class SoundFile {
 public:
  explicit SoundFile(const std::string& path) {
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
  ~SoundFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  bool Open(std::string& why) const {
    if (error_.empty()) return true;
    return Refuse(why, "cannot read the file (" + error_ + ")");
  }
  uint64_t Size() const { return size_; }
  // Exactly n bytes at `at`, or false when the file ends before them.
  bool Read(uint64_t at, void* into, size_t n) const {
    if (at > size_ || n > size_ - at) return false;
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, static_cast<char*>(into) + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string error_;
};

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

bool CheckMp3File(const std::string& path, std::string& why) {
  const SoundFile file(path);
  if (!file.Open(why)) return false;
  uint64_t at = 0;
  if (!SkipId3Tags([&file](uint64_t from, uint8_t* header) { return file.Read(from, header, 10); }, at))
    return Refuse(why, kTooManyMp3Tags);
  return true;
}

}  // namespace platform::detail
