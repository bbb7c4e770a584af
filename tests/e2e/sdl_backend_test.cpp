// The SDL display backend on SDL's display-less "dummy" video driver: real
// SDL windows and a real SDL event queue, with no X server. Input is queued
// as SDL events (the Push... functions), so it takes the backend's own path
// from the event to the form's events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "folder/icon_file.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/image.h"
#include "platform/pump.h"
#include "platform/sdl/sdl_cursor.h"
#include "platform/sdl/sdl_display.h"

namespace {

using namespace platform;

class TestForm : public Form {
 public:
  TestForm() : Form("frmTest") {
    Move(40, 30, 300, 200);
    KeyPreview = true;  // the form sees every key event the test sends
    txtName.Move(10, 10, 150, 24);
    cmdOk.Move(10, 50, 80, 28);
    cmdOk.SetCaption("OK");
    cmdOk.OnClick = [this] { ++clicks; };
    cmdOk.OnDblClick = [this] { ++doubleClicks; };
    cmdOk.OnMouseDown = [this](int button, int shift, int, int) { presses.push_back({button, shift}); };
    OnKeyDown = [this](int& keyCode, int shift) { keysDown.push_back({keyCode, shift}); };
    OnKeyUp = [this](int& keyCode, int shift) { keysUp.push_back({keyCode, shift}); };
    OnKeyPress = [this](int& keyAscii) { typed.push_back(keyAscii); };
  }

  TextBox txtName{*this, "txtName"};
  CommandButton cmdOk{*this, "cmdOk"};
  int clicks = 0;
  int doubleClicks = 0;
  std::vector<std::pair<int, int>> presses;
  std::vector<std::pair<int, int>> keysDown;
  std::vector<std::pair<int, int>> keysUp;
  std::vector<int> typed;
};

// Runs the pump until `done` holds or a minute has passed (a busy machine
// may take a while to deliver the events).
template <class F>
bool PumpUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    DoEvents();
    Backend().WaitForInput();
  }
  return true;
}

void Pump(int turns = 5) {
  for (int i = 0; i < turns; ++i) DoEvents();
}

class SdlBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

  void SetUp() override {
    ASSERT_TRUE(SelectBackend(BackendKind::Sdl)) << SelectBackendError();
    ASSERT_EQ(CurrentBackend(), BackendKind::Sdl);
  }

  void TearDown() override {
    while (!LoadedForms().empty()) {
      Form* form = LoadedForms().front();
      form->OnQueryUnload = nullptr;
      form->OnUnload = nullptr;
      form->Unload();
    }
    Pump();
    SelectBackend(BackendKind::Headless);
  }

  // A shown form with the text box focused.
  TestForm& ShowForm() {
    form_ = std::make_unique<TestForm>();
    form_->Show();
    form_->txtName.SetFocus();
    Pump();
    return *form_;
  }

  void Click(Control& control, int button = vbLeftButton) {
    int32_t x = 0, y = 0;
    control.FormPosition(x, y);
    x += control.Width() / 2;
    y += control.Height() / 2;
    ASSERT_TRUE(sdl::PushMouseButton(control.ParentForm(), x, y, button, true));
    ASSERT_TRUE(sdl::PushMouseButton(control.ParentForm(), x, y, button, false));
  }

  std::unique_ptr<TestForm> form_;
};

// --- Starting -----------------------------------------------------------------------

// An X display number no server holds: no socket (on disk or in the
// abstract namespace) and no lock file. High, where the test X servers,
// which count up from 0, never reach.
int FreeDisplayNumber() {
  std::ifstream unixSockets("/proc/net/unix");
  const std::string listening((std::istreambuf_iterator<char>(unixSockets)), std::istreambuf_iterator<char>());
  for (int n = 1000 + static_cast<int>(getpid() % 1000);; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    if (listening.find(socket + "\n") != std::string::npos) continue;
    return n;
  }
}

