// JPEG files written by the JPEG library's own encoder, for tests and
// benchmarks that need kinds the image library's encoder does not make
// (progressive, arithmetic-coded, CMYK, 4:4:4, restart markers) or a file
// made from chosen coefficients. Header only; the test links libjpeg.
#pragma once

// The JPEG library's header needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct JpegKind {
  int components = 3;        // 1 grey, 3 colour, 4 CMYK
  bool progressive = false;  // the library's standard scans, as cjpeg -progressive writes them
  bool arithmetic = false;
  bool fullChroma = false;  // every component at full resolution (4:4:4 colour rather than 4:2:0)
  bool optimize = false;    // Huffman tables made for the picture
  int restartRows = 0;      // a restart marker every so many rows of blocks
  int quality = 90;
};

// A width x height file of `kind`, written by the library into memory from
// its defaults: `write` starts the compression and hands the library the
// picture (its rows or its coefficients); the file ends after it, so what
// `write` gave the library must outlive the call.
inline std::string WriteJpeg(uint32_t width, uint32_t height, const JpegKind& kind,
                             const std::function<void(jpeg_compress_struct&)>& write) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = kind.components;
  info.in_color_space = kind.components == 1 ? JCS_GRAYSCALE : kind.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kind.quality, TRUE);
  if (kind.fullChroma) {
    for (int c = 0; c < kind.components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  }
  if (kind.progressive) jpeg_simple_progression(&info);
  info.arith_code = kind.arithmetic ? TRUE : FALSE;
  info.optimize_coding = kind.optimize ? TRUE : FALSE;
  info.restart_in_rows = kind.restartRows;
  write(info);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string file(reinterpret_cast<char*>(memory), size);
  std::free(memory);
  return file;
}

// A picture of `kind` from its rows: `fillRow(y, samples)` gives row y, its
// width x components samples.
inline std::string EncodeJpeg(uint32_t width, uint32_t height, const JpegKind& kind,
                              const std::function<void(uint32_t y, JSAMPLE* samples)>& fillRow) {
  return WriteJpeg(width, height, kind, [&](jpeg_compress_struct& info) {
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> samples(size_t{width} * static_cast<size_t>(kind.components));
    while (info.next_scanline < height) {
      fillRow(info.next_scanline, samples.data());
      JSAMPROW rows[1] = {samples.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
  });
}

}  // namespace testsupport
