// Handlers of the short-lived effects the server starts: damage numbers, a
// flying arrow, a blood splash, a spell animation, an emoticon, the level-up
// picture and the item-break notice. Each only stores the effect's
// parameters with the time it began; the frame loop and the world effects
// animate and end them.
#pragma once

#include "protocol/packet.h"

// "blitplayerdmg": 1 damage dealt, 2 map NPC slot hit.
void HandleBlitPlayerDamage(const PacketFields& fields);
// "blitnpcdmg": 1 damage the local player took.
void HandleBlitNpcDamage(const PacketFields& fields);
// "checkarrows": 1 shooter, 2 arrow kind (1..100), 3 direction; starts a
// flight one tile ahead of the shooter in his first free flight slot (none
// free: nothing happens).
void HandleCheckArrows(const PacketFields& fields);
// "bloodanim": 1 player holding it, 2 target, 3 target kind (0 player, else
// map NPC slot); a random row of the blood sheet.
void HandleBloodAnim(const PacketFields& fields);
// "spellanim": 1 spell, 2 picture row, 3 ms per frame, 4 rounds, 5 caster,
// 6 target kind, 7 target; one more animation of the caster.
void HandleSpellAnim(const PacketFields& fields);
// "checkemoticons": 1 player, 2 emoticon row.
void HandleCheckEmoticons(const PacketFields& fields);
// "levelup": 1 player; the level-up picture for 3000 ms.
void HandleLevelUp(const PacketFields& fields);
// "itembreak": 1 worn slot (1..4, any other is a run-time error), 2 and 3
// numbers the client has no use for.
void HandleItemBreak(const PacketFields& fields);
