#include "platform/image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {

namespace {

std::string ErrorFromSdl() {
  const char* message = SDL_GetError();
  std::string text = message != nullptr && *message != '\0' ? message : "unknown error";
  SDL_ClearError();
  return text;
}

// Converts any decoded picture to our pixels: alpha is applied over black so
// a transparent background gets one colour (which a colour key taken from a
// corner then removes), and the top byte is cleared. A picture with a
// transparent palette entry (GIF) keeps that entry's own colour: it is
// already one colour, and windows key on it.
Surface FromSdlSurface(SDL_Surface* decoded) {
  if (SDL_HasColorKey(decoded) == SDL_TRUE) SDL_SetColorKey(decoded, SDL_FALSE, 0);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  if (argb == nullptr) throw std::runtime_error("cannot convert the picture: " + ErrorFromSdl());
  Surface picture;
  try {
    picture.Create(argb->w, argb->h);
  } catch (const std::invalid_argument& e) {
    SDL_FreeSurface(argb);
    throw std::runtime_error(e.what());
  }
  LockedPixels dst;
  picture.Lock(dst);
  for (int32_t y = 0; y < argb->h; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * argb->pitch);
    Pixel* d = dst.Row(y);
    for (int32_t x = 0; x < argb->w; ++x) {
      const uint32_t v = s[x];
      const uint32_t a = v >> 24;
      if (a == 255) {
        d[x] = v & 0x00FFFFFFu;
      } else {
        const uint32_t r = (((v >> 16) & 0xFF) * a + 127) / 255;
        const uint32_t g = (((v >> 8) & 0xFF) * a + 127) / 255;
        const uint32_t b = ((v & 0xFF) * a + 127) / 255;
        d[x] = (r << 16) | (g << 8) | b;
      }
    }
  }
  SDL_FreeSurface(argb);
  return picture;
}

// A view of our pixels as an SDL surface (no copy); the pixel layout is the
// same 0x00RRGGBB.
SDL_Surface* WrapForSaving(const Surface& surface, std::string_view path) {
  ReadOnlyPixels pixels;
  const DrawResult r = surface.LockReadOnly(pixels);
  if (r == DrawResult::SurfaceLost) throw ImageError("save picture", path, "the surface is lost");
  if (r != DrawResult::Ok) throw ImageError("save picture", path, "the surface is empty");
  SDL_Surface* wrapped = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<Pixel*>(pixels.Bits), pixels.Width, pixels.Height, 32,
      pixels.Pitch * static_cast<int>(sizeof(Pixel)), SDL_PIXELFORMAT_RGB888);
  if (wrapped == nullptr) throw ImageError("save picture", path, ErrorFromSdl());
  return wrapped;
}

}  // namespace

ImageError::ImageError(std::string_view action, std::string_view path, std::string_view reason)
    : std::runtime_error("cannot " + std::string(action) + " " + Win1252ToUtf8(path) + ": " +
                         std::string(reason)),
      path_(path),
      reason_(reason) {}

Surface LoadPicture(std::string_view path) {
  const std::string disk = ResolvePath(path);
  struct stat st;
  if (::stat(disk.c_str(), &st) != 0) {
    throw ImageError("load picture", path, errno == ENOENT ? "file not found" : std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) throw ImageError("load picture", path, "not a file");

  SDL_ClearError();
  SDL_Surface* decoded = IMG_Load(disk.c_str());
  if (decoded == nullptr) {
    throw ImageError("load picture", path, "not a readable GIF, JPEG, PNG or BMP picture (" +
                                               ErrorFromSdl() + ")");
  }
  try {
    Surface picture = FromSdlSurface(decoded);
    SDL_FreeSurface(decoded);
    return picture;
  } catch (const std::exception& e) {
    SDL_FreeSurface(decoded);
    throw ImageError("load picture", path, e.what());
  }
}

std::optional<Surface> TryLoadPicture(std::string_view path, std::string* error) {
  try {
    return LoadPicture(path);
  } catch (const ImageError& e) {
    if (error != nullptr) *error = e.what();
    return std::nullopt;
  }
}

void SavePictureBmp(const Surface& surface, std::string_view path) {
  SDL_Surface* wrapped = WrapForSaving(surface, path);
  const std::string disk = ResolvePath(path);
  const int rc = SDL_SaveBMP(wrapped, disk.c_str());
  SDL_FreeSurface(wrapped);
  if (rc != 0) throw ImageError("save picture", path, ErrorFromSdl());
}

void SavePicturePng(const Surface& surface, std::string_view path) {
  SDL_Surface* wrapped = WrapForSaving(surface, path);
  const std::string disk = ResolvePath(path);
  const int rc = IMG_SavePNG(wrapped, disk.c_str());
  SDL_FreeSurface(wrapped);
  if (rc != 0) throw ImageError("save picture", path, ErrorFromSdl());
}

}  // namespace platform
