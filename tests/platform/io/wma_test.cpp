// Music in WMA files: a tone encoded by the test with libavcodec's WMA
// encoder, decoded to PCM and played through the mixer on SDL's silent
// driver.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio_decode.h"
#include "platform/sound.h"

namespace {

namespace fs = std::filesystem;

// Writes `seconds` of a sine of `hz` at amplitude 0.5 as WMA version 2 in an
// ASF file; false when this machine's libavcodec cannot encode it.
bool WriteWmaTone(const std::string& path, int rate, int channels, double seconds, double hz) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "asf", path.c_str()) < 0) return false;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  AVCodecContext* c = encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr;
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = c != nullptr && stream != nullptr && frame != nullptr && packet != nullptr;
  if (ok) {
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = 128000;
    c->time_base = AVRational{1, rate};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
  }
  if (ok) {
    stream->time_base = c->time_base;
    ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  }
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) >= 0) {
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  if (ok) {
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    const int64_t total = static_cast<int64_t>(seconds * rate);
    for (int64_t at = 0; ok && at < total; at += c->frame_size) {
      ok = av_frame_make_writable(frame) >= 0;
      for (int ch = 0; ok && ch < channels; ++ch) {
        float* samples = reinterpret_cast<float*>(frame->data[ch]);
        for (int i = 0; i < c->frame_size; ++i) samples[i] = 0.5f * std::sin(2 * M_PI * hz * (at + i) / rate);
      }
      frame->pts = at;
      ok = ok && avcodec_send_frame(c, frame) >= 0;
      drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (out != nullptr) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// The WAVE image the decoder makes of a WMA file, or "" with the reason.
bool Decode(const std::string& path, int rate, int channels, std::string& wave, std::string& error,
            std::size_t most = std::size_t{256} << 20) {
  platform::detail::DecodedSound sound;
  const bool ok =
      platform::detail::DecodeSound(path, platform::detail::SoundContainer::Asf, rate, channels, sound, error, most);
  wave = std::string(sound.Wave());
  return ok;
}

int16_t Sample(const std::string& wave, size_t index) {
  const auto* p = reinterpret_cast<const unsigned char*>(wave.data() + 44 + 2 * index);
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class WmaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavren-wma-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    tone_ = (dir_ / "theme.wma").string();
    if (!WriteWmaTone(tone_, 22050, 1, 1.0, 441.0)) GTEST_SKIP() << "no WMA encoder in this libavcodec";
  }
  void TearDown() override {
    platform::SoundShutdown();
    platform::SetSoundOutput(platform::SoundOutput::Auto);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string tone_;
};

TEST_F(WmaTest, ATitleIsDecodedToTheMixersFormatWithItsSoundIntact) {
  std::string wave, error;
  ASSERT_TRUE(Decode(tone_, 44100, 2, wave, error)) << error;
  ASSERT_GT(wave.size(), 44u);
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wave, 24), 44100u);
  EXPECT_EQ(Le32(wave, 40), wave.size() - 44);
  const size_t frames = (wave.size() - 44) / 4;
  // One second, give or take the codec's frame padding.
  EXPECT_NEAR(static_cast<double>(frames), 44100.0, 44100 * 0.1);

  // The middle half second: a 441 Hz tone crosses zero 441 times in half a
  // second, in both channels alike (a mono file on two channels).
  const size_t from = frames / 4, to = from + 22050;
  int crossings = 0;
  for (size_t i = from; i < to; ++i) {
    const int16_t left = Sample(wave, 2 * i);
    EXPECT_NEAR(left, Sample(wave, 2 * i + 1), 2) << i;
    if ((Sample(wave, 2 * (i - 1)) < 0) != (left < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 441, 441 * 0.05);

  // At its own rate and channel count, the amplitude it was written with.
  std::string mono;
  ASSERT_TRUE(Decode(tone_, 22050, 1, mono, error)) << error;
  const size_t monoFrames = (mono.size() - 44) / 2;
  double power = 0;
  for (size_t i = monoFrames / 4; i < monoFrames / 4 + 11025; ++i) power += std::pow(Sample(mono, i), 2);
  const double expected = 0.5 * 32767 / std::sqrt(2.0);
  EXPECT_NEAR(std::sqrt(power / 11025), expected, expected * 0.1);
}

TEST_F(WmaTest, WhatIsNotAWmaFileIsRefusedWithAReason) {
  const std::string junk = (dir_ / "junk.wma").string();
  std::ofstream(junk, std::ios::binary) << std::string(5000, '\x5A');
  // A WAVE file named .wma is not taken for one.
  const std::string wav = (dir_ / "renamed.wma").string();
  std::string realWave, error;
  ASSERT_TRUE(Decode(tone_, 22050, 1, realWave, error)) << error;
  std::ofstream(wav, std::ios::binary) << realWave;
  for (const std::string& path : {junk, wav, (dir_ / "absent.wma").string()}) {
    SCOPED_TRACE(path);
    std::string wave;
    error.clear();
    EXPECT_FALSE(Decode(path, 44100, 2, wave, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(wave.empty());
  }
  // A title longer than the limit is refused, not cut.
  std::string wave;
  EXPECT_FALSE(Decode(tone_, 44100, 2, wave, error, 1000));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST_F(WmaTest, TheMixerPlaysWmaMusicAsALoopingStream) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SetSoundOutput(platform::SoundOutput::Mixer);
  ASSERT_TRUE(platform::SoundInit(44100, 32)) << platform::SoundError();
  EXPECT_TRUE(platform::SoundCanPlay("THEME.WMA"));
  const platform::SoundHandle stream = platform::OpenStream(tone_, true);
  ASSERT_NE(stream, 0) << platform::SoundError();
  platform::SetStreamVolume(stream, 100);
  EXPECT_TRUE(platform::PlayStream(stream));
  EXPECT_TRUE(platform::MusicIsPlaying());
  platform::CloseStream(stream);
  EXPECT_FALSE(platform::MusicIsPlaying());

  // Effects in WMA load too.
  const platform::SoundHandle sample = platform::LoadSample(tone_);
  ASSERT_NE(sample, 0) << platform::SoundError();
  EXPECT_GE(platform::PlaySample(sample, 100), 0);
  platform::FreeSample(sample);
}

}  // namespace
