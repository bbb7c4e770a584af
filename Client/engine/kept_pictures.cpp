#include "engine/kept_pictures.h"

#include <algorithm>
#include <cstring>
#include <utility>

using platform::Pixel;
using platform::Rect;

namespace {

// The two backgrounds the copies are drawn on: a copy does not read what it
// covers, so a pixel it leaves is the same on both, and a pixel no copy
// reaches keeps both backgrounds. Blended text gives a pixel a top byte of
// 0, so a line of text drawn alone over the first background touched
// exactly the pixels that no longer show it.
constexpr Pixel kLowBackground = 0xFF000000u;
constexpr Pixel kHighBackground = 0xFFFFFFFFu;

void FillWith(const platform::LockedPixels& p, Pixel value) {
  for (int32_t y = 0; y < p.Height; ++y) std::fill_n(p.Row(y), p.Width, value);
}

// Columns of pixels to draw again further apart than this go in separate
// rectangles (a line reaching past both sides of its frame is drawn again
// at each side, not across the frame).
constexpr int32_t kClipGap = 16;

}  // namespace

KeptPicture KeptPicture::Make(const Rect& area, const Copies& copies, std::vector<Line> texts, const Text& text) {
  KeptPicture kept;
  static uint64_t made = 0;
  kept.serial_ = ++made;
  kept.area_ = area;
  if (area.IsEmpty() || int64_t{area.Width()} * area.Height() > kMaxPixels) return kept;
  const int32_t width = area.Width(), height = area.Height();
  const int32_t dx = -area.Left, dy = -area.Top;
  platform::Surface low(width, height), high(width, height);
  platform::LockedPixels a, b;
  if (low.Lock(a) != platform::DrawResult::Ok || high.Lock(b) != platform::DrawResult::Ok) return kept;
  FillWith(a, kLowBackground);
  FillWith(b, kHighBackground);
  copies(low, dx, dy);
  copies(high, dx, dy);

  // Where the copies left pixels (equal on both backgrounds), and their box.
  std::vector<uint8_t> copied(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  int32_t left = width, top = height, right = 0, bottom = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (a.Row(y)[x] != b.Row(y)[x]) continue;
      copied[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 1;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = y + 1;
    }
  }

  // Each line alone over the second surface, refilled: the pixels it
  // touches where no copy left one are drawn again at every use.
  for (const Line& line : texts) {
    FillWith(b, kLowBackground);
    text(high, line.x + dx, line.y + dy, line.text, Rect{0, 0, width, height});
    std::vector<int32_t> columnTop(static_cast<std::size_t>(width), height),
        columnBottom(static_cast<std::size_t>(width), 0);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        if (b.Row(y)[x] == kLowBackground) continue;
        if (copied[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)])
          continue;
        columnTop[static_cast<std::size_t>(x)] = std::min(columnTop[static_cast<std::size_t>(x)], y);
        columnBottom[static_cast<std::size_t>(x)] = y + 1;
      }
    }
    Redrawn redrawn;
    std::vector<Rect>& clips = redrawn.clips;  // on the surfaces until the end
    for (int32_t x = 0; x < width; ++x) {
      const int32_t rowTop = columnTop[static_cast<std::size_t>(x)];
      const int32_t rowBottom = columnBottom[static_cast<std::size_t>(x)];
      if (rowBottom == 0) continue;
      if (!clips.empty() && x - clips.back().Right < kClipGap) {
        Rect& c = clips.back();
        c.Right = x + 1;
        c.Top = std::min(c.Top, rowTop);
        c.Bottom = std::max(c.Bottom, rowBottom);
      } else {
        clips.push_back(Rect{x, rowTop, x + 1, rowBottom});
      }
    }
    if (clips.empty()) continue;
    for (Rect& c : clips) c = Rect{c.Left - dx, c.Top - dy, c.Right - dx, c.Bottom - dy};  // from the origin
    redrawn.line = line;
    kept.redrawn_.push_back(std::move(redrawn));
  }

  // The copies with every line over them, on the first surface.
  for (const Line& line : texts) text(low, line.x + dx, line.y + dy, line.text, Rect{0, 0, width, height});
  kept.usable_ = true;
  if (left >= right) return kept;  // no copy drew anything
  kept.box_ = Rect{left - dx, top - dy, right - dx, bottom - dy};
  const int32_t boxWidth = right - left;
  kept.pixels_.resize(static_cast<std::size_t>(boxWidth) * static_cast<std::size_t>(bottom - top));
  kept.rows_.resize(static_cast<std::size_t>(bottom - top));
  for (int32_t y = top; y < bottom; ++y) {
    const Pixel* p = a.Row(y) + left;
    const uint8_t* c = copied.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + left;
    Pixel* out = kept.pixels_.data() + static_cast<std::ptrdiff_t>(y - top) * boxWidth;
    std::memcpy(out, p, static_cast<std::size_t>(boxWidth) * sizeof(Pixel));
    Row& row = kept.rows_[static_cast<std::size_t>(y - top)];
    row.first = boxWidth;
    row.end = 0;
    bool gaps = false;
    for (int32_t x = 0; x < boxWidth; ++x) {
      if (c[x] == 0) continue;
      if (row.first < boxWidth && x > row.end) gaps = true;
      row.first = std::min(row.first, x);
      row.end = x + 1;
    }
    if (!gaps) continue;
    row.mask = static_cast<int64_t>(kept.masks_.size());
    for (int32_t x = row.first; x < row.end; ++x) kept.masks_.push_back(c[x] != 0 ? ~Pixel{0} : Pixel{0});
  }
  return kept;
}