TEST(SdlBackendStart, RefusesCleanlyWithoutADisplayNamingIt) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v != nullptr ? std::optional<std::string>(v) : std::nullopt});
    unsetenv(name);
  }
  const std::string unopenable = ":" + std::to_string(FreeDisplayNumber());
  std::printf("display no server holds: %s\n", unopenable.c_str());
  struct Case {
    const char* name;
    const char* display;
    const char* driver;  // SDL_VIDEODRIVER
    std::string said;
  };
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, "no display"},
      // SDL would otherwise fall back to a driver that shows nothing.
      {"a display no server answers", unopenable.c_str(), nullptr, "cannot open the display (DISPLAY=" + unopenable},
      {"the same, SDL_VIDEODRIVER set empty", unopenable.c_str(), "", "DISPLAY=" + unopenable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.display != nullptr) setenv("DISPLAY", c.display, 1);
    if (c.driver != nullptr) setenv("SDL_VIDEODRIVER", c.driver, 1);
    ASSERT_TRUE(SelectBackend(BackendKind::Headless));
    EXPECT_FALSE(SelectBackend(BackendKind::Sdl));
    EXPECT_NE(SelectBackendError().find(c.said), std::string::npos) << SelectBackendError();
    EXPECT_EQ(SelectBackendError().find('\n'), std::string::npos) << SelectBackendError();
    EXPECT_EQ(CurrentBackend(), BackendKind::Headless);
    // The forms go on working on the backend that runs.
    TestForm form;
    form.Show();
    EXPECT_TRUE(form.Visible());
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
  for (const Saved& s : saved) {
    if (s.value) setenv(s.name, s.value->c_str(), 1);
  }
}

// --- Windows ----------------------------------------------------------------------

TEST_F(SdlBackendTest, EveryShownFormHasItsOwnWindowWhereTheFormIs) {
  TestForm& form = ShowForm();
  TestForm other;
  other.BorderStyle = vbBSNone;
  other.Move(400, 300, 120, 90);
  other.Show();
  Pump();

  sdl::WindowInfo a, b;
  ASSERT_TRUE(sdl::QueryWindow(form, a));
  ASSERT_TRUE(sdl::QueryWindow(other, b));
  EXPECT_NE(a.windowId, b.windowId);
  EXPECT_TRUE(a.shown);
  EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{40, 30, 300, 200}));
  EXPECT_FALSE(a.borderless);
  EXPECT_TRUE(b.borderless);

  // Moving and resizing the form moves the window.
  form.Move(60, 70, 320, 240);
  Pump();
  ASSERT_TRUE(sdl::QueryWindow(form, a));
  EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{60, 70, 320, 240}));

  other.Hide();
  ASSERT_TRUE(sdl::QueryWindow(other, b));
  EXPECT_FALSE(b.shown);
  other.Show();
  ASSERT_TRUE(sdl::QueryWindow(other, b));
  EXPECT_TRUE(b.shown);
}

TEST_F(SdlBackendTest, EveryWindowShowsTheProgramsIconUnlessGivenItsOwn) {
  TestForm& form = ShowForm();
  TestForm other;
  other.Show();
  Pump();
  sdl::WindowInfo a, b;
  ASSERT_TRUE(sdl::QueryWindow(form, a));
  ASSERT_TRUE(sdl::QueryWindow(other, b));
  const Picture app = AppIcon();
  ASSERT_TRUE(app && app->Width() == 32 && app->Height() == 32);
  EXPECT_EQ(a.icon, app.get());
  EXPECT_EQ(b.icon, app.get());
  // A picture of its own, then back to the program's.
  auto own = std::make_shared<Surface>(16, 16);
  own->Fill(Color(255, 0, 0));
  other.SetIcon(own);
  Pump();
  ASSERT_TRUE(sdl::QueryWindow(other, b));
  EXPECT_EQ(b.icon, own.get());
  other.SetIcon(nullptr);
  Pump();
  ASSERT_TRUE(sdl::QueryWindow(other, b));
  EXPECT_EQ(b.icon, app.get());
  // The icon is a picture, not a blank: several colours of its own.
  std::set<Pixel> colours;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) colours.insert(app->GetPixel(x, y));
  EXPECT_GE(colours.size(), 5u);
}

