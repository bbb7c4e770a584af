// A small program on the real display backend: a window with a generated
// picture, a label, a text box and a button, and a borderless window cut by
// a colour key.
//
// With --replay it is driven in two stages. First it drives itself through
// window-system events queued in SDL's event queue (the same path as the
// user's keys): it clicks into the text box, types a text with accented,
// euro and unmappable characters, takes one character back with Backspace
// and presses a few keys the window previews. Then it writes the stage file
// and waits for the go file, while the test script clicks and types as a
// person would through the X server (XTEST); when the go file says "push"
// (no XTEST) it makes that second stage's input itself through SDL's queue.
// A third stage, with XTEST only, opens a message box of two lines, which
// the script looks at and closes with Enter before typing into the window
// again ("stage" and "go" files with ".box" added). It checks what the forms
// received, writes a report, signals that the screen is ready, and waits until the quit file appears; then it presses
// its own close box and checks that the window was asked and unloaded.
//
//   demo_form [--replay --report FILE --stage FILE --go FILE --ready FILE --quit FILE]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo_layout.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/pump.h"
#include "platform/sdl/sdl_display.h"
#include "x_error.h"
#include "platform/text.h"

namespace {

using platform::Form;

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Lets the program run for about `ms` milliseconds.
void RunFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    platform::DoEvents();
    platform::Sleep(5);
  }
}

// Lets the program run until `done` holds or `seconds` have passed: input
// made through the X server is handled when the program gets to it, which
// on a busy machine may take a while.
template <typename Done>
void RunUntil(Done done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) RunFor(20);
}

void Centre(const platform::Control& control, int32_t& x, int32_t& y) {
  control.FormPosition(x, y);
  x += control.Width() / 2;
  y += control.Height() / 2;
}

void Click(const Form& form, const platform::Control& control) {
  int32_t x = 0, y = 0;
  Centre(control, x, y);
  platform::sdl::PushMouseMove(form, x, y);
  platform::sdl::PushMouseButton(form, x, y, platform::vbLeftButton, true);
  platform::sdl::PushMouseButton(form, x, y, platform::vbLeftButton, false);
}

void Key(const Form& form, const char* name) {
  platform::sdl::PushKey(form, name, true);
  platform::sdl::PushKey(form, name, false);
}

std::string Shown(const std::string& win1252) { return platform::Win1252ToUtf8(win1252); }

}  // namespace

