// Sound through the recording output (what every client test uses) and
// through the real mixer on SDL's silent driver, with small sound files
// made by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bounded_work.h"
#include "platform/log.h"
#include "platform/log_limit.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/sound_device.h"
#include "platform/audio_decode.h"
#include "support/allocation_meter.h"
#include "support/long_sounds.h"
#include "support/tone_sounds.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

// A mono 16-bit WAV file with a 440 Hz tone.
std::string WavBytes(int milliseconds) {
  const uint32_t rate = 22050;
  const uint32_t frames = rate * static_cast<uint32_t>(milliseconds) / 1000;
  std::string data;
  for (uint32_t i = 0; i < frames; ++i)
    Put16(data, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  std::string s = "RIFF";
  Put32(s, static_cast<uint32_t>(36 + data.size()));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);  // PCM
  Put16(s, 1);  // mono
  Put32(s, rate);
  Put32(s, rate * 2);
  Put16(s, 2);
  Put16(s, 16);
  s += "data";
  Put32(s, static_cast<uint32_t>(data.size()));
  return s + data;
}

// A four-channel tracker module with one short sample and one note.
std::string ModBytes() {
  std::string s(20, '\0');
  s.replace(0, 4, "test");
  for (int i = 0; i < 31; ++i) {
    std::string header(30, '\0');
    if (i == 0) {
      header[22] = 0;
      header[23] = 32;  // 32 words
      header[25] = 64;  // volume
      header[29] = 1;   // repeat length 1 word: no loop
    }
    s += header;
  }
  s += static_cast<char>(1);  // one position
  s += static_cast<char>(127);
  s += std::string(128, '\0');  // order: pattern 0
  s += "M.K.";
  std::string pattern(1024, '\0');
  pattern[0] = 0x01;  // period 428, sample 1
  pattern[1] = static_cast<char>(0xAC);
  pattern[2] = 0x10;
  s += pattern;
  for (int i = 0; i < 64; ++i) s += static_cast<char>(i < 32 ? 60 : -60);
  return s;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavren-sound-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ClearSoundCallLog();
  }
  void TearDown() override {
    SoundShutdown();
    SetSoundOutput(SoundOutput::Auto);
    ClearSoundCallLog();
    fs::remove_all(dir_);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The bytes with `hole` zero bytes at `at` that take no room on the disk.
  std::string HoledFile(const std::string& name, const std::string& bytes, std::size_t at, uint64_t hole) {
    std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(at));
    out.seekp(static_cast<std::streamoff>(at + hole));
    out.write(bytes.data() + at, static_cast<std::streamsize>(bytes.size() - at));
    return path;
  }
  fs::path dir_;
};

// --- Recording output ------------------------------------------------------

TEST_F(SoundTest, RecordingOutputLogsTheClientsCallsWithFilesAndVolumes) {
  SetSoundOutput(SoundOutput::Recording);
  const std::string intro = File("intro.mp3", "not decoded by the recorder");
  const std::string theme = File("theme.mid", "x");
  const std::string sword = File("sword.wav", "x");
  ASSERT_TRUE(SoundInit(44100, 32));
  EXPECT_TRUE(SoundInit(44100, 32));  // again: no change
  EXPECT_NE(SoundStatus().find("recording"), std::string::npos);

  SoundHandle stream = OpenStream(intro, true);
  ASSERT_NE(stream, 0);
  SetStreamVolume(stream, 100);
  EXPECT_TRUE(PlayStream(stream));
  EXPECT_TRUE(MusicIsPlaying());
  StopStream(stream);
  EXPECT_FALSE(MusicIsPlaying());
  CloseStream(stream);

  SoundHandle song = LoadSong(theme);
  ASSERT_NE(song, 0);
  EXPECT_TRUE(PlaySong(song));
  SetSongVolume(song, 100);
  StopSong(song);
  FreeSong(song);

  SoundHandle sample = LoadSample(sword);
  ASSERT_NE(sample, 0);
  int channel = PlaySample(sample, 100);
  EXPECT_GE(channel, 0);
  SetChannelVolume(channel, 90);
  FreeSample(sample);

  struct Expect {
    std::string action, file;
    int volume;
    bool ok;
  };
  const std::vector<Expect> expected = {
      {"Init", "", -1, true},
      {"Init", "", -1, true},
      {"OpenStream", intro, -1, true},
      {"SetStreamVolume", intro, 100, true},
      {"PlayStream", intro, 100, true},
      {"StopStream", intro, -1, true},
      {"CloseStream", intro, -1, true},
      {"LoadSong", theme, -1, true},
      {"PlaySong", theme, 255, true},
      {"SetSongVolume", theme, 100, true},
      {"StopSong", theme, -1, true},
      {"FreeSong", theme, -1, true},
      {"LoadSample", sword, -1, true},
      {"PlaySample", sword, 100, true},
      {"SetChannelVolume", "", 90, true},
      {"FreeSample", sword, -1, true},
  };
  auto log = SoundCallLog();
  ASSERT_EQ(log.size(), expected.size());
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].action, expected[i].action);
    EXPECT_EQ(log[i].file, expected[i].file);
    EXPECT_EQ(log[i].volume, expected[i].volume);
    EXPECT_EQ(log[i].ok, expected[i].ok);
  }
  EXPECT_EQ(log[2].handle, stream);
  EXPECT_EQ(log[14].handle, channel);
}

TEST_F(SoundTest, FilesThatCannotBePlayedGiveAClearErrorAndNothingElse) {
  SetSoundOutput(SoundOutput::Recording);
  // Before the output is started nothing loads.
  EXPECT_EQ(LoadSample(File("early.wav", "x")), 0);
  EXPECT_NE(SoundError().find("not started"), std::string::npos);
  ASSERT_TRUE(SoundInit(44100, 32));

  struct Case {
    const char* name;
    std::string path;
    SoundHandle (*load)(const std::string&);
    const char* reason;
  } cases[] = {
      {"missing file", (dir_ / "absent.mp3").string(), [](const std::string& p) { return OpenStream(p, true); },
       "does not exist"},
      {"unknown format", File("old.flac", "x"), [](const std::string& p) { return OpenStream(p, true); },
       ".flac files are not supported"},
      {"no extension", File("noext", "x"), LoadSample, "extension"},
      {"a folder", dir_.string() + "/sub.wav", LoadSample, "does not exist"},
      {"stream format as a song", File("tune.ogg", "x"), LoadSong, "not played as a song"},
      {"module as a sample", File("click.mod", "x"), LoadSample, "not played as a sample"},
  };
  fs::create_directory(dir_ / "sub.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.load(c.path), 0);
    EXPECT_NE(SoundError().find(c.path), std::string::npos) << SoundError();
    EXPECT_NE(SoundError().find(c.reason), std::string::npos) << SoundError();
    EXPECT_FALSE(SoundCallLog().back().ok);
  }
  EXPECT_TRUE(SoundIsReady());
  // The platform accepts extensions in any case.
  EXPECT_NE(OpenStream(File("LOUD.MP3", "x"), true), 0);
  EXPECT_TRUE(SoundError().empty());
}

