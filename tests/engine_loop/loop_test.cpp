// The in-game loop: frame pacing, the logic step, the exit and error paths,
// the panels it refreshes, and the keys that reach the flags and requests.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/frame_marks.h"
#include "engine/modDirectX.h"
#include "engine/modChat.h"
#include "engine/modEffects.h"
#include "engine/modMain.h"
#include "engine/modTypes.h"
#include "game_fixture.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "service_windows/frmNpcEditor.h"
#include "service_windows/frmadmin.h"
#include "windows/frmTobrel.h"
#include "windows/frmsplash.h"

using testsupport::CellColour;
using testsupport::FramePacket;

namespace {

constexpr int64_t kStart = 3'000'000'000;  // above 2^31: the tick no longer fits a signed 32-bit number

class LoopTest : public GameTest {
 protected:
  // Ends the session once `steps` logic steps have started.
  std::function<void(const FrameCall&)> StopAfterSteps(size_t steps) {
    return [this, steps](const FrameCall& c) {
      if (c.step == "LogicStep" && CallsOf("LogicStep").size() >= steps) SessionActive = false;
    };
  }
  std::string Fin() { return ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"); }
  // A scene that changes only by what the test does, with an NPC in view,
  // connected, on the fake clock; the tile animation holds still unless the
  // test turns it.
  void StartStillScene() {
    busyScene = false;
    MapNpcs[1].NpcNum = 1;
    MapNpcs[1].TileX = 3;
    MapNpcs[1].TileY = 3;
    Connect();
    clock.emplace(kStart);
    TileAnimTick = kStart * 2;
  }
};

TEST_F(LoopTest, EveryFrameRunsOneLogicStepAndFrameRateCountsThem) {
  Connect();
  clock.emplace(kStart);
  std::vector<int32_t> rateSeen;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "LogicStep") return;
    rateSeen.push_back(FrameRate);
    if (rateSeen.size() == 67) SessionActive = false;
  });
  const std::vector<FrameCall> steps = CallsOf("LogicStep");
  ASSERT_EQ(steps.size(), 67u);
  EXPECT_EQ(CallsOf("CopyToScreen").size(), 67u);
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].arg, kStart + 30 * static_cast<int64_t>(i)) << i;
  // Seen at the start of each step, so the value the previous one left.
  EXPECT_EQ(rateSeen[32], 0);
  EXPECT_EQ(rateSeen[33], 32);
  EXPECT_EQ(rateSeen[65], 32);
  EXPECT_EQ(rateSeen[66], 33);
  EXPECT_EQ(endCodes, std::vector<int>{0});
}

TEST_F(LoopTest, ASlowFrameIsNotCaughtUp) {
  Connect();
  clock.emplace(kStart);
  int frames = 0;
  RunLoop([&](const FrameCall& c) {
    if (c.step == "CopyToScreen" && ++frames == 5) clock->Advance(100);
    if (c.step == "LogicStep" && CallsOf("LogicStep").size() == 8) SessionActive = false;
  });
  const std::vector<FrameCall> steps = CallsOf("LogicStep");
  ASSERT_EQ(steps.size(), 8u);
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < steps.size(); ++i) gaps.push_back(steps[i].arg - steps[i - 1].arg);
  EXPECT_EQ(gaps, (std::vector<int64_t>{30, 30, 30, 30, 100, 30, 30}));
}

TEST_F(LoopTest, TheServerClosingTheConnectionEndsTheProgram) {
  Connect();
  clock.emplace(kStart);
  server.CloseClient();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  RunLoop([&](const FrameCall&) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the closed connection was never noticed";
      SessionActive = false;
    }
  });
  EXPECT_EQ(endCodes, std::vector<int>{0});
  EXPECT_EQ(Fin(), "0");
  EXPECT_TRUE(responder->Shown().empty());
}

TEST_F(LoopTest, AConnectionLostWhileAMapLoadsThanksThePlayerAndReturns) {
  Connect();
  clock.emplace(kStart);
  SetPlayerTileX(kLocal, 6);
  TileAnimTick = 0;
  MapLoading = true;
  server.CloseClient();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  RunLoop([&](const FrameCall&) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the closed connection was never noticed";
      SessionActive = false;
    }
  });
  EXPECT_TRUE(endCodes.empty());
  ASSERT_EQ(responder->Shown().size(), 1u);
  EXPECT_EQ(responder->Shown()[0].prompt, "Merci d'avoir joué à Kavren !"_cp);
  EXPECT_EQ(responder->Shown()[0].title, "Kavren");
  EXPECT_EQ(frmsplash().lblStatus.Caption(), "Destruction des données de jeu..."_cp);
  EXPECT_FALSE(frmTobrel().Visible());
  // Only the overlay and the copy ran: no world, no logic step.
  for (const FrameCall& c : calls) EXPECT_TRUE(c.step == "DrawEmoticon" || c.step == "CopyToScreen") << c;
  EXPECT_FALSE(calls.empty());
  EXPECT_EQ(TileAnimPhase, 0);
  EXPECT_EQ(FrameRate, 0);
}

