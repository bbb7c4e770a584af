// The render check: every window of the client, opened in the states the
// player meets it in, rendered through the headless backend and judged by
// what it draws. For every visible control: its caption can be read whole
// in the font it is drawn with, no control drawn after it covers it (unless
// the window lays that control over it on purpose), it lies inside its
// container and so inside its window, a one-line text box draws its text
// whole (testsupport::OneLineTextCut), and a text box the window's picture
// shows through has a frame round it in that picture. A failure names the
// window, the state and the control.
//
// RENDER_CHECK_PNG=<folder> saves each rendered state as a PNG there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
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
#include "support/line_ink.h"
#include "folder/fixture_folder.h"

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
  const int32_t height = std::min(l.Height(), static_cast<int32_t>(lines.size()) * platform::LineHeightOf(l.Font()));
  int32_t left = box.Left;
  if (l.Alignment() == platform::vbCenter) left += (l.Width() - widest) / 2;
  if (l.Alignment() == platform::vbRightJustify) left += l.Width() - widest;
  return Rect::FromSize(left, box.Top, widest, height);
}

// A picture that fills its whole container is the backdrop of what lies
// on it (a skinned window's or panel's picture): the controls over it are
// laid there on purpose.
bool IsBackdrop(const Control& c) {
  if (dynamic_cast<const platform::Image*>(&c) == nullptr) return false;
  return c.Left() <= 0 && c.Top() <= 0 && c.Left() + c.Width() >= c.Container().Width() &&
         c.Top() + c.Height() >= c.Container().Height();
}

