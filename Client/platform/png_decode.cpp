// PNG pictures through libpng's progressive reader, straight into our
// surface. The reader is given the file piece by piece and stops as soon as
// the picture's last row is complete: image data past that point (however
// much it would inflate to) is never inflated. Only the chunks a picture
// needs are read (header, palette, transparency, image data); texts,
// profiles and every other chunk are skipped unread, whatever they claim.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "platform/image_decode.h"

namespace platform {

namespace {

// Where the rows of each pass of an interlaced picture lie.
constexpr int kPassStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kPassStartY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kPassStepY[7] = {8, 8, 8, 4, 4, 2, 2};

struct PngState {
  LockedPixels pixels;
  int32_t width = 0;
  int32_t height = 0;
  bool interlaced = false;
  bool alpha = false;        // rows come with an alpha channel to apply
  int64_t rowsExpected = 0;  // rows the reader gives (those of every pass)
  int64_t rowsGiven = 0;
  bool done = false;
  std::string error;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  if (state != nullptr && state->error.empty()) state->error = message != nullptr ? message : "unknown error";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Transparency: a transparent grey or colour value is a colour key, so its
// pixels keep their own colour; an alpha channel, and a palette's
// transparency table of any kind, are drawn over black (a clear palette
// entry gives black pixels, an opaque one its colour). The reader gives
// rows in our own pixel layout (blue, green, red, then a zero byte or the
// alpha: our pixel's bytes in memory, as the JPEG decoder gives them too),
// so a row without alpha is copied as it is.
void OnPngInfo(png_structp png, png_infop info) {
  auto* state = static_cast<PngState*>(png_get_progressive_ptr(png));
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (static_cast<int64_t>(width) != state->width || static_cast<int64_t>(height) != state->height) {
    png_error(png, "the picture's size differs from its header");
  }
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // A zero byte after the colour of rows that come without alpha.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  // The rows of an interlaced picture come pass by pass as they are in the
  // file, each pixel once, and go straight to their places (the reader's
  // own interlace handling would widen every row of every pass to the full
  // width first).
  state->interlaced = interlace != PNG_INTERLACE_NONE;
  state->rowsExpected = state->height;
  if (state->interlaced) {
    state->rowsExpected = 0;
    for (int pass = 0; pass < 7; ++pass) {
      if (state->width > kPassStartX[pass] && state->height > kPassStartY[pass]) {
        state->rowsExpected += (state->height - kPassStartY[pass] + kPassStepY[pass] - 1) / kPassStepY[pass];
      }
    }
  }
  png_read_update_info(png, info);
  // Whether the rows carry alpha is the reader's to say: expanding a palette
  // expands its transparency table too, whatever it holds.
  state->alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  if (png_get_rowbytes(png, info) != static_cast<size_t>(state->width) * 4) png_error(png, "unexpected row layout");
}

// One row (of one pass) into its place.
void OnPngRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int pass) {
  auto* state = static_cast<PngState*>(png_get_progressive_ptr(png));
  if (row == nullptr) return;
  // The picture is whole after the last row of the last pass.
  if (++state->rowsGiven == state->rowsExpected) state->done = true;
  int64_t y = rowNumber, x = 0, step = 1;
  if (state->interlaced) {
    if (pass < 0 || pass > 6) return;
    y = kPassStartY[pass] + int64_t{rowNumber} * kPassStepY[pass];
    x = kPassStartX[pass];
    step = kPassStepX[pass];
  }
  if (y >= state->height) return;
  Pixel* out = state->pixels.Row(static_cast<int32_t>(y));
  if (!state->interlaced && !state->alpha) {
    std::memcpy(out, row, static_cast<size_t>(state->width) * sizeof(Pixel));
    return;
  }
  for (const png_byte* p = row; x < state->width; x += step, p += 4) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    out[x] = state->alpha ? OverBlack(v) : v;
  }
}

// The end chunk: every row has been read.
void OnPngEnd(png_structp png, png_infop) { static_cast<PngState*>(png_get_progressive_ptr(png))->done = true; }

}  // namespace

bool DecodePng(std::string_view bytes, const PictureHeader& header, Surface& picture, std::string& reason) {
  PngState state;
  state.width = static_cast<int32_t>(header.width);
  state.height = static_cast<int32_t>(header.height);
  try {
    picture.Create(state.width, state.height);
  } catch (const std::exception& e) {
    reason = std::string("cannot hold the picture: ") + e.what();
    return false;
  }
  picture.Lock(state.pixels);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    reason = "cannot start the PNG decoder";
    return false;
  }
  // Volatile: read again after a jump back from the decoder.
  volatile size_t fed = 0;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    // A picture complete before the damage is whole.
    if (state.done) return true;
    reason = "damaged PNG picture: " + state.error;
    return false;
  }
  // Every chunk but the few a picture needs is skipped unread, and nothing
  // the reader keeps may grow past small limits.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_cache_max(png, 8);
  png_set_chunk_malloc_max(png, 1 << 20);
  png_set_user_limits(png, kMaxSurfaceSide, kMaxSurfaceSide);
  png_set_progressive_read_fn(png, &state, OnPngInfo, OnPngRow, OnPngEnd);
  // The file goes in chunk by chunk, as the header check found them: a
  // chunk the reader skips arrives whole (so it never gathers one piece by
  // piece), image data in pieces small enough that the reader never runs
  // far past the last row.
  constexpr size_t kPiece = 64 * 1024;
  const auto feed = [&](size_t from, size_t n) {
    png_process_data(png, info, reinterpret_cast<png_bytep>(const_cast<char*>(bytes.data() + from)), n);
    fed = from + n;
  };
  feed(0, 8);
  while (!state.done && bytes.size() - fed >= 12) {
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data() + fed);
    const size_t length = (size_t{head[0]} << 24) | (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | head[3];
    const size_t end = std::min(bytes.size(), fed + 12 + length);
    if (std::memcmp(head + 4, "IDAT", 4) != 0) {
      feed(fed, end - fed);
      continue;
    }
    while (!state.done && fed < end) feed(fed, std::min(kPiece, end - fed));
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!state.done) {
    reason = "damaged PNG picture: the image data ends before the picture";
    return false;
  }
  return true;
}

}  // namespace platform
