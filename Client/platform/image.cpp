#include "platform/image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/image_decode.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace platform {

namespace {

// --- Headers -------------------------------------------------------------------

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The bytes of a file with bounds-checked reads: running out is an answer,
// never a read past the end.
class HeaderBytes {
 public:
  explicit HeaderBytes(std::string_view bytes)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}
  size_t Size() const { return size_; }
  // The n bytes at `at`, or null when the file ends before them.
  const unsigned char* At(size_t at, size_t n) const {
    if (at > size_ || n > size_ - at) return nullptr;
    return data_ + at;
  }

 private:
  const unsigned char* data_;
  size_t size_;
};

bool Refuse(std::string& reason, std::string text) {
  reason = std::move(text);
  return false;
}

// The bytes decoding a picture of this size would hold: the file, the
// surface and the decoder's own buffers.
int64_t DecodeBytes(const PictureHeader& header, int64_t width, int64_t height, int64_t fileBytes) {
  PictureHeader sized = header;
  sized.width = width;
  sized.height = height;
  int64_t bytes = fileBytes + width * height * 4;
  if (header.format == PictureFormat::Jpeg) return bytes + JpegBufferBytes(sized);
  return bytes + width * height * (DecodeBytesPerPixel(header) - 4);
}

// Width and height against the largest surface and what decoding may hold,
// in 64 bits.
bool CheckSize(int64_t width, int64_t height, const HeaderBytes& b, PictureHeader& header, std::string& reason) {
  if (width <= 0 || height <= 0) return Refuse(reason, "damaged picture: empty size in its header");
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + " pixels";
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide || width * height > kMaxSurfacePixels) {
    return Refuse(reason, "picture too large: " + size + ", more than a surface may hold");
  }
  const int64_t cost = DecodeBytes(header, width, height, static_cast<int64_t>(b.Size()));
  if (cost > kMaxPictureDecodeBytes) {
    return Refuse(reason, "picture too large: " + size + " would take " + std::to_string(cost >> 20) +
                              " MiB to decode, more than the " + std::to_string(kMaxPictureDecodeBytes >> 20) +
                              " MiB a picture may take");
  }
  header.width = std::max(header.width, width);
  header.height = std::max(header.height, height);
  return true;
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate gives at most 258 bytes for a match of two bits (one for its
// length, one for its distance): no stream inflates to more than 1032 times
// its size.
constexpr int64_t kMaxInflateRatio = 1032;

// The bytes of filtered rows a PNG of this header inflates to: each row
// (each row of each pass of an interlaced picture) has its filter byte.
int64_t PngFilteredBytes(int64_t width, int64_t height, const unsigned char* ihdr) {
  const int depth = ihdr[8], colour = ihdr[9];
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  const int64_t bitsPerPixel = int64_t{channels} * std::max(depth, 1);
  const auto rows = [&](int64_t w, int64_t h) { return w > 0 && h > 0 ? h * (1 + (w * bitsPerPixel + 7) / 8) : 0; };
  if (ihdr[12] == 0) return rows(width, height);
  static constexpr int kStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
  int64_t bytes = 0;
  for (int pass = 0; pass < 7; ++pass) {
    bytes += rows((width - kStartX[pass] + kStepX[pass] - 1) / kStepX[pass],
                  (height - kStartY[pass] + kStepY[pass] - 1) / kStepY[pass]);
  }
  return bytes;
}

// A PNG is read chunk by chunk; every chunk must lie inside the file, up to
// the end chunk. The decoder is given nothing it could read past, nor a
// picture larger than its image data could inflate to. `chunks` is what may
// still be walked: the chunks of the whole file, so that pictures that share
// their chunks (images of an icon) cannot make the walk go over them again
// and again.
bool ReadPng(const HeaderBytes& b, size_t start, PictureHeader& header, int64_t& chunks, std::string& reason) {
  size_t at = start + 8;
  const unsigned char* ihdr = nullptr;
  int64_t imageData = 0;
  for (;;) {
    if (--chunks < 0) return Refuse(reason, "damaged picture: its images share their chunks");
    const unsigned char* head = b.At(at, 8);
    if (head == nullptr) return Refuse(reason, "damaged PNG picture: the file ends before its end chunk");
    const uint32_t length = Be32(head);
    if (length > 0x7FFFFFFFu) return Refuse(reason, "damaged PNG picture: a chunk length out of range");
    if (b.At(at + 8, size_t{length} + 4) == nullptr) {
      return Refuse(reason, "damaged PNG picture: a chunk runs past the end of the file");
    }
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (ihdr == nullptr) {
      if (type != "IHDR" || length != 13) return Refuse(reason, "damaged PNG picture: no header chunk first");
      ihdr = head + 8;
      if (!CheckSize(Be32(ihdr), Be32(ihdr + 4), b, header, reason)) return false;
    }
    if (type == "IDAT") imageData += length;
    at += size_t{length} + 12;
    if (type == "IEND") break;
  }
  const int64_t width = Be32(ihdr), height = Be32(ihdr + 4);
  if (imageData * kMaxInflateRatio < PngFilteredBytes(width, height, ihdr)) {
    return Refuse(reason, "damaged PNG picture: " + std::to_string(imageData) +
                              " bytes of image data cannot hold a picture of " + std::to_string(width) + "x" +
                              std::to_string(height) + " pixels");
  }
  return true;
}

// Chunks a file of this size can hold (each takes at least 12 bytes).
int64_t ChunksIn(const HeaderBytes& b) { return static_cast<int64_t>(b.Size() / 12) + 1; }

// The sub-blocks of a GIF extension or image, up to their empty terminator;
// `bytes` counts what they hold.
bool SkipGifSubBlocks(const HeaderBytes& b, size_t& at, int64_t* bytes = nullptr) {
  for (;;) {
    const unsigned char* n = b.At(at, 1);
    if (n == nullptr) return false;
    at += 1 + size_t{*n};
    if (bytes != nullptr) *bytes += *n;
    if (*n == 0) return true;
  }
}

// The most pixels LZW data of this many bytes can give: every code takes
// at least one bit more than the code size, and gives at most as many
// pixels as its table (4096 entries) holds.
int64_t GifMaxPixels(int64_t dataBytes, int codeSize) { return (dataBytes * 8 / (codeSize + 1) + 1) * 4096; }

// The logical screen, then every block of the file up to its trailer: each
// image's size, and all images together, against the limit (the decoder
// shows the first image, but damage or a huge size anywhere refuses the
// file), every table and sub-block inside the file, and each image's data
// long enough for its pixels.
bool ReadGif(const HeaderBytes& b, PictureHeader& header, std::string& reason) {
  const unsigned char* screen = b.At(6, 7);
  if (screen == nullptr) return Refuse(reason, "damaged GIF picture: the file ends in its header");
  // The decoder may draw the picture on the whole logical screen.
  const int64_t screenWidth = Le16(screen), screenHeight = Le16(screen + 2);
  if ((screenWidth > 0 && screenHeight > 0) || screenWidth > kMaxSurfaceSide || screenHeight > kMaxSurfaceSide) {
    if (!CheckSize(screenWidth, screenHeight, b, header, reason)) return false;
  }
  size_t at = 13;
  if ((screen[4] & 0x80) != 0) at += 3 * (size_t{2} << (screen[4] & 7));
  int64_t images = 0;
  int64_t framePixels = 0;
  std::string shortImage;  // the first image whose data cannot hold it
  const auto end = [&] {
    if (shortImage.empty()) return true;
    return Refuse(reason, "damaged GIF picture: " + shortImage);
  };
  for (;;) {
    const unsigned char* tag = b.At(at, 1);
    if (tag == nullptr) {
      // A file cut after a whole image (no trailer) still holds its pictures.
      if (images > 0 && at == b.Size()) return end();
      return Refuse(reason, "damaged GIF picture: the file ends before its picture");
    }
    if (*tag == 0x21) {
      at += 2;
      if (!SkipGifSubBlocks(b, at)) return Refuse(reason, "damaged GIF picture: the file ends in an extension");
      continue;
    }
    if (*tag == 0x2C) {
      const unsigned char* image = b.At(at + 1, 9);
      if (image == nullptr) return Refuse(reason, "damaged GIF picture: the file ends in an image header");
      const int64_t width = Le16(image + 4), height = Le16(image + 6);
      if (!CheckSize(width, height, b, header, reason)) return false;
      framePixels += width * height;
      if (DecodeBytes(header, framePixels, 1, static_cast<int64_t>(b.Size())) > kMaxPictureDecodeBytes) {
        return Refuse(reason, "picture too large: its images hold " + std::to_string(framePixels) +
                                  " pixels together, more than a picture may take to decode");
      }
      at += 10;
      if ((image[8] & 0x80) != 0) at += 3 * (size_t{2} << (image[8] & 7));
      const unsigned char* codeSize = b.At(at, 1);
      if (codeSize == nullptr) return Refuse(reason, "damaged GIF picture: the file ends in an image header");
      if (*codeSize < 1 || *codeSize > 8)
        return Refuse(reason, "damaged GIF picture: an image's code size out of range");
      ++at;
      int64_t data = 0;
      if (!SkipGifSubBlocks(b, at, &data)) return Refuse(reason, "damaged GIF picture: the file ends inside an image");
      if (shortImage.empty() && GifMaxPixels(data, *codeSize) < width * height) {
        shortImage = std::to_string(data) + " bytes of image data cannot hold an image of " + std::to_string(width) +
                     "x" + std::to_string(height) + " pixels";
      }
      ++images;
      continue;
    }
    if (*tag == 0x3B) {
      if (images > 0) return end();
      return Refuse(reason, "damaged GIF picture: no picture in the file");
    }
    return Refuse(reason, "damaged GIF picture: unknown block");
  }
}

// The 8 x 8 blocks of each component of a JPEG frame (the frame header's
// component list at `components`) into `blocks`, or false when a sampling
// factor is out of range.
bool JpegComponentBlocks(int64_t width, int64_t height, const unsigned char* components, int count, int64_t blocks[4]) {
  int maxH = 1, maxV = 1;
  for (int i = 0; i < count; ++i) {
    const int h = components[3 * i + 1] >> 4, v = components[3 * i + 1] & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4) return false;
    maxH = std::max(maxH, h);
    maxV = std::max(maxV, v);
  }
  for (int i = 0; i < count; ++i) {
    const int h = components[3 * i + 1] >> 4, v = components[3 * i + 1] & 15;
    const int64_t w = (width * h + maxH - 1) / maxH, ht = (height * v + maxV - 1) / maxV;
    blocks[i] = ((w + 7) / 8) * ((ht + 7) / 8);
  }
  return true;
}

