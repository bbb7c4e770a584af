#include "engine/modCharacters.h"

void DrawPlayerSprite(int32_t) {}
void DrawPlayerSpriteTop(int32_t) {}
void DrawNpcSprite(int32_t) {}
void DrawNpcSpriteTop(int32_t) {}
void DrawPlayerName(int32_t) {}
void DrawPlayerGuildName(int32_t) {}
void DrawNpcName(int32_t) {}
void DrawLocalHpBar() {}
void DrawNpcHpBar(int32_t) {}
void DrawSpeechBubble(int32_t) {}
