/*
 * Plays music and effects through the engine while the platform's recording output logs the sound
 * calls, then compares that log and the engine's globals with what each step should cause. The
 * fixture starts sound in a temporary program folder, and tests put one-byte files there because
 * only names and presence matter. The log grows until it is cleared, so a count covers everything
 * since the last clear. Music, effects and their options are covered, along with the check that
 * keeps file names inside their folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modSound.h"
#include "gfx_fixture.h"
#include "platform/paths.h"
#include "platform/sound.h"

namespace {

using gfxtest::ProgramFolder;

class EngineSoundTest : public ::testing::Test {
 protected:
  // The recording output is chosen before StartSound so that the engine starts on it. The log is
  // cleared last, which keeps start-up calls out of the tests' counts.
  void SetUp() override {
    platform::SetSoundOutput(platform::SoundOutput::Recording);
    MusicVolume = 100;
    SoundVolume = 100;
    ASSERT_TRUE(StartSound());
    SetOption("Music", "1");
    SetOption("Sound", "1");
    platform::ClearSoundCallLog();
  }
  // The engine's sound state is global and outlives the fixture. Music and samples are therefore
  // released while the output still exists, and the ready flags are cleared by hand after the
  // shutdown.
  void TearDown() override {
    StopMusic();
    ReleaseSoundSamples();
    platform::SoundShutdown();
    MusicReady = false;
    SoundReady = false;
  }

  void SetOption(const char* key, const char* value) {
    WriteIniValue("CONFIG", key, value, platform::AppPath() + "\\Config\\Account.ini");
  }

  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const platform::SoundCall& c : platform::SoundCallLog()) out.push_back(c.action);
    return out;
  }
  int Count(const std::string& action) const {
    int n = 0;
    for (const platform::SoundCall& c : platform::SoundCallLog()) n += c.action == action ? 1 : 0;
    return n;
  }

  // As a member it is built before SetUp, so AppPath already names the temporary folder when the
  // options are written, and it is removed only after TearDown.
  ProgramFolder folder;
};

TEST(EngineMediaFileName, OnlyPlainNamesInsideTheFolderAreAccepted) {
  struct Case {
    std::string name;
    bool safe;
  };
  // Two dots inside a name are fine, but a name made only of dots is not. Separators of both
  // kinds, colons and control characters are refused wherever they stand. The name with a zero
  // byte is given its length, 6, because a plain literal would end at "x" and test nothing.
  const Case cases[] = {
      {"bip.wav", true},
      {"Thunder.wav", true},
      {"mainmenu.mid", true},
      {"théâtre 2.mp3", true},
      {"a..b.ogg", true},
      {".hidden.wav", true},  // still a file of the folder
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {"../Config/Account.ini", false},
      {"..\\Config\\Account.ini", false},
      {"sub/song.mp3", false},
      {"sub\\song.mp3", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\x.wav", false},
      {"C:\\Windows\\x.wav", false},
      {"C:x.wav", false},
      {"x.wav:stream", false},
      {std::string("x\0.wav", 6), false},
      {"line\r\n.wav", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeMediaFileName(c.name), c.safe) << "name: " << c.name;
  }
}

TEST_F(EngineSoundTest, MusicStartsOnceAndSwitchesTitles) {
  folder.WriteFile("Music/town.mid");
  folder.WriteFile("Music/field.ogg");

  PlayMusic("town.mid");
  EXPECT_EQ(CurrentMusicName, "town.mid");
  EXPECT_NE(CurrentSong, 0);
  EXPECT_EQ(CurrentStream, 0);
  EXPECT_EQ(Actions(), (std::vector<std::string>{"LoadSong", "PlaySong", "SetSongVolume"}));
  EXPECT_EQ(platform::SoundCallLog().back().volume, 100);

  // The same title again: not restarted.
  platform::ClearSoundCallLog();
  PlayMusic("town.mid");
  EXPECT_TRUE(platform::SoundCallLog().empty());

  // Another title: the song stops and is freed, the stream loops.
  PlayMusic("field.ogg");
  EXPECT_EQ(CurrentMusicName, "field.ogg");
  EXPECT_EQ(CurrentSong, 0);
  EXPECT_NE(CurrentStream, 0);
  // The repeated title logged nothing, so these counts since the clear belong to the switch alone:
  // one song ended, one stream opened.
  EXPECT_EQ(Count("StopSong"), 1);
  EXPECT_EQ(Count("FreeSong"), 1);
  EXPECT_EQ(Count("OpenStream"), 1);
  EXPECT_EQ(Count("PlayStream"), 1);
  EXPECT_TRUE(platform::MusicIsPlaying());

  StopMusic();
  EXPECT_EQ(CurrentMusicName, "");
  EXPECT_EQ(CurrentStream, 0);
  EXPECT_EQ(Count("CloseStream"), 1);
  EXPECT_FALSE(platform::MusicIsPlaying());
}

TEST_F(EngineSoundTest, MusicOptionIsReadAtEveryCall) {
  folder.WriteFile("Music/town.mid");
  folder.WriteFile("Music/field.mid");
  PlayMusic("town.mid");
  ASSERT_EQ(CurrentMusicName, "town.mid");

  // Writing the option does not stop the music by itself. The next PlayMusic sees it, stops the
  // old title and returns before loading the new one.
  SetOption("Music", "0");
  platform::ClearSoundCallLog();
  PlayMusic("field.mid");
  EXPECT_EQ(CurrentMusicName, "");
  EXPECT_EQ(CurrentSong, 0);
  EXPECT_EQ(Count("StopSong"), 1);
  EXPECT_EQ(Count("LoadSong"), 0);

  SetOption("Music", "1");
  PlayMusic("field.mid");
  EXPECT_EQ(CurrentMusicName, "field.mid");
}

TEST_F(EngineSoundTest, MusicEndingsAreComparedExactly) {
  struct Case {
    const char* file;
    const char* loadAction;  // nullptr: nothing is loaded
  };
  // Songs and streams are separate paths in the output, and the ending picks one. Capital letters
  // match neither, so "g.MP3" counts as unknown.
  const Case cases[] = {
      {"a.mid", "LoadSong"},   {"b.s3m", "LoadSong"},   {"c.mod", "LoadSong"},
      {"d.wav", "OpenStream"}, {"e.mp3", "OpenStream"}, {"f.ogg", "OpenStream"},
      {"g.MP3", nullptr},      {"h.Mid", nullptr},      {"i.txt", nullptr},
  };
  folder.WriteFile("Music/playing.mid");
  for (const Case& c : cases) {
    folder.WriteFile(std::string("Music/") + c.file);
    PlayMusic("playing.mid");
    ASSERT_EQ(CurrentMusicName, "playing.mid");
    // Cleared after playing.mid has started, so its own LoadSong is not mistaken for that of the
    // file under test.
    platform::ClearSoundCallLog();
    PlayMusic(c.file);
    // Whatever the ending, the title playing has stopped.
    EXPECT_EQ(Count("StopSong"), 1) << c.file;
    if (c.loadAction != nullptr) {
      EXPECT_EQ(Count(c.loadAction), 1) << c.file;
      EXPECT_EQ(CurrentMusicName, c.file);
    } else {
      EXPECT_EQ(Count("LoadSong") + Count("OpenStream"), 0) << c.file;
      EXPECT_EQ(CurrentMusicName, "") << c.file;
    }
    StopMusic();
  }
}

TEST_F(EngineSoundTest, NothingPlaysWithoutSoundOrWithAMissingFile) {
  folder.WriteFile("Music/town.mid");
  PlayMusic("missing.mid");
  EXPECT_TRUE(platform::SoundCallLog().empty());

  MusicVolume = 0;
  PlayMusic("town.mid");
  EXPECT_TRUE(platform::SoundCallLog().empty());
  // Restored so that the last check depends on MusicReady alone.
  MusicVolume = 100;

  MusicReady = false;
  PlayMusic("town.mid");
  EXPECT_TRUE(platform::SoundCallLog().empty());
  EXPECT_EQ(CurrentMusicName, "");
}

// Names that would reach a file outside Music or SFX are refused even when
// that file exists.
TEST_F(EngineSoundTest, FileNamesCannotLeaveTheirFolder) {
  folder.WriteFile("Config/secret.mid");
  folder.WriteFile("Config/secret.wav");
  folder.WriteFile("Music/sub/deep.mid");
  const std::string root = folder.Root().string();
  const std::string names[] = {
      "..\\Config\\secret.mid",    "../Config/secret.mid",   "sub\\deep.mid",        "sub/deep.mid",
      root + "/Config/secret.mid", "..\\Config\\secret.wav", "../Config/secret.wav", root + "/Config/secret.wav",
  };
  for (const std::string& name : names) {
    PlayMusic(name);
    PlaySoundEffect(name);
    EXPECT_EQ(LoadSoundSample(name), 0) << name;
  }
  EXPECT_TRUE(platform::SoundCallLog().empty());
  EXPECT_EQ(CurrentMusicName, "");
  EXPECT_EQ(EffectRingCursor, 0);
}

TEST_F(EngineSoundTest, EffectSamplesAreKeptByFileName) {
  folder.WriteFile("SFX/bip.wav");
  folder.WriteFile("SFX/hit.wav");
  // Twenty plays of each file, then one more under another spelling: 41 plays but only 2 loads,
  // since a sample is loaded at its first use and then reused.
  for (int i = 0; i < 40; ++i) PlaySoundEffect(i % 2 == 0 ? "bip.wav" : "hit.wav");
  PlaySoundEffect("BIP.wav");  // the same file, found without regard to case

  EXPECT_EQ(Count("LoadSample"), 2);
  EXPECT_EQ(Count("PlaySample"), 41);
  EXPECT_EQ(Count("SetChannelVolume"), 41);
  for (const platform::SoundCall& c : platform::SoundCallLog()) {
    if (c.action == "PlaySample") {
      EXPECT_EQ(c.volume, 100);
    }
  }
  // Handles are compared because 0 means failure; the next line rules out one handle being
  // returned for every file.
  EXPECT_EQ(LoadSoundSample("bip.wav"), LoadSoundSample("Bip.WAV"));
  EXPECT_NE(LoadSoundSample("bip.wav"), LoadSoundSample("hit.wav"));
}

TEST_F(EngineSoundTest, EffectRingWrapsAfterThirtyEffects) {
  folder.WriteFile("SFX/bip.wav");
  // The cursor moves before each effect, so slots 1 to 30 are used and slot 0 is not. The 31st
  // effect goes back to slot 1.
  for (int i = 1; i <= 30; ++i) PlaySoundEffect("bip.wav");
  EXPECT_EQ(EffectRingCursor, 30);
  EXPECT_EQ(EffectRing[30].Value1, -1);
  EXPECT_EQ(EffectRing[30].Value2, -1);
  EXPECT_NE(EffectRing[30].Sample, 0);
  PlaySoundEffect("bip.wav");
  EXPECT_EQ(EffectRingCursor, 1);

  // A file that is missing leaves the ring where it was.
  PlaySoundEffect("missing.wav");
  EXPECT_EQ(EffectRingCursor, 1);
}

TEST_F(EngineSoundTest, SoundOptionOffLoadsNothing) {
  folder.WriteFile("SFX/bip.wav");
  SetOption("Sound", "0");
  PlaySoundEffect("bip.wav");
  EXPECT_EQ(LoadSoundSample("bip.wav"), 0);
  EXPECT_TRUE(platform::SoundCallLog().empty());
  EXPECT_EQ(EffectRingCursor, 0);

  SetOption("Sound", "1");
  PlaySoundEffect("bip.wav");
  // The attempts made while the option was off must not be remembered as failures, or the effect
  // would stay silent now.
  EXPECT_EQ(Count("LoadSample"), 1);
  EXPECT_EQ(Count("PlaySample"), 1);
}

TEST_F(EngineSoundTest, AnUnreadableEffectPutsTheRingBack) {
  // A file of a kind the output cannot decode: the load fails.
  folder.WriteFile("SFX/bip.wav");
  // Both files hold the same single byte, so only the ending makes this one fail. It exists and
  // has a plain name, so it gets past those checks and reaches the load.
  folder.WriteFile("SFX/notes.xyz");
  PlaySoundEffect("bip.wav");
  ASSERT_EQ(EffectRingCursor, 1);
  PlaySoundEffect("notes.xyz");
  // Still 1, so the failed effect uses up no slot and the next good one takes slot 2.
  EXPECT_EQ(EffectRingCursor, 1);
  EXPECT_EQ(Count("PlaySample"), 1);
}

}  // namespace
