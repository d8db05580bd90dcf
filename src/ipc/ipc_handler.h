#pragma once

// The handler of incoming IPC messages. The daemon serves only "_service", whose gate lets only
// SyncConfig through, so only the settings-sync branch exists; every other kind is dropped
// without effect, reply or log.

#include "data.h"
#include "ipc_connection.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <source_location>
#include <utility>

namespace libtarnwick::ipc {

boost::asio::awaitable<void> handle_ipc_message(IpcConnection& connection, Data message);

// With a pair: snapshot the watched options, store both records, reply SyncConfig without a
// pair, react to the option changes. Without: reply with the daemon's own pair.
boost::asio::awaitable<void> handle_sync_config(IpcConnection& connection,
                                                std::optional<std::pair<Config, Config2>> pair);

// An error the system does not act on: its text, ", ", then target:file:line:column.
void log_ignored_error(const qel_common::Error& error,
                       const std::source_location& where = std::source_location::current());

} // namespace libtarnwick::ipc
