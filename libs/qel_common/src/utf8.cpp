#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace qel_common::utf8 {
namespace {

// Length of the valid sequence at the front of `s`, or 0 when it is invalid. On 0, `*bad`
// holds the length of the maximal invalid subsequence to replace (at least 1).
std::size_t valid_sequence(std::string_view s, std::size_t* bad)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if (b0 >= 0xE1 && b0 <= 0xEC) {
        need = 2;
    } else if (b0 == 0xED) {
        need = 2;
        hi = 0x9F;
    } else if (b0 >= 0xEE && b0 <= 0xEF) {
        need = 2;
    } else if (b0 == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        need = 3;
    } else if (b0 == 0xF4) {
        need = 3;
        hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= s.size()) {
            *bad = i;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            *bad = i;
            return 0;
        }
    }
    return need + 1;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool ascii_block(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & kHighBits) == 0;
}

// Long ASCII stretches (a settings frame is mostly one) four words at a time, one test for all.
constexpr std::size_t kWideBlock = 32;

bool ascii_wide_block(const char* p)
{
    std::uint64_t words[kWideBlock / 8];
    std::memcpy(words, p, sizeof words);
    return ((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0;
}

} // namespace

bool is_valid(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (i + kWideBlock <= bytes.size() && ascii_wide_block(bytes.data() + i)) {
            i += kWideBlock;
            continue;
        }
        if (i + 8 <= bytes.size() && ascii_block(bytes.data() + i)) {
            i += 8;
            continue;
        }
        // Short texts end in a tail of fewer than 8 bytes, mostly ASCII: no call for those.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const auto n = valid_sequence(bytes.substr(i), &bad);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string to_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const auto n = valid_sequence(bytes.substr(i), &bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace qel_common::utf8
