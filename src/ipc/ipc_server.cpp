/*
 * Accepts connections for one channel and serves each in a detached coroutine of its own on the
 * same executor. A new connection first gets its frame limit and, on a protected channel, must
 * pass authentication before a task takes ownership of it. The task then loops over frames: a
 * store request that changes nothing is answered directly from the raw frame, and other frames are
 * decoded and passed to the handler one at a time. Leaving the task destroys the connection.
 */
#include "ipc_server.h"

#include "ipc_client.h"
#include "ipc_decode.h"
#include "ipc_handler.h"
#include "ipc_listener.h"
#include "peer_auth.h"
#include "peer_credentials.h"

#include "config/app_names.h"
#include "config/settings_paths.h"
#include "log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

namespace libtarnwick::ipc {
namespace {

constexpr std::string_view kTarget = "libtarnwick::ipc";

// Gives "Some(501)" for a known uid and "None" for an absent one, for the log line below.
std::string some_or_none(const std::optional<std::uint32_t>& uid)
{
    return uid ? "Some(" + std::to_string(*uid) + ")" : std::string("None");
}

} // namespace

boost::asio::awaitable<qel_common::Result<void>> ipc_server_loop(std::string postfix)
{
    auto listener = co_await create_ipc_listener(postfix);
    if (!listener) {
        co_return listener.error();
    }
    const bool protected_channel = qel_common::config::is_protected_postfix(postfix);
    const auto executor = co_await boost::asio::this_coro::executor;
    for (;;) {
        auto connection = co_await listener->accept();
        if (!connection) {
            qel_common::log::error(kTarget, "Couldn't get client: " + connection.error().text);
            continue;
        }
        (*connection)->set_max_frame_length(max_frame_length_for(postfix));
        if (protected_channel &&
            auth::authenticate_ipc_peer((*connection)->native_handle(), postfix, qel_common::config::app_name()) !=
                auth::Admission::Admitted) {
            // Dropping the connection closes it: the peer sees the end of the stream, no reply.
            continue;
        }
        // The task takes the connection and its own copy of the postfix, so it depends on nothing
        // in this loop's frame.
        boost::asio::co_spawn(executor, ipc_connection_task(std::move(*connection), postfix), boost::asio::detached);
    }
}

boost::asio::awaitable<void> ipc_connection_task(std::unique_ptr<IpcConnection> connection, std::string postfix)
{
    const bool service = postfix == "_service";
    for (;;) {
        // Taken and decoded in this task's own frame: a coroutine per message would allocate a
        // frame that holds a whole message, too big for the runtime's frame cache.
        auto item = connection->framed().next_buffered();
        if (!item) {
            item = co_await connection->framed().read_frame();
        }
        // The settings client stores what it holds again and again; most often nothing changed.
        if (*item && **item && prepare_unchanged_store_answer(*connection, (***item).span())) {
            // The answer was prepared in the connection, so there is nothing to decode. A failed
            // send is only logged, and the loop goes on to the next read.
            if (auto sent = co_await ipc_send_text(*connection); !sent) {
                log_ignored_error(sent.error());
            }
            continue;
        }
        auto received = ipc_received_from_frame(std::move(*item));
        if (!received) {
            qel_common::log::trace(kTarget, "ipc '" + postfix + "' connection closed: " + received.error().text);
            co_return;
        }
        // The frame arrived but gave no message. Other channels skip it and keep the connection.
        if (!received->has_value()) {
            if (service) {
                co_return;
            }
            continue;
        }
        Data message = std::move(**received);
        if (service && !std::holds_alternative<kind::SyncConfig>(message)) {
            // The uid lookup and the string are made only if the warning will be written. The log
            // names the message's kind by its index, not its content.
            if (qel_common::log::enabled(kTarget, qel_common::log::Level::Warn)) {
                const auto uid = platform::darwin::peer_credentials().socket_peer_uid(connection->native_handle());
                qel_common::log::warn(kTarget,
                                      "Rejected non-sync data on protected _service IPC channel: postfix=" + postfix +
                                          ", data_kind=Discriminant(" + std::to_string(message.index()) +
                                          "), peer_uid=" + some_or_none(uid));
            }
            co_return;
        }
        // The next frame is taken only after the handler is done, so messages of one connection
        // are handled in order.
        co_await handle_ipc_message(*connection, std::move(message));
    }
}

} // namespace libtarnwick::ipc
