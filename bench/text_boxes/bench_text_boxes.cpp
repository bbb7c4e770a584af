// Text boxes that no length bound stops, as the password prompt's and the
// guild panel's: each holds what eight pastes of 32,000 characters bring
// (256,000 characters of words), the caret at the end. What a key costs
// until the box shows its effect (the key and the repaint that follows),
// and what a repaint alone costs after the text changed. Goal: every one
// below a frame (30 ms).
//
// Keys: 0 Home, 1 End, 2 Left, 3 Right, 4 a click in the box, 5 a typed
// letter, 6 a paste (Shift+Insert), 7 Up. Boxes: 0 a one-line box (the
// guild panel's names), 1 a one-line password box (the password prompt's),
// 2 a multi-line box with a scroll bar.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"

namespace {

using namespace platform;

constexpr size_t kPasteLength = 32000;
constexpr int kPastes = 8;

// 32,000 characters of ordinary words, in the game's characters.
std::string Clipboard() {
  const std::string sentence =
      "Le forgeron du village a besoin d'aide : ses soufflets sont perc\xE9s et le charbon manque depuis "
      "l'hiver. ";
  std::string text;
  while (text.size() < kPasteLength) text += sentence;
  text.resize(kPasteLength);
  return text;
}

class FrmPasted : public Form {
 public:
  FrmPasted() : Form("frmPasted") {
    Move(0, 0, 420, 260);
    name.Move(50, 6, 104, 19);
    password.Move(96, 66, 161, 17);
    password.BorderStyle = 0;
    password.PasswordChar = '*';
    notes.Move(10, 100, 300, 120);
    notes.MultiLine = true;
    notes.VerticalScrollBar = true;
  }
  TextBox name{*this, "name"};
  TextBox password{*this, "password"};
  TextBox notes{*this, "notes"};
};

enum Key { kHome, kEnd, kLeft, kRight, kClick, kType, kPaste, kUp };

FrmPasted& Window() {
  static FrmPasted* form = [] {
    SelectBackend(BackendKind::Headless);
    auto* f = new FrmPasted;
    f->Show();
    return f;
  }();
  return *form;
}

TextBox& BoxOf(FrmPasted& f, int64_t box) { return box == 0 ? f.name : box == 1 ? f.password : f.notes; }

// The box holding what eight pastes leave in it, focused, the caret at the
// end, the other boxes empty, and the window drawn.
TextBox& Pasted(int64_t box) {
  FrmPasted& f = Window();
  static const std::string clipboard = Clipboard();
  std::string text;
  for (int i = 0; i < kPastes; ++i) text += clipboard;
  for (int64_t other = 0; other < 3; ++other) BoxOf(f, other).SetText(other == box ? text : "");
  TextBox& b = BoxOf(f, box);
  b.SetFocus();
  SetClipboardText(clipboard);
  headless::PressKey(f, vbKeyEnd, vbCtrlMask);
  f.Render();
  return b;
}

// Brings the box where `key` does something the player would see.
void Prepare(FrmPasted& f, TextBox& b, int64_t key) {
  if (key == kHome) headless::PressKey(f, vbKeyEnd, vbCtrlMask);
  if (key == kEnd) headless::PressKey(f, vbKeyHome, vbCtrlMask);
  if (key == kRight) headless::PressKey(f, vbKeyLeft);
  if (key != kPaste) return;
  // A paste grows the text by 32,000 characters: back to eight pastes.
  if (b.Text().size() > kPasteLength * kPastes) {
    b.SetSelStart(static_cast<int32_t>(kPasteLength * kPastes));
    b.SetSelLength(static_cast<int32_t>(b.Text().size() - kPasteLength * kPastes));
    b.SetSelText("");
  }
  // Each paste brings another text of another length (a password box shows
  // only the length), as the last one drawn would otherwise be drawn again
  // from what the fonts keep of it.
  static int64_t pastes = 0;
  const std::string count = std::to_string(++pastes);
  static const std::string clipboard = Clipboard();
  const size_t length = kPasteLength - static_cast<size_t>(pastes) % (kPasteLength / 2) - count.size();
  SetClipboardText(clipboard.substr(0, length) + count);
}

void Press(FrmPasted& f, TextBox& b, int64_t key) {
  switch (key) {
    case kHome: headless::PressKey(f, vbKeyHome, vbCtrlMask); break;
    case kEnd: headless::PressKey(f, vbKeyEnd, vbCtrlMask); break;
    case kLeft: headless::PressKey(f, vbKeyLeft); break;
    case kRight: headless::PressKey(f, vbKeyRight); break;
    case kClick: {
      const int32_t x = b.Left() + b.Width() / 3, y = b.Top() + b.Height() / 2;
      headless::MouseDown(f, x, y);
      headless::MouseUp(f, x, y);
      break;
    }
    case kType: headless::TypeText(f, "a"); break;
    case kPaste: headless::PressKey(f, vbKeyInsert, vbShiftMask); break;
    case kUp: headless::PressKey(f, vbKeyUp); break;
    default: break;
  }
}

// One key and the repaint after it.
void BM_Key(benchmark::State& state) {
  FrmPasted& f = Window();
  TextBox& b = Pasted(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(f, b, state.range(1));
    f.Render();
    state.ResumeTiming();
    Press(f, b, state.range(1));
    benchmark::DoNotOptimize(f.Render());
  }
  state.counters["characters"] = static_cast<double>(b.Text().size());
}

// The repaint after a typed letter.
void BM_Repaint(benchmark::State& state) {
  FrmPasted& f = Window();
  TextBox& b = Pasted(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    headless::TypeText(f, "a");
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.Render());
  }
  state.counters["characters"] = static_cast<double>(b.Text().size());
}

}  // namespace

BENCHMARK(BM_Key)
    ->ArgNames({"box", "key"})
    ->ArgsProduct({{0, 1}, {kHome, kEnd, kLeft, kRight, kClick, kType, kPaste}})
    ->Args({2, kType})
    ->Args({2, kPaste})
    ->Args({2, kUp})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint)->ArgName("box")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