TEST_F(SdlBackendTest, AFormNeverShownOrUnloadedHasNoWindow) {
  sdl::WindowInfo info;
  TestForm hidden;
  EXPECT_FALSE(sdl::QueryWindow(hidden, info));
  TestForm& form = ShowForm();
  ASSERT_TRUE(sdl::QueryWindow(form, info));
  ASSERT_TRUE(form.Unload());
  EXPECT_FALSE(sdl::QueryWindow(form, info));
  EXPECT_FALSE(sdl::PushText(form, "x"));
}

TEST_F(SdlBackendTest, TranslucencyTheDisplayCannotShowStaysRecordedOnTheForm) {
  // The dummy display has neither window shapes nor opacity.
  TestForm& form = ShowForm();
  form.BorderStyle = vbBSNone;
  form.SetTranslucency(220, true, RGB(255, 150, 150));
  Pump();
  sdl::WindowInfo info;
  ASSERT_TRUE(sdl::QueryWindow(form, info));
  EXPECT_TRUE(info.shown);
  EXPECT_FALSE(info.shaped);
  EXPECT_FALSE(info.opacityApplied);
  EXPECT_EQ(form.Opacity(), 220);
  EXPECT_TRUE(form.HasColourKey());
  EXPECT_EQ(form.ColourKey(), RGB(255, 150, 150));
  // Input still reaches it.
  ASSERT_TRUE(sdl::PushText(form, "ok"));
  ASSERT_TRUE(PumpUntil([&] { return form.txtName.Text() == "ok"; }));
}

// --- Text and keys --------------------------------------------------------------------

TEST_F(SdlBackendTest, TypedTextArrivesAsWindows1252Characters) {
  struct Case {
    const char* utf8;
    std::string expected;
  };
  const std::string longAccents(40, '\xE9');
  std::string longUtf8;
  for (int i = 0; i < 40; ++i) longUtf8 += "\xC3\xA9";  // longer than one SDL text event
  const Case cases[] = {
      {"Kavren 2.5", "Kavren 2.5"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xE9t\xE9 \x80"},  // é, €
      {"\xE2\x9C\x93", "?"},                                 // a check mark has no code
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},                    // two characters, two "?"
      {longUtf8.c_str(), longAccents},
  };
  TestForm& form = ShowForm();
  for (const Case& c : cases) {
    form.txtName.SetText("");
    form.typed.clear();
    ASSERT_TRUE(sdl::PushText(form, c.utf8));
    EXPECT_TRUE(PumpUntil([&] { return form.txtName.Text().size() >= c.expected.size(); })) << c.utf8;
    EXPECT_EQ(form.txtName.Text(), c.expected) << c.utf8;
    EXPECT_EQ(form.typed.size(), c.expected.size()) << "one KeyPress per character";
  }
}

