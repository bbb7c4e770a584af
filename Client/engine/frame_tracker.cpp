#include "engine/frame_tracker.h"

#include <algorithm>
#include <utility>

using platform::Rect;

FrameTracker::~FrameTracker() {
  if (recording_ && target_ != nullptr) target_->StopRecording();
}

namespace {
// Above this share of changed cells in the last frame, the draws of the
// next are not held back: nearly everything would be drawn again anyway.
constexpr double kHoldBackBelow = 0.5;
// While the picture keeps changing, frames are drawn as they come, without
// noting anything, but for a pair of noted frames after this many: the
// second tells whether the picture has come to rest.
constexpr int32_t kPlainFrames = 7;
}  // namespace

void FrameTracker::Begin(platform::Surface& target, int32_t gridX, int32_t gridY, uint64_t camera) {
  if (recording_) Settle();
  draws_.clear();
  Layers.clear();
  gridX = ((gridX % 32) + 32) % 32;
  gridY = ((gridY % 32) + 32) % 32;
  // The surface holds the last frame's pixels only if nothing drew on it
  // since, and the cells lie where they lay.
  known_ = known_ && target_ == &target && target.ContentVersion() == version_ && target.Width() == width_ &&
           target.Height() == height_ && gridX == gridX_ && gridY == gridY_ && camera == camera_;
  HoldsBack = known_ && (always_ || changedShare_ < kHoldBackBelow);
  camera_ = camera;
  target_ = &target;
  width_ = target.Width();
  height_ = target.Height();
  gridX_ = gridX;
  gridY_ = gridY;
  const int32_t columns = width_ > 0 ? CellColumn(width_ - 1) + 1 : 0;
  const int32_t rows = height_ > 0 ? CellRow(height_ - 1) + 1 : 0;
  if (columns != columns_ || rows != rows_) known_ = false;
  HoldsBack = HoldsBack && known_;
  const bool note = !HoldsBack && (always_ || (known_ && probing_) || plainRun_ >= kPlainFrames);
  probing_ = note && !known_;
  if (!HoldsBack && !note) {
    ++plainRun_;
    known_ = false;
    return;
  }
  plainRun_ = 0;
  columns_ = columns;
  rows_ = rows;
  const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  frameKeys_.assign(cells, 0);
  touched_.assign(cells, 0);
  covered_.assign(cells, 0);
  spans_.clear();
  recording_ = true;
  target.StartRecording(this);
}

// Each cell's key, and whether its first draw covers it, as the draws come.
void FrameTracker::Add(platform::RecordedDraw draw) {
  Span s{0, -1, 0, -1};
  if (!draw.Area.IsEmpty()) {
    const Rect& a = draw.Area;
    s = Span{CellColumn(a.Left), CellColumn(a.Right - 1), CellRow(a.Top), CellRow(a.Bottom - 1)};
    for (int32_t r = s.r0; r <= s.r1; ++r) {
      const std::size_t row = static_cast<std::size_t>(r) * columns_;
      for (int32_t c = s.c0; c <= s.c1; ++c) {
        const std::size_t i = row + c;
        if (touched_[i] == 0) {
          touched_[i] = 1;
          covered_[i] = draw.Opaque && a.Left <= std::max(c * 32 - 32 + gridX_, 0) &&
                        a.Top <= std::max(r * 32 - 32 + gridY_, 0) && a.Right >= std::min(c * 32 + gridX_, width_) &&
                        a.Bottom >= std::min(r * 32 + gridY_, height_);
        }
        frameKeys_[i] = platform::MixKey(frameKeys_[i], draw.Key);
      }
    }
  }
  // Noted draws are drawn already; held ones wait for End.
  if (!HoldsBack) return;
  spans_.push_back(s);
  draws_.push_back(std::move(draw));
}

void FrameTracker::Settle() {
  if (!recording_) return;
  recording_ = false;
  known_ = false;
  target_->StopRecording();
  std::vector<platform::RecordedDraw> draws;
  draws.swap(draws_);
  // Noted draws were drawn already.
  if (HoldsBack) {
    for (const platform::RecordedDraw& d : draws) {
      if (!d.Area.IsEmpty()) target_->DrawRecorded(d, *this, d.Area);
    }
  }
  Layers.clear();
}

void FrameTracker::Restart() { plainRun_ = kPlainFrames; }

