#pragma once

// The run of bytes a JSON string holds as they are (all but the quote, the reverse solidus and
// the control characters), found eight bytes at a time: the writer copies such a run in one
// append and the scanner steps over it, instead of a table look-up per byte. Where the processor
// has 16-byte vectors (x86-64 always does) the run is found sixteen bytes at a time first.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    const __m128i quote16 = _mm_set1_epi8('"');
    const __m128i backslash16 = _mm_set1_epi8('\\');
    const __m128i last_control16 = _mm_set1_epi8(0x1f);
    for (; end - q >= 16; q += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // A byte is a control character exactly when its unsigned minimum with 0x1f is itself.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control16), bytes);
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote16), _mm_cmpeq_epi8(bytes, backslash16)), control);
        if (const int marks = _mm_movemask_epi8(stops); marks != 0) {
            return static_cast<std::size_t>(q - p) +
                   static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marks)));
        }
    }
#endif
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
