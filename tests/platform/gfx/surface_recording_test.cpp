// A surface's content version, and its drawing calls held back by a
// recorder: what a held draw draws when played, what it says of itself
// (area, key, opaque), and when a recorder must draw what it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/surface.h"
#include "surface_pixels.h"

namespace {

using namespace platform;

using namespace surface_pixels;

Rect Meet(const Rect& a, const Rect& b) {
  return Rect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom)};
}

// A sheet with a colour key and keyed pixels scattered in it.
Surface KeyedSheet() {
  Surface s = Numbered(16, 16, 0x00400000u);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      if ((x * 3 + y) % 5 == 0) s.SetPixel(x, y, kMagenta);
  s.SetColorKey(kMagenta);
  return s;
}

// Keeps what it is given; settling stops the recording and plays it all.
class TestRecorder : public DrawRecorder {
 public:
  explicit TestRecorder(Surface& target) : target_(&target) { target.StartRecording(this); }
  void Add(RecordedDraw draw) override { draws.push_back(std::move(draw)); }
  void Settle() override {
    if (!target_->IsRecording()) return;
    ++settled;
    target_->StopRecording();
    if (HoldsBack) {
      for (const RecordedDraw& d : draws) target_->DrawRecorded(d, *this, d.Area);
    }
  }
  std::vector<RecordedDraw> draws;
  int settled = 0;

 private:
  Surface* target_;
};

