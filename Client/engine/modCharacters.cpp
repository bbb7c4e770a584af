#include "engine/modCharacters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame_marks.h"
#include "engine/kept_pictures.h"
#include "engine/modDirectX.h"
#include "engine/modMapDraw.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/surface.h"
#include "platform/vbruntime.h"
#include "protocol/player_slots.h"

namespace {

using platform::BlitKey;
using platform::Rect;

// Weapon interval when no weapon (or an unknown one) is worn; also the time
// after which an NPC's attack flag is cleared.
constexpr int64_t kDefaultAttackInterval = 1000;
constexpr int64_t kNpcAttackFrameTime = 500;

// Positions are worked out in 64 bits from server numbers (tiles, offsets,
// sprite rows) and only narrowed by ClampPixel when they reach a surface.
// PlacedX and PlacedY give the whole placement rule; these are its camera
// terms alone, for values tested with the margin added, before them.
int64_t CameraX(int64_t preX) { return preX - int64_t{ViewOriginX} * 32 - ViewScrollX; }
int64_t CameraY(int64_t preY) { return preY - int64_t{ViewOriginY} * 32 - ViewScrollY; }

Rect SourceRect(int64_t x, int64_t y, int64_t width, int64_t height) {
  return Rect{ClampPixel(x), ClampPixel(y), ClampPixel(x + width), ClampPixel(y + height)};
}

// Fast keyed copy onto the back buffer; a rectangle that leaves either
// surface draws nothing.
void KeyedCopy(int64_t x, int64_t y, const platform::Surface& sheet, const Rect& source) {
  if (source.IsEmpty()) return;
  BackBuffer.BltFast(ClampPixel(x), ClampPixel(y), sheet, source, BlitKey::SourceKey);
}

platform::Surface& TextTarget() { return TextPassDC != nullptr ? *TextPassDC : BackBuffer.Pixels(); }

int32_t TextLength(std::string_view text) { return static_cast<int32_t>(text.size()); }

// --- Players -------------------------------------------------------------------

bool IsDrawablePlayer(int32_t n) { return Players.InRange(n) && IsPlayerSlotUsed(n); }

// The weapon's attack speed, or the default for no weapon or one the tables
// do not hold.
int64_t PlayerAttackInterval(int32_t n) {
  const PlayerRecord& p = Players[n];
  const int32_t slot = p.WornWeaponSlot;
  if (slot < 1 || slot > InventorySlots) return kDefaultAttackInterval;
  const int32_t item = p.Inv[slot].ItemNum;
  if (item < 1 || !Items.InRange(item)) return kDefaultAttackInterval;
  return Items[item].AttackSpeed;
}

// The walking frame while the first half of a step is drawn (the offset runs
// from +-32 towards 0), else the standing frame 1.
int32_t StepFrameFor(uint8_t direction, int32_t xOffset, int32_t yOffset, int32_t stepFrame) {
  switch (direction) {
    case DirUp: return yOffset > 16 ? stepFrame : 1;
    case DirDown: return yOffset < -16 ? stepFrame : 1;
    case DirLeft: return xOffset > 16 ? stepFrame : 1;
    case DirRight: return xOffset < -16 ? stepFrame : 1;
    default: return 1;
  }
}

// Player n's frame (0, 1 standing or 2: the column within his direction's
// three), and the end of an attack that has lasted its full interval. The
// lower pass shows the attack frame only while he stands; the upper pass
// whenever the attack flag is set.
int32_t PlayerFrame(int32_t n, bool onlyWhenStanding) {
  PlayerRecord& p = Players[n];
  const int64_t interval = PlayerAttackInterval(n);
  const int64_t now = platform::GetTickCount();
  // Walking or attacking, the sprite looks different at the next frame.
  if (p.Attacking != 0 || p.Moving != 0 || p.XOffset != 0 || p.YOffset != 0) MarkScene(SceneChange::Sprite);
  int32_t frame = 1;
  if (p.Attacking != 0 && (!onlyWhenStanding || p.Moving == 0)) {
    if (now < p.AttackTimer + interval / 2) frame = 2;
  } else {
    frame = StepFrameFor(p.Direction, p.XOffset, p.YOffset, p.StepFrame);
  }
  if (p.AttackTimer + interval < now) {
    p.Attacking = 0;
    p.AttackTimer = 0;
  }
  return frame;
}

// Where player n's sprite cell starts on the back buffer. `lift` raises it
// (32 for the upper half); for another player the value before the camera
// terms never goes above the map's top edge.
void PlayerCorner(int32_t n, int64_t lift, int64_t& x, int64_t& y) {
  if (n == LocalPlayerIndex) {
    x = int64_t{LocalScreenX} + ViewMarginX;
    y = int64_t{LocalScreenY} + ViewMarginY - lift;
    return;
  }
  const PlayerRecord& p = Players[n];
  x = PlacedX(int64_t{p.TileX} * 32 + p.XOffset);
  const int64_t preY = std::max<int64_t>(int64_t{p.TileY} * 32 + ViewMarginY + p.YOffset - lift, 0);
  y = CameraY(preY);
}

// Where the name texts of player n are measured from: the local player's
// placement, or the placed tile corner (not raised) of another player.
void PlayerTextCorner(int32_t n, int64_t& x, int64_t& y) {
  if (n == LocalPlayerIndex) {
    x = int64_t{LocalScreenX} + ViewMarginX;
    y = int64_t{LocalScreenY} + ViewMarginY;
    return;
  }
  const PlayerRecord& p = Players[n];
  x = PlacedX(int64_t{p.TileX} * 32 + p.XOffset);
  y = PlacedY(int64_t{p.TileY} * 32 + p.YOffset);
}

int32_t PaletteColour(int32_t index) { return platform::QBColor(index); }

int32_t NameColour(const PlayerRecord& p) {
  if (p.PkStatus != 0) return PaletteColour(ColourBrightRed);
  switch (p.AccessLevel) {
    case 0: return PaletteColour(ColourBrown);
    case 1: return NameColourLevel1;
    case 2: return NameColourLevel2;
    case 3: return NameColourLevel3;
    case 4: return NameColourLevel4;
    default: return 0;
  }
}

int32_t GuildNameColour(const PlayerRecord& p) {
  if (p.PkStatus != 0) return PaletteColour(ColourBrightRed);
  switch (p.GuildRank) {
    case 0: return PaletteColour(ColourRed);
    case 1: return PaletteColour(ColourBrightCyan);
    case 2: return PaletteColour(ColourYellow);
    case 3: return PaletteColour(ColourBrightGreen);
    case 4: return PaletteColour(ColourGrey);
    default: return 0;
  }
}

// --- NPCs ------------------------------------------------------------------------

int32_t NpcFrame(int32_t s) {
  MapNpcRecord& m = MapNpcs[s];
  const int64_t now = platform::GetTickCount();
  if (m.Attacking != 0 || m.Moving != 0 || m.XOffset != 0 || m.YOffset != 0) MarkScene(SceneChange::Npc);
  int32_t frame = 1;
  if (m.Attacking != 0) {
    if (now < m.AttackTimer + kNpcAttackFrameTime) frame = 2;
  } else {
    const int32_t step = MapNpcStepFrames.InRange(s) ? MapNpcStepFrames[s] : 0;
    frame = StepFrameFor(m.Direction, m.XOffset, m.YOffset, step);
  }
  if (m.AttackTimer + kDefaultAttackInterval < now) {
    m.Attacking = 0;
    m.AttackTimer = 0;
  }
  return frame;
}

// A big NPC's 64-pixel-wide cell hangs 16 pixels left of its tile; at the
// map's sides the part outside is cut off. Gives the source columns and the
// horizontal value before the camera terms.
void BigNpcColumns(const MapNpcRecord& m, int32_t frame, int64_t& sourceX, int64_t& width, int64_t& preX) {
  sourceX = (int64_t{m.Direction} * 3 + frame) * 64;
  width = 64;
  preX = int64_t{m.TileX} * 32 + m.XOffset - 16 + ViewMarginX;
  if (preX < 0) {
    sourceX += 16;
    width = 48;
    preX = int64_t{ViewMarginX} + m.XOffset;
  } else if (preX > int64_t{MaxMapX} * 32) {
    width = 48;
    preX = int64_t{MaxMapX} * 32 + ViewMarginX - 16;
  }
}

// --- Bars --------------------------------------------------------------------------

// The green part of a bar: hp / maxHp of the full width, rounded half to
// even, kept within the back buffer's width either way so a wild number
// from the server cannot overflow a coordinate.
int64_t BarFill(int32_t hp, int32_t maxHp, int64_t fullWidth) {
  const double share = static_cast<double>(hp) / 100.0 / (static_cast<double>(maxHp) / 100.0);
  const double limit = static_cast<double>(BackBuffer.Width());
  const double w = std::nearbyint(share * static_cast<double>(fullWidth));
  return static_cast<int64_t>(std::clamp(w, -limit, limit));
}

// Outlined in the line colour the back buffer keeps from call to call.
void Bar(int64_t x0, int64_t top, int64_t bottom, int64_t fullWidth, int32_t hp, int32_t maxHp) {
  MarkLineColourShown();
  BackBuffer.SetFillColor(platform::Color(255, 0, 0));
  BackBuffer.DrawBox(ClampPixel(x0), ClampPixel(bottom), ClampPixel(x0 + fullWidth), ClampPixel(top));
  if (maxHp == 0) return;
  BackBuffer.SetFillColor(platform::Color(0, 255, 0));
  BackBuffer.DrawBox(ClampPixel(x0), ClampPixel(bottom), ClampPixel(x0 + BarFill(hp, maxHp, fullWidth)),
                     ClampPixel(top));
}

// --- Speech bubbles ------------------------------------------------------------------

constexpr int32_t kBubbleLineChars = 19;
constexpr int32_t kBubbleMaxLines = 5;

std::vector<std::string> SplitAtSpaces(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = text.find(' ', start);
    if (space == std::string_view::npos) {
      words.emplace_back(text.substr(start));
      return words;
    }
    words.emplace_back(text.substr(start, space - start));
    start = space + 1;
  }
}

}  // namespace

