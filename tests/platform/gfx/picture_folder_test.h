// The base of the picture tests: a fresh program folder for one test,
// removed afterwards, and a way to lay a file of given bytes in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

class PictureFolderTest : public ::testing::Test {
 protected:
  // Writes `bytes` as `name` in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }
  testsupport::AppFolder folder_;
  std::filesystem::path dir_ = folder_.Path();
};
