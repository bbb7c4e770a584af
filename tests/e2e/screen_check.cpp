// Reads the whole X screen (the root window, as the X server shows it) and
// checks it against what the demonstration program must have put there:
//
// - the generated picture: every pixel of the 64 x 64 block has its colour;
// - the demo window: pixel for pixel the same as the same window rendered
//   off screen here with the text box holding the expected text (with the
//   focus and the caret at its end) and the label the caption of a click;
//   the text box area must differ from an empty text box's, so the typed
//   text is really on the screen;
// - the shaped window: its solid half is blue, and where the colour key cuts
//   it (when the display took the shape) no key-coloured pixel shows.
//
//   screen_check REPORT OUTPUT_FOLDER
//
// The screen and the reference are saved as PNG files in the output folder.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_layout.h"
#include "platform/image.h"
#include "screen_grab.h"

namespace {

using platform::Pixel;
using platform::Surface;

int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "screen_check: %s\n", what.c_str());
  ++failures;
}

std::string Hex(Pixel p) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", p & 0xFFFFFFu);
  return text;
}

bool GrabScreen(Surface& screen) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string error;
  if (!e2e::GrabRootWindow(pixels, width, height, error)) {
    Fail(error);
    return false;
  }
  screen.Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      screen.SetPixel(x, y, pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    }
  }
  return true;
}

std::map<std::string, std::string> ReadReport(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "failure") {
      Fail("the demo program found: " + line.substr(eq + 1));
      continue;
    }
    values[key] = line.substr(eq + 1);
  }
  return values;
}

// Counts the pixels of `area` (relative to the reference) that differ
// between the screen at (left, top) and the reference.
int CountDifferences(const Surface& screen, int32_t left, int32_t top, const Surface& reference,
                     const platform::Rect& area, std::string* first) {
  int count = 0;
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    for (int32_t x = area.Left; x < area.Right; ++x) {
      const Pixel want = reference.GetPixel(x, y) & 0xFFFFFFu;
      const Pixel got = screen.GetPixel(left + x, top + y) & 0xFFFFFFu;
      if (want == got) continue;
      if (count == 0 && first != nullptr) {
        *first = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") of the window: screen " + Hex(got) +
                 ", expected " + Hex(want);
      }
      ++count;
    }
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: screen_check REPORT OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string out = argv[2];
  std::map<std::string, std::string> report = ReadReport(argv[1]);
  if (report["status"] != "ok") Fail("the demo program's own checks failed (status \"" + report["status"] + "\")");

  Surface screen;
  if (!GrabScreen(screen)) return 1;
  platform::SavePicturePng(screen, out + "/screen.png");

  // 1. The picture, at its place, by its known colour.
  const int32_t left = e2e::kDemoLeft, top = e2e::kDemoTop;
  int wrongBlock = 0;
  for (int32_t y = 0; y < e2e::kBlockSize; ++y) {
    for (int32_t x = 0; x < e2e::kBlockSize; ++x) {
      if ((screen.GetPixel(left + e2e::kBlockLeft + x, top + e2e::kBlockTop + y) & 0xFFFFFFu) != e2e::kBlockPixel) {
        ++wrongBlock;
      }
    }
  }
  if (wrongBlock != 0) {
    Fail(std::to_string(wrongBlock) + " pixels of the picture block are not " + Hex(e2e::kBlockPixel) +
         " (top-left shows " + Hex(screen.GetPixel(left + e2e::kBlockLeft, top + e2e::kBlockTop)) + ")");
  }

  // 2. The window against the same window rendered here.
  // Through the X server, the keys typed after the message box are there too.
  const std::string text = e2e::kFinalText + (report["input"] == "xtest" ? e2e::kTypedAfterBox : "");
  e2e::DemoForm reference;
  reference.txtInput.SetText(text);
  reference.txtInput.SetFocus();
  reference.txtInput.SetSelStart(static_cast<int32_t>(text.size()));
  reference.lblStatus.SetCaption(e2e::ClickedCaption());
  // The list where the input left it (the demo program checked where that is).
  reference.lstRows.SetTopIndex(std::atoi(report["list_top"].c_str()));
  reference.rtbChat.ScrollLines(std::atoi(report["chat_top"].c_str()) - reference.rtbChat.TopLine());
  const Surface& wanted = reference.Render();
  platform::SavePicturePng(wanted, out + "/reference.png");
  std::string first;
  const int differences = CountDifferences(screen, left, top, wanted, wanted.Bounds(), &first);
  if (differences != 0) Fail(std::to_string(differences) + " pixels of the window differ, first " + first);

  // The chat history on the screen is the scrolled one: left at its end it
  // would look different.
  if (report["input"] == "xtest") {
    const platform::Rect chat =
        platform::Rect::FromSize(e2e::kChatLeft, e2e::kChatTop, e2e::kChatWidth, e2e::kChatHeight);
    reference.rtbChat.ScrollLines(1000);
    if (CountDifferences(screen, left, top, reference.Render(), chat, nullptr) == 0)
      Fail("the chat history on the screen was not scrolled by the wheel");
    reference.rtbChat.ScrollLines(std::atoi(report["chat_top"].c_str()) - reference.rtbChat.TopLine());
    reference.Render();
  }

  // The comparison means something: an empty text box looks different.
  int32_t boxX = 0, boxY = 0;
  reference.txtInput.FormPosition(boxX, boxY);
  const platform::Rect box =
      platform::Rect::FromSize(boxX, boxY, reference.txtInput.Width(), reference.txtInput.Height());
  Surface typed = wanted.Clone();
  reference.txtInput.SetText("");
  const Surface& empty = reference.Render();
  if (CountDifferences(typed, 0, 0, empty, box, nullptr) == 0) Fail("the typed text changes no pixel of the text box");
  if (CountDifferences(screen, left, top, empty, box, nullptr) == 0) Fail("the text box on the screen is empty");

  // 3. The shaped window.
  const int32_t sx = e2e::kShapeLeft, sy = e2e::kShapeTop;
  const int32_t half = e2e::kShapeWidth / 2;
  int wrongSolid = 0, keyShown = 0;
  const Pixel key = platform::PixelFromRgb(e2e::kShapeKey);
  for (int32_t y = 0; y < e2e::kShapeHeight; ++y) {
    for (int32_t x = 0; x < e2e::kShapeWidth; ++x) {
      const Pixel p = screen.GetPixel(sx + x, sy + y) & 0xFFFFFFu;
      if (x >= half && p != e2e::kShapeSolidPixel) ++wrongSolid;
      if (x < half && p == key) ++keyShown;
    }
  }
  if (wrongSolid != 0) Fail(std::to_string(wrongSolid) + " pixels of the shaped window's solid half are not blue");
  if (report["shaped"] == "1") {
    if (keyShown != 0) Fail(std::to_string(keyShown) + " key-coloured pixels show through the shaped window");
  } else {
    std::printf("screen_check: the display did not take the window shape; its key colour shows\n");
    if (keyShown != half * e2e::kShapeHeight) Fail("the unshaped window does not show its key-coloured half");
  }
  std::printf("screen_check: window shape %s, window opacity %s\n", report["shaped"] == "1" ? "applied" : "not applied",
              report["opacity"] == "1" ? "accepted by the window system" : "not supported");

  if (failures != 0) {
    std::fprintf(stderr, "screen_check: %d check(s) failed; see %s/screen.png and %s/reference.png\n", failures,
                 out.c_str(), out.c_str());
    return 1;
  }
  std::printf("screen_check: the screen shows the demo window as expected\n");
  return 0;
}
