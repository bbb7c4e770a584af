/*
 * Applies quest packets to the local player's record, the quest countdown and two labels of
 * frmTobrel. The handlers for the current quest and its progress store CurrentQuest, and the
 * finish, kill and points handlers read it back, so what these do depends on the quest stored
 * before them. Kill and point progress share the labels qt and av, each replacing what the other
 * wrote.
 */
#include "protocol/handlers_quest.h"

#include <cstdint>
#include <string>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "windows/frmTobrel.h"
#include "windows/quest_countdown.h"

namespace {

PlayerRecord& LocalPlayer() { return Players[LocalPlayerIndex]; }

}  // namespace

void HandleQuestCurrent(const PacketFields& fields) {
  const int32_t quest = fields.Long(1);
  LocalPlayer().CurrentQuest = quest;
  // Compared as sent: 0.4 names no quest but keeps the acceptance.
  if (fields.Number(1) == 0) QuestAccepted = false;
}

void HandlePlayerQuest(const PacketFields& fields) {
  PlayerRecord& player = LocalPlayer();
  player.CurrentQuest = fields.Long(1);
  QuestProgressRecord& progress = player.QuestProgress;
  progress.Value1 = fields.Long(2);
  progress.Value2 = fields.Long(3);
  progress.Value3 = fields.Long(4);
  progress.ValueText = platform::CStr(fields.Long(5));
  // Step k takes fields 4k+2 to 4k+5: step 1 reads fields 6 to 9 and step 15 reads fields 62 to
  // 65.
  for (int32_t k = 1; k <= QuestStepCount; ++k) {
    QuestStepRecord& step = progress.Steps[k];
    step.Value1 = fields.Long(4 * k + 2);
    step.KillCount = fields.Long(4 * k + 3);
    step.Value3 = fields.Long(4 * k + 4);
    step.Text = platform::CStr(fields.Long(4 * k + 5));
  }
}

void HandleQuestFinished(const PacketFields&) {
  const int32_t quest = LocalPlayer().CurrentQuest;
  // A quest the client does not know (none at all, or beyond the table)
  // still ends the countdown; the box then names no quest.
  const std::string name = Quests.InRange(quest) ? platform::Trim(Quests[quest].Name.View()) : std::string();
  // Stopped before the box, so the countdown cannot run out under it.
  StopQuestCountdown();
  platform::MsgBox("Bravo!! vous venez de finir la quete : "_cp + name +
                       " retourner voir celui qui vous la donnez pour avoir vos récompenses"_cp,
                   platform::vbOKOnly, GameName);
}

void HandleQuestEnded(const PacketFields&) { ClearQuestProgress(); }

// Number does not round, so 2.5 seconds reach the countdown as 2.5.
void HandleQuestTime(const PacketFields& fields) { StartQuestCountdown(fields.Number(1)); }

void HandleQuestKill(const PacketFields&) {
  const int32_t quest = LocalPlayer().CurrentQuest;
  if (quest < 1) return;
  FrmTobrel& form = frmTobrel();
  form.qt.SetCaption("Monstres tuer :");
  // Added up in 64 bits so that large KillCount values cannot overflow midway; the total is
  // narrowed once, after the loop.
  int64_t goal = 0;
  for (const QuestStepRecord& step : Quests[quest].Steps) goal += step.KillCount;
  const int32_t needed = platform::CLng(static_cast<double>(goal));
  const std::string caption = form.av.Caption();
  if (platform::Trim(caption).empty()) {
    form.av.SetCaption("1/" + platform::CStr(needed));
    return;
  }
  // The caption itself is the kill counter: with 10 needed, "3/10" yields 3 and becomes "4/10".
  const size_t slash = caption.find('/');
  const double done = platform::Val(slash == std::string::npos ? caption : caption.substr(0, slash));
  form.av.SetCaption(platform::CStr(static_cast<int64_t>(done) + 1) + "/" + platform::CStr(needed));
}

void HandleQuestPoints(const PacketFields& fields) {
  int32_t points = fields.Long(1);
  const int32_t quest = LocalPlayer().CurrentQuest;
  if (quest < 1) return;
  FrmTobrel& form = frmTobrel();
  form.qt.SetCaption("Points gagnés :"_cp);
  const int32_t goal = Quests[quest].PointsGoal;
  // Caps only what is displayed: 120 points against a goal of 100 show as "100/100".
  if (points > goal) points = goal;
  form.av.SetCaption(platform::CStr(points) + "/" + platform::CStr(goal));
}
