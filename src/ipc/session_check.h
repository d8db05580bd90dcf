#pragma once

// Whether a user at this computer has a remote session going: the root updater asks each user
// with a graphical session, through that user's main IPC channel, and puts an update off unless
// every one answers that it has no active connection.

#include "ipc_connection.h"

#include "result.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace libtarnwick::ipc {

struct SessionCheckTimeouts
{
    std::uint64_t connect_ms = 1000;
    std::uint64_t answer_ms = 1000;
};

// True when `users` is empty or every user's application, once verified, answers
// HasNoActiveConns with true; false at the first user where anything else happens. The users
// are asked in order, one connection at a time. Nothing is logged.
boost::asio::awaitable<bool> active_session_check(std::vector<std::uint32_t> users, SessionCheckTimeouts timeouts = {});

// The user's main channel, connected, when the peer is that user's copy of the installed
// application; else "Rejected user IPC peer for uid " + uid, or the connect error.
boost::asio::awaitable<qel_common::Result<std::unique_ptr<IpcConnection>>>
connect_verified_user_main(std::uint32_t uid, std::uint64_t connect_timeout_ms);

} // namespace libtarnwick::ipc
