// The outline of an automatic drag: a border of the source's size, inverted
// over whatever the form shows, that follows the pointer at the offset where
// the source was grabbed, and goes however the drag ends. It lives only in
// the rendered surface: the drag's events are those of a drag without it.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/headless/headless.h"

using namespace platform;

namespace {

constexpr int32_t kBack = RGB(10, 20, 30);
constexpr int32_t kThick = input::kDragOutlineThickness;

// picSource at (20, 30) 24 x 16 starts drags; picTarget takes drops; lblNote
// lies on the free surface near the bottom right corner.
class FrmOutline : public Form {
 public:
  FrmOutline() : Form("frmOutline") {
    Move(0, 0, 200, 120);
    SetBackColor(kBack);
    picSource.Move(20, 30, 24, 16);
    picSource.SetBackColor(RGB(200, 0, 0));
    picSource.DragMode = vbAutomatic;
    picTarget.Move(120, 40, 40, 40);
    picTarget.SetBackColor(RGB(0, 200, 0));
    lblNote.Move(150, 95, 45, 25);
    lblNote.SetBackColor(RGB(90, 90, 250));
    lblNote.SetCaption("note");
  }
  PictureBox picSource{*this, "picSource"};
  PictureBox picTarget{*this, "picTarget"};
  Label lblNote{*this, "lblNote"};
};

FrmOutline& frmOutline() { return FormInstance<FrmOutline>(); }

Surface Snapshot(Form& form) { return form.Render().Clone(); }

// The pixels where `after` differs from `before`.
std::set<std::pair<int32_t, int32_t>> Changed(const Surface& before, const Surface& after) {
  std::set<std::pair<int32_t, int32_t>> out;
  for (int32_t y = 0; y < before.Height(); ++y) {
    for (int32_t x = 0; x < before.Width(); ++x) {
      if (before.GetPixel(x, y) != after.GetPixel(x, y)) out.insert({x, y});
    }
  }
  return out;
}

// The border of the w x h box at (left, top), kThick pixels wide, inside
// the form.
std::set<std::pair<int32_t, int32_t>> Border(const Form& form, int32_t left, int32_t top, int32_t w, int32_t h) {
  std::set<std::pair<int32_t, int32_t>> out;
  for (int32_t y = top; y < top + h; ++y) {
    for (int32_t x = left; x < left + w; ++x) {
      if (x < 0 || y < 0 || x >= form.Width() || y >= form.Height()) continue;
      const bool inner = x >= left + kThick && x < left + w - kThick && y >= top + kThick && y < top + h - kThick;
      if (!inner) out.insert({x, y});
    }
  }
  return out;
}

// Every changed pixel is the inverse of what was there.
void ExpectInverted(const Surface& before, const Surface& after) {
  for (const auto& [x, y] : Changed(before, after)) {
    ASSERT_EQ(after.GetPixel(x, y), ~before.GetPixel(x, y) & 0x00FFFFFFu) << x << "," << y;
  }
}

class DragOutlineTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    FrmOutline& f = frmOutline();
    f.Show();
    for (Widget* w : std::vector<Widget*>{&f, &f.picSource, &f.picTarget, &f.lblNote}) {
      const std::string name = w == &f ? "form" : static_cast<Control*>(w)->Name();
      w->OnDragOver = [this, name](Control&, int x, int y, int state) {
        log.push_back("over " + name + " " + std::to_string(state) + " " + std::to_string(x) + "," + std::to_string(y));
      };
      w->OnDragDrop = [this, name](Control&, int x, int y) {
        log.push_back("drop " + name + " " + std::to_string(x) + "," + std::to_string(y));
      };
    }
    f.picSource.OnEndDrag = [this] { log.push_back("end"); };
    plain = Snapshot(f);
  }
  std::vector<std::string> log;
  Surface plain;  // the form with no drag under way
};

}  // namespace

