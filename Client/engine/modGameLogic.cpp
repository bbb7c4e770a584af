#include "engine/modGameLogic.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ModINI.h"
#include "engine/frame_marks.h"
#include "engine/frame_tracker.h"
#include "engine/modCharacters.h"
#include "engine/modDirectX.h"
#include "engine/modEffects.h"
#include "engine/modMain.h"
#include "engine/modMapDraw.h"
#include "engine/modMovement.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/surface.h"
#include "platform/surface_update.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "protocol/player_slots.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

namespace {

constexpr int64_t kFrameMs = 30;
constexpr int32_t kStepsPerRateWindow = 33;
constexpr int64_t kTileAnimMs = 250;
constexpr int64_t kDefaultAttackMs = 1000;
constexpr int64_t kPickUpMs = 250;
constexpr int32_t kMapNpcSlots = 15;

bool sessionLoopRunning = false;
FrameTraceHook traceHook;

bool trackFrames = true;  // see SetFrameTracking
FrameTracker& Tracker() {
  static FrameTracker tracker;
  return tracker;
}
// What the game screen was last given: its pixels' version after the copy
// and the margins the copy was placed with.
struct ShownCopy {
  uint64_t version = 0;
  int32_t marginX = 0, marginY = 0;
};
ShownCopy shownCopy;
// The bands of the back buffer a frame drew again, kept between frames.
std::vector<platform::Rect> changedBands;

void Trace(std::string_view step, int64_t arg = 0) {
  if (traceHook) traceHook(step, arg);
}

// --- Who is where -------------------------------------------------------------

bool LocalPlayerExists() { return Players.InRange(LocalPlayerIndex); }

int32_t LocalMapNum() { return LocalPlayerExists() ? Players[LocalPlayerIndex].Map : 0; }

// Indexed again at every use: a drawing call may send, and a "maxinfo"
// answered meanwhile re-creates the tables.
bool IsOnLocalMap(int32_t n) { return Players.InRange(n) && IsPlayerSlotUsed(n) && Players[n].Map == LocalMapNum(); }

int32_t MapNpcNum(int32_t slot) { return MapNpcs.InRange(slot) ? MapNpcs[slot].NpcNum : 0; }

const MapRecord* LocalMap() {
  const int32_t mapNum = LocalMapNum();
  return Maps.InRange(mapNum) ? &Maps[mapNum] : nullptr;
}

// --- Display options (kept in memory, following the file) --------------------------

std::string OptionText(std::string_view key) { return DisplayOptionText(key); }
double OptionNumber(std::string_view key) { return platform::Val(OptionText(key)); }

void AddRise(int32_t& rise) {
  if (rise < std::numeric_limits<int32_t>::max()) ++rise;
}

// --- Frame parts ----------------------------------------------------------------

void PollReleasedKeys() {
  struct Watched {
    int key;
    bool* flag;
  };
  const Watched watched[] = {{kKeyUp, &KeyUpHeld},       {kKeyDown, &KeyDownHeld}, {kKeyLeft, &KeyLeftHeld},
                             {kKeyRight, &KeyRightHeld}, {kKeyCtrl, &KeyCtrlHeld}, {kKeyShift, &KeyShiftHeld}};
  for (const Watched& w : watched) {
    if (*w.flag && !platform::KeyIsDown(w.key)) *w.flag = false;
  }
}

void RefreshStatLabels() {
  if (!LocalPlayerExists()) return;
  const bool show = GetPlayerStatPoints(LocalPlayerIndex) >= 1;
  FrmTobrel& game = frmTobrel();
  for (platform::Label* label : {&game.AddStr, &game.AddDef, &game.AddSpeed, &game.AddMagi}) {
    label->SetVisible(show);
  }
}

// An emptied box is cleared too, so an icon drawn into it earlier goes. A
// box that is plain already is left alone, so the window is not drawn again
// for nothing every frame.
void EmptyPictureBox(platform::PictureBox& box) {
  if (box.GetPicture()) {
    box.SetPicture(nullptr);
    return;
  }
  const platform::Surface& image = box.Image();
  if (!image.IsEmpty() && !image.IsLost() && image.Width() == box.Width() && image.Height() == box.Height() &&
      platform::AreaIsPlain(image, image.Bounds(), platform::PixelFromRgb(box.BackColor()))) {
    return;
  }
  box.Cls();
}

void RefreshInventoryIcons() {
  if (!frmTobrel().picInv3.Visible()) return;
  for (int32_t i = 0; i < InventorySlots; ++i) {
    platform::PictureBox& box = frmTobrel().picInv[i];
    if (box.GetPicture()) {
      EmptyPictureBox(box);
      continue;
    }
    const int32_t itemNum = LocalPlayerExists() ? GetPlayerInventoryItem(LocalPlayerIndex, i + 1) : 0;
    if (itemNum <= 0 || !Items.InRange(itemNum)) {
      EmptyPictureBox(box);
      continue;
    }
    const int64_t picture = Items[itemNum].Picture;
    CopySurfaceToPicture(ItemsSurface, box, ClampPixel(32 * (picture % 6)), ClampPixel(32 * (picture / 6)));
  }
}

int64_t WornWeaponInterval() {
  const PlayerRecord& me = Players[LocalPlayerIndex];
  const int32_t slot = me.WornWeaponSlot;
  if (slot <= 0 || !me.Inv.InRange(slot)) return kDefaultAttackMs;
  const int32_t itemNum = me.Inv[slot].ItemNum;
  if (itemNum <= 0) return kDefaultAttackMs;
  // A weapon the item table does not hold keeps the bare-handed pace.
  if (!Items.InRange(itemNum)) return kDefaultAttackMs;
  return Items[itemNum].AttackSpeed;
}

void RunLogicStep(int64_t d) {
  Trace("LogicStep", d);
  StartPlayerStep();
  TryAttack();
  for (int32_t n = 1; n <= MaxPlayers; ++n) {
    if (IsPlayerSlotUsed(n)) ProcessPlayerStep(n);
  }
  for (int32_t k = 1; k <= kMapNpcSlots; ++k) {
    if (MapNpcNum(k) > 0) ProcessNpcStep(k);
  }
  if (d > TileAnimTick + kTileAnimMs) {
    TileAnimPhase = TileAnimPhase == 0 ? 1 : 0;
    TileAnimTick = d;
  }
}

// --- World ------------------------------------------------------------------------

struct TileWindow {
  int32_t x0, x1, y0, y1;
};

// The visible tiles plus one on every side, cut to the map; `extraBelow`
// rows more at the bottom for what is drawn above its own tile.
TileWindow VisibleTiles(const ViewSize& view, int32_t extraBelow) {
  TileWindow w{};
  w.x0 = ViewOriginX - 1;
  w.x1 = ViewOriginX + view.HalfX + view.RestX + 1;
  w.y0 = ViewOriginY - 1;
  w.y1 = ViewOriginY + view.HalfY + view.RestY + 1 + extraBelow;
  return w;
}

TileWindow OnMap(TileWindow w) {
  w.x0 = std::max(w.x0, 0);
  w.y0 = std::max(w.y0, 0);
  w.x1 = std::min(w.x1, MaxMapX);
  w.y1 = std::min(w.y1, MaxMapY);
  return w;
}

template <class Draw>
void ForTiles(const TileWindow& w, std::string_view step, Draw draw) {
  int64_t count = 0;
  for (int32_t y = w.y0; y <= w.y1; ++y) {
    for (int32_t x = w.x0; x <= w.x1; ++x) {
      draw(x, y);
      ++count;
    }
  }
  Trace(step, count);
}

template <class Draw>
void ForPlayersOnMap(Draw draw) {
  for (int32_t n = 1; n <= MaxPlayers; ++n) {
    if (IsOnLocalMap(n)) draw(n);
  }
}

void DrawNpcs(bool flying) {
  for (int32_t k = 1; k <= kMapNpcSlots; ++k) {
    const int32_t n = MapNpcNum(k);
    // Every NPC of the table draws, the last number included: leaving that
    // one out would hide an NPC that is there while its name and health
    // bar still show. An NPC the table does not hold draws nothing.
    if (n < 1 || !Npcs.InRange(n)) continue;
    if ((Npcs[n].Flying != 0) != flying) continue;
    Trace("DrawNpcSprite", k);
    DrawNpcSprite(k);
    Trace("DrawNpcSpriteTop", k);
    DrawNpcSpriteTop(k);
  }
}

void DrawLevelUpPictures() {
  if (!TileSheetSurfaces.InRange(LastTileSheet)) return;
  const platform::Rect src{128, 64, 224, 192};
  for (int32_t n = 1; n <= MaxPlayers; ++n) {
    if (!IsPlayerSlotUsed(n)) continue;
    PlayerRecord& p = Players[n];
    if (platform::GetTickCount() >= p.LevelUpTick + 3000) {
      p.LevelUpTick = 0;
      continue;
    }
    int64_t x = 0;
    int64_t y = 0;
    if (n == LocalPlayerIndex) {
      x = int64_t{LocalScreenX} + ViewMarginX - 32;
      y = int64_t{LocalScreenY} + ViewMarginY - 32 - p.LevelUpBob;
    } else {
      x = PlacedX(int64_t{p.TileX} * 32 + p.XOffset) - 32;
      y = PlacedY(int64_t{p.TileY} * 32 + p.YOffset) - 10 - p.LevelUpBob;
    }
    Trace("LevelUp", n);
    MarkScene(SceneChange::Effect);
    BackBuffer.BltFast(ClampPixel(x), ClampPixel(y), TileSheetSurfaces[LastTileSheet], src,
                       platform::BlitKey::SourceKey);
    if (p.LevelUpBob >= 3) {
      --p.LevelUpBob;
    } else if (p.LevelUpBob >= 1) {
      ++p.LevelUpBob;
    }
  }
}

// --- Text pass ----------------------------------------------------------------------

void Text(double x, double y, std::string_view text, int32_t colour) {
  if (TextPassDC == nullptr) return;
  DrawOutlinedText(*TextPassDC, x, y, text, colour);
}

// Palette numbers 0..15 name chat colours; anything else is an RGB value.
int32_t ScreenTextColour(int32_t c) {
  if (c >= 0 && c <= 15) return platform::QBColor(c);
  return static_cast<int32_t>(static_cast<uint32_t>(c) & 0xFFFFFFu);
}

void DrawScreenText(ScreenTextRecord& line, bool right, int32_t width, int32_t height) {
  if (line.Active == 0) return;
  if (platform::GetTickCount() >= line.StartTick + 700000) {
    line.Done = 0;
    return;
  }
  MarkSceneAt(line.StartTick + 700000);
  const int64_t y = int64_t{height} + line.Rise - 80 + ViewMarginY;
  const int64_t x =
      right ? int64_t{width} - 8 * static_cast<int64_t>(line.Text.size()) + ViewMarginX : int64_t{ViewMarginX} + 1;
  Text(static_cast<double>(ClampPixel(x)), static_cast<double>(ClampPixel(y)), platform::Trim(line.Text),
       ScreenTextColour(line.Colour));
}

void RunTextPass() {
  const int64_t now = platform::GetTickCount();
  CheckDisplayOptionsFile();

  if (OptionNumber("NPCDamage") == 1) {
    if (now < TakenDamageTick + 2000 && LocalPlayerExists()) {
      const bool lifted = OptionNumber("PlayerName") != 0 && !GetPlayerGuild(LocalPlayerIndex).empty();
      const int64_t lift = lifted ? 42 : 22;
      Trace("TakenDamage", TakenDamage);
      MarkScene(SceneChange::Text);
      Text(static_cast<double>(int64_t{LocalScreenX} + 6 + ViewMarginX),
           static_cast<double>(int64_t{LocalScreenY} - lift - TakenDamageRise + ViewMarginY),
           platform::CStr(TakenDamage), platform::QBColor(ColourBrightRed));
    }
    AddRise(TakenDamageRise);
  }

  if (OptionNumber("PlayerDamage") == 1 && DamageTargetNpc >= 1 && DamageTargetNpc <= kMapNpcSlots) {
    const int32_t n = MapNpcNum(DamageTargetNpc);
    // An NPC the table does not hold has no number over it.
    if (n >= 1 && Npcs.InRange(n)) {
      if (now < DealtDamageTick + 2000) {
        const MapNpcRecord& npc = MapNpcs[DamageTargetNpc];
        const bool large = Npcs[n].LargeSprite != 0;
        const int64_t lift = OptionNumber("NPCName") != 0 ? (large ? 57 : 30) : (large ? 47 : 20);
        const int64_t x = PlacedX(int64_t{npc.TileX} * 32 + npc.XOffset) + 6;
        const int64_t y = PlacedY(int64_t{npc.TileY} * 32 + npc.YOffset) - lift - DealtDamageRise;
        Trace("DealtDamage", DealtDamage);
        MarkScene(SceneChange::Text);
        Text(static_cast<double>(ClampPixel(x)), static_cast<double>(ClampPixel(y)), platform::CStr(DealtDamage),
             platform::QBColor(ColourBrightWhite));
      }
      AddRise(DealtDamageRise);
    }
  }

  if (OptionNumber("SpeechBubbles") == 1) {
    BeginSpeechBubbles();
    for (int32_t n = 1; n <= MaxPlayers; ++n) {
      if (!IsOnLocalMap(n) || !SpeechBubbles.InRange(n)) continue;
      if (!SpeechBubbles[n].Text.empty()) {
        Trace("DrawSpeechBubble", n);
        // Emptied by the first frame after its time.
        MarkSceneAt(SpeechBubbles[n].SetTick + 4001);
        DrawSpeechBubble(n);
      }
      if (SpeechBubbles.InRange(n) && SpeechBubbles[n].SetTick + 4000 < platform::GetTickCount()) {
        SpeechBubbles[n].Text.clear();
      }
    }
    EndSpeechBubbles();
  }

  if (OptionNumber("NPCName") == 1) {
    for (int32_t k = 1; k <= kMapNpcSlots; ++k) {
      if (MapNpcNum(k) < 1) continue;
      Trace("DrawNpcName", k);
      DrawNpcName(k);
    }
  }

  if (const MapRecord* map = LocalMap()) {
    const std::string name = platform::Trim(map->Name.View());
    int32_t colour = -1;
    if (map->Kind == 0 || map->Kind == 1) colour = platform::QBColor(ColourBrightWhite);
    if (map->Kind == 2) colour = platform::QBColor(ColourBlack);
    if (colour >= 0) {
      const int64_t half = static_cast<int64_t>(name.size()) / 2;
      Trace("MapName", map->Kind);
      Text(static_cast<double>(328 - half * 8 + ViewMarginX), static_cast<double>(ViewMarginY + 2), name, colour);
    }
  }

  const platform::PictureBox& screen = frmTobrel().picScreen;
  const int32_t width = screen.Width();
  const int32_t height = screen.Height();
  for (int32_t k = 1; k <= ScreenTextLineCount; ++k) {
    if (ScreenTextsLeft.InRange(k)) DrawScreenText(ScreenTextsLeft[k], false, width, height);
    if (ScreenTextsRight.InRange(k)) DrawScreenText(ScreenTextsRight[k], true, width, height);
  }
}

// --- The loop -----------------------------------------------------------------------

void ShowLoopError(const platform::RuntimeError& error) {
  std::string text = "Une erreur interne au logiciel s'est produite (Numéro de l'erreur : "_cp;
  text += platform::CStr(error.Number());
  text += " Description : ";
  text += error.Description();
  text += " Source : ";
  text += error.Source();
  text += "). Si le problème persiste veuillez contacter un administrateur."_cp;
  platform::LogRuntimeError(error.Number(), error.Description(), error.Source());
  platform::MsgBox(text, platform::vbCritical | platform::vbOKOnly, "Erreur");
}

void ThankThePlayer() { platform::MsgBox("Merci d'avoir joué à "_cp + GameName + " !", platform::vbOKOnly, GameName); }

void ExitSession() {
  frmTobrel().Hide();
  frmsplash().Show();
  SetSplashStatus("Destruction des données de jeu..."_cp);
  // The server hung up in the middle of a map: the hang-up cleared the
  // loading flag so that the shutdown below ends the client, and the player
  // is thanked first, as when the flag keeps the client running.
  if (!MapLoading && MapTransferCutOff() && !IsSocketConnected()) ThankThePlayer();
  // With no map loading the shutdown ends the program; when it comes back
  // all the same (a test catching the end) there is nothing left to do.
  const bool ending = !MapLoading;
  ShutdownClient();
  if (ending) return;
  if (IsSocketConnected()) return;
  ThankThePlayer();
}

bool PlaceCamera();
void DrawWorld();

// What the last composed frame showed, beside the marks of its passes: a
// frame that would show the same is not composed again.
struct ShownFrame {
  bool loading = false;
  int32_t camera[8] = {};
  int32_t width = 0, height = 0;
  int32_t map = 0;
  uint8_t phase = 0;
  uint64_t options = 0;
  // The back buffer's line colour as the frame begins, kept from the frame
  // before: the bars are outlined in it.
  platform::Color lineColour;
  bool operator==(const ShownFrame&) const = default;
};

ShownFrame FrameNow() {
  ShownFrame f;
  f.loading = MapLoading;
  const int32_t camera[8] = {ViewOriginX,  ViewOriginY,  ViewScrollX, ViewScrollY,
                             LocalScreenX, LocalScreenY, ViewMarginX, ViewMarginY};
  std::copy(std::begin(camera), std::end(camera), f.camera);
  const platform::PictureBox& screen = frmTobrel().picScreen;
  f.width = screen.Width();
  f.height = screen.Height();
  f.map = LocalMapNum();
  f.phase = TileAnimPhase;
  f.options = DisplayOptionsGeneration();
  f.lineColour = BackBuffer.ForeColor();
  return f;
}

// Whether this frame must be composed, given what the last one showed.
bool FrameChanged(const std::optional<ShownFrame>& shown, const ShownFrame& now, int64_t d) {
  if (!shown) return true;
  const SceneMarks marks = PeekSceneMarks(d);
  if (marks.changes != 0) return true;
  if (now.phase != shown->phase && marks.tileAnimationShown) return true;
  if (now.lineColour != shown->lineColour && marks.lineColourShown) return true;
  ShownFrame same = now;
  same.phase = shown->phase;
  same.lineColour = shown->lineColour;
  return !(same == *shown);
}

void FocusGameScreen() {
  platform::PictureBox& screen = frmTobrel().picScreen;
  if (screen.IsEffectivelyVisible() && screen.IsEffectivelyEnabled()) screen.SetFocus();
}

void RunFrames() {
  FocusGameScreen();
  CreateGameFont("Fixedsys", 18);
  int64_t logicDueTick = 0;
  int32_t frameCount = 0;
  int32_t stepCount = 0;
  // A map transfer's working memory (its packets, the cache file's image)
  // goes back to the system once the map is in place: at the first frame and
  // after every map change.
  bool mapWasLoading = true;
  std::optional<ShownFrame> shown;
  MarkScene(SceneChange::Everything);
  for (;;) {
    if (!SessionActive) {
      ExitSession();
      return;
    }
    const int64_t d = platform::GetTickCount();
    PollReleasedKeys();
    if (!IsSocketConnected()) SessionActive = false;
    if (IsDisplayLost()) {
      DirectDrawObject.RestoreAllSurfaces();
      LoadGraphicSurfaces();
      MarkScene(SceneChange::Display);
    }
    if (mapWasLoading && !MapLoading) platform::ReleaseFreeMemory();
    mapWasLoading = MapLoading;
    bool world = false;
    if (!MapLoading) {
      RefreshStatLabels();
      RefreshInventoryIcons();
      world = PlaceCamera();
    }
    // Composed only when something it shows changed; a still frame leaves
    // the game screen as it is.
    CheckDisplayOptionsFile();
    const ShownFrame now = FrameNow();
    if (FrameChanged(shown, now, d)) {
      shown = now;
      ClearSceneMarks();
      if (world) DrawWorld();
      ComposeOverlayAndCopy();
    }
    // At or after its due tick: the wait below ends exactly at d + 30, so a
    // strict test would skip every other step under a fine-grained clock.
    if (!MapLoading && logicDueTick <= d) {
      RunLogicStep(d);
      logicDueTick = d + kFrameMs;
      if (++stepCount == kStepsPerRateWindow) {
        FrameRate = frameCount;
        frameCount = 0;
        stepCount = 0;
      }
    }
    // Sleeps until the next frame is due unless input, data or a timer
    // comes first; each of those is handled at once.
    while (platform::GetTickCount() < d + kFrameMs) {
      platform::DoEvents();
      platform::WaitForEvents(d + kFrameMs - platform::GetTickCount());
    }
    platform::DoEvents();
    ++frameCount;
  }
}

}  // namespace

