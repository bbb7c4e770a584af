#include "platform/audio_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ogg_pages.h"
#include "platform/sound_check.h"

namespace platform::detail {

namespace {

// The libraries' own messages would go to the terminal; the caller gets a
// sentence instead.
void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v & 0xFFFF));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct ContainerFacts {
  const char* demuxer;
  const char* name;
  const char* aName;  // with its article, for "not a ... file"
};

ContainerFacts Facts(SoundContainer container) {
  switch (container) {
    case SoundContainer::Wave: return {"wav", "WAV", "a WAV"};
    case SoundContainer::Ogg: return {"ogg", "Ogg", "an Ogg"};
    case SoundContainer::Mp3: return {"mp3", "MP3", "an MP3"};
    case SoundContainer::Asf: return {"asf", "WMA", "a WMA"};
  }
  return {"", "", ""};
}

// The codecs each container read by libavformat may hold for the client:
// those its files carry in practice, and no more, so a container cannot
// bring in a decoder the client never meant to run. (Ogg files are read by
// our own page reader, which knows Vorbis and Opus.)
bool CodecAllowed(SoundContainer container, AVCodecID codec) {
  switch (container) {
    case SoundContainer::Wave:
      switch (codec) {
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F64LE:
        case AV_CODEC_ID_PCM_ALAW:
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_ADPCM_MS:
        case AV_CODEC_ID_ADPCM_IMA_WAV: return true;
        default: return false;
      }
    case SoundContainer::Ogg: return false;
    case SoundContainer::Mp3: return codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP1;
    case SoundContainer::Asf:
      return codec == AV_CODEC_ID_WMAV1 || codec == AV_CODEC_ID_WMAV2 || codec == AV_CODEC_ID_WMAPRO ||
             codec == AV_CODEC_ID_WMALOSSLESS || codec == AV_CODEC_ID_WMAVOICE;
  }
  return false;
}

bool RateInRange(int64_t rate) { return rate >= kLowestSoundRate && rate <= kHighestSoundRate; }

std::string RateRefusal(int64_t rate) {
  return "the sound's sample rate (" + std::to_string(rate) + " Hz) is not one a sound card plays";
}