TEST_F(DragOutlineTest, FollowsThePointerAtTheGrabOffsetOverEveryControl) {
  FrmOutline& f = frmOutline();
  // Grabbed 10 right of and 5 below the source's corner.
  headless::MouseDown(f, 30, 35);
  Surface shown = Snapshot(f);
  EXPECT_EQ(Changed(plain, shown), Border(f, 20, 30, 24, 16));
  ExpectInverted(plain, shown);
  EXPECT_EQ(shown.GetPixel(20, 30), PixelFromRgb(RGB(55, 255, 255)));  // the red source inverted
  EXPECT_EQ(shown.GetPixel(22, 32), PixelFromRgb(RGB(200, 0, 0)));     // inside the border

  struct Step {
    int32_t x, y;
    const char* where;
  };
  const Step steps[] = {
      {100, 15, "free surface"},
      {101, 15, "one pixel on"},
      {135, 50, "over the target, which stays below the outline"},
      {190, 112, "over the label and partly past the bottom right corner"},
      {5, 2, "partly past the top left corner"},
      {-100, 60, "wholly outside the form"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.where);
    const uint64_t repaints = headless::RepaintRequests(f);
    headless::MouseMove(f, s.x, s.y, vbLeftButton);
    EXPECT_GT(headless::RepaintRequests(f), repaints);
    shown = Snapshot(f);
    // The old place is restored: only the new border differs from the form.
    EXPECT_EQ(Changed(plain, shown), Border(f, s.x - 10, s.y - 5, 24, 16));
    ExpectInverted(plain, shown);
    EXPECT_EQ(f.RenderedSurface().GetPixel(0, 0), shown.GetPixel(0, 0));
  }
  // The drag itself heard exactly what it hears without an outline.
  const std::vector<std::string> expected = {
      "over picSource 0 10,5",   "over picSource 1 80,-15", "over form 0 100,15",     "over form 2 101,15",
      "over form 1 135,50",      "over picTarget 0 15,10",  "over picTarget 1 70,72", "over lblNote 0 40,17",
      "over lblNote 1 -145,-93", "over form 0 5,2",         "over form 1 -100,60"};
  EXPECT_EQ(log, expected);
  // At the far ends of the coordinates nothing shows (and nothing overflows).
  for (const auto& [x, y] : {std::pair{INT32_MAX, INT32_MIN}, std::pair{INT32_MIN, INT32_MAX}}) {
    headless::MouseMove(f, x, y, vbLeftButton);
    EXPECT_TRUE(Changed(plain, Snapshot(f)).empty());
  }
  EXPECT_EQ(log.size(), expected.size());
}