// --- Keys ---------------------------------------------------------------------------

void UpdateKeyFlags(uint8_t pressed, int16_t keyCode, int16_t /*shift*/) {
  if (MapLoading) return;
  if (pressed == 1) {
    switch (keyCode) {
      case kKeyEnter: {
        platform::PictureBox& box = frmTobrel().txtQ;
        if (box.Visible()) {
          box.SetVisible(false);
        } else {
          TryPickUpMapItem();
        }
        break;
      }
      case kKeyCtrl: KeyCtrlHeld = true; break;
      case kKeyUp:
      case kKeyDown:
      case kKeyLeft:
      case kKeyRight:
        KeyUpHeld = keyCode == kKeyUp;
        KeyDownHeld = keyCode == kKeyDown;
        KeyLeftHeld = keyCode == kKeyLeft;
        KeyRightHeld = keyCode == kKeyRight;
        break;
      case kKeyShift: KeyShiftHeld = true; break;
      default: break;
    }
    return;
  }
  switch (keyCode) {
    case kKeyUp: KeyUpHeld = false; break;
    case kKeyDown: KeyDownHeld = false; break;
    case kKeyLeft: KeyLeftHeld = false; break;
    case kKeyRight: KeyRightHeld = false; break;
    case kKeyShift: KeyShiftHeld = false; break;
    case kKeyCtrl: KeyCtrlHeld = false; break;
    default: break;
  }
}

