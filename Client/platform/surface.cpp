/*
 * Keeps pictures in memory and draws on them in software: fills, keyed and stretched copies, lines
 * and boxes, done at once or handed to a recorder that plays them back later. A drawing call
 * typically refuses empty or lost surfaces, checks or clips its rectangles, offers the draw to the
 * recorder and, unless it is held, settles, moves the content version on and runs a row or block
 * kernel. The active recorder and the list of surfaces its held draws read are shared state, so
 * code touching pixels goes through SettleToRead or Changing first. Held draws keep addresses of
 * surfaces, which is why moving or destroying one settles before anything else. A registry of live
 * surfaces and a count of lost ones serve the loss and return of the display.
 */
#include "platform/surface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/memory.h"

namespace platform {

// The state behind one Surface. `pixels` holds width * height entries whenever Create or Clone has
// finished, and the row arithmetic and kernels rely on that without checking it again.
struct SurfaceImpl {
  int32_t width = 0;
  int32_t height = 0;
  // Rows of `width` pixels, no padding; a large picture's on large pages.
  std::vector<Pixel, LargePageAllocator<Pixel>> pixels;
  // A keyed copy skips source pixels equal to `key`, and only when this flag is set and the caller
  // asks for BlitKey::SourceKey. ClearColorKey leaves the old `key` value in place, so `key` alone
  // says nothing.
  bool hasKey = false;
  Pixel key = 0;
  Color fore{0, 0, 0};
  Color fill{0, 0, 0};
  platform::FillStyle fillStyle = FillStyle::Solid;
  int32_t drawWidth = 1;
  // Written through SetLost alone, which keeps LostCount in step; a direct assignment would make
  // AnySurfaceLost answer wrongly.
  bool lost = false;
  // See Surface::ContentVersion.
  uint64_t version = NextVersion();
  // The recorder recording this surface's draws, and the one holding draws
  // that read it.
  DrawRecorder* recorder = nullptr;
  // Set together with an entry in HeldSources, which is how EndRecording finds the surface again
  // to clear it.
  DrawRecorder* heldBy = nullptr;
  // Inside a draw the recorder noted and lets through (see NoteScope).
  int32_t noting = 0;

  // One counter serves all surfaces, so two different contents do not share a number even when
  // they belong to different surfaces. The first value handed out is 1, which leaves 0 for
  // ContentVersion to report when there is no Impl. Relaxed order is enough because only the
  // uniqueness of the number matters.
  static uint64_t NextVersion() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  SurfaceImpl();
  ~SurfaceImpl();
  SurfaceImpl(const SurfaceImpl&) = delete;
  SurfaceImpl& operator=(const SurfaceImpl&) = delete;

  bool Empty() const { return width <= 0 || height <= 0; }
  // The row number is widened before the multiplication, so the offset is not computed in 32 bits.
  // `y` is not checked: callers clip first.
  Pixel* Row(int32_t y) { return pixels.data() + static_cast<std::ptrdiff_t>(y) * width; }
  const Pixel* Row(int32_t y) const { return pixels.data() + static_cast<std::ptrdiff_t>(y) * width; }
};

namespace {

// Every live surface, so a lost display can mark them all.
std::unordered_set<SurfaceImpl*>& Registry() {
  // Built on first use, so a surface with static storage in another source file can register
  // itself whatever the order of initialisation.
  static std::unordered_set<SurfaceImpl*> registry;
  return registry;
}

// How many live surfaces are lost: the loop asks every frame, and walking
// the registry for it cost more than some of the drawing.
std::size_t& LostCount() {
  static std::size_t count = 0;
  return count;
}

// The early return matters: marking a surface lost twice, or clearing one that is not lost, must
// leave the count alone, since the count has to equal the number of surfaces with the flag set.
void SetLost(SurfaceImpl& s, bool lost) {
  if (s.lost == lost) return;
  s.lost = lost;
  if (lost) {
    ++LostCount();
  } else {
    --LostCount();
  }
}

// The recording at work: its surface and the surfaces its held draws read.
DrawRecorder* activeRecorder = nullptr;
// Filled by HoldSource and emptied by EndRecording. It holds plain pointers and owns nothing, so a
// surface in it must settle before it goes away.
std::vector<SurfaceImpl*>& HeldSources() {
  static std::vector<SurfaceImpl*> held;
  return held;
}

// Cuts the links between the recorder, its target and the sources. It draws nothing: whatever the
// recorder still holds is not played here, so a caller that wants those draws has to settle first.
void EndRecording(SurfaceImpl& target) {
  target.recorder = nullptr;
  for (SurfaceImpl* s : HeldSources()) s->heldBy = nullptr;
  HeldSources().clear();
  activeRecorder = nullptr;
}

// Before the pixels of `s` are read other than by a held draw.
void SettleToRead(const SurfaceImpl* s) {
  // Looks at `recorder` and not at `heldBy`: draws that merely read this surface leave its pixels
  // as they are, so another read need not wait for them.
  if (s != nullptr && s->recorder != nullptr) s->recorder->Settle();
}

// Before anything changes `s` other than a held draw: what is held is drawn
// first, and the content version moves on.
void Changing(SurfaceImpl& s) {
  // A target settles so the coming write lands on top of the earlier draws. A source settles so
  // the held draws still read its old pixels. With `noting` above 0 the change is the noted draw
  // itself, and settling there would interrupt the very draw being noted.
  if (s.recorder != nullptr) {
    if (s.noting == 0) s.recorder->Settle();
  } else if (s.heldBy != nullptr) {
    s.heldBy->Settle();
  }
  // Moved on after settling, so the new number belongs to the state that is about to be written
  // and keys built from the old number stop matching.
  s.version = SurfaceImpl::NextVersion();
}

// Whether a draw on `dst` (reading `src`, when given) is handed to the
// recorder instead of drawn.
bool Records(const SurfaceImpl& dst, const SurfaceImpl* src = nullptr) {
  // A copy from a surface onto itself is not recorded, since its source would be the changing
  // target. Such a copy falls through to the direct path, where SettleToRead and Changing bring
  // the pixels up to date first.
  return dst.recorder != nullptr && dst.noting == 0 && src != &dst;
}

// A recorder that does not hold draws back notes each one and lets it draw
// at once: while the draw runs (and the calls it makes), it is not noted
// again and does not settle the recorder.
struct NoteScope {
  // Null until Enter runs, so a scope whose draw was held or not recorded changes nothing when it
  // ends. One scope remembers one surface and is entered at most once.
  SurfaceImpl* noted = nullptr;
  NoteScope() = default;
  NoteScope(const NoteScope&) = delete;
  NoteScope& operator=(const NoteScope&) = delete;
  ~NoteScope() {
    if (noted != nullptr) --noted->noting;
  }
  void Enter(SurfaceImpl& s) {
    ++s.noting;
    noted = &s;
  }
};

Rect Intersect(const Rect& a, const Rect& b);

// A held draw on `dst` reads `source`: its content goes into the key, and a
// change to it settles the recorder.
uint64_t HoldSource(const SurfaceImpl& dst, const SurfaceImpl* source, uint64_t key) {
  if (source == nullptr) return key;
  // The first held draw that reads a source registers it; later ones find `heldBy` set and do not
  // add it twice. A recorder that only notes draws needs no link, because the source is read
  // before the call returns.
  if (source->heldBy == nullptr && dst.recorder->HoldsBack) {
    // The cast only lets the link be written; the source's pixels and version are untouched.
    auto* held = const_cast<SurfaceImpl*>(source);
    held->heldBy = dst.recorder;
    HeldSources().push_back(held);
  }
  // Mixing in the version makes the same copy produce another key once its source has changed, so
  // equal keys stand for equal input pixels as well as equal arguments.
  return MixKey(key, source->version);
}

// Hands a draw to the recorder: true when it is held (the caller is done),
// false when it was only noted and must be drawn now, inside `scope`.
bool Hold(NoteScope& scope, SurfaceImpl& dst, const Rect& area, uint64_t key, bool opaque,
          std::function<void(const Rect&)> draw, std::initializer_list<const SurfaceImpl*> sources = {},
          bool clippable = true) {
  // A null source is passed through by HoldSource without changing the key, so Defer can list its
  // optional source unconditionally.
  for (const SurfaceImpl* source : sources) key = HoldSource(dst, source, key);
  RecordedDraw d;
  // Cut to the surface, so the recorder gets no area outside the picture. A draw wholly outside
  // arrives with an empty area, which DrawRecorded later skips.
  d.Area = Intersect(area, Rect{0, 0, dst.width, dst.height});
  d.Key = key;
  d.Opaque = opaque;
  d.Clippable = clippable;
  // Read once before Add, so keeping the callback, entering the scope and the returned answer all
  // follow the same decision.
  const bool held = dst.recorder->HoldsBack;
  if (held) d.Draw = std::move(draw);
  dst.recorder->Add(std::move(d));
  if (!held) scope.Enter(dst);
  return held;
}

// Copies held as values (see RecordedDraw).
bool HoldCopies(NoteScope& scope, SurfaceImpl& dst, const Rect& area, uint64_t key, bool opaque,
                RecordedDraw::Kind kind, int32_t x, int32_t y, const LayerCopy* layers, std::size_t count) {
  // Unlike Hold, this takes no list of sources: the caller must already have passed each one
  // through HoldSource while building `key`, or a later change to a source would not settle the
  // recorder.
  DrawRecorder& recorder = *dst.recorder;
  RecordedDraw d;
  d.Area = Intersect(area, Rect{0, 0, dst.width, dst.height});
  d.Key = key;
  d.Opaque = opaque;
  // A recorder that only notes gets area, key and opacity; the layers are left out because nothing
  // will be played back from this entry.
  if (!recorder.HoldsBack) {
    recorder.Add(std::move(d));
    scope.Enter(dst);
    return false;
  }
  d.What = kind;
  d.X = x;
  d.Y = y;
  // The layers go into the recorder's shared list and are remembered by index, since growing that
  // list can move its elements. With 5 layers stored, a stack of 3 gets First 5 and Count 3 and
  // takes entries 5 to 7.
  d.First = static_cast<uint32_t>(recorder.Layers.size());
  d.Count = static_cast<uint32_t>(count);
  recorder.Layers.insert(recorder.Layers.end(), layers, layers + count);
  recorder.Add(std::move(d));
  return true;
}

// Starts at 1 and seeds every key, so a fill and a line that happen to have the same numbers begin
// from different values.
enum class Op : uint64_t { Fill = 1, Pixel, Copy, Layers, Stretch, Clipped, DcCopy, Line, Box, Deferred };

uint64_t KeyOf(Op op, std::initializer_list<int64_t> values) {
  uint64_t key = static_cast<uint64_t>(op);
  for (const int64_t v : values) key = MixKey(key, static_cast<uint64_t>(v));
  return key;
}

// Folds all four sides into the key, so draws that differ in position or size alone get different
// input to the hash.
uint64_t RectKey(uint64_t key, const Rect& r) {
  return MixKey(MixKey(MixKey(MixKey(key, static_cast<uint64_t>(r.Left)), static_cast<uint64_t>(r.Top)),
                       static_cast<uint64_t>(r.Right)),
                static_cast<uint64_t>(r.Bottom));
}

// Zero is allowed and gives an empty surface. The sides are tested as well as the product, and the
// product is taken in 64 bits so two large sides cannot wrap round to a small number of pixels.
void CheckSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      static_cast<int64_t>(width) * height > kMaxSurfacePixels) {
    throw std::invalid_argument("surface size " + std::to_string(width) + "x" + std::to_string(height) +
                                " is out of range");
  }
}

