// The render check: every window of the client, opened in the states the
// player meets it in, rendered through the headless backend and judged by
// what it draws. For every visible control: its caption can be read whole
// in the font it is drawn with, no control drawn after it covers it (unless
// the window lays that control over it on purpose), and it lies inside its
// container and so inside its window. A failure names the window, the state
// and the control.
//
// RENDER_CHECK_PNG=<folder> saves each rendered state as a PNG there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"
#include "platform/headless/headless.h"
#include "platform/image.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "render_states.h"
#include "support/caption_fit.h"
#include "support/fixture_folder.h"

namespace {

using platform::Control;
using platform::Rect;

// A control's name as the findings give it: "picInv(3)" for an element of
// a control array.
std::string NameOf(const Control& c) {
  return c.Index() >= 0 ? c.Name() + "(" + std::to_string(c.Index()) + ")" : c.Name();
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom)};
}

// A page of a tabbed control draws nothing of its own.
bool IsTabPage(const Control& c) { return dynamic_cast<const platform::TabControl*>(&c.Container()) != nullptr; }

Rect FormRect(const Control& c) {
  int32_t x = 0, y = 0;
  c.FormPosition(x, y);
  return Rect::FromSize(x, y, c.Width(), c.Height());
}

// The part of a control its containers let be seen.
Rect SeenRect(const Control& c) {
  Rect seen = FormRect(c);
  for (const platform::Widget* w = &c.Container(); w != nullptr;) {
    const auto* ctl = dynamic_cast<const Control*>(w);
    if (ctl == nullptr) {
      seen = Intersect(seen, Rect::FromSize(0, 0, w->Width(), w->Height()));
      break;
    }
    seen = Intersect(seen, FormRect(*ctl));
    w = &ctl->Container();
  }
  return seen;
}

bool IsInside(const Control& inner, const Control& outer) {
  for (const platform::Widget* w = &inner.Container(); w != nullptr;) {
    if (w == &outer) return true;
    const auto* ctl = dynamic_cast<const Control*>(w);
    if (ctl == nullptr) return false;
    w = &ctl->Container();
  }
  return false;
}

// Where a label's caption is drawn: the lines as wrapped, aligned in the
// label (an empty caption draws nothing).
Rect CaptionRect(const platform::Label& l) {
  const Rect box = FormRect(l);
  if (l.Caption().empty()) return Rect{box.Left, box.Top, box.Left, box.Top};
  const auto lines = platform::LayoutLines(l.Font(), l.Caption(), l.Width());
  int32_t widest = 0;
  for (const platform::TextLine& line : lines) {
    const std::string_view part(l.Caption().data() + line.Start, static_cast<size_t>(line.End - line.Start));
    widest = std::max(widest, platform::TextWidthOf(l.Font(), part));
  }
  widest = std::min(widest, l.Width());
  const int32_t height =
      std::min(l.Height(), static_cast<int32_t>(lines.size()) * platform::LineHeightOf(l.Font()));
  int32_t left = box.Left;
  if (l.Alignment() == platform::vbCenter) left += (l.Width() - widest) / 2;
  if (l.Alignment() == platform::vbRightJustify) left += l.Width() - widest;
  return Rect::FromSize(left, box.Top, widest, height);
}

// What a control shows the player (empty when it draws nothing worth
// keeping in view: timers, lines, hollow shapes, click zones without text).
Rect ShownRect(const Control& c) {
  if (dynamic_cast<const platform::TimerControl*>(&c) != nullptr || IsTabPage(c)) return {};
  if (dynamic_cast<const platform::Line*>(&c) != nullptr) return {};
  if (const auto* s = dynamic_cast<const platform::Shape*>(&c)) {
    if (s->FillStyle() == 1 && s->BackStyle() == platform::vbTransparent) return {};
  }
  if (const auto* l = dynamic_cast<const platform::Label*>(&c)) {
    if (l->BackStyle() == platform::vbTransparent || l->Caption().empty()) {
      return l->Caption().empty() ? Rect{} : Intersect(CaptionRect(*l), SeenRect(c));
    }
  }
  // A frame's border runs round what it holds; its caption is what must
  // stay in view.
  if (const auto* f = dynamic_cast<const platform::Frame*>(&c)) {
    if (f->Caption().empty()) return {};
    const Rect box = FormRect(c);
    const Rect strip = Rect::FromSize(box.Left + 6, box.Top, platform::TextWidthOf(f->Font(), f->Caption()) + 4,
                                      platform::LineHeightOf(f->Font()));
    return Intersect(strip, SeenRect(c));
  }
  if (const auto* i = dynamic_cast<const platform::Image*>(&c)) {
    if (!i->GetPicture() || i->GetPicture()->IsEmpty()) return {};
  }
  if (const auto* t = dynamic_cast<const platform::TextBox*>(&c)) {
    if (t->Transparent && t->Text().empty()) return {};
  }
  return SeenRect(c);
}