TEST_F(LoopTest, AnErrorInsideAFrameShowsTheErrorBoxAndShutsDown) {
  struct Case {
    const char* name;
    bool mapLoading;
    const char* raiseAt;
  };
  for (const Case& c : {Case{"playing", false, "DrawMapItem"}, Case{"map loading", true, "CopyToScreen"}}) {
    SCOPED_TRACE(c.name);
    Connect();
    clock.emplace(kStart);
    calls.clear();
    endCodes.clear();
    responder.reset();
    responder = std::make_unique<platform::headless::DialogResponder>();
    MapItems[1].ItemNum = 1;
    MapLoading = c.mapLoading;
    RunLoop([&](const FrameCall& call) {
      if (call.step == c.raiseAt && CallsOf("CopyToScreen").size() >= 2)
        platform::Raise(platform::ErrSubscript, "Essai");
    });
    ASSERT_EQ(responder->Shown().size(), 1u);
    const platform::headless::DialogRecord& box = responder->Shown()[0];
    EXPECT_EQ(box.prompt,
              "Une erreur interne au logiciel s'est produite (Numéro de l'erreur : 9 Description : Subscript out of "
              "range Source : Essai). Si le problème persiste veuillez contacter un administrateur."_cp);
    EXPECT_EQ(box.title, "Erreur");
    EXPECT_EQ(box.flags, platform::vbCritical | platform::vbOKOnly);
    // A loading map does not keep the client alive after an internal error.
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_FALSE(MapLoading);
    EXPECT_EQ(Fin(), "0");
    // The session is over: a new one may start.
    SessionActive = false;
    StartGraphics();
    frmTobrel().picScreen.Move(0, 0, 256, 192);
    clock.reset();
  }
}

TEST_F(LoopTest, ASecondIngameDuringTheLoopDoesNotStartAnotherLoop) {
  Connect();
  clock.emplace(kStart);
  size_t before = 0, after = 0;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "LogicStep") return;
    const size_t steps = CallsOf("LogicStep").size();
    if (steps == 2) {
      before = calls.size();
      RunGameSession();
      after = calls.size();
    }
    if (steps == 3) SessionActive = false;
  });
  EXPECT_EQ(before, after);
  EXPECT_EQ(CallsOf("LogicStep").size(), 3u);
  EXPECT_EQ(endCodes, std::vector<int>{0});
}

TEST_F(LoopTest, MapLoadingFramesKeepTheTileAnimationStill) {
  Connect();
  clock.emplace(kStart);
  std::vector<int> phases;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "CopyToScreen") return;
    const size_t frames = CallsOf("CopyToScreen").size();
    phases.push_back(TileAnimPhase);
    // Frames 10 to 29 load a map: 600 ms without a step.
    if (frames == 9) MapLoading = true;
    if (frames == 29) MapLoading = false;
    if (frames == 40) SessionActive = false;
  });
  // Flips every 250 ms of steps: at 270 ms (frame 10 of steps), then paused.
  ASSERT_GE(phases.size(), 40u);
  for (size_t i = 9; i < 29; ++i) EXPECT_EQ(phases[i], phases[8]) << i;
  EXPECT_EQ(CallsOf("LogicStep").size(), 40u - 20u);
  EXPECT_EQ(CallsOf("Camera").size(), 40u - 20u);
}

TEST_F(LoopTest, ALostDisplayIsRestoredAndEveryPictureLoadedAgain) {
  Connect();
  clock.emplace(kStart);
  bool restored = false;
  platform::Pixel cell = 0;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "LogicStep") return;
    const size_t steps = CallsOf("LogicStep").size();
    if (steps == 1) platform::MarkAllSurfacesLost();
    if (steps == 2) {
      restored = !IsDisplayLost() && !BackBuffer.IsLost();
      cell = TileSheetSurfaces[1].GetPixel(5 * 32 + 3, 3);
      SessionActive = false;
    }
  });
  EXPECT_TRUE(restored);
  EXPECT_EQ(cell, CellColour(kTileBase(1) + 5));
  // The frame after the loss was drawn and copied as usual.
  EXPECT_EQ(CallsOf("CopyToScreen").size(), 2u);
  EXPECT_TRUE(responder->Shown().empty());
}

