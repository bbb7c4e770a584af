// Quest packets: the quest under way and its progress, its end with and
// without a known quest, the countdown with its texts and its ticks, and the
// progress line of the quest log.
#include <string>
#include <vector>

#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "windows/frmTobrel.h"
#include "windows/quest_countdown.h"
#include "world_packets_fixture.h"

namespace {

// Sets the quest table, the countdown and the form's quest captions to known values before each
// test, since they live outside the fixture and would carry over from one test to the next.
class QuestTest : public WorldPacketTest {
 protected:
  void SetUp() override {
    WorldPacketTest::SetUp();
    FrmTobrel& f = frmTobrel();
    StopQuestCountdown();
    f.av.SetCaption(" ");
    f.qt.SetCaption("");
    f.minute.SetCaption("00:");
    f.seconde.SetCaption("00");
    // Quest 2 is the one the tests can finish: it has a time limit, a points goal of 100 and a
    // kill goal of 3 + 4 = 7 spread over two steps that are not neighbours. Quest 1 gets no limit,
    // and the table ends at quest 3.
    Quests[2].Name = "Les loups";
    Quests[2].TimeLimit = 5;
    Quests[2].PointsGoal = 100;
    Quests[2].Steps[1].KillCount = 3;
    Quests[2].Steps[4].KillCount = 4;
  }
  void TearDown() override {
    // Stopped while the dialog responder still stands, as the base TearDown takes it away.
    StopQuestCountdown();
    WorldPacketTest::TearDown();
  }
  PlayerRecord& Me() { return Players[kLocal]; }
};

TEST_F(QuestTest, CurrentQuestAndAcceptance) {
  QuestAccepted = true;
  SendQuiet("quetecour", {"7"});
  EXPECT_EQ(Me().CurrentQuest, 7);
  EXPECT_TRUE(QuestAccepted);
  // Tested as sent: 0.4 stores quest 0 but keeps the acceptance.
  SendQuiet("quetecour", {"0.4"});
  EXPECT_EQ(Me().CurrentQuest, 0);
  EXPECT_TRUE(QuestAccepted);
  // The number stored is the same as for 0.4; only the text sent differs, and this one clears the
  // flag.
  SendQuiet("quetecour", {"0"});
  EXPECT_FALSE(QuestAccepted);
}

TEST_F(QuestTest, ProgressStoresEveryFieldInItsPlace) {
  // The head is the quest number, three values and a text. 14.5 is kept as "14", so the text goes
  // through a whole number first.
  std::vector<std::string> fields = {"2", "11", "12", "13", "14.5"};
  for (int k = 1; k <= 15; ++k) {
    // Each value names its own place: step 3's kill count is 301, so a swapped step or field
    // cannot match. With the head that makes 5 + 15 * 4 = 65 fields.
    for (int j = 0; j < 4; ++j) fields.push_back(std::to_string(100 * k + j));
  }
  ASSERT_EQ(fields.size(), 65u);
  // No field of the packet belongs to Reserved, so 77 must survive: the handler may not replace
  // the record as a whole.
  Me().QuestProgress.Reserved = 77;
  SendQuiet("playerquete", fields);
  const QuestProgressRecord& p = Me().QuestProgress;
  EXPECT_EQ(Me().CurrentQuest, 2);
  EXPECT_EQ(p.Reserved, 77);
  EXPECT_EQ(p.Value1, 11);
  EXPECT_EQ(p.Value2, 12);
  EXPECT_EQ(p.Value3, 13);
  EXPECT_EQ(p.ValueText, "14");
  for (int k = 1; k <= 15; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(p.Steps[k].Value1, 100 * k);
    EXPECT_EQ(p.Steps[k].KillCount, 100 * k + 1);
    EXPECT_EQ(p.Steps[k].Value3, 100 * k + 2);
    EXPECT_EQ(p.Steps[k].Text, std::to_string(100 * k + 3));
  }
  // The quest log shows nothing new.
  EXPECT_EQ(frmTobrel().av.Caption(), " ");
  // A short packet keeps what came before the missing field.
  fields.resize(30);
  // The 30 fields left are the head, six whole steps and the first value of step 7. The new quest
  // number shows that the head was stored before error 9 stopped the rest.
  fields[0] = "3";
  SendFailing("playerquete", fields, 9);
  EXPECT_EQ(Me().CurrentQuest, 3);
}

TEST_F(QuestTest, EndedQuestIsForgotten) {
  Me().CurrentQuest = 2;
  QuestAccepted = true;
  Me().QuestProgress.Steps[3].KillCount = 9;
  SendQuiet("terminequete");
  EXPECT_EQ(Me().CurrentQuest, 0);
  EXPECT_FALSE(QuestAccepted);
  EXPECT_EQ(Me().QuestProgress.Steps[3].KillCount, 0);
}

TEST_F(QuestTest, CountdownTexts) {
  struct Case {
    const char* seconds;
    bool starts;
    const char* minute;
    const char* seconde;
    int32_t minutesLeft, secondsLeft;
  };
  // Whether the countdown starts is decided on the number as sent, its length on the rounded one:
  // 0.4 is above 0 and starts, yet shows 00:00, while 59.6 becomes 60 and shows 01:00. Minutes
  // have no upper limit of two digits, so 6000 gives "100:".
  const Case cases[] = {
      {"125", true, "02:", "05", 2, 5}, {"59", true, "00:", "59", 0, 59},     {"0", false, "00:", "00", 0, 0},
      {"-5", false, "00:", "00", 0, 0}, {"6000", true, "100:", "00", 100, 0}, {"59.6", true, "01:", "00", 1, 0},
      {"0.4", true, "00:", "00", 0, 0}, {"612", true, "10:", "12", 10, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    StopQuestCountdown();
    FrmTobrel& f = frmTobrel();
    // For 0 and -5 the expected texts and counts are the ones set here.
    f.minute.SetCaption("00:");
    f.seconde.SetCaption("00");
    QuestMinutesLeft = 0;
    QuestSecondsLeft = 0;
    SendQuiet("tempsquete", {c.seconds});
    EXPECT_EQ(f.tmpsquete.Visible(), c.starts);
    EXPECT_EQ(f.quetetimersec.Enabled(), c.starts);
    EXPECT_EQ(f.minute.Caption(), c.minute);
    EXPECT_EQ(f.seconde.Caption(), c.seconde);
    EXPECT_EQ(QuestMinutesLeft, c.minutesLeft);
    EXPECT_EQ(QuestSecondsLeft, c.secondsLeft);
    if (c.starts) {
      EXPECT_EQ(f.quetetimersec.Interval(), 1000);
    }
  }
  // Too large for a 32-bit number: the packet ends in error 6 instead of starting a wrapped
  // countdown.
  SendFailing("tempsquete", {"1000000000000"}, 6);
}

TEST_F(QuestTest, CountdownTicksDownAndEndsTheQuestOnce) {
  platform::FakeClock clock;
  Me().CurrentQuest = 2;
  SendQuiet("tempsquete", {"60"});
  FrmTobrel& f = frmTobrel();
  std::vector<std::string> shown;
  for (int tick = 1; tick <= 59; ++tick) {
    // One Advance makes one tick due, and DoEvents runs it.
    clock.Advance(1000);
    platform::DoEvents();
    shown.push_back(f.minute.Caption() + f.seconde.Caption());
  }
  // 01:00 is followed by 00:59 (the minute is taken when the seconds go
  // below 0).
  EXPECT_EQ(shown[0], "00:59");
  EXPECT_EQ(shown[1], "00:58");
  // Entry i is read after i + 1 ticks and shows 59 - i seconds, so entry 58 is the last one before
  // zero.
  EXPECT_EQ(shown[58], "00:01");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Me().CurrentQuest, 2);
  // The 60th second uses up the time: the box opens, the quest is dropped and the timer goes off,
  // all in one tick.
  clock.Advance(1000);
  platform::DoEvents();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].title, "Temps Écoulé !"_cp);
  EXPECT_EQ(Boxes()[0].prompt, "La quête 'Les loups' est terminée ! Le temps est écoulé."_cp);
  EXPECT_EQ(Boxes()[0].flags, platform::vbInformation);
  EXPECT_EQ(Me().CurrentQuest, 0);
  EXPECT_FALSE(f.quetetimersec.Enabled());
  EXPECT_FALSE(f.tmpsquete.Visible());
  // Later seconds change nothing.
  clock.Advance(5000);
  platform::DoEvents();
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(QuestTest, CountdownBorrowsAMinuteOnlyBelowZeroSeconds) {
  platform::FakeClock clock;
  Me().CurrentQuest = 2;
  SendQuiet("tempsquete", {"121"});
  FrmTobrel& f = frmTobrel();
  std::vector<std::string> shown;
  for (int tick = 1; tick <= 3; ++tick) {
    clock.Advance(1000);
    platform::DoEvents();
    shown.push_back(f.minute.Caption() + f.seconde.Caption());
  }
  // 121 seconds start as 02:01. The first tick reaches zero seconds and keeps the minute; the
  // second goes below and borrows, giving 01:59.
  EXPECT_EQ(shown, (std::vector<std::string>{"02:00", "01:59", "01:58"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(QuestTest, UntimedOrUnknownQuestStopsTheCountdownAtTheFirstTick) {
  platform::FakeClock clock;
  // Quest 1 has no time limit and 99 lies past the table. Both are dropped without a box, which
  // the check at the end confirms.
  for (int32_t quest : {1, 99}) {
    SCOPED_TRACE(quest);
    Me().CurrentQuest = quest;
    SendQuiet("tempsquete", {"30"});
    clock.Advance(1000);
    platform::DoEvents();
    EXPECT_EQ(Me().CurrentQuest, 0);
    EXPECT_FALSE(frmTobrel().quetetimersec.Enabled());
    EXPECT_FALSE(frmTobrel().tmpsquete.Visible());
  }
  // Without a current quest the ticks do nothing at all.
  SendQuiet("tempsquete", {"30"});
  clock.Advance(3000);
  platform::DoEvents();
  // The loop left no current quest, so the timer stays on while three due seconds take nothing
  // from the 30.
  EXPECT_TRUE(frmTobrel().quetetimersec.Enabled());
  EXPECT_EQ(QuestSecondsLeft, 30);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(QuestTest, FinishedQuestBoxWithAndWithoutAQuest) {
  struct Case {
    int32_t quest;
    std::string name;
  };
  // Only quest 2 has a name to show. For 0, -1 and 99 the box must still open, with the name left
  // blank, rather than fail on the table's bounds.
  const Case cases[] = {{2, "Les loups"}, {0, ""}, {-1, ""}, {99, ""}};
  platform::FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quest);
    // SendQuiet fails on any box already recorded, so the one from the round before has to go.
    // This also replaces the responder, which is why the answer is added anew each round.
    ResetBoxes();
    Me().CurrentQuest = c.quest;
    SendQuiet("tempsquete", {"1"});
    // The last second is due when the box opens; the box lets the timers
    // run, so a countdown still going would end the quest under it.
    clock.Advance(1500);
    platform::headless::DialogAnswer answer;
    answer.pumpsFirst = 2;
    responder->Add(answer);
    // Plain Send, because SendQuiet would take the expected box for an error.
    Send("finquete");
    // A countdown that ran out under the box would add a second one.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(endCodes.empty());
    EXPECT_EQ(Boxes()[0].prompt, "Bravo!! vous venez de finir la quete : "_cp + c.name +
                                     " retourner voir celui qui vous la donnez pour avoir vos récompenses"_cp);
    EXPECT_EQ(Boxes()[0].title, "Kavren");
    EXPECT_EQ(Boxes()[0].flags, platform::vbOKOnly);
    EXPECT_FALSE(frmTobrel().quetetimersec.Enabled());
    EXPECT_FALSE(frmTobrel().tmpsquete.Visible());
    // The quest stays current until the server ends it.
    EXPECT_EQ(Me().CurrentQuest, c.quest);
  }
}

TEST_F(QuestTest, KillCounterCountsOnFromTheCaption) {
  // No current quest: nothing changes, not even the heading.
  SendQuiet("tuerquete");
  EXPECT_EQ(frmTobrel().qt.Caption(), "");
  EXPECT_EQ(frmTobrel().av.Caption(), " ");

  Me().CurrentQuest = 2;
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    SendQuiet("tuerquete");
    shown.push_back(frmTobrel().av.Caption());
  }
  // The blank caption counts as 0, and the goal is the sum of the kills over the quest's steps.
  EXPECT_EQ(shown, (std::vector<std::string>{"1/7", "2/7", "3/7"}));
  EXPECT_EQ(frmTobrel().qt.Caption(), "Monstres tuer :");
  // Counts on from whatever the line shows, past the goal.
  frmTobrel().av.SetCaption("9/12");
  SendQuiet("tuerquete");
  // Only the number before the slash is read back; the goal comes from the quest table again, so
  // 12 turns into 7.
  EXPECT_EQ(frmTobrel().av.Caption(), "10/7");
  frmTobrel().av.SetCaption("");
  SendQuiet("tuerquete");
  EXPECT_EQ(frmTobrel().av.Caption(), "1/7");
  // Quest 4 is one past the table, and here that is error 9, unlike the finished-quest box, which
  // accepts such a number.
  Me().CurrentQuest = 4;
  SendFailing("tuerquete", {}, 9);
}

TEST_F(QuestTest, PointsAreShownAgainstTheGoal) {
  SendQuiet("xpquete", {"40"});
  EXPECT_EQ(frmTobrel().qt.Caption(), "");
  Me().CurrentQuest = 2;
  SendQuiet("xpquete", {"150"});
  // 150 points are capped at the goal of 100.
  EXPECT_EQ(frmTobrel().av.Caption(), "100/100");
  EXPECT_EQ(frmTobrel().qt.Caption(), "Points gagnés :"_cp);
  SendQuiet("xpquete", {"40"});
  // The packet carries the total, not a gain: 40 replaces the 100 shown before.
  EXPECT_EQ(frmTobrel().av.Caption(), "40/100");
  // The kill counter counts on from the points line.
  SendQuiet("tuerquete");
  // The 40 points are read as 40 kills, and the goal changes to the kill goal of 7.
  EXPECT_EQ(frmTobrel().av.Caption(), "41/7");
  Me().CurrentQuest = 4;
  SendFailing("xpquete", {"1"}, 9);
}

}  // namespace
