#pragma once

// Admission of a peer on a protected IPC channel: by uid (root or the console owner), then by
// executable (the daemon's own, or on "_service" a sibling named like the app or "service").
// The uid rule is the boundary; the executable rule is pid-based and can be raced.

#include "result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace libtarnwick::ipc::auth {

enum class Admission
{
    Admitted,
    Rejected,
};

// Reads the peer's credentials from the socket and logs every rejection.
Admission authenticate_ipc_peer(int socket_fd, std::string_view postfix, std::string_view app_name);

qel_common::Result<std::filesystem::path> peer_executable_path(std::int32_t pid);
// Same path components, else the same device and inode (following links).
bool same_executable(const std::filesystem::path& a, const std::filesystem::path& b);

// Empties both rejection throttles (tests).
void reset_rejection_throttles();

} // namespace libtarnwick::ipc::auth
