/*
 * Writes silent WAV, MP3, Ogg and WMA files and builds a MIDI title as a string. WriteLongSilence
 * picks the path by kind: WAV and MP3 are put together from bytes worked out here, while Ogg and
 * WMA go through WriteRepeated, which encodes about a second and then muxes clones of those
 * packets under new timestamps. After a second Ogg attempt succeeds, `why` can still hold the
 * first one's reason.
 */
#include "support/long_sounds.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace testsupport {

namespace {

// `value` as `bytes` little-endian bytes.
std::string Le(uint32_t value, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

bool WriteWav(const std::string& path, double seconds, std::string& why) {
  const uint32_t rate = 2000;
  // An hour is 7,200,000 bytes; the count, with the 36 header bytes and the pad byte, must fit the
  // 32-bit sizes.
  const auto bytes = static_cast<uint32_t>(seconds * rate);
  // PCM, mono, `rate` bytes a second, one byte a sample.
  const std::string head = "RIFF" + Le(36 + bytes + (bytes & 1), 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) +
                           Le(rate, 4) + Le(rate, 4) + Le(1, 2) + Le(8, 2) + "data" + Le(bytes, 4);
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string block(1 << 16, '\x80');  // the middle of unsigned 8-bit samples
  for (uint32_t left = bytes; left > 0;) {
    const uint32_t n = left < block.size() ? left : static_cast<uint32_t>(block.size());
    out.write(block.data(), n);
    left -= n;
  }
  // RIFF chunks are padded to an even length: 3 bytes of sound give a data size of 3 but a RIFF
  // size of 40.
  if (bytes & 1) out.put('\0');
  if (!out) why = "cannot write " + path;
  return static_cast<bool>(out);
}

bool WriteMp3(const std::string& path, double seconds, std::string& why) {
  // MPEG 2.5, layer III, no CRC; 8 kbit/s at 8000 Hz; mono. Side information
  // and main data all zero: 576 samples of silence per 72-byte frame.
  std::string frame(72, '\0');
  frame[0] = static_cast<char>(0xFF);
  frame[1] = static_cast<char>(0xE3);
  frame[2] = static_cast<char>(0x18);
  frame[3] = static_cast<char>(0xC0);
  // A frame lasts 576 / 8000 s, or 72 ms, so an hour takes 50,000 frames; the one added covers the
  // fraction the cast drops.
  const auto frames = static_cast<int64_t>(seconds * 8000 / 576) + 1;
  std::ofstream out(path, std::ios::binary);
  for (int64_t i = 0; i < frames; ++i) out << frame;
  if (!out) why = "cannot write " + path;
  return static_cast<bool>(out);
}

// Encodes a second of silence with `encoder`, then writes its first packets
// followed by one of its middle packets repeated until `seconds` are
// reached, in a `muxer` file.
bool WriteRepeated(const std::string& path, const char* encoderName, const char* muxer, int rate, int bitRate,
                   double seconds, std::string& why) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (encoder == nullptr) {
    why = std::string("no ") + encoderName + " encoder in this libavcodec";
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(encoder);
  AVFormatContext* out = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::vector<AVPacket*> packets;
  // From here on a failure only clears `ok`, so control still reaches the one clean-up at the end.
  bool ok = c != nullptr && frame != nullptr && packet != nullptr &&
            avformat_alloc_output_context2(&out, nullptr, muxer, path.c_str()) >= 0;
  AVStream* stream = ok ? avformat_new_stream(out, nullptr) : nullptr;
  ok = ok && stream != nullptr;
  if (ok) {
    c->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = bitRate;
    c->time_base = AVRational{1, rate};
    // FFmpeg's own Vorbis encoder is marked experimental and does not open without this.
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Must be set before the encoder opens, which is when it puts its headers in the extradata
    // that the next line copies to the stream.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    if (!ok) why = std::string("cannot start the ") + encoderName + " encoder";
  }
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) >= 0) packets.push_back(av_packet_clone(packet));
  };
  if (ok) {
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    frame->nb_samples = frameSize;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int64_t at = 0; ok && at < rate; at += frameSize) {
      // The encoder may still hold a reference to the last frame's buffer, so it must not be
      // overwritten in place.
      ok = av_frame_make_writable(frame) >= 0;
      for (int i = 0; ok && i < AV_NUM_DATA_POINTERS && frame->buf[i] != nullptr; ++i)
        std::fill(frame->buf[i]->data, frame->buf[i]->data + frame->buf[i]->size, 0);
      frame->pts = at;
      ok = ok && avcodec_send_frame(c, frame) >= 0;
      drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    // With four packets the middle one is index 2: two lead in, and the one repeated is not the
    // last.
    ok = ok && packets.size() >= 4;
    if (!ok && why.empty()) why = std::string("the ") + encoderName + " encoder made too little";
  }
  if (ok) {
    stream->time_base = c->time_base;
    ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    if (!ok) why = "cannot write " + path;
  }
  if (ok) {
    const AVPacket* middle = packets[packets.size() / 2];
    const int64_t step = middle->duration > 0 ? middle->duration : (c->frame_size > 0 ? c->frame_size : 1024);
    // Counted in samples: an hour at 8000 Hz is 28,800,000, which steps of 1024 reach in 28,125
    // packets.
    const auto total = static_cast<int64_t>(seconds * rate);
    int64_t pts = 0;
    for (size_t i = 0; ok && pts < total; ++i) {
      AVPacket* copy = av_packet_clone(i < packets.size() / 2 ? packets[i] : middle);
      copy->stream_index = stream->index;
      // A clone carries its original's timestamps, so they are replaced by a running count that
      // keeps time moving forward.
      copy->pts = copy->dts = pts;
      copy->duration = step;
      av_packet_rescale_ts(copy, c->time_base, stream->time_base);
      ok = av_write_frame(out, copy) >= 0;
      av_packet_free(&copy);
      pts += step;
    }
    ok = ok && av_write_trailer(out) >= 0;
    if (!ok) why = "cannot write " + path;
  }
  for (AVPacket* p : packets) av_packet_free(&p);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (out != nullptr && out->pb != nullptr) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace

