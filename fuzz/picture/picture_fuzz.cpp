// Feeds arbitrary bytes to picture loading as the file of a theme picture
// or a sheet. What must hold whatever the bytes: no crash, no sanitizer
// report, no hang (the fuzzer's timeout), and a picture that loads is no
// larger than its header said and than a surface may be.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/image.h"

namespace {

std::string gPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kavren-picture-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  gPath = std::string(pattern) + "/picture.png";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::PictureHeader header;
  std::string reason;
  const bool plausible = platform::ReadPictureHeader(bytes, header, reason);
  // Pictures up to the largest surface are decoded on purpose; the largest
  // take seconds and gigabytes, which tells nothing about the code under
  // test, so the harness decodes only what a theme or sheet would hold.
  constexpr int64_t kLargestDecoded = int64_t{4096} * 4096;
  if (plausible && header.width * header.height > kLargestDecoded) return 0;

  std::FILE* file = std::fopen(gPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  std::optional<platform::Surface> picture = platform::TryLoadPicture(gPath);
  if (picture) {
    if (!plausible || picture->Width() > header.width || picture->Height() > header.height ||
        picture->Width() > platform::kMaxSurfaceSide || picture->Height() > platform::kMaxSurfaceSide) {
      std::fprintf(stderr, "loaded %dx%d beyond its header %lldx%lld\n", picture->Width(), picture->Height(),
                   static_cast<long long>(header.width), static_cast<long long>(header.height));
      std::abort();
    }
  }
  return 0;
}
