// Drawing of players and NPCs into BackBuffer through the camera.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// How DrawSpeechBubble lays out a text: its width in 32-pixel cells, and its
// lines (each word followed by a space; at most five lines of about 19
// characters, the words that would open a sixth dropped).
int32_t SpeechBubbleCells(std::string_view text);
std::vector<std::string> SpeechBubbleLines(std::string_view text);