TEST_F(DragOutlineTest, GoesHoweverTheDragEnds) {
  FrmOutline& f = frmOutline();
  struct Case {
    const char* how;
    std::function<void()> end;
    std::vector<std::string> tail;  // the events after the move
  };
  const std::vector<Case> cases = {
      {"dropped on a control", [&] { headless::MouseUp(f, 130, 50); }, {"drop picTarget 10,10", "end"}},
      {"dropped on the free surface", [&] { headless::MouseUp(f, 100, 100); }, {"drop form 100,100", "end"}},
      {"released outside the window", [&] { headless::MouseUp(f, 300, 50); }, {"end"}},
      {"a new press (the release was lost)", [&] { headless::MouseDown(f, 5, 5, vbRightButton); }, {"end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    log.clear();
    headless::MouseDown(f, 30, 35);
    headless::MouseMove(f, 130, 50, vbLeftButton);
    ASSERT_FALSE(Changed(plain, Snapshot(f)).empty());
    const uint64_t repaints = headless::RepaintRequests(f);
    c.end();
    EXPECT_GT(headless::RepaintRequests(f), repaints);
    EXPECT_TRUE(Changed(plain, Snapshot(f)).empty());
    std::vector<std::string> expected = {"over picSource 0 10,5", "over picSource 1 110,20", "over picTarget 0 10,10"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(log, expected);
  }
}

TEST_F(DragOutlineTest, HidingTheFormDropsTheOutlineButNotTheDrag) {
  FrmOutline& f = frmOutline();
  headless::MouseDown(f, 30, 35);
  headless::MouseMove(f, 100, 60, vbLeftButton);
  f.Hide();
  EXPECT_TRUE(Changed(plain, Snapshot(f)).empty());
  f.Show();
  headless::MouseMove(f, 130, 50, vbLeftButton);
  EXPECT_TRUE(Changed(plain, Snapshot(f)).empty());
  headless::MouseUp(f, 130, 50);
  const std::vector<std::string> expected = {"over picSource 0 10,5",
                                             "over picSource 1 80,30",
                                             "over form 0 100,60",
                                             "over form 1 130,50",
                                             "over picTarget 0 10,10",
                                             "drop picTarget 10,10",
                                             "end"};
  EXPECT_EQ(log, expected);
  // The next drag has its outline again.
  headless::MouseDown(f, 30, 35);
  EXPECT_EQ(Changed(plain, Snapshot(f)), Border(f, 20, 30, 24, 16));
  headless::MouseUp(f, 30, 35);
}

TEST_F(DragOutlineTest, ASourceDestroyedDuringItsDragTakesTheOutlineAlong) {
  FrmOutline& f = frmOutline();
  auto source = std::make_unique<PictureBox>(f, "picExtra");
  source->Move(60, 80, 10, 10);
  source->DragMode = vbAutomatic;
  const Surface withSource = Snapshot(f);
  headless::MouseDown(f, 61, 81);
  headless::MouseMove(f, 100, 20, vbLeftButton);
  EXPECT_EQ(Changed(withSource, Snapshot(f)), Border(f, 99, 19, 10, 10));
  const uint64_t repaints = headless::RepaintRequests(f);
  source.reset();
  EXPECT_GT(headless::RepaintRequests(f), repaints);
  EXPECT_TRUE(Changed(plain, Snapshot(f)).empty());
  headless::MouseMove(f, 110, 30, vbLeftButton);
  headless::MouseUp(f, 130, 50);
  EXPECT_TRUE(Changed(plain, Snapshot(f)).empty());
  // The drag's events were only those before the source went.
  EXPECT_EQ(log, (std::vector<std::string>{"over form 0 100,20"}));
}

TEST_F(DragOutlineTest, EveryBorderPixelIsInvertedOnceWhateverTheSourceSize) {
  FrmOutline& f = frmOutline();
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 3}, {4, 4}, {5, 5}, {2, 9}, {24, 16}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    f.picSource.Move(20, 30, w, h);
    const Surface before = Snapshot(f);
    headless::MouseDown(f, 20, 30);
    headless::MouseMove(f, 100, 60, vbLeftButton);
    const Surface shown = Snapshot(f);
    EXPECT_EQ(Changed(before, shown), Border(f, 100, 60, w, h));
    ExpectInverted(before, shown);
    headless::MouseUp(f, 300, 300);
    EXPECT_TRUE(Changed(before, Snapshot(f)).empty());
  }
}

TEST_F(DragOutlineTest, NeverTurnsAPixelIntoTheSeeThroughColourKey) {
  FrmOutline& f = frmOutline();
  const int32_t key = RGB(255, 150, 150);
  f.SetTranslucency(220, true, key);
  f.lblNote.SetCaption("");
  f.lblNote.Move(150, 90, 10, 10);
  f.lblNote.SetBackColor(RGB(0, 105, 105));  // its inverse is the key
  const Surface before = Snapshot(f);
  headless::MouseDown(f, 20, 30);  // grabbed at the source's corner
  headless::MouseMove(f, 150, 90, vbLeftButton);
  const Surface shown = Snapshot(f);
  EXPECT_EQ(Changed(before, shown), Border(f, 150, 90, 24, 16));
  for (const auto& [x, y] : Changed(before, shown)) {
    ASSERT_NE(shown.GetPixel(x, y), PixelFromRgb(key)) << x << "," << y;
  }
  EXPECT_EQ(shown.GetPixel(150, 90), PixelFromRgb(key) ^ 1u);
  // Elsewhere the border is the plain inverse.
  EXPECT_EQ(shown.GetPixel(150 + 23, 90 + 15), ~PixelFromRgb(kBack) & 0x00FFFFFFu);
  headless::MouseUp(f, 150, 90);
  EXPECT_TRUE(Changed(before, Snapshot(f)).empty());
}
