// What the readers of sound files are shown of a file: the bytes of the
// sound, without the tags and texts they would hold whole, and the names
// of the chunks they need not read hidden.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound_check.h"
#include "support/temp_folder.h"
#include "support/tone_sounds.h"

namespace {

using namespace platform::detail;

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string Chunk(const char* id, const std::string& body) {
  return id + Le32(static_cast<uint32_t>(body.size())) + body + std::string(body.size() % 2, '\0');
}

class SoundViewTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The frames of an MP3 tone, without the tag its writer puts in front.
  std::string Frames() {
    std::string why;
    const std::string path = folder_ / "tone.mp3";
    EXPECT_GE(testsupport::WriteTone(path, {testsupport::ToneCodec::Mp3, 44100, 2, 22050}, why), 0) << why;
    std::ifstream in(path, std::ios::binary);
    const std::string mp3((std::istreambuf_iterator<char>(in)), {});
    return mp3.size() >= 10 ? mp3.substr(Id3TagBytes(reinterpret_cast<const uint8_t*>(mp3.data()))) : mp3;
  }
  // What a reader is shown of the file, read `piece` bytes at a time.
  static std::string Shown(const std::string& path, const SoundView& view, std::size_t piece) {
    const SoundFile file(path);
    std::string shown;
    std::string buffer(piece, '\0');
    for (ssize_t r; (r = ReadSoundView(file, view, shown.size(), buffer.data(), piece)) > 0;)
      shown.append(buffer.data(), static_cast<std::size_t>(r));
    return shown;
  }

  testsupport::TempFolder folder_;
};

// The names of the chunks hidden read "JUNK" however the reads cut them, and
// nothing else changes; nothing is read outside the view.
TEST_F(SoundViewTest, HiddenNamesReadJunkWhereverAReadCutsThem) {
  const std::string path = Write("view.bin", "..LISTabcdid3 efghLISTijkl..");
  const SoundView view{2, 27, {2, 10, 18}};
  for (std::size_t piece = 1; piece <= 9; ++piece) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Shown(path, view, piece), "JUNKabcdJUNKefghJUNKijkl.");
  }
  EXPECT_EQ(Shown(path, SoundView{6, 6, {}}, 4), "");
}

