#pragma once

// An address range that faults on any access and costs no memory: a huge payload that code must
// refuse before reading a byte of it.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace qel_common::testing {

class UntouchableMemory
{
public:
    explicit UntouchableMemory(std::size_t size)
        : size_(size)
        , base_(mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {}
    ~UntouchableMemory()
    {
        if (base_ != MAP_FAILED) {
            munmap(base_, size_);
        }
    }
    UntouchableMemory(const UntouchableMemory&) = delete;
    UntouchableMemory& operator=(const UntouchableMemory&) = delete;

    bool mapped() const { return base_ != MAP_FAILED; }
    std::span<const std::uint8_t> span() const { return {static_cast<const std::uint8_t*>(base_), size_}; }

private:
    std::size_t size_;
    void* base_;
};

} // namespace qel_common::testing
