/*
 * Sent bytes are skipped by moving an offset, and their space is reclaimed later.
 */
#include "bytes_codec/write_buffer.h"

#include <algorithm>

namespace qel_common::bytes_codec {

void WriteBuffer::consume(std::size_t count)
{
    begin_ += std::min(count, size());
    if (begin_ == bytes_.size()) {
        bytes_.clear();
        begin_ = 0;
    } else if (begin_ >= kInitialCapacity && begin_ * 2 >= bytes_.size()) {
        // Waiting until at least half is sent means no more bytes are moved than are dropped.
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(begin_));
        begin_ = 0;
    }
}

} // namespace qel_common::bytes_codec