bool KeptPicture::DrawAt(platform::Surface& target, int64_t x, int64_t y, const Text& text) const {
  if (!usable_) return false;
  if (target.IsRecording() && !target.IsLost() && !target.IsEmpty()) {
    if (x + area_.Left < 0 || y + area_.Top < 0 || x + area_.Right > target.Width() ||
        y + area_.Bottom > target.Height()) {
      return false;
    }
    const auto ox = static_cast<int32_t>(x), oy = static_cast<int32_t>(y);
    const Rect at{ox + area_.Left, oy + area_.Top, ox + area_.Right, oy + area_.Bottom};
    const uint64_t key =
        platform::MixKey(platform::MixKey(serial_, static_cast<uint64_t>(x)), static_cast<uint64_t>(y));
    // Pictures are dropped only after the recording is settled (see KeptPictures).
    if (target.Defer(at, key, [this, &target, x, y, text](const Rect& clip) { DrawIn(target, x, y, text, clip); })) {
      return true;
    }
  }
  return DrawIn(target, x, y, text, target.Bounds());
}

bool KeptPicture::DrawIn(platform::Surface& target, int64_t x, int64_t y, const Text& text, const Rect& clip) const {
  platform::LockedPixels t;
  if (target.Lock(t) != platform::DrawResult::Ok) return false;
  if (x + area_.Left < 0 || y + area_.Top < 0 || x + area_.Right > t.Width || y + area_.Bottom > t.Height) {
    return false;
  }
  // The text the copies do not hold first: a clip that reaches over a
  // copied pixel is overwritten by the copy after it.
  const auto ox = static_cast<int32_t>(x), oy = static_cast<int32_t>(y);
  for (const Redrawn& r : redrawn_) {
    for (const Rect& c : r.clips) {
      const Rect part{std::max(ox + c.Left, clip.Left), std::max(oy + c.Top, clip.Top),
                      std::min(ox + c.Right, clip.Right), std::min(oy + c.Bottom, clip.Bottom)};
      if (part.IsEmpty()) continue;
      text(target, ox + r.line.x, oy + r.line.y, r.line.text, part);
    }
  }
  const int32_t width = box_.Width();
  const int64_t left = x + box_.Left;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    const int64_t ty = y + box_.Top + static_cast<int64_t>(r);
    if (ty < clip.Top || ty >= clip.Bottom) continue;
    // The row's changed columns inside the clip.
    const int64_t first = std::max<int64_t>(row.first, int64_t{clip.Left} - left);
    const int64_t end = std::min<int64_t>(row.end, int64_t{clip.Right} - left);
    if (first >= end) continue;
    Pixel* d = t.Row(static_cast<int32_t>(ty)) + left + first;
    const Pixel* s = pixels_.data() + static_cast<std::ptrdiff_t>(r) * width + first;
    const auto count = static_cast<std::size_t>(end - first);
    if (row.mask < 0) {
      std::memcpy(d, s, count * sizeof(Pixel));
      continue;
    }
    const Pixel* m = masks_.data() + row.mask + (first - row.first);
    for (std::size_t i = 0; i < count; ++i) d[i] = (s[i] & m[i]) | (d[i] & ~m[i]);
  }
  return true;
}

std::size_t KeptPicture::Bytes() const {
  std::size_t bytes = sizeof(KeptPicture) + rows_.capacity() * sizeof(Row) +
                      (pixels_.capacity() + masks_.capacity()) * sizeof(Pixel) + redrawn_.capacity() * sizeof(Redrawn);
  for (const Redrawn& r : redrawn_) bytes += r.line.text.capacity() + r.clips.capacity() * sizeof(Rect);
  return bytes;
}

void KeptPictures::BeginPass(std::vector<Pixel> stamp) {
  ++pass_;
  if (stamp != stamp_) {
    if (!pictures_.empty()) Clear();
    stamp_ = std::move(stamp);
  }
  while (!recent_.empty() && pass_ - OldestPass() > kIdlePasses) DropOldest();
}

uint64_t KeptPictures::OldestPass() const { return pictures_.find(*recent_.back())->second.pass; }

void KeptPictures::DropOldest() {
  // A drawing held back by a recording may still use it.
  platform::SettleRecording();
  auto oldest = pictures_.find(*recent_.back());
  bytes_ -= oldest->second.cost;
  pictures_.erase(oldest);
  recent_.pop_back();
}

void KeptPictures::Clear() {
  platform::SettleRecording();
  pictures_.clear();
  recent_.clear();
  bytes_ = 0;
}

const KeptPicture* KeptPictures::Get(std::string_view text, const std::function<KeptPicture()>& make) {
  if (auto it = pictures_.find(text); it != pictures_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second.recent);
    it->second.pass = pass_;
    return it->second.picture.Usable() ? &it->second.picture : nullptr;
  }
  std::string key(text);
  KeptPicture made = make();
  // The entry, its text and the table's node as well as the pixels.
  const std::size_t cost = made.Bytes() + sizeof(Entry) + key.capacity() + 64;
  if (cost > kMaxBytes) return nullptr;
  while (bytes_ + cost > kMaxBytes) {
    if (OldestPass() == pass_) return nullptr;  // all in use this pass
    DropOldest();
  }
  auto& [stored, entry] = *pictures_.emplace(std::move(key), Entry{std::move(made), pass_, cost, {}}).first;
  recent_.push_front(&stored);
  entry.recent = recent_.begin();
  bytes_ += cost;
  return entry.picture.Usable() ? &entry.picture : nullptr;
}
