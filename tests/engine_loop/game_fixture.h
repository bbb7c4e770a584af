// The game as the in-game loop sees it, on the headless backend: a generated
// program folder whose picture sheets encode their cells (tile sheet n cell c
// is CellColour(n * 200 + c), item i is CellColour(1000 + i), sprite cell c
// CellColour(2000 + c)), sized tables with a 12 x 10 map, the local player
// (index 2) on map 1, a game screen of 8 x 6 tiles, and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/modGameLogic.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/surface.h"
#include "folder/fixture_folder.h"
#include "support/scripted_server.h"

inline constexpr int32_t kTileBase(int32_t sheet) { return sheet * 200; }
inline constexpr int32_t kItemBase = 1000;
inline constexpr int32_t kSpriteBase = 2000;
inline constexpr int32_t kLocal = 2;

// A surface's pixels, row by row (empty when it cannot be read).
std::vector<platform::Pixel> PixelsOf(const platform::Surface& s);

// What a frame changes in the game's state besides pixels (rises, bobs,
// expiries, animation frames, falling drops): a frame drawn whole aside
// starts from the same.
struct FrameState {
  platform::VbArray<PlayerRecord> players = Players;
  platform::VbArray<SpeechBubbleRecord> bubbles = SpeechBubbles;
  platform::VbArray<ScreenTextRecord> left = ScreenTextsLeft;
  platform::VbArray<ScreenTextRecord> right = ScreenTextsRight;
  platform::VbArray<WeatherDropRecord> rain = RainDrops;
  platform::VbArray<WeatherDropRecord> snow = SnowDrops;
  int32_t takenRise = TakenDamageRise;
  int32_t dealtRise = DealtDamageRise;
  void Restore() const;
};

// The pixels a frame left on the back buffer and on the game screen.
struct DrawnFrame {
  std::vector<platform::Pixel> back, screen;
};

// One call the frame made, as its trace hook saw it.
struct FrameCall {
  std::string step;
  int64_t arg = 0;
  bool operator==(const FrameCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const FrameCall& c);

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The tables sized as the fixture's server would ("maxinfo").
  static GameLimits FixtureLimits();
  // A display option of Config\Account.ini.
  void Option(const std::string& key, const std::string& value);
  // Connects the game socket to the scripted server (before the fake clock).
  void Connect();
  // Records every call of the frames from now on.
  void RecordCalls();
  // Runs the loop; `onCall` sees every traced call (after it is recorded)
  // and may end the session, raise, or change the world.
  void RunLoop(std::function<void(const FrameCall&)> onCall);
  // The calls named `step`, in order.
  std::vector<FrameCall> CallsOf(const std::string& step) const;

  // One frame drawn whole, as the game would draw it from the back buffer
  // and game screen pixels `back` and `screen` and the game state `state`,
  // on those copies: the real surfaces step aside meanwhile (and keep what
  // the frame tracking knows of them), and the trace hook records nothing.
  // The game state is left as that frame leaves it; the frames are tracked
  // as `after` from then on.
  DrawnFrame DrawWholeFrom(platform::Surface back, platform::Surface screen, const FrameState& state,
                           FrameTracking after);

  // The cell index a pixel of the game screen shows (-1: no cell colour).
  int32_t ScreenCell(int32_t x, int32_t y);
  int32_t BackCell(int32_t x, int32_t y);

  testsupport::FixtureFolder folder;
  testsupport::ScriptedServer server;
  std::unique_ptr<platform::headless::DialogResponder> responder;
  std::optional<platform::FakeClock> clock;
  std::vector<int> endCodes;
  std::vector<FrameCall> calls;
  // Every frame changes something (see RecordCalls); false for a scene that
  // changes only by what the test does.
  bool busyScene = true;
  std::function<void(const FrameCall&)> onCall;
  // A frame drawn aside (DrawWholeFrom) is not the loop's.
  bool drawingAside = false;
};
