/*
 * Makes sound files and measures them. WriteTone() finds an encoder and a muxer through CodecOf(),
 * fills frames with sines by way of Store() and passes them through libavcodec to libavformat;
 * FileLevels() goes the other way and reduces what it decodes to one level per channel. The rest
 * works on bytes in memory: a PNG compressed with zlib can go into a tag as its cover, and
 * ChangePages() walks an Ogg file, lets its caller alter each page and renews the checksum.
 */
#include "support/tone_sounds.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

struct Codec {
  const char* name;
  const char* encoders[2];  // the first this libavcodec has is used
  const char* muxer;
  const char* extension;
};

Codec CodecOf(ToneCodec codec) {
  switch (codec) {
    case ToneCodec::PcmU8: return {"u8", {"pcm_u8", nullptr}, "wav", ".wav"};
    case ToneCodec::PcmS16: return {"s16", {"pcm_s16le", nullptr}, "wav", ".wav"};
    case ToneCodec::PcmS24: return {"s24", {"pcm_s24le", nullptr}, "wav", ".wav"};
    case ToneCodec::PcmFloat: return {"float", {"pcm_f32le", nullptr}, "wav", ".wav"};
    case ToneCodec::Alaw: return {"alaw", {"pcm_alaw", nullptr}, "wav", ".wav"};
    case ToneCodec::Mulaw: return {"mulaw", {"pcm_mulaw", nullptr}, "wav", ".wav"};
    case ToneCodec::ImaAdpcm: return {"ima-adpcm", {"adpcm_ima_wav", nullptr}, "wav", ".wav"};
    case ToneCodec::MsAdpcm: return {"ms-adpcm", {"adpcm_ms", nullptr}, "wav", ".wav"};
    case ToneCodec::Vorbis: return {"vorbis", {"libvorbis", "vorbis"}, "ogg", ".ogg"};
    case ToneCodec::Opus: return {"opus", {"libopus", "opus"}, "ogg", ".ogg"};
    case ToneCodec::Mp3: return {"mp3", {"libmp3lame", nullptr}, "mp3", ".mp3"};
    case ToneCodec::Wma: return {"wma", {"wmav2", nullptr}, "asf", ".wma"};
  }
  return {"", {nullptr, nullptr}, "", ""};
}

// Sample `v` (full scale 1) stored as `format` at `index` of `plane`.
void Store(AVSampleFormat format, uint8_t* plane, int index, double v) {
  // Planar formats are folded into their packed twins, so the caller chooses plane and index. In 8
  // bits silence is 128 and full scale runs from 1 to 255; `v` must lie within -1 to 1 to fit. A
  // format not listed stores nothing.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: plane[index] = static_cast<uint8_t>(std::lrint(128 + v * 127)); break;
    case AV_SAMPLE_FMT_S16:
      reinterpret_cast<int16_t*>(plane)[index] = static_cast<int16_t>(std::lrint(v * 32767));
      break;
    case AV_SAMPLE_FMT_S32:
      reinterpret_cast<int32_t*>(plane)[index] = static_cast<int32_t>(std::lrint(v * 2147483647.0));
      break;
    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(plane)[index] = static_cast<float>(v); break;
    case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(plane)[index] = v; break;
    default: break;
  }
}

// Swaps the four bytes, so on a little-endian machine Bytes32() lays the number out big-endian: 13
// becomes 0x0D000000 and is stored as 00 00 00 0D.
uint32_t Be(uint32_t v) { return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24); }
std::string Bytes32(uint32_t bigEndian) { return std::string(reinterpret_cast<const char*>(&bigEndian), 4); }

std::string PngChunk(const char* type, const std::string& data) {
  std::string chunk = Bytes32(Be(static_cast<uint32_t>(data.size()))) + type + data;
  // PNG's checksum covers the type and the data but not the length, hence the 4 bytes skipped.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  return chunk + Bytes32(Be(static_cast<uint32_t>(crc)));
}

