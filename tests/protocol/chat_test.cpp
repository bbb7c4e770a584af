// Chat, message and world packets: chat lines cut in pieces of 50, speech
// bubbles, the message lines over the game screen with their reuse, the NPC
// text box, the yes/no question, addresses to open, night, weather notices
// with the drop tables, and sound effects.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/modSound.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/log.h"
#include "platform/pump.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "protocol/handlers_chat.h"
#include "support/allocation_meter.h"
#include "support/scripted_server.h"
#include "folder/fixture_folder.h"
#include "windows/frmTobrel.h"
#include "world_packets_fixture.h"

namespace {

struct ChatLine {
  std::string text;
  int32_t colour = 0;
  bool operator==(const ChatLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChatLine& l) { return out << l.colour << ":" << l.text; }

class ChatTest : public WorldPacketTest {
 protected:
  void SetUp() override {
    WorldPacketTest::SetUp();
    frmTobrel().txtchat.SetText("");
    CurrentWeather = WeatherNone;
    WeatherIntensity = 0;
    WeatherDropCapacity = 0;
    RainDrops.ReDim(1, 0);
    SnowDrops.ReDim(1, 0);
  }

  // The chat box's lines, each with the colour of its first character.
  static std::vector<ChatLine> ChatLines() {
    const platform::RichTextBox& chat = frmTobrel().txtchat;
    const std::string& all = chat.Text();
    std::vector<ChatLine> lines;
    size_t start = 0;
    while (start < all.size()) {
      const size_t end = all.find("\r\n", start);
      const size_t stop = end == std::string::npos ? all.size() : end;
      lines.push_back({all.substr(start, stop - start), chat.ColorAt(static_cast<int32_t>(start))});
      start = stop + 2;
    }
    return lines;
  }
};

// ---------------------------------------------------------------------------
// Chat lines
// ---------------------------------------------------------------------------

TEST_F(ChatTest, LongTextsAreCutInPiecesOfFifty) {
  struct Case {
    size_t length;
    std::vector<size_t> pieces;
  };
  const Case cases[] = {{0, {0}}, {50, {50}}, {51, {50, 1}}, {100, {50, 50}}, {101, {50, 50, 1}}};
  const std::vector<std::string> names = {"globalmsg",    "adminmsg", "saymsg", "playermsg",
                                          "broadcastmsg", "mapmsg",   "MAPMSG"};
  for (const std::string& name : names) {
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " " + std::to_string(c.length));
      frmTobrel().txtchat.SetText("");
      // Each character tells its position, so a lost or doubled one shows.
      std::string text;
      for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
      SendQuiet(name, {text, "12"});
      std::vector<ChatLine> expected;
      size_t at = 0;
      for (size_t piece : c.pieces) {
        expected.push_back({text.substr(at, piece), platform::QBColor(12)});
        at += piece;
      }
      EXPECT_EQ(ChatLines(), expected);
    }
  }
}

TEST_F(ChatTest, ColourOutsideThePaletteTakesTheErrorPathBeforeAnyLine) {
  for (const char* colour : {"-5", "16", "99999999999"}) {
    SCOPED_TRACE(colour);
    SendFailing("saymsg", {std::string(120, 'x'), colour}, colour[0] == '9' ? 6 : 5);
    EXPECT_EQ(frmTobrel().txtchat.Text(), "");
  }
  // The colour is rounded half to even: 14.5 is yellow.
  SendQuiet("saymsg", {"Bonjour", "14.5"});
  EXPECT_EQ(ChatLines(), (std::vector<ChatLine>{{"Bonjour", platform::QBColor(14)}}));
}

