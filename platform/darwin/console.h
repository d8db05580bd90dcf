#pragma once

#include <cstdint>
#include <optional>

namespace platform::darwin {

// The owner of the console device: the user logged in at the screen. Absent when its status
// cannot be read. Read by stat of the console path of system_paths, never through `ls`.
std::optional<std::uint32_t> console_owner_uid();

} // namespace platform::darwin