TEST_F(LoopTest, StatLabelsFollowTheUnspentPoints) {
  Connect();
  clock.emplace(kStart);
  Players[kLocal].StatPoints = 1;
  std::vector<bool> shown;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "LogicStep") return;
    FrmTobrel& game = frmTobrel();
    shown.push_back(game.AddStr.Visible() && game.AddDef.Visible() && game.AddSpeed.Visible() &&
                    game.AddMagi.Visible());
    const bool anyShown =
        game.AddStr.Visible() || game.AddDef.Visible() || game.AddSpeed.Visible() || game.AddMagi.Visible();
    if (!shown.back()) shown.back() = anyShown;  // all or none
    Players[kLocal].StatPoints = 0;
    if (shown.size() == 2) SessionActive = false;
  });
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(LoopTest, InventoryIconsAreRedrawnEveryFrame) {
  Connect();
  clock.emplace(kStart);
  FrmTobrel& game = frmTobrel();
  game.fra_fenetre.SetVisible(true);
  game.picInv3.SetVisible(true);
  Items[3].Picture = 7;
  Items[4].Picture = 9;
  Players[kLocal].Inv[1].ItemNum = 3;   // icon 7
  Players[kLocal].Inv[2].ItemNum = 4;   // icon 9, then taken away
  Players[kLocal].Inv[3].ItemNum = 99;  // not in the item table
  const platform::Pixel back = platform::PixelFromRgb(game.picInv[0].BackColor());
  auto icon = [&](int i) { return frmTobrel().picInv[i].Image().GetPixel(16, 16); };
  std::vector<std::vector<platform::Pixel>> seen;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "LogicStep") return;
    seen.push_back({icon(0), icon(1), icon(2)});
    if (seen.size() == 1) {
      // A picture put into a slot from elsewhere, and an item leaving its slot.
      frmTobrel().picInv[0].SetPicture(LoadImageFile(folder.PathOf("GFX/arrows.png"), false));
      Players[kLocal].Inv[2].ItemNum = 0;
    }
    if (seen.size() == 3) SessionActive = false;
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::vector<platform::Pixel>{CellColour(kItemBase + 7), CellColour(kItemBase + 9), back}));
  EXPECT_EQ(seen[1], (std::vector<platform::Pixel>{back, back, back}));
  EXPECT_EQ(seen[2], (std::vector<platform::Pixel>{CellColour(kItemBase + 7), back, back}));
  EXPECT_TRUE(responder->Shown().empty());
}

// The game window goes to the screen again only when its picture changed:
// a still scene is composed every frame but not presented; an animated tile
// is presented at each change of phase, and so is a text that appears or
// changes.
TEST_F(LoopTest, TheGameWindowIsPresentedOnlyWhenItsPictureChanged) {
  Connect();
  clock.emplace(kStart);
  // Seen at each logic step, after the frame was copied and before the
  // wait in which the screen takes it.
  std::vector<uint64_t> presents;
  std::vector<int> phases;
  constexpr size_t kTileFrom = 5, kStill = 30, kText = 35, kTextChange = 38, kLast = 42;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "LogicStep") return;
    presents.push_back(platform::headless::Presents(frmTobrel()));
    phases.push_back(TileAnimPhase);
    const size_t frame = presents.size();
    if (frame == kTileFrom) {
      TileRecord& tile = Maps[1].Tiles(6, 4);
      tile.Under1 = 40;
      tile.Under1Sheet = 1;
      tile.Under1Alt = 41;
      tile.Under1AltSheet = 3;
    }
    // The animation holds still from here on.
    if (frame == kStill) TileAnimTick = kStart * 2;
    if (frame == kText || frame == kTextChange) {
      ScreenTextRecord& line = ScreenTextsLeft[1];
      line.Text = frame == kText ? "Bienvenue" : "Au revoir";
      line.Active = 1;
      line.Colour = 15;
      line.StartTick = clock->Now();
    }
    if (frame == kLast) SessionActive = false;
  });
  ASSERT_EQ(presents.size(), kLast);
  EXPECT_EQ(CallsOf("CopyToScreen").size(), kLast);
  // Frame k was presented in the wait after it, seen at step k + 1 (frames
  // count from 1, the vectors from 0).
  auto presented = [&](size_t frame) { return presents[frame] - presents[frame - 1]; };
  auto changed = [&](size_t frame) {
    if (frame == kTileFrom + 1 || frame == kText + 1 || frame == kTextChange + 1) return true;
    return frame > kTileFrom + 1 && frame <= kStill && phases[frame - 1] != phases[frame - 2];
  };
  size_t flips = 0;
  for (size_t frame = 3; frame < kLast; ++frame) {
    EXPECT_EQ(presented(frame), changed(frame) ? 1u : 0u) << "frame " << frame;
    if (frame > kTileFrom + 1 && frame <= kStill && changed(frame)) ++flips;
  }
  // The tile did animate while it was allowed to (250 ms a phase).
  EXPECT_GE(flips, 2u);
}

// A frame is composed only when something it shows changed. Frames count
// from 1, one logic step each; a case makes its change at frame kAt as its
// source would (the camera by the local player's tile, the NPC and the text
// by their packets through the dispatcher, the animation by the loop's own
// phase, a panel by the game window) and judges the frames composed (and
// copied) after the first.
constexpr size_t kAt = 10;