// Markers up to the frame header, which gives the size, then the rest of
// the file for its scans:
// - Huffman coding takes at least one bit for each block of each component
//   (the first scan of a progressive picture included), so a file with less
//   cannot hold its frame. Arithmetic coding has no such floor.
// - Every scan header counts, with what its scan will make the decoder do
//   (see kMaxJpegScanSteps): a file of many scans, each a few bytes that go
//   over the whole picture, is refused here, before anything is decoded.
bool ReadJpeg(const HeaderBytes& b, PictureHeader& header, std::string& reason) {
  size_t at = 2;
  int64_t blocks = -1;  // none known until the frame header
  int64_t scanBytes = 0;
  bool arithmetic = false;
  int frameComponents = 0;
  unsigned char componentIds[4] = {};
  int64_t componentBlocks[4] = {};
  int scans = 0;
  int64_t steps = 0;
  const auto tooCostly = [&] {
    return Refuse(reason, "JPEG picture too costly to decode: its " + std::to_string(scans) +
                              " scans would take over " + std::to_string(steps / 1000000) +
                              " million decoding steps, more than the " + std::to_string(kMaxJpegScanSteps / 1000000) +
                              " million a picture may take");
  };
  for (;;) {
    const unsigned char* m = b.At(at, 2);
    if (m == nullptr) {
      if (blocks < 0) return Refuse(reason, "damaged JPEG picture: the file ends before its frame header");
      break;  // a file cut short: what it holds is judged
    }
    if (m[0] != 0xFF) {
      if (blocks < 0) return Refuse(reason, "damaged JPEG picture: a marker expected");
      ++at;  // the decoder skips stray bytes up to the next marker
      continue;
    }
    const unsigned char marker = m[1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (blocks < 0 && (marker == 0xD9 || marker == 0xDA))
      return Refuse(reason, "damaged JPEG picture: no frame header before its data");
    if (marker == 0xD9) break;
    const unsigned char* segment = b.At(at + 2, 2);
    if (segment == nullptr) {
      if (blocks < 0) return Refuse(reason, "damaged JPEG picture: the file ends in a segment");
      break;
    }
    const uint16_t length = Be16(segment);
    if (length < 2) return Refuse(reason, "damaged JPEG picture: a segment length out of range");
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && blocks < 0) {
      const unsigned char* sof = b.At(at + 4, 6);
      if (sof == nullptr || length < 8) return Refuse(reason, "damaged JPEG picture: the frame header is cut short");
      header.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      header.components = sof[5];
      if (header.components < 1 || header.components > 4) {
        return Refuse(reason, "JPEG picture with " + std::to_string(header.components) + " colour components");
      }
      const unsigned char* components = b.At(at + 10, 3 * size_t{sof[5]});
      if (components == nullptr || length < 8 + 3 * sof[5]) {
        return Refuse(reason, "damaged JPEG picture: the frame header is cut short");
      }
      if (!CheckSize(Be16(sof + 3), Be16(sof + 1), b, header, reason)) return false;
      arithmetic = marker >= 0xC9;
      frameComponents = sof[5];
      if (!JpegComponentBlocks(header.width, header.height, components, frameComponents, componentBlocks)) {
        return Refuse(reason, "damaged JPEG picture: a sampling factor out of range");
      }
      blocks = 0;
      for (int i = 0; i < frameComponents; ++i) {
        componentIds[i] = components[3 * i];
        if (!arithmetic) blocks += componentBlocks[i];
      }
    }
    if (marker == 0xDA) {
      // The scan's components (each named by its id), then its band.
      if (++scans > kMaxJpegScans) {
        return Refuse(reason,
                      "JPEG picture with more scans than a picture needs (over " + std::to_string(kMaxJpegScans) + ")");
      }
      const unsigned char* scan = length >= 3 ? b.At(at + 4, length - 2) : nullptr;
      const int count = scan != nullptr ? scan[0] : 0;
      if (scan != nullptr && length >= 6 + 2 * count) {
        const int64_t band = JpegScanBand(header.progressive, scan[1 + 2 * count], scan[2 + 2 * count]);
        for (int c = 0; c < count; ++c) {
          for (int i = 0; i < frameComponents; ++i) {
            if (componentIds[i] == scan[1 + 2 * c]) {
              steps += componentBlocks[i] * band;
              break;
            }
          }
        }
      }
      if (steps > kMaxJpegScanSteps) return tooCostly();
    }
    at += 2 + size_t{length};
    if (marker != 0xDA) continue;
    // The entropy-coded data of a scan runs to the next marker other than
    // a restart marker (0xFF 0x00 is a data byte).
    const int64_t scanStart = scanBytes;
    while (at < b.Size()) {
      const unsigned char* pair = b.At(at, 2);
      if (pair != nullptr && pair[0] == 0xFF && pair[1] != 0x00 && !(pair[1] >= 0xD0 && pair[1] <= 0xD7)) break;
      ++at;
      ++scanBytes;
    }
    if (arithmetic) {
      steps += (scanBytes - scanStart) * kJpegArithmeticByteSteps;
      if (steps > kMaxJpegScanSteps) return tooCostly();
    }
  }
  if (scanBytes * 8 < blocks) {
    return Refuse(reason, "damaged JPEG picture: " + std::to_string(scanBytes) +
                              " bytes of scan data cannot hold a picture of " + std::to_string(header.width) + "x" +
                              std::to_string(header.height) + " pixels");
  }
  return true;
}

