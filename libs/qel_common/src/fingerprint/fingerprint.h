#pragma once

// The device fingerprint the version check sends: a SHA-512 digest of the selected fact text
// but its last 32 bytes, then those 32 bytes (the id and address fields for the full list) as
// two AES-128 blocks under a key built into the program.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::fingerprint {

using FingerprintKey = std::array<std::uint8_t, 16>;

// The key this build was configured with (VARNO_FINGERPRINT_KEY). Anyone holding the program
// can read it back: it obscures the id and address, it does not protect them.
FingerprintKey configured_fingerprint_key();

// 64 bytes for an empty text, else 96.
std::vector<std::uint8_t> fingerprint_of_text(std::string_view fact_text, const FingerprintKey& key);

// Gathers the hardware facts when this process has none yet (once; other callers wait), then
// computes the fingerprint of the named facts under the configured key.
std::vector<std::uint8_t> device_fingerprint(const std::vector<std::string>& names);

// The same bytes, kept per list of names once the first fingerprint of the process exists:
// the call that gathers the facts stores nothing, later ones fill and use the cache.
std::vector<std::uint8_t> cached_device_fingerprint(const std::vector<std::string>& names);

// A copy of the cache; nothing before the first fingerprint of the process.
std::optional<std::map<std::string, std::vector<std::uint8_t>>> fingerprint_cache_snapshot();

// The gathering: sets the process's facts and an empty cache; runs at most once per process.
void hardware_facts();

} // namespace qel_common::fingerprint