// Also rejects empty and inverted rectangles, so a copy that passed this test has at least one
// pixel. Right and Bottom are exclusive: in a 64 wide picture, Left 32 and Right 64 is the last
// valid 32 pixel cell.
bool Inside(const Rect& r, int32_t width, int32_t height) {
  return r.Left >= 0 && r.Top >= 0 && r.Left < r.Right && r.Top < r.Bottom && r.Right <= width && r.Bottom <= height;
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Rectangles that do not meet would give crossed sides, for example Left 20 and Right 10 from
  // the spans 0 to 10 and 20 to 30. They are replaced by a default Rect so callers do not see
  // negative sizes.
  if (r.IsEmpty()) return Rect{};
  return r;
}

// A read-only window on source pixels, addressed with the source's own
// coordinates: At(x, y) is source pixel (x, y).
struct SourceView {
  const Pixel* base = nullptr;  // pixel (originX, originY)
  std::ptrdiff_t pitch = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  // With an origin of (10, 20) and a pitch of 5, At(12, 21) is base + 1 * 5 + 2. Callers can
  // therefore use the same source coordinates whether the view points at the surface or at the
  // copied part.
  const Pixel* At(int32_t x, int32_t y) const { return base + (y - originY) * pitch + (x - originX); }
};

// When source and destination are the same surface, the source rectangle is
// copied aside first so an overlapping copy reads the original pixels.
SourceView MakeSource(const SurfaceImpl& src, const Rect& srcRect, bool sameSurface, std::vector<Pixel>& scratch) {
  SourceView view;
  // The view borrows its memory, from the source here and from `scratch` below, so both must
  // outlive it and neither may be resized while it is in use.
  if (!sameSurface) {
    view.base = src.pixels.data();
    view.pitch = src.width;
    return view;
  }
  const int32_t w = srcRect.Width();
  const int32_t h = srcRect.Height();
  scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(scratch.data() + static_cast<size_t>(y) * w, src.Row(srcRect.Top + y) + srcRect.Left,
                static_cast<size_t>(w) * sizeof(Pixel));
  }
  view.base = scratch.data();
  view.pitch = w;
  // The copy holds only srcRect, so its first pixel stands for the rectangle's top-left corner and
  // the origin has to say so.
  view.originX = srcRect.Left;
  view.originY = srcRect.Top;
  return view;
}

// --- Row kernels ------------------------------------------------------------
// Four pixels per step through the compiler's 16-byte vector type (plain SSE2
// on x86-64, NEON on ARM), two steps per loop turn, then a scalar tail.

#if defined(__GNUC__) || defined(__clang__)
typedef int32_t Vec4 __attribute__((vector_size(16)));
#define KAVREN_HAVE_VEC4 1
#endif

// Source and target must not overlap, as with memcpy; MakeSource sees to that for copies within
// one surface.
inline void CopyRow(Pixel* __restrict d, const Pixel* __restrict s, int32_t n) {
  std::memcpy(d, s, static_cast<size_t>(n) * sizeof(Pixel));
}

// Leaves the target pixel where the source equals the key and takes the source pixel elsewhere.
// The comparison is on the whole Pixel value, so a colour one step away from the key is drawn.
inline void KeyRow(Pixel* __restrict d, const Pixel* __restrict s, int32_t n, Pixel key) {
  int32_t i = 0;
#ifdef KAVREN_HAVE_VEC4
  const Vec4 k = Vec4{} + static_cast<int32_t>(key);
  // The condition keeps whole groups of eight inside the row: for n = 19 it handles 0 to 15, and
  // the scalar loop does 16 to 18. Loading through memcpy avoids any demand on alignment.
  for (; i + 8 <= n; i += 8) {
    Vec4 s0, s1, d0, d1;
    std::memcpy(&s0, s + i, sizeof s0);
    std::memcpy(&s1, s + i + 4, sizeof s1);
    std::memcpy(&d0, d + i, sizeof d0);
    std::memcpy(&d1, d + i + 4, sizeof d1);
    const Vec4 m0 = s0 == k;  // all ones where the key is
    const Vec4 m1 = s1 == k;
    d0 = (d0 & m0) | (s0 & ~m0);
    d1 = (d1 & m1) | (s1 & ~m1);
    std::memcpy(d + i, &d0, sizeof d0);
    std::memcpy(d + i + 4, &d1, sizeof d1);
  }
#endif
  for (; i < n; ++i) {
    const Pixel v = s[i];
    d[i] = v == key ? d[i] : v;
  }
}

