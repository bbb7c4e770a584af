// Handlers of the local player's quest: the quest under way and its
// progress, its end, the countdown of a timed quest and the progress line of
// the quest log. The quest definitions come with "updatequete".
#pragma once

#include "protocol/packet.h"

// "quetecour": 1 quest (0: none, which also forgets the acceptance).
void HandleQuestCurrent(const PacketFields& fields);
// "playerquete": 1 quest, 2..5 progress values, 6..65 fifteen steps of 4.
void HandlePlayerQuest(const PacketFields& fields);
// "finquete": stops the countdown, then tells the player the goal is
// reached (the quest's name when the client knows the quest).
void HandleQuestFinished(const PacketFields& fields);
// "terminequete": the quest is over and its progress emptied.
void HandleQuestEnded(const PacketFields& fields);
// "tempsquete": 1 seconds left; starts the countdown.
void HandleQuestTime(const PacketFields& fields);
// "tuerquete": one more monster killed, out of the quest's total.
void HandleQuestKill(const PacketFields& fields);
// "xpquete": 1 points gained so far, shown against the quest's goal.
void HandleQuestPoints(const PacketFields& fields);