// An MP3 title is shown from its first frame to the end of its last: the
// tags in front and behind it are left out, whatever their kind, and so are
// other bytes after the last frame.
TEST_F(SoundViewTest, AnMp3TitleIsShownFromItsFirstFrameToTheEndOfItsLast) {
  const std::string frames = Frames();
  ASSERT_GT(frames.size(), 1000u);
  const std::string id3v1 = "TAG" + std::string(125, ' ');
  const std::string lyrics = "LYRICSBEGININD00002" + std::string("11") + "000019LYRICS200";
  struct Case {
    const char* name;
    std::string front;
    std::string back;
  };
  const Case cases[] = {
      {"no tags", "", ""},
      {"a cover in front, version 1 behind", testsupport::Id3TagWithCover(300), id3v1},
      {"two tags in front", testsupport::Id3TagWithCover(10) + testsupport::Id3TagWithCover(20), ""},
      {"an APE tag in front", testsupport::ApeTag("front"), ""},
      {"APE and version 1 behind", "", testsupport::ApeTag(std::string(5000, '\xFF')) + id3v1},
      {"Lyrics3 and version 1 behind", "", lyrics + id3v1},
      {"a tag joined behind", "", testsupport::Id3TagWithCover(10)},
      {"filler behind", "", std::string(700, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("title.mp3", c.front + frames + c.back);
    SoundView view;
    std::string why;
    ASSERT_TRUE(Mp3TitleView(path, view, why, nullptr)) << why;
    EXPECT_EQ(view.start, c.front.size());
    EXPECT_EQ(view.end, c.front.size() + frames.size());
    EXPECT_TRUE(view.hidden.empty());
  }
}

// Tags or other bytes between the frames: a few, as in files joined, are
// shown; more than a sound file has are refused. So is a view that would
// end where the mixer's tag reader finds a tag.
TEST_F(SoundViewTest, AnMp3TitleWithMoreBetweenItsFramesThanAFileHasIsRefused) {
  const std::string frames = Frames();
  const std::string emptyTag("ID3\x03\0\0\0\0\0\0", 10);
  std::string tags;
  for (int i = 0; i < kMostMp3Pieces; ++i) tags += emptyTag;
  // The last 32 bytes of the frames made an APE footer that says it is
  // larger than the file, before an ID3 version 1 tag.
  std::string apeInside = frames;
  apeInside.replace(apeInside.size() - 32, 32, "APETAGEX" + Le32(2000) + Le32(0x7FFFFFF0) + std::string(16, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
    const char* refusal;  // null when shown
  };
  const Case cases[] = {
      {"files joined", frames + frames + frames, nullptr},
      {"as many tags as a file may have", frames + tags + frames, nullptr},
      {"one more", frames + tags + emptyTag + frames, "between its frames"},
      {"stretches of filler", frames + std::string(3, '\0') + frames + std::string(3, '\0') + frames, nullptr},
      {"a tag inside the last frame", apeInside + "TAG" + std::string(125, ' '), "tag inside its last frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("title.mp3", c.bytes);
    SoundView view;
    std::string why;
    const bool shown = Mp3TitleView(path, view, why, nullptr);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(shown) << why;
      EXPECT_EQ(view.start, 0u);
      EXPECT_EQ(view.end, c.bytes.size());
    } else {
      EXPECT_FALSE(shown);
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
}

// A WAV file's chunks that no reader needs to play it are hidden: from
// libavformat (effects) every chunk but the format, the sound and its count
// of samples, chunk after chunk as RIFF says; from the mixer's reader
// (titles) every chunk but the format, the sound and the sampler's loops,
// chunk after chunk as that reader goes: by the lengths alone, up to a
// chunk of none.
TEST_F(SoundViewTest, AWaveFileShowsEachReaderOnlyTheChunksItPlays) {
  std::string sampler(36, '\0');
  const std::vector<std::string> chunks = {
      Chunk("fmt ", std::string(16, '\1')),
      Chunk("LIST", "INFO" + Chunk("INAM", std::string("Titre\0", 6))),
      Chunk("fact", Le32(100)),
      Chunk("smpl", sampler),
      Chunk("id3 ", std::string(10, 'i')),
      Chunk("data", std::string(200, '\0')),
      Chunk("cue ", std::string(4, '\0')),
      Chunk("junk", ""),
      Chunk("LIST", "adtl"),
  };
  std::vector<uint64_t> at;
  std::string body;
  for (const std::string& c : chunks) {
    at.push_back(12 + body.size());
    body += c;
  }
  const std::string path = Write("texts.wav", "RIFF" + Le32(static_cast<uint32_t>(4 + body.size())) + "WAVE" + body);
  const SoundFile file(path);
  SoundView effect;
  WaveEffectView(file, effect);
  EXPECT_EQ(effect.hidden, (std::vector<uint64_t>{at[1], at[3], at[4], at[6], at[7], at[8]}));
  SoundView title;
  std::string why;
  ASSERT_TRUE(WaveTitleView(path, title, why)) << why;
  // The mixer's reader stops at the empty chunk.
  EXPECT_EQ(title.hidden, (std::vector<uint64_t>{at[1], at[2], at[4], at[6]}));
  for (const SoundView& view : {effect, title}) {
    EXPECT_EQ(view.start, 0u);
    EXPECT_EQ(view.end, 12 + body.size());
  }

  // After a chunk of odd length the mixer's reader takes the pad byte for
  // the next chunk's name: what it meets there is hidden too.
  const std::string odd = Chunk("fmt ", std::string(16, '\1')) + Chunk("junk", "abc") + Chunk("data", "xy");
  const std::string oddPath = Write("odd.wav", "RIFF" + Le32(static_cast<uint32_t>(4 + odd.size())) + "WAVE" + odd);
  ASSERT_TRUE(WaveTitleView(oddPath, title, why)) << why;
  EXPECT_EQ(title.hidden, (std::vector<uint64_t>{36, 36 + 8 + 3}));
}

}  // namespace