// A stack of same-size layers over one block. Eight pixels per step; on
// x86-64 processors with AVX2 the compiler's clone uses one 32-byte register
// for them, elsewhere two 16-byte ones.
struct StackLayer {
  const Pixel* pixels;  // the block's top-left pixel in the source
  std::ptrdiff_t pitch;
  bool keyed;
  Pixel key;
};

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define KAVREN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAVREN_CLONES
#endif

#ifdef KAVREN_HAVE_VEC4
// Eight pixels in one value; the compiler splits it into two 16-byte registers where no 32-byte
// ones exist.
typedef int32_t Vec8 __attribute__((vector_size(32)));
#endif

#ifdef KAVREN_HAVE_VEC4
// One keyed or opaque layer over eight pixels held in a register.
// (By reference: 32-byte vectors passed by value would depend on AVX.)
__attribute__((always_inline)) inline void Over(Vec8& acc, const Pixel* s, bool keyed, const Vec8& key) {
  Vec8 sv;
  std::memcpy(&sv, s, sizeof sv);
  if (!keyed) {
    acc = sv;
    return;
  }
  const Vec8 m = sv == key;  // all ones where the key is
  acc = (acc & m) | (sv & ~m);
}

// A 32-pixel-wide block (a tile): each row is held in registers while every
// layer goes over it.
__attribute__((always_inline)) inline void StackTile(Pixel* d, std::ptrdiff_t dstPitch, const StackLayer* layers,
                                                     std::size_t count, int32_t h) {
  // The arrays below have this fixed size and `count` is not checked here, so StackBlock must not
  // send more than 8 layers. Its test and this limit have to change together.
  constexpr std::size_t kMax = 8;
  const Pixel* rows[kMax];
  Vec8 keys[kMax];
  for (std::size_t k = 0; k < count; ++k) {
    rows[k] = layers[k].pixels;
    keys[k] = Vec8{} + static_cast<int32_t>(layers[k].key);
  }
  for (int32_t row = 0; row < h; ++row, d += dstPitch) {
    Vec8 a0, a1, a2, a3;
    std::memcpy(&a0, d, sizeof a0);
    std::memcpy(&a1, d + 8, sizeof a1);
    std::memcpy(&a2, d + 16, sizeof a2);
    std::memcpy(&a3, d + 24, sizeof a3);
    for (std::size_t k = 0; k < count; ++k) {
      const Pixel* s = rows[k];
      // Each layer moves by its own pitch, since the layers may come from sheets of different
      // widths.
      rows[k] += layers[k].pitch;
      const bool keyed = layers[k].keyed;
      Over(a0, s, keyed, keys[k]);
      Over(a1, s + 8, keyed, keys[k]);
      Over(a2, s + 16, keyed, keys[k]);
      Over(a3, s + 24, keyed, keys[k]);
    }
    std::memcpy(d, &a0, sizeof a0);
    std::memcpy(d + 8, &a1, sizeof a1);
    std::memcpy(d + 16, &a2, sizeof a2);
    std::memcpy(d + 24, &a3, sizeof a3);
  }
}
#endif

// Applies layers from first to last, so the last one that has a pixel at a spot wins. Over and
// StackTile are forced inline so that they are compiled inside each clone and use its registers;
// as separate functions they would be built for the default processor only.
KAVREN_CLONES
void StackBlock(Pixel* d, std::ptrdiff_t dstPitch, const StackLayer* layers, std::size_t count, int32_t w, int32_t h) {
#ifdef KAVREN_HAVE_VEC4
  // The register version needs exactly 32 pixels per row, four groups of eight, and at most eight
  // layers. Other sizes take the plain loop, which gives the same pixels.
  if (w == 32 && count <= 8) {
    StackTile(d, dstPitch, layers, count, h);
    return;
  }
#endif
  for (int32_t row = 0; row < h; ++row, d += dstPitch) {
    for (int32_t i = 0; i < w; ++i) {
      Pixel v = d[i];
      for (std::size_t k = 0; k < count; ++k) {
        const Pixel sv = layers[k].pixels[row * layers[k].pitch + i];
        // A keyed layer's pixel equal to its key lets the value built up so far show through.
        if (!layers[k].keyed || sv != layers[k].key) v = sv;
      }
      d[i] = v;
    }
  }
}

// Keeps the bits set in both pixels: a source pixel with all bits set leaves the target as it was,
// and one of 0 clears it.
inline void AndRow(Pixel* __restrict d, const Pixel* __restrict s, int32_t n) {
  int32_t i = 0;
#ifdef KAVREN_HAVE_VEC4
  for (; i + 4 <= n; i += 4) {
    Vec4 sv, dv;
    std::memcpy(&sv, s + i, sizeof sv);
    std::memcpy(&dv, d + i, sizeof dv);
    dv &= sv;
    std::memcpy(d + i, &dv, sizeof dv);
  }
#endif
  for (; i < n; ++i) d[i] &= s[i];
}

inline void FillRow(Pixel* d, int32_t n, Pixel value) { std::fill_n(d, n, value); }

// Same-size copy of a w x h block; the caller has checked every bound.
void CopyBlock(SurfaceImpl& dst, int32_t dx, int32_t dy, const SourceView& src, int32_t sx, int32_t sy, int32_t w,
               int32_t h, bool keyed, Pixel key) {
  // Both start pointers are computed without checks; the callers have already confirmed or clipped
  // the block against both surfaces.
  Pixel* d = dst.Row(dy) + dx;
  const Pixel* s = src.At(sx, sy);
  const std::ptrdiff_t dstPitch = dst.width;
  const std::ptrdiff_t srcPitch = src.pitch;
  if (keyed && w == 32) {
    // A sheet cell: the widest registers the processor has.
    const StackLayer cell{s, srcPitch, true, key};
    StackBlock(d, dstPitch, &cell, 1, w, h);
  } else if (keyed) {
    for (int32_t row = 0; row < h; ++row, d += dstPitch, s += srcPitch) KeyRow(d, s, w, key);
  } else {
    for (int32_t row = 0; row < h; ++row, d += dstPitch, s += srcPitch) CopyRow(d, s, w);
  }
}

// Nearest-pixel stretch of srcRect onto dstRect, drawing only the part of
// dstRect inside `clip` (already within the destination surface).
void StretchBlock(SurfaceImpl& dst, const Rect& dstRect, const Rect& clip, const SourceView& src, const Rect& srcRect,
                  bool keyed, Pixel key) {
  const Rect area = Intersect(dstRect, clip);
  if (area.IsEmpty()) return;
  // Taken from the full dstRect and not from the clipped area, so a stretch drawn in several parts
  // picks the same source pixels as one drawn whole.
  const int64_t dw = dstRect.Width(), dh = dstRect.Height();
  const int64_t sw = srcRect.Width(), sh = srcRect.Height();
  // Each destination pixel takes the source pixel under its centre.
  std::vector<int32_t> columns(static_cast<size_t>(area.Width()));
  for (int32_t x = area.Left; x < area.Right; ++x) {
    // Doubling both sides keeps the half-pixel centre in whole numbers. Stretching 2 pixels to 4
    // gives offsets 0, 0, 1, 1; shrinking 4 to 2 gives 1 and 3. The result stays below sw because
    // 2 * dw - 1 is less than 2 * dw.
    const int64_t offset = ((2 * (x - int64_t{dstRect.Left}) + 1) * sw) / (2 * dw);
    columns[static_cast<size_t>(x - area.Left)] = static_cast<int32_t>(offset);
  }
  // The column table is worked out once and reused for all rows, which leaves one division per row
  // instead of one per pixel.
  const int32_t* cols = columns.data();
  const int32_t n = area.Width();
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    const int64_t offset = ((2 * (y - int64_t{dstRect.Top}) + 1) * sh) / (2 * dh);
    const Pixel* s = src.At(srcRect.Left, static_cast<int32_t>(srcRect.Top + offset));
    Pixel* d = dst.Row(y) + area.Left;
    if (keyed) {
      for (int32_t i = 0; i < n; ++i) {
        const Pixel v = s[cols[i]];
        d[i] = v == key ? d[i] : v;
      }
    } else {
      for (int32_t i = 0; i < n; ++i) d[i] = s[cols[i]];
    }
  }
}

