#pragma once

// The run of bytes a JSON string holds as they are (all but the quote, the reverse solidus and
// the control characters), found eight bytes at a time: the writer copies such a run in one
// append and the scanner steps over it, instead of a table look-up per byte.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace libtarnwick::ipc {

// The first byte in memory is the lowest of a loaded word.
static_assert(std::endian::native == std::endian::little);

inline bool is_string_stop(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
}

// The number of bytes from `p` before the first stop byte or `end`.
inline std::size_t plain_run(const char* p, const char* end)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const char* q = p;
    for (; end - q >= 8; q += 8) {
        std::uint64_t word;
        std::memcpy(&word, q, sizeof word);
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        // The high bit of each byte below 0x20 or equal to either: a borrow can only mark bytes
        // above a true one, so the lowest marked byte is the first stop.
        const std::uint64_t stops =
            (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHigh;
        if (stops != 0) {
            return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(std::countr_zero(stops) / 8);
        }
    }
    while (q < end && !is_string_stop(*q)) {
        ++q;
    }
    return static_cast<std::size_t>(q - p);
}

} // namespace libtarnwick::ipc
