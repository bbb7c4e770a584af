#include "protocol/handlers_display.h"

#include "engine/modTypes.h"

void HandlePicValue(const PacketFields& fields) {
  // Each field is stored as soon as it is read: a bad field ends the packet
  // with the ones before it kept.
  TallSpriteSetting = fields.Byte(1);
  SpriteHeightFactor = fields.Byte(2);
  NpcSpriteExtraHeight = fields.Byte(3);
  // A server that leaves them at 0 means the usual tall sprites.
  if (SpriteHeightFactor == 0) SpriteHeightFactor = 2;
  if (TallSpriteSetting == 0) TallSpriteSetting = 64;
  NameColourLevel1 = fields.Long(4);
  NameColourLevel2 = fields.Long(5);
  NameColourLevel3 = fields.Long(6);
  NameColourLevel4 = fields.Long(7);
}