DrawResult CheckPair(const SurfaceImpl* dst, const SurfaceImpl* src) {
  // Missing and empty surfaces are reported before lost ones, so the loss flag is read only from
  // surfaces that have pixels.
  if (dst == nullptr || src == nullptr || dst->Empty() || src->Empty()) return DrawResult::NoSurface;
  if (dst->lost || src->lost) return DrawResult::SurfaceLost;
  return DrawResult::Ok;
}

DrawResult CheckOne(const SurfaceImpl* s) {
  if (s == nullptr || s->Empty()) return DrawResult::NoSurface;
  if (s->lost) return DrawResult::SurfaceLost;
  return DrawResult::Ok;
}

// Clips a same-size copy of w x h from (sx, sy) to (dx, dy) against both
// surfaces; false when nothing is left.
bool ClipCopy(int64_t& dx, int64_t& dy, int64_t& w, int64_t& h, int64_t& sx, int64_t& sy, int32_t dstW, int32_t dstH,
              int32_t srcW, int32_t srcH) {
  auto clipAxis = [](int64_t& d, int64_t& s, int64_t& len, int64_t dLimit, int64_t sLimit) {
    // Cutting the target start moves the source start by as much: d = -5, s = 0, len = 20 becomes
    // d = 0, s = 5, len = 15. The values are 64-bit so that negating the lowest 32-bit coordinate
    // does not overflow.
    if (d < 0) {
      s -= d;
      len += d;
      d = 0;
    }
    // Runs after the target cut because that cut may already have brought s up to 0. For d = 3, s
    // = -4, len = 10 it gives d = 7, s = 0, len = 6.
    if (s < 0) {
      d -= s;
      len += s;
      s = 0;
    }
    // A start beyond either far edge makes one of these differences zero or negative, which is how
    // a block wholly outside is reported as false.
    len = std::min({len, dLimit - d, sLimit - s});
    return len > 0;
  };
  return clipAxis(dx, sx, w, dstW, srcW) && clipAxis(dy, sy, h, dstH, srcH);
}

constexpr int64_t kLongLine = 1 << 16;

// Liang-Barsky: cuts the segment to [left, right] x [top, bottom]; false when
// nothing of it is inside.
bool CutLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int64_t left, int64_t top, int64_t right,
             int64_t bottom) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  double t0 = 0.0, t1 = 1.0;
  // One entry per edge in the order left, right, top, bottom. A negative p means the line enters
  // across that edge and raises t0; a positive one means it leaves and lowers t1.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {static_cast<double>(x1 - left), static_cast<double>(right - x1), static_cast<double>(y1 - top),
                       static_cast<double>(bottom - y1)};
  for (int i = 0; i < 4; ++i) {
    // The line runs parallel to this edge: it is either wholly outside it, or the edge places no
    // limit on it. This also keeps the division below from dividing by zero.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // The start is copied first because x1 and y1 are overwritten before the far end is computed
  // from them. For x from -100000 to 100000 and limits -2 and 642, t0 is 0.49999 and t1 is
  // 0.50321, giving ends at -2 and 642.
  const double ox = x1, oy = y1;
  x1 = static_cast<int32_t>(std::lround(ox + t0 * dx));
  y1 = static_cast<int32_t>(std::lround(oy + t0 * dy));
  x2 = static_cast<int32_t>(std::lround(ox + t1 * dx));
  y2 = static_cast<int32_t>(std::lround(oy + t1 * dy));
  return true;
}

}  // namespace

SurfaceImpl::SurfaceImpl() { Registry().insert(this); }
SurfaceImpl::~SurfaceImpl() {
  // Settled by ~Surface and the moves before they let go of it.
  if (recorder != nullptr) EndRecording(*this);
  // Takes a lost surface out of the count; otherwise AnySurfaceLost would stay true for a surface
  // that no longer exists.
  SetLost(*this, false);
  Registry().erase(this);
}

namespace {
struct SurfaceAccess {
  // Settling comes first because drawing calls refuse lost surfaces, so held draws played
  // afterwards would be dropped. Empty surfaces are not marked: they have no pixels to lose.
  static void MarkAll() {
    SettleRecording();
    for (SurfaceImpl* s : Registry()) {
      SetLost(*s, !s->Empty());
      s->version = SurfaceImpl::NextVersion();
    }
  }
  static bool Any() { return LostCount() > 0; }
  // Blackens only the surfaces that were lost and gives each a new version. The others keep their
  // pixels and version, so keys built on them still match.
  static void RestoreAll() {
    SettleRecording();
    for (SurfaceImpl* s : Registry()) {
      if (s->lost) {
        s->version = SurfaceImpl::NextVersion();
        std::fill(s->pixels.begin(), s->pixels.end(), Pixel{0});
        SetLost(*s, false);
      }
    }
  }
};
}  // namespace

void MarkAllSurfacesLost() { SurfaceAccess::MarkAll(); }
bool AnySurfaceLost() { return SurfaceAccess::Any(); }
void RestoreAllSurfaces() { SurfaceAccess::RestoreAll(); }

void SettleRecording() {
  if (activeRecorder != nullptr) activeRecorder->Settle();
}

// --- Surface ------------------------------------------------------------------

Surface::Surface() : impl_(std::make_unique<SurfaceImpl>()) {}

Surface::Surface(int32_t width, int32_t height) : impl_(std::make_unique<SurfaceImpl>()) { Create(width, height); }

// A held draw names the surfaces it uses: what is held is drawn before one
// of them gives up its pixels.
Surface::~Surface() { Settle(); }
// The other surface settles under its old address, since callbacks held for it captured that
// address. It is left without an Impl.
Surface::Surface(Surface&& other) noexcept {
  other.Settle();
  impl_ = std::move(other.impl_);
}
Surface& Surface::operator=(Surface&& other) noexcept {
  if (this == &other) return *this;
  // Both sides settle: this one because its old pixels are about to be freed, the other because
  // its Impl moves to a new address.
  Settle();
  other.Settle();
  impl_ = std::move(other.impl_);
  return *this;
}

void Surface::Create(int32_t width, int32_t height) {
  // Checked before anything is touched, so a bad size throws and leaves the surface as it was.
  CheckSize(width, height);
  SurfaceImpl& self = Self();
  Changing(self);
  // Allocated before the old pixels are given up: if memory runs out, the exception leaves size
  // and pixels matching. The new picture is filled with 0, and any loss is cleared below.
  decltype(self.pixels) fresh(static_cast<size_t>(width) * static_cast<size_t>(height), Pixel{0});
  self.pixels.swap(fresh);
  self.width = width;
  self.height = height;
  SetLost(self, false);
}

Surface Surface::Clone() const {
  Surface copy;
  if (!impl_) return copy;
  // Held draws are put into the pixels before they are copied. The links to the recorder are not
  // copied, so the clone starts unrecorded and with a version of its own.
  SettleToRead(impl_.get());
  copy.impl_->width = impl_->width;
  copy.impl_->height = impl_->height;
  copy.impl_->pixels = impl_->pixels;
  copy.impl_->hasKey = impl_->hasKey;
  copy.impl_->key = impl_->key;
  copy.impl_->fore = impl_->fore;
  copy.impl_->fill = impl_->fill;
  copy.impl_->fillStyle = impl_->fillStyle;
  copy.impl_->drawWidth = impl_->drawWidth;
  SetLost(*copy.impl_, impl_->lost);
  return copy;
}