// Chat lines of megabytes, one after the other, from the server: the chat
// box keeps the newest lines whole, in their colour, and the client holds a
// few MB for it, not all that was sent (five bytes a character before).
TEST_F(ChatTest, ChatFloodFromTheServerIsHeldWithinTheHistory) {
  testsupport::ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  constexpr int kMessages = 12;
  constexpr size_t kMessageChars = 50 * 40000;  // 24 MB of chat in all
  // Each message ends with a piece that names it, so its arrival shows.
  const auto lastPiece = [](int i) {
    std::string piece = "fin du message " + std::to_string(i);
    piece.resize(50, '.');
    return piece;
  };
  std::string text(kMessageChars - 50, 'a');
  for (size_t i = 0; i < text.size(); i += 50) text[i] = static_cast<char>('a' + (i / 50) % 26);
  text += lastPiece(0);

  const testsupport::AllocationFigures figures = testsupport::MeasureAllocations([&] {
    for (int i = 0; i < kMessages; ++i) {
      text.replace(text.size() - 50, 50, lastPiece(i));
      server.SendPacket("saymsg", {text, std::to_string(i % 16)});
      const std::string expected = lastPiece(i) + "\r\n";
      ASSERT_TRUE(testsupport::PumpUntil([&] { return frmTobrel().txtchat.Text().ends_with(expected); })) << i;
    }
  });
  EXPECT_TRUE(endCodes.empty());
  const std::string& kept = frmTobrel().txtchat.Text();
  EXPECT_LE(kept.size(), kChatHistoryCapacity);
  EXPECT_GE(kept.size(), kChatHistoryCapacity / 2);
  // Whole lines; the newest are the last pieces of the last message, in
  // order, in its colour.
  const std::vector<ChatLine> lines = ChatLines();
  size_t characters = 0;
  for (const ChatLine& line : lines) characters += line.text.size() + 2;
  EXPECT_EQ(characters, kept.size());
  const size_t newest = 5000;
  ASSERT_GT(lines.size(), newest);
  const size_t pieces = kMessageChars / 50;
  for (size_t k = 0; k < newest; ++k) {
    const size_t piece = pieces - 1 - k;
    ASSERT_EQ(lines[lines.size() - 1 - k],
              (ChatLine{text.substr(piece * 50, 50), platform::QBColor((kMessages - 1) % 16)}))
        << k;
  }
  if (testsupport::AllocationMeterAvailable()) {
    // The history, the packet being handled and the receive buffer.
    EXPECT_LT(figures.peakGrowth, int64_t{32} << 20) << figures.peakGrowth;
  }
}

// ---------------------------------------------------------------------------
// Speech bubbles and message lines
// ---------------------------------------------------------------------------

TEST_F(ChatTest, SpeechBubbleTakesTheTextAndTheTime) {
  platform::FakeClock clock(5'000'000);
  SendQuiet("mapmsg2", {" Salut ", "3"});
  EXPECT_EQ(SpeechBubbles[3].Text, " Salut ");
  EXPECT_EQ(SpeechBubbles[3].SetTick, 5'000'000);
  SendFailing("mapmsg2", {"x", "6"}, 9);
  SendFailing("mapmsg2", {"x", "0"}, 9);
}

// Rises of lines 1..n of a list.
std::vector<int32_t> Rises(const platform::VbArray<ScreenTextRecord>& lines) {
  std::vector<int32_t> r;
  for (int32_t k = 1; k <= ScreenTextLineCount; ++k) r.push_back(lines[k].Rise);
  return r;
}

TEST_F(ChatTest, MessageLinesAfterSizingAreAllTakenAndCycleThroughFiveOfSix) {
  // "maxinfo" leaves six lines, each taken and never drawn.
  ASSERT_EQ(ScreenTextLineCount, 6);
  ASSERT_EQ(ScreenTextsLeft[6].Active, 1);
  const int32_t expectedLine[] = {1, 5, 4, 3, 2, 1, 5, 4};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const std::string text = "T" + std::to_string(i);
    SendQuiet("damagedisplay", {"0", text, "14"});
    EXPECT_EQ(ScreenTextsLeft[expectedLine[i]].Text, text);
  }
  // The five newest stand at 0, -15, ..., -60 (T7 on line 4 is the newest).
  EXPECT_EQ(ScreenTextsLeft[4].Rise, 0);
  EXPECT_EQ(ScreenTextsLeft[5].Rise, -15);
  EXPECT_EQ(ScreenTextsLeft[1].Rise, -30);
  EXPECT_EQ(ScreenTextsLeft[2].Rise, -45);
  EXPECT_EQ(ScreenTextsLeft[3].Rise, -60);
  EXPECT_EQ(ScreenTextsLeft[6].Text, "");
  // The right list was not touched.
  EXPECT_EQ(Rises(ScreenTextsRight), std::vector<int32_t>(6, 0));
}

