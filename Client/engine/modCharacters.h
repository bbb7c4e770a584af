// Drawing of players and NPCs into BackBuffer through the camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NpcRecord;

void DrawPlayerSprite(int32_t n);
void DrawPlayerSpriteTop(int32_t n);
void DrawNpcSprite(int32_t slot);
void DrawNpcSpriteTop(int32_t slot);
void DrawPlayerName(int32_t n);
void DrawPlayerGuildName(int32_t n);
void DrawNpcName(int32_t slot);
void DrawLocalHpBar();
void DrawNpcHpBar(int32_t slot);
// Player n's speech bubble. A bubble is drawn from a picture kept of it
// when its pixels do not depend on what lies under it and it lies wholly
// inside the back buffer; otherwise (and always in DrawSpeechBubblePieces)
// piece by piece. Both give the same pixels.
void DrawSpeechBubble(int32_t n);
void DrawSpeechBubblePieces(int32_t n);
// Around a frame's bubbles: the kept pictures are checked against the
// overlay sheet and the font once for all of them (a bubble drawn outside
// these checks them itself).
void BeginSpeechBubbles();
void EndSpeechBubbles();
// The kept pictures: forgotten, and the memory they hold.
void ForgetKeptSpeechBubbles();
std::size_t KeptSpeechBubbleBytes();

// How DrawSpeechBubble lays out a text: its width in 32-pixel cells, and its
// lines (each word followed by a space; at most five lines of about 19
// characters, the words that would open a sixth dropped).
int32_t SpeechBubbleCells(std::string_view text);
std::vector<std::string> SpeechBubbleLines(std::string_view text);

// Cell `cell` of the overlay sheet copied with its colour key at map pixel
// (px, py) for every py from pyFirst to pyLast in turn, each copy all or
// nothing as a single copy is: the sides of a speech bubble. With `columns`
// above 1, the same again at px + 32, px + 64 and so on (a bubble's middle).
void DrawOverlayCellAtEveryRow(int64_t px, int64_t pyFirst, int64_t pyLast, int32_t cell, int64_t columns = 1);

// The definition of the NPC in map NPC slot `slot`, or nullptr for a slot
// outside 1..15, an empty slot or an NPC number outside the NPC table: such
// an NPC draws nothing (sprite, bar, name, damage number). Not to be kept
// across anything that lets messages run.
const NpcRecord* MapNpcDefinition(int32_t slot);