// A moved-from surface has no Impl; it behaves as an empty one and gets a
// fresh Impl when something is set on it.
SurfaceImpl& Surface::Self() {
  if (!impl_) impl_ = std::make_unique<SurfaceImpl>();
  return *impl_;
}

int32_t Surface::Width() const { return impl_ ? impl_->width : 0; }
int32_t Surface::Height() const { return impl_ ? impl_->height : 0; }
bool Surface::IsEmpty() const { return !impl_ || impl_->Empty(); }

DrawResult Surface::Lock(LockedPixels& out) {
  // Cleared first, so a failed lock does not leave the caller with a pointer from an earlier one.
  out = LockedPixels{};
  const DrawResult r = CheckOne(impl_.get());
  if (r != DrawResult::Ok) return r;
  // The pixels may be written through the lock.
  Changing(*impl_);
  out.Bits = impl_->pixels.data();
  // Counted in pixels, not bytes, and equal to the width because rows have no padding. The version
  // moved once above; later writes through the same pointer do not move it again.
  out.Pitch = impl_->width;
  out.Width = impl_->width;
  out.Height = impl_->height;
  return DrawResult::Ok;
}

DrawResult Surface::LockReadOnly(ReadOnlyPixels& out) const {
  out = ReadOnlyPixels{};
  const DrawResult r = CheckOne(impl_.get());
  if (r != DrawResult::Ok) return r;
  // Settles so the caller sees finished pixels, but leaves the version alone because nothing is
  // written through this view.
  SettleToRead(impl_.get());
  out.Bits = impl_->pixels.data();
  out.Pitch = impl_->width;
  out.Width = impl_->width;
  out.Height = impl_->height;
  return DrawResult::Ok;
}

Pixel Surface::GetPixel(int32_t x, int32_t y) const {
  // Outside the picture the answer is 0, which cannot be told apart from a pixel whose value is 0.
  if (IsEmpty() || x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) return 0;
  SettleToRead(impl_.get());
  return impl_->Row(y)[x];
}

void Surface::SetPixel(int32_t x, int32_t y, Pixel value) {
  if (IsEmpty() || x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) return;
  NoteScope scope;
  if (Records(*impl_)) {
    if (Hold(scope, *impl_, Rect::FromSize(x, y, 1, 1), KeyOf(Op::Pixel, {x, y, value}), true,
             [this, x, y, value](const Rect& clip) {
               // The recorder may play a draw in parts, so the pixel is set only in the part that
               // contains it.
               if (x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom) SetPixel(x, y, value);
             }))
      return;
  }
  Changing(*impl_);
  impl_->Row(y)[x] = value;
}

void Surface::SetColorKey(Pixel key) {
  // The key decides what a keyed copy from this surface shows, so changing it counts as a content
  // change: held copies are drawn with the old key and the version moves on.
  Changing(Self());
  Self().hasKey = true;
  Self().key = key;
}
void Surface::ClearColorKey() {
  Changing(Self());
  Self().hasKey = false;
}
bool Surface::HasColorKey() const { return impl_ && impl_->hasKey; }
Pixel Surface::ColorKey() const { return impl_ ? impl_->key : 0; }

DrawResult Surface::Fill(Color color) { return FillRect(Bounds(), color); }

DrawResult Surface::FillRect(const Rect& area, Color color) {
  const DrawResult r = CheckOne(impl_.get());
  if (r != DrawResult::Ok) return r;
  const Rect a = Intersect(area, Bounds());
  NoteScope scope;
  if (Records(*impl_)) {
    // The key is built from the cut area, so two fills that differ only outside the picture count
    // as the same draw. The fill is opaque because it replaces each pixel of that area.
    if (Hold(scope, *impl_, a, RectKey(KeyOf(Op::Fill, {color.Rgb()}), a), true,
             [this, a, color](const Rect& clip) { FillRect(Intersect(a, clip), color); }))
      return DrawResult::Ok;
  }
  Changing(*impl_);
  const Pixel p = color.ToPixel();
  for (int32_t y = a.Top; y < a.Bottom; ++y) FillRow(impl_->Row(y) + a.Left, a.Width(), p);
  return DrawResult::Ok;
}

DrawResult Surface::BltFast(int32_t x, int32_t y, const Surface& src, const Rect& srcRect, BlitKey key) {
  const DrawResult r = CheckPair(impl_.get(), src.impl_.get());
  if (r != DrawResult::Ok) return r;
  const SurfaceImpl& s = *src.impl_;
  if (!Inside(srcRect, s.width, s.height)) return DrawResult::InvalidRect;
  const int32_t w = srcRect.Width();
  const int32_t h = srcRect.Height();
  // The copy must fit whole: nothing is clipped here. The sums are 64-bit so that a large x plus
  // the width cannot wrap and pass.
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + w > impl_->width || static_cast<int64_t>(y) + h > impl_->height) {
    return DrawResult::InvalidRect;
  }
  // Asking for the key on a surface that has none gives a plain copy, which then counts as opaque.
  const bool keyed = key == BlitKey::SourceKey && s.hasKey;
  NoteScope scope;
  if (Records(*impl_, &s)) {
    // Drawn as a stack of one layer: the same pixels.
    const LayerCopy layer{&src, srcRect, key};
    if (HoldCopies(scope, *impl_, Rect::FromSize(x, y, w, h),
                   HoldSource(*impl_, &s, RectKey(KeyOf(Op::Copy, {x, y, keyed, s.key}), srcRect)), !keyed,
                   RecordedDraw::Kind::Layers, x, y, &layer, 1))
      return DrawResult::Ok;
  }
  SettleToRead(&s);
  // Comes before MakeSource so that, in a copy within one surface, the part set aside already
  // contains the draws that were held.
  Changing(*impl_);
  std::vector<Pixel> scratch;
  const SourceView view = MakeSource(s, srcRect, &s == impl_.get(), scratch);
  CopyBlock(*impl_, x, y, view, srcRect.Left, srcRect.Top, w, h, keyed, s.key);
  return DrawResult::Ok;
}