TEST_F(SdlBackendTest, KeysArriveWithTheirKeyCodesAndShiftState) {
  struct Case {
    const char* name;
    int shift;
    int code;
  };
  const Case cases[] = {
      {"A", 0, 65},
      {"Z", vbShiftMask, 90},
      {"0", 0, 48},
      {"9", 0, 57},
      {"Left", 0, 37},
      {"Up", 0, 38},
      {"Right", vbCtrlMask, 39},
      {"Down", 0, 40},
      {"Left Shift", vbShiftMask, 16},
      {"Right Ctrl", vbCtrlMask, 17},
      {"Left Alt", vbAltMask, 18},
      {"Escape", 0, 27},
      {"Return", 0, 13},
      {"Keypad Enter", 0, 13},
      {"Space", 0, 32},
      {"Tab", 0, 9},
      {"Delete", 0, 46},
      {"Home", 0, 36},
      {"PageDown", 0, 34},
      {"F1", 0, 112},
      {"F11", 0, 122},
      {"F12", 0, 123},
      {"Keypad 5", 0, 101},
      {";", 0, 186},
  };
  TestForm& form = ShowForm();
  for (const Case& c : cases) {
    form.keysDown.clear();
    form.keysUp.clear();
    ASSERT_TRUE(sdl::PushKey(form, c.name, true, c.shift)) << c.name;
    ASSERT_TRUE(PumpUntil([&] { return !form.keysDown.empty(); })) << c.name;
    EXPECT_EQ(form.keysDown.front(), std::make_pair(c.code, c.shift)) << c.name;
    EXPECT_TRUE(KeyIsDown(c.code)) << c.name;
    ASSERT_TRUE(sdl::PushKey(form, c.name, false, c.shift));
    ASSERT_TRUE(PumpUntil([&] { return !form.keysUp.empty(); })) << c.name;
    EXPECT_EQ(form.keysUp.front(), std::make_pair(c.code, c.shift)) << c.name;
    EXPECT_FALSE(KeyIsDown(c.code)) << c.name;
  }
}

TEST_F(SdlBackendTest, KeysThatTypeAControlCharacterReachTheTextBox) {
  TestForm& form = ShowForm();
  ASSERT_TRUE(sdl::PushText(form, "abc"));
  ASSERT_TRUE(sdl::PushKey(form, "Backspace", true));
  ASSERT_TRUE(sdl::PushKey(form, "Backspace", false));
  ASSERT_TRUE(PumpUntil([&] { return form.typed.size() == 4; }));
  EXPECT_EQ(form.txtName.Text(), "ab");
  EXPECT_EQ(form.typed.back(), vbKeyBack);

  // Ctrl with a letter types its control code (the box inserts nothing).
  form.typed.clear();
  ASSERT_TRUE(sdl::PushKey(form, "A", true, vbCtrlMask));
  ASSERT_TRUE(PumpUntil([&] { return !form.typed.empty(); }));
  EXPECT_EQ(form.typed, std::vector<int>{1});
  EXPECT_EQ(form.txtName.Text(), "ab");
  // A plain letter key types nothing by itself: its text comes as text.
  form.typed.clear();
  form.keysDown.clear();
  ASSERT_TRUE(sdl::PushKey(form, "B", true));
  ASSERT_TRUE(PumpUntil([&] { return !form.keysDown.empty(); }));
  Pump();
  EXPECT_TRUE(form.typed.empty());
}

// --- Clipboard ------------------------------------------------------------------------

// The boxes' clipboard is the desktop's, whose text is UTF-8 with line
// feeds: what is pasted arrives as Windows-1252 (a character without a code
// as "?"), what is copied leaves as UTF-8, lines ended by a line feed.
TEST_F(SdlBackendTest, TheClipboardIsTheDesktopsInUtf8) {
  TestForm& form = ShowForm();
  ASSERT_TRUE(sdl::SetDesktopClipboard("d\u00e9j\u00e0 \u2192 vu\nfin"));
  EXPECT_EQ(ClipboardText(), "d\xE9j\xE0 ? vu\nfin");
  ASSERT_TRUE(sdl::PushKey(form, "V", true, vbCtrlMask));
  ASSERT_TRUE(sdl::PushKey(form, "V", false, vbCtrlMask));
  ASSERT_TRUE(PumpUntil([&] { return !form.txtName.Text().empty(); }));
  EXPECT_EQ(form.txtName.Text(), "d\xE9j\xE0 ? vu");  // one line only

  form.txtName.SetText("\xC9t\xE9");
  ASSERT_TRUE(sdl::PushKey(form, "A", true, vbCtrlMask));
  ASSERT_TRUE(sdl::PushKey(form, "A", false, vbCtrlMask));
  ASSERT_TRUE(sdl::PushKey(form, "C", true, vbCtrlMask));
  ASSERT_TRUE(sdl::PushKey(form, "C", false, vbCtrlMask));
  ASSERT_TRUE(PumpUntil([&] { return sdl::DesktopClipboard() != "d\u00e9j\u00e0 \u2192 vu\nfin"; }));
  EXPECT_EQ(sdl::DesktopClipboard(), "\u00c9t\u00e9");
  SetClipboardText("un\r\ndeux\r\n");
  EXPECT_EQ(sdl::DesktopClipboard(), "un\ndeux\n");
}