bool AnyDirectionHeld() { return KeyUpHeld || KeyDownHeld || KeyLeftHeld || KeyRightHeld; }

void TryAttack() {
  if (!LocalPlayerExists()) return;
  const int64_t interval = WornWeaponInterval();
  PlayerRecord& me = Players[LocalPlayerIndex];
  const int64_t now = platform::GetTickCount();
  if (me.Attacking != 0 || !(me.AttackTimer + interval < now) || !KeyCtrlHeld) return;
  me.Attacking = 1;
  me.AttackTimer = now;
  // The attack pose shows at once, even on a still scene.
  MarkScene(SceneChange::Sprite);
  // The server reads the tick as a signed 32-bit number: ours is 64 bits
  // wide and starts high, so only its low 32 bits travel, as the system's
  // own tick count would.
  const int32_t wireTick = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now)));
  // Both packets are built before the first send lets messages run.
  const std::string timed = MakePacket("147852369", wireTick);
  const std::string attack = MakePacket("attack");
  SendPacket(timed);
  SendPacket(attack);
}

void TryPickUpMapItem() {
  if (!LocalPlayerExists()) return;
  if (!platform::Trim(ChatLineText).empty()) return;
  const int64_t now = platform::GetTickCount();
  PlayerRecord& me = Players[LocalPlayerIndex];
  if (!(now > me.PickUpTick + kPickUpMs)) return;
  me.PickUpTick = now;
  SendPacket(MakePacket("mapgetitem"));
}

