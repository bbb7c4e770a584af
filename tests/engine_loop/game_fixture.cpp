/*
 * Runs the game without a display on a small made-up world, records the steps of its frames and
 * draws frames aside for comparison. SetUp writes the pictures, clears globals left by earlier
 * tests, sizes the tables and starts graphics, in that order, and TearDown takes it down again.
 * Steps reach the test through one trace hook, which fills `calls` and then runs the test's
 * handler. DrawWholeFrom raises `drawingAside` so that its extra frame stays out of that record.
 */
#include "game_fixture.h"

#include <ostream>
#include <utility>

#include "engine/frame_marks.h"
#include "engine/modDirectX.h"
#include "engine/modText.h"
#include "engine/shutdown.h"
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/paths.h"
#include "protocol/client_tcp.h"
#include "support/game_limits.h"
#include "windows/frmTobrel.h"

// Lets a failed comparison print a call readably, for example "CopyToScreen(0)".
std::ostream& operator<<(std::ostream& out, const FrameCall& c) { return out << c.step << "(" << c.arg << ")"; }

// Copies row by row, so the result is packed whatever the spacing of rows in memory: pixel (x, y)
// is at y * Width + x. A surface that cannot be locked gives an empty vector.
std::vector<platform::Pixel> PixelsOf(const platform::Surface& s) {
  platform::ReadOnlyPixels p;
  if (s.LockReadOnly(p) != platform::DrawResult::Ok) return {};
  std::vector<platform::Pixel> out;
  for (int32_t y = 0; y < p.Height; ++y) out.insert(out.end(), p.Row(y), p.Row(y) + p.Width);
  return out;
}

// Puts back the saved values so that a second draw starts where the first did. Map tiles, options
// and the clock are not among them and must stay as they are between the two draws.
void FrameState::Restore() const {
  Players = players;
  SpeechBubbles = bubbles;
  ScreenTextsLeft = left;
  ScreenTextsRight = right;
  RainDrops = rain;
  SnowDrops = snow;
  TakenDamageRise = takenRise;
  DealtDamageRise = dealtRise;
}

GameLimits GameTest::FixtureLimits() {
  // lastX and lastY are last indexes, counted from 0, so a map is 12 tiles wide and 10 high.
  return testsupport::Limits(
      {.players = 4, .items = 10, .npcs = 5, .maps = 2, .mapItems = 5, .lastX = 11, .lastY = 9, .level = 10});
}

void GameTest::SetUp() {
  folder.LayOut();
  // Tile sheets as the game reads them: 14 cells a row.
  for (int32_t n = 0; n < 4; ++n) folder.WriteSheet("GFX/Tiles" + std::to_string(n) + ".png", 14, 8, 32, kTileBase(n));
  // Sheets start at their own base index, so a pixel's colour can be turned back into a cell
  // number by ScreenCell and BackCell.
  folder.WriteSheet("GFX/items.png", 6, 4, 32, kItemBase);
  folder.WriteSheet("GFX/sprites.png", 12, 4, 32, kSpriteBase);
  platform::SetAppPath(folder.Root());
  platform::SelectBackend(platform::BackendKind::Headless);
  responder = std::make_unique<platform::headless::DialogResponder>();
  // When the game ends the program, the test process must go on: the code is noted and the session
  // marked as over.
  platform::SetEndProgramHandler([this](int code) {
    endCodes.push_back(code);
    SessionActive = false;
  });

  MapLoading = false;
  ControlsFrozen = false;
  // The held-key state outlives a test.
  for (int key : {kKeyEnter, kKeyShift, kKeyCtrl, kKeyLeft, kKeyUp, kKeyRight, kKeyDown}) {
    platform::input::ReleaseKey(key);
  }
  KeyUpHeld = KeyDownHeld = KeyLeftHeld = KeyRightHeld = KeyShiftHeld = KeyCtrlHeld = false;
  TileAnimPhase = 0;
  TileAnimTick = 0;
  TallSpriteSetting = 0;
  NightMode = 0;
  ChatLineText.clear();
  TakenDamageTick = DealtDamageTick = 0;
  TakenDamageRise = DealtDamageRise = 0;
  DamageTargetNpc = 0;
  FrameRate = 0;
  ViewOriginX = ViewOriginY = ViewScrollX = ViewScrollY = LocalScreenX = LocalScreenY = 0;
  ViewMarginX = ViewMarginY = 32;

  // The tables get their size here, so players and maps can be filled in only after this call.
  SizeGameTables(FixtureLimits());
  // The map NPC slots are not sized by the limits: empty them.
  for (int32_t k = MapNpcs.LBound(); k <= MapNpcs.UBound(); ++k) MapNpcs[k] = MapNpcRecord{};
  CountTileSheets();
  StartGraphics();
  platform::PictureBox& screen = frmTobrel().picScreen;
  // A view of 8 by 6 tiles, smaller than the map.
  screen.Move(0, 0, 256, 192);
  screen.SetVisible(true);

  LocalPlayerIndex = kLocal;
  SetPlayerName(kLocal, "Moi");
  SetPlayerMap(kLocal, 1);
  SetPlayerTileX(kLocal, 6);
  SetPlayerTileY(kLocal, 5);
  MapRecord& map = Maps[1];
  for (int32_t y = 0; y <= MaxMapY; ++y) {
    // Neighbouring tiles differ, so a shifted view shows: tile (6, 5) has cell 66. Numbers wrap at
    // the sheet's 112 cells, so tile (4, 9) has cell 0 again.
    for (int32_t x = 0; x <= MaxMapX; ++x) map.Tiles(x, y).Ground = (x + 12 * y) % 112;
  }
}