TEST_F(ChatTest, MessageLinesAfterTheOptionsFillInOrderThenReuse) {
  platform::FakeClock clock(7'000'000);
  FrmTobrel& f = frmTobrel();
  f.scrlBltText.SetValue(7);
  f.scrlBltText.SetValue(6);
  ASSERT_EQ(ScreenTextLineCount, 6);
  for (int i = 1; i <= 6; ++i) SendQuiet("damagedisplay", {"1", "L" + std::to_string(i), "12"});
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(ScreenTextsRight[k].Text, "L" + std::to_string(k));
  EXPECT_EQ(Rises(ScreenTextsRight), (std::vector<int32_t>{-75, -60, -45, -30, -15, 0}));
  // The seventh moves all six up and lands on line 5; then 4, 3, 2, 1, 5.
  const int32_t reused[] = {5, 4, 3, 2, 1, 5};
  for (int i = 0; i < 6; ++i) {
    SendQuiet("damagedisplay", {"2", "R" + std::to_string(i), "255"});
    EXPECT_EQ(ScreenTextsRight[reused[i]].Text, "R" + std::to_string(i)) << i;
  }
  // Line 6 keeps its text and sinks 15 pixels with every new text.
  EXPECT_EQ(ScreenTextsRight[6].Text, "L6");
  EXPECT_EQ(ScreenTextsRight[6].Rise, -15 * 6);
  const ScreenTextRecord& last = ScreenTextsRight[5];
  EXPECT_EQ(last.Active, 1);
  EXPECT_EQ(last.Colour, 255);
  EXPECT_EQ(last.StartTick, 7'000'000);
  EXPECT_EQ(last.Done, 1);
  EXPECT_EQ(last.Rise, 0);
  // The side is compared as sent: 0.4 is the right list.
  SendQuiet("damagedisplay", {"0.4", "side", "1"});
  EXPECT_EQ(ScreenTextsRight[4].Text, "side");
  EXPECT_EQ(ScreenTextsLeft[1].Text, "");
}

TEST_F(ChatTest, MessageLineThatIsNeverReusedStopsSinkingAtTheBottomValue) {
  ScreenTextsLeft[6].Rise = std::numeric_limits<int32_t>::min() + 5;
  SendQuiet("damagedisplay", {"0", "x", "1"});
  EXPECT_EQ(ScreenTextsLeft[6].Rise, std::numeric_limits<int32_t>::min());
}

TEST_F(ChatTest, NpcTextBoxShowsTheText) {
  FrmTobrel& f = frmTobrel();
  f.txtQ.SetVisible(false);
  SendQuiet("qmsg", {"Bienvenue, voyageur.\r\nParle-moi."});
  EXPECT_TRUE(f.txtQ.Visible());
  EXPECT_EQ(f.TxtQ2.Text(), "Bienvenue, voyageur.\r\nParle-moi.");
}

// ---------------------------------------------------------------------------
// Question
// ---------------------------------------------------------------------------

TEST_F(ChatTest, PromptAnswersWithTheButtonAndTheRoundedReference) {
  testsupport::ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  struct Case {
    int button;
    const char* reference;
    std::string bytes;
  };
  const Case cases[] = {
      {platform::vbYes, "42",
       std::string("prompt\0"
                   "6\0"
                   "42\0\xED",
                   13)},
      {platform::vbNo, "42",
       std::string("prompt\0"
                   "7\0"
                   "42\0\xED",
                   13)},
      {platform::vbYes, "12.5",
       std::string("prompt\0"
                   "6\0"
                   "12\0\xED",
                   13)},
      {platform::vbNo, "13.5abc",
       std::string("prompt\0"
                   "7\0"
                   "14\0\xED",
                   13)},
      {platform::vbNo, "-3",
       std::string("prompt\0"
                   "7\0"
                   "-3\0\xED",
                   13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    ResetBoxes();
    responder->Answer(c.button);
    Send("prompt", {"  Veux-tu entrer ?  ", c.reference});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, "Veux-tu entrer ?");
    EXPECT_EQ(Boxes()[0].title, "Kavren");
    EXPECT_EQ(Boxes()[0].flags, platform::vbYesNo);
    EXPECT_TRUE(server.ExpectBytes(c.bytes));
  }
  EXPECT_TRUE(endCodes.empty());
}

// 5 000 questions in one write: each box opens in turn, the ones arriving
// under a box nest no deeper than the receive step allows, and every one is
// answered once, in order.
TEST_F(ChatTest, PromptFloodStaysWithinTheNestingBound) {
  constexpr int kCount = 5000;
  testsupport::ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  std::vector<std::string> packets;
  for (int i = 0; i < kCount; ++i) packets.push_back(testsupport::FramePacket("prompt", {"Q", std::to_string(i)}));
  server.SendMerged(packets);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Boxes().size() >= static_cast<size_t>(kCount); }, 60000));
  int deepest = 0;
  for (const platform::headless::DialogRecord& box : Boxes()) deepest = std::max(deepest, box.depth);
  // Each question nests at most a box and a send deeper than the one
  // before it, and only as far as the receive step lets packets nest.
  EXPECT_LE(deepest, 3 * kMaxReceiveNesting);
  std::string expected;
  for (int i = 0; i < kCount; ++i) expected += MakePacket("prompt", 6, i);
  EXPECT_TRUE(server.ExpectBytes(expected));
  EXPECT_TRUE(endCodes.empty());
}