// --- Camera and frame -------------------------------------------------------------

ViewSize ViewSizeOf(int32_t width, int32_t height) {
  ViewSize v;
  v.HalfX = width / 64 - 1;
  v.RestX = width / 32 - v.HalfX - 1;
  v.HalfY = height / 64 - 1;
  v.RestY = height / 32 - v.HalfY - 1;
  return v;
}

ViewSize CurrentViewSize() {
  const platform::PictureBox& screen = frmTobrel().picScreen;
  return ViewSizeOf(screen.Width(), screen.Height());
}

namespace {

struct AxisCamera {
  int32_t origin = 0, scroll = 0, local = 0, margin = 32;
};

// One axis of the camera: the player's tile and pixel offset along it,
// whether he faces the far (right, down) or near (left, up) edge, the map's
// last tile and the view's half and rest.
AxisCamera CameraAxis(int32_t tile, int32_t offset, bool facingFar, bool facingNear, int32_t maxTile, int32_t half,
                      int32_t rest) {
  AxisCamera c;
  if (maxTile < half + rest + 1) {
    c.local = tile * 32 + offset;
    c.margin = 0;
  } else if (tile > half) {
    if (maxTile - tile > rest) {
      c.origin = tile - half;
      c.local = half * 32;
      c.scroll = offset;
    } else {
      c.origin = maxTile - rest - half;
      if (maxTile - tile == rest && facingFar) {
        c.local = half * 32;
        c.scroll = offset;
      } else {
        c.local = (tile + rest - maxTile + half) * 32 + offset;
      }
    }
  } else if (tile == half && facingNear) {
    c.local = half * 32;
    c.scroll = offset;
  } else {
    c.local = tile * 32 + offset;
  }
  return c;
}

}  // namespace