// A word that opens a line does not count towards that line's length.
std::vector<std::string> SpeechBubbleLines(std::string_view text) {
  std::vector<std::string> lines(1);
  int64_t count = 0;
  for (const std::string& word : SplitAtSpaces(text)) {
    count += TextLength(word) + 1;
    if (count > kBubbleLineChars) {
      if (static_cast<int32_t>(lines.size()) == kBubbleMaxLines) break;
      lines.push_back(platform::Trim(word) + " ");
      count = 0;
    } else {
      lines.back() += word + " ";
    }
  }
  return lines;
}

int32_t SpeechBubbleCells(std::string_view text) {
  const int64_t chars = TextLength(text);
  return static_cast<int32_t>(chars >= 20 ? 6 : std::min<int64_t>(chars * 9 / 32 + 2, 16));
}

void DrawPlayerSprite(int32_t n) {
  if (!IsDrawablePlayer(n)) return;
  const int32_t frame = PlayerFrame(n, true);
  const PlayerRecord& p = Players[n];
  int64_t x = 0, y = 0;
  PlayerCorner(n, 0, x, y);
  const int64_t column = int64_t{p.Direction} * 3 + frame;
  if (p.LargeSprite == 0) {
    const int64_t top = SpriteHeightFactor == 1 ? int64_t{p.Sprite} * 32 : int64_t{p.Sprite} * 64 + 32;
    KeyedCopy(x, y, SpritesSurface, SourceRect(column * 32, top, 32, 32));
  } else {
    const int64_t top = int64_t{p.LargeSprite} * 180 + (SpriteHeightFactor == 1 ? 0 : 180);
    KeyedCopy(x, y, LargeSpritesSurface, SourceRect(column * 180, top, 180, 180));
  }
}