void Surface::BltFastLayers(int32_t x, int32_t y, const LayerCopy* layers, std::size_t count) {
  constexpr std::size_t kMaxStack = 8;
  StackLayer stack[kMaxStack];
  std::size_t used = 0;
  int32_t w = 0, h = 0;
  // More layers than the stack can hold are copied singly, which gives the same picture in the
  // same order.
  bool oneByOne = count > kMaxStack;
  const bool records = impl_ && Records(*impl_);
  uint64_t key = records ? KeyOf(Op::Layers, {x, y}) : 0;
  for (std::size_t k = 0; k < count && !oneByOne; ++k) {
    const LayerCopy& layer = layers[k];
    // A layer that cannot be drawn is skipped and the rest still go down, just as separate BltFast
    // calls with their results ignored would do.
    if (layer.Source == nullptr) continue;
    const SurfaceImpl* src = layer.Source->impl_.get();
    if (CheckPair(impl_.get(), src) != DrawResult::Ok) continue;
    const Rect& r = layer.SourceRect;
    if (!Inside(r, src->width, src->height)) continue;
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + r.Width() > impl_->width ||
        static_cast<int64_t>(y) + r.Height() > impl_->height) {
      continue;
    }
    // A layer read from this very surface, or of another size, is copied on
    // its own, in order with the others.
    if (src == impl_.get() || (used > 0 && (r.Width() != w || r.Height() != h))) {
      oneByOne = true;
      break;
    }
    w = r.Width();
    h = r.Height();
    const bool keyed = layer.Key == BlitKey::SourceKey && src->hasKey;
    stack[used++] = StackLayer{src->Row(r.Top) + r.Left, src->width, keyed, src->key};
    // Adding 1 sets a layer keyed on colour 0 apart from one without a key: the first mixes in 1,
    // the second 0.
    if (records) key = HoldSource(*impl_, src, RectKey(MixKey(key, keyed ? uint64_t{src->key} + 1 : 0), r));
  }
  if (oneByOne) {
    // Each copy is held or noted on its own.
    for (std::size_t k = 0; k < count; ++k) {
      if (layers[k].Source != nullptr) BltFast(x, y, *layers[k].Source, layers[k].SourceRect, layers[k].Key);
    }
    return;
  }
  if (used == 0) return;
  NoteScope scope;
  // The full list goes to the recorder, skipped layers included, since playback applies the same
  // tests again. Opacity is judged by the lowest usable layer: if it has no key, it covers the
  // whole block and later layers only draw over it.
  if (records && HoldCopies(scope, *impl_, Rect::FromSize(x, y, w, h), key, !stack[0].keyed, RecordedDraw::Kind::Layers,
                            x, y, layers, count)) {
    return;
  }
  Changing(*impl_);
  // Layers under an opaque one are hidden by it.
  std::size_t from = used - 1;
  while (from > 0 && stack[from].keyed) --from;
  // With layers keyed, opaque, keyed the search stops at index 1, so only the last two are drawn.
  // If all are keyed it reaches 0 and the target's own pixels show through the gaps.
  StackBlock(impl_->Row(y) + x, impl_->width, stack + from, used - from, w, h);
}

DrawResult Surface::Blt(const Rect& dstRect, const Surface& src, const Rect& srcRect, BlitKey key) {
  const DrawResult r = CheckPair(impl_.get(), src.impl_.get());
  if (r != DrawResult::Ok) return r;
  const SurfaceImpl& s = *src.impl_;
  if (!Inside(srcRect, s.width, s.height) || !Inside(dstRect, impl_->width, impl_->height)) {
    return DrawResult::InvalidRect;
  }
  const bool keyed = key == BlitKey::SourceKey && s.hasKey;
  NoteScope scope;
  if (Records(*impl_, &s)) {
    // Played back through BltClipped because Blt takes no clip. The callback keeps a reference to
    // `src`, which has to stay at its address until the draw is played or dropped; listing it as a
    // source ties its changes to the recorder.
    if (Hold(scope, *impl_, dstRect, RectKey(RectKey(KeyOf(Op::Stretch, {keyed, s.key}), dstRect), srcRect), !keyed,
             [this, dstRect, &src, srcRect, key](const Rect& clip) { BltClipped(dstRect, src, srcRect, clip, key); },
             {&s}))
      return DrawResult::Ok;
  }
  SettleToRead(&s);
  Changing(*impl_);
  std::vector<Pixel> scratch;
  const SourceView view = MakeSource(s, srcRect, &s == impl_.get(), scratch);
  if (dstRect.Width() == srcRect.Width() && dstRect.Height() == srcRect.Height()) {
    CopyBlock(*impl_, dstRect.Left, dstRect.Top, view, srcRect.Left, srcRect.Top, srcRect.Width(), srcRect.Height(),
              keyed, s.key);
  } else {
    StretchBlock(*impl_, dstRect, dstRect, view, srcRect, keyed, s.key);
  }
  return DrawResult::Ok;
}

DrawResult Surface::BltClipped(const Rect& dstRect, const Surface& src, const Rect& srcRect, const Rect& clip,
                               BlitKey key) {
  const DrawResult r = CheckPair(impl_.get(), src.impl_.get());
  if (r != DrawResult::Ok) return r;
  const SurfaceImpl& s = *src.impl_;
  // Only the source has to lie inside its picture. The target rectangle may hang over the edges
  // and is cut to the clip and the surface below.
  if (!Inside(srcRect, s.width, s.height) || dstRect.IsEmpty()) return DrawResult::InvalidRect;
  const Rect area = Intersect(Intersect(dstRect, clip), Bounds());
  if (area.IsEmpty()) return DrawResult::Ok;
  const bool keyed = key == BlitKey::SourceKey && s.hasKey;
  NoteScope scope;
  if (Records(*impl_, &s)) {
    const uint64_t held =
        HoldSource(*impl_, &s, RectKey(RectKey(RectKey(KeyOf(Op::Clipped, {keyed, s.key}), dstRect), srcRect), area));
    // A copy of equal size is held as plain values and needs no callback; a stretch needs one.
    // Both use the same key, which already includes the source's version.
    if (dstRect.Width() == srcRect.Width() && dstRect.Height() == srcRect.Height()) {
      const LayerCopy layer{&src, srcRect, key};
      if (HoldCopies(scope, *impl_, area, held, !keyed, RecordedDraw::Kind::ClippedCopy, dstRect.Left, dstRect.Top,
                     &layer, 1)) {
        return DrawResult::Ok;
      }
    } else if (Hold(scope, *impl_, area, held, !keyed, [this, dstRect, &src, srcRect, area, key](const Rect& part) {
                 BltClipped(dstRect, src, srcRect, Intersect(area, part), key);
               })) {
      return DrawResult::Ok;
    }
  }
  SettleToRead(&s);
  Changing(*impl_);
  std::vector<Pixel> scratch;
  const SourceView view = MakeSource(s, srcRect, &s == impl_.get(), scratch);
  if (dstRect.Width() == srcRect.Width() && dstRect.Height() == srcRect.Height()) {
    // The source start moves by as much as the target was cut: a target Left of -5 cut to 0 with a
    // source Left of 32 reads from column 37.
    CopyBlock(*impl_, area.Left, area.Top, view, srcRect.Left + (area.Left - dstRect.Left),
              srcRect.Top + (area.Top - dstRect.Top), area.Width(), area.Height(), keyed, s.key);
  } else {
    StretchBlock(*impl_, dstRect, area, view, srcRect, keyed, s.key);
  }
  return DrawResult::Ok;
}

DrawResult Surface::BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const Surface& src, int32_t sx,
                           int32_t sy, RasterOp op) {
  const DrawResult r = CheckPair(impl_.get(), src.impl_.get());
  if (r != DrawResult::Ok) return r;
  if (width < 0 || height < 0) return DrawResult::InvalidRect;
  const SurfaceImpl& s = *src.impl_;
  int64_t dx = x, dy = y, w = width, h = height, fx = sx, fy = sy;
  // A block with nothing left after clipping is a success that draws nothing. Both surfaces clip
  // it, so unlike in Blt the source coordinates may lie partly outside.
  if (!ClipCopy(dx, dy, w, h, fx, fy, impl_->width, impl_->height, s.width, s.height)) {
    return DrawResult::Ok;
  }
  const Rect srcRect = Rect::FromSize(static_cast<int32_t>(fx), static_cast<int32_t>(fy), static_cast<int32_t>(w),
                                      static_cast<int32_t>(h));
  NoteScope scope;
  if (Records(*impl_, &s)) {
    const Rect area =
        Rect::FromSize(static_cast<int32_t>(dx), static_cast<int32_t>(dy), srcRect.Width(), srcRect.Height());
    // Only SrcCopy is opaque. SrcAnd mixes with what lies beneath, so earlier draws under it still
    // matter.
    if (Hold(scope, *impl_, area, RectKey(RectKey(KeyOf(Op::DcCopy, {static_cast<int64_t>(op)}), area), srcRect),
             op == RasterOp::SrcCopy,
             [this, x, y, width, height, &src, sx, sy, op](const Rect& clip) {
               // The same mapping of pixels, cut to the clip first.
               const int64_t left = std::max<int64_t>(x, clip.Left), top = std::max<int64_t>(y, clip.Top);
               // The far edges are added in 64 bits, since x + width can exceed 32 bits. The
               // source start then shifts by as much as the left and top edges moved, which keeps
               // each target pixel paired with the same source pixel.
               const int64_t right = std::min<int64_t>(int64_t{x} + width, clip.Right);
               const int64_t bottom = std::min<int64_t>(int64_t{y} + height, clip.Bottom);
               if (left >= right || top >= bottom) return;
               BitBlt(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                      static_cast<int32_t>(bottom - top), src, static_cast<int32_t>(sx + (left - x)),
                      static_cast<int32_t>(sy + (top - y)), op);
             },
             {&s})) {
      return DrawResult::Ok;
    }
  }
  SettleToRead(&s);
  Changing(*impl_);
  std::vector<Pixel> scratch;
  const SourceView view = MakeSource(s, srcRect, &s == impl_.get(), scratch);
  for (int32_t row = 0; row < srcRect.Height(); ++row) {
    Pixel* d = impl_->Row(static_cast<int32_t>(dy) + row) + dx;
    const Pixel* p = view.At(srcRect.Left, srcRect.Top + row);
    // SrcAnd is the only operation treated specially; any other value copies.
    if (op == RasterOp::SrcAnd) {
      AndRow(d, p, srcRect.Width());
    } else {
      CopyRow(d, p, srcRect.Width());
    }
  }
  return DrawResult::Ok;
}

