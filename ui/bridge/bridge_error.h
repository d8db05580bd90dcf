#pragma once

#include "value.h"

#include <string>

namespace bridge {

// The error of a failed core call. Codes: "EXECUTE_SYNC" (a sync function answered ok false),
// "EXECUTE_SYNC_ABORT" (a sync call that could not be made or decoded), the core's own code for
// a failure it posted, and "BRIDGE" for the bridge's own failures of async and stream calls.
struct BridgeError
{
    std::string code;
    std::string message;
    Value details;

    friend bool operator==(const BridgeError&, const BridgeError&) = default;
};

inline constexpr const char* kExecuteSync = "EXECUTE_SYNC";
inline constexpr const char* kExecuteSyncAbort = "EXECUTE_SYNC_ABORT";
inline constexpr const char* kBridgeFailure = "BRIDGE";

inline BridgeError bridgeFailure(std::string message)
{
    return BridgeError{kBridgeFailure, std::move(message), Value::null()};
}

} // namespace bridge