// A bitmap's own header (BITMAPCOREHEADER or BITMAPINFOHEADER and its later
// forms) at `at`; `halfHeight` for the images of icons and cursors, whose
// height counts the mask too. Rows that are not run-length coded take their
// full length each, so a file shorter than its rows cannot hold them
// (wherever the file says they start).
bool ReadDib(const HeaderBytes& b, size_t at, bool halfHeight, PictureHeader& header, std::string& reason) {
  const unsigned char* dib = b.At(at, 12);
  if (dib == nullptr) return Refuse(reason, "damaged BMP picture: the file ends in its header");
  const uint32_t size = Le32(dib);
  int64_t width = 0, height = 0;
  int bitsPerPixel = 0;
  bool plainRows = false;
  if (size == 12) {
    width = Le16(dib + 4);
    height = Le16(dib + 6);
    bitsPerPixel = Le16(dib + 10);
    plainRows = true;
  } else {
    const unsigned char* info = b.At(at, 16);
    if (size < 16 || info == nullptr) return Refuse(reason, "damaged BMP picture: unknown header");
    width = static_cast<int32_t>(Le32(info + 4));
    height = static_cast<int32_t>(Le32(info + 8));
    if (height < 0) height = -height;  // rows top down
    const unsigned char* format = size >= 20 ? b.At(at, 20) : nullptr;
    if (format != nullptr) {
      bitsPerPixel = Le16(format + 14);
      // No compression, or colour masks over plain rows (the 64-byte OS/2
      // header gives the value 3 another meaning).
      const uint32_t compression = Le32(format + 16);
      plainRows = compression == 0 || ((compression == 3 || compression == 6) && size != 64);
    }
  }
  if (halfHeight) height /= 2;
  if (!CheckSize(width, height, b, header, reason)) return false;
  if (plainRows && bitsPerPixel > 0 && bitsPerPixel <= 32) {
    const int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    if (rowBytes * height > static_cast<int64_t>(b.Size())) {
      return Refuse(reason, "damaged BMP picture: " + std::to_string(b.Size()) + " bytes cannot hold its rows of " +
                                std::to_string(width) + "x" + std::to_string(height) + " pixels");
    }
  }
  return true;
}

