#pragma once

#include <string>
#include <string_view>

namespace qel_common::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// Each maximal invalid subsequence becomes U+FFFD, as the Unicode standard recommends.
std::string to_lossy(std::string_view bytes);

} // namespace qel_common::utf8
