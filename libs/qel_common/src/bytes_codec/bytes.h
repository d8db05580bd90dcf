#pragma once

// Byte vectors and shared byte runs of the connection layer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace qel_common::bytes_codec {

// Leaves new elements uninitialised: a buffer that is about to be overwritten whole (an encoded
// message, a sealed frame) is not zeroed first.
template <class T>
struct NoInitAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = NoInitAllocator<U>;
    };
    NoInitAllocator() = default;
    template <class U>
    NoInitAllocator(const NoInitAllocator<U>&) noexcept
    {}
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Bytes = std::vector<std::uint8_t, NoInitAllocator<std::uint8_t>>;

inline Bytes to_bytes(std::span<const std::uint8_t> bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// A run of bytes inside shared storage: a frame split off a read buffer keeps the buffer's
// storage alive without copying. The holder owns the run and may change its bytes.
class SharedBytes
{
public:
    SharedBytes() = default;
    SharedBytes(std::shared_ptr<std::uint8_t[]> storage, std::uint8_t* data, std::size_t size)
        : storage_(std::move(storage))
        , data_(data)
        , size_(size)
    {}
    static SharedBytes copy_of(std::span<const std::uint8_t> bytes);
    // Takes the vector over: its bytes are not copied.
    static SharedBytes adopt(Bytes bytes);

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<std::uint8_t> span() { return {data_, size_}; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    // Keeps the first `size` bytes.
    void truncate(std::size_t size) { size_ = size < size_ ? size : size_; }
    const std::uint8_t* storage() const { return storage_.get(); }
    const std::shared_ptr<std::uint8_t[]>& shared_storage() const { return storage_; }

private:
    std::shared_ptr<std::uint8_t[]> storage_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A read-only run of bytes that keeps its storage alive. A field parsed out of a frame points into
// the frame's storage instead of copying it (and keeps the whole frame alive while it lives); a
// value built in code owns storage of its own. Nothing writes through it, so copies share safely.
class SharedSlice
{
public:
    using value_type = std::uint8_t;
    using const_iterator = const std::uint8_t*;
    using iterator = const_iterator;

    SharedSlice() = default;
    // Takes the vector over: its bytes are not copied.
    SharedSlice(Bytes bytes);
    SharedSlice(std::shared_ptr<const void> storage, const std::uint8_t* data, std::size_t size)
        : storage_(size == 0 ? nullptr : std::move(storage))
        , data_(size == 0 ? nullptr : data)
        , size_(size)
    {}
    static SharedSlice copy_of(std::span<const std::uint8_t> bytes);

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    operator std::span<const std::uint8_t>() const { return span(); }
    const void* storage() const { return storage_.get(); }

    friend bool operator==(const SharedSlice& a, const SharedSlice& b)
    {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
    }

private:
    std::shared_ptr<const void> storage_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace qel_common::bytes_codec