void Dispatch(std::string packet) {
  packet.pop_back();  // the end byte
  DispatchPacket(packet);
}

struct SceneCase {
  const char* name;
  size_t frames;
  std::function<void()> change;
  // The frames composed after the first; the animation phase seen at each
  // frame's logic step (index 0 unused).
  std::function<void(const std::vector<size_t>&, const std::vector<int>&)> check;
};

const SceneCase kSceneCases[] = {
    {"Still", 60, [] {}, [](const std::vector<size_t>& c, const auto&) { EXPECT_TRUE(c.empty()) << c.size(); }},
    {"CameraStep", 40, [] { SetPlayerTileX(kLocal, 7); },
     [](const std::vector<size_t>& c, const auto&) { EXPECT_EQ(c, std::vector<size_t>{kAt + 1}); }},
    {"NpcStep", 60,
     [] {
       Dispatch(FramePacket("npcmove", {"1", "4", "3", "3", "1"}));
     },
     [](const std::vector<size_t>& c, const auto&) {
       // Every frame while it walks, then none: the last one shows it there.
       ASSERT_GE(c.size(), 3u);
       for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i], kAt + 1 + i);
       EXPECT_EQ(MapNpcs[1].XOffset, 0);
       EXPECT_LT(c.back(), 50u);
     }},
    {"AnimationPhase", 60,
     [] {
       // An animated tile in view, as its packet brings it; the animation
       // turns from now on.
       TileRecord& tile = Maps[1].Tiles(6, 4);
       tile.Under1Alt = 41;
       tile.Under1AltSheet = 3;
       MarkScene(SceneChange::Data);
       TileAnimTick = 0;
     },
     [](const std::vector<size_t>& c, const std::vector<int>& phases) {
       // The tile's frame, then the frame after each turn of phase.
       std::vector<size_t> expected{kAt + 1};
       for (size_t f = kAt + 2; f < phases.size(); ++f) {
         if (phases[f] != phases[f - 1]) expected.push_back(f);
       }
       EXPECT_GE(expected.size(), 4u);
       EXPECT_EQ(c, expected);
     }},
    {"NewText", 180,
     [] {
       Dispatch(FramePacket("mapmsg2", {"Bonjour", std::to_string(kLocal)}));
     },
     [](const std::vector<size_t>& c, const auto&) {
       // When it appears; at the frame of its end, which still shows it and
       // empties it (4 s later: 134 frames); and the next one, without it.
       EXPECT_EQ(c, (std::vector<size_t>{kAt + 1, kAt + 134, kAt + 135}));
       EXPECT_TRUE(SpeechBubbles[kLocal].Text.empty());
     }},
    {"PanelOpened", 40,
     [] {
       // The panels lie over the game screen's picture, which stays as it is.
       frmTobrel().fra_fenetre.SetVisible(true);
       frmTobrel().Refresh();
     },
     [](const std::vector<size_t>& c, const auto&) { EXPECT_TRUE(c.empty()) << c.size(); }},
};

