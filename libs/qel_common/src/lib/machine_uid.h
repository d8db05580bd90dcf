#pragma once

// The machine UID: the platform UUID text, read with retries once per process and then cached;
// while it cannot be read, the device's public key stands in (never cached).

#include <chrono>
#include <cstdint>
#include <string>

namespace qel_common {

inline constexpr auto kMachineUidRetryPause = std::chrono::milliseconds{50};
inline constexpr unsigned kMachineUidAttempts = 8;
// The daemon runs as root and starts early in boot, when the registry may not be ready yet.
inline constexpr unsigned kMachineUidAttemptsAsRoot = 16;
inline constexpr std::uint64_t kMaxMachineUidFailureLines = 30;

// Bytes of the UID. Never fails.
std::string machine_uid();

} // namespace qel_common
