/*
 * Makes random UUIDs, writes them as hyphenated text and reads that text back; parsing checks the
 * form only, not the version or variant bits.
 */
#include "uuid_text.h"

#include "hex_digit.h"
#include "password_security/sodium_ready.h"

#include <sodium.h>

namespace libtarnwick::server::connection {

namespace {

constexpr std::size_t kTextLength = 36;

bool is_hyphen_position(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid random_uuid_v4()
{
    qel_common::password_security::ensure_sodium();
    Uuid uuid;
    randombytes_buf(uuid.data(), uuid.size());
    // Keeps the low four bits and puts version 4 above them: 0xAB becomes 0x4B.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF.
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
    return uuid;
}

std::string uuid_text(const Uuid& uuid)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kTextLength);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // Byte indexes, not text positions: hyphens before bytes 4, 6, 8 and 10 land at characters
        // 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[uuid[i] >> 4];
        text += kDigits[uuid[i] & 0x0F];
    }
    return text;
}

std::optional<Uuid> parse_uuid_text(std::string_view text)
{
    if (text.size() != kTextLength) {
        return std::nullopt;
    }
    Uuid uuid{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < kTextLength;) {
        if (is_hyphen_position(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = qel_common::hex_digit_value(text[i]);
        // Digit groups have even lengths, so i is at most 34 here and i + 1 stays in range.
        const int low = qel_common::hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        uuid[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

} // namespace libtarnwick::server::connection
