#pragma once

// The trusted-device list: sealed in `trusted_devices` of Config2, served from a process-wide
// cache once read or stored. Entries older than 90 days are dropped on the first read and on
// every store. Lock order: config2_global, then the cache.

#include "trusted_device_json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel_common::config {

// Empty when the stored text does not open or is not a valid list.
std::vector<TrustedDevice> load_trusted_devices();
// Replaces the whole list (expired entries dropped) and stores Config2, also when nothing
// changed; a list whose JSON exceeds 1 MiB is refused (logged) and nothing changes.
void store_trusted_devices(std::vector<TrustedDevice> devices);
// "[]" for an empty or unreadable list.
std::string trusted_devices_json();
// Stores the rest, also when nothing matched.
void remove_trusted_devices(const std::vector<std::vector<std::uint8_t>>& hwids);

} // namespace qel_common::config