// A grey PNG of side x side black pixels.
std::string BlackPng(int side) {
  std::string ihdr = Bytes32(Be(static_cast<uint32_t>(side))) + Bytes32(Be(static_cast<uint32_t>(side)));
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
  z_stream z{};
  deflateInit(&z, 9);
  // One row serves for the whole picture, so memory stays small: side 16000 feeds 16001 bytes
  // 16000 times, about 256 MB that are never held together. The extra round after the last row
  // brings no input and finishes the stream.
  const std::vector<Bytef> row(static_cast<size_t>(side) + 1, 0);  // filter byte, then the pixels
  std::string idat;
  std::vector<Bytef> out(1 << 16);
  for (int y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0 || (last && z.avail_in != 0));
  }
  deflateEnd(&z);
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) + PngChunk("IEND", "");
}

// Ogg's CRC takes the highest bit first and starts from 0 with no final inversion, so zlib's
// crc32(), which works in the opposite bit order, cannot stand in for it.
constexpr uint32_t OggCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t{p[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace

const char* ToneCodecName(ToneCodec codec) { return CodecOf(codec).name; }
const char* ToneExtension(ToneCodec codec) { return CodecOf(codec).extension; }

int64_t WriteTone(const std::string& path, const ToneSpec& spec, std::string& why) {
  // The encoders' remarks would go to the terminal.
  av_log_set_level(AV_LOG_QUIET);
  const Codec facts = CodecOf(spec.codec);
  const AVCodec* encoder = nullptr;
  for (const char* name : facts.encoders)
    if (encoder == nullptr && name != nullptr) encoder = avcodec_find_encoder_by_name(name);
  if (encoder == nullptr) {
    why = std::string("no ") + facts.name + " encoder in this libavcodec";
    return -1;
  }
  AVCodecContext* c = avcodec_alloc_context3(encoder);
  AVFormatContext* out = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // From here on nothing returns early: `ok` turns false and the later steps are skipped, so the
  // cleanup at the end runs in every case.
  bool ok = c != nullptr && frame != nullptr && packet != nullptr &&
            avformat_alloc_output_context2(&out, nullptr, facts.muxer, path.c_str()) >= 0;
  AVStream* stream = ok ? avformat_new_stream(out, nullptr) : nullptr;
  ok = ok && stream != nullptr;
  if (ok) {
    c->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = spec.rate;
    av_channel_layout_default(&c->ch_layout, spec.channels);
    if (spec.codec == ToneCodec::Wma) c->bit_rate = 64000 * spec.channels;
    // Time is counted in sample frames, which is why a frame's pts below is simply the index of
    // its first sample.
    c->time_base = AVRational{1, spec.rate};
    // FFmpeg's own Vorbis and Opus encoders are marked experimental and refuse to open without
    // this.
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Some containers want the codec's setup data in their own header. The encoder must know
    // before avcodec_open2(), which prepares that data.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    if (!ok) why = std::string("cannot start the ") + facts.name + " encoder";
  }
  if (ok) {
    stream->time_base = c->time_base;
    if (spec.commentBytes > 0)
      av_dict_set(&stream->metadata, "COMMENT", std::string(spec.commentBytes, 'c').c_str(), 0);
    ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    if (!ok) why = "cannot write " + path;
  }
  // Receiving fails when the encoder needs more input or has finished, which ends the loop. Times
  // are converted because avformat_write_header() may have chosen another time base for the
  // stream.
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) >= 0) {
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) ok = false;
    }
  };
  // Codecs that take only whole frames get the last one filled with silence.
  const bool wholeFrames =
      c != nullptr && c->frame_size > 0 &&
      (encoder->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) == 0;
  const int frameSize = c != nullptr && c->frame_size > 0 ? c->frame_size : 1024;
  int64_t held = spec.frames;
  // Rounds up to whole frames: 1000 samples with a frame size of 300 give 1299 / 300 = 4 frames,
  // so 1200 are held.
  if (ok && wholeFrames) held = (spec.frames + frameSize - 1) / frameSize * frameSize;
  const bool planar = ok && av_sample_fmt_is_planar(c->sample_fmt) != 0;
  for (int64_t at = 0; ok && at < held; at += frameSize) {
    const int n = static_cast<int>(std::min<int64_t>(frameSize, held - at));
    // The encoder may still hold a reference to the last buffer, so each round drops this one and
    // asks for a new one. Format, sample count and layout must be set before
    // av_frame_get_buffer(), which sizes the buffer from them.
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = c->sample_fmt;
    frame->sample_rate = spec.rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int i = 0; ok && i < n; ++i) {
      for (int ch = 0; ch < spec.channels; ++ch) {
        const int64_t t = at + i;
        const double v = t < spec.frames
                             ? spec.peaks[static_cast<size_t>(ch)] *
                                   std::sin(2 * M_PI * spec.hz * (ch + 1) * static_cast<double>(t) / spec.rate)
                             : 0.0;
        Store(c->sample_fmt, frame->data[planar ? ch : 0], planar ? i : i * spec.channels + ch, v);
      }
    }
    frame->pts = at;
    ok = ok && avcodec_send_frame(c, frame) >= 0;
    drain();
  }
  if (ok) {
    // A null frame says that no more is coming, so the encoder gives out the packets it held back;
    // they must be written before the trailer.
    avcodec_send_frame(c, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
  }
  if (!ok && why.empty()) why = "cannot write " + path;
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (out != nullptr && out->pb != nullptr) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok ? held : -1;
}