TEST_F(SoundTest, HandlesAreCheckedAndOneTitlePlaysAtATime) {
  SetSoundOutput(SoundOutput::Recording);
  ASSERT_TRUE(SoundInit(44100, 32));
  SoundHandle song = LoadSong(File("a.s3m", "x"));
  SoundHandle stream = OpenStream(File("b.ogg", "x"), true);
  ASSERT_NE(song, 0);
  ASSERT_NE(stream, 0);

  // Unknown handles, and handles of the other kind, do nothing.
  EXPECT_FALSE(PlaySong(12345));
  EXPECT_FALSE(PlaySong(stream));
  EXPECT_FALSE(PlayStream(song));
  EXPECT_EQ(PlaySample(song, 100), -1);

  EXPECT_TRUE(PlaySong(song));
  EXPECT_TRUE(PlayStream(stream));  // replaces the song
  StopSong(song);                   // not playing any more: the stream goes on
  EXPECT_TRUE(MusicIsPlaying());
  SetStreamVolume(stream, 300);
  EXPECT_EQ(SoundCallLog().back().volume, 255);
  SetStreamVolume(stream, -4);
  EXPECT_EQ(SoundCallLog().back().volume, 0);

  FreeSong(song);
  EXPECT_FALSE(PlaySong(song));
  SoundShutdown();
  EXPECT_FALSE(SoundIsReady());
  EXPECT_FALSE(PlayStream(stream));
  EXPECT_FALSE(MusicIsPlaying());
}

TEST_F(SoundTest, AutoFollowsTheHeadlessBackend) {
  // The tests run on the headless backend, so Auto records.
  ASSERT_TRUE(SoundInit(44100, 32));
  ASSERT_FALSE(SoundCallLog().empty());
  EXPECT_EQ(SoundCallLog().front().action, "Init");
}

// --- Mixer on the silent driver -----------------------------------------

class MixerTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetSoundOutput(SoundOutput::Mixer);
  }
};

TEST_F(MixerTest, PlaysSamplesAndStreamsAndRecordsNothing) {
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  EXPECT_NE(SoundStatus().find("dummy"), std::string::npos) << SoundStatus();
  EXPECT_TRUE(SoundCanPlay("x.WAV"));
  EXPECT_FALSE(SoundCanPlay("x.flac"));

  const std::string tone = File("tone.wav", WavBytes(2000));
  SoundHandle sample = LoadSample(tone);
  ASSERT_NE(sample, 0) << SoundError();
  int first = PlaySample(sample, 100);
  int second = PlaySample(sample, 100);
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
  EXPECT_NE(first, second);  // the first one still sounds
  SetChannelVolume(first, 50);
  // Freed while it plays: it finishes before its memory goes (the mixer
  // thread keeps reading it meanwhile).
  FreeSample(sample);
  EXPECT_EQ(PlaySample(sample, 100), -1);

  SoundHandle stream = OpenStream(File("music.wav", WavBytes(500)), true);
  ASSERT_NE(stream, 0) << SoundError();
  SetStreamVolume(stream, 100);
  EXPECT_TRUE(PlayStream(stream));
  EXPECT_TRUE(MusicIsPlaying());
  StopStream(stream);
  EXPECT_FALSE(MusicIsPlaying());
  CloseStream(stream);
  EXPECT_TRUE(SoundCallLog().empty());
}

TEST_F(MixerTest, AFreedSampleFinishesPlayingAndChannelsAreShared) {
  ASSERT_TRUE(SoundInit(44100, 2)) << SoundError();
  SoundHandle longOne = LoadSample(File("long.wav", WavBytes(3000)));
  SoundHandle other = LoadSample(File("other.wav", WavBytes(50)));
  ASSERT_NE(longOne, 0);
  ASSERT_NE(other, 0);
  EXPECT_GE(PlaySample(longOne, 100), 0);
  EXPECT_GE(PlaySample(longOne, 100), 0);
  FreeSample(longOne);
  // Both channels still sound the freed sample: none is free for another.
  EXPECT_EQ(PlaySample(other, 100), -1);
  SoundShutdown();  // releases the retired sample with everything else
  EXPECT_FALSE(SoundIsReady());
}

TEST_F(MixerTest, ModulesPlayAsSongs) {
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  if (!SoundCanPlay("x.mod")) GTEST_SKIP() << SoundStatus();
  SoundHandle song = LoadSong(File("village.mod", ModBytes()));
  ASSERT_NE(song, 0) << SoundError();
  SetSongVolume(song, 100);
  EXPECT_TRUE(PlaySong(song));
  EXPECT_TRUE(MusicIsPlaying());
  FreeSong(song);
  EXPECT_FALSE(MusicIsPlaying());
}

TEST_F(MixerTest, DamagedOrUnplayableFilesAreReportedNotFatal) {
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  const std::string cases[] = {
      File("broken.ogg", std::string(4000, '\x5A')),
      File("broken.wav", "RIFF\x10\0\0\0WAVEjunk"),
      File("song.wma", WavBytes(100)),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OpenStream(path, true), 0);
    EXPECT_NE(SoundError().find(path), std::string::npos) << SoundError();
  }
  // MIDI needs instrument data this machine may not have: then the load
  // fails with a reason instead of playing.
  SoundHandle midi =
      LoadSong(File("theme.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) +
                                     std::string("MTrk\0\0\0\x0C\0\x90\x3C\x40\x60\x80\x3C\x40\0\xFF\x2F\0", 20)));
  if (midi == 0) {
    EXPECT_NE(SoundError().find("theme.mid"), std::string::npos);
  }
  EXPECT_TRUE(SoundIsReady());
  SoundHandle ok = LoadSample(File("fine.wav", WavBytes(50)));
  EXPECT_NE(ok, 0);
  // Damaged effects are refused, and refusing them leaves nothing behind
  // (the leak checker looks at the end of the run).
  for (const std::string& bytes : {std::string("0&\x03"
                                               "0&\xf6",
                                               6),
                                   std::string(4000, '\x5A')}) {
    EXPECT_EQ(LoadSample(File("broken.ogg", bytes)), 0);
    EXPECT_NE(SoundError().find("broken.ogg"), std::string::npos) << SoundError();
  }
}

