/*
 * Appends JSON values to a string without building a tree. Strings are copied in runs between the
 * bytes that need an escape, byte arrays use a table of ready-made digits, and floats get their
 * digits from std::to_chars and are then laid out again by the place of the decimal point. The
 * tables are built at compile time and shared by all calls.
 */
#include "json_output.h"

#include "plain_run.h"

#include <array>
#include <cmath>
#include <cstring>

namespace libtarnwick::ipc {
namespace {

// The escape of each stop byte: 0 none, 'u' the six-character form, else the letter after "\".
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) {
        table[c] = 'u';
    }
    // These replace the 'u' set above for the control characters that have a short form, so they
    // must come after the loop.
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// The digits have no terminator; `length` tells how many of the three count.
struct ByteDigits
{
    char text[3];
    std::uint8_t length;
};

constexpr std::array<ByteDigits, 256> kByteDigits = [] {
    std::array<ByteDigits, 256> table{};
    for (int v = 0; v < 256; ++v) {
        auto& d = table[v];
        if (v >= 100) {
            // For 207: 207 / 100 = 2, 207 / 10 % 10 = 0 and 207 % 10 = 7.
            d = {{static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                  static_cast<char>('0' + v % 10)},
                 3};
        } else if (v >= 10) {
            d = {{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0}, 2};
        } else {
            d = {{static_cast<char>('0' + v), 0, 0}, 1};
        }
    }
    return table;
}();

} // namespace

void write_json_string(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const char* p = text.data();
    const char* const end = p + text.size();
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (;;) {
        // The run must stop only at bytes with an entry in kEscapes; for another byte the code
        // below would write a backslash and a zero byte.
        const std::size_t run = plain_run(p, end);
        out.append(p, run);
        p += run;
        if (p == end) {
            break;
        }
        const auto c = static_cast<unsigned char>(*p++);
        const char e = kEscapes[c];
        if (e == 'u') {
            const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        } else {
            const char escape[2] = {'\\', e};
            out.append(escape, sizeof escape);
        }
    }
    out += '"';
}

void write_json_integer(std::span<const std::uint8_t> bytes, std::string& out)
{
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        const auto& d = kByteDigits[bytes[i]];
        out.append(d.text, d.length);
    }
    out += ']';
}

void write_json_f32(std::string& out, float value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Tests the sign bit and not `value < 0`, so that negative zero comes out as "-0.0".
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    if (value == 0) {
        out += "0.0";
        return;
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    char sci[32];
    const auto end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(end - sci)));
    // A float needs at most nine significant digits to read back exactly, so 16 places are enough.
    char digits[16];
    int n = 0;
    for (const char* p = sci; p < e; ++p) {
        if (*p != '.') {
            digits[n++] = *p;
        }
    }
    int exponent = 0;
    // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over.
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    const int p = exponent + 1; // place of the decimal point
    // Zeros needed between the last digit and the point; negative when the point falls among the
    // digits.
    const int k = p - n;
    // 100 has the digit "1", p = 3 and k = 2, which gives "100.0". For 1.5, p = 1 and k = -1, so
    // the next branch writes "1.5".
    if (k >= 0 && p <= 13) {
        out.append(digits, n);
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (p >= 1 && p <= 13) {
        out.append(digits, p);
        out += '.';
        out.append(digits + p, n - p);
    } else if (p >= -5 && p <= 0) {
        // 0.00001 has p = -4: four zeros after "0." and then the digit.
        out += "0.";
        out.append(static_cast<std::size_t>(-p), '0');
        out.append(digits, n);
    } else {
        // 1e13 has p = 14 and is written "1e13"; 1e-7 has p = -6 and is written "1e-7".
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, n - 1);
        }
        out += 'e';
        write_json_int(out, p - 1);
    }
}

} // namespace libtarnwick::ipc
