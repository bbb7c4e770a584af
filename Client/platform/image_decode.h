// Decoding a picture file into an SDL surface, shared by pictures and
// cursors (platform-internal).
#pragma once

#include <string>
#include <string_view>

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

}  // namespace platform