TEST_F(MixerTest, FallsBackToSilentOutputWhenTheDeviceCannotOpen) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  EXPECT_NE(SoundStatus().find("no audio device"), std::string::npos) << SoundStatus();
  SoundHandle sample = LoadSample(File("click.wav", WavBytes(50)));
  ASSERT_NE(sample, 0);
  EXPECT_GE(PlaySample(sample, 100), 0);
}

// --- What ordinary effects sound like -----------------------------------------

// Silent MPEG 2.5 layer III frames (8 kHz, 72 bytes each): a second of
// two channels, then a second of one.
std::string ChannelChangingMp3() {
  std::string s;
  for (const char mode : {'\x00', '\xC0'}) {
    std::string frame = std::string("\xFF\xE3\x18", 3) + mode + std::string(68, '\0');
    for (int i = 0; i < 14; ++i) s += frame;
  }
  return s;
}

// The bytes of a made-up tone (see support/tone_sounds.h), written through
// a file of the test's folder.
std::string ToneBytes(const fs::path& dir, const testsupport::ToneSpec& spec) {
  const std::string path = (dir / (std::string("tone") + testsupport::ToneExtension(spec.codec))).string();
  std::string why;
  if (testsupport::WriteTone(path, spec, why) < 0) {
    ADD_FAILURE() << why;
    return "";
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An effect decoded as the mixer plays it: 16-bit frames at 44100 Hz on two
// channels.
struct DecodedEffect {
  std::vector<int16_t> samples;
  size_t Frames() const { return samples.size() / 2; }
  // The root mean square of one channel over [from, to), full scale 32767
  // (0 where the effect ends before).
  double Level(int channel, size_t from, size_t to) const {
    to = std::min(to, Frames());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += std::pow(samples[2 * i + static_cast<size_t>(channel)], 2);
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
  }
};

detail::SoundContainer ContainerOf(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".ogg") return detail::SoundContainer::Ogg;
  if (ext == ".mp3") return detail::SoundContainer::Mp3;
  if (ext == ".wma") return detail::SoundContainer::Asf;
  return detail::SoundContainer::Wave;
}

bool DecodeEffect(const std::string& path, DecodedEffect& effect, std::string& error) {
  detail::DecodedSound sound;
  if (!detail::DecodeSound(path, ContainerOf(path), 44100, 2, sound, error, std::size_t{256} << 20)) return false;
  effect.samples.resize(sound.SampleBytes() / 2);
  std::memcpy(effect.samples.data(), sound.Samples(), sound.SampleBytes());
  return true;
}

// Checks the level of both output channels over [from, to) against the
// file's own (its codec's output at its own rate and channel count): a mono
// sound on both channels at its level, a stereo sound's channels each at its
// own. The file's level is the tone's, give or take what its codec loses.
void ExpectLevels(const DecodedEffect& effect, const testsupport::ToneSpec& tone, const std::string& file, size_t from,
                  size_t to) {
  std::array<double, 2> levels{};
  int channels = 0;
  std::string why;
  ASSERT_TRUE(testsupport::FileLevels(file, levels, channels, why)) << why;
  ASSERT_EQ(channels, tone.channels);
  for (int channel = 0; channel < 2; ++channel) {
    const size_t source = static_cast<size_t>(channels == 1 ? 0 : channel);
    const double tones = tone.peaks[source] * 32767 / std::sqrt(2.0);
    EXPECT_NEAR(levels[source], tones, tones * 0.08) << "the file's channel " << source;
    EXPECT_NEAR(effect.Level(channel, from, to), levels[source], levels[source] * 0.01)
        << "channel " << channel << " over frames " << from << " to " << to;
  }
}

// Made-up effects of every format, kind and channel count at the common
// rates, each decoded as the mixer plays it: as many frames as the file
// holds at its own rate (none for an encoder's delay, none for the padding
// of its last block, the resampler's tail all there), and each channel at
// the level it has in the file.
TEST_F(MixerTest, EffectsKeepTheirOwnLengthAndLevelInEveryFormat) {
  using testsupport::ToneCodec;
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  std::vector<testsupport::ToneSpec> tones;
  for (const ToneCodec codec :
       {ToneCodec::PcmU8, ToneCodec::PcmS16, ToneCodec::PcmS24, ToneCodec::PcmFloat, ToneCodec::Alaw, ToneCodec::Mulaw,
        ToneCodec::ImaAdpcm, ToneCodec::MsAdpcm, ToneCodec::Vorbis, ToneCodec::Mp3, ToneCodec::Wma})
    for (const int rate : {22050, 44100, 48000})
      for (const int channels : {1, 2}) tones.push_back({codec, rate, channels, rate * 3 / 5 + 333});
  // Opus is always coded at 48 kHz; the lowest rate a sound may have (with a
  // tone well below the highest it holds).
  for (const int channels : {1, 2}) tones.push_back({ToneCodec::Opus, 48000, channels, 29133});
  tones.push_back({ToneCodec::PcmS16, detail::kLowestSoundRate, 1, 933, {0.5, 0}, 110});
  for (const testsupport::ToneSpec& tone : tones) {
    const std::string name = std::string(testsupport::ToneCodecName(tone.codec)) + "-" + std::to_string(tone.rate) +
                             "-" + (tone.channels == 1 ? "mono" : "stereo") + testsupport::ToneExtension(tone.codec);
    SCOPED_TRACE(name);
    const std::string path = (dir_ / name).string();
    std::string why;
    const int64_t held = testsupport::WriteTone(path, tone, why);
    if (held < 0) {
      ADD_FAILURE() << why;
      continue;
    }
    DecodedEffect effect;
    ASSERT_TRUE(DecodeEffect(path, effect, why)) << why;
    const double expected = static_cast<double>(held) * 44100 / tone.rate;
    // The WMA decoder gives one codec frame (2,048 samples at most) less
    // than the file holds, as it always has.
    const double slack = tone.codec == ToneCodec::Wma ? 2048.0 * 44100 / tone.rate : 1.0;
    EXPECT_NEAR(static_cast<double>(effect.Frames()), expected, slack);
    ExpectLevels(effect, tone, path, effect.Frames() / 5, effect.Frames() * 4 / 5);
    // The mixer loads it the same way.
    const SoundHandle handle = LoadSample(path);
    EXPECT_NE(handle, 0) << SoundError();
    FreeSample(handle);
  }
}

// Ogg files of two links (what `cat a.ogg b.ogg` makes) that differ in rate,
// channels or codec, and MP3 frames that change their channels: every part
// plays, at its own length and level.
TEST_F(MixerTest, ChainedOggLinksAndMp3FramesThatChangePlayWhole) {
  using testsupport::ToneCodec;
  using testsupport::ToneSpec;
  struct Case {
    const char* name;
    ToneSpec first;
    ToneSpec second;
  };
  const Case cases[] = {
      {"vorbis-rate-and-channels.ogg", {ToneCodec::Vorbis, 22050, 1, 15450}, {ToneCodec::Vorbis, 44100, 2, 26460}},
      {"vorbis-channels.ogg", {ToneCodec::Vorbis, 44100, 2, 30870, {0.25, 0.5}}, {ToneCodec::Vorbis, 44100, 1, 26460}},
      {"opus-channels.ogg", {ToneCodec::Opus, 48000, 1, 33600}, {ToneCodec::Opus, 48000, 2, 28800}},
      {"vorbis-then-opus.ogg", {ToneCodec::Vorbis, 32000, 2, 22400}, {ToneCodec::Opus, 48000, 1, 28800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    int64_t held[2] = {};
    std::string parts[2];
    std::string bytes;
    for (int link = 0; link < 2; ++link) {
      const std::string& part = parts[link] = (dir_ / (c.name + std::to_string(link))).string();
      held[link] = testsupport::WriteTone(part, link == 0 ? c.first : c.second, why);
      ASSERT_GE(held[link], 0) << why;
      std::ifstream in(part, std::ios::binary);
      bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::string path = File(c.name, bytes);
    DecodedEffect effect;
    ASSERT_TRUE(DecodeEffect(path, effect, why)) << why;
    const double first = static_cast<double>(held[0]) * 44100 / c.first.rate;
    const double second = static_cast<double>(held[1]) * 44100 / c.second.rate;
    EXPECT_NEAR(static_cast<double>(effect.Frames()), first + second, 2.0);
    const auto at = [](double frames) { return static_cast<size_t>(frames); };
    ExpectLevels(effect, c.first, parts[0], at(first / 5), at(first * 4 / 5));
    ExpectLevels(effect, c.second, parts[1], at(first + second / 5), at(first + second * 4 / 5));
  }
  // Silent MPEG 2.5 frames at 8 kHz, 576 samples each: 14 of two channels,
  // then 14 of one.
  const std::string mp3 = File("stereo-then-mono.mp3", ChannelChangingMp3());
  DecodedEffect effect;
  std::string why;
  ASSERT_TRUE(DecodeEffect(mp3, effect, why)) << why;
  EXPECT_NEAR(static_cast<double>(effect.Frames()), 28 * 576 * 44100.0 / 8000, 2.0);
}

// Tags before and after an MP3 effect's frames hold no sound, whatever
// their kind and whatever they hold (here bytes that look like frames here
// and there): covers in an ID3 tag or an APE tag in front, in an APE tag or
// a Lyrics3 tag behind, an ID3 version 1 tag at the very end.
TEST_F(MixerTest, TagsAroundAnMp3EffectAreNotSound) {
  using testsupport::ToneCodec;
  const testsupport::ToneSpec tone{ToneCodec::Mp3, 44100, 2, 26793};
  const std::string mp3 = ToneBytes(dir_, tone);
  std::string noise(1 << 20, '\0');
  uint32_t seed = 12345;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  const std::string id3v1 = "TAG" + std::string(125, ' ');
  // Lyrics3 (version 2): its fields, then their size in six digits.
  const std::string fields = "LYRICSBEGININD00002" + std::string("11") + "LYR60000" + noise.substr(0, 60000);
  char size[7];
  std::snprintf(size, sizeof size, "%06zu", fields.size());
  const std::string lyrics = fields + size + "LYRICS200";
  const struct {
    const char* name;
    std::string front, back;
  } layouts[] = {
      {"cover in front, APE and version 1 behind", testsupport::Id3TagWithCover(64),
       testsupport::ApeTag(noise) + id3v1},
      {"APE in front", testsupport::ApeTag(noise), ""},
      {"Lyrics3 and version 1 behind", "", lyrics + id3v1},
  };
  const std::string plain = File("plain.mp3", mp3);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string path = File("tagged.mp3", layout.front + mp3 + layout.back);
    DecodedEffect effect;
    std::string why;
    ASSERT_TRUE(DecodeEffect(path, effect, why)) << why;
    EXPECT_NEAR(static_cast<double>(effect.Frames()), tone.frames, 1.0);
    ExpectLevels(effect, tone, plain, effect.Frames() / 5, effect.Frames() * 4 / 5);
  }
}

// An effect the output refused is not read again when it is named again
// (the server may name it many times a second), until its file changes, nor
// while the file is still in the moment it changed. Every change shows,
// also one that keeps the file's size and puts its modification time back.
TEST_F(MixerTest, ARefusedEffectIsNotReadAgainUntilItsFileChanges) {
  using testsupport::ToneCodec;
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  const std::string good = ToneBytes(dir_, {ToneCodec::Vorbis, 22050, 1, 11025});
  // The same file saying 1 Hz: refused, with the same size as the good one.
  const std::string bad = testsupport::WithVorbisRate(good, 1);
  ASSERT_EQ(bad.size(), good.size());
  const std::string path = (dir_ / "thunder.ogg").string();
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Written over in place (the same file), its modification time put back;
  // written again while the file system's clock has not moved on since the
  // last change, which no stamp could tell from it.
  const auto rewrite = [&](const std::string& bytes) {
    const int64_t before = StampDiskFile(path).StatusChangedNs;
    do {
      std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
      fs::last_write_time(path, hourAgo);
    } while (StampDiskFile(path).StatusChangedNs == before);
  };
  // Each read that refuses the file logs the refusal.
  const auto reads = [] { return LoggedProblems().size(); };
  // Whether a change is a moment ago: never, or always.
  struct Settle {
    const int64_t usual = FileSettleNs();
    ~Settle() { FileSettleNs() = usual; }
    void Never() { FileSettleNs() = 0; }
    void Always() { FileSettleNs() = int64_t{3600} * 1'000'000'000; }
  } settle;
  settle.Never();

  std::ofstream(path, std::ios::binary) << bad;
  fs::last_write_time(path, hourAgo);
  ClearLoggedProblems();
  EXPECT_EQ(LoadSample(path), 0);
  const std::string refusal = SoundError();
  EXPECT_NE(refusal.find("sample rate"), std::string::npos) << refusal;
  EXPECT_EQ(reads(), 1u);
  // Named again: refused without being read.
  EXPECT_EQ(LoadSample(path), 0);
  EXPECT_EQ(SoundError(), refusal);
  EXPECT_EQ(reads(), 1u);
  // Made good behind the client's back with its size and modification time
  // unchanged: read again, and it plays.
  rewrite(good);
  SoundHandle handle = LoadSample(path);
  EXPECT_NE(handle, 0) << SoundError();
  FreeSample(handle);

  // Refused in the moment it changed: the refusal holds while the file is
  // in that moment, and the file is read once more when it has settled.
  rewrite(bad);
  settle.Always();
  ClearLoggedProblems();
  EXPECT_EQ(LoadSample(path), 0);
  EXPECT_EQ(LoadSample(path), 0);
  EXPECT_EQ(reads(), 1u);
  settle.Never();
  EXPECT_EQ(LoadSample(path), 0);
  EXPECT_EQ(reads(), 2u);
  EXPECT_EQ(LoadSample(path), 0);
  EXPECT_EQ(SoundError(), refusal);
  EXPECT_EQ(reads(), 2u);

  // The output started again reads it again.
  SoundShutdown();
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  EXPECT_EQ(LoadSample(path), 0);
  EXPECT_EQ(reads(), 3u);
}

// --- Hostile files -------------------------------------------------------

// Processor time of the whole process (loads run on a worker thread), not
// wall time, so a busy machine passes; generous for a sanitizer build.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A WAV file of the given chunks after the RIFF header.
std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  Put32(s, static_cast<uint32_t>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}
std::string WavChunk(const char* id, const std::string& body, uint32_t declared = UINT32_MAX) {
  std::string s = id;
  Put32(s, declared == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declared);
  s += body;
  if (body.size() % 2 != 0) s += '\0';
  return s;
}
std::string Fmt(uint32_t rate, uint16_t channels = 1) {
  std::string f;
  Put16(f, 1);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * 2 * channels);
  Put16(f, static_cast<uint16_t>(2 * channels));
  Put16(f, 16);
  return f;
}
// A sampler chunk declaring `loops` loops and holding `held` of them.
std::string Smpl(uint32_t loops, uint32_t held) {
  std::string s(28, '\0');
  Put32(s, loops);
  Put32(s, 0);
  for (uint32_t i = 0; i < held; ++i) {
    std::string loop(8, '\0');
    Put32(loop, 0);
    Put32(loop, 100);
    Put32(loop, 0);
    Put32(loop, 0);
    s += loop;
  }
  return s;
}

std::string Hex(const char* hex) {
  std::string bytes;
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2)
    bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  return bytes;
}

std::string Le32(uint32_t v) {
  std::string s;
  Put32(s, v);
  return s;
}

// An ID3 tag (version 2.3) of the frames given.
std::string Id3Frames(const std::string& frames) {
  std::string tag("ID3\x03\0\0", 6);
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((frames.size() >> shift) & 0x7F);
  return tag + frames;
}

// A title frame whose header says it holds 256 MB, of which it holds 12.
std::string HugeTitleFrame() { return std::string("TIT2\x0F\xFF\xFF\xFF\0\0\0abcdefghijk", 22); }

TEST_F(MixerTest, HostileSoundFilesAreRefusedOrLoadWithinBounds) {
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  const std::string tone(4000, '\x10');
  using testsupport::ToneCodec;
  // A cover of 16000 x 16000 black pixels: a few hundred kilobytes in the
  // file, a quarter of a gigabyte and more once decoded.
  const std::string cover = testsupport::Id3TagWithCover(16000);
  // Tags of 36 MB: what a reader holds of them shows.
  const std::string bigTag = testsupport::Id3Tag(std::string(36 << 20, '\x55'));
  std::string manyChunks;
  for (int i = 0; i < 5000; ++i) manyChunks += WavChunk("junk", "");
  std::string listEntries = "INFO";
  for (int i = 0; i < 5000; ++i) listEntries += WavChunk("IXXX", "");
  // A million empty ID3 tags, one after another.
  std::string stackedTags;
  for (int i = 0; i < 1000000; ++i) stackedTags.append("ID3\x03\0\0\0\0\0\0", 10);
  const std::string mp3 = ToneBytes(dir_, {ToneCodec::Mp3, 44100, 2, 22050});
  const std::string vorbis = ToneBytes(dir_, {ToneCodec::Vorbis, 44100, 1, 22050});
  // Comments past the longest packet of sound put together (16 MiB).
  testsupport::ToneSpec commented{ToneCodec::Vorbis, 44100, 1, 22050};
  commented.commentBytes = std::size_t{17} << 20;
  const std::string vorbisComment = ToneBytes(dir_, commented);
  commented.codec = ToneCodec::Opus;
  commented.rate = 48000;
  const std::string opusComment = ToneBytes(dir_, commented);
  const std::string midi = Hex("4d546864000000060000000100604d54726b0000000c0670c3bf60803c4029ff2f00");
  // A hundred thousand empty ID3 tags between two files joined (1 MB).
  const std::string emptyTags = stackedTags.substr(0, 100000 * 10);
  // A list of texts whose one entry holds 100 MB (a hole of the file).
  const uint32_t entry = 100 << 20;
  const std::string fmt = WavChunk("fmt ", Fmt(22050));
  const std::string data = WavChunk("data", tone);
  const std::string longEntry = "LIST" + Le32(12 + entry) + "INFOICMT" + Le32(entry);
  const std::string longEntryHead =
      "RIFF" + Le32(static_cast<uint32_t>(4 + fmt.size() + longEntry.size() + entry + data.size())) + "WAVE" + fmt +
      longEntry;
  // A sampler chunk of 17 MiB, its header saying it has no loops.
  const uint32_t sampler = 17 << 20;
  const std::string bigSamplerHead = "RIFF" + Le32(static_cast<uint32_t>(4 + fmt.size() + 8 + sampler + data.size())) +
                                     "WAVE" + fmt + "smpl" + Le32(sampler);
  // A module of 65 MiB.
  const uint32_t module = 65 << 20;
  // A comment (where a cover picture goes) of 64 MiB in a Vorbis title, and
  // one of 1 MiB, the size of a real cover.
  commented = {ToneCodec::Vorbis, 44100, 1, 22050};
  commented.commentBytes = std::size_t{64} << 20;
  const std::string vorbisLongComment = ToneBytes(dir_, commented);
  commented.commentBytes = std::size_t{1} << 20;
  const std::string vorbisCover = ToneBytes(dir_, commented);
  // The end of a list of texts: a title with no zero byte after it.
  const std::string unended = WavChunk("LIST", "INFOINAM" + Le32(4) + "abcd");
  // Texts, cue points and their labels, as editors write them.
  const std::string texts = WavChunk("LIST", "INFO" + WavChunk("INAM", std::string("Titre\0", 6)) +
                                                 WavChunk("IART", std::string("Moi\0", 4))) +
                            WavChunk("cue ", Le32(1) + Le32(1) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(100)) +
                            WavChunk("LIST", "adtl" + WavChunk("labl", Le32(1) + std::string("Refrain\0", 8)));
  enum Use { Music, Song, Effect };
  struct Case {
    const char* name;
    std::string bytes;
    Use use;
    const char* refusal;                    // part of the error, or null when it loads
    int64_t mostBytes = int64_t{64} << 20;  // held at the peak
    // Zero bytes left as a hole of the file at `holeAt` (they take no room
    // on the disk): a large file in a moment.
    uint64_t hole = 0;
    std::size_t holeAt = 0;
  };
  const Case cases[] = {
      {"loops.wav", Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("smpl", Smpl(0x7FFFFFFF, 1)) + WavChunk("data", tone)),
       Music, "more loops"},
      {"one-loop.wav", Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("smpl", Smpl(1, 1)) + WavChunk("data", tone)),
       Music, nullptr},
      {"long-data.wav", Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("data", "\1\2\3\4", 0x7FFFFFF0)), Effect,
       "past the end"},
      {"long-data-music.wav", Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("data", "\1\2\3\4", 0xBFFFFFF0)), Music,
       "past the end"},
      {"long-format.wav", Riff(WavChunk("fmt ", Fmt(22050), 0xFFFFFFF0)), Effect, "past the end"},
      {"list.wav",
       Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("LIST", "INFOINAM\xF0\xFF\xFF\x7Fxx") + WavChunk("data", tone)),
       Music, "list entry"},
      {"no-rate.wav", Riff(WavChunk("fmt ", Fmt(0)) + WavChunk("data", tone)), Effect, "sample rate"},
      // 1 Hz: a few kilobytes would be hours at the output's rate. Refused
      // for its size, or for a rate no sound card plays where the size
      // would pass, before anything is decoded.
      {"slow.wav", Riff(WavChunk("fmt ", Fmt(1)) + WavChunk("data", tone)), Effect, "too long"},
      {"slow-small.wav", Riff(WavChunk("fmt ", Fmt(1)) + WavChunk("data", tone.substr(0, 2800))), Effect,
       "sample rate (1 Hz)"},
      {"slow.ogg", testsupport::WithVorbisRate(vorbis, 1), Effect, "sample rate (1 Hz)"},
      {"below-lowest.ogg", testsupport::WithVorbisRate(vorbis, 999), Effect, "sample rate (999 Hz)"},
      // A cover picture in front of the sound (MP3) or in a chunk beside it
      // (WAV) is never decoded, nor are tags held: the effect loads at the
      // cost of its sound.
      {"cover.mp3", cover + mp3, Effect, nullptr},
      {"cover.wav",
       Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("id3 ", cover) + WavChunk("data", tone) + WavChunk("id3 ", cover)),
       Effect, nullptr},
      {"tags.mp3", bigTag + bigTag + mp3, Effect, nullptr},
      {"tags.wav",
       Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("id3 ", bigTag) + WavChunk("data", tone) +
            WavChunk("ID3 ", bigTag)),
       Effect, nullptr},
      // Each chunk is a read of its own.
      {"chunks.wav", Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("data", tone) + manyChunks), Effect, "more chunks"},
      // A list's entries are chunks too, and a title is checked as an
      // effect is.
      {"list-entries.wav", Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("LIST", listEntries) + WavChunk("data", tone)),
       Music, "more chunks"},
      // Tags stacked in front of the sound, more than a tagger writes: the
      // file is refused rather than read a tag at a time, as an effect and
      // as a title, and an honest effect named a moment after plays.
      {"stacked-tags.mp3", stackedTags + mp3, Effect, "more tags"},
      {"stacked-tags-title.mp3", stackedTags + mp3, Music, "more tags"},
      {"after-tags.mp3", mp3, Effect, nullptr},
      // A comment header (where a cover picture goes) longer than any packet
      // of sound: passed over without being held, and the effect plays.
      {"comment.ogg", vorbisComment, Effect, nullptr, int64_t{4} << 20},
      {"comment-opus.ogg", opusComment, Effect, nullptr, int64_t{4} << 20},
      {"fine.wav", Riff(WavChunk("fmt ", Fmt(22050)) + WavChunk("data", tone)), Effect, nullptr},
      // The MIDI file that once held the mixer's thread for ever, by both of
      // the names a title may have.
      {"title.mid", midi, Song, "without a status"},
      {"title.s3m", midi, Song, "not an S3M module"},
      {"midi-as-effect.mp3", midi, Effect, "not an MP3"},
      {"ogg-as-wave.wav", "OggS" + std::string(100, '\0'), Music, "not a WAV"},
      // MP3 frames that change from two channels to one: the conversion is
      // set up again for the second kind, which has fewer planes.
      {"stereo-then-mono.mp3", ChannelChangingMp3(), Effect, nullptr},
      // Thousands of notes in no time: as the title loops, the synthesizer
      // would play them without end (the same notes every half second play:
      // see the synthesizer's warnings below).
      {"storm.mid", testsupport::NoteStormMidi(1, 40, 1), Song, "more events than it could play"},
      // Tags between an MP3 title's frames, which the mixer's reader would
      // step over one by one at every pass of the loop, warning for each:
      // refused, and an effect named a moment after plays. Two files joined,
      // a tag between them, play as they are.
      {"frames-and-tags.mp3", mp3 + emptyTags + mp3, Music, "between its frames"},
      {"after-frames-and-tags.mp3", mp3, Effect, nullptr},
      {"joined.mp3", mp3 + mp3, Music, nullptr},
      // A tag in front with a title frame that says it holds 256 MB, which
      // the mixer's tag reader would copy from its 1 KB buffer: the tag is
      // left out of what the reader is shown, in an MP3 title and in a WAV
      // title's ID3 chunk alike.
      {"title-frame.mp3", Id3Frames(HugeTitleFrame()) + mp3, Music, nullptr},
      {"title-frame.wav", Riff(fmt + WavChunk("id3 ", Id3Frames(HugeTitleFrame())) + data), Music, nullptr},
      // Tags around the sound as taggers write them: a cover in front, an
      // APE tag and an ID3 version 1 tag behind.
      {"tagged.mp3",
       testsupport::Id3TagWithCover(2000) + mp3 + testsupport::ApeTag(std::string(20000, 'c')) + "TAG" +
           std::string(125, ' '),
       Music, nullptr},
      // A list entry of 100 MB, which the mixer's reader and libavformat
      // would hold whole: passed over, as a title and as an effect.
      {"long-entry.wav", longEntryHead + data, Music, nullptr, int64_t{64} << 20, entry, longEntryHead.size()},
      {"long-entry-effect.wav", longEntryHead + data, Effect, nullptr, int64_t{64} << 20, entry, longEntryHead.size()},
      // A title's text that runs to its list's end with no zero byte after
      // it, which the mixer's reader would read on past the list.
      {"unended-text.wav", Riff(fmt + unended + data), Music, nullptr},
      {"texts.wav", Riff(fmt + texts + data), Music, nullptr},
      {"texts-effect.wav", Riff(fmt + texts + data), Effect, nullptr},
      // A sampler chunk the mixer's reader would hold whole.
      {"big-sampler.wav", bigSamplerHead + data, Music, "sampler chunk larger", int64_t{64} << 20, sampler,
       bigSamplerHead.size()},
      // A comment of 64 MiB, which the mixer's reader puts together and
      // copies: refused as a title; a cover's plays.
      {"long-comment.ogg", vorbisLongComment, Music, "packet larger", int64_t{16} << 20},
      {"cover-comment.ogg", vorbisCover, Music, nullptr},
      // More links than a title has, each a header the reader holds.
      {"links.ogg", testsupport::ChainedOgg(vorbis, 1100), Music, "more links"},
      {"few-links.ogg", testsupport::ChainedOgg(vorbis, 3), Music, nullptr},
      // A module the mixer's reader would hold whole, and again.
      {"huge.mod", "M.K." + std::string(16, '\0'), Song, "too large for a module", int64_t{64} << 20, module, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLoggedProblems();
    const std::string path = c.hole == 0 ? File(c.name, c.bytes) : HoledFile(c.name, c.bytes, c.holeAt, c.hole);
    SoundHandle handle = 0;
    const double start = ProcessCpuSeconds();
    const testsupport::AllocationFigures memory = testsupport::MeasureAllocations([&] {
      handle = c.use == Effect ? LoadSample(path) : c.use == Song ? LoadSong(path) : OpenStream(path, true);
      if (handle != 0 && c.use != Effect) {
        // Playing and stopping the title returns: nothing holds the mixer.
        EXPECT_TRUE(c.use == Song ? PlaySong(handle) : PlayStream(handle)) << SoundError();
        c.use == Song ? FreeSong(handle) : CloseStream(handle);
      }
      if (handle != 0 && c.use == Effect) FreeSample(handle);
    });
    const double cpu = ProcessCpuSeconds() - start;
    if (c.refusal == nullptr) {
      EXPECT_NE(handle, 0) << SoundError();
    } else {
      EXPECT_EQ(handle, 0);
      EXPECT_NE(SoundError().find(c.refusal), std::string::npos) << SoundError();
      EXPECT_NE(SoundError().find(c.name), std::string::npos) << SoundError();
      // The refusal is logged with the file and the reason.
      const std::vector<std::string> logged = LoggedProblems();
      EXPECT_FALSE(logged.empty());
      if (!logged.empty()) {
        EXPECT_NE(logged.back().find(c.name), std::string::npos) << logged.back();
      }
    }
    EXPECT_LT(cpu, 8.0);
    EXPECT_LT(memory.peakGrowth, c.mostBytes);
    RecordProperty(c.name, std::to_string(cpu) + " s, " + std::to_string(memory.peakGrowth) + " bytes");
  }
  EXPECT_TRUE(SoundIsReady());
}

