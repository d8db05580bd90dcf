/*
 * Cleans and validates the bytes that command-line tools print. Trimming works on views without
 * copying; the strict decoder walks the input one sequence at a time and stops at the first bad
 * one with its position, while the lossy variant does not fail and is meant for messages.
 */
#include "tool_text.h"

#include "utf8.h"

namespace libtarnwick::updater {
namespace {

// Compares plain characters, because std::isspace depends on the locale and is undefined for
// negative char values, which bytes from 0x80 up can be.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

// The result points into the caller's storage and must not outlive it; text of white space alone
// gives an empty view.
std::string_view trim_whitespace(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

qel_common::Result<std::string> decode_utf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range per lead byte excludes overlong forms, surrogates and code
        // points above U+10FFFF.
        std::size_t width = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            width = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            width = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            width = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // Counts the bytes accepted so far, the lead included; 0 means that the byte cannot start
        // a sequence. For E2 82 at the end of the input it reaches 2 of 3, which is incomplete;
        // for E2 28 it stays at 1, which is invalid.
        std::size_t good = width == 0 ? 0 : 1;
        while (good > 0 && good < width && i + good < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i + good]);
            const bool in_range = good == 1 ? (c >= low && c <= high) : is_continuation(c);
            if (!in_range) {
                break;
            }
            ++good;
        }
        if (width != 0 && good == width) {
            i += width;
            continue;
        }
        // A bad byte stops the count before the end of the input, so reaching the end here means
        // that the sequence was merely cut off.
        if (width != 0 && i + good == bytes.size()) {
            return qel_common::make_error(qel_common::ErrorKind::InvalidData,
                                          "incomplete utf-8 byte sequence from index " + std::to_string(i));
        }
        return qel_common::make_error(qel_common::ErrorKind::InvalidData, "invalid utf-8 sequence of " +
                                                                              std::to_string(good == 0 ? 1 : good) +
                                                                              " bytes from index " + std::to_string(i));
    }
    return std::string(bytes);
}

std::string lossy_trimmed(std::string_view bytes)
{
    // The trimmed view may refer to the temporary from to_lossy, so it is copied into a string
    // within the same expression.
    return std::string(trim_whitespace(qel_common::utf8::to_lossy(bytes)));
}

} // namespace libtarnwick::updater
