// The yellow frames around the worn slots of the game window's inventory
// grid.
#pragma once

// Hides the four EquipS frames, then frames each inventory slot of the local
// player that holds a worn item (not a currency): EquipS(0) the weapon, (1)
// the armour, (2) the helmet, (3) the shield, two pixels outside the slot's
// picture. An item number the client does not know frames nothing.
void RefreshEquipmentPictures();
