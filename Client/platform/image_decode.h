// Decoding a picture file into an SDL surface, shared by pictures and
// cursors (platform-internal).
#pragma once

#include <string_view>

struct SDL_Surface;

namespace platform {

// Reads the file (at most kMaxPictureFileBytes), checks its header with
// ReadPictureHeader and only then decodes it with the decoder of its format.
// Throws ImageError("<action> ...") on any failure; the caller frees the
// surface.
SDL_Surface* DecodePictureFile(std::string_view path, std::string_view action);

}  // namespace platform
