#pragma once

// Version-4 UUIDs as the switch-sides exchange carries them: 36 characters, lowercase when made.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace libtarnwick::server::connection {

using Uuid = std::array<std::uint8_t, 16>;

// Random bytes from libsodium with the version and variant bits set.
Uuid random_uuid_v4();
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lowercase hex.
std::string uuid_text(const Uuid& uuid);
// Only that hyphenated form, hex digits of either case.
std::optional<Uuid> parse_uuid_text(std::string_view text);

} // namespace libtarnwick::server::connection