void DrawPlayerSpriteTop(int32_t n) {
  if (!IsDrawablePlayer(n)) return;
  const int32_t frame = PlayerFrame(n, false);
  const PlayerRecord& p = Players[n];
  // A large sprite is drawn whole by the lower pass; its sheet has no upper
  // halves of 32-pixel cells, so nothing is drawn over it here.
  if (p.LargeSprite != 0) return;
  int64_t x = 0, y = 0;
  PlayerCorner(n, 32, x, y);
  const int64_t column = int64_t{p.Direction} * 3 + frame;
  KeyedCopy(x, y, SpritesSurface, SourceRect(column * 32, int64_t{p.Sprite} * 64, 32, 32));
}

void DrawNpcSprite(int32_t slot) {
  const NpcRecord* npc = MapNpcDefinition(slot);
  if (npc == nullptr) return;
  const int32_t frame = NpcFrame(slot);
  const MapNpcRecord& m = MapNpcs[slot];
  const int64_t px = int64_t{m.TileX} * 32 + m.XOffset;
  const int64_t py = int64_t{m.TileY} * 32 + m.YOffset;
  if (npc->LargeSprite == 0) {
    const int64_t extra = NpcSpriteExtraHeight;
    const Rect source = SourceRect((int64_t{m.Direction} * 3 + frame) * 32,
                                   int64_t{npc->Sprite} * 32 * SpriteHeightFactor, 32, 32 + extra);
    const int64_t preY = std::max<int64_t>(py - extra + ViewMarginY, 0);
    KeyedCopy(PlacedX(px), CameraY(preY), SpritesSurface, source);
    return;
  }
  int64_t sourceX = 0, width = 0, preX = 0;
  BigNpcColumns(m, frame, sourceX, width, preX);
  int64_t preY = py + ViewMarginY;
  if (preY < 0) preY = int64_t{ViewMarginY} + m.YOffset;
  KeyedCopy(CameraX(preX), CameraY(preY), BigSpritesSurface,
            SourceRect(sourceX, int64_t{npc->Sprite} * 64 + 32, width, 32));
}