// ---------------------------------------------------------------------------
// Addresses
// ---------------------------------------------------------------------------

class LanceTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    recorder_ = appFolder + "/opener";
    // One line per start: each argument between brackets. The line is
    // appended in one write, so two openers running at once never mix
    // their lines and a line is never seen without its end.
    std::ofstream(recorder_) << "#!/bin/sh\n"
                                "line=$(printf '[%s]' \"$@\")\n"
                                "printf '%s\\n' \"$line\" >> \"$0.log\"\n";
    ::chmod(recorder_.c_str(), 0755);
    platform::SetOpenerProgram(recorder_);
    ForgetBrowserStarts();
    platform::ClearLoggedProblems();
  }
  void TearDown() override {
    platform::SetOpenerProgram("");
    ChatTest::TearDown();
  }
  // The lines logged once `count` starts have logged (a minute at most).
  std::vector<std::string> Starts(size_t count) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      lines.clear();
      std::ifstream in(recorder_ + ".log");
      const std::string all((std::istreambuf_iterator<char>(in)), {});
      // Whole lines only: a line still being written is not a start yet.
      for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(all.substr(at, end - at));
      }
      if (lines.size() >= count) break;
      platform::DoEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return lines;
  }
  std::string recorder_;
  // The browser is started at most once an interval of this clock.
  platform::FakeClock clock_;
};

TEST_F(LanceTest, WebAddressArrivesAsOneArgument) {
  SendQuiet("lance", {"https://exemple.fr/a b;c$HOME?q=`id`|x"});
  EXPECT_EQ(Starts(1), std::vector<std::string>{"[https://exemple.fr/a b;c$HOME?q=`id`|x]"});
  // Letters of the game's code page reach the opener as UTF-8.
  clock_.Advance(kBrowserStartIntervalMs);
  SendQuiet("lance", {"HTTP://exemple.fr/"_cp + "été"_cp});
  EXPECT_EQ(Starts(2).back(), "[HTTP://exemple.fr/été]");
}

TEST_F(LanceTest, AnythingButAWebAddressStartsNothing) {
  const std::vector<std::string> refused = {"C:\\x.exe",
                                            "/usr/bin/xterm",
                                            "file:///etc/passwd",
                                            "-h",
                                            "javascript:alert(1)",
                                            "",
                                            "https://",
                                            "http:///etc/passwd",
                                            "ftp://exemple.fr",
                                            "https://exemple.fr/\nx",
                                            std::string("https://a\x7F", 10),
                                            " https://exemple.fr",
                                            "httpx://exemple.fr"};
  for (const std::string& target : refused) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(IsOpenableAddress(target));
    SendQuiet("lance", {target});
  }
  // A last, accepted address: once it is logged, nothing before it was.
  SendQuiet("lance", {"https://fin.fr"});
  EXPECT_EQ(Starts(1), std::vector<std::string>{"[https://fin.fr]"});
}

