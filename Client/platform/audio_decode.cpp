#include "platform/audio_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// The codecs each container may hold for the client: those its files carry
// in practice, and no more, so a container cannot bring in a decoder the
// client never meant to run.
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
    case SoundContainer::Ogg: return codec == AV_CODEC_ID_VORBIS;
    case SoundContainer::Mp3: return codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP1;
    case SoundContainer::Asf:
      return codec == AV_CODEC_ID_WMAV1 || codec == AV_CODEC_ID_WMAV2 || codec == AV_CODEC_ID_WMAPRO ||
             codec == AV_CODEC_ID_WMALOSSLESS || codec == AV_CODEC_ID_WMAVOICE;
  }
  return false;
}

// Called by libavformat while it waits on the file: a set flag ends the read.
int Interrupted(void* cancel) { return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0; }

// Everything one decode holds, released on every way out.
struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVChannelLayout inLayout{};
  AVChannelLayout outLayout{};
  ~Decoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
  }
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

  SoundDecoder(DecodedSound& sound, std::size_t maxPcmBytes, const std::atomic<bool>* cancel)
      : sound_(sound), max_(std::min<std::size_t>(maxPcmBytes, kMostPcmBytes)), cancel_(cancel) {}

  bool Run(const std::string& path, SoundContainer container, int rate, int channels, std::string& error);

 private:
  bool Stopped() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }
  void Convert(const uint8_t** input, int count);
  void ReceiveFrames();
  void WriteHeader(int rate, int channels);

  DecodedSound& sound_;
  std::size_t max_;
  const std::atomic<bool>* cancel_;
  Decoder d_;
  std::size_t frameBytes_ = 0;
  // What the conversion was set up for, from the stream's first parameters.
  int inFormat_ = -1;
  int inRate_ = 0;
  int inChannels_ = 0;
  bool tooLong_ = false;
  bool outOfMemory_ = false;
};

// Converts `count` input samples (none: what the resampler still holds).
void SoundDecoder::Convert(const uint8_t** input, int count) {
  const int room = swr_get_out_samples(d_.resampler, count);
  if (room <= 0) return;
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
  const int got = swr_convert(d_.resampler, &out, room, input, count);
  sound_.size_ = at + static_cast<std::size_t>(got > 0 ? got : 0) * frameBytes_;
}

void SoundDecoder::ReceiveFrames() {
  while (!tooLong_ && !outOfMemory_ && !Stopped() && avcodec_receive_frame(d_.codec, d_.frame) >= 0) {
    // A stream may change its channels, rate or sample format from one
    // frame to the next (MP3 frames each say their own): the conversion
    // would read planes the frame does not have. Such frames are skipped,
    // as damaged packets are.
    if (d_.frame->format == inFormat_ && d_.frame->sample_rate == inRate_ &&
        d_.frame->ch_layout.nb_channels == inChannels_)
      Convert(const_cast<const uint8_t**>(d_.frame->extended_data), d_.frame->nb_samples);
    av_frame_unref(d_.frame);
  }
}

void SoundDecoder::WriteHeader(int rate, int channels) {
  const uint32_t dataBytes = static_cast<uint32_t>(sound_.SampleBytes());
  uint8_t* h = sound_.bytes_;
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<uint16_t>(channels));
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate * channels * 2));
  Put16(h + 32, static_cast<uint16_t>(channels * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

bool SoundDecoder::Run(const std::string& path, SoundContainer container, int rate, int channels, std::string& error) {
  const ContainerFacts facts = Facts(container);
  const std::string notThis = std::string("not ") + facts.aName + " file";
  if (rate <= 0 || channels < 1 || channels > 8) {
    error = "unsupported output format";
    return false;
  }
  const AVInputFormat* demuxer = av_find_input_format(facts.demuxer);
  if (demuxer == nullptr) {
    error = std::string(facts.name) + " decoding is not available";
    return false;
  }
  d_.format = avformat_alloc_context();
  if (d_.format == nullptr) {
    error = "out of memory";
    return false;
  }
  if (cancel_ != nullptr) {
    d_.format->interrupt_callback.callback = &Interrupted;
    d_.format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel_);
  }
  // On failure the library frees the context itself.
  int rc = avformat_open_input(&d_.format, path.c_str(), demuxer, nullptr);
  if (rc < 0) {
    error = notThis + " (" + AvError(rc) + ")";
    return false;
  }
  if ((rc = avformat_find_stream_info(d_.format, nullptr)) < 0) {
    error = notThis + " (" + AvError(rc) + ")";
    return false;
  }
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(d_.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || codec == nullptr || !CodecAllowed(container, codec->id)) {
    error = "the file holds no sound this build can decode";
    return false;
  }
  d_.codec = avcodec_alloc_context3(codec);
  if (d_.codec == nullptr || avcodec_parameters_to_context(d_.codec, d_.format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(d_.codec, codec, nullptr) < 0) {
    error = "cannot start the decoder";
    return false;
  }
  if (d_.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&d_.inLayout, d_.codec->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&d_.inLayout, &d_.codec->ch_layout) < 0) {
    error = "out of memory";
    return false;
  }
  av_channel_layout_default(&d_.outLayout, channels);
  inFormat_ = d_.codec->sample_fmt;
  inRate_ = d_.codec->sample_rate;
  inChannels_ = d_.inLayout.nb_channels;
  if (swr_alloc_set_opts2(&d_.resampler, &d_.outLayout, AV_SAMPLE_FMT_S16, rate, &d_.inLayout, d_.codec->sample_fmt,
                          d_.codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(d_.resampler) < 0) {
    error = "cannot convert the sound to the output format";
    return false;
  }
  d_.packet = av_packet_alloc();
  d_.frame = av_frame_alloc();
  if (d_.packet == nullptr || d_.frame == nullptr || !sound_.Grow(DecodedSound::kHeaderBytes)) {
    error = "out of memory";
    return false;
  }

  frameBytes_ = static_cast<std::size_t>(channels) * 2;
  auto going = [this] { return !tooLong_ && !outOfMemory_ && !Stopped(); };
  while (going() && av_read_frame(d_.format, d_.packet) >= 0) {
    // A damaged packet is skipped: the rest of the sound still plays.
    if (d_.packet->stream_index == stream && avcodec_send_packet(d_.codec, d_.packet) >= 0) ReceiveFrames();
    av_packet_unref(d_.packet);
  }
  if (going()) {
    avcodec_send_packet(d_.codec, nullptr);
    ReceiveFrames();
  }
  if (going()) Convert(nullptr, 0);
  if (Stopped()) error = "decoding was stopped";
  else if (tooLong_) error = "the sound is too long to be played";
  else if (outOfMemory_) error = "out of memory";
  else if (sound_.SampleBytes() == 0) error = "no sound could be decoded";
  else {
    sound_.Shrink(sound_.size_);
    WriteHeader(rate, channels);
    return true;
  }
  sound_.Clear();
  return false;
}

bool SoundDecodingAvailable(SoundContainer container) {
  if (av_find_input_format(Facts(container).demuxer) == nullptr) return false;
  switch (container) {
    case SoundContainer::Wave: return avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE) != nullptr;
    case SoundContainer::Ogg: return avcodec_find_decoder(AV_CODEC_ID_VORBIS) != nullptr;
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
