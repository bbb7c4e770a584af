// What ordinary effects sound like once loaded, to compare two builds.
// `effect_levels make <folder>` writes a short tone in every format, kind,
// channel count and common rate the client plays effects in (a build with
// support/tone_sounds.h only), each named for what it is, with the frames
// it holds after the last underscore ("s16_2_22050_13563.wav").
// Among them, the same tones with the tags and texts editors put around
// them: a cover in front of an MP3 file, APE and ID3 version 1 tags behind
// it, two MP3 files joined; texts, cue points and labels in a WAV file.
// `effect_levels <file>...` loads each file as an effect on the mixer (SDL's
// silent driver, 44100 Hz) the way the client does and prints one line a
// file: the frames the effect plays, the level (root mean square, full
// scale 32767) of each output channel over its middle three fifths and a
// digest of every sample, or why it was refused. `effect_levels --music <file>...` plays each file once as
// a title instead, on SDL's driver that writes the output to a file, and
// measures what was played from its first sound to its last. It uses only
// calls that older builds have too, so the same tool reads old and new
// builds (run it through effect_levels.py).
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound_device.h"
#if __has_include("support/tone_sounds.h")
#include "support/tone_sounds.h"
#define KAVREN_TONES 1
#endif

namespace {

#ifdef KAVREN_TONES
std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le32(static_cast<uint32_t>(body.size())) + body + std::string(body.size() % 2, '\0');
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The tone at `tone` with tags and texts around it, written beside it as
// `stem` with the frames it holds (`frames`) after the last underscore:
// a WAV file with texts, cue points and labels after its format; an MP3
// file with a cover in front and APE and ID3 version 1 tags behind, and
// the tone joined to itself.
void WriteTagged(const std::filesystem::path& tone, const std::string& stem, int64_t frames) {
  const std::filesystem::path folder = tone.parent_path();
  const std::string bytes = ReadAll(tone);
  const auto put = [&](const std::string& name, const std::string& content) {
    std::ofstream(folder / name, std::ios::binary) << content;
  };
  if (tone.extension() == ".wav") {
    // After the format chunk, which follows the RIFF header.
    const std::size_t afterFormat = 12 + 8 + (bytes[16] & 0xFF) + ((bytes[17] & 0xFF) << 8);
    const std::string texts =
        Chunk("LIST", "INFO" + Chunk("INAM", std::string("Titre\0", 6)) + Chunk("IART", std::string("Moi\0", 4))) +
        Chunk("cue ", Le32(1) + Le32(1) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(100)) +
        Chunk("LIST", "adtl" + Chunk("labl", Le32(1) + std::string("Refrain\0", 8)));
    const std::string chunks = bytes.substr(12, afterFormat - 12) + texts + bytes.substr(afterFormat);
    put("texts" + stem + "_" + std::to_string(frames) + ".wav",
        "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks);
  } else if (tone.extension() == ".mp3") {
    put("tagged" + stem + "_" + std::to_string(frames) + ".mp3", testsupport::Id3TagWithCover(300) + bytes +
                                                                     testsupport::ApeTag(std::string(3000, 'c')) +
                                                                     "TAG" + std::string(125, ' '));
    put("joined" + stem + "_" + std::to_string(2 * frames) + ".mp3", bytes + bytes);
  }
}

int MakeFiles(const std::filesystem::path& folder) {
  using testsupport::ToneCodec;
  std::filesystem::create_directories(folder);
  const ToneCodec codecs[] = {ToneCodec::PcmU8,  ToneCodec::PcmS16, ToneCodec::PcmS24,   ToneCodec::PcmFloat,
                              ToneCodec::Alaw,   ToneCodec::Mulaw,  ToneCodec::ImaAdpcm, ToneCodec::MsAdpcm,
                              ToneCodec::Vorbis, ToneCodec::Mp3,    ToneCodec::Wma,      ToneCodec::Opus};
  for (const ToneCodec codec : codecs) {
    for (const int rate : {8000, 11025, 22050, 44100, 48000}) {
      // Opus is always coded at 48 kHz.
      if (codec == ToneCodec::Opus && rate != 48000) continue;
      for (const int channels : {1, 2}) {
        const testsupport::ToneSpec tone{codec, rate, channels, rate * 3 / 5 + 333};
        const std::string stem = std::string(testsupport::ToneCodecName(codec)) + "_" + std::to_string(channels) + "_" +
                                 std::to_string(rate);
        const std::filesystem::path scratch = folder / ("scratch" + std::string(testsupport::ToneExtension(codec)));
        std::string why;
        const int64_t held = testsupport::WriteTone(scratch.string(), tone, why);
        if (held < 0) {
          std::fprintf(stderr, "cannot write %s: %s\n", stem.c_str(), why.c_str());
          return 1;
        }
        if (codec == ToneCodec::PcmS16 || codec == ToneCodec::Mp3) WriteTagged(scratch, stem, held);
        std::filesystem::rename(scratch,
                                folder / (stem + "_" + std::to_string(held) + testsupport::ToneExtension(codec)));
      }
    }
  }
  return 0;
}
#endif

// The line of one file: `frames` frames of `channels` interleaved samples.
// The digest (FNV-1a, 64 bits) is of every sample, so two builds that play
// the same samples print the same one.
void PrintLevels(const std::string& name, const int16_t* samples, size_t frames, int channels) {
  std::printf("%s frames %zu levels", name.c_str(), frames);
  for (int c = 0; c < channels; ++c) {
    double sum = 0;
    const size_t from = frames / 5, to = frames * 4 / 5;
    for (size_t f = from; f < to; ++f) sum += std::pow(samples[f * static_cast<size_t>(channels) + c], 2);
    std::printf(" %.1f", to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0);
  }
  uint64_t digest = 0xcbf29ce484222325u;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
  for (size_t i = 0; i < frames * static_cast<size_t>(channels) * 2; ++i) digest = (digest ^ bytes[i]) * 0x100000001b3u;
  std::printf(" digest %016llx\n", static_cast<unsigned long long>(digest));
}

// Plays the file once as a title on the output that writes to `output`,
// and measures what the output played from its first sound to its last.
void MeasureTitle(const std::string& path, const std::string& output) {
  const std::string name = std::filesystem::path(path).filename().string();
  const auto device = platform::detail::MakeMixerDevice();
  std::string why;
  if (!device->Start(44100, 32, why)) {
    std::printf("%s refused: the mixer does not start: %s\n", name.c_str(), why.c_str());
    return;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  void* music = device->LoadMusic(path, why);
  if (music == nullptr || !device->PlayMusic(music, false, 255, why)) {
    std::printf("%s refused: %s\n", name.c_str(), why.c_str());
  } else {
    for (int i = 0; i < 60000 && device->MusicPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (music != nullptr) device->FreeMusic(music);
  device->Stop();
  if (music == nullptr || format != AUDIO_S16SYS) return;
  std::ifstream in(output, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  const size_t all = samples.size() / static_cast<size_t>(channels);
  size_t first = all, last = 0;
  for (size_t f = 0; f < all; ++f) {
    for (int c = 0; c < channels; ++c) {
      if (samples[f * static_cast<size_t>(channels) + c] == 0) continue;
      first = std::min(first, f);
      last = f;
    }
  }
  if (first > last) {
    std::printf("%s refused: nothing was heard\n", name.c_str());
    return;
  }
  PrintLevels(name, samples.data() + first * static_cast<size_t>(channels), last - first + 1, channels);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "make") {
#ifdef KAVREN_TONES
    return MakeFiles(argv[2]);
#else
    std::fprintf(stderr, "this build cannot write the files\n");
    return 2;
#endif
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s make <folder> | %s [--music] <file>...\n", argv[0], argv[0]);
    return 2;
  }
  if (std::string(argv[1]) == "--music") {
    char folder[] = "/tmp/kavren-title-levels-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string output = std::string(folder) + "/output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    // A millisecond a block instead of the block's own time: the titles
    // play many times faster than they last.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    for (int i = 2; i < argc; ++i) MeasureTitle(argv[i], output);
    std::filesystem::remove_all(folder);
    return 0;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto device = platform::detail::MakeMixerDevice();
  std::string error;
  if (!device->Start(44100, 32, error)) {
    std::fprintf(stderr, "the mixer does not start: %s\n", error.c_str());
    return 1;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  std::printf("output %d Hz, %d channels\n", rate, channels);
  for (int i = 1; i < argc; ++i) {
    const std::string name = std::filesystem::path(argv[i]).filename().string();
    std::string why;
    void* sample = device->LoadSample(argv[i], why);
    if (sample == nullptr) {
      std::printf("%s refused: %s\n", name.c_str(), why.c_str());
      continue;
    }
    // Every build's effect starts with the mixer's chunk.
    const auto* chunk = static_cast<const Mix_Chunk*>(sample);
    PrintLevels(name, reinterpret_cast<const int16_t*>(chunk->abuf), chunk->alen / 2 / static_cast<size_t>(channels),
                channels);
    device->FreeSample(sample);
  }
  device->Stop();
  return 0;
}
