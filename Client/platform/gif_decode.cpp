// GIF pictures through giflib: the first image of the file, at its own size,
// as an 8-bit palette surface whose transparent entry (if any) is its colour
// key. The header check has already walked every block of the file and
// checked each image's size and the frame set's total against the limits;
// giflib then decodes the image's data and reports damage as an error.
#include <SDL.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/image_decode.h"

namespace platform {

namespace {

struct GifSource {
  const unsigned char* data;
  size_t size;
  size_t at;
};

// Reading past the end gives fewer bytes; giflib reports that as damage.
int ReadGifBytes(GifFileType* gif, GifByteType* into, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (wanted <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(wanted), source->size - source->at);
  std::memcpy(into, source->data + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

std::string GifReason(int code) {
  const char* text = GifErrorString(code);
  return std::string("damaged GIF picture: ") + (text != nullptr ? text : "unknown error");
}

class GifFile {
 public:
  explicit GifFile(GifSource& source) {
    int error = 0;
    gif_ = DGifOpen(&source, ReadGifBytes, &error);
    if (gif_ == nullptr) error_ = GifReason(error);
  }
  ~GifFile() {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
  }
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;

  SDL_Surface* DecodeFirstImage(std::string& reason) {
    if (gif_ == nullptr) {
      reason = error_;
      return nullptr;
    }
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) != GIF_OK) return Fail(reason);
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) != GIF_OK) return Fail(reason);
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
          GraphicsControlBlock control;
          if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif_, &block) != GIF_OK) return Fail(reason);
        }
        continue;
      }
      if (type == IMAGE_DESC_RECORD_TYPE) return ReadImage(transparent, reason);
      reason = "damaged GIF picture: no picture in the file";
      return nullptr;
    }
  }

 private:
  SDL_Surface* Fail(std::string& reason) {
    reason = GifReason(gif_->Error);
    return nullptr;
  }

  SDL_Surface* ReadImage(int transparent, std::string& reason) {
    if (DGifGetImageDesc(gif_) != GIF_OK) return Fail(reason);
    const GifImageDesc& image = gif_->Image;
    const ColorMapObject* colours = image.ColorMap != nullptr ? image.ColorMap : gif_->SColorMap;
    if (image.Width <= 0 || image.Height <= 0) {
      reason = "damaged GIF picture: empty size in its header";
      return nullptr;
    }
    if (colours == nullptr || colours->Colors == nullptr) {
      reason = "damaged GIF picture: no colour table";
      return nullptr;
    }
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, image.Width, image.Height, 8, SDL_PIXELFORMAT_INDEX8);
    if (surface_ == nullptr) {
      reason = std::string("cannot hold the picture: ") + SDL_GetError();
      return nullptr;
    }
    // Indexes past the file's table show black rather than reading beyond it.
    SDL_Color palette[256];
    std::memset(palette, 0, sizeof palette);
    const int count = std::clamp(colours->ColorCount, 0, 256);
    for (int i = 0; i < count; ++i) {
      palette[i] = SDL_Color{colours->Colors[i].Red, colours->Colors[i].Green, colours->Colors[i].Blue, 255};
    }
    SDL_SetPaletteColors(surface_->format->palette, palette, 0, 256);

    // An interlaced image gives its rows in four passes.
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = image.Interlace ? kPassStart[pass] : 0;
      const int step = image.Interlace ? kPassStep[pass] : 1;
      for (int y = start; y < image.Height; y += step) {
        auto* row = static_cast<GifPixelType*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
        if (DGifGetLine(gif_, row, image.Width) != GIF_OK) return Fail(reason);
      }
    }
    if (transparent >= 0 && transparent < 256) SDL_SetColorKey(surface_, SDL_TRUE, static_cast<Uint32>(transparent));
    SDL_Surface* done = surface_;
    surface_ = nullptr;
    return done;
  }

  GifFileType* gif_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  std::string error_;
};

}  // namespace

SDL_Surface* DecodeGif(std::string_view bytes, std::string& reason) {
  GifSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  GifFile file(source);
  return file.DecodeFirstImage(reason);
}

}  // namespace platform
