/*
 * Converts between bytes and padded base64 through libsodium. Both encode overloads end in
 * base64_append, which writes straight into the caller's string, while base64_decode returns
 * nothing unless the entire text was consumed. Encoding and decoding both run ensure_sodium before
 * they call the library.
 */
#include "base64.h"

#include "sodium_ready.h"

#include <sodium.h>

namespace qel_common::password_security {

void base64_append(std::string& out, const std::uint8_t* data, std::size_t size)
{
    ensure_sodium();
    const std::size_t start = out.size();
    // The encoded length counts the terminating NUL that sodium writes.
    const std::size_t length = sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(start + length);
    sodium_bin2base64(out.data() + start, length, data, size, sodium_base64_VARIANT_ORIGINAL);
    // Drops that NUL again: 2 bytes encode to 4 characters, so `length` is 5 and 4 remain.
    out.resize(start + length - 1);
}

std::string base64_encode(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    base64_append(text, data, size);
    return text;
}

std::string base64_encode(std::string_view bytes)
{
    return base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text)
{
    ensure_sodium();
    // Three bytes for every four characters, plus 3 so that the division's remainder still has
    // room.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium can succeed on a valid beginning and merely report where it
    // stopped. The comparison is what rejects trailing characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

} // namespace qel_common::password_security