// What a control paints over whatever lies below it.
Rect CoverRect(const Control& c) {
  if (dynamic_cast<const platform::Frame*>(&c) != nullptr) return SeenRect(c);
  if (const auto* l = dynamic_cast<const platform::Label*>(&c)) {
    if (l->BackStyle() == platform::vbTransparent) return ShownRect(c);
  }
  if (const auto* t = dynamic_cast<const platform::TextBox*>(&c)) {
    if (t->Transparent) return {};
  }
  return ShownRect(c);
}

// The area a control's container gives it (the window's client area for
// the window's own controls).
Rect ContainerRect(const Control& c) {
  if (const auto* ctl = dynamic_cast<const Control*>(&c.Container())) return FormRect(*ctl);
  return Rect::FromSize(0, 0, c.Container().Width(), c.Container().Height());
}

// A check or option box no wider than its box: the caption stands beside
// it in a label of its own, and the box's own caption is not shown.
bool IsBoxOnly(const platform::CaptionedControl& c) {
  const bool box = dynamic_cast<const platform::CheckBox*>(&c) != nullptr ||
                   dynamic_cast<const platform::OptionButton*>(&c) != nullptr;
  return box && testsupport::AreaOf(c).width <= 0;
}

// Whether the window lays `later` (or the panel that holds it) over the
// control named `covered`.
bool LaidOver(const RenderState& state, const Control& later, const std::string& covered) {
  for (const Control* c = &later; c != nullptr; c = dynamic_cast<const Control*>(&c->Container())) {
    if (state.MayCover(NameOf(*c), covered)) return true;
  }
  return false;
}

// The visible controls in the order they are painted (a container's
// graphical controls first, then the others, each in z-order; a container
// before what it holds).
void PaintOrder(const platform::Widget& container, std::vector<const Control*>& out) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const Control* child : container.Children()) {
      if (!child->Visible() || child->IsGraphical() != (pass == 0)) continue;
      out.push_back(child);
      PaintOrder(*child, out);
    }
  }
}

std::vector<std::string> Judge(const RenderState& state, platform::Form& form) {
  std::vector<std::string> found;
  const std::string where = std::string(state.window) + " [" + state.state + "] ";
  std::vector<const Control*> order;
  PaintOrder(form, order);
  for (size_t i = 0; i < order.size(); ++i) {
    const Control& c = *order[i];
    const std::string name = NameOf(c);
    // Inside its container, and so inside the window (a container that
    // scrolls what it holds shows only part of it on purpose).
    const Rect box = FormRect(c);
    const Rect room = ContainerRect(c);
    const Rect inside = Intersect(box, room);
    if (dynamic_cast<const platform::Line*>(&c) == nullptr && box.Width() > 0 && box.Height() > 0 &&
        !(inside == box) && !state.MayOverflow(name)) {
      found.push_back(where + name + ": outside its container (" + std::to_string(box.Left) + "," +
                      std::to_string(box.Top) + " " + std::to_string(box.Width()) + "x" +
                      std::to_string(box.Height()) + ", " + std::to_string(std::max(0, inside.Width())) + "x" +
                      std::to_string(std::max(0, inside.Height())) + " inside)");
    }
    // Its caption read whole.
    if (const auto* captioned = dynamic_cast<const platform::CaptionedControl*>(&c)) {
      if (!captioned->Caption().empty() && !IsBoxOnly(*captioned)) {
        const std::string why = testsupport::UnreadableBecause(*captioned);
        if (!why.empty()) {
          found.push_back(where + name + ": caption \"" + platform::Win1252ToUtf8(captioned->Caption()) +
                          "\" clipped (" + captioned->Font().Name + " " + std::to_string(captioned->Font().Size) +
                          "): " + platform::Win1252ToUtf8(why));
        }
      }
    }
    // Not covered by a control painted later.
    const Rect shown = ShownRect(c);
    if (shown.IsEmpty()) continue;
    for (size_t j = i + 1; j < order.size(); ++j) {
      const Control& later = *order[j];
      if (IsInside(later, c)) continue;
      const Rect cover = Intersect(CoverRect(later), shown);
      if (cover.IsEmpty() || LaidOver(state, later, name)) continue;
      found.push_back(where + name + ": covered by " + NameOf(later) + " (" + std::to_string(cover.Width()) + "x" +
                      std::to_string(cover.Height()) + " px at " + std::to_string(cover.Left) + "," +
                      std::to_string(cover.Top) + ")");
    }
  }
  return found;
}