void UpdateCamera(const ViewSize& view) {
  if (!LocalPlayerExists()) return;
  const PlayerRecord& me = Players[LocalPlayerIndex];
  const AxisCamera h = CameraAxis(me.TileX, me.XOffset, me.Direction == DirRight, me.Direction == DirLeft, MaxMapX,
                                  view.HalfX, view.RestX);
  const AxisCamera v =
      CameraAxis(me.TileY, me.YOffset, me.Direction == DirDown, me.Direction == DirUp, MaxMapY, view.HalfY, view.RestY);
  ViewOriginX = h.origin;
  ViewScrollX = h.scroll;
  LocalScreenX = h.local;
  ViewMarginX = h.margin;
  ViewOriginY = v.origin;
  ViewScrollY = v.scroll;
  LocalScreenY = v.local;
  ViewMarginY = v.margin;
}

namespace {

// The camera of the frame; false when no world is drawn (a map loading, no
// local player).
bool PlaceCamera() {
  if (MapLoading || !LocalPlayerExists()) return false;
  UpdateCamera(CurrentViewSize());
  Trace("Camera", 0);
  return true;
}

// The display options are read before: the loop reads them once a frame,
// to know whether the frame changed at all.
void DrawWorld() {
  const ViewSize view = CurrentViewSize();
  if (trackFrames) {
    uint64_t camera = 0;
    for (const int32_t v : {ViewOriginX, ViewOriginY, ViewScrollX, ViewScrollY, ViewMarginX, ViewMarginY}) {
      camera = platform::MixKey(camera, static_cast<uint32_t>(v));
    }
    Tracker().Begin(BackBuffer.Pixels(), ViewMarginX - ViewScrollX, ViewMarginY - ViewScrollY, camera);
  }

  // Only the visible tiles plus one are drawn: nothing outside them reaches
  // the screen, and the frame must not grow with the map. Decorations stand
  // above their tiles, so their passes take one row more at the bottom.
  const TileWindow window = VisibleTiles(view, 0);
  const TileWindow tall = OnMap(VisibleTiles(view, 1));

  ForTiles(window, "DrawTileLowerLayers", [](int32_t x, int32_t y) { DrawTileLowerLayers(x, y); });
  for (int32_t k = 1; k <= MaxMapItems; ++k) {
    if (MapItems.InRange(k) && MapItems[k].ItemNum > 0) {
      Trace("DrawMapItem", k);
      DrawMapItem(k);
    }
  }
  if (OptionNumber("NpcBar") == 1) {
    for (int32_t k = 1; k <= kMapNpcSlots; ++k) {
      Trace("DrawNpcHpBar", k);
      DrawNpcHpBar(k);
    }
  }
  if (OptionNumber("PlayerBar") == 1) {
    Trace("DrawLocalHpBar");
    DrawLocalHpBar();
  }
  ForTiles(tall, "DrawSpriteTileLower", [](int32_t x, int32_t y) { DrawSpriteTileLower(x, y); });
  ForPlayersOnMap([](int32_t n) {
    Trace("DrawArrows", n);
    DrawArrows(n);
  });
  DrawNpcs(false);
  ForPlayersOnMap([](int32_t n) {
    Trace("DrawPlayerSprite", n);
    DrawPlayerSprite(n);
  });
  if (TallSpriteSetting > 1) {
    ForPlayersOnMap([](int32_t n) {
      Trace("DrawPlayerSpriteTop", n);
      DrawPlayerSpriteTop(n);
    });
  }
  // The local player once more, over everybody.
  if (IsPlayerSlotUsed(LocalPlayerIndex)) {
    if (TallSpriteSetting > 1) {
      Trace("DrawPlayerSpriteTop", LocalPlayerIndex);
      DrawPlayerSpriteTop(LocalPlayerIndex);
    }
    if (IsPlayerSlotUsed(LocalPlayerIndex)) {
      Trace("DrawPlayerSprite", LocalPlayerIndex);
      DrawPlayerSprite(LocalPlayerIndex);
    }
  }
  ForPlayersOnMap([](int32_t n) {
    Trace("DrawSpellAnimations", n);
    DrawSpellAnimations(n);
    if (!IsOnLocalMap(n)) return;
    Trace("DrawBloodAnimation", n);
    DrawBloodAnimation(n, 32, 32, 40);
  });
  ForTiles(tall, "DrawSpriteTileUpper", [](int32_t x, int32_t y) { DrawSpriteTileUpper(x, y); });
  if (!MapLoading && OptionText("PlayerName") == "1") {
    TextPassDC = &BackBuffer.Pixels();
    ForPlayersOnMap([](int32_t n) {
      Trace("DrawPlayerGuildName", n);
      DrawPlayerGuildName(n);
      if (!IsOnLocalMap(n)) return;
      Trace("DrawPlayerName", n);
      DrawPlayerName(n);
    });
    TextPassDC = nullptr;
  }
  ForTiles(tall, "DrawTileUpperLayers", [](int32_t x, int32_t y) { DrawTileUpperLayers(x, y); });

  DrawNpcs(true);
  DrawLevelUpPictures();

  if (!MapLoading) {
    if (const MapRecord* map = LocalMap()) {
      const bool sheltered = map->Sheltered != 0;
      if (!sheltered && NightMode == 1) {
        Trace("DrawLightOverlay");
        DrawLightOverlay();
      }
      if (!sheltered) {
        Trace("DrawWeather");
        DrawWeather();
      }
    }
  }
}

}  // namespace