// 3,000 addresses in one write: the browser starts for the first; the
// others, within the interval, are logged (cut) and dropped. The next start
// waits for the whole interval of the client's clock.
TEST_F(LanceTest, AddressFloodStartsTheBrowserOncePerInterval) {
  constexpr int kCount = 3000;
  testsupport::ScriptedServer server;
  ConnectTo(server);
  ASSERT_TRUE(server.WaitForClient());
  const auto address = [](int i) { return "https://exemple.fr/" + std::to_string(i); };
  std::vector<std::string> packets;
  for (int i = 0; i < kCount - 1; ++i) packets.push_back(testsupport::FramePacket("lance", {address(i)}));
  // The last one long: the log keeps its start only.
  const std::string longAddress = address(kCount - 1) + "/" + std::string(100000, 'p');
  packets.push_back(testsupport::FramePacket("lance", {longAddress}));
  server.SendMerged(packets);
  const auto logged = [](const std::string& what) {
    const std::vector<std::string> lines = platform::LoggedProblems();
    return !lines.empty() && lines.back().find(what) != std::string::npos;
  };
  ASSERT_TRUE(testsupport::PumpUntil([&] { return logged(address(kCount - 1) + "/ppp"); }));
  const std::vector<std::string> lines = platform::LoggedProblems();
  EXPECT_EQ(lines.size(), 100u);  // the log keeps the latest hundred
  EXPECT_LT(lines.back().size(), 400u);
  EXPECT_NE(lines.back().find("Adresse non ouverte"), std::string::npos) << lines.back();
  EXPECT_NE(lines[lines.size() - 2].find(address(kCount - 2)), std::string::npos);

  // Just inside the interval: still dropped; at its end: opened.
  clock_.Advance(kBrowserStartIntervalMs - 1);
  SendQuiet("lance", {"https://trop-tot.fr"});
  EXPECT_TRUE(logged("https://trop-tot.fr"));
  clock_.Advance(1);
  SendQuiet("lance", {"https://fin.fr"});
  std::vector<std::string> starts = Starts(2);
  std::sort(starts.begin(), starts.end());  // two openers write in either order
  EXPECT_EQ(starts, (std::vector<std::string>{"[" + address(0) + "]", "[https://fin.fr]"}));
  EXPECT_TRUE(endCodes.empty());
}

// ---------------------------------------------------------------------------
// Night and weather
// ---------------------------------------------------------------------------

TEST_F(ChatTest, TimeSetsTheNightFlag) {
  SendQuiet("time", {"1"});
  EXPECT_EQ(NightMode, 1);
  SendQuiet("time", {"0"});
  EXPECT_EQ(NightMode, 0);
}

TEST_F(ChatTest, WeatherNoticesDependOnTheWeatherBefore) {
  const std::string rain = "La pluie commence à tomber!"_cp;
  const std::string storm = "Le tonnerre commence à gronder!"_cp;
  const std::string snow = "La neige commence à tomber"_cp;
  struct Case {
    int32_t before;
    const char* kind;
    std::vector<std::string> notices;
    int32_t after;
  };
  const Case cases[] = {
      {WeatherNone, "1", {rain}, 1},
      {WeatherRain, "1", {}, 1},
      {WeatherRain, "3", {storm}, 3},
      {WeatherStorm, "3", {}, 3},
      {WeatherNone, "2", {snow}, 2},
      {WeatherSnow, "2", {}, 2},
      {WeatherRain, "0", {"La pluie se calme."_cp}, 0},
      {WeatherSnow, "0", {"La neige se calme."_cp}, 0},
      {WeatherStorm, "0", {"Les éclaires commence à disparaitre."_cp}, 0},
      {WeatherNone, "0", {}, 0},
      {7, "0", {}, 0},
      {WeatherNone, "7", {}, 7},
      // Compared before rounding: 0.4 is no kind, and is stored as 0.
      {WeatherRain, "0.4", {}, 0},
      {WeatherNone, "1.4", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + c.kind);
    frmTobrel().txtchat.SetText("");
    CurrentWeather = c.before;
    SendQuiet("weather", {c.kind, "0"});
    std::vector<ChatLine> expected;
    for (const std::string& n : c.notices) expected.push_back({n, platform::QBColor(10)});
    EXPECT_EQ(ChatLines(), expected);
    EXPECT_EQ(CurrentWeather, c.after);
  }
}