// The most channels a sound may have: what the output may have.
constexpr int kMostChannels = 8;

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The file as libavformat reads it: through our own descriptor (a FIFO or
// device is refused without being waited on), with the stop flag looked at
// on every read, and without what holds no sound. libavformat reads every ID3
// tag in front of an MP3 file's first frame and every text, tag or list
// chunk of a WAV file whole into memory (their cover pictures and texts, of
// any size and number), and takes the bytes of a large APE tag after an MP3
// file's last frame for frames of sound. So an MP3 file is shown from its
// first frame to its last (without its ID3 and APE tags in front, its ID3
// version 1, APE and Lyrics3 tags behind), and a WAV file's chunks other
// than its format, its sound and its count of samples as chunks of filler.
// What libavformat reads while it opens the file (the headers, the tags it
// still reads) is bounded too.
class SoundFileView {
 public:
  // More than the headers and tags of any sound file: a WMA file's cover
  // pictures are in its header.
  static constexpr uint64_t kMostHeaderBytes = uint64_t{64} << 20;

  SoundFileView() = default;
  ~SoundFileView() {
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  SoundFileView(const SoundFileView&) = delete;
  SoundFileView& operator=(const SoundFileView&) = delete;

  bool Open(const std::string& path, SoundContainer container, const std::atomic<bool>* cancel, std::string& why) {
    cancel_ = cancel;
    file_ = std::make_unique<SoundFile>(path);
    if (!file_->Open(why)) return false;
    view_.end = file_->Size();
    if (container == SoundContainer::Mp3) {
      if (!SkipTagsInFront(*file_, view_.start)) {
        why = kTooManyMp3Tags;
        return false;
      }
      view_.start = std::min(view_.start, view_.end);
      view_.end = EndBeforeTags(*file_, view_.start, view_.end);
    }
    if (container == SoundContainer::Wave) WaveEffectView(*file_, view_);
    constexpr int kBufferBytes = 64 << 10;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    io_ = buffer != nullptr ? avio_alloc_context(buffer, kBufferBytes, 0, this, &Read, nullptr, &Seek) : nullptr;
    if (io_ == nullptr) {
      av_free(buffer);
      why = "out of memory";
      return false;
    }
    return true;
  }

  AVIOContext* Io() const { return io_; }
  // The file is open: reads of its sound are not counted any more.
  void Opened() { opening_ = false; }
  bool HeaderTooLarge() const { return headerTooLarge_; }

 private:
  static int Read(void* opaque, uint8_t* into, int n) {
    auto* view = static_cast<SoundFileView*>(opaque);
    if (view->cancel_ != nullptr && view->cancel_->load(std::memory_order_relaxed)) return AVERROR_EXIT;
    if (view->pos_ >= view->view_.end - view->view_.start || n <= 0) return AVERROR_EOF;
    if (view->opening_ && view->headerBytes_ + static_cast<uint64_t>(n) > kMostHeaderBytes) {
      view->headerTooLarge_ = true;
      return AVERROR(EFBIG);
    }
    const ssize_t r = ReadSoundView(*view->file_, view->view_, view->pos_, into, static_cast<std::size_t>(n));
    if (r < 0) return AVERROR(errno);
    if (r == 0) return AVERROR_EOF;
    view->pos_ += static_cast<uint64_t>(r);
    if (view->opening_) view->headerBytes_ += static_cast<uint64_t>(r);
    return static_cast<int>(r);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* view = static_cast<SoundFileView*>(opaque);
    const auto length = static_cast<int64_t>(view->view_.end - view->view_.start);
    int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return length;
      case SEEK_SET: to = offset; break;
      case SEEK_CUR: to = static_cast<int64_t>(view->pos_) + offset; break;
      case SEEK_END: to = length + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    view->pos_ = static_cast<uint64_t>(to);
    return to;
  }

  std::unique_ptr<SoundFile> file_;
  SoundView view_;
  uint64_t pos_ = 0;  // in the view
  bool opening_ = true;
  uint64_t headerBytes_ = 0;
  bool headerTooLarge_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
  AVIOContext* io_ = nullptr;
};

enum class OggCodec { None, Vorbis, Opus };

// The codec a logical stream holds, from its first packet (alone on its
// first page).
OggCodec CodecOfFirstPage(const OggPage& page) {
  std::size_t bytes = 0;
  for (uint8_t segment : page.lacing) {
    bytes += segment;
    if (segment < 255) break;
  }
  const uint8_t* p = page.body.data();
  if (bytes >= 30 && std::memcmp(p, "\x01vorbis", 7) == 0) return OggCodec::Vorbis;
  if (bytes >= 19 && std::memcmp(p, "OpusHead", 8) == 0) return OggCodec::Opus;
  return OggCodec::None;
}

bool StartsWith(const std::vector<uint8_t>& packet, const char* text, std::size_t n) {
  return packet.size() >= n && std::memcmp(packet.data(), text, n) == 0;
}

// A comment header with no vendor and no comments, given to the decoder in
// place of the file's.
std::vector<uint8_t> EmptyComment(OggCodec codec) {
  static constexpr uint8_t kVorbis[] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr uint8_t kOpus[] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0};
  return codec == OggCodec::Vorbis ? std::vector<uint8_t>(std::begin(kVorbis), std::end(kVorbis))
                                   : std::vector<uint8_t>(std::begin(kOpus), std::end(kOpus));
}

// Decoded samples waiting for the position of the page they end on, which
// says how many of them belong to the sound.
struct HeldFrame {
  FramePtr frame;
  int offset = 0;
  int count = 0;
};

// One link of an Ogg file: a logical stream of Vorbis or Opus from its first
// page to its last (a file of several links plays them one after another).
struct OggLink {
  OggCodec codec = OggCodec::None;
  uint32_t serial = 0;
  bool active = false;
  bool ended = false;
  int pages = 0;
  bool soundOnPage = false;  // a sound packet ends on the page being read
  std::vector<std::vector<uint8_t>> headers;
  CodecPtr decoder;  // set once the headers are read
  // Packets put together from the pages' segments.
  std::vector<uint8_t> partial;
  bool skipping = false;  // the rest of a packet whose start was lost
  bool haveSequence = false;
  uint32_t sequence = 0;
  // Samples at the codec's rate: decoded since the link began, decoded when
  // the last page with a position ended, and that position (-1 before).
  int64_t decoded = 0;
  int64_t decodedAtGranule = 0;
  int64_t granule = -1;
  // Samples still to drop at the start (Opus's pre-skip, a first page that
  // says the sound begins inside it).
  int64_t skipFront = 0;
  std::deque<HeldFrame> held;
  std::size_t heldBytes = 0;
};

}  // namespace

