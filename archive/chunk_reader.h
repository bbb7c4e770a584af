// Reads byte ranges of an archive file through one bounded window, so that
// copying entries costs memory independent of their sizes and many small
// neighbouring entries cost one read. The window follows forward and
// backward walks through the file alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

inline constexpr size_t CopyChunkSize = size_t{1} << 20;

class ChunkReader {
public:
    ChunkReader(int fd, uint64_t fileLength) : fd_(fd), fileLength_(fileLength) {}

    // Hands the bytes [position, position + count) to sink in pieces of at
    // most CopyChunkSize. False when the file cannot supply them or the sink
    // refuses a piece.
    template <typename Sink>
    bool Read(uint64_t position, uint64_t count, Sink&& sink) {
        if (position > fileLength_ || count > fileLength_ - position) return false;
        while (count > 0) {
            if (position < windowStart_ || position >= windowEnd_) {
                if (!Fill(position, count)) return false;
            }
            uint64_t available = windowEnd_ - position;
            size_t piece = static_cast<size_t>(available < count ? available : count);
            if (!sink(window_.data() + (position - windowStart_), piece)) return false;
            position += piece;
            count -= piece;
        }
        return true;
    }

private:
    bool Fill(uint64_t position, uint64_t count);

    int fd_;
    uint64_t fileLength_;
    std::vector<unsigned char> window_;
    uint64_t windowStart_ = 0;
    uint64_t windowEnd_ = 0;
};

}  // namespace vorn
