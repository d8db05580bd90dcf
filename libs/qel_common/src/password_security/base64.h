#pragma once

// Standard base64 with "=" padding and no line breaks. Decoding is strict: the whole text must
// be valid, correctly padded base64; nothing is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::password_security {

std::string base64_encode(const std::uint8_t* data, std::size_t size);
// Appends the encoding to `out`: a prefix and a large encoding in one buffer, no second copy.
void base64_append(std::string& out, const std::uint8_t* data, std::size_t size);
std::string base64_encode(std::string_view bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

} // namespace qel_common::password_security