DecodedSound::~DecodedSound() { std::free(bytes_); }

DecodedSound::DecodedSound(DecodedSound&& other) noexcept
    : bytes_(other.bytes_), size_(other.size_), capacity_(other.capacity_) {
  other.bytes_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

DecodedSound& DecodedSound::operator=(DecodedSound&& other) noexcept {
  if (this != &other) {
    std::free(bytes_);
    bytes_ = other.bytes_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.bytes_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

void DecodedSound::Clear() {
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = capacity_ = 0;
}

// realloc moves a large block by remapping its pages, so growing never holds
// the old and the new block at once.
bool DecodedSound::Grow(std::size_t size) {
  if (size > capacity_) {
    const std::size_t capacity = std::max(size, std::max<std::size_t>(capacity_ * 2, 64 << 10));
    void* grown = std::realloc(bytes_, capacity);
    if (grown == nullptr) return false;
    bytes_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
  }
  size_ = size;
  return true;
}

void DecodedSound::Shrink(std::size_t size) {
  size_ = std::min(size, size_);
  if (size_ == 0) return Clear();
  if (void* fitted = std::realloc(bytes_, size_)) {
    bytes_ = static_cast<uint8_t*>(fitted);
    capacity_ = size_;
  }
}

// One decode from file to samples; DecodeSound below is its only user.
class SoundDecoder {
 public:
  // What a WAVE header's 32-bit sizes can describe.
  static constexpr std::size_t kMostPcmBytes = 0xFFFFFFFFu - 36;
  // The most output frames one step of the conversion makes: the stop flag
  // is looked at between steps, and the bound checked before each.
  static constexpr int kStepFrames = 1 << 15;
  // The most bytes of decoded samples an Ogg link may hold while it waits
  // for a page's position: more than the largest page decodes to.
  static constexpr std::size_t kMostHeldBytes = std::size_t{64} << 20;
  // The longest Ogg packet put together: far more than a Vorbis setup
  // header needs, and the most a title's packet may hold.
  static constexpr std::size_t kMostPacketBytes = kMostHeldChunkBytes;
  // What is kept of a comment header: what says it is one. The decoders
  // need nothing in it (a cover picture goes there, of any size), and an
  // empty one takes its place.
  static constexpr std::size_t kCommentKeptBytes = 8;

  SoundDecoder(DecodedSound& sound, std::size_t maxPcmBytes, const std::atomic<bool>* cancel)
      : sound_(sound), max_(std::min<std::size_t>(maxPcmBytes, kMostPcmBytes)), cancel_(cancel) {}
  ~SoundDecoder() {
    swr_free(&resampler_);
    av_channel_layout_uninit(&inFrameLayout_);
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_uninit(&outLayout_);
  }
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  bool Run(const std::string& path, SoundContainer container, int rate, int channels, std::string& error);

 private:
  bool Stopped() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }
  bool Going() const { return !tooLong_ && !outOfMemory_ && refusal_.empty() && !Stopped(); }
  void Refuse(std::string why) {
    if (refusal_.empty()) refusal_ = std::move(why);
  }

  // Conversion to the output's format.
  void Take(const AVFrame* frame, int offset, int count);
  bool SetUpConversion(const AVFrame* frame);
  void Convert(const uint8_t* const* input, int count);
  void Drain();
  void WriteHeader();

  // Files libavformat reads (WAV, MP3, WMA).
  bool ReadWithLibav(const std::string& path, SoundContainer container, std::string& error);
  void ReceiveFrames(AVCodecContext* codec, AVFrame* frame);

  // Ogg files.
  bool ReadOgg(const std::string& path, std::string& error);
  void ReadPage(const OggPage& page);
  void TakePacket(const std::vector<uint8_t>& packet);
  void TakeHeader(const std::vector<uint8_t>& packet);
  bool StartOggDecoder();
  void PageEnded(const OggPage& page);
  void CutHeldEnd(int64_t samples);
  void ReleaseHeld();
  void EndLink();

  DecodedSound& sound_;
  std::size_t max_;
  const std::atomic<bool>* cancel_;
  int outRate_ = 0;
  std::size_t frameBytes_ = 0;
  AVChannelLayout outLayout_{};
  // The conversion, set up for the format, rate and channels of the frames
  // it takes now; set up again when they change.
  SwrContext* resampler_ = nullptr;
  int inFormat_ = -1;
  int inRate_ = 0;
  AVChannelLayout inFrameLayout_{};  // as the frames give it
  AVChannelLayout inLayout_{};       // as the conversion takes it
  int inStep_ = 1;                   // input frames a step
  bool tooLong_ = false;
  bool outOfMemory_ = false;
  std::string refusal_;
  OggLink link_;
};

// --- Conversion --------------------------------------------------------------

bool SoundDecoder::SetUpConversion(const AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  if (!RateInRange(frame->sample_rate)) {
    Refuse(RateRefusal(frame->sample_rate));
    return false;
  }
  if (channels < 1 || channels > kMostChannels) {
    Refuse("the sound has more channels than can be played");
    return false;
  }
  av_channel_layout_uninit(&inFrameLayout_);
  av_channel_layout_uninit(&inLayout_);
  if (av_channel_layout_copy(&inFrameLayout_, &frame->ch_layout) < 0 ||
      (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ? (av_channel_layout_default(&inLayout_, channels), 0)
                                                         : av_channel_layout_copy(&inLayout_, &frame->ch_layout)) < 0) {
    outOfMemory_ = true;
    return false;
  }
  inFormat_ = frame->format;
  inRate_ = frame->sample_rate;
  inStep_ = static_cast<int>(std::max<int64_t>(1, int64_t{kStepFrames} * inRate_ / outRate_ - 64));
  bool ok = swr_alloc_set_opts2(&resampler_, &outLayout_, AV_SAMPLE_FMT_S16, outRate_, &inLayout_,
                                static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr) >= 0;
  // A mono sound plays at its own level on the front speakers (the
  // resampler's own mix would lower it by 3 dB, as it does for a centre
  // speaker).
  if (ok && channels == 1 && outLayout_.nb_channels > 1) {
    std::array<double, kMostChannels> matrix{};
    const int left = av_channel_layout_index_from_channel(&outLayout_, AV_CHAN_FRONT_LEFT);
    const int right = av_channel_layout_index_from_channel(&outLayout_, AV_CHAN_FRONT_RIGHT);
    if (left >= 0 && right >= 0) {
      matrix[static_cast<std::size_t>(left)] = matrix[static_cast<std::size_t>(right)] = 1.0;
    } else {
      for (int c = 0; c < outLayout_.nb_channels; ++c) matrix[static_cast<std::size_t>(c)] = 1.0;
    }
    ok = swr_set_matrix(resampler_, matrix.data(), 1) >= 0;
  }
  if (!ok || swr_init(resampler_) < 0) {
    Refuse("cannot convert the sound to the output format");
    return false;
  }
  return true;
}

// Converts `count` input frames of `input` (none: what the resampler still
// holds), in one step: the caller keeps `count` within a step.
void SoundDecoder::Convert(const uint8_t* const* input, int count) {
  int room = swr_get_out_samples(resampler_, count);
  if (input == nullptr) room = std::min(room, kStepFrames);
  if (room <= 0) {
    if (input != nullptr) swr_convert(resampler_, nullptr, 0, const_cast<const uint8_t**>(input), count);
    return;
  }
  const std::size_t at = sound_.size_;
  const std::size_t adding = static_cast<std::size_t>(room) * frameBytes_;
  if (at - DecodedSound::kHeaderBytes + adding > max_) {
    tooLong_ = true;
    return;
  }
  if (!sound_.Grow(at + adding)) {
    outOfMemory_ = true;
    return;
  }
  uint8_t* out = sound_.bytes_ + at;
  const int got = swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(input), count);
  sound_.size_ = at + static_cast<std::size_t>(got > 0 ? got : 0) * frameBytes_;
}

// What the resampler still holds, in steps, and the conversion is over.
void SoundDecoder::Drain() {
  if (resampler_ == nullptr) return;
  while (Going()) {
    const std::size_t before = sound_.size_;
    Convert(nullptr, 0);
    if (sound_.size_ == before) break;
  }
  swr_free(&resampler_);
  inFormat_ = -1;
}

// Frames [offset, offset + count) of `frame`, converted in steps.
void SoundDecoder::Take(const AVFrame* frame, int offset, int count) {
  if (count <= 0 || !Going()) return;
  if (resampler_ == nullptr || frame->format != inFormat_ || frame->sample_rate != inRate_ ||
      av_channel_layout_compare(&frame->ch_layout, &inFrameLayout_) != 0) {
    // A stream may change its format from one frame to the next (MP3 frames
    // each say their own, Ogg links each have theirs): what the resampler
    // holds of the frames before is taken out first.
    Drain();
    if (!Going() || !SetUpConversion(frame)) return;
  }
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const std::size_t sampleBytes = static_cast<std::size_t>(av_get_bytes_per_sample(format));
  std::array<const uint8_t*, kMostChannels> planes{};
  while (count > 0 && Going()) {
    const int n = std::min(count, inStep_);
    for (int c = 0; c < (planar ? channels : 1); ++c) {
      planes[static_cast<std::size_t>(c)] =
          frame->extended_data[c] + static_cast<std::size_t>(offset) * sampleBytes * (planar ? 1 : channels);
    }
    Convert(planes.data(), n);
    offset += n;
    count -= n;
  }
}

void SoundDecoder::WriteHeader() {
  const uint32_t dataBytes = static_cast<uint32_t>(sound_.SampleBytes());
  const int channels = outLayout_.nb_channels;
  uint8_t* h = sound_.bytes_;
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<uint16_t>(channels));
  Put32(h + 24, static_cast<uint32_t>(outRate_));
  Put32(h + 28, static_cast<uint32_t>(outRate_ * channels * 2));
  Put16(h + 32, static_cast<uint16_t>(channels * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

// --- WAV, MP3 and WMA through libavformat --------------------------------------

void SoundDecoder::ReceiveFrames(AVCodecContext* codec, AVFrame* frame) {
  while (Going() && avcodec_receive_frame(codec, frame) >= 0) {
    Take(frame, 0, frame->nb_samples);
    av_frame_unref(frame);
  }
}

bool SoundDecoder::ReadWithLibav(const std::string& path, SoundContainer container, std::string& error) {
  const ContainerFacts facts = Facts(container);
  const std::string notThis = std::string("not ") + facts.aName + " file";
  const AVInputFormat* demuxer = av_find_input_format(facts.demuxer);
  if (demuxer == nullptr) {
    error = std::string(facts.name) + " decoding is not available";
    return false;
  }
  struct FormatClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
  };
  SoundFileView view;
  if (!view.Open(path, container, cancel_, error)) return false;
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) {
    error = "out of memory";
    return false;
  }
  opened->pb = view.Io();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the library frees the context itself.
  const int rc = avformat_open_input(&opened, "", demuxer, nullptr);
  if (rc < 0) {
    error = view.HeaderTooLarge() ? std::string("the file's tags and headers are too large for a sound file")
                                  : notThis + " (" + AvError(rc) + ")";
    return false;
  }
  view.Opened();
  const std::unique_ptr<AVFormatContext, FormatClose> format(opened);
  // The sound is chosen and its codec checked from the headers alone: the
  // streams are not probed (that would decode a cover picture), and every
  // other stream is left unread.
  int stream = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* s = format->streams[i];
    if (stream < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
        (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
      stream = static_cast<int>(i);
    } else {
      s->discard = AVDISCARD_ALL;
    }
  }
  const AVCodecParameters* params = stream >= 0 ? format->streams[stream]->codecpar : nullptr;
  const AVCodec* codec = params != nullptr ? avcodec_find_decoder(params->codec_id) : nullptr;
  if (codec == nullptr || !CodecAllowed(container, codec->id)) {
    error = "the file holds no sound this build can decode";
    return false;
  }
  if (params->sample_rate != 0 && !RateInRange(params->sample_rate)) {
    error = RateRefusal(params->sample_rate);
    return false;
  }
  if (params->ch_layout.nb_channels > kMostChannels) {
    error = "the sound has more channels than can be played";
    return false;
  }
  const CodecPtr decoder(avcodec_alloc_context3(codec));
  if (decoder == nullptr || avcodec_parameters_to_context(decoder.get(), params) < 0) {
    error = "cannot start the decoder";
    return false;
  }
  decoder->pkt_timebase = format->streams[stream]->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    error = "cannot start the decoder";
    return false;
  }
  const PacketPtr packet(av_packet_alloc());
  const FramePtr frame(av_frame_alloc());
  if (packet == nullptr || frame == nullptr) {
    error = "out of memory";
    return false;
  }
  while (Going() && av_read_frame(format.get(), packet.get()) >= 0) {
    // A damaged packet is skipped: the rest of the sound still plays.
    if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
      ReceiveFrames(decoder.get(), frame.get());
    av_packet_unref(packet.get());
  }
  if (Going()) {
    avcodec_send_packet(decoder.get(), nullptr);
    ReceiveFrames(decoder.get(), frame.get());
  }
  return true;
}

