// The countdown of a timed quest in the game window: the frame tmpsquete
// with its labels minute ("05:") and seconde ("07"), counted down once a
// second by the timer quetetimersec. The server starts it ("tempsquete"),
// may stop it ("finquete"), and the game window ends the quest itself when
// the time runs out.
#pragma once

#include <cstdint>
#include <string>

// Starts the countdown at `seconds` as sent (a fraction counts: 59.6 is
// 1 minute 0 seconds). Zero or less changes nothing. Raises error 6 when the
// seconds do not fit a 32-bit number.
void StartQuestCountdown(double seconds);

// Stops the timer and hides the countdown.
void StopQuestCountdown();

// One tick of quetetimersec. With no current quest it does nothing; a quest
// that has no time limit (or that the client does not know) is dropped and
// the countdown stops; otherwise one second passes, and at 0:00 the quest is
// dropped, the countdown stops and the "Temps Écoulé !" box tells the
// player. Never raises.
void QuestCountdownTick();

// The labels' texts: minutes on at least two digits followed by ":" (5:
// "05:", 100: "100:"), seconds on at least two digits (7: "07").
std::string QuestMinutesCaption(int32_t minutes);
std::string QuestSecondsCaption(int32_t seconds);