bool FileLevels(const std::string& path, std::array<double, 2>& levels, int& channels, std::string& why) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    why = "cannot read " + path;
    return false;
  }
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  AVCodecContext* c = stream >= 0 && decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = c != nullptr && packet != nullptr && frame != nullptr &&
            avcodec_parameters_to_context(c, format->streams[stream]->codecpar) >= 0 &&
            avcodec_open2(c, decoder, nullptr) >= 0;
  std::vector<std::vector<double>> samples;
  auto receive = [&] {
    while (avcodec_receive_frame(c, frame) >= 0) {
      const auto fmt = static_cast<AVSampleFormat>(frame->format);
      const int n = frame->ch_layout.nb_channels;
      const bool planar = av_sample_fmt_is_planar(fmt) != 0;
      samples.resize(static_cast<size_t>(std::max<int>(n, static_cast<int>(samples.size()))));
      for (int ch = 0; ch < n; ++ch) {
        const uint8_t* plane = frame->extended_data[planar ? ch : 0];
        for (int i = 0; i < frame->nb_samples; ++i) {
          const int at = planar ? i : i * n + ch;
          double v = 0;
          switch (av_get_packed_sample_fmt(fmt)) {
            // Integers are divided by half their range, so the lowest value gives exactly -1: in 8
            // bits 0 is -1 and 192 is 0.5.
            case AV_SAMPLE_FMT_U8: v = (plane[at] - 128) / 128.0; break;
            case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(plane)[at] / 32768.0; break;
            case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(plane)[at] / 2147483648.0; break;
            case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(plane)[at]; break;
            case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double*>(plane)[at]; break;
            default: break;
          }
          samples[static_cast<size_t>(ch)].push_back(v);
        }
      }
      av_frame_unref(frame);
    }
  };
  while (ok && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(c, packet) >= 0) receive();
    av_packet_unref(packet);
  }
  if (ok) {
    avcodec_send_packet(c, nullptr);
    receive();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  avformat_close_input(&format);
  // `levels` has room for two channels, so a file with more is refused.
  ok = ok && !samples.empty() && samples.size() <= 2 && !samples[0].empty();
  if (!ok) {
    why = "cannot decode " + path;
    return false;
  }
  channels = static_cast<int>(samples.size());
  levels = {0, 0};
  for (size_t ch = 0; ch < samples.size(); ++ch) {
    const std::vector<double>& s = samples[ch];
    double sum = 0;
    // Leaves out a fifth at each end, where an encoder's delay and padding would lower the level:
    // 1000 samples give 200 up to 800. A sine with peak 0.5 comes out at 0.5 / sqrt(2) * 32767,
    // about 11585. The max() below avoids dividing by zero when a single sample leaves the range
    // empty.
    const size_t from = s.size() / 5, to = s.size() * 4 / 5;
    for (size_t i = from; i < to; ++i) sum += s[i] * s[i];
    levels[ch] = std::sqrt(sum / static_cast<double>(std::max<size_t>(to - from, 1))) * 32767;
  }
  return true;
}

std::string Id3TagWithCover(int side) { return Id3Tag(BlackPng(side)); }