// The clipboard may hold far more than a box takes: only its first
// megabyte is converted, and a paste takes at most kMaxPasteLength
// characters of it.
TEST_F(SdlBackendTest, AHugeClipboardCostsABoundedPaste) {
  TestForm& form = ShowForm();
  ASSERT_TRUE(sdl::SetDesktopClipboard(std::string(size_t{3} << 20, 'a')));
  EXPECT_EQ(ClipboardText().size(), size_t{1} << 20);
  ASSERT_TRUE(sdl::PushKey(form, "Insert", true, vbShiftMask));
  ASSERT_TRUE(sdl::PushKey(form, "Insert", false, vbShiftMask));
  ASSERT_TRUE(PumpUntil([&] { return !form.txtName.Text().empty(); }));
  EXPECT_EQ(form.txtName.Text(), std::string(kMaxPasteLength, 'a'));
}

// --- Mouse ------------------------------------------------------------------------

TEST_F(SdlBackendTest, ClicksReachTheControlUnderThePointer) {
  TestForm& form = ShowForm();
  Click(form.cmdOk);
  ASSERT_TRUE(PumpUntil([&] { return form.clicks == 1; }));
  EXPECT_TRUE(form.cmdOk.HasFocus());
  EXPECT_EQ(form.presses.back(), std::make_pair(static_cast<int>(vbLeftButton), 0));

  // The right button presses but does not click.
  Click(form.cmdOk, vbRightButton);
  ASSERT_TRUE(PumpUntil([&] { return form.presses.size() == 2; }));
  Pump();
  EXPECT_EQ(form.presses.back().first, vbRightButton);
  EXPECT_EQ(form.clicks, 1);

  // Released away from the button: no click.
  int32_t x = 0, y = 0;
  form.cmdOk.FormPosition(x, y);
  ASSERT_TRUE(sdl::PushMouseButton(form, x + 5, y + 5, vbLeftButton, true));
  ASSERT_TRUE(sdl::PushMouseMove(form, 250, 180, vbLeftButton));
  ASSERT_TRUE(sdl::PushMouseButton(form, 250, 180, vbLeftButton, false));
  ASSERT_TRUE(PumpUntil([&] { return form.presses.size() == 3; }));
  Pump();
  EXPECT_EQ(form.clicks, 1);

  // The second press of a double click.
  ASSERT_TRUE(sdl::PushMouseButton(form, x + 5, y + 5, vbLeftButton, true, 1));
  ASSERT_TRUE(sdl::PushMouseButton(form, x + 5, y + 5, vbLeftButton, false));
  ASSERT_TRUE(sdl::PushMouseButton(form, x + 5, y + 5, vbLeftButton, true, 2));
  ASSERT_TRUE(sdl::PushMouseButton(form, x + 5, y + 5, vbLeftButton, false));
  ASSERT_TRUE(PumpUntil([&] { return form.doubleClicks == 1; }));
}

