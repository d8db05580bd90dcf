#include "ipc_connection.h"

#include "json_writer.h"

#include "system_error.h"
#include "tcp/socket_byte_stream.h"

#include <fcntl.h>

#include <span>

namespace libtarnwick::ipc {
namespace {

// The text of a long message is let go after its send: a connection keeps at most this much.
constexpr std::size_t kKeptSendTextCapacity = 8192;

} // namespace

qel_common::Result<std::unique_ptr<IpcConnection>> IpcConnection::from_socket(Socket socket)
{
    boost::system::error_code ec;
    socket.non_blocking(true, ec);
    if (ec) {
        return qel_common::error_from_code(ec);
    }
    const int fd = socket.native_handle();
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) {
        return qel_common::errno_error(errno);
    }
    auto connection = std::make_unique<IpcConnection>(qel_common::tcp::make_unix_byte_stream(std::move(socket)));
    connection->fd_ = fd;
    return connection;
}

IpcConnection::IpcConnection(std::unique_ptr<qel_common::tcp::ByteStream> stream)
    : framed_(std::move(stream))
{}

boost::asio::awaitable<qel_common::Result<void>> ipc_client_send(IpcConnection& connection, const Data& message)
{
    write_data_json_into(connection.send_text(), message);
    return ipc_send_text(connection);
}

boost::asio::awaitable<qel_common::Result<void>> ipc_send_text(IpcConnection& connection)
{
    // The codec copies the text once behind its header, so header and body leave in one write.
    std::string& text = connection.send_text();
    auto sent = co_await connection.framed().send_frame(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (text.capacity() > kKeptSendTextCapacity) {
        std::string().swap(text);
    }
    co_return sent;
}

} // namespace libtarnwick::ipc