// A surface made from a picture stays right while its content version
// stays the same: every call that may change what a copy from it gives
// moves the version on, reading it does not, and no two surfaces ever share
// one.
TEST(SurfaceRecordingTest, ContentVersionMovesWithEveryChangeAndOnlyThen) {
  Surface other = Numbered(8, 8);
  struct Case {
    const char* name;
    std::function<void(Surface&)> act;
    bool changes;
  };
  const std::vector<Case> cases = {
      {"a pixel read", [](Surface& s) { (void)s.GetPixel(1, 1); }, false},
      {"a read-only lock",
       [](Surface& s) {
         ReadOnlyPixels p;
         s.LockReadOnly(p);
       },
       false},
      {"a copy from it",
       [&](Surface& s) {
         other.BltFast(0, 0, s, Rect{0, 0, 4, 4});
       },
       false},
      {"a pixel written outside", [](Surface& s) { s.SetPixel(99, 99, kRed); }, false},
      {"a pixel written", [](Surface& s) { s.SetPixel(1, 1, kRed); }, true},
      {"a lock",
       [](Surface& s) {
         LockedPixels p;
         s.Lock(p);
       },
       true},
      {"a colour key", [](Surface& s) { s.SetColorKey(kMagenta); }, true},
      {"no colour key", [](Surface& s) { s.ClearColorKey(); }, true},
      {"a fill", [](Surface& s) { s.Fill(Color::FromPixel(kGrey)); }, true},
      {"a rectangle fill",
       [](Surface& s) {
         s.FillRect(Rect{0, 0, 2, 2}, Color::FromPixel(kBlue));
       },
       true},
      {"a fast copy onto it",
       [&](Surface& s) {
         s.BltFast(0, 0, other, Rect{0, 0, 4, 4});
       },
       true},
      {"a layer stack onto it",
       [&](Surface& s) {
         const LayerCopy layers[] = {{&other, Rect{0, 0, 4, 4}, BlitKey::None}};
         s.BltFastLayers(0, 0, layers, 1);
       },
       true},
      {"a rectangle copy onto it",
       [&](Surface& s) {
         s.Blt(Rect{0, 0, 8, 8}, other, Rect{0, 0, 4, 4});
       },
       true},
      {"a clipped copy onto it",
       [&](Surface& s) {
         s.BltClipped(Rect{-2, -2, 2, 2}, other, Rect{0, 0, 4, 4}, s.Bounds());
       },
       true},
      {"a device-context copy onto it", [&](Surface& s) { s.BitBlt(0, 0, 4, 4, other, 0, 0, RasterOp::SrcAnd); }, true},
      {"a stretched copy to it",
       [&](Surface& s) {
         other.BltToDC(s, Rect{0, 0, 2, 2}, Rect{0, 0, 6, 6});
       },
       true},
      {"a line", [](Surface& s) { s.DrawLine(0, 0, 5, 3); }, true},
      {"a box", [](Surface& s) { s.DrawBox(0, 0, 5, 3); }, true},
      {"lost", [](Surface& s) { s.MarkLost(); }, true},
      {"restored", [](Surface& s) { s.Restore(); }, true},
      {"the whole display lost", [](Surface&) { MarkAllSurfacesLost(); }, true},
      {"the whole display restored", [](Surface&) { RestoreAllSurfaces(); }, true},
      {"made anew", [](Surface& s) { s.Create(8, 8); }, true},
      {"another surface moved in", [](Surface& s) { s = Numbered(8, 8); }, true},
  };
  Surface surface = Numbered(8, 8);
  std::set<uint64_t> seen = {other.ContentVersion()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = surface.ContentVersion();
    c.act(surface);
    const uint64_t after = surface.ContentVersion();
    if (!c.changes) {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_NE(after, before);
    // Never a number some surface had before, this one included.
    EXPECT_TRUE(seen.insert(after).second);
    seen.insert(before);
  }
  // A copy of a surface is another surface.
  EXPECT_NE(surface.Clone().ContentVersion(), surface.ContentVersion());
}

struct DrawCase {
  const char* name;
  std::function<void(Surface&)> draw;
};

// Every drawing call the frame uses, over a background of distinct pixels.
std::vector<DrawCase> DrawCases(const Surface& sheet, const Surface& opaque, const Font* font) {
  return {
      {"a rectangle fill",
       [](Surface& s) {
         s.FillRect(Rect{3, 2, 40, 9}, Color::FromPixel(kBlue));
       }},
      {"a pixel", [](Surface& s) { s.SetPixel(5, 6, kRed); }},
      {"a keyed fast copy",
       [&](Surface& s) {
         s.BltFast(7, 3, sheet, Rect{2, 2, 14, 12}, BlitKey::SourceKey);
       }},
      {"an opaque fast copy",
       [&](Surface& s) {
         s.BltFast(0, 0, opaque, Rect{0, 0, 16, 16});
       }},
      {"a fast copy refused",
       [&](Surface& s) {
         s.BltFast(40, 20, opaque, Rect{0, 0, 16, 16});
       }},
      {"a layer stack",
       [&](Surface& s) {
         const LayerCopy layers[] = {{&opaque, Rect{0, 0, 8, 8}, BlitKey::None},
                                     {&sheet, Rect{8, 8, 16, 16}, BlitKey::SourceKey},
                                     {&sheet, Rect{0, 8, 8, 16}, BlitKey::SourceKey}};
         s.BltFastLayers(9, 4, layers, 3);
       }},
      {"a layer stack with a layer outside its sheet",
       [&](Surface& s) {
         const LayerCopy layers[] = {{&opaque, Rect{20, 20, 28, 28}, BlitKey::None},
                                     {&sheet, Rect{8, 8, 16, 16}, BlitKey::SourceKey}};
         s.BltFastLayers(1, 1, layers, 2);
       }},
      {"a stretched copy",
       [&](Surface& s) {
         s.Blt(Rect{2, 2, 30, 12}, sheet, Rect{0, 0, 8, 8}, BlitKey::SourceKey);
       }},
      {"a clipped copy",
       [&](Surface& s) {
         s.BltClipped(Rect{-4, 10, 12, 26}, sheet, sheet.Bounds(), Rect{0, 0, 10, 20});
       }},
      {"a darkening device-context copy", [&](Surface& s) { s.BitBlt(-3, 5, 20, 20, opaque, 2, 0, RasterOp::SrcAnd); }},
      {"a wide line",
       [](Surface& s) {
         s.SetForeColor(Color(0, 200, 0));
         s.SetDrawWidth(3);
         s.DrawLine(1, 18, 38, 2);
       }},
      {"a filled box",
       [](Surface& s) {
         s.SetForeColor(Color(1, 2, 3));
         s.SetFillColor(Color(200, 100, 0));
         s.SetFillStyle(FillStyle::Solid);
         s.DrawBox(4, 4, 20, 14);
       }},
      {"an outlined box",
       [](Surface& s) {
         s.SetFillStyle(FillStyle::Transparent);
         s.SetDrawWidth(2);
         s.DrawBox(30, 2, 10, 18);
       }},
      {"outlined text",
       [font](Surface& s) { font->DrawOutlined(s, 2, 1, "Loup", Color(0, 0, 0), Color(255, 255, 0)); }},
      {"text in a clip",
       [font](Surface& s) {
         font->Draw(s, -3, 4, "Salut", Color(9, 200, 9), Rect{0, 0, 14, 30});
       }},
      {"a drawing of its own",
       [](Surface& s) {
         if (!s.Defer(Rect{1, 1, 4, 4}, 7, [&s](const Rect& clip) {
               s.FillRect(Meet(Rect{1, 1, 4, 4}, clip), Color::FromPixel(kGrey));
             })) {
           s.FillRect(Rect{1, 1, 4, 4}, Color::FromPixel(kGrey));
         }
       }},
  };
}

// Held back, each call leaves the surface as it is until played; played,
// it leaves the pixels the call drawn at once leaves, changes nothing
// outside the area it gave, and a draw that says it is opaque leaves the
// same pixels over any background. A recorder that does not hold draws
// back sees each call once while it draws at once.
TEST(SurfaceRecordingTest, AHeldOrNotedDrawDrawsWhatTheCallDraws) {
  const Surface sheet = KeyedSheet();
  const Surface opaque = Numbered(24, 24, 0x00800000u);
  const std::shared_ptr<const Font> font = Font::Get("Fixedsys", 18);
  for (const DrawCase& c : DrawCases(sheet, opaque, font.get())) {
    SCOPED_TRACE(c.name);
    Surface direct = Numbered(40, 20);
    c.draw(direct);

    Surface noted = Numbered(40, 20);
    {
      TestRecorder noter(noted);
      noter.HoldsBack = false;
      c.draw(noted);
      EXPECT_EQ(noter.settled, 0);
      EXPECT_LE(noter.draws.size(), 1u);
      noted.StopRecording();
    }
    EXPECT_EQ(Snapshot(noted), Snapshot(direct));

    Surface held = Numbered(40, 20);
    const std::vector<Pixel> before = Snapshot(held);
    TestRecorder recorder(held);
    c.draw(held);
    held.StopRecording();
    EXPECT_EQ(recorder.settled, 0);
    ASSERT_LE(recorder.draws.size(), 1u);
    EXPECT_EQ(Snapshot(held), before) << "drawn before it was played";
    for (const RecordedDraw& d : recorder.draws) held.DrawRecorded(d, recorder, d.Area);
    EXPECT_EQ(Snapshot(held), Snapshot(direct));
    if (recorder.draws.empty()) {
      EXPECT_EQ(Snapshot(held), before) << "a call that draws nothing is not held";
      continue;
    }
    const RecordedDraw& d = recorder.draws.front();
    for (int32_t y = 0; y < held.Height(); ++y) {
      for (int32_t x = 0; x < held.Width(); ++x) {
        const bool inside = x >= d.Area.Left && x < d.Area.Right && y >= d.Area.Top && y < d.Area.Bottom;
        if (!inside) {
          ASSERT_EQ(held.GetPixel(x, y), before[static_cast<size_t>(y) * 40 + x]) << x << "," << y;
        }
      }
    }
    // Played cut to a part of the surface: the same pixels inside it, none
    // changed outside (a call that cannot be cut is drawn whole).
    const Rect part{0, 0, 17, 11};
    const Surface fresh = Numbered(40, 20);
    held.BitBlt(0, 0, 40, 20, fresh, 0, 0);
    held.DrawRecorded(d, recorder, part);
    for (int32_t y = 0; y < held.Height(); ++y) {
      for (int32_t x = 0; x < held.Width(); ++x) {
        const bool inside = !d.Clippable || (x < part.Right && y < part.Bottom);
        const Pixel want = inside ? direct.GetPixel(x, y) : before[static_cast<size_t>(y) * 40 + x];
        ASSERT_EQ(held.GetPixel(x, y), want) << x << "," << y;
      }
    }
    if (d.Opaque) {
      Surface other(40, 20);
      other.Fill(Color(3, 3, 3));
      c.draw(other);
      for (int32_t y = d.Area.Top; y < d.Area.Bottom; ++y) {
        for (int32_t x = d.Area.Left; x < d.Area.Right; ++x) ASSERT_EQ(other.GetPixel(x, y), direct.GetPixel(x, y));
      }
    }
  }
}

TEST(SurfaceRecordingTest, ALockSettlesANotingRecorder) {
  Surface noted = Numbered(40, 20);
  TestRecorder recorder(noted);
  recorder.HoldsBack = false;
  LockedPixels p;
  noted.Lock(p);
  EXPECT_EQ(recorder.settled, 1);
}

// Equal keys draw equal pixels: the same call gives the same key, and a
// call that would draw anything else gives another.
TEST(SurfaceRecordingTest, AHeldDrawsKeyFollowsWhatItDraws) {
  Surface sheet = KeyedSheet();
  const Surface opaque = Numbered(24, 24, 0x00800000u);
  const std::shared_ptr<const Font> font = Font::Get("Fixedsys", 18);
  auto keyOf = [&](const std::function<void(Surface&)>& draw) {
    Surface s(40, 20);
    TestRecorder recorder(s);
    draw(s);
    s.StopRecording();
    return recorder.draws.size() == 1 ? recorder.draws.front().Key : 0;
  };
  const auto copy = [&](Surface& s) { s.BltFast(7, 3, sheet, Rect{2, 2, 14, 12}, BlitKey::SourceKey); };
  const auto text = [&](Surface& s) { font->DrawOutlined(s, 2, 1, "Loup", Color(0, 0, 0), Color(255, 255, 0)); };
  const auto layers = [&](Surface& s) {
    const LayerCopy stack[] = {{&opaque, Rect{0, 0, 8, 8}, BlitKey::None},
                               {&sheet, Rect{8, 8, 16, 16}, BlitKey::SourceKey}};
    s.BltFastLayers(9, 4, stack, 2);
  };
  const uint64_t copyKey = keyOf(copy), textKey = keyOf(text), layersKey = keyOf(layers);
  EXPECT_EQ(keyOf(copy), copyKey);
  EXPECT_EQ(keyOf(text), textKey);
  EXPECT_EQ(keyOf(layers), layersKey);
  const std::vector<std::pair<const char*, std::function<void(Surface&)>>> others = {
      {"copy elsewhere",
       [&](Surface& s) {
         s.BltFast(8, 3, sheet, Rect{2, 2, 14, 12}, BlitKey::SourceKey);
       }},
      {"another source rectangle",
       [&](Surface& s) {
         s.BltFast(7, 3, sheet, Rect{3, 2, 15, 12}, BlitKey::SourceKey);
       }},
      {"without the key",
       [&](Surface& s) {
         s.BltFast(7, 3, sheet, Rect{2, 2, 14, 12});
       }},
      {"another text", [&](Surface& s) { font->DrawOutlined(s, 2, 1, "Loups", Color(0, 0, 0), Color(255, 255, 0)); }},
      {"another colour", [&](Surface& s) { font->DrawOutlined(s, 2, 1, "Loup", Color(0, 0, 0), Color(255, 0, 0)); }},
      {"text moved", [&](Surface& s) { font->DrawOutlined(s, 2, 2, "Loup", Color(0, 0, 0), Color(255, 255, 0)); }},
      {"a layer less",
       [&](Surface& s) {
         const LayerCopy stack[] = {{&opaque, Rect{0, 0, 8, 8}, BlitKey::None}};
         s.BltFastLayers(9, 4, stack, 1);
       }},
  };
  for (const auto& [name, draw] : others) {
    SCOPED_TRACE(name);
    const uint64_t key = keyOf(draw);
    EXPECT_NE(key, copyKey);
    EXPECT_NE(key, textKey);
    EXPECT_NE(key, layersKey);
  }
  // Plain text and the same text outlined in its own colour draw other
  // pixels (the outline widens the letters).
  const Color yellow(255, 255, 0);
  EXPECT_NE(keyOf([&](Surface& s) { font->Draw(s, 2, 1, "Loup", yellow); }),
            keyOf([&](Surface& s) { font->DrawOutlined(s, 2, 1, "Loup", yellow, yellow); }));
  // The same copy from a sheet whose pixels changed draws something else.
  sheet.SetPixel(5, 5, kRed);
  EXPECT_NE(keyOf(copy), copyKey);
  const uint64_t changedKey = keyOf(copy);
  sheet.SetColorKey(kRed);
  EXPECT_NE(keyOf(copy), changedKey);
}

// A recorder draws what it holds before anything else reads or writes the
// surface, changes a surface a held draw reads, or moves or destroys one
// of them: the pixels end as if every call had been drawn at once.
TEST(SurfaceRecordingTest, ReadingOrChangingWhatAHeldDrawUsesPlaysItFirst) {
  struct Case {
    const char* name;
    std::function<void(Surface& target, Surface& sheet)> act;
  };
  const std::vector<Case> cases = {
      {"a pixel read", [](Surface& t, Surface&) { (void)t.GetPixel(0, 0); }},
      {"a read-only lock",
       [](Surface& t, Surface&) {
         ReadOnlyPixels p;
         t.LockReadOnly(p);
       }},
      {"a lock",
       [](Surface& t, Surface&) {
         LockedPixels p;
         t.Lock(p);
         p.Row(0)[0] = kRed;
       }},
      {"a copy of it", [](Surface& t, Surface&) { (void)t.Clone(); }},
      {"a copy from it",
       [](Surface& t, Surface&) {
         Surface o(8, 8);
         o.BltFast(0, 0, t, Rect{0, 0, 8, 8});
       }},
      {"a copy from it onto itself",
       [](Surface& t, Surface&) {
         t.BltFast(20, 0, t, Rect{4, 0, 16, 8});
       }},
      {"a stretched copy from it",
       [](Surface& t, Surface&) {
         Surface o(8, 8);
         t.BltToDC(o, Rect{0, 0, 4, 4}, o.Bounds());
       }},
      {"a colour key set on it", [](Surface& t, Surface&) { t.SetColorKey(kRed); }},
      {"made anew", [](Surface& t, Surface&) { t.Create(40, 20); }},
      {"moved away",
       [](Surface& t, Surface&) {
         Surface moved(std::move(t));
         t = std::move(moved);
       }},
      {"the sheet written on",
       [](Surface&, Surface& sheet) {
         sheet.FillRect(Rect{0, 0, 16, 16}, Color(1, 1, 1));
       }},
      {"a pixel of the sheet written", [](Surface&, Surface& sheet) { sheet.SetPixel(5, 5, kGrey); }},
      {"the sheet's key changed", [](Surface&, Surface& sheet) { sheet.SetColorKey(kRed); }},
      {"the sheet replaced", [](Surface&, Surface& sheet) { sheet = Numbered(16, 16); }},
      {"the sheet moved away", [](Surface&, Surface& sheet) { Surface moved(std::move(sheet)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface sheetA = KeyedSheet();
    Surface expected = Numbered(40, 20);
    expected.BltFast(7, 3, sheetA, Rect{2, 2, 14, 12}, BlitKey::SourceKey);
    c.act(expected, sheetA);

    Surface sheetB = KeyedSheet();
    Surface target = Numbered(40, 20);
    TestRecorder recorder(target);
    target.BltFast(7, 3, sheetB, Rect{2, 2, 14, 12}, BlitKey::SourceKey);
    ASSERT_EQ(recorder.draws.size(), 1u);
    c.act(target, sheetB);
    EXPECT_EQ(recorder.settled, 1);
    EXPECT_FALSE(target.IsRecording());
    EXPECT_EQ(Snapshot(target), Snapshot(expected));
  }
  {
    SCOPED_TRACE("the display lost");
    Surface sheet = KeyedSheet();
    Surface target = Numbered(40, 20);
    TestRecorder recorder(target);
    target.BltFast(7, 3, sheet, Rect{2, 2, 14, 12}, BlitKey::SourceKey);
    MarkAllSurfacesLost();
    EXPECT_EQ(recorder.settled, 1);
    RestoreAllSurfaces();
  }
  {
    SCOPED_TRACE("the recorded surface destroyed");
    auto doomed = std::make_unique<Surface>(Numbered(8, 8));
    TestRecorder recorder(*doomed);
    doomed->FillRect(Rect{0, 0, 2, 2}, Color(1, 2, 3));
    doomed.reset();
    EXPECT_EQ(recorder.settled, 1);
  }
  // Drawing on another surface while one is recorded, reading a sheet a
  // held draw reads and copying from it, settle nothing.
  Surface sheet = KeyedSheet();
  Surface target = Numbered(40, 20);
  TestRecorder recorder(target);
  target.BltFast(7, 3, sheet, Rect{2, 2, 14, 12}, BlitKey::SourceKey);
  Surface canvas(16, 16);
  canvas.BltFast(0, 0, sheet, sheet.Bounds());
  canvas.FillRect(Rect{0, 0, 4, 4}, Color(4, 4, 4));
  (void)sheet.GetPixel(1, 1);
  EXPECT_EQ(recorder.settled, 0);
  EXPECT_TRUE(target.IsRecording());
  target.StopRecording();
}

}  // namespace
