#pragma once

// Option values kept for the user-interface layer: the full effective option map, taken once at
// first use and not refreshed by anything in the daemon.

#include <string>
#include <string_view>

namespace qel_common::config {

// The cached value of the key, or the empty text.
std::string ui_cached_option(std::string_view key);

} // namespace qel_common::config