DrawResult Surface::BltToDC(Surface& dc, const Rect& srcRect, const Rect& dstRect) const {
  const DrawResult r = CheckPair(dc.impl_.get(), impl_.get());
  if (r != DrawResult::Ok) return r;
  SettleToRead(impl_.get());
  if (srcRect.Width() < 0 || srcRect.Height() < 0 || dstRect.Width() < 0 || dstRect.Height() < 0) {
    return DrawResult::InvalidRect;
  }
  // Equal sizes go through BitBlt, which can be recorded and clips a source rectangle that hangs
  // over the edge.
  if (srcRect.Width() == dstRect.Width() && srcRect.Height() == dstRect.Height()) {
    return dc.BitBlt(dstRect.Left, dstRect.Top, dstRect.Width(), dstRect.Height(), *this, srcRect.Left, srcRect.Top,
                     RasterOp::SrcCopy);
  }
  // A stretching copy needs the whole source rectangle.
  if (!Inside(srcRect, impl_->width, impl_->height)) return DrawResult::InvalidRect;
  if (dstRect.IsEmpty()) return DrawResult::Ok;
  const Rect area = Intersect(dstRect, dc.Bounds());
  if (area.IsEmpty()) return DrawResult::Ok;
  std::vector<Pixel> scratch;
  const SourceView view = MakeSource(*impl_, srcRect, impl_.get() == dc.impl_.get(), scratch);
  // The stretching path is not offered to the recorder, so draws held on `dc` are played here
  // before it is written over them.
  Changing(*dc.impl_);
  // The colour key is passed as off: pixels equal to this surface's key are copied like any
  // others.
  StretchBlock(*dc.impl_, dstRect, area, view, srcRect, false, 0);
  return DrawResult::Ok;
}

// Colours, fill style and pen width are settings, not content, so they neither settle nor move the
// version. Recorded lines and boxes took copies of them when they were called.
void Surface::SetForeColor(Color color) { Self().fore = color; }
Color Surface::ForeColor() const { return impl_ ? impl_->fore : Color{}; }
void Surface::SetFillColor(Color color) { Self().fill = color; }
Color Surface::FillColor() const { return impl_ ? impl_->fill : Color{}; }
void Surface::SetFillStyle(platform::FillStyle style) { Self().fillStyle = style; }
FillStyle Surface::GetFillStyle() const { return impl_ ? impl_->fillStyle : FillStyle::Solid; }
// Kept at 1 or more so that the pen square in DrawLine has a size and (pen - 1) / 2 does not go
// negative.
void Surface::SetDrawWidth(int32_t width) { Self().drawWidth = std::clamp(width, 1, 255); }
int32_t Surface::DrawWidth() const { return impl_ ? impl_->drawWidth : 1; }

DrawResult Surface::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const DrawResult r = CheckOne(impl_.get());
  if (r != DrawResult::Ok) return r;
  SurfaceImpl& s = *impl_;
  NoteScope scope;
  if (Records(s)) {
    // The box the pen can reach, in 64 bits: the ends may lie far outside.
    const int64_t reach = s.drawWidth + 1;
    const auto cut = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The ends are sorted per axis, widened by the pen in 64 bits and then brought back into
    // 32-bit range, so a line ending at the lowest coordinate does not wrap to the other side.
    const Rect area{cut(int64_t{std::min(x1, x2)} - reach), cut(int64_t{std::min(y1, y2)} - reach),
                    cut(int64_t{std::max(x1, x2)} + reach), cut(int64_t{std::max(y1, y2)} + reach)};
    const Color fore = s.fore;
    const int32_t pen = s.drawWidth;
    // Marked as not clippable, since the callback ignores its clip and steps along the whole line;
    // DrawRecorded then passes the full area. It is not opaque, because a line covers only part of
    // its box.
    if (Hold(
            scope, s, area, KeyOf(Op::Line, {x1, y1, x2, y2, fore.Rgb(), pen}), false,
            [this, x1, y1, x2, y2, fore, pen](const Rect&) {
              // DrawLine reads its colour and pen from the surface, so the recorded ones are put
              // in for the call and the current ones put back after it.
              const Color keptFore = impl_->fore;
              const int32_t keptPen = impl_->drawWidth;
              impl_->fore = fore;
              impl_->drawWidth = pen;
              DrawLine(x1, y1, x2, y2);
              impl_->fore = keptFore;
              impl_->drawWidth = keptPen;
            },
            {}, false))
      return DrawResult::Ok;
  }
  Changing(s);
  const Pixel p = s.fore.ToPixel();
  const int64_t pen = s.drawWidth;
  // An odd pen is centred on the point and an even one reaches one pixel further right and down:
  // width 3 covers -1 to 1, width 4 covers -1 to 2.
  const int64_t before = (pen - 1) / 2;
  // One pen square per point of the line; every square is clipped.
  auto stamp = [&](int64_t cx, int64_t cy) {
    const int64_t left = std::max<int64_t>(cx - before, 0);
    const int64_t right = std::min<int64_t>(cx - before + pen, s.width);
    const int64_t top = std::max<int64_t>(cy - before, 0);
    const int64_t bottom = std::min<int64_t>(cy - before + pen, s.height);
    for (int64_t yy = top; yy < bottom; ++yy) {
      Pixel* row = s.Row(static_cast<int32_t>(yy));
      for (int64_t xx = left; xx < right; ++xx) row[xx] = p;
    }
  };
  // A line so long that stepping along it would take ages (coordinates far
  // outside any picture) is first cut to the surface, widened by the pen.
  // Ordinary lines are not cut, so their pixels never move.
  if (std::max(std::abs(int64_t{x2} - x1), std::abs(int64_t{y2} - y1)) > kLongLine &&
      !CutLine(x1, y1, x2, y2, -pen - 1, -pen - 1, int64_t{s.width} + pen + 1, int64_t{s.height} + pen + 1)) {
    // The long line misses even the widened picture, so no pen square could touch it.
    return DrawResult::Ok;
  }
  // Bresenham from the first point; the last point is left out.
  int64_t x = x1, y = y1;
  // dy is kept negative, so err = dx + dy weighs both axes in one number. From (0, 0) to (3, 1)
  // err starts at 2 and the loop stamps (0, 0), (1, 0) and (2, 1).
  const int64_t dx = std::abs(int64_t{x2} - x1), dy = -std::abs(int64_t{y2} - y1);
  const int64_t stepX = x1 < x2 ? 1 : -1, stepY = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  // One step per unit of the longer axis. A line whose ends coincide has no steps and draws
  // nothing.
  const int64_t steps = std::max(dx, -dy);
  for (int64_t i = 0; i < steps; ++i) {
    stamp(x, y);
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += stepX;
    }
    if (e2 <= dx) {
      err += dx;
      y += stepY;
    }
  }
  return DrawResult::Ok;
}