// Every image of the directory is checked (the decoder chooses one), each
// distinct image once however many entries name it.
bool ReadIconDirectory(const HeaderBytes& b, PictureHeader& header, std::string& reason) {
  const unsigned char* dir = b.At(0, 6);
  if (dir == nullptr) return Refuse(reason, "damaged icon picture: the file ends in its directory");
  const uint16_t count = Le16(dir + 4);
  if (count == 0) return Refuse(reason, "damaged icon picture: no picture in the file");
  if (b.At(6, size_t{count} * 16) == nullptr)
    return Refuse(reason, "damaged icon picture: the file ends in its directory");
  std::vector<size_t> offsets(count);
  for (uint16_t i = 0; i < count; ++i) offsets[i] = Le32(b.At(6 + size_t{i} * 16, 16) + 12);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  int64_t chunks = ChunksIn(b);
  for (const size_t offset : offsets) {
    const unsigned char* image = b.At(offset, 8);
    if (image == nullptr) return Refuse(reason, "damaged icon picture: a picture lies past the end of the file");
    const bool ok = std::memcmp(image, kPngSignature, 8) == 0 ? ReadPng(b, offset, header, chunks, reason)
                                                              : ReadDib(b, offset, true, header, reason);
    if (!ok) return false;
  }
  return true;
}