std::string ApeTag(const std::string& picture) {
  const auto le32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string value = std::string("cover.jpg\0", 10) + picture;
  const std::string item =
      le32(static_cast<uint32_t>(value.size())) + le32(2) + std::string("Cover Art (Front)\0", 18) + value;
  // The size counts the item and the 32-byte footer but not the header. With a 100-byte picture
  // the value is 110 bytes, the item 136 and the size 168, while the whole tag takes 200.
  const auto size = static_cast<uint32_t>(item.size() + 32);
  const auto frame = [&](uint32_t flags) {
    return "APETAGEX" + le32(2000) + le32(size) + le32(1) + le32(flags) + std::string(8, '\0');
  };
  // Header and footer differ only in their flags: bit 31 says that the tag has a header, and bit
  // 29 marks the header itself.
  return frame(0xA0000000) + item + frame(0x80000000);
}

std::string Id3Tag(const std::string& cover) {
  const std::string picture = std::string("\0image/png\0\x03\0", 13) + cover;
  std::string frame = "APIC" + Bytes32(Be(static_cast<uint32_t>(picture.size()))) + std::string(2, '\0') + picture;
  // The tag's size in 7-bit bytes.
  const auto size = static_cast<uint32_t>(frame.size());
  std::string tag = std::string("ID3\x03\x00\x00", 6);
  // The highest bits go first: 1000 = 7 * 128 + 104 gives 00 00 07 68. The tag's own 10-byte
  // header is not counted, and four such bytes hold sizes below 2^28. The frame's size above is
  // plain 32-bit big-endian, as version 2.3 has it.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + frame;
}

namespace {

// Calls `change(page, bytes)` for each whole page of the Ogg file, then
// gives the page the checksum of what it holds.
template <typename Change>
std::string ChangePages(std::string bytes, const Change& change) {
  // A page starts with 27 fixed bytes. The walk stops at the first thing that is not a whole page,
  // and the bytes from there on are returned as they were.
  for (size_t at = 0; at + 27 <= bytes.size();) {
    auto* page = reinterpret_cast<uint8_t*>(bytes.data() + at);
    if (std::memcmp(page, "OggS", 4) != 0) break;
    const size_t segments = page[26];
    size_t body = 0;
    // The segment table gives the body's length: segments of 255 and 10 make 265, and the page 27
    // + 2 + 265 = 294 bytes.
    for (size_t i = 0; i < segments; ++i) body += page[27 + i];
    const size_t pageBytes = 27 + segments + body;
    if (at + pageBytes > bytes.size()) break;
    // `change` must leave the segment table alone, since pageBytes has already been worked out
    // from it.
    change(page, pageBytes);
    // The checksum is defined over the page with its own field at zero, so the old one has to be
    // cleared first.
    std::memset(page + 22, 0, 4);
    const uint32_t crc = OggCrc(page, pageBytes);
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += pageBytes;
  }
  return bytes;
}

}  // namespace

std::string WithVorbisRate(std::string bytes, uint32_t rate) {
  return ChangePages(std::move(bytes), [rate](uint8_t* page, size_t) {
    const size_t segments = page[26];
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += page[27 + i];
    uint8_t* data = page + 27 + segments;
    // Vorbis's first header is 30 bytes long: 7 of marker, 4 of version, 1 for the channel count,
    // then the rate at offset 12, lowest byte first. Pages that do not begin with it keep their
    // content.
    if (body >= 30 && std::memcmp(data, "\x01vorbis", 7) == 0)
      for (int i = 0; i < 4; ++i) data[12 + i] = static_cast<uint8_t>(rate >> (8 * i));
  });
}

std::string ChainedOgg(const std::string& link, int links) {
  std::string chained;
  for (int n = 0; n < links; ++n) {
    // Each round starts from the unchanged `link` and gives all its pages one serial number, so
    // `link` should hold a single logical stream. With `links` at 0 or less the result is empty.
    chained += ChangePages(link, [n](uint8_t* page, size_t) {
      const uint32_t serial = 0x4B470000u + static_cast<uint32_t>(n);
      for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
    });
  }
  return chained;
}

}  // namespace testsupport
