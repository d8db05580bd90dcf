#pragma once

// The listening socket of one IPC channel, made safe before it binds: directory repaired and
// scrubbed, a live server detected, a stale socket removed; afterwards the socket's mode and the
// pid file beside it.

#include "ipc_connection.h"

#include "result.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace libtarnwick::ipc {

class IpcListener
{
public:
    explicit IpcListener(boost::asio::local::stream_protocol::acceptor acceptor);
    // The next connection, close-on-exec and non-blocking from birth.
    boost::asio::awaitable<qel_common::Result<std::unique_ptr<IpcConnection>>> accept();

private:
    boost::asio::local::stream_protocol::acceptor acceptor_;
};

boost::asio::awaitable<qel_common::Result<IpcListener>> create_ipc_listener(std::string postfix);
// Connects (1000 ms); on "_service" also asks for the settings pair (1000 ms). A protected
// channel counts as live only when the answering server runs as root.
boost::asio::awaitable<bool> probe_live_ipc_server(std::string_view postfix);

} // namespace libtarnwick::ipc