// --- Decoding ------------------------------------------------------------------

// A read-only SDL stream over bytes in memory that reads zeros past the end.
// The PNG reader does not check how much each read got and would otherwise
// see the bytes of its previous read again: at the end of a file cut inside
// an ancillary chunk, that is the same chunk with a bad checksum, which it
// skips and reads again, forever. Zeros are no chunk at all.
struct MemorySource {
  const unsigned char* data;
  size_t size;
  size_t at;
};

Sint64 SourceSize(SDL_RWops* rw) {
  return static_cast<Sint64>(static_cast<MemorySource*>(rw->hidden.unknown.data1)->size);
}

Sint64 SourceSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* s = static_cast<MemorySource*>(rw->hidden.unknown.data1);
  Sint64 base = whence == RW_SEEK_SET   ? 0
                : whence == RW_SEEK_CUR ? static_cast<Sint64>(s->at)
                                        : static_cast<Sint64>(s->size);
  Sint64 target = base + offset;
  if (target < 0) return SDL_SetError("seek before the start");
  s->at = static_cast<size_t>(std::min<Sint64>(target, static_cast<Sint64>(s->size)));
  return static_cast<Sint64>(s->at);
}

size_t SourceRead(SDL_RWops* rw, void* ptr, size_t size, size_t count) {
  auto* s = static_cast<MemorySource*>(rw->hidden.unknown.data1);
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  const size_t wanted = size * count;
  const size_t available = std::min(wanted, s->size - s->at);
  std::memcpy(ptr, s->data + s->at, available);
  std::memset(static_cast<unsigned char*>(ptr) + available, 0, wanted - available);
  s->at += available;
  return available / size;
}

