#include "platform/audio_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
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

void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void Put32(char* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v & 0xFFFF));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

constexpr std::size_t kWaveHeader = 44;

void WriteWaveHeader(std::string& wave, int rate, int channels) {
  const uint32_t dataBytes = static_cast<uint32_t>(wave.size() - kWaveHeader);
  char* h = wave.data();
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

bool WmaDecodingAvailable() {
  return av_find_input_format("asf") != nullptr && avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr;
}

bool DecodeWmaToWave(const std::string& path, int rate, int channels, std::string& wave, std::string& error,
                     std::size_t maxPcmBytes) {
  QuietLibraries();
  wave.clear();
  if (rate <= 0 || channels < 1 || channels > 2) {
    error = "unsupported output format";
    return false;
  }
  const AVInputFormat* asf = av_find_input_format("asf");
  if (asf == nullptr) {
    error = "WMA decoding is not available";
    return false;
  }
  Decoder d;
  int rc = avformat_open_input(&d.format, path.c_str(), asf, nullptr);
  if (rc < 0) {
    error = "not a WMA file (" + AvError(rc) + ")";
    return false;
  }
  if ((rc = avformat_find_stream_info(d.format, nullptr)) < 0) {
    error = "not a WMA file (" + AvError(rc) + ")";
    return false;
  }
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || codec == nullptr) {
    error = "the file holds no sound this build can decode";
    return false;
  }
  d.codec = avcodec_alloc_context3(codec);
  if (d.codec == nullptr || avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0 ||
      (rc = avcodec_open2(d.codec, codec, nullptr)) < 0) {
    error = "cannot start the decoder";
    return false;
  }
  if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&d.inLayout, d.codec->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&d.inLayout, &d.codec->ch_layout) < 0) {
    error = "out of memory";
    return false;
  }
  av_channel_layout_default(&d.outLayout, channels);
  if (swr_alloc_set_opts2(&d.resampler, &d.outLayout, AV_SAMPLE_FMT_S16, rate, &d.inLayout, d.codec->sample_fmt,
                          d.codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(d.resampler) < 0) {
    error = "cannot convert the sound to the output format";
    return false;
  }
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (d.packet == nullptr || d.frame == nullptr) {
    error = "out of memory";
    return false;
  }

  wave.assign(kWaveHeader, '\0');
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
  bool tooLong = false;
  // Converts `count` input samples (none: what the resampler still holds).
  auto convert = [&](const uint8_t** input, int count) {
    const int room = swr_get_out_samples(d.resampler, count);
    if (room <= 0) return;
    const std::size_t at = wave.size();
    if (at - kWaveHeader + static_cast<std::size_t>(room) * frameBytes > maxPcmBytes) {
      tooLong = true;
      return;
    }
    wave.resize(at + static_cast<std::size_t>(room) * frameBytes);
    uint8_t* out = reinterpret_cast<uint8_t*>(wave.data() + at);
    const int got = swr_convert(d.resampler, &out, room, input, count);
    wave.resize(at + static_cast<std::size_t>(got > 0 ? got : 0) * frameBytes);
  };
  auto receiveFrames = [&] {
    while (!tooLong && avcodec_receive_frame(d.codec, d.frame) >= 0) {
      convert(const_cast<const uint8_t**>(d.frame->extended_data), d.frame->nb_samples);
      av_frame_unref(d.frame);
    }
  };
  while (!tooLong && av_read_frame(d.format, d.packet) >= 0) {
    // A damaged packet is skipped: the rest of the title still plays.
    if (d.packet->stream_index == stream && avcodec_send_packet(d.codec, d.packet) >= 0) receiveFrames();
    av_packet_unref(d.packet);
  }
  if (!tooLong) {
    avcodec_send_packet(d.codec, nullptr);
    receiveFrames();
  }
  if (!tooLong) convert(nullptr, 0);
  if (tooLong) {
    wave.clear();
    error = "the sound is too long to be played";
    return false;
  }
  if (wave.size() == kWaveHeader) {
    wave.clear();
    error = "no sound could be decoded";
    return false;
  }
  WriteWaveHeader(wave, rate, channels);
  return true;
}

}  // namespace platform::detail
