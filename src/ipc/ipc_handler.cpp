#include "ipc_handler.h"

#include "option_changes.h"

#include "config/config.h"
#include "config/config2.h"
#include "log.h"

#include <filesystem>

namespace libtarnwick::ipc {

void log_ignored_error(const qel_common::Error& error, const std::source_location& where)
{
    qel_common::log::debug("libtarnwick::ipc", error.text + ", libtarnwick::ipc:" + where.file_name() + ":" +
                                                   std::to_string(where.line()) + ":" + std::to_string(where.column()));
}

boost::asio::awaitable<void> handle_sync_config(IpcConnection& connection,
                                                std::optional<std::pair<Config, Config2>> pair)
{
    if (!pair) {
        kind::SyncConfig reply;
        reply.value.emplace(qel_common::config::config_get(), qel_common::config::config2_get());
        if (auto sent = co_await ipc_client_send(connection, Data{std::move(reply)}); !sent) {
            log_ignored_error(sent.error());
        }
        co_return;
    }
    // The snapshot reacts when it goes out of scope: also when this coroutine is destroyed
    // while the reply is in flight.
    const OptionSnapshot snapshot = option_snapshot();
    qel_common::config::config_set(std::move(pair->first));
    qel_common::config::config2_set(std::move(pair->second));
    if (auto sent = co_await ipc_client_send(connection, Data{kind::SyncConfig{}}); !sent) {
        log_ignored_error(sent.error());
    }
}

boost::asio::awaitable<void> handle_ipc_message(IpcConnection& connection, Data message)
{
    if (auto* sync = std::get_if<kind::SyncConfig>(&message)) {
        co_await handle_sync_config(connection, std::move(sync->value));
    }
}

} // namespace libtarnwick::ipc
