#include "chunk_reader.h"

#include "file_ops.h"

namespace vorn {

bool ChunkReader::Fill(uint64_t position, uint64_t count) {
    if (window_.empty()) window_.resize(static_cast<size_t>(fileLength_ < CopyChunkSize ? fileLength_ : CopyChunkSize));
    uint64_t start = position;
    // Walking backwards (repacking visits the table from its end): place the
    // window so that it ends where the wanted range ends, and the ranges in
    // front of it come from the same read.
    if (position < windowStart_ && count < CopyChunkSize) {
        uint64_t end = position + count;
        start = end > CopyChunkSize ? end - CopyChunkSize : 0;
    }
    uint64_t length = fileLength_ - start;
    if (length > CopyChunkSize) length = CopyChunkSize;
    if (length == 0 || !ReadFully(fd_, window_.data(), static_cast<size_t>(length), start)) {
        windowStart_ = windowEnd_ = 0;
        return false;
    }
    windowStart_ = start;
    windowEnd_ = start + length;
    return true;
}

}  // namespace vorn
