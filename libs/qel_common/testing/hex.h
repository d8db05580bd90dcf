/*
 * Converts between bytes and lowercase, space-separated hex, so that to_hex output reads back
 * through from_hex.
 */
#pragma once

// Hex texts for byte-exact expectations: "a2 01 00" (spaces ignored).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::testing {

inline std::vector<std::uint8_t> from_hex(std::string_view text)
{
    std::vector<std::uint8_t> out;
    // Setting bit 0x20 lowers capitals, so 'A' and 'a' both give 10. Characters are not checked;
    // callers pass only hex digits and spaces.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Spaces may stand between pairs, not inside one; a lone last digit is dropped.
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
        i += 2;
    }
    return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

} // namespace qel_common::testing