// --- Ogg ---------------------------------------------------------------------

// An Ogg file is read page by page: each page says where the sound stands
// after the last packet that ends on it, which is what gives a Vorbis or
// Opus sound its exact length (the encoder's delay at the start, the
// padding of the last packet at the end).
bool SoundDecoder::ReadOgg(const std::string& path, std::string& error) {
  OggFile file;
  if (!file.Open(path, error)) return false;
  OggPage page;
  bool sawPage = false;
  bool sawStream = false;
  while (Going() && file.NextPage(page, cancel_)) {
    sawPage = true;
    if ((page.flags & OggPage::kFirst) != 0) {
      const OggCodec codec = CodecOfFirstPage(page);
      // The first stream of a kind we play starts a link; a stream that
      // starts after the link's first pages starts the next link (files
      // joined one after another). Other streams beside it are left alone.
      if (codec != OggCodec::None && (!link_.active || link_.ended || link_.pages > 1)) {
        EndLink();
        link_.active = true;
        link_.codec = codec;
        link_.serial = page.serial;
        sawStream = true;
      }
    }
    if (!link_.active || link_.ended || page.serial != link_.serial) continue;
    ++link_.pages;
    ReadPage(page);
  }
  if (Going()) EndLink();
  if (!refusal_.empty()) return true;
  if (!sawPage) {
    error = "not an Ogg file";
    return false;
  }
  if (!sawStream) {
    error = "the file holds no sound this build can decode";
    return false;
  }
  return true;
}