DrawResult Surface::DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const DrawResult r = CheckOne(impl_.get());
  if (r != DrawResult::Ok) return r;
  // The corners may come in any order. The larger coordinates are exclusive, so a box from 2 to 5
  // covers columns 2, 3 and 4, and one with equal coordinates on an axis draws nothing.
  const Rect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  if (box.IsEmpty()) return DrawResult::Ok;
  NoteScope scope;
  if (Records(*impl_)) {
    const SurfaceImpl& s = *impl_;
    const Color fore = s.fore, fill = s.fill;
    const FillStyle style = s.fillStyle;
    const int32_t pen = s.drawWidth;
    if (Hold(scope, *impl_, box,
             RectKey(KeyOf(Op::Box, {fore.Rgb(), fill.Rgb(), static_cast<int64_t>(style), pen}), box), false,
             [this, box, fore, fill, style, pen](const Rect& clip) { BoxIn(box, fore, fill, style, pen, clip); }))
      return DrawResult::Ok;
  }
  // When the recorder only noted the box, the scope is still open here, so the fills inside BoxIn
  // are drawn without being noted as draws of their own.
  BoxIn(box, impl_->fore, impl_->fill, impl_->fillStyle, impl_->drawWidth, Bounds());
  return DrawResult::Ok;
}

void Surface::BoxIn(const Rect& box, Color fore, Color fill, FillStyle style, int32_t width, const Rect& clip) {
  if (style == FillStyle::Solid) FillRect(Intersect(box, clip), fill);
  // Limits the pen to the box, so the sides do not reach outside it: for a box of 10 by 4 and a
  // width of 6 the pen becomes 4 and the border covers everything.
  const int32_t pen = std::min({width, box.Width(), box.Height()});
  for (const Rect& side :
       {Rect{box.Left, box.Top, box.Right, box.Top + pen}, Rect{box.Left, box.Bottom - pen, box.Right, box.Bottom},
        Rect{box.Left, box.Top, box.Left + pen, box.Bottom}, Rect{box.Right - pen, box.Top, box.Right, box.Bottom}}) {
    // The frame is drawn after the inside so it stays on top. The sides share their corners, which
    // does no harm because both write the same colour.
    FillRect(Intersect(side, clip), fore);
  }
}

bool Surface::IsLost() const { return impl_ && impl_->lost; }

DrawResult Surface::Restore() {
  if (IsEmpty()) {
    if (impl_) SetLost(*impl_, false);
    return DrawResult::NoSurface;
  }
  // A surface that was not lost keeps its pixels and version. A lost one comes back filled with 0,
  // so its picture has to be drawn again by the caller.
  if (impl_->lost) {
    Changing(*impl_);
    std::fill(impl_->pixels.begin(), impl_->pixels.end(), Pixel{0});
    SetLost(*impl_, false);
  }
  return DrawResult::Ok;
}

uint64_t Surface::ContentVersion() const { return impl_ ? impl_->version : 0; }

void Surface::StartRecording(DrawRecorder* recorder) {
  SurfaceImpl& self = Self();
  // Only one recording can be at work, since the active recorder and the list of held sources are
  // single. Another recorder plays its draws before this one takes over.
  if (activeRecorder != nullptr && activeRecorder != recorder) activeRecorder->Settle();
  if (self.recorder != nullptr) EndRecording(self);
  self.recorder = recorder;
  activeRecorder = recorder;
}

void Surface::StopRecording() {
  // Takes the links away without settling, so draws still held by the recorder are not played by
  // this call.
  if (impl_ && impl_->recorder != nullptr) EndRecording(*impl_);
}

bool Surface::IsRecording() const { return impl_ && impl_->recorder != nullptr; }

bool Surface::Defer(const Rect& area, uint64_t key, std::function<void(const Rect& clip)> draw, const Surface* source,
                    bool clippable) {
  if (!impl_) return false;
  const SurfaceImpl* src = source != nullptr ? source->impl_.get() : nullptr;
  // False means nothing was recorded and `draw` was not called, so the caller has to draw by
  // itself. True means the draw is held or already done.
  if (!Records(*impl_, src)) return false;
  NoteScope scope;
  const uint64_t held = MixKey(static_cast<uint64_t>(Op::Deferred), key);
  if (impl_->recorder->HoldsBack) {
    Hold(scope, *impl_, area, held, false, std::move(draw), {src}, clippable);
    return true;
  }
  Hold(scope, *impl_, area, held, false, {}, {src}, clippable);
  // The recorder only noted the draw, so it runs now. `scope` lives until the return, which keeps
  // the calls made inside `draw` from being noted again or settling the recorder.
  draw(Intersect(area, Bounds()));
  return true;
}

void Surface::DrawRecorded(const RecordedDraw& draw, const DrawRecorder& recorder, const Rect& clip) {
  // A draw that cannot be cut is given its full area even if that reaches beyond `clip`; the
  // caller has to allow for pixels changing there.
  const Rect area = draw.Clippable ? Intersect(draw.Area, clip) : draw.Area;
  if (area.IsEmpty()) return;
  const bool whole = area == draw.Area;
  switch (draw.What) {
    case RecordedDraw::Kind::Call: draw.Draw(area); return;
    case RecordedDraw::Kind::Layers: {
      // The pointer is taken from the index at playback, so it is right even if the list has moved
      // since the draw was recorded.
      const LayerCopy* layers = recorder.Layers.data() + draw.First;
      // An uncut stack goes back to the fast path that handles all layers at once; a cut one
      // cannot, because BltFastLayers takes no clip.
      if (whole) {
        BltFastLayers(draw.X, draw.Y, layers, draw.Count);
        return;
      }
      // Each layer as its own copy would draw it, cut to the clip.
      for (uint32_t k = 0; k < draw.Count; ++k) {
        const LayerCopy& layer = layers[k];
        if (layer.Source == nullptr || layer.Source->IsEmpty()) continue;
        const Rect& r = layer.SourceRect;
        if (!Inside(r, layer.Source->Width(), layer.Source->Height())) continue;
        // A layer that does not fit whole was skipped when drawn directly. BltClipped would cut it
        // instead, so without this test playback could show pixels the direct draw leaves out.
        if (draw.X < 0 || draw.Y < 0 || int64_t{draw.X} + r.Width() > Width() ||
            int64_t{draw.Y} + r.Height() > Height()) {
          continue;
        }
        BltClipped(Rect::FromSize(draw.X, draw.Y, r.Width(), r.Height()), *layer.Source, r, area, layer.Key);
      }
      return;
    }
    case RecordedDraw::Kind::ClippedCopy: {
      const LayerCopy& layer = recorder.Layers[draw.First];
      // X and Y are the corner of the uncut target and may lie outside the surface; `area` carries
      // the cut, and BltClipped works out the matching part of the source.
      BltClipped(Rect::FromSize(draw.X, draw.Y, layer.SourceRect.Width(), layer.SourceRect.Height()), *layer.Source,
                 layer.SourceRect, area, layer.Key);
      return;
    }
  }
}

void Surface::Settle() const {
  if (!impl_) return;
  // A surface can matter to a recorder as its target or as a source of its held draws. In both
  // cases the recorder plays everything before this surface changes or goes away.
  if (impl_->recorder != nullptr) {
    impl_->recorder->Settle();
  } else if (impl_->heldBy != nullptr) {
    impl_->heldBy->Settle();
  }
}

void Surface::MarkLost() {
  if (!impl_) return;
  // Comes before the flag is set, so held draws are played while the surface still accepts them,
  // and the new version makes keys built on the old content stop matching.
  Changing(*impl_);
  SetLost(*impl_, true);
}

}  // namespace platform
