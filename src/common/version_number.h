#pragma once

#include <cstdint>
#include <string_view>

namespace libtarnwick::common {

// The version built into the daemon.
inline constexpr std::string_view kBuiltInVersion = "1.6.0-varno";

// a.b.c gives a × 1000000 + b × 1000 + c × 10; a number between the first and the next "-" is
// added. A piece that is not a signed decimal within 64 bits counts as 0; the sums wrap.
std::int64_t version_to_number(std::string_view version);

} // namespace libtarnwick::common
