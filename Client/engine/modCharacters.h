// Drawing of players and NPCs into BackBuffer through the camera.
#pragma once

#include <cstdint>

void DrawPlayerSprite(int32_t n);
void DrawPlayerSpriteTop(int32_t n);
void DrawNpcSprite(int32_t slot);
void DrawNpcSpriteTop(int32_t slot);
void DrawPlayerName(int32_t n);
void DrawPlayerGuildName(int32_t n);
void DrawNpcName(int32_t slot);
void DrawLocalHpBar();
void DrawNpcHpBar(int32_t slot);
void DrawSpeechBubble(int32_t n);