void SoundDecoder::ReadPage(const OggPage& page) {
  OggLink& link = link_;
  // A page lost on the way, or a page that does not continue the packet
  // begun: the part of a packet put together so far is dropped.
  const bool continued = (page.flags & OggPage::kContinued) != 0;
  if ((link.haveSequence && page.sequence != link.sequence + 1) || !continued) {
    if (!link.partial.empty()) link.partial.clear();
  }
  if (continued && link.partial.empty()) link.skipping = true;
  if (!continued) link.skipping = false;
  link.haveSequence = true;
  link.sequence = page.sequence;
  link.soundOnPage = false;
  std::size_t at = 0;
  for (const uint8_t segment : page.lacing) {
    if (!link.skipping) {
      const bool comment = link.decoder == nullptr && link.headers.size() == 1;
      const std::size_t kept =
          comment ? std::min<std::size_t>(segment, kCommentKeptBytes - link.partial.size()) : segment;
      if (link.partial.size() + kept > kMostPacketBytes) {
        link.partial.clear();
        link.skipping = true;
      } else {
        link.partial.insert(link.partial.end(), page.body.begin() + static_cast<std::ptrdiff_t>(at),
                            page.body.begin() + static_cast<std::ptrdiff_t>(at + kept));
      }
    }
    at += segment;
    if (segment < 255) {
      if (!link.skipping) TakePacket(link.partial);
      link.partial.clear();
      link.skipping = false;
    }
    if (!Going() || link.ended) return;
  }
  PageEnded(page);
}

