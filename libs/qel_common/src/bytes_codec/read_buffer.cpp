/*
 * Keeps the unread bytes between two offsets of one shared allocation. Appending moves the end,
 * consuming and splitting move the beginning. Split frames share the allocation, so its front is
 * reused only while the buffer is the sole owner; otherwise growth moves to new storage.
 */
#include "bytes_codec/read_buffer.h"

#include <algorithm>
#include <cstring>

namespace qel_common::bytes_codec {

namespace {

std::shared_ptr<std::uint8_t[]> allocate(std::size_t capacity)
{
    return std::make_shared_for_overwrite<std::uint8_t[]>(capacity);
}

} // namespace

ReadBuffer::ReadBuffer(std::size_t initial_capacity)
    : storage_(allocate(initial_capacity))
    , capacity_(initial_capacity)
{}

void ReadBuffer::reserve(std::size_t additional)
{
    if (spare() >= additional) {
        return;
    }
    const std::size_t live = size();
    // Alone with the storage, the room in front of the buffered bytes can be reused.
    if (storage_.use_count() == 1 && capacity_ - live >= additional) {
        // The two ranges may overlap, which memcpy does not allow.
        std::memmove(storage_.get(), storage_.get() + begin_, live);
        begin_ = 0;
        end_ = live;
        return;
    }
    // With capacity 16, a request for 1000 adds 1000; with capacity 1 MiB, a request for 1 adds
    // 262,144.
    const std::size_t room = std::max(additional, std::min(capacity_, kMaxGrowth));
    auto grown = allocate(live + room);
    if (live > 0) {
        std::memcpy(grown.get(), storage_.get() + begin_, live);
    }
    storage_ = std::move(grown);
    capacity_ = live + room;
    begin_ = 0;
    end_ = live;
}

void ReadBuffer::append(std::span<const std::uint8_t> bytes)
{
    reserve(bytes.size());
    // An empty span may carry a null pointer, which memcpy must not be given.
    if (!bytes.empty()) {
        std::memcpy(storage_.get() + end_, bytes.data(), bytes.size());
    }
    end_ += bytes.size();
}

void ReadBuffer::consume(std::size_t count)
{
    begin_ += std::min(count, size());
    reuse_if_drained();
}

SharedBytes ReadBuffer::split_front(std::size_t count)
{
    count = std::min(count, size());
    SharedBytes front(storage_, storage_.get() + begin_, count);
    begin_ += count;
    return front;
}

void ReadBuffer::reuse_if_drained()
{
    if (begin_ == end_ && storage_.use_count() == 1) {
        begin_ = 0;
        end_ = 0;
    }
}

} // namespace qel_common::bytes_codec
