#pragma once

// The writer primitives of the compact IPC JSON: strings with their escapes, integers through
// their unsigned magnitude, byte arrays through a digit table, 32-bit floats in their shortest
// form. They append to a std::string and cannot fail.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace libtarnwick::ipc {

// A JSON string: quote, reverse solidus and control characters escaped, everything else
// (the solidus, U+007F and all non-ASCII text) copied as it is.
void write_json_string(std::string& out, std::string_view text);

template <std::integral T>
void write_json_int(std::string& out, T value)
{
    using U = std::make_unsigned_t<T>;
    U magnitude = static_cast<U>(value);
    if constexpr (std::is_signed_v<T>) {
        if (value < 0) {
            out += '-';
            magnitude = static_cast<U>(U{0} - magnitude);
        }
    }
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    out.append(digits, end);
}

// The bytes as a JSON array of decimal numbers: "[", each value 0 to 255 separated by ",", "]".
void write_json_integer(std::span<const std::uint8_t> bytes, std::string& out);

// The shortest decimal that reads back to the same 32-bit value, laid out as plain decimal with
// ".0" for integers up to 13 places and as an exponent form beyond; null when not finite.
void write_json_f32(std::string& out, float value);

inline void write_json_bool(std::string& out, bool value)
{
    out += value ? std::string_view{"true"} : std::string_view{"false"};
}

} // namespace libtarnwick::ipc
