#pragma once

// One local IPC connection: a Unix stream socket in the framed reader and writer (the frame
// codec with length headers, 8192-byte read and write buffers, and the 8192-byte boundary at
// which a send first writes out what is pending). One task uses it at a time.

#include "data.h"

#include "result.h"
#include "tcp/byte_stream.h"
#include "tcp/framed_transport.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace libtarnwick::ipc {

class IpcConnection
{
public:
    using Socket = boost::asio::local::stream_protocol::socket;

    // The socket's descriptor is made non-blocking and close-on-exec first.
    static qel_common::Result<std::unique_ptr<IpcConnection>> from_socket(Socket socket);
    // Over any byte stream: tests give one that takes nothing.
    explicit IpcConnection(std::unique_ptr<qel_common::tcp::ByteStream> stream);

    // Unlimited until the channel sets one.
    void set_max_frame_length(std::uint64_t length) { framed_.codec().max_frame_length = length; }

    qel_common::tcp::FramedTransport& framed() { return framed_; }
    // The socket's descriptor, for peer credentials; -1 over other byte streams.
    int native_handle() const { return fd_; }
    // The JSON text of the message being sent, kept between sends (up to 8 KiB) to reuse its storage.
    std::string& send_text() { return send_text_; }

private:
    qel_common::tcp::FramedTransport framed_;
    int fd_ = -1;
    std::string send_text_;
};

// Writes the message as its JSON text in one frame and writes the connection's pending bytes
// until none are left. Errors ("Overflow" above 0x3FFFFFFF bytes, write-zero "failed to write
// frame to transport", the socket's own) are returned; nothing is logged or retried.
// The message is written at the call; the send runs when awaited.
boost::asio::awaitable<qel_common::Result<void>> ipc_client_send(IpcConnection& connection, const Data& message);
// The same for the text already in `send_text()`.
boost::asio::awaitable<qel_common::Result<void>> ipc_send_text(IpcConnection& connection);

} // namespace libtarnwick::ipc
