#pragma once

#include <string>
#include <string_view>

namespace qel_common::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// Each maximal invalid subsequence becomes U+FFFD, as the Unicode standard recommends.
std::string to_lossy(std::string_view bytes);

// Appends the UTF-8 encoding of a Unicode scalar value (no surrogate, at most U+10FFFF).
void append(std::string& out, char32_t code_point);

} // namespace qel_common::utf8