void DrawNpcSpriteTop(int32_t slot) {
  const NpcRecord* npc = MapNpcDefinition(slot);
  if (npc == nullptr || npc->LargeSprite == 0) return;
  const int32_t frame = NpcFrame(slot);
  const MapNpcRecord& m = MapNpcs[slot];
  int64_t sourceX = 0, width = 0, preX = 0;
  BigNpcColumns(m, frame, sourceX, width, preX);
  const int64_t preY = int64_t{m.TileY} * 32 + m.YOffset + ViewMarginY - 32;
  // Above the map's top edge the upper half has nothing to show.
  if (preY < 0) return;
  KeyedCopy(CameraX(preX), CameraY(preY), BigSpritesSurface, SourceRect(sourceX, int64_t{npc->Sprite} * 64, width, 32));
}

void DrawPlayerName(int32_t n) {
  if (!Players.InRange(n)) return;
  const std::string name = GetPlayerName(n);
  int64_t left = 0, top = 0;
  PlayerTextCorner(n, left, top);
  const int64_t lift = n == LocalPlayerIndex ? 57 : 55;
  DrawOutlinedText(TextTarget(), static_cast<double>(ClampPixel(left + 16 - 4 * int64_t{TextLength(name)})),
                   static_cast<double>(ClampPixel(top - lift)), name, NameColour(Players[n]));
}

void DrawPlayerGuildName(int32_t n) {
  if (!Players.InRange(n)) return;
  const std::string guild = GetPlayerGuild(n);
  int64_t left = 0, top = 0;
  PlayerTextCorner(n, left, top);
  DrawOutlinedText(TextTarget(), static_cast<double>(ClampPixel(left + 16 - 4 * int64_t{TextLength(guild)})),
                   static_cast<double>(ClampPixel(top - 43)), guild, GuildNameColour(Players[n]));
}

void DrawNpcName(int32_t slot) {
  const NpcRecord* npc = MapNpcDefinition(slot);
  if (npc == nullptr) return;
  const std::string name = platform::Trim(npc->Name);
  // Names beginning "**" belong to NPCs that stay anonymous.
  if (name.compare(0, 2, "**") == 0) return;
  const MapNpcRecord& m = MapNpcs[slot];
  const int32_t colour = npc->Behaviour == NpcQuestGiver ? platform::RGB(0, 255, 0) : platform::RGB(255, 255, 255);
  const int64_t x = PlacedX(int64_t{m.TileX} * 32 + m.XOffset + 16 - 4 * int64_t{TextLength(name)});
  const int64_t rowY = int64_t{m.TileY} * 32 + m.YOffset;
  // A normal NPC's name is placed without the view margin, as it always was.
  const int64_t y = npc->LargeSprite != 0 ? PlacedY(rowY - 16 - NpcSpriteExtraHeight) : CameraY(rowY - 14);
  DrawOutlinedText2(TextTarget(), static_cast<double>(ClampPixel(x)), static_cast<double>(ClampPixel(y)), name, colour);
}

void DrawLocalHpBar() {
  const int32_t n = LocalPlayerIndex;
  if (!Players.InRange(n)) return;
  const PlayerRecord& p = Players[n];
  if (p.Hp == 0) return;
  const int64_t x = PlacedX(int64_t{p.TileX} * 32 + p.XOffset);
  const int64_t y = PlacedY(int64_t{p.TileY} * 32 + p.YOffset) + 35;
  Bar(x, y - 2, y + 2, 32, p.Hp, p.MaxHp);
}