class SceneTest : public LoopTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneTest, AStillSceneIsComposedOnceAndEachChangeComposesAFrame) {
  const SceneCase& test = GetParam();
  Option("SpeechBubbles", "1");
  StartStillScene();
  std::vector<size_t> composed;
  std::vector<int> phases{0};
  int differing = 0;
  RunLoop([&](const FrameCall& c) {
    if (c.step == "CopyToScreen") composed.push_back(CallsOf("LogicStep").size() + 1);
    if (c.step != "LogicStep") return;
    phases.push_back(TileAnimPhase);
    const size_t frame = CallsOf("LogicStep").size();
    if (frame == kAt) test.change();
    if (frame < test.frames) return;
    SessionActive = false;
    // The game screen still shows the last picture composed.
    const platform::Surface& screen = frmTobrel().picScreen.Image();
    for (int32_t y = 0; y < screen.Height(); y += 7) {
      for (int32_t x = 0; x < screen.Width(); x += 7) {
        if (screen.GetPixel(x, y) != BackBuffer.GetPixel(x + ViewMarginX, y + ViewMarginY)) ++differing;
      }
    }
  });
  EXPECT_EQ(differing, 0);
  ASSERT_FALSE(composed.empty());
  EXPECT_EQ(composed.front(), 1u);
  test.check(std::vector<size_t>(composed.begin() + 1, composed.end()), phases);
  EXPECT_TRUE(responder->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, SceneTest, ::testing::ValuesIn(kSceneCases),
                         [](const ::testing::TestParamInfo<SceneCase>& c) { return std::string(c.param.name); });

// A frame the loop skips leaves the game screen as it was, so the screen
// must then show what that frame drawn whole would. Each case changes, from
// frame kAt, what a frame shows the way the client changes it by itself
// (a command, a button, a key, a timer), with no packet to mark the scene;
// at every frame skipped the game screen is compared with that frame drawn
// whole aside from the same state.
struct SkipCase {
  const char* name;
  // Before the loop.
  std::function<void()> arrange;
  // At every frame's logic step (frames count from 1).
  std::function<void(size_t frame, platform::headless::DialogResponder&)> act;
};

constexpr size_t kSkipFrames = 60;

void PressEnd() { platform::headless::PressKey(frmTobrel(), platform::vbKeyEnd); }

void OpenNightSwitchPanel() {
  SetPlayerAccessLevel(kLocal, AccessMapper);
  ShowAdminPanel();
  frmadmin().SSTab1.SetTab(Frmadmin::PageCommands);
}

// Night at the first press, day at the second.
void ExpectNightAfterPress(size_t frame) { EXPECT_EQ(NightMode, frame == kAt ? 1 : 0); }

const SkipCase kSkipCases[] = {
    {"NightByTheChatCommand", [] { SetPlayerAccessLevel(kLocal, AccessModerator); },
     [](size_t frame, auto&) {
       // Night, then day again: each shows at once.
       if (frame != kAt && frame != kAt + 20) return;
       frmTobrel().txtMyTextBox.SetText("/journuit");
       ProcessChatInput(platform::vbKeyReturn);
       ExpectNightAfterPress(frame);
     }},
    {"NightByTheAdminButton", OpenNightSwitchPanel,
     [](size_t frame, auto&) {
       if (frame != kAt && frame != kAt + 20) return;
       platform::headless::Click(frmadmin().Command13);
       ExpectNightAfterPress(frame);
     }},
    {"CodeDoorOpened",
     [] {
       TileRecord& door = Maps[1].Tiles(6, 4);
       door.Attribute = TileCodeDoor;
       door.Texts.Set(0, "clef");
       door.Under1 = 40;
       door.Under1Sheet = 1;
       Players[kLocal].Direction = DirUp;
     },
     [](size_t frame, platform::headless::DialogResponder& responder) {
       if (frame != kAt) return;
       responder.AnswerText("clef");
       ProcessChatInput(platform::vbKeyReturn);
       EXPECT_EQ(TileOpenFlags(6, 4), 1);
     }},
    {"TurnInPlace", [] {},
     [](size_t frame, auto&) {
       if (frame == kAt || frame == kAt + 10) PressEnd();
     }},
    {"TurnAgainstAWall", [] { Maps[1].Tiles(5, 5).Attribute = TileBlocked; },
     [](size_t frame, auto&) {
       if (frame == kAt) platform::headless::KeyDown(frmTobrel(), kKeyLeft);
       if (frame == kAt + 5) platform::headless::KeyUp(frmTobrel(), kKeyLeft);
     }},
    {"AttackWithCtrl", [] {},
     [](size_t frame, auto&) {
       if (frame == kAt) platform::headless::KeyDown(frmTobrel(), kKeyCtrl);
       if (frame == kAt + 1) platform::headless::KeyUp(frmTobrel(), kKeyCtrl);
     }},
    {"SpellCast", [] { frmTobrel().MemorisedSpellSlot = 1; },
     [](size_t frame, auto&) {
       if (frame == kAt) platform::headless::PressKey(frmTobrel(), platform::vbKeyInsert);
     }},
    {"RoofOpenedWhileSomeoneBlocksTheDoor",
     [] {
       // A roofed area to the right; an NPC stands in its doorway.
       for (const int32_t x : {7, 8}) {
         TileRecord& t = Maps[1].Tiles(x, 5);
         t.Attribute = TileCoverArea;
         t.Over1 = 30;
         t.Over1Sheet = 2;
       }
       MapNpcs[2].NpcNum = 1;
       MapNpcs[2].TileX = 7;
       MapNpcs[2].TileY = 5;
       Players[kLocal].Direction = DirRight;
     },
     [](size_t frame, auto&) {
       if (frame == kAt) platform::headless::KeyDown(frmTobrel(), kKeyRight);
       if (frame == kAt + 5) platform::headless::KeyUp(frmTobrel(), kKeyRight);
     }},
    {"NpcDefinitionSaved",
     [] {
       Npcs[1].Name = "Loup";
       Npcs[1].MaxHp = 10;
       // Where its name shows.
       MapNpcs[1].TileX = 5;
       MapNpcs[1].TileY = 6;
     },
     [](size_t frame, auto&) {
       if (frame != kAt) return;
       OpenNpcEditor(1);
       frmNpcEditor().txtName.SetText("Loup gris");
       platform::headless::Click(frmNpcEditor().cmdOk);
       EXPECT_EQ(platform::Trim(Npcs[1].Name.View()), "Loup gris");
     }},
    {"SnowFlakeAfterTheSnowStopped",
     [] {
       // The snow has stopped while its timer still places the flakes asked
       // for, and none is falling.
       Dispatch(FramePacket("weather", {"0", "3"}));
     },
     [](size_t frame, auto&) {
       if (frame != kAt) return;
       NextSnowDrop = 1;
       frmTobrel().tmrSnowDrop.SetInterval(100);
       frmTobrel().tmrSnowDrop.SetEnabled(true);
     }},
    {"ScreenTextLinesBarMoved",
     [] {
       // A line on the screen, far from its end.
       ScreenTextRecord& line = ScreenTextsLeft[1];
       line.Text = "Bienvenue";
       line.Active = 1;
       line.Colour = 15;
       line.StartTick = platform::GetTickCount();
     },
     [](size_t frame, auto&) {
       // The options panel's bar: every line goes.
       if (frame != kAt) return;
       frmTobrel().scrlBltText.SetValue(10);
       EXPECT_EQ(ScreenTextLineCount, 10);
       EXPECT_EQ(ScreenTextsLeft[1].Active, 0);
     }},
    {"BarOutlinedInTheLineColourOfTheFrameBefore",
     [] {
       // An NPC's bar on a map under the sky: the bars of the first frame
       // are outlined in the line colour the back buffer starts with
       // (black, as in a client just started; the back buffer outlives a
       // test), and the weather of that frame leaves its own for the next.
       WriteIniValue("CONFIG", "NpcBar", "1", platform::AppPath() + "\\Config\\Account.ini");
       BackBuffer.SetForeColor(platform::Color(0, 0, 0));
       MapNpcs[1].Hp = 5;
       MapNpcs[1].MaxHp = 10;
       Maps[1].Sheltered = 0;
     },
     [](size_t, auto&) {}},
};

class SkipTest : public LoopTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipTest, ASkippedFrameShowsWhatTheFrameDrawnWholeWould) {
  const SkipCase& test = GetParam();
  // Drops and flakes fall at random speeds from random places: the same
  // draw in every run keeps the number of still frames the same.
  platform::Randomize(1);
  Option("NPCName", "1");
  StartStillScene();
  test.arrange();
  size_t skipped = 0, composedBefore = 0;
  std::vector<size_t> differing;
  RunLoop([&](const FrameCall& c) {
    if (c.step != "LogicStep") return;
    const size_t frame = CallsOf("LogicStep").size();
    const size_t composed = CallsOf("CopyToScreen").size();
    // A frame composed is judged by the frame tracking's own test: its
    // passes move what falls or flies, so the state now is already the
    // next frame's.
    if (composed == composedBefore) {
      ++skipped;
      // The screen as the loop left it, against the same frame drawn whole
      // from the same pixels and state; the game goes on from that state.
      const FrameState state;
      const std::vector<platform::Pixel> shown = PixelsOf(frmTobrel().picScreen.Image());
      const DrawnFrame whole = DrawWholeFrom(BackBuffer.Pixels().Clone(), frmTobrel().picScreen.Image().Clone(), state,
                                             FrameTracking::Adaptive);
      state.Restore();
      if (whole.screen != shown) differing.push_back(frame);
    }
    composedBefore = composed;
    test.act(frame, *responder);
    if (frame >= kSkipFrames) SessionActive = false;
  });
  EXPECT_TRUE(differing.empty()) << "the game screen differs from the frame drawn whole at " << differing.size()
                                 << " frames, first " << (differing.empty() ? 0 : differing.front());
  // The scene was still most of the time: frames were skipped.
  EXPECT_GT(skipped, kSkipFrames / 3);
}

