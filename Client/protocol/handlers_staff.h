// Handlers of the staff answers: the account suspension window ("008" to
// "011"), the administration panel ("014" to "016") and the map list
// ("mapreport"). A window that is not open is created hidden first, which
// runs its load (and the requests its load sends) before the handler writes
// into it. A list is checked against the fields received before anything
// changes, so a short packet never leaves a half-filled list.
#pragma once

#include "protocol/packet.h"

// "008": the account the server found (empty: none). Opens the suspension
// form, or writes the not-found line naming the account asked for.
void HandleAccountCheck(const PacketFields& fields);
// "009": the suspension is recorded; hides the form and asks for the list.
void HandleAccountSuspended(const PacketFields& fields);
// "010": n, then the suspended accounts in fields 2..n.
void HandleSuspendedList(const PacketFields& fields);
// "011": account, outcome (strict number: 1 reactivated, 0 not found, 2 not
// suspended); always asks for the list again.
void HandleAccountReactivated(const PacketFields& fields);
// "014", "015": the two server options (strict numbers, 1 on).
void HandleServerLogging(const PacketFields& fields);
void HandleNpcAttackProtection(const PacketFields& fields);
// "016": the five damage settings, as texts.
void HandleDamageSettings(const PacketFields& fields);
// "mapreport": one name per map 1..MaxMaps; fills and shows the map list.
void HandleMapReport(const PacketFields& fields);