void SoundDecoder::TakeHeader(const std::vector<uint8_t>& packet) {
  OggLink& link = link_;
  const std::size_t index = link.headers.size();
  bool ok = false;
  if (link.codec == OggCodec::Vorbis) {
    static const char* const kTypes[] = {"\x01vorbis", "\x03vorbis", "\x05vorbis"};
    ok = StartsWith(packet, kTypes[index], 7);
    if (ok && index == 0) {
      ok = packet.size() >= 30;
      const int channels = ok ? packet[11] : 0;
      const int64_t rate = ok ? Le32(packet.data() + 12) : 0;
      if (ok && !RateInRange(rate)) return Refuse(RateRefusal(rate));
      if (ok && (channels < 1 || channels > kMostChannels))
        return Refuse("the sound has more channels than can be played");
    }
  } else {
    ok = index == 0 ? StartsWith(packet, "OpusHead", 8) && packet.size() >= 19 && (packet[8] & 0xF0) == 0
                    : StartsWith(packet, "OpusTags", 8);
    if (ok && index == 0) {
      const int channels = packet[9];
      if (channels < 1 || channels > kMostChannels) return Refuse("the sound has more channels than can be played");
      link.skipFront = Le16(packet.data() + 10);
    }
  }
  if (!ok) {
    // A link whose headers are damaged is skipped.
    link.ended = true;
    return;
  }
  link.headers.push_back(index == 1 ? EmptyComment(link.codec) : packet);
  const std::size_t needed = link.codec == OggCodec::Vorbis ? 3 : 2;
  if (link.headers.size() == needed && !StartOggDecoder()) link.ended = true;
}

