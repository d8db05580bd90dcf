#pragma once

// The handler of incoming IPC messages. The daemon serves only "_service", whose gate lets only
// SyncConfig through; the other branches serve the per-user channels of the product's per-user
// process (and the tests that run it), reading and changing the settings and the session-side
// registries and answering on the same connection. No record prints a message's content.

#include "data.h"
#include "ipc_connection.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <utility>

namespace libtarnwick::ipc {

// Suspends only while a reply is written and, for Close, while it sleeps. Never closes the
// connection; Close ends the process.
boost::asio::awaitable<void> handle_ipc_message(IpcConnection& connection, Data message);

// With a pair: snapshot the watched options, store both records, reply SyncConfig without a
// pair, react to the option changes. Without: reply with the daemon's own pair.
boost::asio::awaitable<void> handle_sync_config(IpcConnection& connection,
                                                std::optional<std::pair<Config, Config2>> pair);

// True when `frame` is the SyncConfig store of exactly the records held now, in our writer's
// text: decoding and storing it would change nothing, so the answer handle_sync_config gives a
// store is put in the connection's send text instead, to go out with ipc_send_text. False for
// any other frame, which is decoded as usual.
bool prepare_unchanged_store_answer(IpcConnection& connection, std::span<const std::uint8_t> frame);

// An error the system does not act on: its text, ", ", then target:file:line:column.
void log_ignored_error(const qel_common::Error& error,
                       const std::source_location& where = std::source_location::current());

// The public half of a key pair as lowercase hex in groups of four digits, one blank between.
std::string fingerprint_text(const std::vector<std::uint8_t>& public_key);

} // namespace libtarnwick::ipc
