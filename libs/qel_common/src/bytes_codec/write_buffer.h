#pragma once

// The write buffer of a framed connection: encoding appends at the back, the transport takes
// bytes from the front. Bytes a cut-off send left behind stay in front of the next frame.

#include "bytes_codec/bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qel_common::bytes_codec {

class WriteBuffer
{
public:
    static constexpr std::size_t kInitialCapacity = 8192;

    explicit WriteBuffer(std::size_t initial_capacity = kInitialCapacity) { bytes_.reserve(initial_capacity); }

    std::size_t size() const { return bytes_.size() - begin_; }
    bool empty() const { return size() == 0; }
    std::span<const std::uint8_t> pending() const { return {bytes_.data() + begin_, size()}; }
    std::size_t capacity() const { return bytes_.capacity(); }

    void append(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void reserve_more(std::size_t count) { bytes_.reserve(bytes_.size() + count); }
    // Appends `count` bytes left for the caller to fill, and returns where they start.
    std::uint8_t* append_uninitialized(std::size_t count)
    {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + count);
        return bytes_.data() + at;
    }
    void consume(std::size_t count);

private:
    Bytes bytes_;
    std::size_t begin_ = 0;
};

} // namespace qel_common::bytes_codec
