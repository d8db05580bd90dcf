/*
 * Converts session ids between 16 raw bytes and dashed hex text, and draws random ones. parse()
 * and toString() mirror each other: one skips the dashes at fixed text offsets, the other puts
 * them back before fixed byte indexes.
 */
#include "session_id.h"

#include <sodium.h>

namespace bridge {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isDashPosition(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

std::optional<SessionId> SessionId::parse(std::string_view text)
{
    // With 4 dashes, 36 characters leave 32 digits, so the loop fills exactly 16 bytes and text[i
    // + 1] stays inside the text.
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return SessionId(bytes);
}

SessionId SessionId::randomV4()
{
    // sodium_init is idempotent and thread-safe; randombytes needs it once per process.
    if (sodium_init() < 0) {
        std::abort();
    }
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // The high nibble becomes the version, 4, and the low one stays random: 0xAB turns into 0x4B.
    // Below, the top two bits of byte 8 become binary 10, the variant: 0xFF turns into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return SessionId(bytes);
}

std::string SessionId::toString() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Byte indexes, not text offsets: these dashes land at offsets 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kDigits[m_bytes[i] >> 4]);
        out.push_back(kDigits[m_bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace bridge