// The outline of an automatic drag is part of what the window shows: the
// window is drawn again as it moves and once more when the drag ends.
TEST_F(SdlBackendTest, TheWindowShowsTheDragOutlineUntilTheDragEnds) {
  TestForm& form = ShowForm();
  form.cmdOk.DragMode = vbAutomatic;
  int ends = 0;
  form.cmdOk.OnEndDrag = [&] { ++ends; };
  Pump();
  Surface plain;
  ASSERT_TRUE(sdl::ReadWindowPixels(form, plain));
  ASSERT_EQ(plain.GetPixel(20, 60), form.RenderedSurface().GetPixel(20, 60));
  const auto inverted = [&](int32_t x, int32_t y) { return ~plain.GetPixel(x, y) & 0x00FFFFFFu; };
  // cmdOk lies at (10, 50), 80 x 28: grabbed 10 right of and 10 below its corner.
  ASSERT_TRUE(sdl::PushMouseButton(form, 20, 60, vbLeftButton, true));
  ASSERT_TRUE(sdl::PushMouseMove(form, 150, 120, vbLeftButton));
  Surface shown;
  ASSERT_TRUE(
      PumpUntil([&] { return sdl::ReadWindowPixels(form, shown) && shown.GetPixel(140, 110) == inverted(140, 110); }));
  EXPECT_EQ(shown.GetPixel(219, 137), inverted(219, 137));  // the opposite corner
  EXPECT_EQ(shown.GetPixel(142, 112), plain.GetPixel(142, 112));
  EXPECT_EQ(shown.GetPixel(10, 50), plain.GetPixel(10, 50));              // gone from where it started
  ASSERT_TRUE(sdl::PushMouseButton(form, 400, 10, vbLeftButton, false));  // outside the window
  ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
  Pump();
  ASSERT_TRUE(sdl::ReadWindowPixels(form, shown));
  for (int32_t y = 0; y < plain.Height(); ++y) {
    for (int32_t x = 0; x < plain.Width(); ++x) ASSERT_EQ(shown.GetPixel(x, y), plain.GetPixel(x, y)) << x << "," << y;
  }
}

// --- Painting part of a window ----------------------------------------------------------

// A game screen with a panel over it, and a second box beside it.
class ScreenForm : public Form {
 public:
  ScreenForm() : Form("frmScreen") {
    Move(40, 30, 320, 240);
    SetBackColor(RGB(30, 60, 90));
    picScreen.Move(10, 10, 200, 150);
    lblPanel.Move(20, 20, 60, 30);
    lblPanel.SetBackColor(RGB(200, 200, 0));
    lblPanel.SetCaption("Panel");
    picOther.Move(220, 10, 80, 80);
  }
  PictureBox picScreen{*this, "picScreen"};
  Label lblPanel{picScreen, "lblPanel"};
  PictureBox picOther{*this, "picOther"};
};

void ExpectSamePixels(const Surface& shown, const Surface& wanted) {
  ASSERT_EQ(shown.Width(), wanted.Width());
  ASSERT_EQ(shown.Height(), wanted.Height());
  for (int32_t y = 0; y < wanted.Height(); ++y) {
    for (int32_t x = 0; x < wanted.Width(); ++x) {
      ASSERT_EQ(shown.GetPixel(x, y), wanted.GetPixel(x, y)) << x << "," << y;
    }
  }
}