size_t SourceWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int SourceClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

// The whole file, refusing anything that is not a plain file or is larger
// than the cap (a FIFO is never waited on).
std::string ReadPictureFile(std::string_view path, std::string_view action) {
  const std::string disk = ResolvePath(path);
  const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw ImageError(action, path, errno == ENOENT ? "file not found" : std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ImageError(action, path, "not a file");
  }
  if (st.st_size > kMaxPictureFileBytes) {
    ::close(fd);
    throw ImageError(action, path, "file too large for a picture (" + std::to_string(st.st_size) + " bytes)");
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw ImageError(action, path, std::strerror(err));
    }
    if (n == 0) break;  // shrank meanwhile: what was read is the file
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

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
// already one colour, and windows key on it. A palette picture goes through
// a table of its colours; any other through SDL's converter one row at a
// time, so a picture is held twice at most (decoded and ours), never three
// times.
Surface FromSdlSurface(SDL_Surface* decoded) {
  if (SDL_HasColorKey(decoded) == SDL_TRUE) SDL_SetColorKey(decoded, SDL_FALSE, 0);
  Surface picture;
  try {
    picture.Create(decoded->w, decoded->h);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  if (decoded->format->format == SDL_PIXELFORMAT_INDEX8 && decoded->format->palette != nullptr) {
    Pixel colours[256] = {};
    const SDL_Palette& palette = *decoded->format->palette;
    for (int i = 0; i < std::min(palette.ncolors, 256); ++i) {
      const SDL_Color c = palette.colors[i];
      colours[i] = OverBlack(uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
    }
    LockedPixels dst;
    picture.Lock(dst);
    for (int32_t y = 0; y < decoded->h; ++y) {
      const uint8_t* s = static_cast<const uint8_t*>(decoded->pixels) + static_cast<std::ptrdiff_t>(y) * decoded->pitch;
      Pixel* d = dst.Row(y);
      for (int32_t x = 0; x < decoded->w; ++x) d[x] = colours[s[x]];
    }
    return picture;
  }
  SDL_Surface* row = SDL_CreateRGBSurfaceWithFormat(0, decoded->w, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  if (row == nullptr) throw std::runtime_error("cannot convert the picture: " + ErrorFromSdl());
  LockedPixels dst;
  picture.Lock(dst);
  for (int32_t y = 0; y < decoded->h; ++y) {
    // One source row as a surface of its own (no copy), with the picture's
    // palette, copied as it is (no blending) into the 32-bit row.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        static_cast<uint8_t*>(decoded->pixels) + static_cast<std::ptrdiff_t>(y) * decoded->pitch, decoded->w, 1,
        decoded->format->BitsPerPixel, decoded->pitch, decoded->format->format);
    bool copied = source != nullptr;
    if (copied && decoded->format->palette != nullptr)
      copied = SDL_SetSurfacePalette(source, decoded->format->palette) == 0;
    if (copied) copied = SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE) == 0;
    if (copied) copied = SDL_BlitSurface(source, nullptr, row, nullptr) == 0;
    if (source != nullptr) SDL_FreeSurface(source);
    if (!copied) {
      SDL_FreeSurface(row);
      throw std::runtime_error("cannot convert the picture: " + ErrorFromSdl());
    }
    const auto* s = static_cast<const uint32_t*>(row->pixels);
    Pixel* d = dst.Row(y);
    for (int32_t x = 0; x < decoded->w; ++x) d[x] = OverBlack(s[x]);
  }
  SDL_FreeSurface(row);
  return picture;
}

// A view of our pixels as an SDL surface (no copy); the pixel layout is the
// same 0x00RRGGBB.
SDL_Surface* WrapForSaving(const Surface& surface, std::string_view path) {
  ReadOnlyPixels pixels;
  const DrawResult r = surface.LockReadOnly(pixels);
  if (r == DrawResult::SurfaceLost) throw ImageError("save picture", path, "the surface is lost");
  if (r != DrawResult::Ok) throw ImageError("save picture", path, "the surface is empty");
  SDL_Surface* wrapped =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Pixel*>(pixels.Bits), pixels.Width, pixels.Height, 32,
                                         pixels.Pitch * static_cast<int>(sizeof(Pixel)), SDL_PIXELFORMAT_RGB888);
  if (wrapped == nullptr) throw ImageError("save picture", path, ErrorFromSdl());
  return wrapped;
}

}  // namespace