bool SoundDecoder::StartOggDecoder() {
  OggLink& link = link_;
  const bool vorbis = link.codec == OggCodec::Vorbis;
  const AVCodec* codec = avcodec_find_decoder(vorbis ? AV_CODEC_ID_VORBIS : AV_CODEC_ID_OPUS);
  if (codec == nullptr) {
    Refuse(vorbis ? "Ogg Vorbis decoding is not available" : "Ogg Opus decoding is not available");
    return false;
  }
  CodecPtr decoder(avcodec_alloc_context3(codec));
  if (decoder == nullptr) {
    outOfMemory_ = true;
    return false;
  }
  // Vorbis takes its three headers laced together; Opus its first header.
  std::vector<uint8_t> extra;
  if (vorbis) {
    extra.push_back(2);
    for (std::size_t i = 0; i < 2; ++i) {
      std::size_t n = link.headers[i].size();
      for (; n >= 255; n -= 255) extra.push_back(255);
      extra.push_back(static_cast<uint8_t>(n));
    }
    for (const auto& header : link.headers) extra.insert(extra.end(), header.begin(), header.end());
  } else {
    extra = link.headers[0];
    decoder->sample_rate = 48000;
    av_channel_layout_default(&decoder->ch_layout, link.headers[0][9]);
  }
  decoder->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (decoder->extradata == nullptr) {
    outOfMemory_ = true;
    return false;
  }
  std::memcpy(decoder->extradata, extra.data(), extra.size());
  decoder->extradata_size = static_cast<int>(extra.size());
  // The pages' positions say what to drop at either end; the decoder drops
  // nothing itself.
  decoder->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
  link.decoder = std::move(decoder);
  return true;
}

void SoundDecoder::TakePacket(const std::vector<uint8_t>& packet) {
  OggLink& link = link_;
  if (link.decoder == nullptr) return TakeHeader(packet);
  if (packet.empty()) return;
  // A header where sound belongs is no sound.
  if (link.codec == OggCodec::Vorbis ? (packet[0] & 1) != 0
                                     : StartsWith(packet, "OpusHead", 8) || StartsWith(packet, "OpusTags", 8))
    return;
  link.soundOnPage = true;
  const PacketPtr p(av_packet_alloc());
  if (p == nullptr || av_new_packet(p.get(), static_cast<int>(packet.size())) < 0) {
    outOfMemory_ = true;
    return;
  }
  std::memcpy(p->data, packet.data(), packet.size());
  // A damaged packet is skipped: the rest of the sound still plays.
  if (avcodec_send_packet(link.decoder.get(), p.get()) < 0) return;
  for (;;) {
    FramePtr frame(av_frame_alloc());
    if (frame == nullptr) {
      outOfMemory_ = true;
      return;
    }
    if (avcodec_receive_frame(link.decoder.get(), frame.get()) < 0) return;
    const int count = frame->nb_samples;
    if (count <= 0) continue;
    link.decoded += count;
    link.heldBytes += static_cast<std::size_t>(count) * static_cast<std::size_t>(frame->ch_layout.nb_channels) *
                      static_cast<std::size_t>(av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format)));
    link.held.push_back(HeldFrame{std::move(frame), 0, count});
    // Pages without a position hold no more than a page's worth for long.
    if (link.heldBytes > kMostHeldBytes) ReleaseHeld();
  }
}

// At the end of a page with a position: the samples that lie past the end
// of the sound, or before its start, are dropped, and the rest converted.
void SoundDecoder::PageEnded(const OggPage& page) {
  OggLink& link = link_;
  // Pages of headers only have a position too (0); it says nothing of the
  // sound.
  if (!link.soundOnPage || page.granule < 0) return;
  const int64_t position = page.granule;
  const bool last = (page.flags & OggPage::kLast) != 0;
  if (link.granule < 0) {
    // The first position: the samples decoded so far end there. More of
    // them than the position counts means the sound begins inside them,
    // or, on a page that is also the last, ends inside them.
    if (link.decoded > position) {
      const int64_t extra = link.decoded - position;
      if (last) CutHeldEnd(extra);
      else link.skipFront += extra;
    }
  } else if (last) {
    // The last page: its samples beyond its position are padding.
    const int64_t since = link.decoded - link.decodedAtGranule;
    const int64_t room = position - link.granule;
    if (room < 0) CutHeldEnd(since);
    else if (since > room) CutHeldEnd(since - room);
  }
  link.granule = position;
  link.decodedAtGranule = link.decoded;
  ReleaseHeld();
  if (last) link.ended = true;
}

