#pragma once

#include "result.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace libtarnwick::platform::macos {

// An IPC server loop for one channel: completes only when the channel can no longer be served.
using IpcServerLoop = std::function<boost::asio::awaitable<qel_common::Result<void>>(std::string postfix)>;

// Runs `loop` for `postfix` on a single-threaded runtime of the calling thread until it
// completes, and returns its result; tasks it spawned (open connections) are dropped with the
// runtime. When the runtime cannot be built the process stops: standard error gets
// "Failed building the Runtime: " and the cause, the exit status is 1.
qel_common::Result<void> run_ipc_server_blocking(std::string_view postfix, const IpcServerLoop& loop);

} // namespace libtarnwick::platform::macos