void ComposeWorldFrame() {
  if (!PlaceCamera()) return;
  CheckDisplayOptionsFile();
  DrawWorld();
}

void ComposeOverlayAndCopy() {
  TextPassDC = &BackBuffer.Pixels();
  if (!MapLoading) RunTextPass();
  TextPassDC = nullptr;
  ForPlayersOnMap([](int32_t n) {
    Trace("DrawEmoticon", n);
    DrawEmoticon(n);
  });
  // BackBuffer pixel (ViewMarginX, ViewMarginY) lands on the game screen's
  // top-left corner; the game screen cuts off the rest.
  Trace("CopyToScreen");
  // Only the part of BackBuffer that holds pixels goes: the rest lies past
  // the game screen's right and bottom edges.
  const bool tracked = Tracker().Recording() && Tracker().End(changedBands);
  const platform::Surface& pixels = BackBuffer.Pixels();
  // The screen holds the last frame where nothing else drew on it: only
  // what changed goes.
  if (tracked && shownCopy.version != 0 && shownCopy.version == PrimarySurface.ContentVersion() &&
      shownCopy.marginX == ViewMarginX && shownCopy.marginY == ViewMarginY) {
    for (const platform::Rect& band : changedBands) {
      PrimarySurface.Blt(
          platform::Rect::FromSize(band.Left - ViewMarginX, band.Top - ViewMarginY, band.Width(), band.Height()),
          pixels, band);
    }
  } else {
    PrimarySurface.Blt(platform::Rect::FromSize(-ViewMarginX, -ViewMarginY, pixels.Width(), pixels.Height()), pixels,
                       pixels.Bounds());
  }
  if (trackFrames) shownCopy = ShownCopy{PrimarySurface.ContentVersion(), ViewMarginX, ViewMarginY};
}

void SetFrameTracking(FrameTracking mode) {
  // Frames drawn whole meanwhile change the back buffer and the screen: the
  // next tracked frame sees it by their versions.
  trackFrames = mode != FrameTracking::Off;
  if (!trackFrames && Tracker().Recording()) Tracker().Settle();
  Tracker().HoldBackAlways(mode == FrameTracking::Always);
  Tracker().Restart();
}

void SetFrameTraceHook(FrameTraceHook hook) { traceHook = std::move(hook); }

void RunGameSession() {
  // A second "ingame" handled inside a frame must not start a loop within
  // the loop.
  if (sessionLoopRunning) return;
  sessionLoopRunning = true;
  struct Running {
    ~Running() { sessionLoopRunning = false; }
  } running;
  const std::optional<platform::RuntimeError> error = platform::TrapRuntimeError(RunFrames, "RunGameSession");
  if (!error) return;
  ShowLoopError(*error);
  ShutdownClient();
  // A map loading keeps the shutdown from acting; the game cannot go on
  // after an internal error, so the window must not stay frozen.
  if (MapLoading) {
    MapLoading = false;
    ShutdownClient();
  }
}