ImageError::ImageError(std::string_view action, std::string_view path, std::string_view reason)
    : std::runtime_error("cannot " + std::string(action) + " " + Win1252ToUtf8(path) + ": " + std::string(reason)),
      path_(path),
      reason_(reason) {}

int64_t DecodeBytesPerPixel(const PictureHeader& header) {
  switch (header.format) {
    case PictureFormat::Png: return 4;
    case PictureFormat::Gif: return 5;
    case PictureFormat::Jpeg: return 4 + (header.progressive ? 2 * int64_t{header.components} : 0);
    case PictureFormat::Bmp:
    case PictureFormat::Icon:
    case PictureFormat::Cursor: return 8;
  }
  return 8;
}

int64_t JpegBufferBytes(const PictureHeader& header) {
  // The coefficients of a progressive picture, 2 bytes each, in blocks
  // padded up to whole units of up to 32 x 32 pixels; a few MiB of tables
  // and row buffers besides.
  const int64_t rowBytes = header.width * 4 * 32;
  if (!header.progressive) return rowBytes + (int64_t{4} << 20);
  const int64_t padded = ((header.width + 31) / 32 * 32) * ((header.height + 31) / 32 * 32);
  return 2 * int64_t{header.components} * padded + rowBytes + (int64_t{4} << 20);
}

bool ReadPictureHeader(std::string_view bytes, PictureHeader& header, std::string& reason) {
  header = PictureHeader{};
  reason.clear();
  const HeaderBytes b(bytes);
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (b.At(0, 8) != nullptr && std::memcmp(b.At(0, 8), kPngSignature, 8) == 0) {
    header.format = PictureFormat::Png;
    int64_t chunks = ChunksIn(b);
    return ReadPng(b, 0, header, chunks, reason);
  }
  if (starts("GIF87a") || starts("GIF89a")) {
    header.format = PictureFormat::Gif;
    return ReadGif(b, header, reason);
  }
  if (starts("\xFF\xD8\xFF")) {
    header.format = PictureFormat::Jpeg;
    return ReadJpeg(b, header, reason);
  }
  if (starts("BM")) {
    header.format = PictureFormat::Bmp;
    return ReadDib(b, 14, false, header, reason);
  }
  if (starts(std::string_view("\0\0\1\0", 4)) || starts(std::string_view("\0\0\2\0", 4))) {
    header.format = bytes[2] == 1 ? PictureFormat::Icon : PictureFormat::Cursor;
    return ReadIconDirectory(b, header, reason);
  }
  return Refuse(reason, "not a GIF, JPEG, PNG, BMP, icon or cursor picture");
}