std::string FileNameOf(const RenderState& state) {
  std::string name = std::string(state.window) + "_" + state.state;
  for (char& ch : name) {
    const auto u = static_cast<unsigned char>(ch);
    if (!(std::isalnum(u) || ch == '_' || ch == '-')) ch = '_';
  }
  return name + ".png";
}

}  // namespace

void PrintTo(const RenderState& state, std::ostream* os) { *os << state.window << " [" << state.state << "]"; }

namespace {

class RenderCheck : public ::testing::TestWithParam<RenderState> {
 protected:
  void SetUp() override { PrepareRenderFixture(folder); }
  void TearDown() override { EndRenderFixture(); }
  testsupport::FixtureFolder folder;
};

TEST_P(RenderCheck, EveryControlIsSeenWholeInsideItsWindow) {
  const RenderState& state = GetParam();
  platform::Form& form = state.open();
  const platform::Surface& picture = form.Render();
  if (const char* dir = std::getenv("RENDER_CHECK_PNG"); dir != nullptr && *dir != '\0') {
    std::filesystem::create_directories(dir);
    platform::SavePicturePng(picture, (std::filesystem::path(dir) / FileNameOf(state)).string());
  }
  const std::vector<std::string> found = Judge(state, form);
  const std::string prefix = std::string(state.window) + " [" + state.state + "] ";
  std::set<std::string> unseen;
  for (const std::string& p : KnownPending()) {
    if (p.compare(0, prefix.size(), prefix) == 0) unseen.insert(p);
  }
  for (const std::string& f : found) {
    bool pending = false;
    for (const std::string& p : KnownPending()) {
      if (f.compare(0, p.size(), p) == 0) {
        pending = true;
        unseen.erase(p);
      }
    }
    if (!pending) ADD_FAILURE() << f;
  }
  // A fault that is gone is named, so its entry leaves the list; it does not
  // fail the check, so the fix that removes it lands on its own.
  for (const std::string& p : unseen) std::cout << "[ FIXED    ] drop it from KnownPending: " << p << "\n";
}

INSTANTIATE_TEST_SUITE_P(Windows, RenderCheck, ::testing::ValuesIn(RenderStates()),
                         [](const ::testing::TestParamInfo<RenderState>& info) {
                           std::string n = FileNameOf(info.param);
                           n.resize(n.size() - 4);
                           for (char& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

// The check itself finds each kind of fault in a small window of its own.
TEST(RenderCheckSelf, FindsAClippedCaptionACoveredControlAndOneOutsideItsWindow) {
  platform::SelectBackend(platform::BackendKind::Headless);
  platform::Form form("frmProbe");
  form.Move(0, 0, 200, 100);
  platform::CommandButton narrow(form, "cmdNarrow");
  narrow.Move(4, 4, 30, 22);
  narrow.SetCaption("Un texte bien trop long");
  platform::ListBox list(form, "lstUnder");
  list.Move(4, 40, 80, 40);
  platform::PictureBox over(form, "picOver");
  over.Move(60, 50, 60, 20);
  platform::TextBox outside(form, "txtOutside");
  outside.Move(150, 80, 80, 20);
  RenderState state{"frmProbe", "probe", [&form]() -> platform::Form& { return form; }};
  std::vector<std::string> found = Judge(state, form);
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 3u) << ::testing::PrintToString(found);
  EXPECT_NE(found[0].find("frmProbe [probe] cmdNarrow: caption"), std::string::npos) << found[0];
  EXPECT_NE(found[1].find("frmProbe [probe] lstUnder: covered by picOver (24x20"), std::string::npos) << found[1];
  EXPECT_NE(found[2].find("frmProbe [probe] txtOutside: outside its container"), std::string::npos) << found[2];
  // Laid over on purpose, and wide enough: nothing is found.
  state.covers = {{"picOver", "lstUnder"}};
  narrow.SetWidth(160);
  outside.Move(110, 70, 80, 20);
  EXPECT_EQ(Judge(state, form), std::vector<std::string>{});
}

}  // namespace
