// Decoding a picture file into an SDL surface, shared by pictures and
// cursors (platform-internal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image.h"

struct SDL_Surface;

namespace platform {

// Reads the file (at most kMaxPictureFileBytes), checks its header with
// ReadPictureHeader and only then decodes it with the decoder of its format.
// Throws ImageError("<action> ...") on any failure; the caller frees the
// surface.
SDL_Surface* DecodePictureFile(std::string_view path, std::string_view action);

// The first image of a GIF file whose blocks ReadPictureHeader accepted, as
// an 8-bit palette surface (colour key on the transparent entry). Null with
// the reason when the file is damaged.
SDL_Surface* DecodeGif(std::string_view bytes, std::string& reason);

// A PNG or JPEG file whose header ReadPictureHeader accepted, decoded into
// `picture` (created at the header's size). False with the reason when the
// file is damaged or asks for more than its bounds.
bool DecodePng(std::string_view bytes, const PictureHeader& header, Surface& picture, std::string& reason);
bool DecodeJpeg(std::string_view bytes, const PictureHeader& header, Surface& picture, std::string& reason);

// An ARGB colour drawn over black, without its alpha byte: how pictures
// with an alpha channel are shown.
inline Pixel OverBlack(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb & 0x00FFFFFFu;
  const uint32_t r = (((argb >> 16) & 0xFF) * a + 127) / 255;
  const uint32_t g = (((argb >> 8) & 0xFF) * a + 127) / 255;
  const uint32_t b = ((argb & 0xFF) * a + 127) / 255;
  return (r << 16) | (g << 8) | b;
}

// The most scans a progressive JPEG may have. Common encoders write 10 or
// so; each scan goes over the whole picture.
inline constexpr int kMaxJpegScans = 100;

// What the scans of a JPEG may make its decoder do, in steps. A scan
// decodes the coefficients of its band (all 64 in a sequential picture) in
// every block of its components, each a step, whatever its data holds: a
// scan of a few bytes may go over a whole picture. Arithmetic-coded data
// may besides make the decoder take up to 200 steps for each of its bytes
// (coefficients of many magnitude bits, each bit nearly free). The common
// encoders' progressive scans take 3 steps a coefficient or less, so the
// largest progressive pictures that may be held (CMYK ones of 29 million
// pixels at most, 350 million steps) still load, and a picture whose scans
// go over it many more times is refused before it is decoded; a smaller
// picture may have more scans. A step cost the decoder 3 ns at most where
// it was measured (bench/pictures), so the steps allowed take about 1 s.
inline constexpr int64_t kMaxJpegScanSteps = 400'000'000;
inline constexpr int64_t kJpegArithmeticByteSteps = 200;

// The coefficients a scan decodes in each of its blocks.
inline int64_t JpegScanBand(bool progressive, int first, int last) {
  if (!progressive) return 64;
  if (last > 63) last = 63;
  return last >= first ? last - first + 1 : 0;
}

// What the JPEG library may take for its whole-picture buffers.
int64_t JpegBufferBytes(const PictureHeader& header);

}  // namespace platform
