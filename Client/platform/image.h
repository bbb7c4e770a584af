// Picture files: GIF, JPEG, PNG and BMP loaded into surfaces, and surfaces
// saved as BMP (screenshots) or PNG.
//
// Paths are the client's: Windows-1252, '\' or '/' separated, relative to the
// program folder or absolute, with each component matched without regard
// to case (see paths.h).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/surface.h"

namespace platform {

// A picture that could not be loaded or saved. what() is a complete message
// ("cannot load picture <path>: <reason>"); Path() is the path as given.
class ImageError : public std::runtime_error {
 public:
  ImageError(std::string_view action, std::string_view path, std::string_view reason);
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// Picture files are read whole into memory, up to this size; a larger file
// is refused without being read.
inline constexpr int64_t kMaxPictureFileBytes = int64_t{64} << 20;

// The most pixels one picture may have (and, for a GIF, all its images
// together): 16 Mi pixels, 64 MiB as a surface. The largest sheets the
// client addresses fit: a tile sheet 448 pixels wide up to the longest side
// a surface may have (14.7 Mi pixels), the sprite sheet of every sprite
// number (384 x 16384). What decoding may hold at once stays well below
// 512 MB: the file (64 MiB at most) and about 16 bytes a pixel for the
// costliest decoder (a progressive four-channel JPEG keeps every
// coefficient, then its output row by row into the surface), 320 MiB in all.
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 24;

enum class PictureFormat { Png, Gif, Jpeg, Bmp, Icon, Cursor };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  int64_t width = 0;   // the largest size the file asks the decoder for
  int64_t height = 0;
};

// Reads a picture file's format and size from its bytes, without decoding
// anything. False (with the reason) for a file that is none of the formats,
// is cut short or damaged in its structure, or asks for a picture larger
// than a surface may be. A PNG must be whole: every chunk inside the file,
// up to its end chunk.
bool ReadPictureHeader(std::string_view bytes, PictureHeader& header, std::string& reason);

// Loads a picture; its size is the surface's size. Transparent parts of a
// picture with an alpha channel come out as if drawn over black; the
// transparent palette entry of a GIF keeps its colour. The surface has no
// colour key. Throws ImageError when the file is missing, unreadable,
// larger than kMaxPictureFileBytes, damaged, not a picture, or larger than
// a surface may be (checked from the header, before decoding).
Surface LoadPicture(std::string_view path);
// The same without an exception: nothing on failure, with the message in
// `error` when given.
std::optional<Surface> TryLoadPicture(std::string_view path, std::string* error = nullptr);

// Save the whole surface (24-bit BMP / PNG). Throws ImageError on failure
// (a lost or empty surface, a folder that cannot be written).
void SavePictureBmp(const Surface& surface, std::string_view path);
void SavePicturePng(const Surface& surface, std::string_view path);

}  // namespace platform