void DrawNpcHpBar(int32_t slot) {
  const NpcRecord* npc = MapNpcDefinition(slot);
  if (npc == nullptr) return;
  const MapNpcRecord& m = MapNpcs[slot];
  if (m.Hp == 0) return;
  const int64_t x = PlacedX(int64_t{m.TileX} * 32 + m.XOffset);
  const int64_t y = PlacedY(int64_t{m.TileY} * 32 + m.YOffset);
  const bool wide = npc->LargeSprite == 1;
  const int64_t width = wide ? 50 : 32;
  const int64_t x0 = wide ? x - 9 : x;
  Bar(x0, y + 32, y + 36, width, m.Hp, m.MaxHp);
}

namespace {

// Cell `cell` of `sheet` copied with its colour key onto `surface` at x0
// for every row from yFirst to yLast, as DrawOverlayCellAtEveryRow.
// Worked out once per pixel instead of one 32 x 32 copy per row: a pixel
// shows the latest copy that covers it with a pixel other than the key.
void CellAtEveryRowOn(platform::Surface& surface, const platform::Surface& sheet, int64_t x0, int64_t yFirst,
                      int64_t yLast, int32_t cell, int64_t columns) {
  if (yLast < yFirst || cell < 0 || columns < 1) return;
  platform::ReadOnlyPixels source;
  platform::LockedPixels target;
  if (sheet.LockReadOnly(source) != platform::DrawResult::Ok) return;
  if (surface.Lock(target) != platform::DrawResult::Ok) return;
  const int64_t sourceX = int64_t{cell % 14} * 32;
  const int64_t sourceY = int64_t{cell / 14} * 32;
  if (sourceX + 32 > source.Width || sourceY + 32 > source.Height) return;
  // Only the columns inside the surface and the copies that fit it draw
  // anything.
  int64_t columnFrom = 0, columnTo = 0;  // those inside: one run of them
  for (int64_t c = columns - 1; c >= 0; --c) {
    if (x0 + 32 * c >= 0 && x0 + 32 * c + 32 <= target.Width) {
      if (columnTo == 0) columnTo = c + 1;
      columnFrom = c;
    }
  }
  if (columnFrom >= columnTo) return;
  const int64_t first = std::max<int64_t>(yFirst, 0);
  const int64_t last = std::min<int64_t>(yLast, int64_t{target.Height} - 32);
  if (last < first) return;
  const bool keyed = sheet.HasColorKey();
  const platform::Pixel key = sheet.ColorKey();
  // nextShown[k][column]: the first source row at or below k whose pixel in
  // that column is not the key (32: none), and shown[k][column] that pixel.
  int32_t nextShown[33][32];
  platform::Pixel shown[33][32];
  for (int32_t column = 0; column < 32; ++column) {
    nextShown[32][column] = 32;
    shown[32][column] = 0;
  }
  for (int32_t k = 31; k >= 0; --k) {
    const platform::Pixel* src = source.Row(static_cast<int32_t>(sourceY) + k) + sourceX;
    for (int32_t column = 0; column < 32; ++column) {
      // All ones where the pixel is the key (masks rather than branches,
      // so the loop vectorises).
      const uint32_t hidden = 0u - static_cast<uint32_t>(keyed & (src[column] == key));
      nextShown[k][column] = static_cast<int32_t>((static_cast<uint32_t>(nextShown[k + 1][column]) & hidden) |
                                                  (static_cast<uint32_t>(k) & ~hidden));
      shown[k][column] = (shown[k + 1][column] & hidden) | (src[column] & ~hidden);
    }
  }
  // Rows every copy of the cell covers in full show, in each column, the
  // first source row not keyed out: one fixed row, copied as runs of the
  // columns that show something.
  int32_t runs[33][2];
  int32_t runCount = 0;
  for (int32_t column = 0; column < 32; ++column) {
    if (nextShown[0][column] == 32) continue;
    if (runCount > 0 && runs[runCount - 1][1] == column) {
      runs[runCount - 1][1] = column + 1;
    } else {
      runs[runCount][0] = column;
      runs[runCount][1] = column + 1;
      ++runCount;
    }
  }
  for (int64_t y = first; y <= last + 31; ++y) {
    // Source row k reaches row y from the copy started at y - k: the
    // smallest k that is not the key comes from the latest copy.
    const int64_t lowest = std::max<int64_t>(0, y - last);
    const int64_t highest = std::min<int64_t>(31, y - first);
    platform::Pixel* const line = target.Row(static_cast<int32_t>(y));
    if (lowest == 0 && highest == 31) {
      for (int64_t c = columnFrom; c < columnTo; ++c) {
        platform::Pixel* row = line + x0 + 32 * c;
        for (int32_t r = 0; r < runCount; ++r) {
          std::memcpy(row + runs[r][0], shown[0] + runs[r][0],
                      static_cast<std::size_t>(runs[r][1] - runs[r][0]) * sizeof(platform::Pixel));
        }
      }
      continue;
    }
    // Near the first and last copies: a column shows its pixel only when
    // that row is one some copy reaches (a mask, so the loop vectorises).
    const int32_t* next = nextShown[lowest];
    const platform::Pixel* pixel = shown[lowest];
    const auto reach = static_cast<int32_t>(highest);
    for (int64_t c = columnFrom; c < columnTo; ++c) {
      platform::Pixel* row = line + x0 + 32 * c;
      for (int32_t column = 0; column < 32; ++column) {
        const uint32_t show = 0u - static_cast<uint32_t>(next[column] <= reach);
        row[column] = (pixel[column] & show) | (row[column] & ~show);
      }
    }
  }
}

// The overlay cells a bubble is made of.
constexpr int32_t kBubbleCells[] = {1, 2, 3, 4, 5, 15, 16, 17, 19};

// A bubble's pieces in the order they are drawn, each placed relative to
// its top-left cell: the top row, the sides down to the last line, the
// bottom row, then the lines of text centred in white.
template <class Pieces>
void DrawBubblePieces(Pieces& to, int64_t cells, const std::vector<std::string>& lines) {
  const int64_t last = static_cast<int64_t>(lines.size()) - 1;
  const int64_t right = cells * 32 - 32;
  to.Cell(0, 0, 1);
  to.Cell(right, 0, 2);
  for (int64_t i = 1; i <= cells - 2; ++i) to.Cell(i * 32, 0, 16);
  if (last >= 2) {
    // The sides are copied at every pixel row between (the columns do not
    // overlap, so each can be done on its own).
    const int64_t sidesLast = (last - 2) * 32 + 6;
    to.CellAtEveryRow(0, 6, sidesLast, 19, 1);
    to.CellAtEveryRow(right, 6, sidesLast, 17, 1);
    to.CellAtEveryRow(32, 6, sidesLast, 5, cells - 2);
  }
  const int64_t bottom = last * 16 + 6;
  to.Cell(0, bottom, 3);
  to.Cell(right, bottom, 4);
  for (int64_t i = 1; i <= cells - 2; ++i) to.Cell(i * 32, bottom, 15);
  for (int64_t k = 0; k <= last; ++k) {
    const std::string& line = lines[static_cast<std::size_t>(k)];
    if (line.empty()) continue;
    to.Text(cells * 16 + 3 - 4 * int64_t{TextLength(line)}, 10 + 16 * k, line);
  }
}

// The pieces on the back buffer, the bubble's top-left cell at map pixel
// (o, u). Our back buffer takes copies while its text context is held, so
// the bubble is drawn without giving TextPassDC back.
struct BubbleOnMap {
  int64_t o, u;
  void Cell(int64_t dx, int64_t dy, int32_t cell) const { DrawOverlayCell(o + dx, u + dy, cell); }
  void CellAtEveryRow(int64_t dx, int64_t dyFirst, int64_t dyLast, int32_t cell, int64_t columns) const {
    DrawOverlayCellAtEveryRow(o + dx, u + dyFirst, u + dyLast, cell, columns);
  }
  void Text(int64_t dx, int64_t dy, const std::string& line) const {
    DrawOutlinedText(TextTarget(), static_cast<double>(ClampPixel(PlacedX(o) + dx)),
                     static_cast<double>(ClampPixel(PlacedY(u) + dy)), line, PaletteColour(ColourBrightWhite));
  }
};

// The pieces on a picture of their own, the top-left cell at (x, y): the
// copies drawn there, the lines gathered (placed from the top-left cell).
struct BubbleOnCanvas {
  platform::Surface* canvas;
  const platform::Surface& sheet;
  int32_t x, y;
  std::vector<KeptPicture::Line>* lines;
  void Cell(int64_t dx, int64_t dy, int32_t cell) const {
    if (canvas == nullptr) return;
    canvas->BltFast(ClampPixel(x + dx), ClampPixel(y + dy), sheet,
                    Rect::FromSize((cell % 14) * 32, (cell / 14) * 32, 32, 32), BlitKey::SourceKey);
  }
  void CellAtEveryRow(int64_t dx, int64_t dyFirst, int64_t dyLast, int32_t cell, int64_t columns) const {
    if (canvas != nullptr) CellAtEveryRowOn(*canvas, sheet, x + dx, y + dyFirst, y + dyLast, cell, columns);
  }
  void Text(int64_t dx, int64_t dy, const std::string& line) const {
    if (lines != nullptr) lines->push_back({ClampPixel(dx), ClampPixel(dy), line});
  }
};

void DrawBubbleLine(platform::Surface& target, int32_t x, int32_t y, std::string_view line, const Rect& clip) {
  DrawOutlinedTextIn(target, x, y, line, PaletteColour(ColourBrightWhite), clip);
}

// Everything the pieces of a bubble may change, relative to its top-left
// cell.
Rect BubbleArea(int64_t cells, const std::vector<std::string>& lines, const std::vector<KeptPicture::Line>& texts,
                const platform::Font& font) {
  const int64_t last = static_cast<int64_t>(lines.size()) - 1;
  int64_t left = 0, top = 0;
  int64_t right = std::max<int64_t>(cells, 1) * 32;
  int64_t bottom = std::max<int64_t>(last * 16 + 6, last >= 2 ? (last - 2) * 32 + 6 : 0) + 32;
  for (const KeptPicture::Line& line : texts) {
    const Rect text = font.OutlinedBounds(line.text);
    if (text.IsEmpty()) continue;
    left = std::min<int64_t>(left, int64_t{line.x} + text.Left);
    right = std::max<int64_t>(right, int64_t{line.x} + text.Right);
    top = std::min<int64_t>(top, int64_t{line.y} + text.Top);
    bottom = std::max<int64_t>(bottom, int64_t{line.y} + text.Bottom);
  }
  return Rect{ClampPixel(left), ClampPixel(top), ClampPixel(right), ClampPixel(bottom)};
}

KeptPictures& BubblePictures() {
  static KeptPictures pictures;
  return pictures;
}
bool bubblePassOpen = false;

// What every kept bubble was drawn from besides its text: the font, the
// overlay sheet's colour key and size, and the pixels of its bubble cells.
std::vector<platform::Pixel> BubbleStamp() {
  const platform::Font* font = GameFontHandle.get();
  const auto address = reinterpret_cast<uintptr_t>(font);
  std::vector<platform::Pixel> stamp{static_cast<platform::Pixel>(address),
                                     static_cast<platform::Pixel>(address >> 32)};
  if (!TileSheetSurfaces.InRange(LastTileSheet)) return stamp;
  const platform::Surface& sheet = TileSheetSurfaces[LastTileSheet];
  platform::ReadOnlyPixels p;
  if (sheet.LockReadOnly(p) != platform::DrawResult::Ok) return stamp;
  stamp.insert(stamp.end(), {sheet.HasColorKey() ? 1u : 0u, sheet.ColorKey(), static_cast<platform::Pixel>(p.Width),
                             static_cast<platform::Pixel>(p.Height)});
  for (const int32_t cell : kBubbleCells) {
    const int32_t cx = (cell % 14) * 32, cy = (cell / 14) * 32;
    if (cx + 32 > p.Width || cy + 32 > p.Height) continue;
    for (int32_t row = 0; row < 32; ++row) stamp.insert(stamp.end(), p.Row(cy + row) + cx, p.Row(cy + row) + cx + 32);
  }
  return stamp;
}

// The bubble of `text` drawn from its kept picture, its top-left cell at
// map pixel (o, u); false where it must be drawn piece by piece (no
// overlay sheet, near the back buffer's edges, anything lost, or a frame
// with more different bubbles than the kept pictures hold).
bool DrawKeptBubble(std::string_view text, int64_t cells, int64_t o, int64_t u) {
  if (GameFontHandle == nullptr || &TextTarget() != &BackBuffer.Pixels()) return false;
  if (!TileSheetLoaded.InRange(LastTileSheet) || TileSheetLoaded[LastTileSheet] == 0) return false;
  if (!TileSheetSurfaces.InRange(LastTileSheet)) return false;
  const platform::Surface& sheet = TileSheetSurfaces[LastTileSheet];
  if (sheet.IsEmpty() || sheet.IsLost()) return false;
  if (!bubblePassOpen) BubblePictures().BeginPass(BubbleStamp());
  const KeptPicture* picture = BubblePictures().Get(text, [&] {
    const std::vector<std::string> lines = SpeechBubbleLines(text);
    std::vector<KeptPicture::Line> texts;
    BubbleOnCanvas gather{nullptr, sheet, 0, 0, &texts};
    DrawBubblePieces(gather, cells, lines);
    const Rect area = BubbleArea(cells, lines, texts, *GameFontHandle);
    return KeptPicture::Make(
        area,
        [&](platform::Surface& canvas, int32_t dx, int32_t dy) {
          BubbleOnCanvas to{&canvas, sheet, dx, dy, nullptr};
          DrawBubblePieces(to, cells, lines);
        },
        std::move(texts), DrawBubbleLine);
  });
  return picture != nullptr && picture->DrawAt(BackBuffer.Pixels(), PlacedX(o), PlacedY(u), DrawBubbleLine);
}

}  // namespace

