#pragma once

// Serving one IPC channel: accept forever, authenticate peers of protected channels, one task
// per admitted connection on the caller's runtime.

#include "ipc_connection.h"

#include "result.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

namespace libtarnwick::ipc {

// Returns only with the listener's error.
boost::asio::awaitable<qel_common::Result<void>> ipc_server_loop(std::string postfix);

// Reads one message after the other and hands each to the handler, until the stream ends. On
// "_service" only SyncConfig passes; anything else, or an undecodable frame, ends the connection.
boost::asio::awaitable<void> ipc_connection_task(std::unique_ptr<IpcConnection> connection, std::string postfix);

} // namespace libtarnwick::ipc