// What a control shows the player (empty when it draws nothing worth
// keeping in view: timers, lines, hollow shapes, click zones without text,
// backdrops).
Rect ShownRect(const Control& c) {
  if (IsBackdrop(c)) return {};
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
  if (dynamic_cast<const platform::Frame*>(&c) != nullptr || IsBackdrop(c)) return SeenRect(c);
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

// --- What the pixels show ------------------------------------------------------------

std::string Where(const Rect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " to " + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

void CollectRects(const platform::Widget& container, int32_t dx, int32_t dy, std::vector<Rect>& out) {
  for (const Control* child : container.Children()) {
    out.push_back(Rect::FromSize(dx + child->Left(), dy + child->Top(), child->Width(), child->Height()));
    CollectRects(*child, dx + child->Left(), dy + child->Top(), out);
  }
}

// Caption ink the window cuts off: the control is painted alone on a sheet
// larger than it with nothing to clip its caption, on two grounds of
// different colours; a pixel outside the control that changed on either is
// ink that, in the window, is cut at the control's edge (a descender, a
// letter past the side, a line below the last). What the control holds is
// judged on its own.
std::string CaptionInkCut(const platform::CaptionedControl& c) {
  // Room for the whole caption on every side: as wide as it is on one line,
  // as tall as its lines wrapped in the control, and one more.
  const std::string& caption = c.Caption();
  const auto lines = platform::LayoutLines(c.Font(), caption, std::max(1, testsupport::AreaOf(c).width));
  const int32_t mx = std::clamp(platform::TextWidthOf(c.Font(), caption) + 8, 16, 2000);
  const int32_t my = std::clamp((static_cast<int32_t>(lines.size()) + 1) * platform::LineHeightOf(c.Font()), 16, 2000);
  const Rect own = Rect::FromSize(mx, my, c.Width(), c.Height());
  std::vector<Rect> held;
  CollectRects(c, mx, my, held);
  Rect ink{0, 0, 0, 0};
  int64_t count = 0;
  for (const platform::Pixel ground : {platform::MakePixel(255, 0, 255), platform::MakePixel(0, 255, 1)}) {
    platform::Surface sheet;
    sheet.Create(c.Width() + 2 * mx, c.Height() + 2 * my);
    sheet.Fill(platform::Color::FromPixel(ground));
    const_cast<platform::CaptionedControl&>(c).Paint(sheet, mx, my, sheet.Bounds());
    for (int32_t y = 0; y < sheet.Height(); ++y) {
      for (int32_t x = 0; x < sheet.Width(); ++x) {
        if (sheet.GetPixel(x, y) == ground) continue;
        auto in = [x, y](const Rect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
        if (in(own) || std::any_of(held.begin(), held.end(), in)) continue;
        ++count;
        ink = ink.IsEmpty() ? Rect::FromSize(x, y, 1, 1)
                            : Rect{std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1),
                                   std::max(ink.Bottom, y + 1)};
      }
    }
  }
  if (count == 0) return "";
  const Rect box = FormRect(c);
  const Rect at =
      Rect{ink.Left - mx + box.Left, ink.Top - my + box.Top, ink.Right - mx + box.Left, ink.Bottom - my + box.Top};
  return std::to_string(count) + " px of ink cut at its edge (" + Where(at) + ")";
}

// How many colours a part of the picture shows (stops counting at 2).
int DistinctColours(const platform::Surface& s, const Rect& r) {
  const Rect area = Intersect(r, s.Bounds());
  if (area.IsEmpty()) return 0;
  const platform::Pixel first = s.GetPixel(area.Left, area.Top);
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x)
      if (s.GetPixel(x, y) != first) return 2;
  return 1;
}

// Whether a control shows a picture: an image always does; a picture box
// when it was given one.
bool HoldsPicture(const Control& c) {
  if (dynamic_cast<const platform::Image*>(&c) != nullptr) return true;
  if (const auto* box = dynamic_cast<const platform::PictureBox*>(&c)) {
    return box->GetPicture() && !box->GetPicture()->IsEmpty();
  }
  return false;
}

// Rows of text a list or text box holds and how many it shows (0, 0 for
// other controls).
void RowsOf(const Control& c, int32_t& rows, int32_t& fit) {
  rows = fit = 0;
  if (const auto* list = dynamic_cast<const platform::ListBox*>(&c)) {
    rows = list->ListCount();
    fit = list->VisibleRows();
  } else if (const auto* box = dynamic_cast<const platform::TextBox*>(&c); box != nullptr && box->MultiLine) {
    rows = box->LineCount();
    fit = box->VisibleLines();
  } else if (const auto* rich = dynamic_cast<const platform::RichTextBox*>(&c)) {
    rows = rich->LineCount();
    fit = rich->VisibleLines();
  }
}

int DarkPixels(const platform::Surface& s, const Rect& r) {
  const Rect area = Intersect(r, s.Bounds());
  int n = 0;
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    for (int32_t x = area.Left; x < area.Right; ++x) {
      const platform::Pixel p = s.GetPixel(x, y);
      const int luma = static_cast<int>(((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
      n += luma < 64 ? 1 : 0;
    }
  }
  return n;
}

// A vertical scroll bar seen on the right of a control: an arrow pointing
// each way in its top and bottom squares, and between them a light track
// holding a thumb.
bool ShowsScrollBar(const platform::Surface& s, const Control& c) {
  const Rect box = FormRect(c);
  const Rect seen = SeenRect(c);
  const int32_t w = platform::kInnerBarWidth;
  const Rect bar{box.Right - 2 - w, box.Top + 2, box.Right - 2, box.Bottom - 2};
  if (!(Intersect(bar, seen) == bar) || bar.Height() < 2 * w + 8) return false;
  const Rect up = Rect::FromSize(bar.Left, bar.Top, w, w);
  const Rect down = Rect::FromSize(bar.Left, bar.Bottom - w, w, w);
  if (DarkPixels(s, up) < 4 || DarkPixels(s, down) < 4) return false;
  // The track: a light column down the middle, with the thumb's edges
  // (a lighter face framed by a darker line) somewhere on it.
  const int32_t mid = bar.Left + w / 2;
  int light = 0, changes = 0;
  platform::Pixel last = s.GetPixel(mid, up.Bottom);
  for (int32_t y = up.Bottom; y < down.Top; ++y) {
    const platform::Pixel p = s.GetPixel(mid, y);
    light += DarkPixels(s, Rect::FromSize(mid, y, 1, 1)) == 0 ? 1 : 0;
    changes += p != last ? 1 : 0;
    last = p;
  }
  return light == down.Top - up.Bottom && changes >= 2;
}

// A text box drawn without its ground and without a border of its own
// (the window's picture shows through it) is seen only by what the picture
// draws round it. The part of each side the player can tell: the positions
// where, within 6 pixels outside the box, the picture differs from the
// box's ground (its most common pixel); past the visible area counts as
// told (the box ends there).
double EdgeToldShare(const platform::Surface& s, const Control& c) {
  const Rect box = FormRect(c);
  const Rect seen = Intersect(SeenRect(c), s.Bounds());
  if (seen.IsEmpty()) return 1.0;
  const platform::Pixel ground = testsupport::CommonPixel(s, seen);
  const Rect room = Intersect(ContainerRect(c), s.Bounds());
  auto told = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
    for (int32_t d = 1; d <= 6; ++d) {
      const int32_t px = x + dx * d, py = y + dy * d;
      if (px < room.Left || px >= room.Right || py < room.Top || py >= room.Bottom) return true;
      if (s.GetPixel(px, py) != ground) return true;
    }
    return false;
  };
  double least = 1.0;
  auto side = [&](int32_t count, auto at) {
    if (count <= 0) return;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) n += at(i) ? 1 : 0;
    least = std::min(least, static_cast<double>(n) / count);
  };
  side(box.Width(), [&](int32_t i) { return told(box.Left + i, box.Top, 0, -1); });
  side(box.Width(), [&](int32_t i) { return told(box.Left + i, box.Bottom - 1, 0, 1); });
  side(box.Height(), [&](int32_t i) { return told(box.Left, box.Top + i, -1, 0); });
  side(box.Height(), [&](int32_t i) { return told(box.Right - 1, box.Top + i, 1, 0); });
  return least;
}

// A box the picture shows through, with no border of its own.
bool SeenThrough(const Control& c) {
  if (const auto* t = dynamic_cast<const platform::TextBox*>(&c)) return t->Transparent && t->BorderStyle == 0;
  if (const auto* r = dynamic_cast<const platform::RichTextBox*>(&c)) return r->Transparent && r->BorderStyle == 0;
  return false;
}

std::vector<std::string> Judge(const RenderState& state, platform::Form& form, const platform::Surface& drawn) {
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
    if (dynamic_cast<const platform::Line*>(&c) == nullptr && box.Width() > 0 && box.Height() > 0 && !(inside == box) &&
        !state.MayOverflow(name)) {
      found.push_back(where + name + ": outside its container (" + std::to_string(box.Left) + "," +
                      std::to_string(box.Top) + " " + std::to_string(box.Width()) + "x" + std::to_string(box.Height()) +
                      ", " + std::to_string(std::max(0, inside.Width())) + "x" +
                      std::to_string(std::max(0, inside.Height())) + " inside)");
    }
    // The text of a one-line box drawn whole.
    if (const auto* edit = dynamic_cast<const platform::TextBox*>(&c); edit != nullptr && c.IsEffectivelyVisible()) {
      const std::string cut = testsupport::OneLineTextCut(*edit);
      if (!cut.empty()) {
        found.push_back(where + name + ": text \"" + platform::Win1252ToUtf8(edit->Text()) + "\" " + cut);
      }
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
    // From the pixels: the caption's ink whole inside the control, a picture
    // seen, and a list or text box that holds more than it shows with its
    // scroll bar in view.
    if (const auto* captioned = dynamic_cast<const platform::CaptionedControl*>(&c)) {
      if (!captioned->Caption().empty() && !IsBoxOnly(*captioned) && c.IsEffectivelyVisible()) {
        const std::string cut = CaptionInkCut(*captioned);
        if (!cut.empty()) {
          found.push_back(where + name + ": caption \"" + platform::Win1252ToUtf8(captioned->Caption()) + "\" " + cut);
        }
      }
    }
    if (HoldsPicture(c) && c.IsEffectivelyVisible() && !SeenRect(c).IsEmpty() &&
        DistinctColours(drawn, SeenRect(c)) < 2) {
      found.push_back(where + name + ": picture blank (" + Where(SeenRect(c)) + " one colour)");
    }
    if (SeenThrough(c) && c.IsEffectivelyVisible()) {
      const double told = EdgeToldShare(drawn, c);
      if (told < 0.9) {
        found.push_back(where + name + ": no frame round the box in the picture (" +
                        std::to_string(static_cast<int>(told * 100)) + " % of its weakest side seen)");
      }
    }
    int32_t rows = 0, fit = 0;
    RowsOf(c, rows, fit);
    if (rows > fit && c.IsEffectivelyVisible() && !ShowsScrollBar(drawn, c)) {
      found.push_back(where + name + ": " + std::to_string(rows) + " rows, " + std::to_string(fit) +
                      " shown, no scroll bar seen");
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
  const std::vector<std::string> found = Judge(state, form, picture);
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
                         [](const ::testing::TestParamInfo<RenderState>& state) {
                           std::string n = FileNameOf(state.param);
                           n.resize(n.size() - 4);
                           for (char& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

// The check itself finds each kind of fault in a small window of its own,
// and nothing once the window is mended.
TEST(RenderCheckSelf, FindsEachKindOfFaultAndNothingInAMendedWindow) {
  platform::SelectBackend(platform::BackendKind::Headless);
  platform::Form form("frmProbe");
  form.Move(0, 0, 400, 300);
  platform::CommandButton narrow(form, "cmdNarrow");
  narrow.Move(4, 4, 30, 22);
  narrow.SetCaption("Un texte bien trop long");
  platform::ListBox list(form, "lstUnder");
  list.Move(4, 40, 80, 40);
  platform::PictureBox over(form, "picOver");
  over.Move(60, 50, 60, 20);
  platform::TextBox outside(form, "txtOutside");
  outside.Move(350, 280, 80, 20);
  // Descenders cut: tall enough for the letters' em, not for their tails.
  platform::Label tails(form, "lblTails");
  platform::FontInfo big;
  big.Name = "Tahoma";
  big.Size = 12;
  tails.SetFont(big);
  tails.SetBackStyle(platform::vbTransparent);
  tails.Move(170, 4, 100, static_cast<int32_t>(std::lround(big.Size * 96.0 / 72.0)));
  tails.SetCaption("gypjq");
  ASSERT_EQ(testsupport::UnreadableBecause(tails), "") << "the layout alone finds nothing wrong";
  // A picture that shows nothing: an image left without its picture, and a
  // picture box given a picture of one flat colour.
  platform::Image arrow(form, "imgArrow");
  arrow.Move(280, 4, 18, 18);
  platform::PictureBox flat(form, "picFlat");
  flat.Move(310, 4, 40, 40);
  platform::Surface plain;
  plain.Create(40, 40);
  plain.Fill(platform::Color(90, 90, 90));
  flat.SetPicture(std::make_shared<const platform::Surface>(plain.Clone()));
  // More than fits and no bar in sight: a text box without one, and a list
  // whose bar its container cuts off.
  platform::TextBox notes(form, "txtNotes");
  notes.Move(140, 100, 120, 50);
  notes.MultiLine = true;
  std::string text;
  for (int i = 0; i < 12; ++i) text += "ligne " + std::to_string(i) + "\r\n";
  notes.SetText(text);
  platform::PictureBox holder(form, "picHolder");
  holder.Move(280, 100, 80, 80);
  platform::ListBox rows(holder, "lstRows");
  rows.Move(0, 0, 100, 80);
  for (int i = 0; i < 30; ++i) rows.AddItem("rang " + std::to_string(i));
  platform::PictureBox chatHolder(form, "picChatHolder");
  chatHolder.Move(20, 200, 100, 60);
  platform::RichTextBox chat(chatHolder, "rtbChat");
  chat.Move(0, 0, 120, 60);
  for (int i = 0; i < 12; ++i) {
    chat.SetSelStart(static_cast<int32_t>(chat.Text().size()));
    chat.SetSelText("message " + std::to_string(i) + "\r\n");
  }

  // A one-line box too short for its text's accents and tails.
  platform::TextBox shortBox(form, "txtShort");
  shortBox.Move(20, 150, 100, 9);
  shortBox.SetText("Élodie gçpq"_cp);

  // A box the window's picture shows through, with nothing drawn round it.
  platform::TextBox name(form, "txtName");
  name.Move(140, 200, 120, 20);
  name.BorderStyle = 0;
  name.Transparent = true;

  RenderState state{"frmProbe", "probe", [&form]() -> platform::Form& { return form; }};
  std::vector<std::string> found = Judge(state, form, form.Render());
  const std::vector<std::string> expected = {
      "frmProbe [probe] cmdNarrow: caption \"Un texte bien trop long\" clipped",
      "frmProbe [probe] cmdNarrow: caption \"Un texte bien trop long\" ",
      "frmProbe [probe] lstUnder: covered by picOver (24x20",
      "frmProbe [probe] txtOutside: outside its container",
      "frmProbe [probe] lblTails: caption \"gypjq\" ",
      "frmProbe [probe] imgArrow: picture blank",
      "frmProbe [probe] picFlat: picture blank",
      "frmProbe [probe] txtNotes: 13 rows, 3 shown, no scroll bar seen",
      "frmProbe [probe] lstRows: 30 rows, 5 shown, no scroll bar seen",
      "frmProbe [probe] lstRows: outside its container",
      "frmProbe [probe] rtbChat: 13 rows, 4 shown, no scroll bar seen",
      "frmProbe [probe] rtbChat: outside its container",
      "frmProbe [probe] txtName: no frame round the box in the picture",
      "frmProbe [probe] txtShort: text \"Élodie gçpq\" ",
  };
  for (const std::string& e : expected) {
    const auto it = std::find_if(found.begin(), found.end(), [&e](const std::string& f) { return f.rfind(e, 0) == 0; });
    if (it == found.end()) {
      ADD_FAILURE() << "not found: " << e << "\nfound: " << ::testing::PrintToString(found);
    } else {
      found.erase(it);
    }
  }
  EXPECT_EQ(found, std::vector<std::string>{});

  // Laid over on purpose, wide and tall enough, pictures drawn, bars shown:
  // nothing is found.
  state.covers = {{"picOver", "lstUnder"}};
  narrow.SetWidth(160);
  outside.Move(310, 270, 80, 20);
  tails.SetHeight(platform::LineHeightOf(big));
  platform::Surface drawnArrow;
  drawnArrow.Create(18, 18);
  drawnArrow.Fill(platform::Color(255, 255, 255));
  drawnArrow.FillRect(Rect{6, 6, 12, 12}, platform::Color(0, 0, 0));
  arrow.SetPicture(std::make_shared<const platform::Surface>(drawnArrow.Clone()));
  plain.FillRect(Rect{10, 10, 20, 20}, platform::Color(200, 0, 0));
  flat.SetPicture(std::make_shared<const platform::Surface>(plain.Clone()));
  notes.VerticalScrollBar = true;
  rows.SetWidth(80);
  chat.SetWidth(100);
  shortBox.SetHeight(20);
  platform::Surface backdrop;
  backdrop.Create(form.Width(), form.Height());
  backdrop.Fill(platform::Color(220, 210, 180));
  backdrop.FillRect(Rect{138, 198, 262, 222}, platform::Color(60, 40, 20));
  backdrop.FillRect(Rect{140, 200, 260, 220}, platform::Color(250, 244, 226));
  form.SetPicture(std::make_shared<const platform::Surface>(backdrop.Clone()));
  EXPECT_EQ(Judge(state, form, form.Render()), std::vector<std::string>{});
}

}  // namespace
