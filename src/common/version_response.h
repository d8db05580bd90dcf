#pragma once

#include "result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace libtarnwick::common {

// The most of a version answer a root process reads into memory.
inline constexpr std::size_t kMaxVersionResponseBytes = 1 << 20;

// The "url" text of an answer: one JSON object in which "url" occurs exactly once, or an array
// whose one element is the text; white space around it and nothing else. InvalidData errors read
// "Failed to decode version response: " + detail.
qel_common::Result<std::string> parse_version_response(std::string_view body);

} // namespace libtarnwick::common
