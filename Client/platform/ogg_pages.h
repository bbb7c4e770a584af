// Inside the sound module: the pages of an Ogg file, read one after another
// with their checksums checked (platform-internal; the effect reader puts
// the packets together and decodes them).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::detail {

// One page of an Ogg file: a piece of one logical stream.
struct OggPage {
  static constexpr uint8_t kContinued = 1;  // its first segment continues a packet
  static constexpr uint8_t kFirst = 2;      // the first page of a logical stream
  static constexpr uint8_t kLast = 4;       // the last page of a logical stream

  uint8_t flags = 0;
  // Where the stream stands after the last packet that ends on this page
  // (in samples); -1 when no packet ends here.
  int64_t granule = -1;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> lacing;  // the segments' sizes
  std::vector<uint8_t> body;
};

// The whole pages of an Ogg file in order. A damaged or foreign stretch of
// bytes is skipped up to the next whole page whose checksum holds, as Ogg
// readers do. A FIFO or device is refused without being waited on.
class OggFile {
 public:
  OggFile() = default;
  ~OggFile();
  OggFile(const OggFile&) = delete;
  OggFile& operator=(const OggFile&) = delete;

  // False with the reason when the file cannot be read.
  bool Open(const std::string& path, std::string& why);
  // The next page; false at the end of the file, when it cannot be read, or
  // once `cancel` (if given) is set.
  bool NextPage(OggPage& page, const std::atomic<bool>* cancel);

 private:
  bool Have(uint64_t at, std::size_t n);
  const uint8_t* At(uint64_t at) const { return buf_.data() + (at - bufAt_); }

  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  uint64_t bufAt_ = 0;
  std::vector<uint8_t> buf_;
};

}  // namespace platform::detail
