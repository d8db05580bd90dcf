/*
 * Turns a version text into one 64-bit number, so that versions can be compared as integers. The
 * text is cut at its first dash; the part before it is folded piece by piece in base 1000, its
 * last piece is raised to ten times its weight, and the number after the dash is added. Unreadable
 * pieces become 0 and sums wrap, so any text gives a result.
 */
#include "version_number.h"

#include <charconv>

namespace libtarnwick::common {
namespace {

// Two's-complement wrapping, without the undefined behaviour of signed overflow.
std::int64_t wrap_add(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrap_mul(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// An optional "+" or "-" and digits, nothing else.
std::int64_t piece_value(std::string_view piece)
{
    std::string_view digits = piece;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Refuses a second sign: "+-6" without its plus would pass from_chars as -6. An empty piece
    // must also return here, before piece.front() is read.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') {
        return 0;
    }
    // from_chars takes a "-" but no "+".
    const std::string_view text = piece.front() == '+' ? digits : piece;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return value;
}

} // namespace

std::int64_t version_to_number(std::string_view version)
{
    const auto dash = version.find('-');
    const std::string_view main = version.substr(0, dash);
    std::int64_t n = 0;
    std::int64_t last = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = main.find('.', start);
        last = piece_value(main.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        n = wrap_add(wrap_mul(n, 1000), last);
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // The last piece is already in n once, so nine more make it count tenfold: 1006001 + 9 =
    // 1006010 for 1.6.1.
    n = wrap_add(n, wrap_mul(last, 9));
    if (dash != std::string_view::npos) {
        const auto rest = version.substr(dash + 1);
        n = wrap_add(n, piece_value(rest.substr(0, rest.find('-'))));
    }
    return n;
}

} // namespace libtarnwick::common
