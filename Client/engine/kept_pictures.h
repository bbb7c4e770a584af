// Drawings kept between frames as the pixels they leave: a speech bubble is
// drawn the same way for four seconds, frame after frame, and most of its
// cost is text blended over a frame that never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/surface.h"

// A drawing made of copies (which never read what they cover) and then
// lines of text blended over them, in order, worked out once. Where the
// copies leave a pixel, the drawing leaves the same pixel whatever lay under
// it, and that pixel is kept. Text that falls where no copy left a pixel
// (past the copies' sides, over a hole of a keyed cell) depends on what
// lies under it: it is drawn again each time, clipped to the few
// rectangles that hold such pixels.
class KeptPicture {
 public:
  // `copies` draws the copies onto the surface it is given with its own
  // origin at (dx, dy); `text` draws one line at (x, y) changing only the
  // pixels inside `clip`. `texts` are the lines in order, placed from the
  // origin. Everything the drawing may change lies in `area` (from the
  // origin). Nothing larger than kMaxPixels is kept.
  struct Line {
    int32_t x = 0, y = 0;
    std::string text;
  };
  using Copies = std::function<void(platform::Surface& canvas, int32_t dx, int32_t dy)>;
  using Text = std::function<void(platform::Surface& canvas, int32_t x, int32_t y, std::string_view text,
                                  const platform::Rect& clip)>;
  static constexpr int64_t kMaxPixels = int64_t{1} << 18;
  static KeptPicture Make(const platform::Rect& area, const Copies& copies, std::vector<Line> texts, const Text& text);

  bool Usable() const { return usable_; }
  // The drawing made with its origin at (x, y) of `target`, `text` drawing
  // the lines as at Make: only when its whole area lies inside the target
  // (then no copy or text of the drawing would have been cut or refused).
  // False: nothing drawn.
  bool DrawAt(platform::Surface& target, int64_t x, int64_t y, const Text& text) const;
  // Memory held.
  std::size_t Bytes() const;

 private:
  // DrawAt changing only the pixels inside `clip`.
  bool DrawIn(platform::Surface& target, int64_t x, int64_t y, const Text& text, const platform::Rect& clip) const;
  bool usable_ = false;
  uint64_t serial_ = 0;  // never the same for two pictures made
  platform::Rect area_;  // what the drawing may change
  platform::Rect box_;   // what the copies change (inside area_)
  // Per row of box_: its first changed column and one past its last, both
  // relative to box_.Left, and where its mask starts in masks_ (-1: every
  // pixel between is changed).
  struct Row {
    int32_t first = 0, end = 0;
    int64_t mask = -1;
  };
  std::vector<Row> rows_;
  std::vector<platform::Pixel> pixels_;  // box_ row by row: the copies with the text over them
  std::vector<platform::Pixel> masks_;   // all ones where a pixel is changed
  // The lines drawn again, each clipped to each of its rectangles.
  struct Redrawn {
    Line line;
    std::vector<platform::Rect> clips;
  };
  std::vector<Redrawn> redrawn_;
};

// Kept pictures by text, for the drawings of one kind (the speech bubbles):
// at most kMaxBytes in all. When full, the picture drawn longest ago goes,
// but never one drawn in the current pass, so a pass with more different
// pictures than fit draws the others as they are instead of making and
// throwing away pictures every frame. A picture is dropped only after a
// recording that may hold a drawing of it is settled
// (platform::SettleRecording).
class KeptPictures {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

  // Pictures not drawn for this many passes (some ten seconds of frames;
  // a bubble shows for four) are given back.
  static constexpr uint64_t kIdlePasses = 300;

  // Starts a pass (a frame's bubbles). `stamp` sums up everything the
  // pictures were drawn from besides their text (the sheet's cells, its
  // colour key, the font): when it differs from the last pass's, every
  // picture is forgotten.
  void BeginPass(std::vector<platform::Pixel> stamp);
  // The picture of `text`, made by `make` when there is none; nullptr when
  // it cannot be kept (then it is drawn as it is).
  const KeptPicture* Get(std::string_view text, const std::function<KeptPicture()>& make);
  void Clear();
  std::size_t Count() const { return pictures_.size(); }
  std::size_t Bytes() const { return bytes_; }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Entry {
    KeptPicture picture;
    uint64_t pass = 0;     // the last pass that drew it
    std::size_t cost = 0;  // what it counts against kMaxBytes
    std::list<const std::string*>::iterator recent;
  };
  // The last pass that drew the picture drawn longest ago; forgetting it.
  // Only while some picture is kept.
  uint64_t OldestPass() const;
  void DropOldest();
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> pictures_;
  std::list<const std::string*> recent_;  // last drawn first
  std::vector<platform::Pixel> stamp_;
  uint64_t pass_ = 0;
  std::size_t bytes_ = 0;
};
