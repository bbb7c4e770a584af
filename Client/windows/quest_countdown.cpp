/*
 * Runs the quest countdown on two shared counters, QuestMinutesLeft and QuestSecondsLeft. Starting
 * splits the time and fills the labels before enabling the timer; each tick then takes off a
 * second, and the quest is dropped when both counters run out.
 */
#include "windows/quest_countdown.h"

#include <cmath>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "windows/frmTobrel.h"

namespace {

constexpr int32_t kTickMs = 1000;

std::string TwoDigits(int32_t value) {
  // Only 0 to 9 get a leading zero; a negative value is left as it is.
  const std::string digits = platform::CStr(value);
  return value >= 0 && value < 10 ? "0" + digits : digits;
}

// The local player's record, or nullptr before the server has named him.
PlayerRecord* LocalPlayer() { return Players.InRange(LocalPlayerIndex) ? &Players[LocalPlayerIndex] : nullptr; }

}  // namespace

std::string QuestMinutesCaption(int32_t minutes) { return TwoDigits(minutes) + ":"; }

std::string QuestSecondsCaption(int32_t seconds) { return TwoDigits(seconds); }

void StartQuestCountdown(double seconds) {
  // Written as a negation so that a NaN is refused too.
  if (!(seconds > 0)) return;
  FrmTobrel& form = frmTobrel();
  form.quetetimersec.SetInterval(kTickMs);
  const int32_t whole = platform::CLng(seconds);
  QuestMinutesLeft = whole / 60;
  // Taken from the unrounded time: 59.6 rounds to 60, so 1 minute, and the remaining -0.4 rounds
  // to 0 seconds.
  QuestSecondsLeft = platform::CLng(seconds - 60.0 * QuestMinutesLeft);
  form.tmpsquete.SetVisible(true);
  form.minute.SetCaption(QuestMinutesCaption(QuestMinutesLeft));
  form.seconde.SetCaption(QuestSecondsCaption(QuestSecondsLeft));
  form.quetetimersec.SetEnabled(true);
}

void StopQuestCountdown() {
  FrmTobrel& form = frmTobrel();
  form.quetetimersec.SetEnabled(false);
  form.tmpsquete.SetVisible(false);
}

void QuestCountdownTick() {
  PlayerRecord* player = LocalPlayer();
  if (player == nullptr) return;
  const int32_t quest = player->CurrentQuest;
  if (quest < 1) return;
  // The range test must come first, as it protects the look-up of the quest.
  if (!Quests.InRange(quest) || Quests[quest].TimeLimit < 1) {
    player->CurrentQuest = 0;
    StopQuestCountdown();
    return;
  }
  FrmTobrel& form = frmTobrel();
  // The floor keeps the counter from ever running past the 32-bit range.
  if (QuestSecondsLeft > -1000000) --QuestSecondsLeft;
  // A minute is borrowed only once the seconds have gone below 0, so 01:01
  // is followed by 01:00, then 00:59.
  if (QuestSecondsLeft < 0 && QuestMinutesLeft > 0) {
    QuestSecondsLeft = 59;
    --QuestMinutesLeft;
    form.minute.SetCaption(QuestMinutesCaption(QuestMinutesLeft));
  }
  if (QuestSecondsLeft <= 0 && QuestMinutesLeft <= 0) {
    form.seconde.SetCaption("0");
    // The name is copied now because the box below needs it after the quest is dropped.
    const std::string name = platform::Trim(Quests[quest].Name.View());
    // Done with the record before the box: packets handled under it may
    // re-create the player table.
    player->CurrentQuest = 0;
    StopQuestCountdown();
    form.seconde.SetCaption(QuestSecondsCaption(QuestSecondsLeft));
    platform::MsgBox("La quête '"_cp + name + "' est terminée ! Le temps est écoulé."_cp, platform::vbInformation,
                     "Temps Écoulé !"_cp);
    return;
  }
  form.seconde.SetCaption(QuestSecondsCaption(QuestSecondsLeft));
}