// Effects that decode to hours of silence from a small file, in every format
// an effect may have. Refused at the bound on what they decode to, and when
// their budget runs out first, their decoding stops: the memory is given
// back before the refusal returns and the next sound loads at once. The
// limits are lowered so that each is reached in a moment.
TEST_F(MixerTest, EffectsThatDecodeToHoursAreRefusedAndTheirDecodingStops) {
  using testsupport::LongSoundKind;
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  const std::string fine = File("fine.wav", WavBytes(50));
  struct Case {
    const char* name;
    LongSoundKind kind;
    double seconds;
    const char* outOfTime;  // the refusal when the budget is the limit
  };
  const Case cases[] = {
      {"hours.ogg", LongSoundKind::Ogg, 3600, "did not end in time"},
      {"hours.mp3", LongSoundKind::Mp3, 3600, "did not end in time"},
      {"hours.wma", LongSoundKind::Wma, 3600, "did not end in time"},
      // A WAV file holds every sample it plays: an hour is refused for its
      // size before it is decoded, a quarter of an hour decodes within the
      // bound.
      {"hour.wav", LongSoundKind::Wav, 3600, "too long"},
      {"minutes.wav", LongSoundKind::Wav, 15 * 60, "did not end in time"},
  };
  detail::SoundLoadLimits& limits = detail::LoadLimits();
  const detail::SoundLoadLimits usual = limits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const std::string path = (dir_ / c.name).string();
    if (!testsupport::WriteLongSilence(path, c.kind, c.seconds, why)) {
      ADD_FAILURE() << why;
      continue;
    }
    // The budget ends it: a few milliseconds of processor time.
    limits = usual;
    limits.budget.cpu = std::chrono::milliseconds(20);
    limits.budget.wall = std::chrono::hours(1);
    SoundHandle handle = 0;
    const testsupport::AllocationFigures stopped = testsupport::MeasureAllocations([&] { handle = LoadSample(path); });
    EXPECT_EQ(handle, 0);
    EXPECT_NE(SoundError().find(c.outOfTime), std::string::npos) << SoundError();
    // Nothing of it runs on, and what it decoded is freed already.
    EXPECT_EQ(detail::AbandonedWorkers(), 0);
    EXPECT_LT(stopped.endGrowth, int64_t{1} << 20);
    limits = usual;
    const SoundHandle next = LoadSample(fine);
    EXPECT_NE(next, 0) << SoundError();
    FreeSample(next);

    // The bound ends it: a few megabytes of samples. (A refused file is
    // read again once it has changed.)
    limits.maxDecodedBytes = std::size_t{4} << 20;
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    const testsupport::AllocationFigures bounded = testsupport::MeasureAllocations([&] { handle = LoadSample(path); });
    EXPECT_EQ(handle, 0);
    EXPECT_NE(SoundError().find("too long"), std::string::npos) << SoundError();
    EXPECT_LT(bounded.peakGrowth, int64_t{12} << 20);
    EXPECT_LT(bounded.endGrowth, int64_t{1} << 20);
    RecordProperty(c.name, std::to_string(stopped.peakGrowth) + " / " + std::to_string(bounded.peakGrowth) + " bytes");
  }
  limits = usual;
  // Within the bound, the same formats still play as effects.
  for (const auto& [name, kind] :
       {std::pair{"short.ogg", LongSoundKind::Ogg}, std::pair{"short.mp3", LongSoundKind::Mp3},
        std::pair{"short.wma", LongSoundKind::Wma}, std::pair{"short.wav", LongSoundKind::Wav}}) {
    SCOPED_TRACE(name);
    std::string why;
    const std::string path = (dir_ / name).string();
    ASSERT_TRUE(testsupport::WriteLongSilence(path, kind, 3, why)) << why;
    const SoundHandle handle = LoadSample(path);
    EXPECT_NE(handle, 0) << SoundError();
    EXPECT_GE(PlaySample(handle, 100), 0);
    FreeSample(handle);
  }
}