TEST_F(SdlBackendTest, ANewDrawingRepaintsItsPartOfTheWindowWithWhatLiesOverIt) {
  ScreenForm form;
  form.Show();
  Pump();
  sdl::WindowInfo before;
  ASSERT_TRUE(sdl::QueryWindow(form, before));

  struct Case {
    const char* what;
    Rect drawn;  // in the box, filled with a new colour
    Rect told;   // the part the box says changed
  };
  const Case cases[] = {
      {"the whole drawing", Rect{0, 0, 200, 150}, Rect{0, 0, 200, 150}},
      {"rows under the panel", Rect{0, 5, 200, 40}, Rect{0, 5, 200, 40}},
      {"a part reaching past the box", Rect{150, 120, 200, 150}, Rect{150, 120, 400, 300}},
  };
  uint8_t shade = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shade = static_cast<uint8_t>(shade + 50);
    form.picScreen.Image().FillRect(c.drawn, Color(shade, 0, 255 - shade));
    // Drawn, but not told: its window must keep the old picture there.
    form.picOther.Image().Fill(Color(shade, shade, 0));
    form.picScreen.RefreshDrawing(c.told);
    Pump();
    Surface shown;
    ASSERT_TRUE(sdl::ReadWindowPixels(form, shown));
    EXPECT_EQ(shown.GetPixel(230, 20), form.RenderedSurface().GetPixel(230, 20));
    EXPECT_NE(shown.GetPixel(230, 20), Color(shade, shade, 0).ToPixel());
    // The box's part is what a whole render shows, the panel over it
    // included; then a whole render brings the other box as well.
    const Surface& whole = form.Render();
    for (int32_t y = 0; y < whole.Height(); ++y) {
      for (int32_t x = 0; x < whole.Width(); ++x) {
        if (x >= 220) continue;
        ASSERT_EQ(shown.GetPixel(x, y), whole.GetPixel(x, y)) << x << "," << y;
      }
    }
    form.Refresh();
    Pump();
    ASSERT_TRUE(sdl::ReadWindowPixels(form, shown));
    ExpectSamePixels(shown, form.Render());
  }
  // Each whole present above was asked by Refresh, none by the drawings.
  sdl::WindowInfo after;
  ASSERT_TRUE(sdl::QueryWindow(form, after));
  EXPECT_EQ(after.wholePresents, before.wholePresents + std::size(cases));
  EXPECT_EQ(after.partPresents, before.partPresents + std::size(cases));
  form.Unload();
}

// --- Close box and modal boxes ----------------------------------------------------------

TEST_F(SdlBackendTest, TheCloseBoxAsksTheFormWhichMayRefuse) {
  TestForm& form = ShowForm();
  std::vector<int> modes;
  int refuse = 1;
  form.OnQueryUnload = [&](int& cancel, int mode) {
    modes.push_back(mode);
    cancel = refuse;
  };
  ASSERT_TRUE(sdl::PushCloseBox(form));
  ASSERT_TRUE(PumpUntil([&] { return modes.size() == 1; }));
  EXPECT_EQ(modes[0], vbFormControlMenu);
  EXPECT_TRUE(form.IsLoaded());
  sdl::WindowInfo info;
  ASSERT_TRUE(sdl::QueryWindow(form, info));
  EXPECT_TRUE(info.shown);

  refuse = 0;
  ASSERT_TRUE(sdl::PushCloseBox(form));
  ASSERT_TRUE(PumpUntil([&] { return !form.IsLoaded(); }));
  EXPECT_FALSE(sdl::QueryWindow(form, info));
}

TEST_F(SdlBackendTest, AMessageBoxTakesTheInputWhileThePumpRuns) {
  struct Case {
    const char* key;
    int result;
  };
  for (const Case c : {Case{"Return", vbOK}, Case{"Escape", vbCancel}}) {
    TestForm& form = ShowForm();
    int timerTicks = 0;
    Timer ticking;
    ticking.SetInterval(1);
    ticking.OnTimer = [&] { ++timerTicks; };
    Timer answer;
    answer.SetInterval(30);
    answer.OnTimer = [&] {
      answer.SetEnabled(false);
      for (Form* f : LoadedForms()) {
        if (auto* box = dynamic_cast<DialogForm*>(f)) {
          // A click on the window behind the box does nothing.
          Click(form.cmdOk);
          // The key goes to the box even when aimed at the other window.
          sdl::PushKey(form, c.key, true);
          sdl::PushKey(form, c.key, false);
          (void)box;
        }
      }
    };
    const int result = MsgBox("Quitter Kavren ?", vbOKCancel, "Kavren");
    EXPECT_EQ(result, c.result) << c.key;
    EXPECT_EQ(form.clicks, 0) << c.key;
    EXPECT_GT(timerTicks, 0) << "timers run under the box";
    answer.SetEnabled(false);
    form.Unload();
    Pump();
  }
}

