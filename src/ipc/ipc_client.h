#pragma once

// The client side of the local IPC: connect to a channel within a time-out, wait a limited time
// for one message. Nothing here logs; every failure goes to the caller.

#include "ipc_connection.h"
#include "ipc_decode.h"

#include "result.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace libtarnwick::ipc {

// A SyncConfig is a few KB: root reads at most 1 MiB a frame on "_service", 64 MiB elsewhere.
inline constexpr std::uint64_t kServiceMaxFrameLength = 1024 * 1024;
inline constexpr std::uint64_t kDefaultMaxFrameLength = 64 * 1024 * 1024;
std::uint64_t max_frame_length_for(std::string_view postfix);

using ConnectResult = qel_common::Result<std::unique_ptr<IpcConnection>>;

boost::asio::awaitable<ConnectResult> ipc_connect_timeout(const std::string& socket_path, std::uint64_t timeout_ms,
                                                          std::uint64_t max_frame_length = kDefaultMaxFrameLength);
boost::asio::awaitable<ConnectResult> ipc_client_connect(std::string_view postfix, std::uint64_t timeout_ms);
// A message, nothing for an undecodable frame, or an error: the time-out ("deadline has
// elapsed"), the end of the stream ("reset by the peer") or a read failure.
boost::asio::awaitable<IpcReceived> ipc_client_receive_timed(IpcConnection& connection, std::uint64_t timeout_ms);

// Root's lookup of a user's main channel through that user's "--server" process. Per thread
// and off; nothing in the daemon turns it on.
void set_root_user_main_lookup(bool on);
qel_common::Result<std::uint32_t> find_user_main_uid();

} // namespace libtarnwick::ipc
