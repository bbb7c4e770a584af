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

// Loads a picture; its size is the surface's size. Transparent parts of a
// picture with an alpha channel come out as if drawn over black; the
// transparent palette entry of a GIF keeps its colour. The surface has no
// colour key. Throws ImageError when the file is missing, unreadable,
// damaged or not a picture.
Surface LoadPicture(std::string_view path);
// The same without an exception: nothing on failure, with the message in
// `error` when given.
std::optional<Surface> TryLoadPicture(std::string_view path, std::string* error = nullptr);

// Save the whole surface (24-bit BMP / PNG). Throws ImageError on failure
// (a lost or empty surface, a folder that cannot be written).
void SavePictureBmp(const Surface& surface, std::string_view path);
void SavePicturePng(const Surface& surface, std::string_view path);

}  // namespace platform
