#pragma once

// The growable read buffer of a framed connection: bytes come in at the back, frames leave from
// the front as SharedBytes that share its storage.

#include "bytes_codec/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace qel_common::bytes_codec {

class ReadBuffer
{
public:
    static constexpr std::size_t kInitialCapacity = 8192;
    // Growth per step never exceeds this, so a forged length cannot reserve memory far ahead of
    // the bytes that actually arrived.
    static constexpr std::size_t kMaxGrowth = 256 * 1024;

    explicit ReadBuffer(std::size_t initial_capacity = kInitialCapacity);

    std::size_t size() const { return end_ - begin_; }
    bool empty() const { return end_ == begin_; }
    const std::uint8_t* data() const { return storage_.get() + begin_; }
    std::span<const std::uint8_t> bytes() const { return {data(), size()}; }
    std::size_t capacity() const { return capacity_; }
    std::size_t spare() const { return capacity_ - end_; }

    // Makes spare() at least `additional`. New storage holds the buffered bytes plus
    // max(additional, min(capacity, kMaxGrowth)); frames already split off keep the old storage.
    void reserve(std::size_t additional);
    // The spare room, to be filled and then committed.
    std::span<std::uint8_t> free_room() { return {storage_.get() + end_, spare()}; }
    void commit(std::size_t count) { end_ += count; }
    void append(std::span<const std::uint8_t> bytes);

    void consume(std::size_t count);
    SharedBytes split_front(std::size_t count);
    bool shares_storage(const SharedBytes& bytes) const { return bytes.storage() == storage_.get(); }

private:
    void reuse_if_drained();

    std::shared_ptr<std::uint8_t[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace qel_common::bytes_codec