void FrameTracker::Forget() {
  if (recording_) Settle();
  known_ = false;
  plainRun_ = kPlainFrames;
}

bool FrameTracker::End(std::vector<Rect>& changed) {
  changed.clear();
  if (!recording_) {
    known_ = false;
    return false;
  }
  recording_ = false;
  target_->StopRecording();

  const bool wasKnown = known_;
  const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  if (!wasKnown || keys_.size() != cells) keys_.assign(cells, 0);

  dirty_.assign(cells, 0);
  for (std::size_t i = 0; i < cells; ++i) {
    dirty_[i] = !wasKnown || covered_[i] == 0 || frameKeys_[i] != keys_[i];
  }
  // A draw that can only be drawn whole makes every cell it touches drawn
  // again; the others are drawn cut to the cells drawn again. Noted draws
  // were all drawn already: a cell drawn with the same draws as last frame
  // has the same pixels.
  for (bool grew = HoldsBack; grew;) {
    grew = false;
    for (std::size_t k = 0; k < draws_.size(); ++k) {
      if (draws_[k].Clippable) continue;
      const Span& s = spans_[k];
      bool any = false, all = true;
      for (int32_t r = s.r0; r <= s.r1; ++r) {
        for (int32_t c = s.c0; c <= s.c1; ++c) {
          const bool d = dirty_[static_cast<std::size_t>(r) * columns_ + c] != 0;
          any = any || d;
          all = all && d;
        }
      }
      if (!any || all) continue;
      for (int32_t r = s.r0; r <= s.r1; ++r) {
        for (int32_t c = s.c0; c <= s.c1; ++c) dirty_[static_cast<std::size_t>(r) * columns_ + c] = 1;
      }
      grew = true;
    }
  }

  if (HoldsBack) {
    // Each row's runs of cells drawn again, as pixel rectangles.
    runs_.clear();
    runStart_.assign(static_cast<std::size_t>(rows_) + 1, 0);
    for (int32_t r = 0; r < rows_; ++r) {
      runStart_[r] = static_cast<uint32_t>(runs_.size());
      for (int32_t c = 0; c < columns_;) {
        if (dirty_[static_cast<std::size_t>(r) * columns_ + c] == 0) {
          ++c;
          continue;
        }
        const int32_t first = c;
        while (c < columns_ && dirty_[static_cast<std::size_t>(r) * columns_ + c] != 0) ++c;
        runs_.push_back(Run{first, c - 1, CellRect(first, r, c - 1)});
      }
    }
    runStart_[rows_] = static_cast<uint32_t>(runs_.size());
    for (std::size_t k = 0; k < draws_.size(); ++k) {
      const Span& s = spans_[k];
      const platform::RecordedDraw& d = draws_[k];
      if (s.c1 < s.c0) continue;
      if (!d.Clippable) {
        if (dirty_[static_cast<std::size_t>(s.r0) * columns_ + s.c0] != 0) target_->DrawRecorded(d, *this, d.Area);
        continue;
      }
      for (int32_t r = s.r0; r <= s.r1; ++r) {
        for (uint32_t n = runStart_[r]; n < runStart_[r + 1]; ++n) {
          const Run& run = runs_[n];
          if (run.c1 < s.c0 || run.c0 > s.c1) continue;
          target_->DrawRecorded(d, *this, run.area);
        }
      }
    }
  }
  draws_.clear();
  Layers.clear();

  // The rows of cells drawn again, each from its first to its last.
  std::size_t drawnOn = 0, changedCells = 0;
  for (int32_t r = 0; r < rows_; ++r) {
    int32_t first = -1, last = -1;
    for (int32_t c = 0; c < columns_; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * columns_ + c;
      drawnOn += touched_[i];
      if (dirty_[i] == 0 || touched_[i] == 0) continue;
      ++changedCells;
      if (first < 0) first = c;
      last = c;
    }
    if (first < 0) continue;
    const Rect band = CellRect(first, r, last);
    if (!band.IsEmpty()) changed.push_back(band);
  }

  changedShare_ = drawnOn == 0 ? 0.0 : static_cast<double>(changedCells) / static_cast<double>(drawnOn);
  keys_.swap(frameKeys_);
  version_ = target_->ContentVersion();
  known_ = true;
  return wasKnown;
}