int main(int argc, char** argv) {
  bool replay = false;
  std::string reportPath, stagePath, goPath, readyPath, quitPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--replay") {
      replay = true;
    } else if (arg == "--report" && i + 1 < argc) {
      reportPath = argv[++i];
    } else if (arg == "--stage" && i + 1 < argc) {
      stagePath = argv[++i];
    } else if (arg == "--go" && i + 1 < argc) {
      goPath = argv[++i];
    } else if (arg == "--ready" && i + 1 < argc) {
      readyPath = argv[++i];
    } else if (arg == "--quit" && i + 1 < argc) {
      quitPath = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: demo_form [--replay --report FILE --stage FILE --go FILE --ready FILE --quit FILE]\n");
      return 2;
    }
  }

  if (!platform::SelectBackend(platform::BackendKind::Sdl)) {
    std::fprintf(stderr, "demo_form: cannot show windows: %s\n", platform::SelectBackendError().c_str());
    return 3;
  }

  e2e::DemoForm& demo = platform::FormInstance<e2e::DemoForm>();
  e2e::ShapeForm& shape = platform::FormInstance<e2e::ShapeForm>();
  std::vector<int> keysSeen;
  int unloadMode = -1;
  demo.OnKeyDown = [&keysSeen](int& keyCode, int) { keysSeen.push_back(keyCode); };
  demo.OnQueryUnload = [&unloadMode](int&, int mode) { unloadMode = mode; };
  shape.Show();
  demo.Show();
  RunFor(300);

  if (!replay) {
    // Shown for a person: runs until the window is closed.
    while (platform::FormIsLoaded<e2e::DemoForm>()) RunFor(30);
    return 0;
  }

  const int32_t chatTopBefore = demo.rtbChat.TopLine();

  // Stage one: through SDL's queue.
  Click(demo, demo.txtInput);
  RunFor(100);
  platform::sdl::PushText(demo, e2e::kTypedUtf8);
  Key(demo, "Backspace");
  Key(demo, "Left");
  Key(demo, "End");
  Key(demo, "F5");
  RunFor(300);

  // Stage two: a person's input through the X server, made by the script.
  { std::ofstream stage(stagePath); }
  RunUntil([&] { return Exists(goPath); }, 300);
  std::string how;
  std::ifstream(goPath) >> how;
  if (how == "push") {
    Click(demo, demo.cmdGo);
    RunFor(50);
    platform::sdl::PushMouseButton(demo, e2e::kTextClickX, e2e::kTextClickY, platform::vbLeftButton, true);
    platform::sdl::PushMouseButton(demo, e2e::kTextClickX, e2e::kTextClickY, platform::vbLeftButton, false);
    for (const char* c = e2e::kKeyboardTyped; *c != '\0'; ++c) {
      const std::string name = *c == ' ' ? std::string("Space") : std::string(1, *c);
      platform::sdl::PushKey(demo, name, true);
      platform::sdl::PushText(demo, std::string(1, *c));
      platform::sdl::PushKey(demo, name, false);
    }
    Key(demo, "Backspace");
  }
  // Backspace, Left, End, F5; then Space, O, K, X and Backspace.
  const std::vector<int> expectedKeys = {8, 37, 35, 116, 32, 79, 75, 88, 8};
  RunUntil([&] { return keysSeen.size() >= expectedKeys.size() && demo.txtInput.Text() == e2e::kFinalText; }, 60);

  std::vector<std::string> failures;
  if (demo.txtInput.Text() != e2e::kFinalText) {
    failures.push_back("text box holds \"" + Shown(demo.txtInput.Text()) + "\", expected \"" + Shown(e2e::kFinalText) +
                       "\"");
  }
  if (!demo.txtInput.HasFocus()) failures.push_back("the text box does not have the focus");
  // The list's thumb dragged and the wheel turned through the X server
  // scrolled it without choosing a row.
  if (how == "x" && demo.lstRows.TopIndex() != e2e::kListTopAfterInput) {
    failures.push_back("the list shows from row " + std::to_string(demo.lstRows.TopIndex()) +
                       " after the thumb's drag and the wheel, expected " + std::to_string(e2e::kListTopAfterInput));
  }
  // The wheel over the chat history moved its lines, not its caret.
  const int32_t chatTopWanted = chatTopBefore + (how == "x" ? e2e::kChatWheelLines : 0);
  if (demo.rtbChat.TopLine() != chatTopWanted || chatTopWanted <= 0) {
    failures.push_back("the chat history shows from line " + std::to_string(demo.rtbChat.TopLine()) + ", expected " +
                       std::to_string(chatTopWanted));
  }
  if (demo.rtbChat.SelStart() != static_cast<int32_t>(demo.rtbChat.Text().size()) - 1) {
    failures.push_back("the wheel moved the chat history's caret");
  }
  if (demo.lstRows.ListIndex() != -1) {
    failures.push_back("scrolling the list chose row " + std::to_string(demo.lstRows.ListIndex()));
  }
  if (demo.lblStatus.Caption() != e2e::ClickedCaption()) {
    failures.push_back("label shows \"" + Shown(demo.lblStatus.Caption()) + "\" after the click");
  }
  if (keysSeen != expectedKeys) {
    std::string seen;
    for (int k : keysSeen) seen += std::to_string(k) + " ";
    failures.push_back("keys previewed: " + seen + "(expected 8 37 35 116 32 79 75 88 8)");
  }

  // Stage three (through the X server only): a message box with a
  // two-line text; the script looks at it, closes it with Enter and types
  // into the window that opened it, which must have the keyboard again.
  if (how == "x") {
    const std::string boxReady = stagePath + ".box", boxDone = goPath + ".box";
    platform::PostEvent([boxReady] {
      RunFor(300);
      std::ofstream ready(boxReady);
    });
    platform::MsgBox(e2e::kTwoLinePrompt, platform::vbOKOnly | platform::vbInformation, "Kavren");
    RunUntil([&] { return Exists(boxDone); }, 300);
    RunUntil([&] { return demo.txtInput.Text() == e2e::kFinalText + e2e::kTypedAfterBox; }, 60);
    if (demo.txtInput.Text() != e2e::kFinalText + e2e::kTypedAfterBox) {
      failures.push_back("after the message box the text box holds \"" + Shown(demo.txtInput.Text()) + "\"");
    }
  }

  // An X error (a request naming a window that does not exist, as one
  // naming a window just destroyed would) is logged, and the program goes on.
  if (const std::string error = e2e::ProvokeXError(); !error.empty()) failures.push_back(error);
  RunFor(50);

  platform::sdl::WindowInfo demoInfo, shapeInfo;
  if (!platform::sdl::QueryWindow(demo, demoInfo)) failures.push_back("the demo form has no window");
  if (!platform::sdl::QueryWindow(shape, shapeInfo)) failures.push_back("the shaped form has no window");
  if (demoInfo.x != e2e::kDemoLeft || demoInfo.y != e2e::kDemoTop || demoInfo.width != e2e::kDemoWidth ||
      demoInfo.height != e2e::kDemoHeight) {
    failures.push_back("the demo window is at " + std::to_string(demoInfo.x) + "," + std::to_string(demoInfo.y) +
                       " size " + std::to_string(demoInfo.width) + "x" + std::to_string(demoInfo.height));
  }
  if (!shapeInfo.borderless) failures.push_back("the shaped form's window has a border");

  {
    std::ofstream report(reportPath);
    report << "status=" << (failures.empty() ? "ok" : "fail") << "\n";
    for (const std::string& f : failures) report << "failure=" << f << "\n";
    report << "demo=" << demoInfo.x << " " << demoInfo.y << " " << demoInfo.width << " " << demoInfo.height << "\n";
    report << "shape=" << shapeInfo.x << " " << shapeInfo.y << " " << shapeInfo.width << " " << shapeInfo.height
           << "\n";
    report << "shaped=" << (shapeInfo.shaped ? 1 : 0) << "\n";
    report << "opacity=" << (shapeInfo.opacityApplied ? 1 : 0) << "\n";
    report << "input=" << (how == "push" ? "sdl-queue" : "xtest") << "\n";
    report << "list_top=" << demo.lstRows.TopIndex() << "\n";
    report << "chat_top=" << demo.rtbChat.TopLine() << "\n";
  }
  for (const std::string& f : failures) std::fprintf(stderr, "demo_form: %s\n", f.c_str());
  { std::ofstream ready(readyPath); }

  // The screen is looked at now; keep the windows alive until told.
  RunUntil([&] { return Exists(quitPath); }, 600);

  platform::sdl::PushCloseBox(demo);
  RunFor(200);
  if (unloadMode != platform::vbFormControlMenu) {
    std::fprintf(stderr, "demo_form: the close box did not ask the form (mode %d)\n", unloadMode);
    return 1;
  }
  if (platform::FormIsLoaded<e2e::DemoForm>()) {
    std::fprintf(stderr, "demo_form: the form is still loaded after its close box\n");
    return 1;
  }
  shape.Unload();
  platform::SelectBackend(platform::BackendKind::Headless);
  return failures.empty() ? 0 : 1;
}
