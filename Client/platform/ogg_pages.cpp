/*
 * Reads an Ogg file as a run of whole pages whose checksums hold. Until Open succeeds, size_ is 0
 * and NextPage finds nothing. NextPage moves pos_ forward, asks Have for each range before At
 * points into it, and steps on to the next "OggS" when a candidate fails a check. The buffer is a
 * single window starting at file offset bufAt_; Have replaces it as a whole, so a pointer from At
 * is stale after a reload.
 */
#include "platform/ogg_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace platform::detail {

namespace {

constexpr std::size_t kHeaderBytes = 27;
// What is read from the file at a time: a few of the largest pages.
constexpr std::size_t kReadBytes = 256 << 10;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
int64_t Le64(const uint8_t* p) { return static_cast<int64_t>(uint64_t{Le32(p)} | (uint64_t{Le32(p + 4)} << 32)); }

// Entry i is what top byte i leaves in the remainder after eight shifts. For i = 1, r starts at
// 0x01000000, is 0x80000000 after seven shifts, and the eighth gives 0x04C11DB7.
constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}

uint32_t Crc(uint32_t crc, const uint8_t* p, std::size_t n) {
  static constexpr std::array<uint32_t, 256> kTable = CrcTable();
  for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kTable[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

}  // namespace

OggFile::~OggFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OggFile::Open(const std::string& path, std::string& why) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    why = std::string("cannot read the file (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "cannot read the file (not a file)";
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool OggFile::NextPage(OggPage& page, const std::atomic<bool>* cancel) {
  for (;;) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
    if (!Have(pos_, kHeaderBytes)) return false;
    const uint8_t* p = At(pos_);
    if (std::memcmp(p, "OggS", 4) != 0) {
      const std::size_t held = static_cast<std::size_t>(bufAt_ + buf_.size() - pos_);
      // The search starts one byte on, so the loop moves forward. Without a match the last three
      // bytes are kept, since a pattern may start there and end in the next window.
      const void* next = ::memmem(p + 1, held - 1, "OggS", 4);
      pos_ = next != nullptr ? pos_ + static_cast<uint64_t>(static_cast<const uint8_t*>(next) - p)
                             : bufAt_ + buf_.size() - 3;
      continue;
    }
    const std::size_t segments = p[26];
    if (p[4] != 0 || !Have(pos_, kHeaderBytes + segments)) {
      ++pos_;
      continue;
    }
    std::size_t bodyBytes = 0;
    for (std::size_t i = 0; i < segments; ++i) bodyBytes += At(pos_)[kHeaderBytes + i];
    const std::size_t pageBytes = kHeaderBytes + segments + bodyBytes;
    // A false header can claim any length, so only one byte is skipped and a real page inside the
    // claimed range is still found.
    if (!Have(pos_, pageBytes)) {
      ++pos_;
      continue;
    }
    // The calls to Have may have reloaded the buffer, so the pointer is taken afresh.
    p = At(pos_);
    static constexpr uint8_t kNoCrc[4] = {};
    // The checksum covers the page with its own field (bytes 22 to 25) taken as zero.
    uint32_t crc = Crc(0, p, 22);
    crc = Crc(crc, kNoCrc, 4);
    crc = Crc(crc, p + 26, pageBytes - 26);
    if (crc != Le32(p + 22)) {
      ++pos_;
      continue;
    }
    page.flags = p[5];
    page.granule = Le64(p + 6);
    page.serial = Le32(p + 14);
    page.sequence = Le32(p + 18);
    page.lacing.assign(p + kHeaderBytes, p + kHeaderBytes + segments);
    page.body.assign(p + kHeaderBytes + segments, p + pageBytes);
    pos_ += pageBytes;
    return true;
  }
}

// Makes the bytes [at, at + n) of the file readable through At; false when
// the file ends before them.
bool OggFile::Have(uint64_t at, std::size_t n) {
  if (at >= bufAt_ && at + n <= bufAt_ + buf_.size()) return true;
  if (at > size_ || n > size_ - at) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(size_ - at, std::max(n, kReadBytes)));
  buf_.resize(want);
  bufAt_ = at;
  std::size_t got = 0;
  while (got < want) {
    const ssize_t r = ::pread(fd_, buf_.data() + got, want - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    // Zero means the file is now shorter than at Open; the bytes already read stay usable.
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  buf_.resize(got);
  return n <= got;
}

}  // namespace platform::detail