void SoundDecoder::CutHeldEnd(int64_t samples) {
  auto& held = link_.held;
  while (samples > 0 && !held.empty()) {
    HeldFrame& back = held.back();
    const int cut = static_cast<int>(std::min<int64_t>(samples, back.count));
    back.count -= cut;
    samples -= cut;
    if (back.count == 0) held.pop_back();
  }
}

void SoundDecoder::ReleaseHeld() {
  OggLink& link = link_;
  while (!link.held.empty()) {
    HeldFrame& front = link.held.front();
    const int skip = static_cast<int>(std::min<int64_t>(link.skipFront, front.count));
    link.skipFront -= skip;
    Take(front.frame.get(), front.offset + skip, front.count - skip);
    link.held.pop_front();
  }
  link.heldBytes = 0;
}

// The link ends: what its decoder still holds, and what waits for a
// position that never came (a file cut short), is sound too.
void SoundDecoder::EndLink() {
  OggLink& link = link_;
  if (link.decoder != nullptr && !link.ended && Going() && avcodec_send_packet(link.decoder.get(), nullptr) >= 0) {
    for (;;) {
      FramePtr frame(av_frame_alloc());
      if (frame == nullptr || avcodec_receive_frame(link.decoder.get(), frame.get()) < 0) break;
      const int count = frame->nb_samples;
      if (count > 0) link.held.push_back(HeldFrame{std::move(frame), 0, count});
    }
  }
  if (Going()) ReleaseHeld();
  link = OggLink{};
}

// --- The whole decode ----------------------------------------------------------

bool SoundDecoder::Run(const std::string& path, SoundContainer container, int rate, int channels, std::string& error) {
  if (rate <= 0 || channels < 1 || channels > kMostChannels) {
    error = "unsupported output format";
    return false;
  }
  outRate_ = rate;
  frameBytes_ = static_cast<std::size_t>(channels) * 2;
  av_channel_layout_default(&outLayout_, channels);
  if (!sound_.Grow(DecodedSound::kHeaderBytes)) {
    error = "out of memory";
    return false;
  }
  const bool read = container == SoundContainer::Ogg ? ReadOgg(path, error) : ReadWithLibav(path, container, error);
  if (read && Going()) Drain();
  link_ = OggLink{};
  if (!read) {
  } else if (Stopped()) {
    error = "decoding was stopped";
  } else if (!refusal_.empty()) {
    error = refusal_;
  } else if (tooLong_) {
    error = "the sound is too long to be played";
  } else if (outOfMemory_) {
    error = "out of memory";
  } else if (sound_.SampleBytes() == 0) {
    error = "no sound could be decoded";
  } else {
    sound_.Shrink(sound_.size_);
    WriteHeader();
    return true;
  }
  sound_.Clear();
  return false;
}

bool SoundDecodingAvailable(SoundContainer container) {
  if (container != SoundContainer::Ogg && av_find_input_format(Facts(container).demuxer) == nullptr) return false;
  switch (container) {
    case SoundContainer::Ogg:
      return avcodec_find_decoder(AV_CODEC_ID_VORBIS) != nullptr || avcodec_find_decoder(AV_CODEC_ID_OPUS) != nullptr;
    case SoundContainer::Wave: return avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE) != nullptr;
    case SoundContainer::Mp3: return avcodec_find_decoder(AV_CODEC_ID_MP3) != nullptr;
    case SoundContainer::Asf: return avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr;
  }
  return false;
}

bool DecodeSound(const std::string& path, SoundContainer container, int rate, int channels, DecodedSound& sound,
                 std::string& error, std::size_t maxPcmBytes, const std::atomic<bool>* cancel) {
  QuietLibraries();
  sound.Clear();
  SoundDecoder decoder(sound, maxPcmBytes, cancel);
  return decoder.Run(path, container, rate, channels, error);
}

}  // namespace platform::detail
