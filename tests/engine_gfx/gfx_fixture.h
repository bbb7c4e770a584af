// A throw-away program folder for the graphics, text and sound tests, with
// small generated pictures.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/image.h"
#include "platform/paths.h"
#include "platform/surface.h"

namespace gfxtest {

namespace fs = std::filesystem;

class ProgramFolder {
 public:
  ProgramFolder() {
    static int counter = 0;
    root_ = fs::temp_directory_path() / ("kavren_gfx_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(root_);
    for (const char* sub : {"GFX", "Music", "SFX", "Config"}) fs::create_directories(root_ / sub);
    previous_ = platform::AppPath();
    platform::SetAppPath(root_.string());
  }
  ~ProgramFolder() {
    platform::SetAppPath(previous_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const fs::path& Root() const { return root_; }

  // Writes a file with the given bytes (relative path with '/').
  void WriteFile(const std::string& relative, const std::string& bytes = "x") const {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void Remove(const std::string& relative) const { fs::remove(root_ / relative); }

  // Writes a PNG picture of width x height whose pixel (x, y) is
  // pixel(x, y).
  void WritePng(const std::string& relative, int32_t width, int32_t height,
                const std::function<platform::Pixel(int32_t, int32_t)>& pixel) const {
    platform::Surface s(width, height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) s.SetPixel(x, y, pixel(x, y));
    fs::create_directories((root_ / relative).parent_path());
    platform::SavePicturePng(s, (root_ / relative).string());
  }

 private:
  fs::path root_;
  std::string previous_;
};

// A sheet pattern: pixel (0, 0) is `key`; every other pixel encodes its
// position (never equal to the key).
inline platform::Pixel PatternPixel(int32_t x, int32_t y, platform::Pixel key) {
  if (x == 0 && y == 0) return key;
  platform::Pixel p = platform::MakePixel(static_cast<uint8_t>(x * 7 + 1), static_cast<uint8_t>(y * 5 + 1),
                                          static_cast<uint8_t>((x + y) & 0x3F));
  return p == key ? p ^ 1 : p;
}

}  // namespace gfxtest
