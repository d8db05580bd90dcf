#pragma once

// A trusted peer device and the JSON form of the list, which the user interface reads as well:
// an array of objects {"hwid": [bytes], "time": ms, "id", "name", "platform"}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::config {

struct TrustedDevice
{
    // The peer's hardware identifier: the key for removal.
    std::vector<std::uint8_t> hwid;
    // When it was trusted, in milliseconds since the epoch.
    std::int64_t time = 0;
    std::string id;
    std::string name;
    std::string platform;

    bool operator==(const TrustedDevice&) const = default;
};

// 90 days.
inline constexpr std::int64_t kTrustedDeviceValidityMs = 7776000000;
// The largest JSON text stored, in bytes.
inline constexpr std::size_t kMaxTrustedDevicesJson = 1048576;

// Older than 90 days at `now_ms`; an entry exactly 90 days old is kept. A clock before the
// epoch counts as 0, so the subtraction never leaves the 64-bit range whatever `time` holds.
bool is_trusted_device_expired(const TrustedDevice& device, std::int64_t now_ms);

// Compact, members in the order hwid, time, id, name, platform; "[]" for an empty list.
std::string write_trusted_devices_json(const std::vector<TrustedDevice>& devices);

// One array of elements, each an object with all five members (others skipped, none given
// twice) or an array of exactly the five values in order. "hwid" is an array of 0-255 or a
// string of bytes, "time" a 64-bit integer. Any deviation: nothing.
std::optional<std::vector<TrustedDevice>> read_trusted_devices_json(std::string_view text);

} // namespace qel_common::config