void BeginSpeechBubbles() {
  BubblePictures().BeginPass(BubbleStamp());
  bubblePassOpen = true;
}

void EndSpeechBubbles() { bubblePassOpen = false; }

void ForgetKeptSpeechBubbles() { BubblePictures().Clear(); }

std::size_t KeptSpeechBubbleBytes() { return BubblePictures().Bytes(); }

namespace {

// Player n's bubble: its text, its width in cells and its top-left cell
// (map pixels); false when there is none.
bool PlaceBubble(int32_t n, std::string_view& text, int64_t& cells, int64_t& o, int64_t& u) {
  if (!Players.InRange(n) || !SpeechBubbles.InRange(n)) return false;
  text = SpeechBubbles[n].Text;
  if (text.empty()) return false;
  const PlayerRecord& p = Players[n];
  cells = SpeechBubbleCells(text);
  o = int64_t{p.TileX} * 32 + p.XOffset + 32 - cells * 16 - 16;
  u = int64_t{p.TileY} * 32 + p.YOffset + 43;
  return true;
}

}  // namespace

void DrawSpeechBubble(int32_t n) {
  std::string_view text;
  int64_t cells = 0, o = 0, u = 0;
  if (!PlaceBubble(n, text, cells, o, u)) return;
  if (DrawKeptBubble(text, cells, o, u)) return;
  BubbleOnMap to{o, u};
  DrawBubblePieces(to, cells, SpeechBubbleLines(text));
}