// A source of log lines that floods: a few a period are written, then the
// count of those left out.
TEST(LogLimitTest, WritesAFewLinesAPeriodThenTheCountLeftOut) {
  using Clock = detail::LogLimit::Clock;
  const Clock::time_point t0{};
  auto at = [&](int seconds) { return t0 + std::chrono::seconds(seconds); };
  struct Step {
    int second;  // -1: Flush
    const char* text;
    std::vector<std::string> written;
  };
  const Step steps[] = {
      {0, "a", {"Synth: a"}},
      {1, "b", {"Synth: b"}},
      {2, "c", {}},
      {59, "d", {}},
      {61, "e", {"Synth: 2 more messages not written", "Synth: e"}},
      {62, "f", {"Synth: f"}},
      {63, "g", {}},
      {-1, nullptr, {"Synth: 1 more message not written"}},
      {-1, nullptr, {}},
      {64, "h", {}},  // still this period's lines spent
      {200, "i", {"Synth: 1 more message not written", "Synth: i"}},
  };
  detail::LogLimit limit("Synth", 2, std::chrono::seconds(60));
  ClearLoggedProblems();
  size_t seen = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text != nullptr ? step.text : "flush");
    if (step.second < 0) limit.Flush();
    else limit.Log(step.text, at(step.second));
    const std::vector<std::string> lines = LoggedProblems();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(seen), lines.end()), step.written);
    seen = lines.size();
  }

  // A minute of a million messages from another thread: a few hundred bytes.
  detail::LogLimit flood("Synthesizer", 5, std::chrono::seconds(60));
  ClearLoggedProblems();
  std::thread source([&] {
    for (int i = 0; i < 1000000; ++i)
      flood.Log("Ringbuffer full, try increasing synth.polyphony!", t0 + std::chrono::microseconds(60 * i));
  });
  source.join();
  flood.Flush();
  size_t bytes = 0;
  for (const std::string& line : LoggedProblems()) bytes += line.size() + 1;
  EXPECT_EQ(LoggedProblems().size(), 6u);
  EXPECT_EQ(LoggedProblems().back(), "Synthesizer: 999995 more messages not written");
  EXPECT_LT(bytes, 1000u);
}