std::string NoteStormMidi(uint32_t tempo, int rounds, int gapTicks) {
  // The explicit length keeps the leading zero byte, a delta time, which would otherwise end the
  // literal.
  std::string track("\x00\xff\x51\x03", 4);
  for (int shift = 16; shift >= 0; shift -= 8) track += static_cast<char>((tempo >> shift) & 0xFF);
  for (int round = 0; round < rounds; ++round)
    for (int channel = 0; channel < 16; ++channel)
      for (int note = 0; note < 128; ++note) {
        // Only the first note of a later round waits; the rest share its tick. The gap is a
        // one-byte delta time, so it must be 0 to 127.
        track += static_cast<char>(round > 0 && channel == 0 && note == 0 ? gapTicks : 0);
        track += static_cast<char>(0x90 | channel);
        track += static_cast<char>(note);
        track += static_cast<char>(127);
      }
  track += static_cast<char>(gapTicks);
  track += std::string("\xff\x2f\x00", 3);
  std::string s("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk", 18);
  // Two rounds make 7 + 2 x 8192 + 4 = 16,395 bytes: four for each note, with the tempo before and
  // the end of track after.
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((track.size() >> shift) & 0xFF);
  return s + track;
}

bool WriteLongSilence(const std::string& path, LongSoundKind kind, double seconds, std::string& why) {
  switch (kind) {
    case LongSoundKind::Wav: return WriteWav(path, seconds, why);
    case LongSoundKind::Mp3: return WriteMp3(path, seconds, why);
    case LongSoundKind::Ogg:
      return WriteRepeated(path, "libvorbis", "ogg", 8000, 16000, seconds, why) ||
             WriteRepeated(path, "vorbis", "ogg", 8000, 16000, seconds, why);
    // The encoder's lowest rate.
    case LongSoundKind::Wma: return WriteRepeated(path, "wmav2", "asf", 22050, 24000, seconds, why);
  }
  // Only a value outside the enum gets here; `why` stays as it was.
  return false;
}

}  // namespace testsupport