INSTANTIATE_TEST_SUITE_P(ClientChanges, SkipTest, ::testing::ValuesIn(kSkipCases),
                         [](const ::testing::TestParamInfo<SkipCase>& c) { return std::string(c.param.name); });

// --- Keys --------------------------------------------------------------------------

class KeyTest : public LoopTest {};

TEST_F(KeyTest, KeysSetAndClearTheHeldFlags) {
  using platform::headless::KeyDown;
  using platform::headless::KeyUp;
  struct Step {
    bool down;
    int key;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool frozen, loading;
    bool up, downHeld, left, right, shift, ctrl;
  };
  const std::vector<Case> cases = {
      {"last arrow wins", {{true, kKeyLeft}, {true, kKeyUp}}, false, false, true, false, false, false, false, false},
      {"releasing it leaves none",
       {{true, kKeyLeft}, {true, kKeyUp}, {false, kKeyUp}},
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       false},
      {"other keys keep the arrow",
       {{true, kKeyCtrl}, {true, kKeyRight}, {true, kKeyShift}, {false, kKeyCtrl}},
       false,
       false,
       false,
       false,
       false,
       true,
       true,
       false},
      {"down then up of each",
       {{true, kKeyDown}, {true, kKeyShift}, {false, kKeyShift}},
       false,
       false,
       false,
       true,
       false,
       false,
       false,
       false},
      {"frozen controls", {{true, kKeyUp}, {true, kKeyCtrl}}, true, false, false, false, false, false, false, false},
      {"a map loading", {{true, kKeyUp}, {true, kKeyShift}}, false, true, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyUpHeld = KeyDownHeld = KeyLeftHeld = KeyRightHeld = KeyShiftHeld = KeyCtrlHeld = false;
    ControlsFrozen = c.frozen;
    MapLoading = c.loading;
    for (const Step& s : c.steps) {
      if (s.down) {
        KeyDown(frmTobrel(), s.key);
      } else {
        KeyUp(frmTobrel(), s.key);
      }
    }
    EXPECT_EQ(KeyUpHeld, c.up);
    EXPECT_EQ(KeyDownHeld, c.downHeld);
    EXPECT_EQ(KeyLeftHeld, c.left);
    EXPECT_EQ(KeyRightHeld, c.right);
    EXPECT_EQ(KeyShiftHeld, c.shift);
    EXPECT_EQ(KeyCtrlHeld, c.ctrl);
    EXPECT_EQ(AnyDirectionHeld(), c.up || c.downHeld || c.left || c.right);
    for (int key : {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyShift, kKeyCtrl}) KeyUp(frmTobrel(), key);
  }
  ControlsFrozen = false;
  MapLoading = false;
}

TEST_F(KeyTest, CtrlHeldSendsTheTimedPacketThenAttack) {
  Connect();
  clock.emplace(kStart);
  platform::headless::KeyDown(frmTobrel(), kKeyCtrl);
  RunLoop(StopAfterSteps(3));
  // 3 000 000 000 as a signed 32-bit number.
  const std::string expected =
      std::string("147852369") + '\0' + "-1294967296" + '\0' + '\xED' + "attack" + '\0' + '\xED';
  EXPECT_TRUE(server.ExpectBytes(expected));
  // The attack is not over (no sprite has finished it), so no second one.
  EXPECT_TRUE(server.ExpectNothing(100));
  EXPECT_EQ(Players[kLocal].AttackTimer, kStart);
}

TEST_F(KeyTest, ACtrlReleasedElsewhereIsClearedByTheNextFrame) {
  Connect();
  clock.emplace(kStart);
  KeyCtrlHeld = true;  // the key came up while another window had the focus
  RunLoop(StopAfterSteps(2));
  EXPECT_FALSE(KeyCtrlHeld);
  EXPECT_TRUE(server.ExpectNothing(100));
}

TEST_F(KeyTest, AttacksArePacedByTheWornWeapon) {
  clock.emplace(kStart);
  Items[5].AttackSpeed = 0;
  Items[6].AttackSpeed = 400;
  struct Case {
    const char* name;
    int32_t wornSlot;
    int32_t item;
    int64_t interval;
  };
  for (const Case& c :
       {Case{"bare hands", 0, 0, 1000}, Case{"weapon of speed 0", 4, 5, 0}, Case{"weapon of speed 400", 4, 6, 400},
        Case{"weapon not in the table", 4, 99, 1000}, Case{"worn slot outside the inventory", 30, 0, 1000}}) {
    SCOPED_TRACE(c.name);
    PlayerRecord& me = Players[kLocal];
    me.WornWeaponSlot = c.wornSlot;
    if (c.item != 0) me.Inv[c.wornSlot].ItemNum = c.item;
    me.Attacking = 0;
    me.AttackTimer = 0;
    KeyCtrlHeld = true;
    TryAttack();
    const int64_t first = clock->Now();
    EXPECT_EQ(me.AttackTimer, first);
    EXPECT_EQ(me.Attacking, 1);
    // Nothing while the last attack is not over, whatever the time.
    clock->Advance(c.interval + 5);
    TryAttack();
    EXPECT_EQ(me.AttackTimer, first);
    // Then strictly more than the interval after the last one.
    me.Attacking = 0;
    clock->Advance(-5);
    TryAttack();
    EXPECT_EQ(me.AttackTimer, first);
    clock->Advance(1);
    TryAttack();
    EXPECT_EQ(me.AttackTimer, first + c.interval + 1);
    // Ctrl not held: nothing.
    me.Attacking = 0;
    KeyCtrlHeld = false;
    clock->Advance(5000);
    TryAttack();
    EXPECT_EQ(me.AttackTimer, first + c.interval + 1);
  }
}

TEST_F(KeyTest, EnterAsksToPickUpAtMostEvery250Ms) {
  Connect();
  clock.emplace(kStart);
  using platform::headless::KeyDown;
  using platform::headless::KeyUp;
  const std::string request = std::string("mapgetitem") + '\0' + '\xED';
  auto enter = [] {
    KeyDown(frmTobrel(), kKeyEnter);
    KeyUp(frmTobrel(), kKeyEnter);
  };
  enter();
  clock->Advance(200);
  enter();
  EXPECT_TRUE(server.ExpectBytes(request));
  EXPECT_TRUE(server.ExpectNothing(100));
  clock->Advance(51);  // 251 ms after the first
  enter();
  EXPECT_TRUE(server.ExpectBytes(request));

  // Text in the chat line: the chat sends it instead.
  clock->Advance(1000);
  ChatLineText = "salut";
  enter();
  ChatLineText = "   ";
  clock->Advance(1000);
  // The NPC text box shown: Enter closes it and asks for nothing.
  frmTobrel().txtQ.SetVisible(true);
  enter();
  EXPECT_FALSE(frmTobrel().txtQ.Visible());
  // A map loading: ignored.
  MapLoading = true;
  clock->Advance(1000);
  enter();
  MapLoading = false;
  EXPECT_TRUE(server.ExpectNothing(150));
  // A blank chat line counts as empty.
  clock->Advance(1000);
  enter();
  EXPECT_TRUE(server.ExpectBytes(request));
}

TEST_F(KeyTest, ANestedMaxInfoDuringTheFramesSendLeavesTheFrameSound) {
  struct Case {
    const char* name;
    int32_t players, mapX, mapY, mapItems;
  };
  for (const Case& c : {Case{"smaller", 1, 5, 4, 1}, Case{"larger", 8, 40, 30, 9}}) {
    SCOPED_TRACE(c.name);
    Connect();
    clock.emplace(kStart);
    calls.clear();
    endCodes.clear();
    SizeGameTables(FixtureLimits());
    LocalPlayerIndex = kLocal;
    SetPlayerName(kLocal, "Moi");
    SetPlayerMap(kLocal, 1);
    SetPlayerTileX(kLocal, 6);
    SetPlayerTileY(kLocal, 5);
    MapItems[5].ItemNum = 2;
    Players[kLocal].Attacking = 0;
    Players[kLocal].AttackTimer = 0;
    platform::headless::KeyDown(frmTobrel(), kKeyCtrl);
    auto n = [](int32_t v) { return std::to_string(v); };
    const std::string maxinfo = FramePacket("maxinfo", {"Kavren", n(c.players), "10", "5", "1", "1", "2", n(c.mapItems),
                                                        n(c.mapX), n(c.mapY), "1", "10", "1", "1"});
    RunLoop([&](const FrameCall& call) {
      if (call.step != "LogicStep") return;
      const size_t steps = CallsOf("LogicStep").size();
      // Handled inside the attack's send.
      if (steps == 1) platform::PostEvent([maxinfo] { AcceptReceivedBytes(maxinfo); });
      if (steps == 2 && c.players >= kLocal) {
        // The server places the player again on the re-created map.
        SetPlayerName(kLocal, "Moi");
        SetPlayerMap(kLocal, 1);
        SetPlayerTileX(kLocal, 30);
        SetPlayerTileY(kLocal, 20);
        MapItems[9].ItemNum = 3;
        MapItems[9].TileX = 39;
      }
      if (steps == 4) SessionActive = false;
    });
    EXPECT_EQ(MaxPlayers, c.players);
    EXPECT_EQ(MaxMapX, c.mapX);
    EXPECT_EQ(CallsOf("LogicStep").size(), 4u);
    EXPECT_TRUE(responder->Shown().empty()) << responder->Shown()[0].prompt;
    EXPECT_EQ(endCodes, std::vector<int>{0});
    platform::headless::KeyUp(frmTobrel(), kKeyCtrl);
    SessionActive = false;
    SizeGameTables(FixtureLimits());
    StartGraphics();
    frmTobrel().picScreen.Move(0, 0, 256, 192);
    clock.reset();
  }
}

}  // namespace

namespace {

// --- The program's outer loop --------------------------------------------------------

TEST_F(LoopTest, AnErrorEscapingAnEventHandlerEndsTheClientWithTheErrorBox) {
  for (const bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "map loading" : "no map loading");
    endCodes.clear();
    responder.reset();
    responder = std::make_unique<platform::headless::DialogResponder>();
    MapLoading = loading;
    frmTobrel().Lab_echap.OnClick = [] { platform::Raise(platform::ErrOverflow, "Lab_echap"); };
    platform::headless::PostClick(frmTobrel().Lab_echap);
    RunOuterLoopOnce();
    ASSERT_EQ(responder->Shown().size(), 1u);
    EXPECT_EQ(responder->Shown()[0].prompt,
              "Une erreur d'initialisation du logiciel s'est produite (Numéro de l'erreur : 6 Description : "
              "Overflow Source : Lab_echap). Si le problème persiste veuillez contacter un administrateur."_cp);
    EXPECT_EQ(responder->Shown()[0].title, "Erreur");
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_FALSE(MapLoading);
    // Nothing else is pending: the next turn is quiet.
    RunOuterLoopOnce();
    EXPECT_EQ(responder->Shown().size(), 1u);
  }
}

}  // namespace