TEST_F(ChatTest, WeatherDropTablesFollowTheIntensityUpToTheirCap) {
  SendQuiet("weather", {"1", "40"});
  EXPECT_EQ(WeatherIntensity, 40);
  EXPECT_EQ(WeatherDropCapacity, 40);
  ASSERT_EQ(RainDrops.UBound(), 40);
  ASSERT_EQ(SnowDrops.UBound(), 40);
  RainDrops[7] = WeatherDropRecord{100, 50, -1, 9};
  SnowDrops[40] = WeatherDropRecord{3, 4, -1, 6};

  // The same intensity keeps the drops that fall.
  SendQuiet("weather", {"2", "40"});
  EXPECT_EQ(RainDrops[7].X, 100);
  EXPECT_EQ(SnowDrops[40].Active, -1);

  // Another one rebuilds both tables empty.
  SendQuiet("weather", {"2", "41"});
  ASSERT_EQ(RainDrops.UBound(), 41);
  EXPECT_EQ(RainDrops[7].X, 0);
  EXPECT_EQ(RainDrops[7].Active, 0);
  EXPECT_EQ(SnowDrops[40].Active, 0);

  struct Case {
    const char* intensity;
    int32_t kept;
    int32_t tables;
  };
  const Case cases[] = {{"0", 0, 0},
                        {"-3", -3, 0},
                        {"2000000000", 2'000'000'000, kMaxWeatherDrops},
                        {"10000", 10000, kMaxWeatherDrops},
                        {"10001", 10001, kMaxWeatherDrops},
                        {"1", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intensity);
    SendQuiet("weather", {"1", c.intensity});
    EXPECT_EQ(WeatherIntensity, c.kept);
    EXPECT_EQ(WeatherDropCapacity, c.tables);
    EXPECT_EQ(static_cast<int32_t>(RainDrops.Count()), c.tables);
    EXPECT_EQ(static_cast<int32_t>(SnowDrops.Count()), c.tables);
  }
  SendFailing("weather", {"1", "3000000000"}, 6);
}

// ---------------------------------------------------------------------------
// Sound effects
// ---------------------------------------------------------------------------

class SoundPacketTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    testsupport::FixtureFolder folder(appFolder);
    for (const char* file : {"sword.wav", "critical.wav", "miss.wav", "key.wav", "magic3.wav", "magic12.wav",
                             "warp.wav", "pain.wav", "porte.wav"}) {
      folder.WriteWav(std::string("SFX/") + file);
    }
    folder.SetIni("Config/Account.ini", "CONFIG", "Sound", "1");
    platform::SetSoundOutput(platform::SoundOutput::Recording);
    SoundVolume = 100;
    ASSERT_TRUE(StartSound());
  }
  void TearDown() override {
    ReleaseSoundSamples();
    platform::SoundShutdown();
    MusicReady = false;
    SoundReady = false;
    ChatTest::TearDown();
  }
  // The file names of the effects played since the last call.
  static std::vector<std::string> Played() {
    std::vector<std::string> names;
    for (const platform::SoundCall& c : platform::SoundCallLog()) {
      if (c.action == "PlaySample") names.push_back(std::filesystem::path(c.file).filename().string());
    }
    platform::ClearSoundCallLog();
    return names;
  }
};

TEST_F(SoundPacketTest, EffectNamesPlayTheirFiles) {
  struct Case {
    std::vector<std::string> fields;
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {{"attack", ""}, {"sword.wav"}},
      {{"CRITICAL", ""}, {"critical.wav"}},
      {{"miss", ""}, {"miss.wav"}},
      {{"  key  ", ""}, {"key.wav"}},
      {{"magic", "3"}, {"magic3.wav"}},
      {{"Magic", "12"}, {"magic12.wav"}},
      {{"warp", ""}, {"warp.wav"}},
      {{"pain", ""}, {"pain.wav"}},
      {{"soundattribute", " porte.wav "}, {"porte.wav"}},
      {{"soundattribute", "../Config/Account.ini"}, {}},
      {{"explosion", "1"}, {}},
  };
  platform::ClearSoundCallLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0]);
    SendQuiet("sound", c.fields);
    EXPECT_EQ(Played(), c.played);
  }
  SendFailing("sound", {"magic", "99999999999"}, 6);
}

}  // namespace