namespace {

// GIF, BMP, icons and cursors, through giflib and SDL2_image, as an SDL
// surface the caller frees.
SDL_Surface* DecodeWithSdl(std::string_view bytes, const PictureHeader& header, std::string_view action,
                           std::string_view path) {
  if (header.format == PictureFormat::Gif) {
    std::string gifReason;
    SDL_Surface* decoded = DecodeGif(bytes, gifReason);
    if (decoded == nullptr) throw ImageError(action, path, gifReason);
    return decoded;
  }
  SDL_RWops* rw = SDL_AllocRW();
  if (rw == nullptr) throw ImageError(action, path, ErrorFromSdl());
  MemorySource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = SourceSize;
  rw->seek = SourceSeek;
  rw->read = SourceRead;
  rw->write = SourceWrite;
  rw->close = SourceClose;
  rw->hidden.unknown.data1 = &source;
  // The decoder of the format found, never a guess among every format the
  // library knows.
  SDL_ClearError();
  SDL_Surface* decoded = nullptr;
  switch (header.format) {
    case PictureFormat::Bmp: decoded = IMG_LoadBMP_RW(rw); break;
    case PictureFormat::Icon: decoded = IMG_LoadICO_RW(rw); break;
    case PictureFormat::Cursor: decoded = IMG_LoadCUR_RW(rw); break;
    default: break;
  }
  SDL_RWclose(rw);
  if (decoded == nullptr) {
    throw ImageError(action, path, "not a readable GIF, JPEG, PNG or BMP picture (" + ErrorFromSdl() + ")");
  }
  if (decoded->w > header.width || decoded->h > header.height) {
    SDL_FreeSurface(decoded);
    throw ImageError(action, path, "damaged picture: larger than its header says");
  }
  return decoded;
}

// The file read and its header checked, or an ImageError.
std::string ReadCheckedPicture(std::string_view path, std::string_view action, PictureHeader& header) {
  std::string bytes = ReadPictureFile(path, action);
  std::string reason;
  if (!ReadPictureHeader(bytes, header, reason)) throw ImageError(action, path, reason);
  return bytes;
}

Surface DecodeToSurface(std::string_view bytes, const PictureHeader& header, std::string_view action,
                        std::string_view path) {
  if (header.format == PictureFormat::Png || header.format == PictureFormat::Jpeg) {
    Surface picture;
    std::string reason;
    const bool ok = header.format == PictureFormat::Png ? DecodePng(bytes, header, picture, reason)
                                                        : DecodeJpeg(bytes, header, picture, reason);
    if (!ok) throw ImageError(action, path, reason);
    return picture;
  }
  SDL_Surface* decoded = DecodeWithSdl(bytes, header, action, path);
  try {
    Surface picture = FromSdlSurface(decoded);
    SDL_FreeSurface(decoded);
    return picture;
  } catch (const std::exception& e) {
    SDL_FreeSurface(decoded);
    throw ImageError(action, path, e.what());
  }
}

}  // namespace

SDL_Surface* DecodePictureFile(std::string_view path, std::string_view action) {
  PictureHeader header;
  const std::string bytes = ReadCheckedPicture(path, action, header);
  if (header.format != PictureFormat::Png && header.format != PictureFormat::Jpeg) {
    return DecodeWithSdl(bytes, header, action, path);
  }
  const Surface picture = DecodeToSurface(bytes, header, action, path);
  ReadOnlyPixels pixels;
  SDL_Surface* copy = picture.LockReadOnly(pixels) == DrawResult::Ok
                          ? SDL_CreateRGBSurfaceWithFormat(0, pixels.Width, pixels.Height, 32, SDL_PIXELFORMAT_RGB888)
                          : nullptr;
  if (copy == nullptr) throw ImageError(action, path, "cannot hold the picture");
  for (int32_t y = 0; y < pixels.Height; ++y) {
    std::memcpy(static_cast<uint8_t*>(copy->pixels) + static_cast<std::ptrdiff_t>(y) * copy->pitch, pixels.Row(y),
                static_cast<size_t>(pixels.Width) * sizeof(Pixel));
  }
  return copy;
}

Surface LoadPicture(std::string_view path) {
  PictureHeader header;
  const std::string bytes = ReadCheckedPicture(path, "load picture", header);
  return DecodeToSurface(bytes, header, "load picture", path);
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