void GameTest::TearDown() {
  // The hook holds a pointer to this test, so it goes first, before the steps below or a later
  // test could call it.
  SetFrameTraceHook(nullptr);
  CloseSocket();
  platform::UnloadAllForms();
  ReleaseGraphics();
  SessionActive = false;
  MapLoading = false;
  platform::SetEndProgramHandler(nullptr);
  clock.reset();
  responder.reset();
}

// Writes to the test's own folder, which SetUp made the application path.
void GameTest::Option(const std::string& key, const std::string& value) {
  folder.SetIni("Config/Account.ini", "CONFIG", key, value);
}

// A failed ASSERT leaves this function but not the test that called it, so a caller that depends
// on the connection has to check for failure.
void GameTest::Connect() {
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = testsupport::ScriptedServer::kHost;
  socket.RemotePort = server.Port();
  ASSERT_TRUE(OpenConnection());
  ASSERT_TRUE(server.WaitForClient());
}

void GameTest::RecordCalls() {
  SetFrameTraceHook([this](std::string_view step, int64_t arg) {
    if (drawingAside) return;
    // Stored before the handler runs, so the handler finds its own call as the last in `calls`.
    // The name is copied because the view may not outlive the hook.
    calls.push_back({std::string(step), arg});
    // A busy scene: something it shows changes every frame, as a packet
    // arriving each frame would mark it, so every frame is composed.
    if (busyScene && step == "CopyToScreen") MarkScene(SceneChange::Data);
    if (onCall) onCall(calls.back());
  });
}

// Returns when RunGameSession does. Until then the test can act through the handler alone, which
// runs in the middle of a frame.
void GameTest::RunLoop(std::function<void(const FrameCall&)> handler) {
  onCall = std::move(handler);
  RecordCalls();
  SessionActive = true;
  RunGameSession();
}

DrawnFrame GameTest::DrawWholeFrom(platform::Surface back, platform::Surface screen, const FrameState& state,
                                   FrameTracking after) {
  platform::Surface& realBack = BackBuffer.Pixels();
  platform::Surface& realScreen = frmTobrel().picScreen.Image();
  // The given pictures take the place of the real ones, which wait in the parameters until the
  // second pair of swaps.
  std::swap(realBack, back);
  std::swap(realScreen, screen);
  state.Restore();
  drawingAside = true;
  SetFrameTracking(FrameTracking::Off);
  ComposeWorldFrame();
  ComposeOverlayAndCopy();
  drawingAside = false;
  // The pixels are copied out before the swap back, while the real surfaces still hold the frame
  // just drawn.
  DrawnFrame drawn{PixelsOf(realBack), PixelsOf(realScreen)};
  std::swap(realBack, back);
  std::swap(realScreen, screen);
  // Surfaces and mode are put back, but the game state stays as this frame left it.
  SetFrameTracking(after);
  return drawn;
}

std::vector<FrameCall> GameTest::CallsOf(const std::string& step) const {
  std::vector<FrameCall> out;
  for (const FrameCall& c : calls) {
    if (c.step == step) out.push_back(c);
  }
  return out;
}

// Reads what has reached the game screen, while BackCell reads the back buffer, so a test can tell
// drawing from copying.
int32_t GameTest::ScreenCell(int32_t x, int32_t y) {
  return testsupport::CellIndexOf(frmTobrel().picScreen.Image().GetPixel(x, y));
}

int32_t GameTest::BackCell(int32_t x, int32_t y) { return testsupport::CellIndexOf(BackBuffer.GetPixel(x, y)); }
