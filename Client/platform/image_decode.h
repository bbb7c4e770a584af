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

// What the JPEG library may take for its whole-picture buffers.
int64_t JpegBufferBytes(const PictureHeader& header);

}  // namespace platform
