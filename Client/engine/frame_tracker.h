// A frame drawn again only where it changed.
//
// While a frame is composed, the back buffer's drawing calls are recorded
// instead of drawn (platform::Surface::StartRecording). Each 32 x 32 cell
// of the back buffer, on the tile grid, gets a key of the calls that touch
// it, in their order. A cell whose first call sets every pixel of it
// (an opaque ground) and whose key is the last frame's already holds this
// frame's pixels. The other cells are drawn again with every call that
// touches them, in order, each call cut to those cells (a call that can
// only be drawn whole makes every cell it touches drawn again). Every cell
// thus ends with exactly the pixels of the whole frame composed over the
// last one: every call changes a pixel only from what lay there.
//
// When most of the last frame changed (or the camera moved, or nothing is
// known of the last frame), holding the draws back would only add work:
// frames are drawn as they come, and now and then two in a row are noted
// (drawn at once, their draws' keys kept) to see whether the picture has
// come to rest.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/surface.h"

class FrameTracker final : public platform::DrawRecorder {
 public:
  FrameTracker() = default;
  FrameTracker(const FrameTracker&) = delete;
  FrameTracker& operator=(const FrameTracker&) = delete;
  ~FrameTracker() override;

  // Starts recording the draws on `target`. Cells start at (gridX, gridY)
  // modulo 32 (where the tiles lie this frame); `camera` sums up where the
  // view stands (a frame after a move is drawn whole). A recording left
  // open by the last frame is settled first.
  void Begin(platform::Surface& target, int32_t gridX, int32_t gridY, uint64_t camera);
  // Ends the recording and draws what changed. True: the pixels outside
  // `changed` (one rectangle per row of cells holding a cell drawn again)
  // are the last frame's. False: nothing is known of what changed (no
  // recording, or it was settled; the first frame; the surface was touched
  // outside the frames).
  bool End(std::vector<platform::Rect>& changed);
  bool Recording() const { return recording_; }
  // True: the draws are held back whenever the last frame is known, however
  // much of it changed.
  void HoldBackAlways(bool always) { always_ = always; }
  // The next frame looks afresh whether the picture is at rest.
  void Restart();
  // The next frame is drawn whole.
  void Forget();

  void Add(platform::RecordedDraw draw) override;
  void Settle() override;

 private:
  struct Span {
    int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;  // cells touched, inclusive
  };
  int32_t CellColumn(int32_t x) const { return (x + 32 - gridX_) / 32; }
  int32_t CellRow(int32_t y) const { return (y + 32 - gridY_) / 32; }
  // The pixels of cells c0..c1 of row r, inside the surface.
  platform::Rect CellRect(int32_t c0, int32_t r, int32_t c1) const {
    return platform::Rect{std::max(c0 * 32 - 32 + gridX_, 0), std::max(r * 32 - 32 + gridY_, 0),
                          std::min(c1 * 32 + gridX_, width_), std::min(r * 32 + gridY_, height_)};
  }

  platform::Surface* target_ = nullptr;
  bool recording_ = false;
  std::vector<platform::RecordedDraw> draws_;

  // What the last frame left, when known.
  bool known_ = false;
  uint64_t version_ = 0, camera_ = 0;
  // Of the cells drawn on, the share the last frame drew again.
  double changedShare_ = 1.0;
  // Frames drawn as they came since the last noted or held one, and
  // whether the last frame noted its draws with nothing to compare them to.
  int32_t plainRun_ = 1 << 20;
  bool probing_ = false;
  bool always_ = false;
  int32_t width_ = 0, height_ = 0, gridX_ = 0, gridY_ = 0;
  int32_t columns_ = 0, rows_ = 0;
  std::vector<uint64_t> keys_;

  // Working room, kept between frames.
  std::vector<uint64_t> frameKeys_;
  std::vector<uint8_t> touched_, covered_, dirty_;
  std::vector<Span> spans_;
  // Runs of cells drawn again: those of row r are runs_[runStart_[r]] up
  // to runs_[runStart_[r + 1]].
  struct Run {
    int32_t c0 = 0, c1 = 0;
    platform::Rect area;
  };
  std::vector<Run> runs_;
  std::vector<uint32_t> runStart_;
};
