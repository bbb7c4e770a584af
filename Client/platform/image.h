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

// What decoding one picture may make the client hold: the file, the
// decoder's own buffers and the surface, 336 MiB, so that the client with
// any one picture stays well under 512 MB. Each format may use what it
// needs up to this bound (DecodeBytesPerPixel), so a decoder that needs more
// for each pixel has a lower pixel ceiling. The largest sheet the client
// lays out, the large sprites at the longest side a surface may have
// (2160 x 32768, 270 MiB as a surface), fits with a file as large as a
// picture file may be (64 MiB); the spells (1023 wide) and the big NPC
// sprites (768 wide) come next.
inline constexpr int64_t kMaxPictureDecodeBytes = int64_t{336} << 20;

enum class PictureFormat { Png, Gif, Jpeg, Bmp, Icon, Cursor };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  int64_t width = 0;  // the largest size the file asks the decoder for
  int64_t height = 0;
  bool progressive = false;  // JPEG: every coefficient is kept until the end
  int components = 0;        // JPEG: colour components of the frame
};

// What decoding costs for each pixel in this format, the surface included:
// 4 bytes for PNG and baseline JPEG (decoded row by row into the surface),
// 5 for GIF (an index picture, then the surface), 8 for BMP, icons and
// cursors (a decoded picture, then the surface), and for a progressive JPEG
// 4 more than that of its coefficients (2 bytes a component).
int64_t DecodeBytesPerPixel(const PictureHeader& header);

// Reads a picture file's format and size from its bytes, without decoding
// anything. False (with the reason) for a file that is none of the formats,
// is cut short or damaged in its structure, or asks for a picture larger
// than a surface may be or whose decoding, with the file, would hold more
// than kMaxPictureDecodeBytes. A PNG must be whole: every chunk inside the file,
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