// A MIDI title that asks the synthesizer for far more notes at once than it
// has voices, every half second: it warns for every note it drops, over and
// over while the title loops.
TEST_F(MixerTest, ASynthesizerThatWarnsWithoutEndWritesAFewLinesToTheLog) {
  const char* font = "/usr/share/sounds/sf2/default-GM.sf2";
  if (!fs::exists(font)) GTEST_SKIP() << "no General MIDI sound font on this machine";
  ::setenv("SDL_SOUNDFONTS", font, 1);
  ASSERT_TRUE(SoundInit(44100, 32)) << SoundError();
  if (!SoundCanPlay("x.mid")) GTEST_SKIP() << SoundStatus();
  ClearLoggedProblems();
  testing::internal::CaptureStderr();
  const SoundHandle song = LoadSong(File("chords.mid", testsupport::NoteStormMidi(500000, 1, 96)));
  const bool playing = song != 0 && PlaySong(song);
  // The title plays until the synthesizer has warned a few times; by then it
  // has tried to say much more, and the limit has held that back.
  auto warnings = [] {
    int n = 0;
    for (const std::string& line : LoggedProblems()) n += line.rfind("Synthesizer: ", 0) == 0 ? 1 : 0;
    return n;
  };
  for (int i = 0; playing && i < 3000 && warnings() < 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  FreeSong(song);
  ::unsetenv("SDL_SOUNDFONTS");
  const std::string written = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(playing) << SoundError();
  EXPECT_LT(written.size(), 4096u) << written.substr(0, 2000);
  EXPECT_EQ(written.find("fluidsynth"), std::string::npos) << written.substr(0, 2000);
  ASSERT_GE(warnings(), 5) << "the synthesizer did not warn";
  // Freeing the title wrote the count of the warnings left out.
  EXPECT_NE(LoggedProblems().back().find("more messages not written"), std::string::npos) << LoggedProblems().back();
}

// Work that runs past its budget is told to stop; work that heeds it ends
// before the caller gets control back with the reason, and work that does
// not is given up, and what it made is released when it ends.
TEST(BoundedWorkTest, WorkPastItsBudgetIsStoppedOrGivenUpAndReleasedLater) {
  using detail::RunWithinBudget;
  using detail::StopFlag;
  std::string why;
  int made = 0;
  EXPECT_TRUE(RunWithinBudget([&made](const StopFlag&) { made = 1; }, [] { ADD_FAILURE() << "released"; }, {}, why));
  EXPECT_EQ(made, 1);

  // Work that heeds its flag.
  detail::WorkBudget budget;
  budget.cpu = std::chrono::milliseconds(50);
  budget.wall = std::chrono::hours(1);
  budget.stop = std::chrono::hours(1);
  auto steps = std::make_shared<std::atomic<uint64_t>>(0);
  auto released = std::make_shared<std::atomic<int>>(0);
  EXPECT_FALSE(RunWithinBudget(
      [steps](const StopFlag& stop) {
        while (!stop.load()) ++*steps;
      },
      [released] { ++*released; }, budget, why));
  EXPECT_NE(why.find("processor time"), std::string::npos) << why;
  EXPECT_EQ(detail::AbandonedWorkers(), 0);
  EXPECT_EQ(released->load(), 1);
  EXPECT_GT(steps->load(), 0u);

  auto stop = std::make_shared<std::atomic<bool>>(false);
  released->store(0);
  budget.stop = std::chrono::milliseconds(20);
  const auto spin = [stop](const StopFlag&) {
    volatile uint64_t n = 0;
    while (!stop->load()) n = n + 1;
  };
  EXPECT_FALSE(RunWithinBudget(
      spin, [released] { ++*released; }, budget, why));
  EXPECT_NE(why.find("processor time"), std::string::npos) << why;
  EXPECT_EQ(detail::AbandonedWorkers(), 1);
  EXPECT_EQ(released->load(), 0);
  stop->store(true);
  while (detail::AbandonedWorkers() != 0) std::this_thread::yield();
  EXPECT_EQ(released->load(), 1);

  // Work that waits rather than computes ends at the wall-time limit.
  auto open = std::make_shared<std::atomic<bool>>(false);
  budget.cpu = std::chrono::hours(1);
  budget.wall = std::chrono::milliseconds(20);
  EXPECT_FALSE(RunWithinBudget(
      [open](const StopFlag&) {
        while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [] {}, budget, why));
  EXPECT_NE(why.find("did not finish"), std::string::npos) << why;
  open->store(true);
  while (detail::AbandonedWorkers() != 0) std::this_thread::yield();
}

}  // namespace