TEST_F(SdlBackendTest, AFormShownModallyKeepsTheInputFromTheOthers) {
  TestForm& form = ShowForm();
  TestForm modal;
  modal.Move(100, 100, 200, 120);
  int asked = 0;
  modal.OnQueryUnload = [&](int&, int mode) { asked += mode == vbFormControlMenu ? 1 : 100; };
  Timer script;
  script.SetInterval(20);
  int step = 0;
  script.OnTimer = [&] {
    if (step == 0) {
      Click(form.cmdOk);
      // The other window's close box waits for the modal form.
      sdl::PushCloseBox(form);
    } else if (step == 3) {
      sdl::PushCloseBox(modal);
      script.SetEnabled(false);
    }
    ++step;
  };
  modal.Show(vbModal);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(modal.IsLoaded());
  EXPECT_EQ(form.clicks, 0);
  EXPECT_TRUE(form.IsLoaded());
  // Afterwards the other window takes clicks again.
  Click(form.cmdOk);
  EXPECT_TRUE(PumpUntil([&] { return form.clicks == 1; }));
}

TEST_F(SdlBackendTest, FormsShownBeforeTheDisplayStartedGetTheirWindows) {
  ASSERT_TRUE(SelectBackend(BackendKind::Headless));
  TestForm early;
  early.Show();
  ASSERT_TRUE(SelectBackend(BackendKind::Sdl)) << SelectBackendError();
  sdl::WindowInfo info;
  ASSERT_TRUE(sdl::QueryWindow(early, info));
  EXPECT_TRUE(info.shown);
  EXPECT_EQ((std::vector<int>{info.x, info.y, info.width, info.height}), (std::vector<int>{40, 30, 300, 200}));
}

// --- Cursors ------------------------------------------------------------------------

// A 4 x 4 cursor file (32-bit pixels, AND mask) with its hot spot at (1, 2)
// and its top-left pixel see-through.
std::string WriteCursorFile() {
  iconfile::Image image = iconfile::Plain(4, 0x102030);
  image.argb[0] = 0x00102030;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kavren_cursor_" + std::to_string(::getpid()) + ".cur")).string();
  std::ofstream(path, std::ios::binary) << iconfile::FileBytes(image, iconfile::Kind::Cursor, 1, 2);
  return path;
}

TEST(SdlCursorPicture, KeepsSeeThroughPixelsAndTheHotSpot) {
  const std::string path = WriteCursorFile();
  Picture cursor = LoadCursorPicture(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(cursor);
  ASSERT_EQ(cursor->Width(), 4);
  ASSERT_EQ(cursor->Height(), 4);
  EXPECT_EQ(cursor->GetPixel(0, 0), CursorClearPixel);
  EXPECT_EQ(cursor->GetPixel(1, 0), MakePixel(0x10, 0x20, 0x30));
  EXPECT_EQ(cursor->GetPixel(3, 3), MakePixel(0x10, 0x20, 0x30));
  ASSERT_TRUE(cursor->HasColorKey());
  EXPECT_EQ(cursor->ColorKey(), CursorClearPixel);
  int32_t x = -1, y = -1;
  CursorHotSpot(cursor, x, y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  // Any other picture has its hot spot at the corner.
  CursorHotSpot(std::make_shared<Surface>(4, 4), x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(SdlCursorPicture, AMissingOrDamagedFileIsAnError) {
  EXPECT_THROW(LoadCursorPicture("/nonexistent/curseur.cur"), ImageError);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kavren_bad_" + std::to_string(::getpid()) + ".cur")).string();
  std::ofstream(path, std::ios::binary) << "not a cursor";
  EXPECT_THROW(LoadCursorPicture(path), ImageError);
  std::filesystem::remove(path);
}

}  // namespace
