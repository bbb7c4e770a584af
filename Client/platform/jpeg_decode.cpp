// JPEG pictures through libjpeg, straight into our surface row by row. The
// library is bounded before it sees the data: the memory it may take for
// the whole-picture buffers of a progressive file, and what its scans may
// make it do (each scan goes over its band of the whole picture, so a file
// of many scans of a few bytes each would cost seconds to minutes). The
// header check has counted the scans already; the library's progress
// monitor counts them again as the library reads them, as its own guidance
// for untrusted files advises.
// The library's header needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "platform/image_decode.h"

namespace platform {

namespace {

struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
  std::string message;
};

struct JpegProgress {
  jpeg_progress_mgr base;
  int maxScans = 0;
  int scansCounted = 0;
  int64_t steps = 0;  // see kMaxJpegScanSteps
  bool tooManyScans = false;
  bool tooCostly = false;
};

void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  if (errors->message.empty()) errors->message = text;
  std::longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Called before each piece of input the library takes in: a scan whose
// header it has just read is counted before any of its data is decoded.
void OnJpegProgress(j_common_ptr info) {
  auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number != progress->scansCounted) {
    progress->scansCounted = decompress->input_scan_number;
    const int64_t band = JpegScanBand(decompress->progressive_mode != 0, decompress->Ss, decompress->Se);
    for (int c = 0; c < decompress->comps_in_scan; ++c) {
      const jpeg_component_info* component = decompress->cur_comp_info[c];
      progress->steps += int64_t{component->width_in_blocks} * component->height_in_blocks * band;
    }
  }
  progress->tooManyScans = decompress->input_scan_number > progress->maxScans;
  progress->tooCostly = progress->steps > kMaxJpegScanSteps;
  if (progress->tooManyScans || progress->tooCostly) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::longjmp(errors->jump, 1);
  }
}

// What one decode holds, released on every way out (the jumps back from the
// library included: nothing with a destructor lives between setjmp and the
// library calls).
struct JpegDecoder {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  JpegProgress progress{};
  std::vector<JSAMPLE> cmykRow;
  LockedPixels pixels;
  bool created = false;
  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

}  // namespace

namespace {

// The decoding itself, called once the jump back from the library is set:
// nothing here needs a destructor (what does lives in `d`).
bool ReadJpeg(JpegDecoder& d, std::string_view bytes, const PictureHeader& header, Surface& picture,
              std::string& reason) {
  jpeg_create_decompress(&d.info);
  d.created = true;
  d.progress.base.progress_monitor = OnJpegProgress;
  d.progress.maxScans = kMaxJpegScans;
  d.info.progress = &d.progress.base;
  // The whole-picture buffers of a progressive file may take what the
  // header check allowed for them, and no more: past it the library stops
  // with an error rather than spilling to temporary files.
  d.info.mem->max_memory_to_use = static_cast<long>(JpegBufferBytes(header));
  jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.info, TRUE);
  if (static_cast<int64_t>(d.info.image_width) != header.width ||
      static_cast<int64_t>(d.info.image_height) != header.height) {
    reason = "damaged JPEG picture: its size differs from its frame header";
    return false;
  }
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  d.info.scale_num = 1;
  d.info.scale_denom = 1;
  jpeg_start_decompress(&d.info);
  if (static_cast<int64_t>(d.info.output_width) != header.width ||
      static_cast<int64_t>(d.info.output_height) != header.height || d.info.output_components != 4) {
    reason = "damaged JPEG picture: unexpected output";
    return false;
  }
  try {
    picture.Create(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height));
    if (cmyk) d.cmykRow.resize(static_cast<size_t>(header.width) * 4);
  } catch (const std::exception& e) {
    reason = std::string("cannot hold the picture: ") + e.what();
    return false;
  }
  picture.Lock(d.pixels);
  while (d.info.output_scanline < d.info.output_height) {
    const int32_t y = static_cast<int32_t>(d.info.output_scanline);
    Pixel* out = d.pixels.Row(y);
    JSAMPROW row = cmyk ? d.cmykRow.data() : reinterpret_cast<JSAMPROW>(out);
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) break;
    if (cmyk) {
      // Inverted CMYK, as the desktop's picture editors write it.
      for (int32_t x = 0; x < d.pixels.Width; ++x) {
        const JSAMPLE* p = d.cmykRow.data() + static_cast<size_t>(x) * 4;
        const uint32_t k = p[3];
        out[x] = ((p[0] * k / 255) << 16) | ((p[1] * k / 255) << 8) | (p[2] * k / 255);
      }
    } else {
      for (int32_t x = 0; x < d.pixels.Width; ++x) out[x] &= 0x00FFFFFFu;
    }
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

bool DecodeJpeg(std::string_view bytes, const PictureHeader& header, Surface& picture, std::string& reason) {
  JpegDecoder d;
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = OnJpegError;
  d.errors.base.emit_message = OnJpegMessage;
  if (setjmp(d.errors.jump) != 0) {
    if (d.progress.tooManyScans) {
      reason = "JPEG picture with more scans than a picture needs (over " + std::to_string(d.progress.maxScans) + ")";
    } else if (d.progress.tooCostly) {
      reason = "JPEG picture too costly to decode: its scans would take over " +
               std::to_string(d.progress.steps / 1000000) + " million decoding steps, more than the " +
               std::to_string(kMaxJpegScanSteps / 1000000) + " million a picture may take";
    } else {
      reason = "damaged JPEG picture: " + d.errors.message;
    }
    return false;
  }
  return ReadJpeg(d, bytes, header, picture, reason);
}

}  // namespace platform
