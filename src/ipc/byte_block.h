/*
 * Lets several holders keep the same bytes without copying them, the buffer living until the last
 * holder goes.
 */
#pragma once

// An immutable, shared block of bytes: copies share one buffer, and an empty block owns none.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace libtarnwick::ipc {

using Bytes = std::vector<std::uint8_t>;

class ByteBlock
{
public:
    ByteBlock() = default;
    explicit ByteBlock(Bytes bytes)
    {
        // Keeps a null pointer as the one form of empty, so no allocation is made for zero bytes.
        if (!bytes.empty()) {
            bytes_ = std::make_shared<const Bytes>(std::move(bytes));
        }
    }

    // The span owns nothing: it stays valid only while some block sharing this buffer lives.
    std::span<const std::uint8_t> bytes() const
    {
        return bytes_ ? std::span<const std::uint8_t>{*bytes_} : std::span<const std::uint8_t>{};
    }
    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool empty() const { return size() == 0; }

    friend bool operator==(const ByteBlock& a, const ByteBlock& b)
    {
        const auto x = a.bytes();
        const auto y = b.bytes();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }

private:
    std::shared_ptr<const Bytes> bytes_;
};

} // namespace libtarnwick::ipc