void DrawSpeechBubblePieces(int32_t n) {
  std::string_view text;
  int64_t cells = 0, o = 0, u = 0;
  if (!PlaceBubble(n, text, cells, o, u)) return;
  BubbleOnMap to{o, u};
  DrawBubblePieces(to, cells, SpeechBubbleLines(text));
}

void DrawOverlayCellAtEveryRow(int64_t px, int64_t pyFirst, int64_t pyLast, int32_t cell, int64_t columns) {
  if (!TileSheetLoaded.InRange(LastTileSheet) || TileSheetLoaded[LastTileSheet] == 0) return;
  if (!TileSheetSurfaces.InRange(LastTileSheet)) return;
  platform::Surface& target = BackBuffer.Pixels();
  const platform::Surface& sheet = TileSheetSurfaces[LastTileSheet];
  const int64_t x0 = PlacedX(px), yFirst = PlacedY(pyFirst), yLast = PlacedY(pyLast);
  if (target.IsRecording()) {
    const platform::Rect area{ClampPixel(x0), ClampPixel(yFirst), ClampPixel(x0 + 32 * std::max<int64_t>(columns, 0)),
                              ClampPixel(yLast + 32)};
    uint64_t key = 0;
    for (const int64_t v : {x0, yFirst, yLast, int64_t{cell}, columns})
      key = platform::MixKey(key, static_cast<uint64_t>(v));
    if (target.Defer(
            area, key,
            [&target, &sheet, x0, yFirst, yLast, cell, columns](const platform::Rect&) {
              CellAtEveryRowOn(target, sheet, x0, yFirst, yLast, cell, columns);
            },
            &sheet, false)) {
      return;
    }
  }
  CellAtEveryRowOn(target, sheet, x0, yFirst, yLast, cell, columns);
}

const NpcRecord* MapNpcDefinition(int32_t slot) {
  if (!MapNpcs.InRange(slot)) return nullptr;
  const int32_t npcNum = MapNpcs[slot].NpcNum;
  if (npcNum <= 0 || !Npcs.InRange(npcNum)) return nullptr;
  return &Npcs[npcNum];
}
