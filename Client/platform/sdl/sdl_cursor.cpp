// Cursor pictures: decoded with SDL_image, keeping the see-through parts as
// a colour key and a .cur file's hot spot.
#include "platform/sdl/sdl_cursor.h"

#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/image.h"
#include "platform/image_decode.h"
#include "platform/paths.h"

namespace platform {
namespace {

struct HotSpot {
  std::weak_ptr<const Surface> picture;
  int32_t x = 0, y = 0;
};

// Hot spots of the cursor pictures still alive, by surface.
std::map<const Surface*, HotSpot>& HotSpots() {
  static auto* spots = new std::map<const Surface*, HotSpot>;
  return *spots;
}

uint16_t ReadLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A .cur file names its hot spot in the first entry of its directory (type
// 2). The decoder picks one image; our cursors have one, and for a file of
// several sizes the spot is scaled to the picture chosen.
bool ReadCurHotSpot(const std::string& disk, int32_t width, int32_t height, int32_t& x, int32_t& y) {
  std::FILE* file = std::fopen(disk.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char head[6 + 16];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got != sizeof head) return false;
  if (ReadLe16(head) != 0 || ReadLe16(head + 2) != 2 || ReadLe16(head + 4) == 0) return false;
  const unsigned char* entry = head + 6;
  const int32_t entryWidth = entry[0] == 0 ? 256 : entry[0];
  const int32_t entryHeight = entry[1] == 0 ? 256 : entry[1];
  x = ReadLe16(entry + 4);
  y = ReadLe16(entry + 6);
  if (entryWidth != width) x = x * width / entryWidth;
  if (entryHeight != height) y = y * height / entryHeight;
  if (x >= width) x = width - 1;
  if (y >= height) y = height - 1;
  return true;
}

std::string SdlError() {
  const char* message = SDL_GetError();
  std::string text = message != nullptr && *message != '\0' ? message : "unknown error";
  SDL_ClearError();
  return text;
}

}  // namespace

Picture LoadCursorPicture(std::string_view path) {
  const std::string disk = ResolvePath(path);
  SDL_Surface* decoded = DecodePictureFile(path, "load cursor");
  // A palette picture's transparent entry is its see-through colour.
  const bool keyed = SDL_HasColorKey(decoded) == SDL_TRUE;
  if (keyed) SDL_SetSurfaceBlendMode(decoded, SDL_BLENDMODE_NONE);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  if (argb == nullptr) throw ImageError("load cursor", path, "cannot convert the picture (" + SdlError() + ")");
  auto picture = std::make_shared<Surface>();
  try {
    picture->Create(argb->w, argb->h);
  } catch (const std::exception& e) {
    SDL_FreeSurface(argb);
    throw ImageError("load cursor", path, e.what());
  }
  LockedPixels dst;
  picture->Lock(dst);
  for (int32_t row = 0; row < argb->h; ++row) {
    const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                      static_cast<std::ptrdiff_t>(row) * argb->pitch);
    Pixel* d = dst.Row(row);
    for (int32_t col = 0; col < argb->w; ++col) {
      d[col] = (s[col] >> 24) < 128 ? CursorClearPixel : (s[col] & 0x00FFFFFFu);
    }
  }
  picture->SetColorKey(CursorClearPixel);
  int32_t hotX = 0, hotY = 0;
  ReadCurHotSpot(disk, argb->w, argb->h, hotX, hotY);
  SDL_FreeSurface(argb);

  auto& spots = HotSpots();
  for (auto it = spots.begin(); it != spots.end();) {
    it = it->second.picture.expired() ? spots.erase(it) : std::next(it);
  }
  Picture shared = picture;
  spots[shared.get()] = HotSpot{shared, hotX, hotY};
  return shared;
}

void CursorHotSpot(const Picture& picture, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  if (!picture) return;
  auto it = HotSpots().find(picture.get());
  if (it == HotSpots().end() || it->second.picture.lock() != picture) return;
  x = it->second.x;
  y = it->second.y;
}

}  // namespace platform
